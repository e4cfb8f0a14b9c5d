// Reading one string value by key path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

// The REG_SZ value name of the key path below root, at most max_chars
// characters: 0 with the text, else the registry's error (234 when longer,
// 2 also for a value that is no string). The key is opened for reading.
uint32_t reg_read_text(pw_hkey root, const std::string& path, const char* name,
                       std::size_t max_chars, std::string* out);
// The same into a caller's buffer of size bytes (emptied on failure).
uint32_t reg_read_text_into(pw_hkey root, const std::string& path, const char* name, char* out,
                            std::size_t size);
