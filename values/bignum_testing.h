// Exact decimal numbers for tests: a sign, a run of decimal digits and a
// power of ten, with the operations the decimal code must agree with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "values/values.h"

namespace testref {

// value = (negative ? -1 : 1) * digits * 10^scale10; digits has no leading
// zeros ("" is zero).
struct exact {
  bool negative = false;
  std::string digits;
  int scale10 = 0;
};

inline exact tidy(exact x) {
  std::size_t lead = x.digits.find_first_not_of('0');
  if (lead == std::string::npos) return exact{};
  x.digits.erase(0, lead);
  while (!x.digits.empty() && x.digits.back() == '0') {
    x.digits.pop_back();
    ++x.scale10;
  }
  return x;
}

inline bool is_zero(const exact& x) { return x.digits.empty(); }

// Magnitude comparison of unsigned digit strings.
inline int cmp_uint(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

inline std::string add_uint(const std::string& a, const std::string& b) {
  std::string r;
  int carry = 0;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
    int s = carry;
    if (i < a.size()) s += a[a.size() - 1 - i] - '0';
    if (i < b.size()) s += b[b.size() - 1 - i] - '0';
    r += static_cast<char>('0' + s % 10);
    carry = s / 10;
  }
  std::reverse(r.begin(), r.end());
  return r;
}

// a - b for a >= b.
inline std::string sub_uint(const std::string& a, const std::string& b) {
  std::string r;
  int borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    int s = (a[a.size() - 1 - i] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    borrow = s < 0;
    r += static_cast<char>('0' + (s + 10) % 10);
  }
  std::reverse(r.begin(), r.end());
  std::size_t lead = r.find_first_not_of('0');
  return lead == std::string::npos ? "" : r.substr(lead);
}

inline exact add(exact a, exact b) {
  if (is_zero(a)) return b;
  if (is_zero(b)) return a;
  int s = std::min(a.scale10, b.scale10);
  a.digits += std::string(a.scale10 - s, '0');
  b.digits += std::string(b.scale10 - s, '0');
  exact r;
  r.scale10 = s;
  if (a.negative == b.negative) {
    r.negative = a.negative;
    r.digits = add_uint(a.digits, b.digits);
  } else if (cmp_uint(a.digits, b.digits) >= 0) {
    r.negative = a.negative;
    r.digits = sub_uint(a.digits, b.digits);
  } else {
    r.negative = b.negative;
    r.digits = sub_uint(b.digits, a.digits);
  }
  return tidy(r);
}

inline exact mul(const exact& a, const exact& b) {
  if (is_zero(a) || is_zero(b)) return exact{};
  std::string r(a.digits.size() + b.digits.size(), '0');
  std::vector<int> acc(r.size(), 0);
  for (std::size_t i = 0; i < a.digits.size(); ++i)
    for (std::size_t j = 0; j < b.digits.size(); ++j)
      acc[i + j + 1] += (a.digits[i] - '0') * (b.digits[j] - '0');
  for (std::size_t k = acc.size() - 1; k > 0; --k) {
    acc[k - 1] += acc[k] / 10;
    acc[k] %= 10;
  }
  for (std::size_t k = 0; k < acc.size(); ++k) r[k] = static_cast<char>('0' + acc[k]);
  return tidy(exact{a.negative != b.negative, r, a.scale10 + b.scale10});
}

inline int compare(const exact& a, const exact& b) {
  exact d = add(a, exact{!b.negative, b.digits, b.scale10});
  if (is_zero(d)) return 0;
  return d.negative ? -1 : 1;
}

// Cuts to `places` decimal places: toward zero, or half away from zero.
inline exact to_places(exact x, int places, bool round) {
  if (is_zero(x) || x.scale10 >= -places) return x;
  std::size_t drop = static_cast<std::size_t>(-places - x.scale10);
  bool up = false;
  if (drop > x.digits.size()) {
    x.digits.clear();
  } else {
    up = round && drop > 0 && x.digits[x.digits.size() - drop] >= '5';
    x.digits.resize(x.digits.size() - drop);
  }
  x.scale10 = -places;
  if (up) x.digits = add_uint(x.digits.empty() ? "0" : x.digits, "1");
  return tidy(x);
}

// The decimal a value becomes: 16 base-100 digits, the 17th rounding half
// away from zero. Sets status to 0, -1200 or -1201.
inline exact to_decimal_precision(exact x, int* status) {
  *status = 0;
  x = tidy(x);
  if (is_zero(x)) return x;
  // Leading position: value = 0.D * 10^e10 with e10 = scale10 + len.
  int e10 = x.scale10 + static_cast<int>(x.digits.size());
  std::string d = x.digits;
  if (e10 & 1) {  // align to a base-100 boundary
    d.insert(d.begin(), '0');
    ++e10;
  }
  if (d.size() > 32) {
    bool up = d[32] >= '5';
    d.resize(32);
    if (up) {
      std::string r = add_uint(d, "1");
      if (r.size() > d.size()) e10 += 1;  // the run grew by one digit
      d = r;
    }
  }
  exact r = tidy(exact{x.negative, d, e10 - static_cast<int>(d.size())});
  // The base-100 exponent: the decimal exponent halved, rounded up.
  int e10r = r.scale10 + static_cast<int>(r.digits.size());
  int e100 = e10r >= 0 ? (e10r + 1) / 2 : -((-e10r) / 2);
  if (e100 > DECIMAL_MAX_EXPONENT) *status = DECIMAL_E_OVERFLOW;
  if (e100 < DECIMAL_MIN_EXPONENT) {
    *status = DECIMAL_E_UNDERFLOW;
    return exact{};
  }
  return r;
}

inline exact from_decimal(const decimal_value& d) {
  exact x;
  x.negative = d.sign == 0;
  for (int i = 0; i < d.count; ++i) {
    x.digits += static_cast<char>('0' + d.digits[i] / 10);
    x.digits += static_cast<char>('0' + d.digits[i] % 10);
  }
  x.scale10 = 2 * d.exponent - 2 * d.count;
  return tidy(x);
}

// Reads "-12.5e3" style text.
inline exact parse(const std::string& s) {
  exact x;
  std::size_t i = 0;
  if (s[i] == '-') {
    x.negative = true;
    ++i;
  }
  int exp = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '.') {
      point = true;
    } else if (c == 'e' || c == 'E') {
      exp = std::atoi(s.c_str() + i + 1);
      break;
    } else {
      x.digits += c;
      if (point) --x.scale10;
    }
  }
  x.scale10 += exp;
  return tidy(x);
}

// Base-100 digits a value needs.
inline int pairs_needed(const exact& x) {
  int len = static_cast<int>(x.digits.size());
  int e10 = x.scale10 + len;
  return (len + (e10 & 1) + 1) / 2;
}

// A decimal built directly (no library call) from a value of at most 32
// digits on base-100 alignment.
inline decimal_value to_decimal(const exact& x0) {
  exact x = tidy(x0);
  decimal_value d{};
  if (is_zero(x)) {
    d.exponent = DECIMAL_MIN_EXPONENT;
    d.sign = 1;
    return d;
  }
  std::string s = x.digits;
  int e10 = x.scale10 + static_cast<int>(s.size());
  if (e10 & 1) {
    s.insert(s.begin(), '0');
    ++e10;
  }
  if (s.size() & 1) s += '0';
  if (s.size() > 2 * DECIMAL_MAX_DIGITS) std::abort();  // not a decimal: a fault of the test
  d.exponent = static_cast<int16_t>(e10 / 2);
  d.sign = x.negative ? 0 : 1;
  d.count = static_cast<int16_t>(s.size() / 2);
  for (int i = 0; i < d.count; ++i)
    d.digits[i] = static_cast<unsigned char>((s[2 * i] - '0') * 10 + (s[2 * i + 1] - '0'));
  return d;
}

// "-123.45" style text of an exact value.
inline std::string text(const exact& x) {
  if (is_zero(x)) return "0";
  std::string s = x.digits;
  if (x.scale10 >= 0) {
    s += std::string(x.scale10, '0');
  } else {
    int frac = -x.scale10;
    if (static_cast<int>(s.size()) <= frac) s.insert(0, std::string(frac - s.size() + 1, '0'));
    s.insert(s.size() - frac, ".");
  }
  return (x.negative ? "-" : "") + s;
}

}  // namespace testref
