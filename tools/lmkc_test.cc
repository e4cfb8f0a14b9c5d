// The menu-link compiler: the source format, its checks and the file layout.
#include "tools/lmkc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/byteorder.h"

namespace {

// Tests the menu compiler from source text to encoded bytes, without touching a file. The parse
// helper expects its text to be accepted, so the check, encoder and key list tests use it to get
// their menus, while the test of malformed lines calls lmkc_parse itself. One sample source,
// two_menus, serves the reading, layout and key list tests and is also the accepted case of the
// check test.
std::vector<lmkc_menu> parse(const std::string& text) {
  std::vector<lmkc_menu> menus;
  std::string error;
  EXPECT_TRUE(lmkc_parse(text, "t.lms", &menus, &error)) << error;
  return menus;
}

// Holds a comment, a blank line, a control key and a desc without text. _b stands before _a so
// that the encoder and key list tests would notice if menus were sorted by name.
const char two_menus[] =
    "# comment\n"
    "menu _b\n"
    "title ABCD\n"
    "item 4 X 32201 Four words here\n"
    "desc Its help line.\n"
    "ctrlkey 2011\n"
    "end\n"
    "\n"
    "menu _a\n"
    "title ABCDE\n"
    "item 1 Q 0 One\n"
    "desc\n"
    "end\n";

TEST(LmkcSource, ReadsMenusItemsAndControlKeys) {
  std::vector<lmkc_menu> menus = parse(two_menus);
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[0].name, "_b");
  EXPECT_EQ(menus[0].title, "ABCD");
  // ASSERT, not EXPECT, since the lines below index into the items and must not run when one is
  // absent.
  ASSERT_EQ(menus[0].items.size(), 2u);
  EXPECT_EQ(menus[0].items[0].label, "Four words here");
  EXPECT_EQ(menus[0].items[0].description, "Its help line.");
  EXPECT_EQ(menus[0].items[0].key, 'X');
  EXPECT_EQ(menus[0].items[0].help, 32201);
  EXPECT_TRUE(menus[0].items[1].control);
  EXPECT_EQ(menus[0].items[1].key, 2011);
  EXPECT_EQ(menus[0].items[1].number, 5);  // after item 4
  EXPECT_EQ(menus[1].items[0].description, "");
}

TEST(LmkcSource, RefusesMalformedLines) {
  struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"item 1 A 0 x\n", "t.lms:1: 'item' outside a menu"},
      {"menu _a\nitem 1 A 0 x\n", "t.lms:2: a menu's first line is its title"},
      {"menu _a\ntitle T\nitem 1 A 0 x\nend\n", "t.lms:4: an item is followed by its desc line"},
      {"menu _a\ntitle T\nitem 1 a 0 x\n", "t.lms:3: the key 'a' is not one upper-case letter"},
      {"menu _a\ntitle T\nitem 0 A 0 x\n", "t.lms:3: bad item number '0'"},
      {"menu _a\ntitle T\nitem 1 A -5 x\n", "t.lms:3: bad help number '-5'"},
      {"menu _a\ntitle T\nitem 1 A 0\n", "t.lms:3: item without a label"},
      {"menu _a\ntitle T\nctrlkey 99999\n", "t.lms:3: bad control key '99999'"},
      {"menu _a\ntitle T\nmenu _b\n", "t.lms:3: menu inside menu _a"},
      {"menu _a\ntitle T\nitem 1 A 0 x\ndesc d\n", "t.lms:4: the source ends inside a menu"},
      {"menu _a\ntitle T\nlabel x\n", "t.lms:3: unknown line 'label'"},
  };
  for (const auto& c : cases) {
    std::vector<lmkc_menu> menus;
    std::string error;
    EXPECT_FALSE(lmkc_parse(c.text, "t.lms", &menus, &error)) << c.text;
    // Compares the start of the message only, so a case may leave off its tail, as the one for key
    // 'a' does with "or digit".
    EXPECT_EQ(error.substr(0, std::string(c.message).size()), c.message) << c.text;
  }
}

// These sources are well formed line by line, so parse accepts them and the refusal has to come
// from lmkc_check. The first name has 20 bytes, one over the limit. A repeated name, key or number
// is reported at its second use.
TEST(LmkcCheck, RefusesLongOrRepeatedNamesAndRepeatedKeysOrNumbers) {
  struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"menu _twenty_bytes_long__\ntitle T\nitem 1 A 0 x\ndesc\nend\n",
       "t.lms:1: menu name longer than 19 bytes"},
      {"menu _a\ntitle T\nitem 1 A 0 x\ndesc\nend\nmenu _a\ntitle T\nitem 1 A 0 x\ndesc\nend\n",
       "t.lms:6: menu _a given twice"},
      {"menu _a\ntitle T\nitem 1 A 0 x\ndesc\nitem 2 A 0 y\ndesc\nend\n",
       "t.lms:5: key given twice in _a"},
      {"menu _a\ntitle T\nitem 2 A 0 x\ndesc\nitem 2 B 0 y\ndesc\nend\n",
       "t.lms:5: item number 2 given twice"},
      {"menu _a\ntitle T\nend\n", "t.lms:1: menu _a has no items"},
  };
  for (const auto& c : cases) {
    std::vector<lmkc_menu> menus = parse(c.text);
    std::string error;
    EXPECT_FALSE(lmkc_check("t.lms", menus, &error)) << c.text;
    EXPECT_EQ(error, c.message);
  }
  std::string error;
  EXPECT_TRUE(lmkc_check("t.lms", parse(two_menus), &error)) << error;
}

TEST(LmkcEncode, LaysOutHeaderDirectoryAndBlocks) {
  std::vector<unsigned char> f = lmkc_encode(parse(two_menus));
  const unsigned char* p = f.data();
  EXPECT_EQ(bo::get_be32(p), 0x36C9u);
  EXPECT_EQ(bo::get_be32(p + 4), 1u);
  // The directory starts at byte 16, right after the four 4-byte header fields; the count of menus
  // follows.
  EXPECT_EQ(bo::get_be32(p + 8), 16u);
  EXPECT_EQ(bo::get_be32(p + 12), 2u);
  // Entry 1: length 2, "_b", item count 2, offset, length; the directory
  // takes 2 * 36 bytes.
  const unsigned char* e = p + 16;
  EXPECT_EQ(bo::get_be16(e), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e + 2), 2), "_b");
  EXPECT_EQ(bo::get_be16(e + 4), 2);
  // The fields follow the name directly, so their place depends on its length: 2 bytes of length,
  // 2 of name and 2 of item count put the offset at 6 and the block length at 10.
  uint32_t offset = bo::get_be32(e + 6), length = bo::get_be32(e + 10);
  EXPECT_EQ(offset, 16u + 72u);
  // "ABCD" NUL pad; "Four words here" NUL; 4; 'X'; "Its help line." NUL pad;
  // 32201; then the control-key item.
  std::string block(reinterpret_cast<const char*>(p + offset), length);
  // Explicit lengths keep the NUL bytes, which would otherwise end the literal. A text with its
  // NUL is padded to an even length: "ABCD" takes 4 + 1 + 1 = 6 bytes, the 15-byte label 16
  // without a pad. 32201 is 0x7dc9. The control-key item has the fixed label and its code, 2011 or
  // 0x07db, but no number, description or help.
  std::string expected = std::string("ABCD\0\0", 6) + std::string("Four words here\0", 16) +
                         std::string("\0\x04\0X", 4) + std::string("Its help line.\0\0", 16) +
                         std::string("\0\0\x7d\xc9", 4) + std::string("<CTRLKEY>\0\x07\xdb", 12);
  EXPECT_EQ(block, expected);
  // Entry 2 ("_a"); its title of 5 bytes has no pad byte.
  const unsigned char* e2 = e + 12 + 2;
  EXPECT_EQ(bo::get_be16(e2), 2);
  uint32_t offset2 = bo::get_be32(e2 + 6);
  // The blocks lie back to back: the first starts at 88 and has 58 bytes, so the second starts at
  // 146.
  EXPECT_EQ(offset2, offset + length);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + offset2), 6), std::string("ABCDE\0", 6));
  // Nothing follows the last block.
  EXPECT_EQ(f.size(), offset2 + bo::get_be32(e2 + 10));
}

TEST(LmkcKeys, ListsTheLabelledItems) {
  // The control-key item of _b gets no line, and the menus keep their source order.
  EXPECT_EQ(lmkc_key_list(parse(two_menus)),
            "_b  ABCD\n  X  4  Four words here\n_a  ABCDE\n  Q  1  One\n");
}

}  // namespace
