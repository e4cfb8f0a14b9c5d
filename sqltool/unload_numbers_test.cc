// UNLOAD's decimal fields against the text of the widest field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sqltool/blank_trim.h"
#include "sqltool/load_format.h"
#include "values/values.h"
#include "values/values_testing.h"

namespace {

// The widest fixed field, its blanks trimmed, the point swapped.
std::string widest_field(const decimal_value& d, int places, int* status) {
  // The field takes up to 160 characters and text[160] is kept for the NUL set below, which strlen
  // depends on.
  char text[161];
  *status = decimal_to_fixed_text(&d, text, 160, places);
  if (*status != 0) return "";
  text[160] = '\0';
  const char* p = text;
  while (*p == ' ') ++p;
  // Leading blanks are skipped by moving p, and n then leaves out the trailing ones, so the two
  // steps together give the bare number.
  auto n = static_cast<std::size_t>(blank_trimmed_length(p, static_cast<int>(std::strlen(p))));
  const money_format& m = money_settings();
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    // The swap is needed only when the two separators differ. The length test keeps memcmp inside
    // the n bytes that are left.
    if (std::strcmp(m.decimal_sep, m.mon_decimal_sep) != 0 && m.mon_decimal_sep_len > 0 &&
        static_cast<int>(n - i) >= m.decimal_sep_len &&
        std::memcmp(p + i, m.decimal_sep, static_cast<std::size_t>(m.decimal_sep_len)) == 0) {
      out.append(m.mon_decimal_sep, static_cast<std::size_t>(m.mon_decimal_sep_len));
      // The loop's own ++i adds the last step: for a two-byte point i moves 1 here and 1 there.
      i += static_cast<std::size_t>(m.decimal_sep_len) - 1;
      continue;
    }
    out += p[i];
  }
  return out;
}

struct Points {
  // Overwrites the process-wide money settings for the lifetime of the object. The lengths must be
  // set with the texts, since readers such as widest_field go by them.
  Points(const char* point, const char* money_point) {
    money_format& ms = values_test_money_settings();
    std::strcpy(ms.decimal_sep, point);
    ms.decimal_sep_len = static_cast<int>(std::strlen(point));
    std::strcpy(ms.mon_decimal_sep, money_point);
    ms.mon_decimal_sep_len = static_cast<int>(std::strlen(money_point));
  }
  ~Points() { values_test_reset_money_settings(); }
};

TEST(UnloadDecimalField, IsTheTextOfTheWidestField) {
  ASSERT_EQ(locale_ensure_init(), 0);
  std::vector<decimal_value> all;
  for (const char* t : {"0", "1", "-1", "99", "-0.05", "123.45", "-123.45", "99999999.99", "0.995",
                        "999.995", "-99.995", "0.0005", "1234567890123456", "-9.87654321e40", "1e60",
                        "9.99999e62", "1e-60", "-1.5e-30"}) {
    decimal_value d;
    ASSERT_EQ(text_to_decimal(t, static_cast<int>(std::strlen(t)), &d), 0) << t;
    all.push_back(d);
  }
  decimal_value null_value;
  decimal_set_null(&null_value);
  all.push_back(null_value);
  const struct {
    const char* point;
    const char* money_point;
  } points[] = {{".", "."}, {".", ","}, {",", "."}, {"\xC2\xB7", ":"}, {".", "\xC2\xB7"}};
  for (const auto& p : points) {
    Points set(p.point, p.money_point);
    // Taken after the separators are set, so that both sides of the comparison work with the same
    // ones.
    const unload_numbers numbers = unload_numbers_now();
    for (const decimal_value& d : all) {
      // 200 and 254 ask for more places than the field has characters, so the status is compared
      // there too.
      for (int places : {0, 1, 2, 3, 5, 10, 30, 60, 100, 130, 157, 158, 200, 254}) {
        int status = 0;
        std::string widest = widest_field(d, places, &status);
        unload_output out;
        bool written = unload_decimal_field(&out, d, places, numbers);
        SCOPED_TRACE(std::string("point ") + p.point + " money point " + p.money_point +
                     " places " + std::to_string(places) + " widest " + widest);
        EXPECT_EQ(written, status == 0);
        // On a failure widest is empty, so this also checks that a refused value leaves no partial
        // text in the output.
        EXPECT_EQ(out.pending(), widest);
      }
    }
  }
}

}  // namespace
