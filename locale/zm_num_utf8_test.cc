// Numbers and money in a UTF-8 locale: separators, signs and the currency
// symbol of several bytes, and full-width characters of display width 2.
#include "locale/zm_charsets_testing.h"
#include "locale/zm_num_testing.h"

using zmtest::uc;

namespace {

// The separators and the minus sign each take one display column but two or three bytes, so a
// formatter that counted bytes instead of columns or characters would fail here.
const char kPoint[] = "\xd9\xab";                 // U+066B, two bytes
const char kThousands[] = "\xe2\x80\x99";         // U+2019, three bytes
const char kMinus[] = "\xe2\x88\x92";             // U+2212
const char kEuro[] = "\xe2\x82\xac";              // U+20AC
const char kWide[] = "\xe4\xb8\xad\xe6\x96\x87";  // two full-width letters

class Utf8Numbers : public zmtest::locale_test {
 protected:
  // The narrow strings and groupings are set first and the two post-load calls come last, because
  // the engines read wide fields such as w_thousands_sep that this fixture never sets itself.
  void SetUp() override {
    locale_test::SetUp();
    loc_ = zmfix::make_utf8();
    loc_->decimal_point = zmtest::record_string(kPoint);
    loc_->thousands_sep = zmtest::record_string(kThousands);
    zmtest::set_grouping(loc_->grouping, {3});
    loc_->num_positive_sign = zmtest::record_string("+");
    loc_->num_negative_sign = zmtest::record_string(kMinus);
    loc_->currency_symbol = zmtest::record_string(kEuro);
    loc_->int_curr_symbol = zmtest::record_string("EUR ");
    loc_->mon_decimal_point = zmtest::record_string(kPoint);
    loc_->mon_thousands_sep = zmtest::record_string(kThousands);
    zmtest::set_grouping(loc_->mon_grouping, {3});
    loc_->positive_sign = zmtest::record_string("");
    loc_->negative_sign = zmtest::record_string(kMinus);
    loc_->frac_digits = 2;
    // With the symbol in front and sign position 1, the order is sign, symbol, number, which is
    // what MoneyRoundTrip expects.
    loc_->p_cs_precedes = loc_->n_cs_precedes = 1;
    loc_->p_sign_posn = loc_->n_sign_posn = 1;
    ASSERT_EQ(zm_numeric_post_load(loc_), 1);
    ASSERT_EQ(zm_monetary_post_load(loc_), 1);
    // Cleared so that a later check of error sees only what the test itself caused.
    loc_->error = 0;
  }
  void TearDown() override {
    zm_locale_free(loc_);
    locale_test::TearDown();
  }
  // A negative result becomes "ERR " and the error number, so a failed call shows up in the
  // comparison message instead of leaving stale text.
  template <typename... A>
  std::string fnum(const char* format, A... args) {
    unsigned char out[128];
    int32_t r = zm_mbsfnum(loc_, out, sizeof out, uc(format), args...);
    return r < 0 ? "ERR " + std::to_string(loc_->error) : reinterpret_cast<char*>(out);
  }
  zm_locale* loc_ = nullptr;
};

TEST_F(Utf8Numbers, FormatsWithMultibyteSeparatorsAndSigns) {
  EXPECT_EQ(fnum("%'.2f", -1234.5), std::string(kMinus) + "1" + kThousands + "234" + kPoint + "50");
  EXPECT_EQ(fnum("%'d", 1234567), std::string("1") + kThousands + "234" + kThousands + "567");
  // The minus is three bytes but one column, so "-42" fills three of the five columns and two
  // blanks are added.
  EXPECT_EQ(fnum("%5d", -42), std::string("  ") + kMinus + "42");
  // Full-width characters count two columns.
  EXPECT_EQ(fnum("%6s|", kWide), std::string("  ") + kWide + "|");
  EXPECT_EQ(fnum("%c", kWide), "\xe4\xb8\xad");
  unsigned char out[8];
  EXPECT_EQ(zm_mbsfnum(loc_, out, 3, uc("%d"), -1), -1);  // the sign alone takes three bytes
  EXPECT_EQ(loc_->error, 14);
}

TEST_F(Utf8Numbers, ParsesWhatItFormats) {
  // These values are exact in binary and have at most three decimals, so "%.3f" loses nothing and
  // the result can be compared with plain equality.
  for (double v : {-1234.5, 0.25, 987654321.125, -0.5}) {
    std::string text = fnum("%'.3f", v);
    double back = 0;
    EXPECT_EQ(zm_mbspnum(loc_, uc(text.c_str()), uc("%'f"), &back), 1) << text;
    EXPECT_EQ(back, v) << text;
  }
  int32_t n = 0;
  std::string text = std::string(kMinus) + "17";
  EXPECT_EQ(zm_mbspnum(loc_, uc(text.c_str()), uc("%d"), &n), 1);
  EXPECT_EQ(n, -17);
  const unsigned char* end = nullptr;
  EXPECT_EQ(_zm_mbstol(loc_, uc(text.c_str()), &end, 10, 0), -17);
  // The end pointer counts bytes: three for the sign and two for "17", so five past the start.
  EXPECT_EQ(end, uc(text.c_str()) + text.size());
  char s[16] = {};
  EXPECT_EQ(zm_mbspnum(loc_, uc(kWide), uc("%s"), s), 1);
  EXPECT_STREQ(s, kWide);
}

TEST_F(Utf8Numbers, MoneyRoundTrip) {
  unsigned char out[128];
  ASSERT_GT(zm_mbsfmon(loc_, out, sizeof out, uc("%n"), -1234.5), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out)),
            std::string(kMinus) + kEuro + "1" + kThousands + "234" + kPoint + "50");
  double back = 0;
  // The apostrophe sets the grouping flag that match_layout hands to the number reader, which has
  // to pass over the separator in the amount.
  const unsigned char* end = zm_mbspmon(loc_, out, uc("%'n"), &back);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(*end, 0);
  EXPECT_EQ(back, -1234.5);
  // The result is a count of matched characters, not bytes, hence 1 for the three-byte symbol.
  EXPECT_EQ(__zm_compare_wc_to_mb(loc_, loc_->w_currency_symbol, uc(kEuro)), 1);
}

}  // namespace
