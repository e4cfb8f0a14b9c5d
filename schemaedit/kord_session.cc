// One editing session: the table looked up, locked when it exists, loaded,
// the column screen run, the lock released and everything freed.
#include <cstring>
#include <string>

#include "schemaedit/kord_catalog.h"
#include "schemaedit/kord_generate.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_names.h"
#include "schemaedit/kord_screen.h"
#include "schemaedit/kord_sql.h"
#include "schemaedit/schemaedit.h"
#include "screen/screen.h"
#include "sqltool/sqltool.h"
#include "values/messages.h"
#include "schemaedit/kord_testing.h"

// Checks a typed table name, then runs one editing session on that table. kord_edit_table stores
// the name and the mode in globals, and kord_run_editor reads them from there. Lookup, lock, load,
// screens and unlock are called through kord_session, so tests can replace them. A table id of -1
// means that the table does not exist, and this decides whether a lock is taken. The change flags
// are cleared once the screens return.
int16_t kord_options_changed = 0;
int16_t kord_fragments_changed = 0;
int16_t kord_init_chosen = 0;
int16_t kord_attach_chosen = 0;
int16_t kord_detach_chosen = 0;
int16_t kord_unfragmented_menu_flag = 0;

namespace {
int32_t load_table(int32_t tabid) { return kord_load_table(tabid); }

int32_t create_flag = 0;
std::string title_suffix;

// Every part of the typed name an identifier (47018 shown otherwise).
bool name_parts_accepted(const char* name) {
  char database[300] = "", server[300] = "", owner[300] = "", table[300] = "";
  split_object_name(name, database, server, owner, table, sizeof table);
  // The table part is required, so an empty name is refused here. The other parts are checked when
  // present: owner1.t_2 has its table and owner tested, while database and server stay empty.
  if (kord_check_identifier(table) != 0) return false;
  for (const char* part : {database, server, owner})
    if (part[0] && kord_check_identifier(part) != 0) return false;
  return true;
}

void clear_change_flags() {
  kord_options_changed = kord_fragments_changed = 0;
  kord_init_chosen = kord_attach_chosen = kord_detach_chosen = 0;
}
const kord_session_calls own_session = {kord_find_tabid, kord_lock_table, load_table,
                                        kord_unlock_table, kord_main_menu};
}  // namespace

kord_session_calls kord_session = own_session;

void kord_test_set_session(const kord_session_calls* calls) {
  kord_session = calls ? *calls : own_session;
}

int32_t kord_run_editor() {
  kord_load_texts();
  // The name has to survive this reset, because the title and the lookup below read it.
  kord_reset_options();
  title_suffix = std::string(" ") + kord_options.name + " ";
  menu_set_title_suffix(title_suffix.c_str());
  kord_serial_start = -1;
  int32_t rc = -1;
  string_pool* saved = strpool_current();
  string_pool* pool = strpool_new();
  if (!pool) {
    kord_no_memory(kord_text(47098));
  } else {
    // The previous pool is put back before this one is freed, so the current pool is not left
    // pointing at released memory.
    strpool_set_current(pool);
    int32_t tabid = -1;
    rc = kord_session.find_tabid(kord_options.name, &tabid);
    if (rc == 0 && !create_flag && tabid == -1) {
      show_error(-839);  // the table to alter is not there
      rc = -839;
    }
    if (rc == 0) {
      kord_options.tabid = tabid;
      // The mode follows from the lookup, not from the letter typed. Create on an existing table
      // with id 105 sets both modes, and the table is locked like one being altered.
      kord_alter_mode = tabid != -1;
      kord_create_mode = create_flag;
      kord_tabid_lookup = kord_session.find_tabid;
      // A failed lock has rolled back the work it began.
      if (!kord_alter_mode || (rc = kord_session.lock(kord_options.name)) == 0) {
        rc = kord_session.load(tabid);
        if (rc == 0) {
          kord_screen_setup();
          kord_constraint_counter = 0;
          scr_clear_line(LINES - 1, 0);
          kord_redraw();
          kord_session.screens(KORD_COLUMNS, create_flag);
          clear_change_flags();
        }
        // The lock is released after a failed load too. The first error wins: load -1 followed by
        // unlock 0 still returns -1.
        if (kord_alter_mode) {
          int32_t unlocked = kord_session.unlock(kord_options.name);
          if (rc == 0) rc = unlocked;
        }
        kord_free_lists();
      }
    }
    strpool_set_current(saved);
    strpool_free(pool);
  }
  kord_sql_free();
  menu_set_title_suffix("");
  clear_work_area();
  return rc;
}

int kord_edit_table(const char* server, const char* database, const char* table, int letter,
                    int full_server) {
  // Refused here, so that the copy below cannot cut the name short. A name as long as the field is
  // too long as well, since the terminating null needs a place.
  if (std::strlen(table) >= sizeof kord_options.name) {
    show_error(-840);
    return -1;
  }
  if (!name_parts_accepted(table)) return -1;
  std::snprintf(kord_options.name, sizeof kord_options.name, "%s", table);
  kord_options.tabid = -1;
  create_flag = letter == 'c';
  kord_full_server = full_server ? 1 : 0;
  kord_server_name = server;
  // Keeps the caller's pointer without copying the text, so the string must outlive its use in the
  // session.
  kord_database_name = database;
  kord_unfragmented_menu_flag = 0;
  return kord_run_editor();
}
