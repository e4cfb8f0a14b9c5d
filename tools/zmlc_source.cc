// Locale sources: line-oriented UTF-8 text with "[section]" lines, keywords
// followed by quoted strings, numbers or Unicode points ("U+XXXX" or
// "U+XXXX..U+YYYY"), and "#" comments outside strings.
#include <fstream>
#include <set>

#include "tools/zmlc.h"

namespace {
// Cursor over one source line. It holds a reference to the line, so the string must outlive it.
// The reader is passed on by reference, so a token taken by one function moves the position for
// the next.
struct line_reader {
  const std::string& text;
  size_t at = 0;

  void skip_blanks() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
  }
  // A "#" ends the line only where a token would begin: "U+0041 # note" stops after the point,
  // while "a#b" is one word. The call moves past blanks even when it returns false.
  bool done() {
    skip_blanks();
    return at >= text.size() || text[at] == '#';
  }
  // Ends at a blank or the end of the line and gives an empty string when nothing is left, which
  // callers use to detect a missing value.
  std::string word() {
    skip_blanks();
    size_t start = at;
    while (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '\r') ++at;
    return text.substr(start, at - start);
  }
  // Clears out once the opening quote is seen and, on success, leaves the cursor just after the
  // closing quote, so calls can follow one another along the line. A "#" inside the quotes is
  // ordinary text, and "\"" yields a plain quote.
  bool quoted(std::string& out, std::string& reason) {
    skip_blanks();
    if (at >= text.size() || text[at] != '"') {
      reason = "a quoted string is expected";
      return false;
    }
    out.clear();
    for (++at; at < text.size(); ++at) {
      char c = text[at];
      if (c == '"') {
        ++at;
        return true;
      }
      if (c == '\\') {
        // A backslash as the last character of the line leaves the loop and is reported as an
        // unterminated string.
        if (++at >= text.size()) break;
        c = text[at];
        if (c != '\\' && c != '"') {
          reason = "unknown escape in a string";
          return false;
        }
      }
      out.push_back(c);
    }
    reason = "unterminated string";
    return false;
  }
};

// Appends to out without clearing it, which lets several lines build up one class.
// "U+0041..U+0044" adds four points. A line without points succeeds and adds none; a bad word
// fails but leaves the points before it in out.
bool parse_points(line_reader& r, std::vector<uint32_t>& out, std::string& reason) {
  while (!r.done()) {
    std::string w = r.word();
    size_t dots = w.find("..");
    uint32_t a, b;
    // Without ".." the first substr takes the whole word and b is parsed from the same text, so a
    // single point is a range of one. The b < a test comes last because both values must be parsed
    // first.
    if (!zmlc_parse_point(w.substr(0, dots), &a) ||
        !zmlc_parse_point(dots == std::string::npos ? w.substr(0, dots) : w.substr(dots + 2), &b) ||
        b < a) {
      reason = "bad code point \"" + w + "\"";
      return false;
    }
    for (uint32_t p = a; p <= b; ++p) out.push_back(p);
  }
  return true;
}

// The whole word must be a decimal number with an optional sign: "3x" fails because strtol stops
// at the x. An empty word is refused beforehand, since strtol would leave end at the terminator
// and it would pass as 0.
bool parse_number(const std::string& w, long* out) {
  if (w.empty()) return false;
  char* end = nullptr;
  *out = strtol(w.c_str(), &end, 10);
  return *end == '\0';
}

const std::set<std::string> standard_classes = {"upper", "lower",  "alpha", "digit",
                                                "space", "cntrl",  "punct", "graph",
                                                "print", "xdigit", "blank"};
const std::set<std::string> string_items = {"decimal_point",
                                            "thousands_sep",
                                            "num_positive_sign",
                                            "num_negative_sign",
                                            "int_curr_symbol",
                                            "currency_symbol",
                                            "mon_decimal_point",
                                            "mon_thousands_sep",
                                            "positive_sign",
                                            "negative_sign",
                                            "abday",
                                            "day",
                                            "abmon",
                                            "mon",
                                            "d_t_fmt",
                                            "d_fmt",
                                            "t_fmt",
                                            "am",
                                            "pm",
                                            "t_fmt_ampm",
                                            "era",
                                            "era_d_fmt",
                                            "era_t_fmt",
                                            "era_d_t_fmt",
                                            "alt_digits",
                                            "msg1",
                                            "msg2",
                                            "msg3",
                                            "msg4"};
// One number per line; a repeated keyword replaces the earlier value.
const std::set<std::string> number_items = {"int_frac_digits", "frac_digits",   "p_cs_precedes",
                                            "p_sep_by_space",  "n_cs_precedes", "n_sep_by_space",
                                            "p_sign_posn",     "n_sign_posn"};
// Lists of numbers; repeated lines add to the list already held.
const std::set<std::string> list_items = {"grouping", "mon_grouping"};

// Handles one line that is neither blank nor a section heading. The order of the tests matters:
// header keywords apply while section is still empty, and "order" must be caught before the
// remaining [collate] lines go to zmlc_parse_collate. On failure reason is set, and the caller
// adds the path and line number.
bool parse_line(zmlc_source& s, const std::string& section, line_reader& r, int number,
                std::string& reason) {
  std::string key = r.word();
  if (section.empty()) {
    std::string value = r.word();
    if (key == "locale")
      s.locale = value;
    else if (key == "codeset")
      s.codeset = value;
    else if (key == "charmap")
      s.charmap = value;
    else {
      reason = "unknown header keyword \"" + key + "\"";
      return false;
    }
    // The comma expression sets reason and then yields false, so leftover text fails with a
    // message.
    return r.done() || (reason = "extra text after the value", false);
  }
  if (section == "ctype" && key == "class") {
    std::string name = r.word();
    if (standard_classes.count(name) == 0) {
      reason = "unknown class \"" + name + "\" (locale classes are \"named\")";
      return false;
    }
    // Indexing creates the class on first use, so a second "class upper" line adds its points to
    // the first.
    return parse_points(r, s.classes[name], reason);
  }
  if (section == "ctype" && key == "named") {
    zmlc_named_class c;
    long bit;
    if (!parse_number(r.word(), &bit) || bit < 0 || bit > 4) {
      reason = "a named class needs a bit number 0 to 4";
      return false;
    }
    c.bit = static_cast<int32_t>(bit);
    c.name = r.word();
    if (c.name.empty() || c.name.size() > 70) {
      reason = "a class name has 1 to 70 characters";
      return false;
    }
    // Lines of the same class add to it.
    for (auto& known : s.named_classes)
      if (known.bit == c.bit && known.name == c.name) return parse_points(r, known.points, reason);
    // A new class is stored once its points have parsed, so a bad line adds no entry; the loop
    // above instead extends a known class in place.
    if (!parse_points(r, c.points, reason)) return false;
    s.named_classes.push_back(std::move(c));
    return true;
  }
  if (section == "ctype" && key == "case") {
    std::vector<uint32_t> pts;
    if (!parse_points(r, pts, reason)) return false;
    // The first two points are the pair and the rest its members: "case U+0041 U+0131 U+0131"
    // gives the pair 0041, 0131 with one member, 0131.
    if (pts.size() < 2) {
      reason = "case takes an upper-case and a lower-case point, then optional members";
      return false;
    }
    s.case_pairs.push_back({pts[0], pts[1], std::vector<uint32_t>(pts.begin() + 2, pts.end())});
    return true;
  }
  if (section == "collate" && key == "order") {
    s.collate_order = r.word();
    if (s.collate_order != "codepoint" && s.collate_order != "rules" &&
        s.collate_order != "thai_smo") {
      reason = "a collation order is \"codepoint\", \"rules\" or \"thai_smo\"";
      return false;
    }
    return true;
  }
  // The cursor stands right after the keyword, so the text handed over still has its leading blank
  // and any trailing comment.
  if (section == "collate") return zmlc_parse_collate(s, key, r.text.substr(r.at), number, reason);
  if (section == "time" && key == "calendar") {
    std::string c = r.word();
    if (c != "gregorian" && c != "hebrew" && c != "islamic" && c != "arabic") {
      reason = "unknown calendar \"" + c + "\"";
      return false;
    }
    // Assignment keeps one entry, so a later calendar line replaces an earlier one.
    s.items["calendar"] = {{c, number}};
    return true;
  }
  if (string_items.count(key) != 0) {
    auto& list = s.items[key];
    // Tested before this line's strings are read, so it refuses a second line, not several strings
    // on one. The exempted keywords hold lists that may be spread over lines.
    if (!list.empty() && key != "era" && key != "alt_digits" && key != "abday" && key != "day" &&
        key != "abmon" && key != "mon") {
      reason = "\"" + key + "\" is given twice";
      return false;
    }
    while (!r.done()) {
      zmlc_string str;
      // The line number stays with the string so that a failure found after reading can still name
      // its line.
      str.line = number;
      if (!r.quoted(str.text, reason)) return false;
      list.push_back(std::move(str));
    }
    return true;
  }
  long v;
  if (number_items.count(key) != 0) {
    if (!parse_number(r.word(), &v) || !r.done()) {
      reason = "\"" + key + "\" takes one number";
      return false;
    }
    s.numbers[key] = v;
    return true;
  }
  if (list_items.count(key) != 0) {
    auto& list = s.lists[key];
    while (!r.done()) {
      if (!parse_number(r.word(), &v)) {
        reason = "\"" + key + "\" takes numbers";
        return false;
      }
      list.push_back(v);
    }
    // Counts the sizes gathered from all lines of this keyword, not just this one.
    if (list.size() > 15) {
      reason = "a grouping has at most 15 sizes";
      return false;
    }
    return true;
  }
  reason = "unknown keyword \"" + key + "\" in [" + section + "]";
  return false;
}
}  // namespace

// Fills out by adding to it, so callers pass a fresh zmlc_source. Reading stops at the first bad
// line, leaving out partly filled.
bool zmlc_read_source(const std::string& path, zmlc_source& out, zmlc_error& error) {
  std::ifstream in(path);
  if (!in) {
    error = {path, "cannot open the source"};
    return false;
  }
  out.path = path;
  static const std::set<std::string> sections = {"ctype",    "collate", "numeric",
                                                 "monetary", "time",    "messages"};
  std::string section, line, reason;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so reported numbers match the file.
    ++number;
    line_reader r{line};
    if (r.done()) continue;
    r.skip_blanks();
    if (line[r.at] == '[') {
      size_t close = line.find(']', r.at);
      // A heading without "]" becomes the empty name, which is not in the set and fails. Since
      // "[]" fails as well, section cannot become empty again and header keywords end at the first
      // heading.
      section = close == std::string::npos ? "" : line.substr(r.at + 1, close - r.at - 1);
      if (sections.count(section) == 0) {
        error = {path + ":" + std::to_string(number), "unknown section"};
        return false;
      }
      continue;
    }
    if (!parse_line(out, section, r, number, reason)) {
      error = {path + ":" + std::to_string(number), reason};
      return false;
    }
  }
  // Checked after the loop because the header lines may come in any order; no single line is at
  // fault, so the path stands alone.
  if (out.codeset.empty() || out.charmap.empty()) {
    error = {path, "the source names no codeset or charmap"};
    return false;
  }
  return true;
}

// Walks the text one UTF-8 sequence at a time, copying those that may be shown and escaping other
// bytes singly.
std::string zmlc_printable(const std::string& text) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    // Length by lead byte. Zero marks bytes that cannot start a sequence: continuation bytes, c0
    // and c1, and f5 upwards.
    std::size_t len = b < 0x80 ? 1 : b >= 0xc2 && b <= 0xdf ? 2 : b >= 0xe0 && b <= 0xef ? 3
                                 : b >= 0xf0 && b <= 0xf4 ? 4 : 0;
    uint32_t point = len == 1 ? b : len == 2 ? b & 0x1f : len == 3 ? b & 0x0f : b & 0x07;
    for (std::size_t k = 1; len > 1 && k < len; ++k) {
      // Past the end a zero stands in, which is no continuation byte, so a cut-off sequence is
      // refused without reading beyond the text.
      unsigned char c = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
      if ((c & 0xc0) != 0x80) {
        len = 0;
        break;
      }
      // For e2 82 ac the value goes from 2 to 0x82 to 0x20ac.
      point = point << 6 | (c & 0x3f);
    }
    // Overlong forms, surrogates, points past U+10FFFF and control characters
    // (C0, DEL and C1) go out as \xNN.
    bool shown = len == 1 ? b >= 0x20 && b != 0x7f
                          : len > 1 && point >= (len == 3 ? 0x800u : len == 4 ? 0x10000u : 0xa0u) &&
                                !(point >= 0xd800 && point <= 0xdfff) && point <= 0x10ffff;
    // The two-byte minimum is 0xa0, not 0x80, which keeps C1 controls such as c2 9b out. Only one
    // byte is consumed here, so decoding resumes at the next: c3 followed by "(" gives \xc3 and
    // then a plain "(".
    if (!shown) {
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
      ++i;
      continue;
    }
    out.append(text, i, len);
    i += len;
  }
  return out;
}
