// Hand-written locale object texts for the reader tests: a one-byte code set
// whose every byte is a character, with sections put together piece by piece.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zmfixture {

// digits is a minimum width filled with zeros, so hex(0x41, 8) gives "00000041".
inline std::string hex(unsigned v, int digits) {
  char buf[16];
  snprintf(buf, sizeof buf, "%0*x", digits, v);
  return buf;
}

// A one-byte table: every byte a character, the given bytes with elements.
inline std::string sb_table(const std::map<int, unsigned>& elements = {}) {
  std::string t = "1 1 1\n0000\n";
  t += elements.empty() ? "1 0\n" : "1 1\n";
  // No white space is read after a list's end row.
  t += elements.empty() ? "0000110004 00000000\n" : "0000110004 00000000";
  if (!elements.empty()) {
    // A row is the byte in two digits, a fixed middle part and the element in four digits: {'A',
    // 1} gives "410010010001 ". std::map hands the bytes over in ascending order. The row of zeros
    // after the loop ends the list.
    for (auto [byte, value] : elements) t += hex(byte, 2) + "001001" + hex(value, 4) + " ";
    t += "00000000\n";
  }
  return t;
}

// Writes the form that zm_read_hexstring takes: "." becomes "1 2e\n" and an empty string "0\n".
// The blank is written only before bytes, because the reader expects it only for a count above 0.
inline std::string counted(const std::string& s) {
  std::string out = std::to_string(s.size());
  if (!s.empty()) {
    out += ' ';
    // unsigned char matters here: a negative char would widen to a large unsigned value and print
    // more than two digits.
    for (unsigned char c : s) out += hex(c, 2);
  }
  return out + "\n";
}

// The count of 3 covers exactly these first lines, so the reader skips nothing before the code set
// name.
inline std::string header(const std::string& codeset = "8859-1") {
  return "FILE_TYPE=locale_object\nCOMPILER_VERSION=11\nHEADER_LINES=3\n" + codeset + "\n";
}

// CTYPE: a and A as a case pair, classes left 0.
inline std::string ctype_section(const std::string& tail = "\n") {
  return "### LC_CTYPE\n" + sb_table() + "1\n2 vowel\n" + sb_table({{'A', 1}, {'a', 1}}) +
         "1 00000041 00000061" + tail;
}

// CTYPE: the 26 ASCII letter pairs.
inline std::string ctype_letters() {
  std::map<int, unsigned> index;
  std::string pairs = "26";
  for (int i = 0; i < 26; ++i) {
    // Indexes start at 1 because the reader keeps slot 0 for its filler pair. 'A' and 'a' get 1,
    // 'Z' and 'z' get 26.
    index['A' + i] = index['a' + i] = static_cast<unsigned>(i + 1);
    pairs += " " + hex('A' + i, 8) + " " + hex('a' + i, 8);
  }
  return "### LC_CTYPE\n" + sb_table() + "0\n" + sb_table(index) + pairs + "\n";
}

inline std::string collate_code_point() {
  return "### LC_COLLATE\nas_specified\n" + sb_table() + "1 0 1 0 0 2\n0001\n0002\n";
}

// The strings follow the order of zm_numeric_read. grouping goes in as raw text, a count and then
// the sizes, so tests can pass a list that is too long.
inline std::string numeric_section(const std::string& grouping = "1 3\n") {
  return "### LC_NUMERIC\n" + counted(".") + counted(",") + grouping + counted("+") + counted("-");
}

inline std::string monetary_section(const std::string& grouping = "1 3\n") {
  // The empty positive sign is written as "0\n". The eight numbers at the end match the order of
  // the numbers array in zm_monetary_read.
  return "### LC_MONETARY\n" + counted("USD ") + counted("$") + counted(".") + counted(",") +
         grouping + counted("") + counted("-") + "2\n2\n1\n0\n1\n0\n1\n1\n";
}

// The count line is left out for the day names, whose number is fixed at seven, and written for
// months, eras and alternative digits.
inline std::string names(const std::vector<std::string>& list, bool with_count) {
  std::string out = with_count ? std::to_string(list.size()) + "\n" : "";
  for (const auto& s : list) out += counted(s);
  return out;
}

// The English names of the days and months, as the C locale has them.
inline const std::vector<std::string> kAbday = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
inline const std::vector<std::string> kDay = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};
inline const std::vector<std::string> kAbmon = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
inline const std::vector<std::string> kMon = {"January",   "February", "March",    "April",
                                              "May",       "June",     "July",     "August",
                                              "September", "October",  "November", "December"};

// With the default arguments the section ends in five lines of "0": no eras, three empty strings
// and no alternative digits.
inline std::string time_section(const std::string& calendar = "gregorian\n",
                                const std::vector<std::string>& eras = {},
                                const std::vector<std::string>& alt_digits = {}) {
  return "### LC_TIME\n" + calendar + names(kAbday, false) + names(kDay, false) +
         names(kAbmon, true) + names(kMon, true) + counted("%a %b %e %H:%M:%S %iY") + counted("%m/%d/%iY") +
         counted("%H:%M:%S") + counted("AM") + counted("PM") + counted("%I:%M:%S %p") +
         names(eras, true) + counted("") + counted("") + counted("") + names(alt_digits, true);
}

inline std::string messages_section() {
  return "### LC_MESSAGES\n" + counted("^[yY]") + counted("^[nN]") + counted("yes") + counted("no");
}

// The sections must stay in this order, since zm_lco_read_all never searches backwards.
inline std::string whole(const std::string& codeset = "8859-1") {
  return header(codeset) + ctype_section() + collate_code_point() + numeric_section() +
         monetary_section() + time_section() + messages_section();
}

}  // namespace zmfixture
