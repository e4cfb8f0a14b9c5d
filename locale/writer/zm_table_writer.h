// Writer of byte tables in the row format that the locale library reads; used
// by the locale compiler and by the tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A table to write: every character (its bytes) with its element (element_size
// bytes in memory form).
struct zm_table_source {
  int32_t element_size = 2;
  std::vector<uint8_t> default_element;
  std::map<std::string, std::vector<uint8_t>> chars;
};

// Writes one element in the file's element format.
typedef void (*zm_element_writer)(std::string& out, const uint8_t* element, int32_t size);

// A 16-bit element in memory form.
std::vector<uint8_t> zm_element16(uint16_t v);

// The locale's element format: a 16-bit element as four hexadecimal digits.
void zm_write_hex16(std::string& out, const uint8_t* element, int32_t size);

// The conversion object's element format: the flag byte, then (flag & 7)
// target bytes, two hexadecimal digits each.
void zm_write_cv_element(std::string& out, const uint8_t* element, int32_t size);

// Appends the table to out, in the tree layout or the shared layout. Returns
// false with a reason for a source that is no table: a character of 0 or more
// than 4 bytes, a character that is also the prefix of another, an element of
// the wrong size.
bool zm_table_write(std::string& out, const zm_table_source& source, bool shared,
                    zm_element_writer writer, std::string* reason);

// Characters that differ only in their last byte, lo to hi; the value of the
// character with last byte b is first_value + (b - lo).
struct zm_table_run {
  std::string prefix;
  uint8_t lo = 0;
  uint8_t hi = 0;
  uint32_t first_value = 0;
};

// Fills the element (size bytes) of the character with the given value.
typedef void (*zm_element_of)(const void* arg, uint32_t value, uint8_t* element);

// Appends a shared-layout table of the characters of the runs, each with the
// element that element_of gives for its value. Scales with the number of runs
// and distinct nodes, not with the number of characters. Fails like
// zm_table_write.
bool zm_table_write_runs(std::string& out, const std::vector<zm_table_run>& runs,
                         int32_t element_size, const std::vector<uint8_t>& default_element,
                         zm_element_of element_of, const void* arg, zm_element_writer writer,
                         std::string* reason);
