// The number-to-file table of the message files. The order of the rows is
// part of the table: the first row whose range holds a number wins.
#include "values/values.h"

namespace {
const msg_range_row rows[] = {
    {1, 1, 79, "os.xmf"},            // operating-system errors
    {2, 100, 199, "isam.xmf"},       // storage errors
    {3, 200, 999, "sql.xmf"},        // SQL errors
    {4, 1000, 1019, "wvkterm.xmf"},  // terminal messages of the screen library
    {5, 1200, 1299, "wvk.xmf"},      // value conversion, message files, built-in texts
    {6, 1800, 1999, "sqli.xmf"},     // SQL client
    {7, 5000, 5800, "csm.xmf"},      // communication support modules
    {8, 5801, 5824, "sql.xmf"},
    {9, 5850, 5999, "sql.xmf"},
    {10, 9600, 9999, "sql.xmf"},
    {11, 14500, 14700, "css.xmf"},  // communication support services
    {12, 19800, 19999, "sql.xmf"},
    {13, 23100, 23199, "cals.xmf"},     // locale start-up
    {14, 25500, 25599, "netsrv.xmf"},   // network services
    {15, 27000, 29999, "net.xmf"},      // network layer
    {16, 32765, 32766, "os.xmf"},       // the texts of a failed lookup
    {17, 32200, 32499, "dalvq.xmf"},    // the interactive SQL tool
    {18, 33000, 33199, "dizav.xmf"},    // SQL client
    {19, 33300, 33399, "menukey.xmf"},  // menu-link keys
    {20, 33500, 33599, "util.xmf"},     // utilities
    {21, 34000, 34999, "nals.xmf"},     // locale support
    {22, 47000, 47999, "dbkord.xmf"},   // the schema editor
    {23, 48000, 48999, "dbkordh.xmf"},  // the schema editor's help
    {24, 79500, 79699, "dalvq.xmf"},    // the interactive SQL tool
    {0, 0, 0, nullptr},
};
}  // namespace

const msg_range_row* const msg_range_table = rows;

int msg_file_for_number(int32_t number, const char** name_out) {
  for (const msg_range_row* r = msg_range_table; r->code != 0; ++r) {
    if (number >= r->first && number <= r->last) {
      if (name_out) *name_out = r->file;
      return 0;
    }
  }
  if (name_out) *name_out = "os.xmf";
  return -3;
}
