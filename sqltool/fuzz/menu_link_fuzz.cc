// The menu-link loader on a file of any bytes, into a copy of the tool's
// menu table.
#include <cstring>

#include "oslib/oslib.h"
#include "screen/screen.h"
#include "sqltool/sqltool.h"
#include "tests/fuzz_input.h"

namespace {

struct loader_setup {
  fuzz_file menu_file{"menu_link_fuzz"};
  menu_descriptor table[TOOL_MENU_COUNT];
  menu_set set;
  loader_setup() {
    std::memcpy(table, tool_menu_table, sizeof table);
    menu_set_build(&set, table, TOOL_MENU_COUNT);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  static loader_setup setup;
  setup.menu_file.write(data, size);
  int file = nt_open(setup.menu_file.path.c_str(), QVN_O_RDONLY);
  if (file < 0) std::abort();
  if (load_menu_link_handle(setup.set.list, setup.table, TOOL_MENU_COUNT, file) == 0) {
    // Every text of a loaded menu ends inside its block.
    for (int i = 0; i < TOOL_MENU_COUNT; ++i)
      for (const menu_item* item = setup.set.menus[i].items; item->key != -1; ++item)
        if (item->label) (void)std::strlen(item->label);
  }
  nt_close(file);
  return 0;
}
