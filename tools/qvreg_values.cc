// Value texts and failure reports of the qvreg tool.
#include <cstdio>
#include <cstdlib>

#include "tools/qvreg.h"
#include "tools/tool_report.h"

// Returns 1, the default status of tool_fail. key may be null; it matters only for
// PW_ERROR_FILE_NOT_FOUND, where the file searched is added, as in "get: not found in
// ROOT/local/HKLM.reg (code 2)".
int qvreg_fail(const char* op, uint32_t code, const char* key) {
  const char* text = pw_error_text(code);
  if (text == nullptr) text = "registry failure";
  std::string file = key != nullptr && code == PW_ERROR_FILE_NOT_FOUND ? pw_reg_file_of(key) : "";
  if (!file.empty()) file = " in " + file;
  return tool_fail("qvreg",
                   std::string(op) + ": " + text + file + " (code " + std::to_string(code) + ")");
}

std::string qvreg_value_text(uint32_t type, const std::string& data) {
  if (type == PW_REG_SZ || type == PW_REG_EXPAND_SZ) {
    std::string text = data;
    // Only one NUL is dropped, the terminator that qvreg_parse_value appends; data without one is
    // printed whole.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
  }
  // A dword of any other size falls through to the general form below, since four bytes are read
  // here.
  if (type == PW_REG_DWORD && data.size() == 4)
    return std::to_string(bo::get_le32(reinterpret_cast<const unsigned char*>(data.data())));
  return pw_reg_value_text(type, data.data(), static_cast<uint32_t>(data.size()));
}

bool qvreg_parse_value(const std::string& kind, const std::string& text, uint32_t* type,
                       std::string* data) {
  if (kind == "sz") {
    *type = PW_REG_SZ;
    *data = text + '\0';
    return true;
  }
  // strtoull accepts a minus sign and wraps the number around, so it is refused beforehand.
  if (kind != "dword" || text.empty() || text[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  // Base 0 reads 16, 0x10 and 020 as the same number. errno is cleared first because strtoull sets
  // it only on overflow.
  unsigned long long n = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || n > 0xFFFFFFFFull) return false;
  unsigned char b[4];
  bo::put_le32(b, static_cast<uint32_t>(n));
  *type = PW_REG_DWORD;
  data->assign(reinterpret_cast<const char*>(b), 4);
  return true;
}

uint32_t qvreg_list_value(pw_hkey key, uint32_t index, std::string* out) {
  char name[16384];
  uint32_t chars = sizeof name, type = 0, size = 0;
  // The first call passes no buffer and learns the data size; the second fetches the data. A
  // nonzero code returns with out unchanged.
  uint32_t rc = pw_reg_enum_value(key, index, name, &chars, &type, nullptr, &size);
  if (rc != 0) return rc;
  std::string data(size, '\0');
  // The first call overwrote chars with the name's length, so the buffer's capacity is set again.
  chars = sizeof name;
  rc = pw_reg_enum_value(key, index, name, &chars, &type, data.data(), &size);
  if (rc != 0) return rc;
  data.resize(size);
  *out += pw_reg_value_text(PW_REG_SZ, name, chars) + "=" +
          pw_reg_value_text(type, data.data(), static_cast<uint32_t>(data.size())) + "\n";
  return 0;
}
