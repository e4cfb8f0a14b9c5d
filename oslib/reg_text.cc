// Reading one string value by key path.
#include "oslib/reg_text.h"

#include <cstring>
#include <vector>

// *out is assigned only on success; a caller that needs an empty text on failure uses
// reg_read_text_into.
uint32_t reg_read_text(pw_hkey root, const std::string& path, const char* name,
                       std::size_t max_chars, std::string* out) {
  pw_hkey key = nullptr;
  uint32_t rc = pw_reg_open(root, path.c_str(), PW_KEY_READ, &key);
  if (rc != 0) return rc;
  // One byte more than max_chars, for the terminator stored with the text.
  std::vector<char> data(max_chars + 1);
  uint32_t size = static_cast<uint32_t>(data.size());
  uint32_t type = 0;
  rc = pw_reg_query_value(key, name, &type, data.data(), &size);
  // Closed before the result is looked at, so no return below leaves the key open.
  pw_reg_close(key);
  if (rc != 0) return rc;
  if (type != PW_REG_SZ && type != PW_REG_EXPAND_SZ) return PW_ERROR_FILE_NOT_FOUND;
  // The stored size may count a terminator, so the text is cut at the first NUL within it.
  out->assign(data.data(), strnlen(data.data(), size));
  return 0;
}

uint32_t reg_read_text_into(pw_hkey root, const std::string& path, const char* name, char* out,
                            std::size_t size) {
  if (out == nullptr || size == 0) return PW_ERROR_INVALID_PARAMETER;
  // Emptied before the read, so a failure leaves no stale text behind.
  out[0] = '\0';
  std::string text;
  uint32_t rc = reg_read_text(root, path, name, size - 1, &text);
  if (rc == 0) std::memcpy(out, text.c_str(), text.size() + 1);
  return rc;
}
