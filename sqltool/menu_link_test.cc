// The menu-link loader over files made by the menu compiler, in an
// installation tree of the test's own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "screen/screen.h"
#include "sqltool/tool_unit_testing.h"
#include "values/values.h"

namespace {

// The build's installation tree but for its menu-link files; fixtures are
// written where the loader looks for them.
struct menu_tree {
  // Must be declared before messages, whose initializer uses its root.
  TempDir temp;
  std::string messages = temp.root + "/msg/en_us/0333";

  // The msg directories are made for real and only their files are linked, so a fixture lands in
  // the temporary tree and not in the installation. QUORVANEDIR must be set.
  menu_tree() {
    namespace fs = std::filesystem;
    std::string installation = std::getenv("QUORVANEDIR");
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(installation, ec))
      if (e.path().filename() != "msg")
        fs::create_directory_symlink(e.path(), temp.root + "/" + e.path().filename().string(), ec);
    fs::create_directories(messages, ec);
    for (const fs::directory_entry& e :
         fs::directory_iterator(installation + "/msg/en_us/0333", ec))
      if (e.path().extension() != ".lmk")
        fs::create_symlink(e.path(), messages + "/" + e.path().filename().string(), ec);
  }
  void write(const std::string& name, const std::vector<unsigned char>& bytes) const {
    temp.write("msg/en_us/0333/" + name, std::string(bytes.begin(), bytes.end()));
  }
};

// The file the menu compiler makes of a source.
std::vector<unsigned char> compile(const std::string& source) {
  TempDir work;
  std::string src = work.write("fixture.lms", source), out = work.path("fixture.lmk");
  std::string command = std::string(LMKC_PATH) + " -o '" + out + "' '" + src + "'";
  int status = std::system(command.c_str());
  // An EXPECT, since a function that returns a value cannot use ASSERT; a failed compile is
  // recorded and the test goes on.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << source;
  std::string bytes = read_file(out);
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// Covers an item number that jumps from 4 to 9, control keys first, between and last, an empty
// description, an empty title, and a menu _extra that the table below does not have.
const char fixture_source[] =
    "menu _a\n"
    "title MENU\n"  // 4 bytes: NUL and a pad byte follow
    "item 1 F 32201 First\n"
    "desc The first item.\n"
    "ctrlkey 2000\n"
    "end\n"
    "menu _b\n"
    "title MENUS\n"  // 5 bytes: the NUL alone
    "item 4 S 7 Fourth\n"
    "desc\n"
    "ctrlkey 2011\n"
    "item 9 N 0 Ninth\n"
    "desc Last.\n"
    "end\n"
    "menu _extra\n"
    "title UNKNOWN\n"
    "item 1 U 0 Unknown\n"
    "desc Not in the table.\n"
    "end\n"
    "menu _c\n"
    "title \n"
    "ctrlkey 2002\n"
    "end\n";

// A table of three menus and their objects.
struct fixture_table {
  // Sorted by name for the binary search. The counts include control-key items, so _b has 3: items
  // 4 and 9 and the key between them.
  menu_descriptor descriptors[3] = {{"_a", 2, 0, 0, 0}, {"_b", 3, 0, 0, 0}, {"_c", 1, 0, 0, 0}};
  menu_set set;
  fixture_table() { menu_set_build(&set, descriptors, 3); }
  ~fixture_table() {
    delete[] set.items;
    delete[] set.menus;
    delete[] set.list;
  }
};

struct load_result {
  int rc;
  std::string errors;
};

// Loads "fixture.lmk" (bytes) into the table on a fresh thread, whose
// message search starts in the tree.
load_result load(fixture_table& t, const std::vector<unsigned char>* bytes,
                 const char* name = "fixture.lmk") {
  // Built before the guard changes QUORVANEDIR, because its constructor reads the real
  // installation from that variable.
  menu_tree tree;
  // With null bytes no fixture is written, which gives the missing-file case.
  if (bytes) tree.write("fixture.lmk", *bytes);
  EnvGuard dir("QUORVANEDIR", tree.temp.root.c_str());
  load_result r{};
  pwtest::on_fresh_thread([&] {
    stderr_capture err;
    r.rc = load_menu_link_file(t.set.list, t.descriptors, 3, name);
    r.errors = err.text();
  });
  return r;
}

// The file holds four menus and the table three, so a clean result with no reports also shows that
// _extra is passed over in silence.
TEST(MenuLinkLoader, LoadsTitlesItemsAndControlKeysAndSkipsUnknownMenus) {
  fixture_table t;
  std::vector<unsigned char> bytes = compile(fixture_source);
  load_result r = load(t, &bytes);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.errors, "");
  const ring_menu& a = t.set.menus[0];
  EXPECT_STREQ(a.title, "MENU");
  EXPECT_STREQ(a.items[0].label, "First");
  EXPECT_STREQ(a.items[0].description, "The first item.");
  EXPECT_EQ(a.items[0].key, 'F');
  EXPECT_EQ(a.items[0].help, 32201);
  EXPECT_EQ(a.items[0].number, 1);
  EXPECT_EQ(a.items[1].label, nullptr);  // the control-key item
  EXPECT_EQ(a.items[1].description, nullptr);
  EXPECT_EQ(a.items[1].key, 2000);
  EXPECT_EQ(a.items[1].number, 2);
  EXPECT_EQ(a.items[1].help, 0);
  // The end mark, one place after the 2 items the table counts.
  EXPECT_EQ(a.items[2].key, -1);
  EXPECT_EQ(a.items[2].label, nullptr);
  EXPECT_EQ(a.items[2].number, 0);

  const ring_menu& b = t.set.menus[1];
  EXPECT_STREQ(b.title, "MENUS");
  EXPECT_STREQ(b.items[0].label, "Fourth");
  EXPECT_STREQ(b.items[0].description, "");
  EXPECT_EQ(b.items[0].help, 7);
  EXPECT_EQ(b.items[1].key, 2011);
  EXPECT_EQ(b.items[1].number, 5);  // a control-key item after item 4
  EXPECT_STREQ(b.items[2].label, "Ninth");
  EXPECT_EQ(b.items[2].number, 9);
  EXPECT_EQ(b.items[3].key, -1);

  const ring_menu& c = t.set.menus[2];
  EXPECT_STREQ(c.title, "");
  EXPECT_EQ(c.items[0].number, 1);  // a first control-key item
  EXPECT_EQ(c.items[0].key, 2002);
}

TEST(MenuLinkLoader, TitlesOfFourAndFiveBytesArePaddedToAnEvenLength) {
  std::vector<unsigned char> f = compile(fixture_source);
  // The header takes 16 bytes; in an entry the block offset follows 2 bytes of name length, 2 of
  // name and 2 of item count, hence 6.
  uint32_t a = bo::get_be32(f.data() + 16 + 6);
  // The first entry is 14 bytes long: 2 + 2 + 2 + 4 + 4.
  uint32_t b = bo::get_be32(f.data() + 16 + 14 + 6);
  // The seventh byte is the F of the first label, First or Fourth, so both titles take 6 bytes in
  // all.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[a]), 7), std::string("MENU\0\0F", 7));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[b]), 7), std::string("MENUS\0F", 7));
}

// Every failure of the file, bounds of counts, offsets, names and texts
// among them, with its reports in order and the result.
TEST(MenuLinkLoader, ReportsEachFailureWithItsTextAndResult) {
  std::vector<unsigned char> good = compile(fixture_source);
  // Removes the source from the first mark up to the second, which itself stays.
  auto without = [](std::string text, const std::string& from, const std::string& to) {
    std::size_t a = text.find(from), b = text.find(to, a);
    return text.erase(a, b - a);
  };
  // Overwrites four bytes of a copy, big-endian as the loader reads them; good is left unchanged
  // for the next case.
  auto patched = [&](std::size_t at, uint32_t value) {
    std::vector<unsigned char> f = good;
    bo::put_be32(f.data() + at, value);
    return f;
  };
  // The second entry ("_b") named as the first.
  std::vector<unsigned char> twice = good;
  // Byte 33: the second entry starts at 30, its name after the 2-byte length at 32, and the letter
  // follows the underscore.
  twice[16 + 14 + 3] = 'a';
  // A name length of 200 in the first entry.
  std::vector<unsigned char> long_name = good;
  // Only the length changes; 200 is over the limit of 19 and is refused before any name byte is
  // copied.
  bo::put_be16(long_name.data() + 16, 200);
  const std::string directory = "Cannot read the directory of the menu file.\n";
  const std::string block = "Cannot read a menu of the menu file.\n";
  // In the header, byte 8 holds the directory offset and byte 12 the entry count; in the first
  // entry, 16 + 6 is the block offset and 16 + 10 its length. The directory offset 0xfffffff0
  // reads as -16. With a block length of 8 the title MENU takes 6 bytes, which leaves two letters
  // of the label and no NUL.
  struct {
    const char* what;
    std::vector<unsigned char> bytes;
    std::string errors;
  } cases[] = {
      {"two menus missing", compile(without(fixture_source, "menu _a", "menu _extra")),
       "Menu _a is not in the menu file.\nMenu _b is not in the menu file.\n" + directory},
      {"a menu twice", twice, "A menu name occurs twice in the menu file.\n" + directory},
      {"an item count that differs",
       compile(without(fixture_source, "item 9 N", "end\nmenu _extra")),
       "Menu _b should have 3 items but has 2 in the file.\n" + directory},
      {"a wrong magic", patched(0, 0x36CA), "The menu file has a wrong magic number.\n"},
      {"a wrong version", patched(4, 2), "The menu file has a wrong version.\n"},
      {"a short header", std::vector<unsigned char>(15, 0),
       "Cannot read the header of the menu file.\n"},
      {"an entry count beyond the file", patched(12, 0x7fffffff), directory},
      {"a directory beyond the file", patched(8, 0xfffffff0), directory},
      {"a block beyond the file", patched(16 + 10, 0x10000), block},
      {"a negative block offset", patched(16 + 6, 0x80000000), block},
      {"a name of 200 bytes", long_name, directory},
      // Menu _a's block cut before the terminator of its first label.
      {"a label without its terminator", patched(16 + 10, 8), block},
  };
  for (auto& c : cases) {
    fixture_table t;
    load_result r = load(t, &c.bytes);
    // The result is the same for each case, so only the reports tell the failures apart.
    EXPECT_EQ(r.rc, 33344) << c.what;
    EXPECT_EQ(r.errors, c.errors) << c.what;
  }
}

TEST(MenuLinkLoader, ReportsAMissingFileByName) {
  fixture_table t;
  load_result r = load(t, nullptr, "absent.lmk");
  EXPECT_EQ(r.rc, 33344);
  // The report names the file as the caller gave it, not a path.
  EXPECT_EQ(r.errors, "Cannot open the menu file absent.lmk.\n");
}

TEST(MenuLinkLoader, AnUnsortedTableIsABadBlock) {
  fixture_table t;
  std::swap(t.descriptors[0], t.descriptors[2]);  // _c, _b, _a: the search misses _a
  // The search compares with _b and goes left to _c, where _a is again smaller, so it ends without
  // reaching the last place.
  EXPECT_EQ(menu_link_find("_a", t.descriptors, 3), -1);
  // The file handle can be -1 because the failed lookup returns before the file is used.
  EXPECT_EQ(menu_link_read_block(t.set.list[2], -1, t.descriptors, 2, 3), -33343);
}

TEST(MenuLinkLoader, FindsNamesByBinarySearchInByteOrder) {
  for (int i = 0; i < TOOL_MENU_COUNT; ++i) {
    // Finding each name at its own index would fail for a duplicate or a misplaced name, so this
    // guards edits to the table.
    EXPECT_EQ(menu_link_find(tool_menu_table[i].name, tool_menu_table, TOOL_MENU_COUNT), i);
    if (i > 0) {
      EXPECT_LT(std::strcmp(tool_menu_table[i - 1].name, tool_menu_table[i].name), 0);
    }
  }
  EXPECT_EQ(menu_link_find("_zzz", tool_menu_table, TOOL_MENU_COUNT), -1);
  EXPECT_EQ(menu_link_find("", tool_menu_table, TOOL_MENU_COUNT), -1);
}

// Runs on the file of the installation instead of a fixture, so it catches a table and menu source
// that no longer agree.
TEST(ToolMenus, TheInstalledFileFillsEveryMenuOfTheTable) {
  int32_t rc = -1;
  std::string errors;
  pwtest::on_fresh_thread([&] {
    stderr_capture err;
    rc = load_tool_menus();
    errors = err.text();
  });
  // An ASSERT, since the checks below read texts that exist only after a successful load.
  ASSERT_EQ(rc, 0) << errors;
  EXPECT_EQ(errors, "");
  EXPECT_STREQ(tool_menu(MENU_MAIN)->title, "DALVQ");
  EXPECT_STREQ(tool_menu(MENU_QUERY_LANGUAGE)->items[0].label, "New");
  EXPECT_EQ(tool_menu(MENU_QUERY_LANGUAGE)->items[9].number, 10);
  EXPECT_EQ(tool_menu(MENU_COMMIT)->items[2].key, 2011);
  for (int i = 0; i < TOOL_MENU_COUNT; ++i) {
    const ring_menu* m = tool_menu(static_cast<tool_menu_id>(i));
    // The end mark stands right after the counted items; code that walks a menu can stop at key
    // -1.
    EXPECT_EQ(m->items[tool_menu_table[i].item_count].key, -1) << tool_menu_table[i].name;
  }
}

TEST(ToolPrompts, EveryRecordHasItsTwoLines) {
  int32_t rc = -1;
  pwtest::on_fresh_thread([&] { rc = load_prompt_records(); });
  ASSERT_EQ(rc, 0);
  for (int i = 0; i < TOOL_PROMPT_COUNT; ++i) {
    const prompt_record* p = tool_prompt(static_cast<tool_prompt_id>(i));
    // An ASSERT, because the next check reads its first character. The second line may be empty
    // but not null.
    ASSERT_NE(p->line1, nullptr) << p->message_number;
    EXPECT_NE(p->line1[0], '\0') << p->message_number;
    EXPECT_NE(p->line2, nullptr) << p->message_number;
  }
  EXPECT_STREQ(tool_prompt(PROMPT_SAVE)->line1, "SAVE >> ");
  EXPECT_EQ(tool_prompt(PROMPT_DETACH_TABLE)->help_number, 32485);
}

}  // namespace
