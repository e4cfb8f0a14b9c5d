// The statement readers, splitter and keyword lexer on a command text, with
// the recording handler double in place of the statement handlers. The first
// byte chooses the client locale: the single-byte default, the double-byte
// test locale or UTF-8. The text runs through the buffer reader and, from a
// command file, through the stream reader.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sqltool/fuzz/fuzz_tool.h"
#include "sqltool/reader_internal.h"
#include "sqltool/sqltool.h"
#include "sqltool/tool_testing.h"
#include "tests/fuzz_input.h"
#include "values/values.h"

namespace {

struct tool_setup : fuzz_tool {
  fuzz_file command_file{"statements_fuzz"};
  tool_setup() {
    handler_double_config c;
    c.fail_marker = "bad";
    handler_double_install(c);
    tool_output.stream = std::tmpfile();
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
  setup.command_file.write(text.data(), text.size);
  read_statements(setup.command_file.path.c_str());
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
