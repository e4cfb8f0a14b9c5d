// List building and fixed fields of the exported interface.
#include "oslib/qvrn_list.h"

#include <cstring>

void qvrn_list_add(qvrn_list* list, const std::string& item) {
  uint32_t n = static_cast<uint32_t>(item.size() + 1);
  list->needed += n;
  ++list->count;
  if (list->buffer == nullptr || !list->copying) return;
  // After the first item that does not fit, copying stays off even for shorter ones, so the buffer
  // holds an unbroken run from the start. needed and count go on growing.
  if (list->used + n > list->room) {
    list->copying = false;
    return;
  }
  std::memcpy(list->buffer + list->used, item.c_str(), n);
  list->used += n;
}

int32_t qvrn_list_finish(qvrn_list* list, uint32_t* size, uint32_t* count) {
  // When the items fill the room exactly, the final NUL is left out and needed exceeds room by
  // one, which gives 234.
  if (list->buffer != nullptr && list->used < list->room) list->buffer[list->used] = '\0';
  if (size != nullptr) *size = list->needed;
  if (count != nullptr) *count = list->count;
  if (list->buffer != nullptr && list->needed > list->room) return PW_ERROR_MORE_DATA;
  return 0;
}

void qvrn_set_field(char* field, std::size_t size, const std::string& text) {
  // Keeps at most size - 1 bytes, 18 of a 19-byte field; size must not be 0.
  std::size_t n = text.size() < size ? text.size() : size - 1;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

std::string qvrn_field(const char* field, std::size_t size) {
  return std::string(field, strnlen(field, size));
}
