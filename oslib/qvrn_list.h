// Lists of the exported interface: NUL-terminated items one after another and
// a final NUL, with their count and the size needed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

struct qvrn_list {
  char* buffer;       // null: sizes only
  uint32_t room;      // the caller's size
  uint32_t used = 0;  // bytes copied
  uint32_t needed = 1;
  uint32_t count = 0;
  bool copying = true;
};

// Counts the item and copies it while the running size stays within the room.
void qvrn_list_add(qvrn_list* list, const std::string& item);
// Ends the list: the final NUL when it fits; *size gets the size needed and
// *count the items. 234 when a buffer was given and was too small, else 0.
int32_t qvrn_list_finish(qvrn_list* list, uint32_t* size, uint32_t* count);

// Walks the subkeys of key in order with names of up to max_chars characters;
// 0 at the end, else the first error (234 for a longer name). Stops early when
// visit returns a non-zero code, which is returned.
template <typename Visit>
int32_t qvrn_each_subkey(pw_hkey key, uint32_t max_chars, Visit visit) {
  std::string name(max_chars + 1, '\0');
  for (uint32_t i = 0;; ++i) {
    uint32_t chars = max_chars + 1;
    uint32_t rc = pw_reg_enum_key(key, i, name.data(), &chars);
    if (rc == PW_ERROR_NO_MORE_ITEMS) return 0;
    if (rc != 0) return static_cast<int32_t>(rc);
    int32_t stop = visit(std::string(name.c_str()));
    if (stop != 0) return stop;
  }
}

// Copies text into a fixed field of size bytes (cut, always terminated).
void qvrn_set_field(char* field, std::size_t size, const std::string& text);
// The text of a fixed field that may lack its terminator.
std::string qvrn_field(const char* field, std::size_t size);

struct qvrn_sqlhosts_entry;
// Opens the rows' key (40 or 46) of a machine. Reads fall back to this machine
// when the other one does not answer or lacks the key; writes and deletes go
// to the named machine or fail. 0 or -2; close with qvrn_close_rows.
int32_t qvrn_open_rows(const char* machine, int32_t key_id, bool writing, pw_hkey* root,
                       pw_hkey* rows);
void qvrn_close_rows(pw_hkey root, pw_hkey rows);
// HOST, SERVICE, PROTOCOL and OPTIONS of an open row key into a full row.
int32_t qvrn_read_row_values(pw_hkey row_key, qvrn_sqlhosts_entry* row);
