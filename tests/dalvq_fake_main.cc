// dalvq with the recording double in place of the statement handlers: each
// statement is written to the output as "[handler] text"; one holding the word "bad"
// fails as a syntax error. DALVQ_FAKE_CLOSE=code makes closing the connection
// fail with that code.
#include <cstdlib>

#include "oslib/oslib.h"
#include "sqltool/sqltool.h"
#include "sqltool/tool_testing.h"

int main(int argc, char** argv) {
  handler_double_config config;
  config.print_calls = true;
  if (const char* close = std::getenv("DALVQ_FAKE_CLOSE")) {
    config.close_current_result = -1;
    config.close_current_code = std::atoi(close);
  }
  handler_double_install(config);
  os_exit(tool_main(argc, argv));
}
