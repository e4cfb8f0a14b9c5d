// Multi-level collation in locale sources and its COLLATE section.
//
// In [collate], after "order rules":
//   levels forward backward ...        1 to 8 levels, in comparison order
//   default W ...                      weights of the characters not listed
//   weight ELEMENT W ...               one weight per level
//   expand ELEMENT "TEXT"              the element weighs as TEXT at every level
// ELEMENT is U+XXXX or a quoted string (two or more characters make a
// contraction). W is a number 2 to 16383, "ignore", or a number followed by
// "!" (ties of that weight are broken by the characters' values).
#include <cstring>

#include "locale/writer/zm_table_writer.h"
#include "tools/zmlc.h"

namespace {

// Returns false both at the end of the line and on an unterminated string, and only the second
// sets reason. Callers therefore start with an empty reason and look at it once the tokens run
// out. The quoted flag lets them tell "2" in quotes from a plain 2, and an empty string from no
// token.
bool next_token(const std::string& text, size_t& at, std::string& token, bool& quoted,
                std::string& reason) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
  token.clear();
  quoted = false;
  // A comment is recognized only where a token would start, so a # inside a word or a quoted
  // string is part of the text.
  if (at >= text.size() || text[at] == '#') return false;
  if (text[at] != '"') {
    while (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '\r') {
      token += text[at++];
    }
    return true;
  }
  quoted = true;
  for (++at; at < text.size(); ++at) {
    char c = text[at];
    if (c == '"') {
      ++at;
      return true;
    }
    if (c == '\\' && at + 1 < text.size() && (text[at + 1] == '"' || text[at + 1] == '\\')) {
      c = text[++at];
    }
    token += c;
  }
  reason = "unterminated string";
  return false;
}

// Packs a weight into 16 bits: 1 for "ignore", the number in the low 14 bits, and 0x8000 for the
// tie mark, so "30!" becomes 0x801E. The limit of 0x3FFF keeps bit 0x4000 free, which compile()
// uses to mark a row that points to an expansion.
bool parse_weight(const std::string& w, uint16_t* out) {
  if (w == "ignore") {
    *out = 1;
    return true;
  }
  bool tie = !w.empty() && w.back() == '!';
  std::string digits = tie ? w.substr(0, w.size() - 1) : w;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  long v = strtol(digits.c_str(), nullptr, 10);
  if (v < 2 || v > 0x3FFF) return false;
  *out = static_cast<uint16_t>(v | (tie ? 0x8000 : 0));
  return true;
}

// A quoted element fills text and an unquoted one fills point. Refusing empty quoted text matters
// beyond the message, since wides() takes an empty text to mean that point is the element.
bool parse_element(const std::string& token, bool quoted, zmlc_coll_element& e,
                   std::string& reason) {
  if (quoted) {
    e.text = token;
    if (token.empty()) reason = "an element names at least one character";
    return !token.empty();
  }
  if (token.size() < 3 || token.compare(0, 2, "U+") != 0) {
    reason = "an element is U+XXXX or a quoted string";
    return false;
  }
  char* end = nullptr;
  unsigned long v = strtoul(token.c_str() + 2, &end, 16);
  if (*end != '\0' || v > 0x10FFFF) {
    reason = "bad code point \"" + token + "\"";
    return false;
  }
  e.point = static_cast<uint32_t>(v);
  return true;
}

bool parse_weights(const std::string& rest, size_t& at, std::vector<uint16_t>& out,
                   std::string& reason) {
  std::string token;
  bool quoted;
  while (next_token(rest, at, token, quoted, reason)) {
    uint16_t w;
    if (quoted || !parse_weight(token, &w)) {
      reason = "bad weight \"" + token + "\"";
      return false;
    }
    out.push_back(w);
  }
  // The loop also ends on an unterminated string, which shows only in reason.
  return reason.empty();
}

}  // namespace

bool zmlc_fail(zmlc_error& error, const std::string& path, int line, const std::string& text) {
  error = {path + (line > 0 ? ":" + std::to_string(line) : std::string()), text};
  return false;
}

// Handles one line of the section and adds to what earlier lines stored. Checks that need the
// number of levels or the charmap wait for compile(), so a "weight" line may come before "levels".
bool zmlc_parse_collate(zmlc_source& s, const std::string& key, const std::string& rest, int line,
                        std::string& reason) {
  size_t at = 0;
  std::string token;
  bool quoted;
  if (key == "levels") {
    while (next_token(rest, at, token, quoted, reason)) {
      if (token != "forward" && token != "backward") {
        reason = "a level is \"forward\" or \"backward\"";
        return false;
      }
      // The stored flags are 1 for forward and 2 for backward; compile() writes them out as they
      // are.
      s.collate_levels.push_back(token == "forward" ? 1 : 2);
    }
    if (s.collate_levels.empty() || s.collate_levels.size() > 8) {
      reason = "a collation has 1 to 8 levels";
      return false;
    }
    return reason.empty();
  }
  if (key == "default") return parse_weights(rest, at, s.collate_default, reason);
  if (key == "weight" || key == "expand") {
    zmlc_coll_element e;
    e.line = line;
    if (!next_token(rest, at, token, quoted, reason)) {
      if (reason.empty()) reason = "\"" + key + "\" names an element";
      return false;
    }
    if (!parse_element(token, quoted, e, reason)) return false;
    if (key == "weight") {
      if (!parse_weights(rest, at, e.weights, reason)) return false;
    } else {
      if (!next_token(rest, at, token, quoted, reason) || !quoted || token.empty()) {
        reason = "\"expand\" takes the element and a quoted text";
        return false;
      }
      e.expansion = token;
      e.expands = true;
      if (next_token(rest, at, token, quoted, reason)) {
        reason = "extra text after the expansion";
        return false;
      }
    }
    s.collate_elements.push_back(std::move(e));
    return reason.empty();
  }
  reason = "unknown keyword \"" + key + "\" in [collate]";
  return false;
}

namespace {

struct rules_compiler {
  const zmlc_source& source;
  const zmlc_charmap& charmap;
  std::string& out;
  zmlc_error& error;

  bool fail(int line, const std::string& text) { return zmlc_fail(error, source.path, line, text); }
  static void append_hex(std::string& to, uint32_t v, int digits) {
    char buf[16];
    snprintf(buf, sizeof buf, "%0*x", digits, v);
    to += buf;
  }
  // A counted entry: count, the weight index when given, the characters.
  static void append_entry(std::string& to, const std::vector<uint32_t>& chars, int index) {
    append_hex(to, static_cast<uint32_t>(chars.size()), 1);
    if (index >= 0) append_hex(to, static_cast<uint32_t>(index), 4);
    for (uint32_t v : chars) {
      to += ' ';
      append_hex(to, v, 8);
    }
    to += '\n';
  }
  // The wide values of an element's characters in the charmap.
  bool wides(const zmlc_coll_element& e, const std::string& text, std::vector<uint32_t>& w,
             std::vector<std::string>& bytes) {
    std::string encoded, reason;
    if (text.empty()) {
      auto it = charmap.bytes_of.find(e.point);
      if (it == charmap.bytes_of.end()) return fail(e.line, "the point is not in the charmap");
      encoded = it->second;
    } else if (!zmlc_encode(charmap, text, encoded, reason)) {
      return fail(e.line, reason);
    }
    for (size_t i = 0; i < encoded.size();) {
      size_t n = 0;
      // Tries the shortest length first and stops at the first listed one, up to the four bytes a
      // charmap entry can have.
      for (size_t len = 1; len <= 4 && i + len <= encoded.size() && n == 0; ++len) {
        if (charmap.point_of.count(encoded.substr(i, len)) != 0) n = len;
      }
      if (n == 0) return fail(e.line, "the text is not characters of the charmap");
      std::string b = encoded.substr(i, n);
      uint32_t v = 0;
      // The first byte ends up highest: bytes 81 40 give 0x8140. Four bytes fill the 32 bits
      // exactly.
      for (unsigned char c : b) v = (v << 8) | c;
      w.push_back(v);
      bytes.push_back(b);
      i += n;
    }
    return true;
  }

  static std::vector<uint8_t> element(uint16_t v) { return zm_element16(v); }

  // Gives each element line a row of weights and makes the character table hold row numbers. Row 0
  // is the default, so characters without a line of their own share it. Contractions and
  // expansions are gathered in separate strings because the counts line precedes them in the
  // output.
  bool compile() {
    const size_t levels = source.collate_levels.size();
    if (levels == 0) return fail(0, "\"order rules\" needs \"levels\"");
    std::vector<std::vector<uint16_t>> rows;
    std::vector<uint16_t> def = source.collate_default;
    if (def.empty()) def.assign(levels, 2);
    if (def.size() != levels) return fail(0, "\"default\" needs one weight per level");
    rows.push_back(def);
    zm_table_source table{2, element(0), {}};
    for (const auto& [bytes, point] : charmap.point_of) table.chars[bytes] = element(0);
    std::string contractions, expansions;
    size_t ncontractions = 0, nexpansions = 0;
    for (const zmlc_coll_element& e : source.collate_elements) {
      std::vector<uint32_t> w;
      std::vector<std::string> b;
      if (!wides(e, e.text, w, b)) return false;
      // The length is written as a single hex digit, hence the limit of 15 here and for
      // expansions.
      if (w.size() > 15) return fail(e.line, "an element has at most 15 characters");
      uint16_t index = static_cast<uint16_t>(rows.size());
      if (rows.size() > 0xFFFF) return fail(e.line, "too many elements");
      std::vector<uint16_t> row = e.weights;
      if (e.expands) {
        if (w.size() != 1) return fail(e.line, "only a single character expands");
        std::vector<uint32_t> xw;
        std::vector<std::string> xb;
        if (!wides(e, e.expansion, xw, xb)) return false;
        if (xw.size() > 15) return fail(e.line, "an expansion has at most 15 characters");
        // Each level gets the same value, 0x4000 plus the position of the text in the expansion
        // list. The first expansion has 4000 in every column, so the entries must be written in
        // the order they are numbered.
        row.assign(levels, static_cast<uint16_t>(0x4000 | nexpansions++));
        append_entry(expansions, xw, -1);
      } else if (row.size() != levels) {
        return fail(e.line, "a weight line needs one weight per level");
      }
      rows.push_back(row);
      if (w.size() == 1) {
        // A later line for the same character replaces its row number; the earlier row stays in
        // the output so that the numbers of the others hold.
        table.chars[b[0]] = element(index);
      } else {
        append_entry(contractions, w, index);
        ++ncontractions;
      }
    }
    // Rows that point to expansions are skipped and the tie mark is masked off, so 30! counts as
    // 30. The value starts at 2, the smallest ordinary weight.
    uint32_t max_weight = 2;
    for (const auto& row : rows) {
      for (uint16_t w : row) {
        if (!(w & 0x4000) && (w & 0x3FFF) > max_weight) max_weight = w & 0x3FFF;
      }
    }
    out += "as_specified\n";
    std::string reason;
    if (!zm_table_write(out, table, charmap.max_len > 1, &zm_write_hex16, &reason)) {
      return fail(0, "table: " + reason);
    }
    // The second number is the highest row number, not the row count. Eleven weight lines and one
    // expansion on three levels, with one contraction and 30 as the top weight, give "0 12 3 1 1
    // 30".
    out += "\n0 " + std::to_string(rows.size() - 1) + " " + std::to_string(levels) + " " +
           std::to_string(ncontractions) + " " + std::to_string(nexpansions) + " " +
           std::to_string(max_weight) + "\n";
    for (int32_t f : source.collate_levels) append_hex(out, static_cast<uint32_t>(f), 4);
    out += "\n" + contractions + expansions;
    for (const auto& row : rows) {
      for (size_t l = 0; l < row.size(); ++l) {
        if (l > 0) out += ' ';
        append_hex(out, row[l], 4);
      }
      out += '\n';
    }
    return true;
  }
};

}  // namespace

bool zmlc_compile_collate_rules(const zmlc_source& source, const zmlc_charmap& charmap,
                                std::string& out, zmlc_error& error) {
  return rules_compiler{source, charmap, out, error}.compile();
}
