// zmlc, the locale compiler: locale sources (.zls) and charmaps (.zcm) to
// locale objects (.lco).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A charmap: the bytes of each character against its Unicode point. The
// UTF-8 charmap of every point is computed, not listed (utf8 set, maps empty).
struct zmlc_charmap {
  std::string codeset;
  std::map<uint32_t, std::string> bytes_of;  // Unicode point -> bytes
  std::map<std::string, uint32_t> point_of;  // bytes -> Unicode point
  int32_t max_len = 0;
  int32_t min_len = 0;
  bool utf8 = false;
};

// Where a failure was found and why.
struct zmlc_error {
  std::string where;
  std::string text;
};

// A string of the source: UTF-8 text and the line it stands on.
struct zmlc_string {
  std::string text;
  int line = 0;
};

struct zmlc_named_class {
  int32_t bit = 0;
  std::string name;
  std::vector<uint32_t> points;
};

// A case pair {upper, lower}; its index goes to the members, or to upper and
// lower themselves when none are listed.
struct zmlc_case_pair {
  uint32_t upper = 0;
  uint32_t lower = 0;
  std::vector<uint32_t> members;
};

// One element of a multi-level collation: a character (point) or the
// characters of text, with a weight per level or an expansion.
struct zmlc_coll_element {
  uint32_t point = 0;
  std::string text;  // UTF-8; empty for a single point
  std::vector<uint16_t> weights;
  bool expands = false;
  std::string expansion;  // UTF-8
  int line = 0;
};

// One parsed locale source.
struct zmlc_source {
  std::string path;
  std::string locale;
  std::string codeset;
  std::string charmap;
  std::map<std::string, std::vector<uint32_t>> classes;  // standard classes
  std::vector<zmlc_named_class> named_classes;
  std::vector<zmlc_case_pair> case_pairs;
  std::string collate_order;            // "codepoint", "rules" or "thai_smo"
  std::vector<int32_t> collate_levels;  // 1 forward, 2 backward
  std::vector<uint16_t> collate_default;
  std::vector<zmlc_coll_element> collate_elements;
  std::map<std::string, std::vector<zmlc_string>> items;  // keyword -> strings
  std::map<std::string, long> numbers;                    // keyword -> number
  std::map<std::string, std::vector<long>> lists;         // grouping lists
};

// A point written "U+XXXX" (at most U+10FFFF).
bool zmlc_parse_point(const std::string& text, uint32_t* out);
// The name of the computed charmap in a source's "charmap" line.
inline constexpr const char* zmlc_utf8_name = "utf-8";
bool zmlc_read_charmap(const std::string& path, zmlc_charmap& out, zmlc_error& error);
bool zmlc_read_source(const std::string& path, zmlc_source& out, zmlc_error& error);
// The charmap bytes of a UTF-8 text; false naming the first point it lacks.
bool zmlc_encode(const zmlc_charmap& charmap, const std::string& utf8, std::string& out,
                 std::string& reason);
// Checks a time format against the formatting engine's directives; false
// with the reason and the engine's error number.
bool zmlc_check_time_format(const std::string& format, std::string& reason, int* error_number);
// The text with every byte that is no printable UTF-8 character (control
// characters, invalid sequences) written as \xNN, for messages.
std::string zmlc_printable(const std::string& text);
// Sets error to the place (path, and line when above 0) and text; false.
bool zmlc_fail(zmlc_error& error, const std::string& path, int line, const std::string& text);
// A [collate] line of the rules order (levels, default, weight, expand).
bool zmlc_parse_collate(zmlc_source& s, const std::string& key, const std::string& rest, int line,
                        std::string& reason);
// The COLLATE section of the rules order, after its title line.
bool zmlc_compile_collate_rules(const zmlc_source& source, const zmlc_charmap& charmap,
                                std::string& out, zmlc_error& error);
// Compiles a source with its charmap into the text of a locale object.
bool zmlc_compile_lco(const zmlc_source& source, const zmlc_charmap& charmap, std::string& out,
                      zmlc_error& error);

// The UTF-8 bytes of a point.
std::string zmlc_utf8(uint32_t point);
// The bytes of a point in a charmap; false when it has none.
bool zmlc_bytes_of(const zmlc_charmap& charmap, uint32_t point, std::string* bytes);
// The computed UTF-8 charmap: every point up to U+10FFFF but the surrogates.
void zmlc_full_utf8_charmap(zmlc_charmap& out);
// The UTF-8 charmap of the points of another charmap (UTF-8 is computed, not
// listed).
void zmlc_utf8_charmap(const zmlc_charmap& other, zmlc_charmap& out);
// Compiles the conversion from one charmap to another into the text of a
// conversion object; origin names the sources in the header.
bool zmlc_compile_cvo(const zmlc_charmap& from, const zmlc_charmap& to, const std::string& origin,
                      std::string& out, zmlc_error& error);
