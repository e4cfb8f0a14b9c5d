// Builders of typed values for the conversion and display tests.
#pragma once

#include <cstring>
#include <string>

#include "values/date_testing.h"
#include "values/values.h"
#include "values/values_testing.h"

namespace value_test {

// The date fixture with DBMONEY "$." and the single-byte client locale; the
// settings are put back afterwards.
class ValueTest : public date_test::DateTest {
 protected:
  void SetUp() override {
    DateTest::SetUp();
    setenv("DBMONEY", "$.", 1);
    values_test_reset_money_settings();
  }
  void TearDown() override {
    value_set_float_places(16);
    unsetenv("DBMONEY");
    values_test_reset_money_settings();
    DateTest::TearDown();
  }
};

inline value_record null_of(int type, int length = 0) {
  value_record r;
  value_record_init_null(&r, type);
  r.length = static_cast<uint16_t>(length);
  return r;
}

// The bytes stay owned by the caller's text, which must outlive the value.
inline value_record chars_n(const char* text, std::size_t n, int type = SQLT_CHAR) {
  value_record r{};
  r.type = static_cast<int16_t>(type);
  r.length = static_cast<uint16_t>(n);
  r.v.chars.bytes = reinterpret_cast<const unsigned char*>(text);
  r.v.chars.count = static_cast<int16_t>(n);
  return r;
}
inline value_record chars(const char* literal, int type = SQLT_CHAR) {
  return chars_n(literal, std::strlen(literal), type);
}
inline value_record chars(const std::string& text, int type = SQLT_CHAR) {
  return chars_n(text.data(), text.size(), type);
}
value_record chars(std::string&& text, int type = SQLT_CHAR) = delete;

inline value_record integer(int type, int32_t v) {
  value_record r{};
  r.type = static_cast<int16_t>(type);
  r.v.integer = v;
  return r;
}

inline value_record dbl(double v) {
  value_record r{};
  r.type = SQLT_FLOAT;
  r.v.dbl = v;
  return r;
}

inline value_record flt(float v) {
  value_record r{};
  r.type = SQLT_SMALLFLOAT;
  r.v.flt = v;
  return r;
}

// A DECIMAL or MONEY value of a number text, with its precision word.
inline value_record dec(const char* text, int length_word = 0x10ff, int type = SQLT_DECIMAL) {
  value_record r{};
  r.type = static_cast<int16_t>(type);
  r.length = static_cast<uint16_t>(length_word);
  text_to_decimal(text, static_cast<int>(std::strlen(text)), &r.v.dec);
  return r;
}

// A DATETIME or INTERVAL value of its text.
inline value_record temporal(int type, const char* text, int qualifier) {
  value_record r{};
  r.type = static_cast<int16_t>(type);
  r.length = static_cast<uint16_t>(qualifier);
  (type == SQLT_DATETIME ? datetime_parse : interval_parse)(text, &r.v.dec, qualifier);
  return r;
}
inline value_record datetime(const char* text, int qualifier) {
  return temporal(SQLT_DATETIME, text, qualifier);
}
inline value_record interval(const char* text, int qualifier) {
  return temporal(SQLT_INTERVAL, text, qualifier);
}

inline std::string dec_text(const decimal_value& d, int places) {
  char buf[40];
  if (decimal_to_fixed_text(&d, buf, 39, places) != 0) return "?";
  int n = 39;
  while (n > 0 && buf[n - 1] == ' ') --n;
  int s = 0;
  while (s < n && buf[s] == ' ') ++s;
  return std::string(buf + s, buf + n);
}

}  // namespace value_test
