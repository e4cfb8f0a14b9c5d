// Writing to file descriptors.
#pragma once

#include <cstddef>

// Writes all n bytes, again after an interruption; false with errno set.
bool qvs_write_all(int fd, const void* data, std::size_t n);
