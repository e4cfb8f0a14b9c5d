/*
 * Checks zm_table against an oracle, a sorted map from byte string to 16-bit element. Random or
 * hand-made sets go through the writer to text, the reader turns the text back into a table, and
 * lookups must then agree with the map. Other tests feed malformed text, unusable sources and
 * failing allocations. An oracle value of 0 stands for the table's default element, so code that
 * writes or predicts elements has to replace it in the same way.
 */
#include <random>

#include "locale/writer/zm_table_writer.h"
#include "locale/zm_testing.h"

using zmtest::alloc_counter;
using zmtest::locale_test;
using zmtest::text_stream;

namespace {
using oracle = std::map<std::string, uint16_t>;

uint16_t element(const void* p) {
  uint16_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

std::vector<uint8_t> bytes16(uint16_t v) {
  std::vector<uint8_t> b(2);
  memcpy(b.data(), &v, 2);
  return b;
}

zm_table* new_table(uint16_t def = 0) { return zm_table_create(2, 0, &def); }

// Reads a table from text; the table's error is returned through error.
zm_table* read_text(const std::string& text, int32_t* result, int32_t limit = 4) {
  // result receives the reader's return value; the error code stays in the table, which is why a
  // table whose read failed is still returned, for the caller to free.
  zm_table* t = new_table();
  FILE* f = text_stream(text);
  *result = zm_table_read(f, t, limit, &zm_read_hex16);
  fclose(f);
  return t;
}

std::string write_table(const oracle& chars, uint16_t def, bool shared) {
  zm_table_source src;
  src.element_size = 2;
  src.default_element = bytes16(def);
  // With def 9, an oracle value of 0 is written as element 9, while 5 stays 5.
  for (const auto& [k, v] : chars) src.chars[k] = bytes16(v == 0 ? def : v);
  std::string out, reason;
  EXPECT_TRUE(zm_table_write(out, src, shared, &zm_write_hex16, &reason)) << reason;
  return out;
}

// A random prefix-free set of characters of 1 to max_len bytes.
void generate(std::mt19937& rng, const std::string& prefix, int max_len, oracle& out) {
  int depth = static_cast<int>(prefix.size()) + 1;
  int count = std::uniform_int_distribution<int>(1, depth == 1 ? 40 : 12)(rng);
  for (int i = 0; i < count; ++i) {
    std::string s = prefix + static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
    bool taken = out.count(s) > 0;
    // Keys that begin with s sort from s onwards without a gap, so the first key not below s shows
    // whether s already starts a longer character. With 81 40 in the set, 81 must not become a
    // character.
    auto it = out.lower_bound(s);
    bool is_prefix = it != out.end() && it->first.compare(0, s.size(), s) == 0;
    if (taken || is_prefix) continue;
    // The recursion adds at least one character, since nothing under s exists yet and the deepest
    // level stores its first byte directly. So s can't be picked as a character later, and a
    // generated set is never empty.
    if (depth < max_len && std::uniform_int_distribution<int>(0, 2)(rng) == 0)
      generate(rng, s, max_len, out);
    else
      out[s] = static_cast<uint16_t>(std::uniform_int_distribution<int>(0, 4)(rng) == 0
                                         ? 0
                                         : std::uniform_int_distribution<int>(1, 0xFFFF)(rng));
  }
}

// What a lookup of the 4 bytes s must give according to the oracle.
struct expected_lookup {
  bool found;
  int32_t length;
  uint16_t value;
};
expected_lookup expect(const oracle& chars, const std::string& s, uint16_t def) {
  // Tries heads of 1 to 4 bytes and stops at the first that is a character or that begins none.
  // With only 81 40 in the map, 81 41 passes k = 1 because 81 is a prefix, then misses at k = 2
  // with length 2.
  for (int32_t k = 1; k <= 4; ++k) {
    std::string head = s.substr(0, k);
    auto hit = chars.find(head);
    if (hit != chars.end()) return {true, k, hit->second == 0 ? def : hit->second};
    auto it = chars.lower_bound(head);
    if (it == chars.end() || it->first.compare(0, head.size(), head) != 0) return {false, k, 0};
  }
  return {false, 4, 0};
}

void check_against_oracle(const zm_table* t, const oracle& chars, uint16_t def, std::mt19937& rng) {
  for (const auto& [s, v] : chars) {
    std::string padded = s + std::string(4, '\0');
    const auto* u = reinterpret_cast<const unsigned char*>(padded.data());
    int32_t length = 0, error = 0;
    const void* e = zm_table_lookup_mb(u, t, &length, &error);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(length, static_cast<int32_t>(s.size()));
    EXPECT_EQ(element(e), v == 0 ? def : v);
    EXPECT_EQ(zm_table_mblen(u, t, &error), static_cast<int32_t>(s.size()));
    zm_wchar wc = 0;
    for (unsigned char c : s) wc = (wc << 8) | c;
    unsigned char wb[4];
    // Leading zero bytes vanish in a wide value: 41 and 00 41 both give 0x41. The wide lookup is
    // therefore compared only when the table assigns the value this character's length.
    if (zm_table_wc_bytes(t, wc, wb) == static_cast<int32_t>(s.size())) {
      const void* w = zm_table_lookup_wc(&error, wc, t);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(element(w), element(e));
    }
    EXPECT_EQ(error, 0);
  }
  std::uniform_int_distribution<int> byte(0, 255), bound(1, 4);
  std::vector<std::string> probes;
  for (int i = 0; i < 300; ++i) {
    std::string s(4, '\0');
    for (char& c : s) c = static_cast<char>(byte(rng));
    probes.push_back(s);
  }
  for (const auto& [s, v] : chars) {  // near misses: a character with its last byte changed
    std::string m = s + std::string(4 - s.size(), '\0');
    m[s.size() - 1] = static_cast<char>(byte(rng));
    probes.push_back(m);
  }
  for (const std::string& s : probes) {
    const auto* u = reinterpret_cast<const unsigned char*>(s.data());
    expected_lookup want = expect(chars, s, def);
    int32_t length = -1, error = 0;
    const void* e = zm_table_lookup_mb(u, t, &length, &error);
    EXPECT_EQ(e != nullptr, want.found);
    EXPECT_EQ(length, want.length);
    if (want.found) {
      EXPECT_EQ(element(e), want.value);
    } else {
      EXPECT_EQ(error, 1);
    }
    int32_t n = bound(rng);
    error = 0;
    e = zm_table_lookup_mbn_len(u, t, n, &length, &error);
    // The bound matters only when it is shorter than the bytes needed to decide, misses included.
    // If the answer takes 3 bytes and n is 2, the lookup must return null with length 2 and error
    // 7; with n = 3 it must match the unbounded result.
    if (want.length <= n) {
      EXPECT_EQ(e != nullptr, want.found);
      EXPECT_EQ(length, want.length);
      EXPECT_EQ(error, want.found ? 0 : 1);
    } else {
      EXPECT_EQ(e, nullptr);
      EXPECT_EQ(length, n);
      EXPECT_EQ(error, 7);
    }
  }
}
}  // namespace

using TableTest = locale_test;

TEST_F(TableTest, WriterAndReaderRoundTripInBothLayouts) {
  std::mt19937 rng(20261221);
  for (int round = 0; round < 24; ++round) {
    int max_len = 1 + round % 4;
    oracle chars;
    generate(rng, "", max_len, chars);
    uint16_t def = static_cast<uint16_t>(round * 3);
    for (bool shared : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "round " << round << " shared " << shared);
      int32_t result = 0;
      zm_table* t = read_text(write_table(chars, def, shared), &result);
      ASSERT_EQ(result, 0);
      EXPECT_EQ(zm_table_error(t), 0);
      int32_t longest = 0, shortest = 4;
      for (const auto& [s, v] : chars) {
        longest = std::max<int32_t>(longest, static_cast<int32_t>(s.size()));
        shortest = std::min<int32_t>(shortest, static_cast<int32_t>(s.size()));
      }
      EXPECT_EQ(zm_table_max_len(t), longest);
      EXPECT_EQ(zm_table_min_len(t), shortest);
      EXPECT_EQ((t->flags & ZM_TABLE_SHARED) != 0, shared);
      // A failed ASSERT inside this helper ends the helper only, so the table is still freed
      // below.
      check_against_oracle(t, chars, def, rng);
      zm_table_free(t);
    }
  }
}

TEST_F(TableTest, SharedLayoutSharesAndFreesEachArrayOnce) {
  oracle chars;  // 32 two-byte characters whose second levels are all alike
  // Lead bytes 0x81 to 0xA0 each get the same eight second bytes with the same element, so all 32
  // second-level nodes can use one kind array and one element block.
  for (int a = 0x81; a < 0x81 + 32; ++a)
    for (int b = 0x40; b < 0x48; ++b) chars[std::string{char(a), char(b)}] = 5;
  alloc_counter::install();
  int32_t result = 0;
  zm_table* t = read_text(write_table(chars, 0, true), &result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(t->kind_array_count, 2);
  EXPECT_EQ(t->block_count, 1);
  EXPECT_EQ(t->root->children[0]->kinds, t->root->children[31]->kinds);
  zm_table_free(t);
  EXPECT_TRUE(alloc_counter::live.empty());
  // An empty live map would not reveal a second free of the same pointer, since erasing an absent
  // key does nothing; unequal counts do.
  EXPECT_EQ(alloc_counter::frees, alloc_counter::allocations);
}

TEST_F(TableTest, NewTableRecognisesNothing) {
  zm_table* t = new_table();
  EXPECT_EQ(zm_table_max_len(t), 0);
  EXPECT_EQ(zm_table_min_len(t), 4);
  EXPECT_EQ(t->flags, ZM_TABLE_CREATED);
  const unsigned char s[4] = {'a', 0, 0, 0};
  int32_t error = 0, length = 0;
  EXPECT_EQ(zm_table_lookup_mb(s, t, &length, &error), nullptr);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(length, 1);
  error = 0;
  EXPECT_EQ(zm_table_lookup_wc(&error, 'a', t), nullptr);
  EXPECT_EQ(error, 1);
  zm_table_free(t);
}

TEST_F(TableTest, RowSnippets) {
  // Byte 0 made a prefix by one kind row; 0x00 0x41 ends a character.
  int32_t result = 0;
  zm_table* t = read_text(
      "2 1 1\n0000\n1 0\n0000100101 00000000\n1 1\n410010010400000000410010012a00 00000000\n",
      &result);
  ASSERT_EQ(result, 0);
  const unsigned char s[4] = {0x00, 0x41, 0, 0};
  int32_t length = 0, error = 0;
  const void* e = zm_table_lookup_mb(s, t, &length, &error);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(element(e), 0x2a00);
  // Bounded to one byte: cut short.
  EXPECT_EQ(zm_table_lookup_mbn_len(s, t, 1, &length, &error), nullptr);
  EXPECT_EQ(error, 7);
  EXPECT_EQ(length, 1);
  // error still holds 7 from the call above, so for a bound of zero only the null result and the
  // length are checked.
  EXPECT_EQ(zm_table_lookup_mbn_len(s, t, 0, &length, &error), nullptr);
  EXPECT_EQ(length, 0);
  zm_table_free(t);

  // An element row with repeat 3 fills three runs of two entries.
  t = read_text("1 1 1\n0000\n1 1\n0000110004 000000001000200300010002 00000000\n", &result);
  ASSERT_EQ(result, 0);
  // Entry 0 belongs to byte 0x0f and entry 7 to 0x16, the neighbours of the six filled entries
  // 0x10 to 0x15; both must still read as 0.
  uint16_t want[] = {0, 1, 2, 1, 2, 1, 2, 0};
  for (int i = 0; i < 8; ++i) {
    unsigned char b[1] = {static_cast<unsigned char>(0x0f + i)};
    EXPECT_EQ(element(zm_table_find_mb(b, t, nullptr)), want[i]) << i;
  }
  zm_table_free(t);
}

TEST_F(TableTest, WideValuesUseTheShortestLength) {
  oracle chars{{std::string("\x00\x41", 2), 7}, {"\x81\x42", 8}};
  int32_t result = 0;
  zm_table* t = read_text(write_table(chars, 0, false), &result);
  ASSERT_EQ(result, 0);
  int32_t error = 0;
  // 41 alone is no character here, so 0x41 resolves to the two-byte form 00 41.
  EXPECT_EQ(element(zm_table_lookup_wc(&error, 0x41, t)), 7);
  EXPECT_EQ(element(zm_table_lookup_wc(&error, 0x8142, t)), 8);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(zm_table_lookup_wc(&error, 0x814243, t), nullptr);
  EXPECT_EQ(error, 1);
  zm_table_free(t);
}

TEST_F(TableTest, LowFirstPairsCheckTheKinds) {
  oracle chars{{std::string("\x00\x41", 2), 7}};
  int32_t result = 0;
  // Default 9 differs from the only real element, 7, so a lookup that fell back to the default
  // would show as 9 instead of a refusal.
  zm_table* t = read_text(write_table(chars, 9, false), &result);
  ASSERT_EQ(result, 0);
  // The pair is stored low byte first: {0x41, 0x00} means the character 00 41. In the third case
  // the lead byte 01 starts no character, and in the fourth n = 1 cuts the pair short.
  struct Case {
    unsigned char two[2];
    int32_t n;
    int32_t value, error;
  } cases[] = {
      {{0x41, 0x00}, 2, 7, 0},
      {{0x42, 0x00}, 2, -1, 1},  // no character: refused, not the default element
      {{0x41, 0x01}, 2, -1, 1},
      {{0x41, 0x00}, 1, -1, 7},
  };
  for (const Case& c : cases) {
    int32_t error = 0;
    const void* e = zm_table_lookup_pair_lowfirst(c.two, t, c.n, &error);
    EXPECT_EQ(e == nullptr ? -1 : element(e), c.value);
    EXPECT_EQ(error, c.error);
  }
  zm_table_free(t);
}

TEST_F(TableTest, BadFilesAreRefused) {
  struct Case {
    const char* what;
    std::string text;
    int32_t error;
  } cases[] = {
      {"longest above the limit", "5 1 1\n0000\n0 0\n", 21},
      {"shortest above longest", "1 2 1\n0000\n0 0\n", 21},
      {"shortest zero", "1 0 1\n0000\n0 0\n", 21},
      {"kind row past entry 255", "1 1 1\n0000\n1 0\nf00020100404 00000000\n", 21},
      {"element row past entry 255",
       "1 1 1\n0000\n1 1\n0000110004 00000000ff00200100010002 00000000\n", 21},
      {"non-hex row head", "1 1 1\n0000\n1 0\n0000x10004 00000000\n", 21},
      {"file cut in a row", "1 1 1\n0000\n1 1\n0000110004 00000000000010", 21},
      {"file cut before a child", "2 1 1\n0000\n1 0\n0000100101 00000000", 21},
      {"character longer than the longest",
       "1 1 1\n0000\n1 0\n0000100101 00000000\n1 0\n0000100104 00000000\n", 21},
      {"shared kind index out of range", "1 1 3\n0000\n1 0\n0000110004 00000000\n1 0 1 0\n", 21},
      {"shared block index out of range",
       "1 1 3\n0000\n1 1\n0000110004 00000000000011000001 00000000\n1 1 0 3\n", 21},
      {"negative shared index", "1 1 3\n0000\n1 0\n0000110004 00000000\n1 0 -1 0\n", 21},
      {"shared counts too large", "1 1 3\n0000\n99999999 0\n", 21},
  };
  for (const Case& c : cases) {
    int32_t result = 0;
    zm_table* t = read_text(c.text, &result, 4);
    EXPECT_EQ(result, -1) << c.what;
    EXPECT_EQ(zm_table_error(t), c.error) << c.what;
    zm_table_free(t);
  }
  // Even a refused header leaves its two lengths in the table: 5 is above the limit of 4, yet both
  // can be read.
  int32_t result = 0;
  zm_table* t = read_text("5 2 1\n", &result, 4);
  EXPECT_EQ(zm_table_max_len(t), 5);
  EXPECT_EQ(zm_table_min_len(t), 2);
  zm_table_free(t);
}

TEST_F(TableTest, WriterRefusesSourcesThatAreNoTable) {
  struct Case {
    oracle chars;
  } cases[] = {
      {{{"a", 1}, {"ab", 2}}},
      {{{"", 1}}},
      {{{"abcde", 1}}},
  };
  for (const Case& c : cases) {
    zm_table_source src;
    src.default_element = bytes16(0);
    for (const auto& [k, v] : c.chars) src.chars[k] = bytes16(v);
    std::string out, reason;
    EXPECT_FALSE(zm_table_write(out, src, false, &zm_write_hex16, &reason));
    EXPECT_FALSE(reason.empty());
  }
}

// elements is the address of a vector and value an index into it, so the vector has to stay alive
// and unchanged during the writer call.
void element_by_value(const void* elements, uint32_t value, uint8_t* out) {
  memcpy(out, &(*static_cast<const std::vector<uint16_t>*>(elements))[value], 2);
}

// One run per character gives the text of the character writer's shared
// layout; longer runs give the same table as their characters.
TEST_F(TableTest, WriterOfRunsMatchesTheWriterOfCharacters) {
  std::mt19937 rng(20261222);
  for (int round = 0; round < 12; ++round) {
    oracle chars;
    generate(rng, "", 1 + round % 4, chars);
    uint16_t def = static_cast<uint16_t>(round);
    std::vector<zm_table_run> runs;
    std::vector<uint16_t> elements;
    for (const auto& [k, v] : chars) {
      // A character becomes a run whose first and last byte are equal: 81 40 gives prefix 81, run
      // 40 to 40 and the index its element is about to get.
      uint8_t last = static_cast<uint8_t>(k.back());
      runs.push_back({k.substr(0, k.size() - 1), last, last, uint32_t(elements.size())});
      // Applies the same default replacement as write_table; without it the texts could differ
      // wherever the oracle holds 0.
      elements.push_back(v == 0 ? def : v);
    }
    std::string out, reason;
    ASSERT_TRUE(zm_table_write_runs(out, runs, 2, bytes16(def), &element_by_value, &elements,
                                    &zm_write_hex16, &reason))
        << reason;
    EXPECT_EQ(out, write_table(chars, def, true)) << "round " << round;
  }
  oracle chars;
  std::vector<uint16_t> elements;
  // One run covers 63 characters: byte 0x40 has index 0, so byte b finds its element at b - 0x40.
  // The elements run from 1 to 5, so no default replacement comes in.
  for (int b = 0x40; b <= 0x7E; ++b) {
    chars[std::string{char(0x81), char(b)}] = uint16_t(b % 5 + 1);
    elements.push_back(uint16_t(b % 5 + 1));
  }
  std::string out, reason;
  ASSERT_TRUE(zm_table_write_runs(out, {{"\x81", 0x40, 0x7E, 0}}, 2, bytes16(0), &element_by_value,
                                  &elements, &zm_write_hex16, &reason));
  EXPECT_EQ(out, write_table(chars, 0, true));
}

TEST_F(TableTest, WriterOfRunsRefusesRunsThatAreNoTable) {
  // The first two cases hold the same kind of conflict in both orders: the character listed before
  // the longer ones, then after them.
  const std::vector<zm_table_run> cases[] = {
      {{"", 0x41, 0x41, 0}, {"A", 0x41, 0x42, 0}},  // a character is a prefix
      {{"B", 0x41, 0x42, 0}, {"", 0x42, 0x42, 0}},
      {{"", 0x41, 0x43, 0}, {"", 0x43, 0x44, 0}},  // overlapping runs
      {{"abcd", 0x41, 0x41, 0}},                   // five bytes
      {{"", 0x42, 0x41, 0}},                       // ends before it starts
  };
  // The highest index a case can ask for is 2, from the run 0x41 to 0x43, so four elements are
  // enough.
  std::vector<uint16_t> elements(4, 1);
  for (const auto& runs : cases) {
    std::string out, reason;
    EXPECT_FALSE(zm_table_write_runs(out, runs, 2, bytes16(0), &element_by_value, &elements,
                                     &zm_write_hex16, &reason));
    EXPECT_FALSE(reason.empty());
  }
}

// Only the elements of characters count; nodes that share a kind array and a
// block are checked once, and a large element anywhere is found.
TEST_F(TableTest, ElementBoundsCoverEveryCharacter) {
  for (bool shared : {false, true}) {
    oracle chars;
    for (int a = 0x81; a < 0x90; ++a)
      for (int b = 0x40; b < 0x48; ++b) chars[std::string{char(a), char(b)}] = 5;
    // Replaces the 5 from the loop, so this one character decides between the bounds 8 and 9.
    chars["\x8f\x47"] = 9;  // the last character of the last node
    chars["A"] = 3;
    int32_t result = 0;
    zm_table* t = read_text(write_table(chars, 0, shared), &result);
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(zm_table_elements_within(t, 9)) << shared;
    EXPECT_FALSE(zm_table_elements_within(t, 8)) << shared;
    zm_table_free(t);
  }
  uint16_t def = 4;
  zm_table* t = zm_table_create(2, 0, &def);
  EXPECT_FALSE(zm_table_elements_within(t, 3));  // the default element counts
  EXPECT_TRUE(zm_table_elements_within(t, 4));
  zm_table_free(t);
}

TEST_F(TableTest, OutOfMemoryLeavesNothingAllocated) {
  oracle chars{{"a", 1}, {"\x81\x40", 2}, {"\x81\x41\x42", 3}};
  for (bool shared : {false, true}) {
    const std::string text = write_table(chars, 0, shared);
    // Fails the first allocation, then the second and so on. The loop has no fixed end: it stops
    // at the first k for which creating and reading the table both succeed.
    for (long k = 1;; ++k) {
      // install() resets fail_at to -1, so fail_at has to be set after it.
      alloc_counter::install();
      alloc_counter::fail_at = k;
      uint16_t def = 0;
      zm_table* t = zm_table_create(2, 0, &def);
      int32_t result = 0;
      if (t != nullptr) {
        FILE* f = text_stream(text);
        result = zm_table_read(f, t, 4, &zm_read_hex16);
        fclose(f);
        if (result != 0) {
          EXPECT_EQ(zm_table_error(t), 3);
        }
        zm_table_free(t);
      }
      // Checked after the free, so the blocks of a half-read table must have been released too.
      EXPECT_TRUE(alloc_counter::live.empty()) << k;
      if (t != nullptr && result == 0) break;
    }
  }
}
