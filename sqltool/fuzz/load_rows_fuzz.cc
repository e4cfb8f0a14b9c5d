// LOAD's reader of the delimited data file on any bytes. Byte 1: the number
// of columns (low three bits, 1 to 8), hexadecimal escapes (bit 3), the
// delimiter (bits 4-5) and the client locale (bits 6-7: the single-byte
// default, the double-byte test locale or UTF-8); then one byte per column
// choosing its type; the rest is the file. BYTE and TEXT values spill to
// files past 1 KB. Every row read has one field per column inside its text,
// and every row read takes bytes of the file.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sqlclient/sqlclient.h"
#include "sqltool/fuzz/fuzz_tool.h"
#include "sqltool/load_format.h"
#include "sqltool/sqltool.h"
#include "sqltool/tool_testing.h"
#include "tests/fuzz_input.h"
#include "values/sql_types.h"
#include "values/values.h"

namespace {

const int16_t kTypes[] = {SQLT_CHAR,  SQLT_VARCHAR, SQLT_FLOAT, SQLT_SMALLFLOAT,
                          SQLT_BYTE,  SQLT_TEXT,    SQLT_INTEGER,   SQLT_DECIMAL};
const int kDelimiters[] = {'|', ',', '\t', ';'};

std::string spill_dir = fuzz_temp_pattern("load_rows_fuzz");

// The spill files' folder and limit, set before the tool starts.
struct spill_setting {
  spill_setting() {
    if (mkdtemp(spill_dir.data()) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(spill_dir); });
    setenv("DBTEMP", spill_dir.c_str(), 1);
    setenv("DBBLOBBUF", "1", 1);
  }
};

struct tool_setup : spill_setting, fuzz_tool {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  static tool_setup setup;
  zm_locale* loc = setup.locales[(data[0] >> 6) % 3];
  if (loc == nullptr) return 0;
  client_locale = loc;
  size_t count = (data[0] & 7) + 1;
  if (size < 1 + count) return 0;
  std::vector<sqli_value> values(count);
  for (size_t i = 0; i < count; ++i) values[i].type = kTypes[data[1 + i] & 7];
  sqli_descriptor d{};
  d.count = static_cast<int16_t>(count);
  d.values = values.data();
  std::vector<load_column> cols = load_columns_of(&d);
  int blobs = 0;
  for (const load_column& c : cols)
    if (c.klass == LOAD_BLOB) ++blobs;
  blob_spill_set spills;
  if (blobs > 0 && spill_set_init(&spills, blobs) != 0) std::abort();
  load_format format;
  format.delimiter = kDelimiters[(data[0] >> 4) & 3];
  format.hex_escapes = (data[0] >> 3) & 1;
  format.blob_limit = spills.limit;
  size_t at = 1 + count;
  std::vector<char> file(data + at, data + size);
  load_input in;
  in.file = fmemopen(file.empty() ? nullptr : file.data(), file.size(), "rb");
  if (in.file == nullptr) return 0;
  load_row row;
  size_t rows = 0;
  for (;;) {
    int32_t got = load_read_row(&in, format, cols, &spills, &row);
    if (got <= 0) break;
    if (++rows > file.size() || row.fields.size() != count) std::abort();
    for (const load_field& f : row.fields)
      if (f.indicator >= 0 && f.offset + f.length > row.text.size()) std::abort();
  }
  std::fclose(in.file);
  return 0;
}
