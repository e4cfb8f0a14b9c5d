// Fixture locales of the character tests, built in memory: ISO-8859-1 (every
// byte a character), a code set whose characters are all two bytes, and
// UTF-8 up to four bytes. Classes and case follow the small oracle below.
#pragma once

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "locale/writer/zm_table_writer.h"
#include "locale/zm_testing.h"

namespace zmfix {

enum : uint16_t {
  UPPER = 1,
  LOWER = 2,
  ALPHA = 4,
  DIGIT = 8,
  SPACE = 16,
  CNTRL = 32,
  PUNCT = 64,
  GRAPH = 128,
  PRINT = 256,
  XDIGIT = 512,
  BLANK = 1024,
  FULL = 2048,  // the locale class "full_width", bit 0
};

// Class mask of a Unicode code point.
inline uint16_t unicode_mask(uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
    uint16_t m = CNTRL;
    // Codes 9 to 13 are both control characters and white space; only the tab is also blank.
    if (cp >= 9 && cp <= 13) m |= SPACE;
    if (cp == 9) m |= BLANK;
    return m;
  }
  // A space is printable but not graphic.
  if (cp == ' ') return SPACE | BLANK | PRINT;
  if (cp >= '0' && cp <= '9') return DIGIT | XDIGIT | GRAPH | PRINT;
  // The cast is needed because the | operator promotes its operands to int.
  auto letter = [](uint16_t c) { return uint16_t(c | ALPHA | GRAPH | PRINT); };
  if (cp >= 'A' && cp <= 'Z') return letter(UPPER | (cp <= 'F' ? XDIGIT : 0));
  if (cp >= 'a' && cp <= 'z') return letter(LOWER | (cp <= 'f' ? XDIGIT : 0));
  if (cp < 0x80) return PUNCT | GRAPH | PRINT;
  // 0xD7 and 0xF7 are the multiplication and division signs in the middle of the letter ranges;
  // they fall through to punctuation.
  if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) || cp == 0x023A) return letter(UPPER);
  if ((cp >= 0xDF && cp <= 0xFF && cp != 0xF7) || cp == 0x0131 || cp == 0x2C65)
    return letter(LOWER);
  // Ideographs and Hangul syllables are letters with neither upper nor lower case.
  if ((cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7A3)) return letter(FULL);
  if ((cp >= 0x3000 && cp <= 0x303F) || (cp >= 0xFF01 && cp <= 0xFF60))
    return PUNCT | GRAPH | PRINT | FULL;
  return PUNCT | GRAPH | PRINT;
}

// Case pairs {upper, lower} of code points; index 0 is "no partner".
inline std::vector<std::pair<uint32_t, uint32_t>> unicode_pairs() {
  // The dummy first entry makes real pairs start at index 1, since index 0 in a case table means
  // no partner.
  std::vector<std::pair<uint32_t, uint32_t>> p{{0, 0}};
  for (uint32_t c = 'A'; c <= 'Z'; ++c) p.push_back({c, c + 0x20});
  for (uint32_t c = 0xC0; c <= 0xDE; ++c)
    if (c != 0xD7) p.push_back({c, c + 0x20});
  p.push_back({'I', 0});          // dotless i: upper only
  p.push_back({0x023A, 0x2C65});  // partners of different lengths
  return p;
}

// Index of the pair that code point cp belongs to (0 for none).
inline uint16_t pair_index(const std::vector<std::pair<uint32_t, uint32_t>>& pairs, uint32_t cp) {
  // 0x2C65 is the largest code point in the pairs, so higher ones skip the scan.
  if (cp > 0x2C65) return 0;
  for (size_t i = 1; i < pairs.size(); ++i) {
    bool dotless = pairs[i].second == 0;
    if (dotless ? cp == 0x0131 : pairs[i].first == cp || pairs[i].second == cp)
      return static_cast<uint16_t>(i);
  }
  return 0;
}

// Encodes by the usual length limits: 0x2C65, for instance, becomes E2 B1 A5.
inline std::string utf8(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += char(cp);
  } else if (cp < 0x800) {
    s += char(0xC0 | (cp >> 6));
    s += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += char(0xE0 | (cp >> 12));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  } else {
    s += char(0xF0 | (cp >> 18));
    s += char(0x80 | ((cp >> 12) & 0x3F));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  }
  return s;
}

// Packs the bytes with the first one highest, so E2 B1 A5 becomes 0xE2B1A5. This is the wide value
// of a character in the UTF-8 fixture, not its code point.
inline uint32_t wide_of(const std::string& bytes) {
  uint32_t wc = 0;
  for (unsigned char b : bytes) wc = (wc << 8) | b;
  return wc;
}

// A table read from the writer's text (tree layout).
inline zm_table* table_from(const std::map<std::string, uint16_t>& chars) {
  // Goes through the writer and the reader rather than building nodes directly, so a failure in
  // either shows up here. Each element is a 16-bit value in host byte order, and characters not
  // listed get 0.
  zm_table_source src;
  src.default_element = {0, 0};
  for (const auto& [k, v] : chars) {
    std::vector<uint8_t> e(2);
    memcpy(e.data(), &v, 2);
    src.chars[k] = e;
  }
  std::string text, reason;
  EXPECT_TRUE(zm_table_write(text, src, false, &zm_write_hex16, &reason)) << reason;
  uint16_t def = 0;
  zm_table* t = zm_table_create(2, 0, &def);
  FILE* f = zmtest::text_stream(text);
  EXPECT_EQ(zm_table_read(f, t, 4, &zm_read_hex16), 0);
  fclose(f);
  return t;
}

// UTF-8 table built in memory with shared kind arrays and element blocks.
class utf8_table_builder {
 public:
  // The callback supplies the 16-bit element for each code point, and arg is handed to it
  // unchanged.
  explicit utf8_table_builder(uint16_t (*element)(uint32_t, void*), void* arg)
      : element_(element), arg_(arg) {}

  zm_table* build() {
    uint16_t def = 0;
    t_ = zm_table_create(2, ZM_TABLE_SHARED, &def);
    t_->max_len = 4;
    t_->min_len = 1;
    zm_table_node* root = t_->root;
    // Lead bytes: 00-7F end here; C2-DF, E0-EF, F0-F4 continue.
    std::vector<uint8_t> kinds(256, 0);
    std::vector<uint16_t> elems(256, 0);
    for (int b = 0; b < 0x80; ++b) {
      kinds[b] = ZM_KIND_END;
      elems[b] = element_(b, arg_);
    }
    // C0, C1 and F5 to FF keep kind 0 because no valid UTF-8 character starts with them.
    for (int b = 0xC2; b <= 0xF4; ++b) kinds[b] = ZM_KIND_DESCEND;
    // The root's kinds are copied into the array it already has; the nodes below point into the
    // shared pool instead.
    memcpy(root->kinds, kinds.data(), 256);
    root->elements = block(elems);
    // Must be read before the children are built, because their own calls to block overwrite
    // last_block_.
    root->shared_block_index = last_block_;
    attach_children(root, kinds, [&](int b) { return lead_node(b); });
    finish();
    return t_;
  }

 private:
  uint16_t (*element_)(uint32_t, void*);
  void* arg_;
  zm_table* t_ = nullptr;
  // These map the contents of an array to its place in the lists below, so nodes with equal
  // contents share one allocation.
  std::map<std::string, int32_t> kind_index_, block_index_;
  std::vector<uint8_t*> kinds_list_, blocks_list_;
  int32_t last_block_ = -1, last_kinds_ = -1;

  // Returns the pooled copy of k, adding it if new, and leaves its index in last_kinds_ for the
  // caller to store in the node.
  uint8_t* kinds_array(const std::vector<uint8_t>& k) {
    std::string key(k.begin(), k.end());
    auto it = kind_index_.find(key);
    if (it == kind_index_.end()) {
      auto* a = static_cast<uint8_t*>(zm_malloc(256));
      memcpy(a, k.data(), 256);
      kinds_list_.push_back(a);
      it = kind_index_.emplace(key, int32_t(kinds_list_.size() - 1)).first;
    }
    last_kinds_ = it->second;
    return kinds_list_[it->second];
  }

  uint8_t* block(const std::vector<uint16_t>& e) {
    // 256 elements of two bytes make the 512 bytes used as the key and copied into the pool.
    std::string key(reinterpret_cast<const char*>(e.data()), 512);
    auto it = block_index_.find(key);
    if (it == block_index_.end()) {
      auto* a = static_cast<uint8_t*>(zm_malloc(512));
      memcpy(a, e.data(), 512);
      blocks_list_.push_back(a);
      it = block_index_.emplace(key, int32_t(blocks_list_.size() - 1)).first;
    }
    last_block_ = it->second;
    return blocks_list_[it->second];
  }

  // Gives the node one child for each byte that continues. child_index turns a byte into a
  // position in the compact children array, so bytes of other kinds take no pointer slot.
  template <typename Make>
  void attach_children(zm_table_node* node, const std::vector<uint8_t>& kinds, Make make) {
    int32_t count = 0;
    for (int b = 0; b < 256; ++b) count += kinds[b] == ZM_KIND_DESCEND;
    node->descend_count = count;
    node->child_index = static_cast<uint8_t*>(zm_calloc(256));
    node->children = static_cast<zm_table_node**>(zm_calloc(sizeof(zm_table_node*) * count));
    int32_t i = 0;
    for (int b = 0; b < 256; ++b) {
      if (kinds[b] != ZM_KIND_DESCEND) continue;
      node->child_index[b] = static_cast<uint8_t>(i);
      node->children[i++] = make(b);
    }
  }

  // A node whose bytes lo..hi continue (descend) or end the character.
  zm_table_node* range_node(int lo, int hi, bool end, uint32_t base, int shift) {
    zm_table_node* n = zm_table_node_new();
    std::vector<uint8_t> kinds(256, 0);
    // Bytes outside lo to hi keep kind 0 and so match nothing.
    for (int b = lo; b <= hi; ++b) kinds[b] = end ? ZM_KIND_END : ZM_KIND_DESCEND;
    n->kinds = kinds_array(kinds);
    n->shared_kind_index = last_kinds_;
    if (end) {
      std::vector<uint16_t> elems(256, 0);
      // A continuation byte carries its value in the low six bits, which complete the code point.
      for (int b = lo; b <= hi; ++b) elems[b] = element_(base | uint32_t(b & 0x3F), arg_);
      n->elements = block(elems);
      n->shared_block_index = last_block_;
    } else {
      attach_children(n, kinds, [&](int b) {
        // shift is the position of this byte's six bits. For E4 B8 80 the base is 0x4000, B8 adds
        // 0x38 << 6 = 0xE00, and the last byte adds 0, giving U+4E00.
        uint32_t next = base | (uint32_t(b & 0x3F) << shift);
        return shift == 6 ? range_node(0x80, 0xBF, true, next, 0)
                          : range_node(0x80, 0xBF, false, next, shift - 6);
      });
    }
    return n;
  }

  zm_table_node* lead_node(int b) {
    if (b < 0xE0) return range_node(0x80, 0xBF, true, uint32_t(b & 0x1F) << 6, 0);
    if (b < 0xF0) {
      uint32_t base = uint32_t(b & 0x0F) << 12;
      // Starting at A0 after E0 rules out overlong forms, and stopping at 9F after ED rules out
      // the surrogates D800 to DFFF.
      int lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
      return range_node(lo, hi, false, base, 6);
    }
    uint32_t base = uint32_t(b & 0x07) << 18;
    // Likewise, 90 after F0 rules out overlong forms, and 8F after F4 stops at 10FFFF.
    int lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
    return range_node(lo, hi, false, base, 12);
  }

  // Runs last, when the pools are complete. The table gets its own lists of pointers, since the
  // builder's vectors disappear with it while the arrays themselves stay in use.
  void finish() {
    t_->kind_array_count = int32_t(kinds_list_.size());
    t_->shared_kinds = static_cast<uint8_t**>(zm_malloc(sizeof(uint8_t*) * kinds_list_.size()));
    memcpy(t_->shared_kinds, kinds_list_.data(), sizeof(uint8_t*) * kinds_list_.size());
    t_->block_count = int32_t(blocks_list_.size());
    t_->shared_blocks = static_cast<uint8_t**>(zm_malloc(sizeof(uint8_t*) * blocks_list_.size()));
    memcpy(t_->shared_blocks, blocks_list_.data(), sizeof(uint8_t*) * blocks_list_.size());
  }
};

inline void set_full_width_class(zm_locale* loc) {
  loc->class_count = 1;
  loc->class_names = static_cast<zm_class_name*>(zm_calloc(sizeof(zm_class_name)));
  loc->class_names[0].bit = 0;
  // Ten letters and the terminating zero.
  loc->class_names[0].name = static_cast<char*>(zm_malloc(11));
  memcpy(loc->class_names[0].name, "full_width", 11);
}

inline void set_pairs(zm_locale* loc, const std::vector<std::pair<uint32_t, uint32_t>>& pairs,
                      uint32_t (*encode)(uint32_t)) {
  loc->case_pairs = static_cast<zm_case_pair*>(zm_calloc(sizeof(zm_case_pair) * pairs.size()));
  // Starts at 1, leaving entry 0 zeroed. A missing partner stays 0 and is not passed to encode.
  for (size_t i = 1; i < pairs.size(); ++i)
    loc->case_pairs[i] = {pairs[i].first ? encode(pairs[i].first) : 0,
                          pairs[i].second ? encode(pairs[i].second) : 0};
}

inline zm_locale* new_record() {
  zm_locale* loc = nullptr;
  EXPECT_EQ(_zm_create_null_locale_4(&loc), 0);
  // The new record's tables are freed and cleared so that each maker can install its own without
  // leaking them.
  zm_table_free(loc->ctype_table);
  zm_table_free(loc->case_table);
  loc->ctype_table = loc->case_table = nullptr;
  return loc;
}

// ISO-8859-1: byte b is code point b.
inline zm_locale* make_latin1() {
  zm_locale* loc = new_record();
  auto pairs = unicode_pairs();
  pairs.pop_back();  // U+023A is no character here
  // Also drops the dotless i entry, leaving only pairs whose two members fit in one byte.
  pairs.erase(pairs.end() - 1);
  std::map<std::string, uint16_t> cls, cas;
  for (int b = 0; b < 256; ++b) {
    cls[std::string(1, char(b))] = unicode_mask(b);
    cas[std::string(1, char(b))] = pair_index(pairs, b);
  }
  loc->ctype_table = table_from(cls);
  loc->case_table = table_from(cas);
  set_pairs(loc, pairs, [](uint32_t c) { return c; });
  // Runs after the tables and pairs are in place, as in the other makers, because it works on the
  // finished record.
  EXPECT_EQ(zm_locale_derive(loc), 0);
  return loc;
}

// Two-byte code set: 00 xx is ASCII xx (00-7F); 81 40-7E are full-width
// signs, as is 81 0A; 82 41-5A and 82 61-7A full-width letters in case pairs.
inline zm_locale* make_dbcs() {
  zm_locale* loc = new_record();
  std::map<std::string, uint16_t> cls, cas;
  std::vector<std::pair<uint32_t, uint32_t>> pairs{{0, 0}};
  // The ASCII letters take indexes 1 to 26 and the full-width letters 27 to 52; the table entries
  // below rely on that order.
  for (uint32_t c = 'A'; c <= 'Z'; ++c) pairs.push_back({c, c + 0x20});
  for (uint32_t c = 0x8241; c <= 0x825A; ++c) pairs.push_back({c, c + 0x20});
  for (int b = 0; b < 0x80; ++b) {
    // The braces build a two-character string that really contains the leading zero byte.
    std::string k{'\0', char(b)};
    cls[k] = unicode_mask(b);
    // Both members of a pair store the same index; the direction of the conversion picks the
    // partner.
    cas[k] = b >= 'A' && b <= 'Z'   ? uint16_t(b - 'A' + 1)
             : b >= 'a' && b <= 'z' ? uint16_t(b - 'a' + 1)
                                    : 0;
  }
  for (int b = 0x40; b <= 0x7E; ++b) {
    cls[std::string{char(0x81), char(b)}] = PUNCT | GRAPH | PRINT | FULL;
    cas[std::string{char(0x81), char(b)}] = 0;
  }
  // The second byte equals an ASCII newline, so code that looks at single bytes would mistake it
  // for one.
  cls[std::string{char(0x81), char(0x0A)}] = PUNCT | GRAPH | PRINT | FULL;
  cas[std::string{char(0x81), char(0x0A)}] = 0;
  for (int i = 0; i < 26; ++i) {
    cls[std::string{char(0x82), char(0x41 + i)}] = UPPER | ALPHA | GRAPH | PRINT | FULL;
    cls[std::string{char(0x82), char(0x61 + i)}] = LOWER | ALPHA | GRAPH | PRINT | FULL;
    cas[std::string{char(0x82), char(0x41 + i)}] = uint16_t(27 + i);
    cas[std::string{char(0x82), char(0x61 + i)}] = uint16_t(27 + i);
  }
  loc->ctype_table = table_from(cls);
  loc->case_table = table_from(cas);
  // The pairs are already written as wide values, the two bytes with the first one highest, so no
  // encoding is needed.
  set_pairs(loc, pairs, [](uint32_t c) { return c; });
  set_full_width_class(loc);
  EXPECT_EQ(zm_locale_derive(loc), 0);
  return loc;
}

inline uint16_t utf8_mask(uint32_t cp, void*) { return unicode_mask(cp); }
inline uint16_t utf8_case(uint32_t cp, void* pairs) {
  return pair_index(*static_cast<std::vector<std::pair<uint32_t, uint32_t>>*>(pairs), cp);
}

inline zm_locale* make_utf8() {
  zm_locale* loc = new_record();
  auto pairs = unicode_pairs();
  loc->ctype_table = utf8_table_builder(&utf8_mask, nullptr).build();
  // pairs is local, which is enough because the callback uses it only while build runs.
  loc->case_table = utf8_table_builder(&utf8_case, &pairs).build();
  // Partners are stored as packed UTF-8 bytes, the form in which this locale holds wide
  // characters.
  set_pairs(loc, pairs, [](uint32_t c) { return wide_of(utf8(c)); });
  set_full_width_class(loc);
  // The worst case among the pairs: U+023A takes two bytes and its partner U+2C65 three.
  loc->case_expansion = 1.5;
  EXPECT_EQ(zm_locale_derive(loc), 0);
  return loc;
}

// The values index both kNames and the fixture's locs, so the three must keep the same order.
enum which { L1, DB, U8 };
inline const char* const kNames[] = {"latin1", "dbcs", "utf8"};

// ASCII text in the two-byte code set.
inline std::string A2(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{'\0', c};
  return out;
}

// The three fixture locales, each made on first use and kept for the suite.
// L() presets the error word to -99 so that a test sees whether a call stored
// one.
class three_locale_test : public zmtest::locale_test {
 protected:
  static void TearDownTestSuite() {
    for (zm_locale*& l : locs) {
      zm_locale_free(l);
      // Cleared so that a later suite builds a new record instead of using a freed one.
      l = nullptr;
    }
  }
  static inline zm_locale* locs[3] = {};
  // The record, made if need be; its error word is left as it is.
  static zm_locale* R(which w) {
    if (locs[w] == nullptr) locs[w] = w == L1 ? make_latin1() : w == DB ? make_dbcs() : make_utf8();
    return locs[w];
  }
  zm_locale* L(which w) {
    R(w)->error = -99;
    return locs[w];
  }
  // Bytes followed by eight zero bytes, kept for the test's life.
  const unsigned char* B(const std::string& s) {
    // A deque does not move its elements when it grows at the end, so pointers returned earlier
    // stay valid. The zero bytes end the text whatever the width of the code set's terminator, up
    // to eight.
    bufs_.push_back(s + std::string(8, '\0'));
    return reinterpret_cast<const unsigned char*>(bufs_.back().data());
  }
  std::deque<std::string> bufs_;
};

}  // namespace zmfix
