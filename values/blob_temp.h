// The client's large-object locator, and temporary files for BYTE and TEXT
// columns: named-file locators and their files under DBTEMP.
#pragma once

#include <cstddef>
#include <cstdint>

// The client's large-object locator: where a BYTE or TEXT value lives while
// it is sent or fetched. The caller fills it; the client's locator operations
// keep the status, the transferred count and, for memory, the position.
struct blob_locator;
using blob_open_fn = int (*)(blob_locator* loc, int32_t mode, int32_t size);
using blob_close_fn = int (*)(blob_locator* loc);
using blob_read_fn = int32_t (*)(blob_locator* loc, char* buffer, int32_t n);
using blob_write_fn = int32_t (*)(blob_locator* loc, const char* data, int32_t n);

struct blob_locator {
  int16_t kind;           // BLOB_LOC_MEMORY, _FILE, _OPEN_FILE or _CALLBACKS
  int32_t buffer_size;    // memory: bytes of the buffer, -1 to let the client allocate it
  char* file_name;        // named file: its name
  char* buffer;           // memory: the buffer
  char* position;         // memory: next byte to read or write
  int32_t file_handle;    // files: the handle (set by the open of a named file), -1 when none
  int32_t allocated;      // memory: BLOB_ALLOCATED when the client allocated the buffer
  int32_t file_position;  // files: where the file ended at an appending open
  int32_t indicator;      // -1 null, 0 present, or the size needed by a too small buffer
  int32_t column_type;    // SQL type: 11 BYTE or 12 TEXT
  int32_t size;           // bytes of the value; -1 when not given
  int32_t status;         // last failure of a locator operation, 0 after a success
  int32_t user_word;      // the caller's
  int32_t transferred;    // bytes moved since the open
  blob_open_fn open_cb;   // callbacks: mode 1 read or 2 write
  blob_close_fn close_cb;
  blob_read_fn read_cb;    // bytes read, or negative
  blob_write_fn write_cb;  // bytes written, or negative
  int32_t open_flags;      // BLOB_OPEN_* bits
};
constexpr int16_t BLOB_LOC_MEMORY = 1;
constexpr int16_t BLOB_LOC_FILE = 2;
constexpr int16_t BLOB_LOC_OPEN_FILE = 3;
constexpr int16_t BLOB_LOC_CALLBACKS = 4;
constexpr int32_t BLOB_ALLOCATED = 0x1;
// Open flags: the mode bits of the last open, appending, a file sent to its
// end, and the descriptor's flag 0x10 carried over.
constexpr int32_t BLOB_OPEN_READ = 0x1;
constexpr int32_t BLOB_OPEN_WRITE = 0x2;
constexpr int32_t BLOB_OPEN_MODES = BLOB_OPEN_READ | BLOB_OPEN_WRITE;
constexpr int32_t BLOB_OPEN_APPEND = 0x4;
constexpr int32_t BLOB_OPEN_TO_END = 0x10;
constexpr int32_t BLOB_OPEN_DESC_FLAG = 0x20;
constexpr int32_t BLOB_OPEN_FLAGS = BLOB_OPEN_MODES;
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
