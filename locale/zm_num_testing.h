// Test support: in-memory single-byte locale records with the C classes and
// chosen numeric and monetary settings.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "locale/zm_charsets_testing.h"
#include "locale/zm_fmt.h"
#include "locale/zm_num_chars.h"
#include "locale/zm_testing.h"

namespace zmtest {

// The defaults format 1234.567 as "$1,234.57" and its negative as "-$1,234.57". Fields starting
// with p_ place positive amounts, those with n_ negative ones. A test changes just the fields it
// is about.
struct num_settings {
  std::string decimal_point = ".";
  std::string thousands_sep = ",";
  std::vector<int32_t> grouping = {3};
  std::string num_positive_sign = "+";
  std::string num_negative_sign = "-";
  std::string int_curr_symbol = "USD ";
  std::string currency_symbol = "$";
  std::string mon_decimal_point = ".";
  std::string mon_thousands_sep = ",";
  std::vector<int32_t> mon_grouping = {3};
  std::string positive_sign = "";
  std::string negative_sign = "-";
  int32_t int_frac_digits = 2, frac_digits = 2;
  int32_t p_cs_precedes = 1, p_sep_by_space = 0, n_cs_precedes = 1, n_sep_by_space = 0;
  int32_t p_sign_posn = 1, n_sign_posn = 1;
};

// Works from fixed character ranges, so the result does not depend on the C library's current
// locale. Ranges add up: a space collects 16, 1024 and 256.
inline uint16_t c_class(int c) {
  uint16_t m = 0;
  if (c >= '0' && c <= '9') m |= 8 | 128 | 256;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) m |= 4 | 128 | 256 | (c < 'a' ? 1 : 2);
  if (c == ' ' || (c >= '\t' && c <= '\r')) m |= 16;
  if (c == ' ' || c == '\t') m |= 1024;
  if (c == ' ') m |= 256;
  // Must follow the digit and letter lines, since it takes the visible ASCII characters that got
  // neither 8 nor 4.
  if (c > ' ' && c < 127 && !(m & 4) && !(m & 8)) m |= 64 | 128 | 256;
  // Bytes 0x80 to 0x9F stay without a class.
  if (c >= 0xA0) m |= 128 | 256;
  return m;
}

// The four added zero bytes give the string a terminator of any width up to four. The local buffer
// ends with this call, so the record gets the duplicate.
inline unsigned char* record_string(const std::string& s) {
  std::string padded = s + std::string(4, '\0');
  return zm_mbs4_dup(reinterpret_cast<const unsigned char*>(padded.data()));
}

// The first element is the count and the groups follow: {3} is stored as 1, 3. dst needs room for
// one more element than g has.
inline void set_grouping(int32_t* dst, const std::vector<int32_t>& g) {
  dst[0] = static_cast<int32_t>(g.size());
  for (size_t i = 0; i < g.size(); ++i) dst[1 + i] = g[i];
}

// A single-byte ISO-8859-1-like record (every byte a character).
inline zm_locale* make_num_locale(const num_settings& s = {}) {
  zm_locale* loc = nullptr;
  EXPECT_EQ(_zm_create_null_locale_4(&loc), 0);
  std::map<std::string, uint16_t> classes;
  // All 256 bytes get an entry, even those with class 0, so each byte counts as a character.
  for (int c = 0; c < 256; ++c) classes[std::string(1, static_cast<char>(c))] = c_class(c);
  zm_table* t = zmfix::table_from(classes);
  // The record already has a table from its creation, which must go before the pointer is
  // replaced.
  zm_table_free(loc->ctype_table);
  loc->ctype_table = t;
  loc->decimal_point = record_string(s.decimal_point);
  loc->thousands_sep = record_string(s.thousands_sep);
  set_grouping(loc->grouping, s.grouping);
  loc->num_positive_sign = record_string(s.num_positive_sign);
  loc->num_negative_sign = record_string(s.num_negative_sign);
  loc->int_curr_symbol = record_string(s.int_curr_symbol);
  loc->currency_symbol = record_string(s.currency_symbol);
  loc->mon_decimal_point = record_string(s.mon_decimal_point);
  loc->mon_thousands_sep = record_string(s.mon_thousands_sep);
  set_grouping(loc->mon_grouping, s.mon_grouping);
  loc->positive_sign = record_string(s.positive_sign);
  loc->negative_sign = record_string(s.negative_sign);
  loc->int_frac_digits = s.int_frac_digits;
  loc->frac_digits = s.frac_digits;
  loc->p_cs_precedes = s.p_cs_precedes;
  loc->p_sep_by_space = s.p_sep_by_space;
  loc->n_cs_precedes = s.n_cs_precedes;
  loc->n_sep_by_space = s.n_sep_by_space;
  loc->p_sign_posn = s.p_sign_posn;
  loc->n_sign_posn = s.n_sign_posn;
  // These three calls come after the fields are set, so they work on the test's values. Success is
  // 0 for the first and 1 for the other two.
  EXPECT_EQ(zm_locale_derive(loc), 0);
  EXPECT_EQ(zm_numeric_post_load(loc), 1);
  EXPECT_EQ(zm_monetary_post_load(loc), 1);
  // Setup may leave an error behind; tests start from 0.
  loc->error = 0;
  return loc;
}

// Owns the record for one scope and frees it at the end. Copying is deleted because two holders
// would free the same record.
struct locale_holder {
  zm_locale* loc;
  explicit locale_holder(const num_settings& s = {}) : loc(make_num_locale(s)) {}
  ~locale_holder() { zm_locale_free(loc); }
  locale_holder(const locale_holder&) = delete;
  locale_holder& operator=(const locale_holder&) = delete;
};

// The loop variable is unsigned so that a byte such as 0xE9 becomes 0xE9 and is not sign-extended.
inline std::u32string widen(const std::string& s) {
  std::u32string w;
  for (unsigned char c : s) w += static_cast<char32_t>(c);
  return w;
}

// Null gives an empty string. Only the low byte of each character is kept, which fits single-byte
// text.
inline std::string narrow(const zm_wchar* w) {
  std::string s;
  for (; w != nullptr && *w != 0; ++w) s += static_cast<char>(*w);
  return s;
}

// The pointer is good only while s lives. A literal passed straight into a call works, because the
// temporary lasts until that full expression ends.
inline const zm_wchar* wc(const std::u32string& s) {
  return reinterpret_cast<const zm_wchar*>(s.c_str());
}
inline const unsigned char* uc(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

}  // namespace zmtest
