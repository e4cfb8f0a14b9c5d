// Runs the version option on its own arguments, for the tests: exits 0 after
// the banner, or 3 when start-up would go on.
#include "values/values.h"

int main(int argc, char** argv) {
  version_option(argc, argc > 1 ? argv[1] : nullptr, version_banner_table[0]);
  return 3;
}
