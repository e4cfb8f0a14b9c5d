// The locale compiler's readers on a file of any bytes. Byte 0, bit 0: a
// charmap, compiled into the conversion to UTF-8 when it reads; else a locale
// source, compiled with the ISO 8859-1 charmap (FUZZ_CHARMAP) or the computed
// UTF-8 one, as its charmap line says. A refusal says where and why.
#include <cstdlib>
#include <string>

#include "tests/fuzz_input.h"
#include "tools/zmlc.h"

namespace {

struct charmaps {
  zmlc_charmap latin1;
  zmlc_charmap utf8;
  charmaps() {
    zmlc_error error;
    if (!zmlc_read_charmap(FUZZ_CHARMAP, latin1, error)) std::abort();
    zmlc_full_utf8_charmap(utf8);
  }
};

void refused(const zmlc_error& error) {
  if (error.where.empty() || error.text.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  static const fuzz_file file("zmlc_source_fuzz");
  static const charmaps known;
  file.write(data + 1, size - 1);
  zmlc_error error;
  std::string text;
  if (data[0] & 1) {
    zmlc_charmap charmap;
    if (!zmlc_read_charmap(file.path, charmap, error)) return refused(error), 0;
    zmlc_charmap utf8;
    zmlc_utf8_charmap(charmap, utf8);
    if (!zmlc_compile_cvo(charmap, utf8, "fuzz", text, error)) refused(error);
    return 0;
  }
  zmlc_source source;
  if (!zmlc_read_source(file.path, source, error)) return refused(error), 0;
  const zmlc_charmap& charmap = source.charmap == zmlc_utf8_name ? known.utf8 : known.latin1;
  if (!zmlc_compile_lco(source, charmap, text, error)) refused(error);
  return 0;
}
