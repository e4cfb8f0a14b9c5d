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
