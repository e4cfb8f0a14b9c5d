// The statement readers, splitter and keyword lexer on a command text, with
// the recording handler double in place of the statement handlers. The first
// byte chooses the client locale: the single-byte default, the double-byte
// test locale or UTF-8. The text runs through the buffer reader and, from a
// command file, through the stream reader.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "locale/zm.h"
#include "sqltool/reader_internal.h"
#include "sqltool/sqltool.h"
#include "sqltool/testing.h"
#include "tests/fuzz_input.h"
#include "values/values.h"

namespace {

std::string command_file = fuzz_temp_pattern("statements_fuzz");

zm_locale* load(const char* name, const char* dir) {
  zm_locale* loc = nullptr;
  return _zm_lc_load(&loc, name, nullptr, dir) == 0 ? loc : nullptr;
}

struct tool_setup {
  zm_locale* locales[3] = {nullptr, nullptr, nullptr};
  tool_setup() {
    int fd = mkstemp(command_file.data());
    if (fd < 0) std::abort();
    close(fd);
    std::atexit([] { unlink(command_file.c_str()); });
    tool_test_reset_session();
    session.menu_mode = 0;
    session.command_path = "";
    if (init_tool_state() != 0) std::abort();
    handler_double_config c;
    c.fail_marker = "bad";
    handler_double_install(c);
    tool_output.stream = std::tmpfile();
    locales[0] = client_locale;
    locales[1] = load("xx_XX.sjis", FUZZ_DOUBLE_BYTE_LOCALE_DIR);
    locales[2] = load("en_us.utf8", nullptr);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  static tool_setup setup;
  zm_locale* loc = setup.locales[data[0] % 3];
  if (loc == nullptr) return 0;
  client_locale = loc;
  fuzz_text text(data + 1, size - 1);
  handler_calls().clear();
  session.stop_at_first_error = data[0] & 4;
  run_buffer_statements(text.c_str());
  drop_procedure_text();
  reset_input_memory();
  // The stream reader runs a line that begins with '!' as a shell command:
  // its copy has every '!' blanked.
  std::replace(text.data(), text.data() + text.size, '!', ' ');
  if (FILE* f = std::fopen(command_file.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size, f);
    std::fclose(f);
    read_statements(command_file.c_str());
  }
  drop_procedure_text();
  reset_input_memory();
  session.procedure_pending = 0;
  // The lexer's pieces on the text itself.
  const char* t = text.c_str();
  for (int k = 0; k < TOOL_KEYWORD_COUNT; ++k) keyword_match(t, static_cast<tool_keyword>(k));
  char word[64], name[300], part[4][40];
  for (const char* p = t; p != nullptr && *p != '\0';) {
    const char* next = copy_word(word, sizeof word, p, data[0] & 8);
    if (next == nullptr || next <= p) break;
    p = next;
  }
  next_word(t);
  copy_table_reference(name, sizeof name, t);
  make_full_table_name(t, name, sizeof name, data[0] & 16);
  unquote_identifier(name, sizeof name, t);
  mask_connect_password(t, name, sizeof name);
  split_object_name(t, part[0], part[1], part[2], part[3], sizeof part[0]);
  is_valid_object_name(t);
  is_blank_rest(t);
  std::rewind(tool_output.stream);
  client_locale = setup.locales[0];
  return 0;
}
