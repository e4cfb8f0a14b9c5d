// Locale objects from a parsed source: the header, the six sections, and the
// checks that keep the file readable (every string in the charmap, every time
// format in the engine's directives).
#include <charconv>
#include <cstring>

#include "locale/writer/zm_table_writer.h"
#include "tools/zmlc.h"

namespace {
// The position of a name is its bit in the class mask: upper is 1, lower 2, and blank 1024.
// Reordering the list changes the meaning of the masks written.
const char* const class_order[] = {"upper", "lower", "alpha", "digit",  "space", "cntrl",
                                   "punct", "graph", "print", "xdigit", "blank"};

struct compiler {
  const zmlc_source& source;
  const zmlc_charmap& charmap;
  std::string& out;
  zmlc_error& error;

  bool fail(int line, const std::string& text) { return zmlc_fail(error, source.path, line, text); }

  void hex(uint32_t v, int digits) { put_hex(out, v, digits); }

  static void put_hex(std::string& to, uint32_t v, int digits) {
    char buf[16];
    snprintf(buf, sizeof buf, "%0*x", digits, v);
    to += buf;
  }

  // Writes the length in decimal and then the bytes in hex, so "am" becomes "2 616d" in an
  // ASCII-based charmap. An empty string is a bare 0 with no space after it.
  void counted(const std::string& bytes) {
    out += std::to_string(bytes.size());
    if (!bytes.empty()) {
      out += ' ';
      for (unsigned char c : bytes) hex(c, 2);
    }
    out += '\n';
  }

  // The big-endian wide value of a point's bytes.
  bool wide(uint32_t point, uint32_t* value, std::string* bytes_out = nullptr) {
    std::string bytes;
    if (!zmlc_bytes_of(charmap, point, &bytes)) return false;
    uint32_t v = 0;
    for (unsigned char c : bytes) v = (v << 8) | c;
    *value = v;
    if (bytes_out != nullptr) *bytes_out = bytes;
    return true;
  }

  // Returns null when the source does not have the key, which lets callers choose between a
  // default and an error.
  const std::vector<zmlc_string>* strings(const std::string& key) {
    auto it = source.items.find(key);
    return it == source.items.end() ? nullptr : &it->second;
  }

  // A string item; a missing one is the empty string.
  bool item(const std::string& key, bool time_format = false) {
    const auto* list = strings(key);
    if (list == nullptr || list->empty()) {
      counted("");
      return true;
    }
    return string(list->front(), key, time_format);
  }

  // The format is checked on the source text, before it is converted to the charmap's bytes.
  bool string(const zmlc_string& s, const std::string& key, bool time_format) {
    if (time_format) {
      std::string reason;
      int number = 0;
      if (!zmlc_check_time_format(s.text, reason, &number))
        return fail(s.line, key + ": " + reason + " (error " + std::to_string(number) + ")");
    }
    std::string bytes, reason;
    if (!zmlc_encode(charmap, s.text, bytes, reason)) return fail(s.line, key + ": " + reason);
    counted(bytes);
    return true;
  }

  // Writes the names without a count, because the reader of the file can rely on a fixed number;
  // counted_list puts the count first.
  bool exact_list(const std::string& key, size_t count) {
    const auto* list = strings(key);
    if (list == nullptr || list->size() != count)
      return fail(0, "\"" + key + "\" needs " + std::to_string(count) + " names");
    for (const auto& s : *list)
      if (!string(s, key, false)) return false;
    return true;
  }

  bool counted_list(const std::string& key) {
    const auto* list = strings(key);
    size_t n = list == nullptr ? 0 : list->size();
    out += std::to_string(n) + '\n';
    for (size_t i = 0; i < n; ++i)
      if (!string((*list)[i], key, false)) return false;
    return true;
  }

  // A missing list is written as 0, and sizes 3 and 3 as "2 3 3".
  void grouping(const std::string& key) {
    auto it = source.lists.find(key);
    std::vector<long> sizes = it == source.lists.end() ? std::vector<long>{} : it->second;
    out += std::to_string(sizes.size());
    for (long v : sizes) out += ' ' + std::to_string(v);
    out += '\n';
  }

  bool table(const zm_table_source& t) {
    std::string reason;
    if (!zm_table_write(out, t, charmap.max_len > 1, &zm_write_hex16, &reason))
      return fail(0, "table: " + reason);
    out += '\n';
    return true;
  }

  static std::vector<uint8_t> element(uint16_t v) { return zm_element16(v); }

  // Callback for zm_table_write_runs: by_point is the address of the vector given to point_table.
  // memcpy is used because e is a plain byte pointer with no promise of alignment for 16 bits.
  static void element_of_point(const void* by_point, uint32_t point, uint8_t* e) {
    uint16_t v = (*static_cast<const std::vector<uint16_t>*>(by_point))[point];
    memcpy(e, &v, sizeof v);
  }

  // A table of every character of the charmap with the 16-bit element of its
  // point: the shared layout built from runs for UTF-8, else from the list.
  bool point_table(const std::vector<uint16_t>& by_point) {
    if (charmap.utf8) {
      std::string reason;
      if (!zm_table_write_runs(out, utf8_runs(), 2, element(0), &element_of_point, &by_point,
                               &zm_write_hex16, &reason))
        return fail(0, "table: " + reason);
      out += '\n';
      return true;
    }
    zm_table_source t{2, element(0), {}};
    for (const auto& [bytes, point] : charmap.point_of) t.chars[bytes] = element(by_point[point]);
    return table(t);
  }

  // UTF-8 as runs of characters that share all bytes but the last; the value
  // of each character is its point.
  static std::vector<zm_table_run> utf8_runs() {
    std::vector<zm_table_run> runs;
    runs.push_back({"", 0x00, 0x7F, 0});
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    for (int lead = 0xC2; lead <= 0xDF; ++lead)
      runs.push_back({std::string(1, char(lead)), 0x80, 0xBF, uint32_t(lead & 0x1F) << 6});
    for (int lead = 0xE0; lead <= 0xEF; ++lead) {
      // After E0 the second byte starts at A0 to avoid overlong forms, and after ED it stops at 9F
      // to leave out the surrogates.
      int lo = lead == 0xE0 ? 0xA0 : 0x80, hi = lead == 0xED ? 0x9F : 0xBF;
      for (int b = lo; b <= hi; ++b)
        runs.push_back({std::string{char(lead), char(b)}, 0x80, 0xBF,
                        (uint32_t(lead & 0x0F) << 12) | (uint32_t(b & 0x3F) << 6)});
    }
    for (int lead = 0xF0; lead <= 0xF4; ++lead) {
      // The same care applies here: F0 starts at 90 against overlong forms, and F4 stops at 8F,
      // which makes U+10FFFF the last point.
      int lo = lead == 0xF0 ? 0x90 : 0x80, hi = lead == 0xF4 ? 0x8F : 0xBF;
      for (int b = lo; b <= hi; ++b)
        for (int c = 0x80; c <= 0xBF; ++c)
          runs.push_back({std::string{char(lead), char(b), char(c)}, 0x80, 0xBF,
                          (uint32_t(lead & 0x07) << 18) | (uint32_t(b & 0x3F) << 12) |
                              (uint32_t(c & 0x3F) << 6)});
    }
    return runs;
  }

  bool in_charmap(uint32_t point, const std::string& what) {
    std::string bytes;
    if (zmlc_bytes_of(charmap, point, &bytes)) return true;
    char buf[16];
    snprintf(buf, sizeof buf, "U+%04X", point);
    return fail(0, what + ": " + buf + " is not in the charmap");
  }

  // Writes the mask table, the named classes, the case index table and then the case pairs. Masks
  // are collected by point first, since a character may belong to several classes and needs all
  // its bits in one element.
  bool ctype() {
    out += "### LC_CTYPE\n";
    std::vector<uint16_t> masks(0x110000, 0);
    auto add = [&](const std::vector<uint32_t>& points, uint16_t mask, const std::string& name) {
      for (uint32_t p : points) {
        if (!in_charmap(p, "class " + name)) return false;
        masks[p] |= mask;
      }
      return true;
    };
    for (int i = 0; i < 11; ++i) {
      auto it = source.classes.find(class_order[i]);
      if (it != source.classes.end() && !add(it->second, static_cast<uint16_t>(1 << i), it->first))
        return false;
    }
    // Named classes follow the eleven fixed ones, so bit 0 is 2048. A 16-bit mask has room for
    // named bits 0 to 4.
    for (const auto& c : source.named_classes)
      if (!add(c.points, static_cast<uint16_t>(2048 << c.bit), c.name)) return false;
    if (!point_table(masks)) return false;
    out += std::to_string(source.named_classes.size()) + '\n';
    for (const auto& c : source.named_classes) out += std::to_string(c.bit) + ' ' + c.name + '\n';

    // A character takes the index of the first pair that names it.
    std::vector<uint16_t> index_of(0x110000, 0);
    // The pairs are held back in a string because the index table, filled in the same loop, has to
    // be written before them.
    std::string pairs;
    double expansion = 1.0;
    uint16_t index = 0;
    for (const auto& pair : source.case_pairs) {
      uint32_t wu, wl;
      std::string bu, bl;
      if (!wide(pair.upper, &wu, &bu) || !wide(pair.lower, &wl, &bl))
        return fail(0, "a case pair names a point that is not in the charmap");
      if (index == 0xFFFF) return fail(0, "too many case pairs");
      // Indexes start at 1, as 0 in the table means that the character has no case pair. That
      // leaves 65535 usable values, hence the limit above.
      ++index;
      std::vector<uint32_t> members = pair.members;
      // Without a member list the pair applies to its own two characters.
      if (members.empty()) members = {pair.upper, pair.lower};
      for (uint32_t m : members) {
        std::string bm;
        if (!in_charmap(m, "case")) return false;
        zmlc_bytes_of(charmap, m, &bm);
        if (index_of[m] == 0) index_of[m] = index;
        for (const std::string* to : {&bu, &bl})
          expansion =
              std::max(expansion, static_cast<double>(to->size()) / static_cast<double>(bm.size()));
      }
      pairs += ' ';
      put_hex(pairs, wu, 8);
      pairs += ' ';
      put_hex(pairs, wl, 8);
    }
    if (!point_table(index_of)) return false;
    char factor[32];
    // to_chars does not depend on the current locale, so the decimal separator is a point whatever
    // the tool runs under. It writes the shortest form, "1" or "1.5".
    auto r = std::to_chars(factor, factor + sizeof factor, expansion);
    out +=
        std::to_string(source.case_pairs.size()) + pairs + ' ' + std::string(factor, r.ptr) + '\n';
    return true;
  }

  // Code-point order. One-byte code sets: one forward level, each
  // character's index its own value, weights = index + 2 (0 and 1 have
  // meanings of their own). Multibyte code sets: every character has index
  // 0, whose one weight carries the tie mark, so that equal weights are
  // decided by the character values (in UTF-8 the order of the points).
  bool collate() {
    if (source.collate_order == "thai_smo") {
      out += "### LC_COLLATE\nthai_smo\n";
      return true;
    }
    if (source.collate_order == "rules") {
      // The rules compiler builds its table from the charmap's list, which is empty for the full
      // UTF-8 charmap.
      if (charmap.utf8) return fail(0, "collation rules are built for listed charmaps");
      out += "### LC_COLLATE\n";
      return zmlc_compile_collate_rules(source, charmap, out, error);
    }
    out += "### LC_COLLATE\nas_specified\n";
    if (charmap.utf8) {
      std::vector<uint16_t> none(0x110000, 0);
      if (!point_table(none)) return false;
      // All characters share row 0, whose single weight 8002 is the smallest ordinary weight, 2,
      // with the tie mark.
      out += "1 0 1 0 0 2\n0001\n8002\n";
      return true;
    }
    if (charmap.max_len != 1)
      return fail(0, "code-point collation is built for one-byte code sets and UTF-8");
    zm_table_source t{2, element(0), {}};
    int32_t max_index = 0;
    for (const auto& [bytes, point] : charmap.point_of) {
      uint16_t v = static_cast<uint8_t>(bytes[0]);
      t.chars[bytes] = element(v);
      if (v > max_index) max_index = v;
    }
    if (!table(t)) return false;
    // With bytes up to FF the highest index is 255 and the highest weight 257, so the line reads
    // "1 255 1 0 0 257".
    out += "1 " + std::to_string(max_index) + " 1 0 0 " + std::to_string(max_index + 2) + '\n';
    out += "0001\n";
    // Every index up to the maximum gets a weight, even a byte the charmap does not list, because
    // a row is found by its position.
    for (int32_t i = 0; i <= max_index; ++i) {
      hex(static_cast<uint32_t>(i + 2), 4);
      out += (i % 16 == 15 || i == max_index) ? '\n' : ' ';
    }
    return true;
  }

  // The sections carry no key names, so the order of these calls is the file format. That also
  // holds for the sections below.
  bool numeric() {
    out += "### LC_NUMERIC\n";
    if (!item("decimal_point") || !item("thousands_sep")) return false;
    grouping("grouping");
    return item("num_positive_sign") && item("num_negative_sign");
  }

  bool monetary() {
    out += "### LC_MONETARY\n";
    for (const char* k :
         {"int_curr_symbol", "currency_symbol", "mon_decimal_point", "mon_thousands_sep"})
      if (!item(k)) return false;
    grouping("mon_grouping");
    if (!item("positive_sign") || !item("negative_sign")) return false;
    for (const char* k : {"int_frac_digits", "frac_digits", "p_cs_precedes", "p_sep_by_space",
                          "n_cs_precedes", "n_sep_by_space", "p_sign_posn", "n_sign_posn"}) {
      auto it = source.numbers.find(k);
      // A number the source does not give is written as 2147483647, the largest 32-bit signed
      // value, which keeps it apart from a real 0.
      out += std::to_string(it == source.numbers.end() ? 2147483647L : it->second) + '\n';
    }
    return true;
  }

  bool time() {
    out += "### LC_TIME\n";
    const auto* calendar = strings("calendar");
    out += (calendar == nullptr ? std::string("gregorian") : calendar->front().text) + '\n';
    if (!exact_list("abday", 7) || !exact_list("day", 7)) return false;
    const auto* abmon = strings("abmon");
    const auto* mon = strings("mon");
    // Both lists may be absent, in which case each is written with a count of 0, but one without
    // the other is refused.
    if ((abmon == nullptr) != (mon == nullptr) ||
        (abmon != nullptr && abmon->size() != mon->size()))
      return fail(0, "\"abmon\" and \"mon\" need the same number of names");
    if (!counted_list("abmon") || !counted_list("mon")) return false;
    if (!item("d_t_fmt", true) || !item("d_fmt", true) || !item("t_fmt", true) || !item("am") ||
        !item("pm") || !item("t_fmt_ampm", true))
      return false;
    const auto* eras = strings("era");
    for (size_t i = 0; eras != nullptr && i < eras->size(); ++i) {
      // The era's own format runs from the seventh field to the end.
      const std::string& e = (*eras)[i].text;
      size_t at = 0;
      // Steps past six colons: in "a:b:c:d:e:f:%H:%M" at ends up at 12, and the rest, "%H:%M",
      // keeps its own colon. If a colon is missing, at becomes npos and the loop stops.
      for (int colon = 0; colon < 6 && at != std::string::npos; ++colon) {
        at = e.find(':', at);
        if (at != std::string::npos) ++at;
      }
      if (at == std::string::npos) return fail((*eras)[i].line, "era: seven fields are needed");
      std::string reason;
      int number = 0;
      if (!zmlc_check_time_format(e.substr(at), reason, &number))
        return fail((*eras)[i].line, "era: " + reason + " (error " + std::to_string(number) + ")");
    }
    // The eras are written only after every one of their formats has passed the check above.
    if (!counted_list("era")) return false;
    if (!item("era_d_fmt", true) || !item("era_t_fmt", true) || !item("era_d_t_fmt", true))
      return false;
    return counted_list("alt_digits");
  }

  bool messages() {
    out += "### LC_MESSAGES\n";
    return item("msg1") && item("msg2") && item("msg3") && item("msg4");
  }
};
}  // namespace

// Runs the sections in file order and stops at the first failure with error set. out then holds
// the text written so far, so callers should use it only when the result is true.
bool zmlc_compile_lco(const zmlc_source& source, const zmlc_charmap& charmap, std::string& out,
                      zmlc_error& error) {
  if (source.codeset.size() > 19) {
    error = {source.path, "a code-set name has at most 19 characters"};
    return false;
  }
  // For a path without a slash, npos + 1 wraps to 0 and the whole path is the name.
  std::string name = source.path.substr(source.path.find_last_of('/') + 1);
  out = "FILE_TYPE=locale_object\nCOMPILER_VERSION=11\nHEADER_LINES=5\n";
  // SOURCE and GENERATOR are the last two of the five header lines; the code-set name comes right
  // after the header.
  out += "SOURCE=" + name + "\nGENERATOR=zmlc\n" + source.codeset + "\n";
  compiler c{source, charmap, out, error};
  return c.ctype() && c.collate() && c.numeric() && c.monetary() && c.time() && c.messages();
}
