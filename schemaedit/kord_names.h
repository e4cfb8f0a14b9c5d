// Names that the user types: identifier checks and lower-casing.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether name is an identifier (a letter or "_", then letters, digits or "_").
bool kord_is_identifier(const char* name);
// 0 when name is an identifier, else -1 after message 47018 was shown.
int32_t kord_check_identifier(const char* name);
// The name lower-cased character by character in the client locale, in
// place (size bytes with the NUL): 0, or -1 for an invalid character or a
// result that does not fit (the name unchanged).
int32_t kord_lower_name(char* name, size_t size);
