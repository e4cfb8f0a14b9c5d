// qvs_load FILE: runs the statements of a script file on the server of the
// entry ZEZEVEVEZIZIVO names, through the tests' client. Test support of
// the whole-program tests (a schema script).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "oslib/oslib.h"
#include "platform/platform.h"
#include "server/qvs_testing.h"

int main(int argc, char** argv) {
  if (!pw_open_standard_descriptors()) return 1;
  if (argc != 2) {
    std::fprintf(stderr, "usage: qvs_load FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "qvs_load: %s cannot be read\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  const char* server = std::getenv("ZEZEVEVEZIZIVO");
  // As a program starts: the OS layer's security part knows the user.
  int32_t security = ntsec_init();
  std::string failure;
  bool ran = qvs_run_statements(std::string("@") + (server ? server : ""),
                                qvs_split_script(text.str()), &failure);
  if (security == 0) ntsec_term();
  if (!ran) {
    std::fprintf(stderr, "qvs_load: %s\n", failure.c_str());
    return 1;
  }
  return 0;
}
