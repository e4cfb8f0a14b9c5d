// Temporary files for BYTE and TEXT columns: the client's named-file
// locators and their files under DBTEMP.
#pragma once

#include <cstddef>
#include <cstdint>

// The client's large-object locator as a named-file locator.
struct blob_locator {
  int16_t kind;         // BLOB_LOC_FILE: a named file
  char* file_name;      // into the caller's name area
  int32_t file_handle;  // the open temporary file, -1 when none
  int32_t indicator;    // 0 not null, -1 null
  int32_t column_type;
  int32_t size;
  int32_t open_flags;
  unsigned char reserved[24];  // the client's other fields of its 64 bytes
};
static_assert(sizeof(blob_locator) == 64);
constexpr int16_t BLOB_LOC_FILE = 2;
constexpr int32_t BLOB_OPEN_FLAGS = 3;
constexpr std::size_t BLOB_NAME_SLOT = 129;  // bytes per locator in a name area

// Sets the next of count locators for each BYTE or TEXT entry of a value
// descriptor area: entries entries of entry_size bytes, each beginning with
// its 16-bit type word at first_type. Returns the locators set.
int blob_locators_setup(blob_locator* locators, int count, const int16_t* first_type, int entries,
                        std::size_t entry_size);
// Creates one empty file per locator under DBTEMP ("/tmp" when unset) named
// in the locator's BLOB_NAME_SLOT bytes of name_area, exclusively and with
// mode 0600; the locator keeps its open descriptor. 0, or -1 when DBTEMP is
// longer than 116 bytes or a file cannot be made (earlier ones stay).
int blob_temp_create(blob_locator* locators, int count, char* name_area);
// Closes the descriptors and removes the files of count locators.
void blob_temp_remove(int count, blob_locator* locators);
