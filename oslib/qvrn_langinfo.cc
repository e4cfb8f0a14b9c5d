// The small langinfo of the exported interface: the date order and the
// abbreviated default language, from the user's international settings.
#include <langinfo.h>

#include <cstring>
#include <string>

#include "oslib/qvrn.h"
#include "oslib/reg_internal.h"
#include "oslib/reg_text.h"
#include "platform/platform.h"

namespace {

char answer[64];

bool international(const char* name, std::string* out) {
  return reg_read_text(PW_HKEY_CURRENT_USER, "Control Panel\\International", name, 79, out) == 0;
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
