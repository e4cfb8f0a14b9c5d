/*
 * Checks how the money settings are derived from DBMONEY and the client locale, and how money text
 * is decorated and stripped with them. Because a thread reads its settings once, each case first
 * sets up the environment with MoneyEnv and then does its work on a new thread. That thread is
 * joined before MoneyEnv goes out of scope and puts the old values back. test_locale builds locale
 * records by hand, so cases can combine conventions freely, and the last test uses a shipped
 * locale instead.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "locale/zm.h"
#include "values/values.h"
#include "values/values_testing.h"

namespace {

// Sets DBMONEY (or unsets it) and a client locale for one case.
class MoneyEnv {
 public:
  // A null loc keeps the client locale the start-up loaded.
  MoneyEnv(const char* dbmoney, zm_locale* loc) : saved_(client_locale) {
    // Copied into a string, since the pointer from getenv need not survive the setenv that
    // follows.
    if (const char* v = getenv("DBMONEY")) old_ = v;
    if (dbmoney != nullptr)
      setenv("DBMONEY", dbmoney, 1);
    else
      unsetenv("DBMONEY");
    if (loc != nullptr) client_locale = loc;
  }
  // An empty old_ means DBMONEY was not set before, so it is removed again and not set to an empty
  // string.
  ~MoneyEnv() {
    if (old_)
      setenv("DBMONEY", old_->c_str(), 1);
    else
      unsetenv("DBMONEY");
    client_locale = saved_;
  }

 private:
  zm_locale* saved_;
  std::optional<std::string> old_;
};

// The settings as a new thread reads them (they are read once per thread).
money_format read_on_new_thread() {
  // The record is copied out because the thread's own one ends with the thread; the join
  // guarantees the copy is complete before it is returned.
  money_format m{};
  std::thread t([&] { m = money_settings(); });
  t.join();
  return m;
}

// The cast only satisfies the field type; the strings passed are literals and must not be written
// through it.
unsigned char* u(const char* s) { return reinterpret_cast<unsigned char*>(const_cast<char*>(s)); }

// A single-byte client locale record with the given conventions.
struct test_locale {
  // loc points into classes, so the object must outlive its use as the client locale, and a copy
  // would still point at the original's table.
  zm_locale loc{};
  uint16_t classes[256]{};
  test_locale(const char* point, const char* thousands, const char* currency, const char* mon_point,
              const char* mon_thousands, int frac, int precedes) {
    for (int c = ' '; c < 127; ++c) classes[c] = 256;
    // Without the extra bit on '0' to '9', digits in a DBMONEY value would not be told apart from
    // letters.
    for (int c = '0'; c <= '9'; ++c) classes[c] |= 8;
    loc.single_byte = 1;
    loc.sb_class = classes;
    loc.lconv.decimal_point = u(point);
    loc.lconv.thousands_sep = u(thousands);
    loc.lconv.currency_symbol = u(currency);
    loc.lconv.mon_decimal_point = u(mon_point);
    loc.lconv.mon_thousands_sep = u(mon_thousands);
    loc.lconv.frac_digits = static_cast<signed char>(frac);
    loc.lconv.p_cs_precedes = static_cast<signed char>(precedes);
  }
};

// One DBMONEY value and the settings expected from it. A null dbmoney stands for the unset
// variable, and state is 1 for DBMONEY or 2 for the locale.
struct settings_case {
  const char* dbmoney;
  const char* front;
  const char* back;
  const char* decimal;
  const char* mon_decimal;
  const char* thousands;
  const char* mon_thousands;
  int state;
};

void expect_settings(const money_format& m, const settings_case& c) {
  std::string where = c.dbmoney != nullptr ? std::string("DBMONEY '") + c.dbmoney + "'" : "unset";
  EXPECT_STREQ(m.front_symbol, c.front) << where;
  EXPECT_STREQ(m.back_symbol, c.back) << where;
  EXPECT_STREQ(m.decimal_sep, c.decimal) << where;
  EXPECT_STREQ(m.mon_decimal_sep, c.mon_decimal) << where;
  EXPECT_STREQ(m.thousands_sep, c.thousands) << where;
  EXPECT_STREQ(m.mon_thousands_sep, c.mon_thousands) << where;
  EXPECT_EQ(m.state, c.state) << where;
  // The length is compared with the expected text, so a separator that falls back to "." must also
  // report length 1.
  EXPECT_EQ(m.decimal_sep_len, static_cast<int32_t>(strlen(c.decimal))) << where;
  EXPECT_EQ(m.thousands_sep_len, static_cast<int32_t>(strlen(c.thousands))) << where;
}

TEST(MoneySettings, Dbmoney) {
  // The rows follow the parser's branches. In "1.2x3" the leading digit turns into "*", the point
  // ends the front symbol, and the later digits vanish, leaving "x". The two long rows fill the
  // front symbol with 28 letters, after which the next character is the separator, be it "," or
  // "c". An empty value behaves like an unset one, so both last rows expect state 2.
  const settings_case cases[] = {
      {"$.", "$", "", ".", ".", ",", ",", 1},
      {",DM", "", "DM", ",", ",", ".", ".", 1},
      {"US1$", "US*$", "", ".", ".", ",", ",", 1},
      {".", "", "", ".", ".", ",", ",", 1},
      {".DM", "", "DM", ".", ".", ",", ",", 1},
      {"DM,", "DM", "", ",", ",", ".", ".", 1},
      {"1.2x3", "*", "x", ".", ".", ",", ",", 1},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZab,xy", "ABCDEFGHIJKLMNOPQRSTUVWXYZab", "xy", ",", ",", ".", ".",
       1},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabc", "ABCDEFGHIJKLMNOPQRSTUVWXYZab", "", "c", "c", ",", ",", 1},
      {"", "$", "", ".", ".", ",", ",", 2},
      {nullptr, "$", "", ".", ".", ",", ",", 2},
  };
  for (const auto& c : cases) {
    MoneyEnv env(c.dbmoney, nullptr);
    expect_settings(read_on_new_thread(), c);
  }
}

TEST(MoneySettings, FromTheLocale) {
  // Numeric and monetary points differ here, the empty monetary thousands separator takes the
  // numeric ".", and a precedes value of 0 moves "EUR" to the back.
  test_locale euro(".", ".", "EUR", ",", "", 3, 0);
  {
    MoneyEnv env(nullptr, &euro.loc);
    money_format m = read_on_new_thread();
    expect_settings(m, {nullptr, "", "EUR", ".", ",", ".", ".", 2});
    EXPECT_EQ(m.frac_digits, 3);
    EXPECT_EQ(m.symbol_precedes, 0);
  }
  // An empty monetary decimal point takes the numeric one; no thousands
  // separator stays empty; the not-given fraction digits give two.
  test_locale plain(",", "", "kr", "", "", 127, 1);
  {
    MoneyEnv env(nullptr, &plain.loc);
    money_format m = read_on_new_thread();
    expect_settings(m, {nullptr, "kr", "", ",", ",", "", "", 2});
    EXPECT_EQ(m.frac_digits, 2);
  }
  // An empty decimal point becomes ".".
  test_locale none("", "", "", "", "", 2, 1);
  {
    MoneyEnv env(nullptr, &none.loc);
    // The thousands separators have no such default and stay empty.
    expect_settings(read_on_new_thread(), {nullptr, "", "", ".", ".", "", "", 2});
  }
  // DBMONEY keeps the locale's separators where it names none.
  {
    MoneyEnv env("FF", &euro.loc);
    // The monetary "," comes from the locale, and the thousands separators are then its opposite,
    // ".".
    expect_settings(read_on_new_thread(), {"FF", "FF", "", ".", ",", ".", ".", 1});
  }
}

TEST(MoneySettings, ReadOncePerThread) {
  MoneyEnv env("$.", nullptr);
  std::thread t([] {
    EXPECT_STREQ(money_settings().front_symbol, "$");
    // Changes the variable for the whole process after this thread has read it, so the thread must
    // go on seeing "$".
    setenv("DBMONEY", ",DM", 1);
    EXPECT_STREQ(money_settings().front_symbol, "$");
    EXPECT_EQ(money_prefix_len(), 1);
    EXPECT_EQ(money_suffix_len(), 0);
  });
  t.join();
  // A thread started afterwards has an unread record and picks up ",DM".
  EXPECT_STREQ(read_on_new_thread().back_symbol, "DM");
}

struct text_case {
  const char* dbmoney;
  const char* input;
  const char* expected;
};

TEST(MoneyText, Strip) {
  // "12.50 DM" keeps its blank, as stripping ends at the "D" and removes only leading blanks.
  // "U12.5" matches just the first letter of "US$", and that letter alone is skipped.
  const text_case cases[] = {
      {"$.", "  $1,234.50", "1234.50"},
      {".DM", "12.50 DM", "12.50 "},
      {",DM", "1.234,50DM", "1234,50"},
      {"$.", "   ", ""},
      {"$.", "$", ""},
      {"US$.", "U12.5", "12.5"},
  };
  for (const auto& c : cases) {
    MoneyEnv env(c.dbmoney, nullptr);
    std::string got;
    // Starts at a value other than 0, so the check below cannot pass unless the thread stored a
    // result.
    int status = 1;
    std::thread t([&] {
      char out[64];
      status = money_text_strip(c.input, static_cast<int>(strlen(c.input)), out, sizeof out);
      // Copied inside the thread, since out ends with it.
      got = out;
    });
    t.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(got, c.expected) << c.input;
  }
}

TEST(MoneyText, Decorate) {
  // Numeric "." and monetary "," differ, so a swap that failed to happen would show in the
  // results.
  test_locale comma(".", ",", "$", ",", ".", 2, 1);
  MoneyEnv env(nullptr, &comma.loc);
  std::thread t([] {
    char out[16];
    EXPECT_EQ(money_text_decorate("12.50", out, sizeof out), 0);
    EXPECT_STREQ(out, "$12,50");
    // Each separator in the text is swapped, not just the first; the input need not be a valid
    // number.
    EXPECT_EQ(money_text_decorate("-1.5.5", out, sizeof out), 0);
    EXPECT_STREQ(out, "$-1,5,5");
    // "$12,50" is six characters and needs seven bytes with the terminator, so 6 fails, leaving an
    // empty string, and 7 just fits.
    EXPECT_EQ(money_text_decorate("12.50", out, 6), VALUE_E_NOFIT);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(money_text_decorate("12.50", out, 7), 0);
    // Stripping gives the number text back.
    char back[16];
    EXPECT_EQ(money_text_strip("$12,50", 6, back, sizeof back), 0);
    EXPECT_STREQ(back, "12.50");
    // The result "1234.50" would need eight bytes.
    EXPECT_EQ(money_text_strip("$1.234,50", 9, back, 4), VALUE_E_NOFIT);
  });
  t.join();
}

// The number text routines read the thread's numeric decimal separator.
TEST(MoneySettings, NumberTextFollowsTheLocale) {
  test_locale comma(",", ".", "$", "", "", 2, 1);
  MoneyEnv env(nullptr, &comma.loc);
  std::thread t([] {
    double d = 0;
    EXPECT_EQ(text_to_double("3,5", &d), 0);
    // 3.5 and 2.25 are exact in binary, so comparing for equality is sound.
    EXPECT_EQ(d, 3.5);
    decimal_value v;
    ASSERT_EQ(text_to_decimal("2,25", 4, &v), 0);
    EXPECT_EQ(decimal_to_double(&v, &d), 0);
    EXPECT_EQ(d, 2.25);
  });
  t.join();
}

}  // namespace

namespace {

// The shipped en_US locale as the client locale.
TEST(MoneySettings, ShippedEnUsLocale) {
  zm_locale* loc = nullptr;
  ASSERT_EQ(_zm_lc_load(&loc, "en_US.819", nullptr, nullptr), 0);
  {
    MoneyEnv env(nullptr, loc);
    money_format m = read_on_new_thread();
    expect_settings(m, {nullptr, "$", "", ".", ".", ",", ",", 2});
    EXPECT_EQ(m.frac_digits, 2);
    EXPECT_EQ(m.decimal_sep_width, 1);
  }
  {
    // DBMONEY takes precedence over a loaded locale: its "," replaces the point, and the thousands
    // separators turn to ".".
    MoneyEnv env("DM,", loc);
    expect_settings(read_on_new_thread(), {"DM,", "DM", "", ",", ",", ".", ".", 1});
  }
  // Unloaded only after both MoneyEnv scopes have closed, so client_locale no longer points at it.
  _zm_lc_unload(loc);
}

}  // namespace
