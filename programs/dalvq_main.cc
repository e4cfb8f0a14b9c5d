#include "oslib/oslib.h"
#include "schemaedit/schemaedit.h"
#include "sqltool/sqltool.h"

// The schema editor sits above the tool and is wired in here.
int main(int argc, char** argv) {
  tool_schema_editor.load_menus = kord_load_menus;
  tool_schema_editor.edit_table = kord_edit_table;
  os_exit(tool_main(argc, argv));
}
