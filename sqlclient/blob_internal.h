// Inside the client's large-object code: file names and file handles shared
// by the locators and the files of host type 116.
#pragma once

#include <cstdint>

// Copies a file name of given bytes (0: up to its terminator) without its
// trailing blanks into out (SQLI_BLOB_NAME_MAX + 1 bytes, terminated).
// Returns its length, or -1 when it is longer than SQLI_BLOB_NAME_MAX.
int32_t sqli_blob_name_copy(const char* name, int32_t given, char* out);

// Opens a file for reading, or for writing: created with mode 0600 when
// missing, truncated unless appending. A symbolic link is never followed.
// The handle, or -1 with os_errno set.
int sqli_blob_file_handle(const char* name, bool for_reading, bool append);

struct blob_locator;
// sqli_loc_write that leaves the communication area alone: 0, or the
// failure's status (also in the locator) with its OS error in *os_error.
int32_t sqli_loc_write_status(blob_locator* loc, const char* data, int32_t n, int32_t* os_error);
