// Test support for the time engines: single-byte records with a chosen TIME
// category, the shipped locale objects, and zm_tm helpers.
#pragma once

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "locale/zm_charsets_testing.h"
#include "locale/zm_lco_testing.h"
#include "locale/zm_lco_testing.h"
#include "locale/zm_num_testing.h"
#include "locale/zm_time_fmt.h"

namespace zmtest {

// The defaults give an English gregorian category without eras or alternative digits; a test
// changes the fields it cares about before building a record.
struct time_settings {
  std::string calendar = "gregorian";
  std::vector<std::string> abday = zmfixture::kAbday;
  std::vector<std::string> day = zmfixture::kDay;
  std::vector<std::string> abmon = zmfixture::kAbmon;
  std::vector<std::string> mon = zmfixture::kMon;
  std::string d_t_fmt = "%a %b %e %H:%M:%S %Y";
  std::string d_fmt = "%m/%d/%y";
  std::string t_fmt = "%H:%M:%S";
  std::string am = "AM", pm = "PM";
  std::string t_fmt_ampm = "%I:%M:%S %p";
  std::vector<std::string> eras;
  std::string era_d_fmt, era_t_fmt, era_d_t_fmt;
  std::vector<std::string> alt_digits;
};

// Reads the TIME category into a record that has its CTYPE data.
inline void add_time_category(zm_locale* loc, const time_settings& s) {
  using zmfixture::counted;
  using zmfixture::names;
  // The order has to mirror the reads in zm_time_read. The flag of names asks for a count in
  // front: month, era and digit lists are read with one, while abday and day fill fixed arrays and
  // have none.
  std::string text = s.calendar + "\n" + names(s.abday, false) + names(s.day, false) +
                     names(s.abmon, true) + names(s.mon, true) + counted(s.d_t_fmt) +
                     counted(s.d_fmt) + counted(s.t_fmt) + counted(s.am) + counted(s.pm) +
                     counted(s.t_fmt_ampm) + names(s.eras, true) + counted(s.era_d_fmt) +
                     counted(s.era_t_fmt) + counted(s.era_d_t_fmt) + names(s.alt_digits, true);
  FILE* f = text_stream(text);
  int32_t reason = 0;
  EXPECT_EQ(zm_time_read(f, loc, &reason), 0) << reason;
  fclose(f);
  // Success is 1 here, unlike the 0 of zm_time_read. The error is then cleared so that a number
  // seen later does not stem from this setup.
  EXPECT_EQ(zm_time_post_load(loc), 1) << loc->error;
  loc->error = 0;
}

// A single-byte record with the C classes, ASCII case and the TIME category.
inline zm_locale* make_time_locale(const time_settings& s = {}) {
  zm_locale* loc = make_num_locale();
  // Bytes from 128 up map to themselves, so the host's toupper and tolower are asked about ASCII
  // alone. The record takes over both tables once its old ones are freed, and has them before
  // add_time_category, which expects the CTYPE data to be there.
  auto* upper = static_cast<unsigned char*>(zm_malloc(256));
  auto* lower = static_cast<unsigned char*>(zm_malloc(256));
  for (int c = 0; c < 256; ++c) {
    upper[c] = static_cast<unsigned char>(c < 128 ? toupper(c) : c);
    lower[c] = static_cast<unsigned char>(c < 128 ? tolower(c) : c);
  }
  zm_free(loc->sb_upper);
  zm_free(loc->sb_lower);
  loc->sb_upper = upper;
  loc->sb_lower = lower;
  add_time_category(loc, s);
  return loc;
}

// French names in UTF-8, several of them with two-byte letters.
inline time_settings utf8_settings() {
  time_settings s;
  s.day = {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"};
  s.abday = {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."};
  // The literal for December is split after its accented letter because a hex escape takes all hex
  // digits that follow: joined up, the c and e of cembre would become part of \xA9.
  s.mon = {"janvier",
           "f\xC3\xA9vrier",
           "mars",
           "avril",
           "mai",
           "juin",
           "juillet",
           "ao\xC3\xBBt",
           "septembre",
           "octobre",
           "novembre",
           "d\xC3\xA9"
           "cembre"};
  s.abmon = {"janv.",
             "f\xC3\xA9vr.",
             "mars",
             "avr.",
             "mai",
             "juin",
             "juil.",
             "ao\xC3\xBBt",
             "sept.",
             "oct.",
             "nov.",
             "d\xC3\xA9"
             "c."};
  s.d_t_fmt = "%A %e %B %Y, %H:%M:%S";
  s.d_fmt = "%d/%m/%Y";
  s.am = "\xC3\xA0m";
  s.pm = "pm";
  return s;
}

// The UTF-8 record of the character fixtures with a TIME category.
inline zm_locale* make_utf8_time_locale(const time_settings& s = utf8_settings()) {
  zm_locale* loc = zmfix::make_utf8();
  add_time_category(loc, s);
  return loc;
}

// Owns its record for the length of a scope. Copying is deleted because two owners would free the
// same record.
struct time_locale {
  zm_locale* loc;
  explicit time_locale(const time_settings& s = {}) : loc(make_time_locale(s)) {}
  ~time_locale() { zm_locale_free(loc); }
  time_locale(const time_locale&) = delete;
  time_locale& operator=(const time_locale&) = delete;
};

// Eras of the fixtures: two counted from their start days and a closed one.
inline time_settings era_settings() {
  time_settings s;
  // The newest era comes first and the periods touch without overlap: Showa ends on 1989/01/07 and
  // Heisei starts the day after. The offset 1 numbers the starting year 1, so 1990 is year 2 of
  // Heisei.
  s.eras = {"+:1:1989/01/08:+*:Heisei:H:%EC%Ey", "+:1:1926/12/25:1989/01/07:Showa:S:%EC%Ey",
            "+:1:1912/07/30:1926/12/24:Taisho:T:%Eg.%Ey"};
  s.era_d_fmt = "%EY/%m/%d";
  s.era_d_t_fmt = "%EY/%m/%d %H:%M";
  s.era_t_fmt = "%H:%M";
  return s;
}

inline time_settings alt_digit_settings() {
  time_settings s;
  // The position in the list is the number a text stands for, from nul for 0 to negen for 9.
  s.alt_digits = {"nul", "een", "twee", "drie", "vier", "vijf", "zes", "zeven", "acht", "negen"};
  return s;
}

// A Gregorian date and time as a zm_tm (year in full, month from 1).
inline zm_tm make_tm(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                     int fraction = 0) {
  zm_tm t{};
  t.fraction = fraction;
  t.second = second;
  t.minute = minute;
  t.hour = hour;
  t.mday = day;
  t.month = month - 1;
  t.year = year - 1900;
  // The day helpers take the month from 0 but the year in full, unlike the fields: for 8 January
  // 1989 month is 0 and year is 89, while the calls get 8, 0 and 1989.
  t.wday = zm_day_of_week(day, month - 1, year);
  t.yday = zm_day_of_year(day, month - 1, year);
  return t;
}

inline std::string mbs_format(zm_locale* loc, const std::string& format, const zm_tm& t,
                              int32_t size = 256) {
  std::vector<unsigned char> out(static_cast<size_t>(size) + 1, 0xEE);
  int32_t n = _zm_mbsftime(loc, out.data(), size, uc(format.c_str()), &t);
  // A count of 0 is treated like a failure, so a format that yields no text comes back as <0> when
  // no error is set.
  if (n <= 0) return "<" + std::to_string(loc->error) + ">";
  return std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(n));
}

// Every shipped locale object under QUORVANEDIR.
inline std::vector<std::string> shipped_locale_files() {
  std::vector<std::string> files;
  const char* base = getenv("QUORVANEDIR");
  // A missing variable or directory gives an empty list and no failure, so a loop over the result
  // simply does nothing.
  if (base == nullptr) return files;
  std::filesystem::path root = std::filesystem::path(base) / "zms" / "lc11";
  if (!std::filesystem::exists(root)) return files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().extension() == ".lco") files.push_back(e.path().string());
  return files;
}

// The caller owns the record and gets it even when the file could not be opened or read; the
// failure is noted in the running test.
inline zm_locale* read_locale_file(const std::string& path) {
  zm_locale* loc = nullptr;
  EXPECT_EQ(_zm_create_null_locale_4(&loc), 0);
  FILE* f = fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr) << path;
  if (f != nullptr) {
    EXPECT_EQ(zm_lco_read_all(f, loc), 0) << path << ": " << loc->error;
    fclose(f);
  }
  loc->error = 0;
  return loc;
}

}  // namespace zmtest
