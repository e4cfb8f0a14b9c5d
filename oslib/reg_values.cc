// REG_SZ values with the rules for missing and empty values.
#include <cstring>

#include "oslib/oslib.h"

namespace {

int32_t read_value(pw_hkey key, const char* name, char* buf, uint32_t* size) {
  uint32_t room = size != nullptr ? *size : 0;
  uint32_t type = 0;
  uint32_t rc = pw_reg_query_value(key, name, &type, buf, size);
  if (rc == 0 && buf != nullptr && type != PW_REG_SZ && type != PW_REG_EXPAND_SZ) {
    // Callers read a text: other data must still end within the buffer.
    if (*size < room)
      buf[*size] = '\0';
    else
      rc = PW_ERROR_MORE_DATA;
  }
  if (rc == 0) return 0;
  if (buf != nullptr && room != 0) buf[0] = '\0';
  // A missing value reads as the empty text; a bad key stays an error.
  return rc == PW_ERROR_FILE_NOT_FOUND ? 0 : static_cast<int32_t>(rc);
}

int32_t write_value(pw_hkey key, const char* name, const char* text) {
  if (text == nullptr || *text == '\0') {
    uint32_t rc = pw_reg_delete_value(key, name);
    return rc == PW_ERROR_FILE_NOT_FOUND ? 0 : static_cast<int32_t>(rc);
  }
  return static_cast<int32_t>(
      pw_reg_set_value(key, name, PW_REG_SZ, text, static_cast<uint32_t>(std::strlen(text) + 1)));
}

}  // namespace

int32_t reg_value(pw_hkey key, int32_t op, const char* name, char* buf, uint32_t* size) {
  if (op == REG_OP_READ) return read_value(key, name, buf, size);
  if (op == REG_OP_WRITE) return write_value(key, name, buf);
  return -1;
}

int32_t reg_value_by_id(pw_hkey key, int32_t op, int32_t id, char* buf, uint32_t* size) {
  const char* name = reg_id_text(id);
  if (name == nullptr) return -1;
  return reg_value(key, op, name, buf, size);
}
