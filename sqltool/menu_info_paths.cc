// The displays that menu mode reaches through a chooser: the text of a
// trigger of the table (table-information menu) and of a procedure
// (database-information menu).
#include <string>

#include "sqltool/info_internal.h"
#include "sqltool/sqltool.h"

int info_triggers(const char* name) {
  std::string trigger;
  if (int rc = choose_trigger(name, &trigger)) return rc;
  return info_trigger_text(name, trigger.c_str());
}

int procedure_text_item(std::string* name, bool restart) {
  if (!restart) {
    if (int rc = choose_procedure(name)) return rc;
  }
  return info_procedure(name->c_str());
}
