// The small langinfo of the exported interface: the date order and the
// abbreviated default language, from the user's international settings.
#include <langinfo.h>

#include <cstring>
#include <string>

#include "oslib/qvrn.h"
#include "oslib/reg_internal.h"
#include "platform/platform.h"

namespace {

char answer[64];

bool international(const char* name, std::string* out) {
  pw_hkey key = nullptr;
  if (pw_reg_open(PW_HKEY_CURRENT_USER, "Control Panel\\International", PW_KEY_READ, &key) != 0)
    return false;
  char data[80] = {};
  uint32_t size = sizeof data, type = 0;
  uint32_t rc = pw_reg_query_value(key, name, &type, data, &size);
  pw_reg_close(key);
  if (rc != 0 || type != PW_REG_SZ) return false;
  *out = std::string(data, strnlen(data, size));
  return true;
}

}  // namespace

extern "C" const char* QvrnNlLanginfo(int32_t item) {
  std::string text;
  if (item == QVRN_LANGINFO_DATE_ORDER) {
    std::string format, separator;
    if (!international("sShortDate", &format))
      format = qvrn_short_date_from_c_format(nl_langinfo(D_FMT));
    if (!international("sDate", &separator)) separator.clear();
    text = qvrn_date_order(format, separator);
  } else if (item == QVRN_LANGINFO_LANGUAGE) {
    if (!international("sAbbrevLangName", &text)) text.clear();
  }
  std::size_t n = text.size() < sizeof answer ? text.size() : sizeof answer - 1;
  std::memcpy(answer, text.data(), n);
  answer[n] = '\0';
  return answer;
}
