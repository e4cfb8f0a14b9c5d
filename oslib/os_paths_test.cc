// Base names, joins, removal, temporary files, path search and file listing.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "oslib/os_testing.h"
#include "oslib/oslib.h"
#include "platform/pw_testing.h"

namespace {

// A two-byte code set whose lead byte 0x81 may be followed by '\\'.
int two_byte_lead(const char* s, std::size_t n) {
  // A lead byte at the very end counts as one byte, so the walk stays inside the string.
  return static_cast<unsigned char>(*s) == 0x81 && n >= 2 ? 2 : 1;
}

TEST(Basename, Cases) {
  const std::pair<const char*, const char*> cases[] = {
      {"a/b/c", "c"},     {"a\\b", "b"}, {"C:name", "name"}, {"c:\\tmp\\x.sql", "x.sql"},
      {"plain", "plain"}, {"dir/", ""},  {"/", ""},          {"", ""},
      {"1:x", "1:x"},
  };
  for (auto [path, want] : cases) EXPECT_STREQ(os_basename(path), want) << path;
  EXPECT_EQ(os_basename(nullptr), nullptr);
}

TEST(Basename, WalksByCharacters) {
  // The bytes are 'd', '/', 0x81, '\\' and 'x'. Read as characters, the middle pair is one unit
  // and the last separator is the '/'.
  const char path[] = "d/\x81\\x";
  EXPECT_STREQ(os_basename(path), "x");  // byte walk: the trail byte looks like a separator
  os_install_upcalls({.char_length = two_byte_lead});
  EXPECT_STREQ(os_basename(path), "\x81\\x");
  // Puts the upcalls back so that later tests walk byte by byte again.
  os_test_reset_upcalls();
}

TEST(PathJoin, SlashJoin) {
  const std::pair<const char*, const char*> cases[] = {
      {"dir", "dir/n"}, {"dir/", "dir/n"}, {"dir\\", "dir/n"}, {"dir//", "dir//n"}, {"", "/n"},
  };
  for (auto [dir, want] : cases) {
    char out[32];
    ASSERT_EQ(os_path_join_slash(dir, "n", out, sizeof out), 0);
    EXPECT_STREQ(out, want);
  }
  // Six bytes hold "dir/n" and its terminator exactly; "dir/nn" needs seven.
  char small[6];
  EXPECT_EQ(os_path_join_slash("dir", "nn", small, sizeof small), -1);
  EXPECT_EQ(os_errno, OS_ENAMETOOLONG);
  EXPECT_EQ(os_path_join_slash("dir", "n", small, sizeof small), 0);
}

// Gives each test its own tree and puts the working directory back. TearDown runs before the
// members are destroyed, so the process has left the tree by the time tree_ goes.
class Files : public ::testing::Test {
 protected:
  TempDir tree_;
  std::string old_cwd_ = std::filesystem::current_path();
  void TearDown() override { std::filesystem::current_path(old_cwd_); }
};

TEST_F(Files, UnlinkInJoinsWithoutSeparatorAndNeverCuts) {
  // The slash belongs to the directory here because os_unlink_in adds none.
  std::string dir = tree_.root + "/";
  tree_.write("victim", "keep");
  EXPECT_EQ(os_unlink_in(dir.c_str(), "victim"), 0);
  EXPECT_FALSE(std::filesystem::exists(tree_.path("victim")));
  EXPECT_EQ(os_unlink_in(dir.c_str(), "victim"), -1);
  EXPECT_EQ(os_errno, OS_ENOENT);
  // A name that does not fit must not remove the file its cut name names.
  std::string name(OS_PATH_MAX - dir.size() - 1, 'n');
  // Directory, name and terminator fill OS_PATH_MAX exactly. The longer name, cut to the buffer,
  // would be this very file.
  tree_.write(name, "keep");
  std::string longer = name + "tail";
  EXPECT_EQ(os_unlink_in(dir.c_str(), longer.c_str()), -1);
  EXPECT_EQ(os_errno, OS_ENAMETOOLONG);
  EXPECT_TRUE(std::filesystem::exists(tree_.path(name)));
  // The same name without the tail fits to the last byte, so the limit itself is still allowed.
  EXPECT_EQ(os_unlink_in(dir.c_str(), name.c_str()), 0);
}

// Gives the digits os_mktemp puts in place of n X's: the last n of the thread id, padded with
// zeros. With n = 2, id 7 gives "07" and id 1234 gives "34".
std::string tid_digits(int n) {
  std::string d = std::to_string(pw_thread_id());
  while (d.size() < static_cast<std::size_t>(n)) d = "0" + d;
  return d.substr(d.size() - n);
}

TEST_F(Files, MktempCountsAndCreates) {
  std::string base = tree_.root + "/tmpNNNXX";
  std::string digits = tid_digits(2);
  // os_mktemp edits its argument in place and returns it, so it needs a writable, terminated copy
  // of the pattern.
  std::vector<char> a(base.begin(), base.end());
  a.push_back('\0');
  ASSERT_EQ(os_mktemp(a.data()), a.data());
  EXPECT_EQ(std::string(a.data()), tree_.root + "/tmpaaa" + digits);
  struct stat st;
  ASSERT_EQ(stat(a.data(), &st), 0);  // the file is already made
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // "aaa" still exists from the first call and "aab" is taken here, so the second call has to step
  // twice, to "aac".
  tree_.write("tmpaab" + digits, "taken");
  std::vector<char> b(base.begin(), base.end());
  b.push_back('\0');
  ASSERT_NE(os_mktemp(b.data()), nullptr);
  EXPECT_EQ(std::string(b.data()), tree_.root + "/tmpaac" + digits);
  // Passing over a taken name must leave that file's content alone.
  EXPECT_EQ(pwtest::read_file(tree_.path("tmpaab" + digits)), "taken");
}

// A single N allows 26 names, 'a' to 'z'. None of the files is removed, so the 27th call finds
// every name taken and fails.
TEST_F(Files, MktempGivesUpWhenTheCounterIsUsedUp) {
  std::string base = tree_.root + "/qNX";
  for (char c = 'a'; c <= 'z'; ++c) {
    std::vector<char> p(base.begin(), base.end());
    p.push_back('\0');
    ASSERT_NE(os_mktemp(p.data()), nullptr) << c;
    EXPECT_EQ(std::string(p.data()), tree_.root + "/q" + c + tid_digits(1));
  }
  std::vector<char> p(base.begin(), base.end());
  p.push_back('\0');
  EXPECT_EQ(os_mktemp(p.data()), nullptr);
}

TEST_F(Files, MktempDoesNotFollowPlantedLinks) {
  std::string digits = tid_digits(2);
  std::string target = tree_.write("target", "owned");
  // The link sits on the first name that will be tried. Exclusive creation treats a link as an
  // existing file, so the counter moves on and the target is never opened.
  std::filesystem::create_symlink(target, tree_.path("tmpaaa" + digits));
  std::string base = tree_.root + "/tmpNNNXX";
  std::vector<char> p(base.begin(), base.end());
  p.push_back('\0');
  ASSERT_NE(os_mktemp(p.data()), nullptr);
  EXPECT_EQ(std::string(p.data()), tree_.root + "/tmpaab" + digits);
  EXPECT_EQ(pwtest::read_file(target), "owned");
}

TEST_F(Files, MktempInMakesDistinctPrivateFiles) {
  char a[OS_PATH_MAX], b[OS_PATH_MAX];
  std::string dir = tree_.root + "/";
  // The directory is given once with and once without its slash; both must end up with a single
  // separator.
  ASSERT_EQ(os_mktemp_in(dir.c_str(), "rsqXXXXX", a, sizeof a), a);
  ASSERT_EQ(os_mktemp_in(tree_.root.c_str(), "rsqXXXXX", b, sizeof b), b);
  EXPECT_STRNE(a, b);
  for (const char* p : {a, b}) {
    std::string s = p;
    // The four extra characters are "/rsq"; the five that follow replace the X's, which makes nine
    // in all.
    EXPECT_EQ(s.substr(0, tree_.root.size() + 4), tree_.root + "/rsq");
    EXPECT_EQ(s.size(), tree_.root.size() + 9);
    EXPECT_NE(s.substr(s.size() - 5), "XXXXX");
    struct stat st;
    ASSERT_EQ(stat(p, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // "/rsqXXXXX" and its terminator need ten bytes even before the root is counted.
  char small[8];
  EXPECT_EQ(os_mktemp_in(tree_.root.c_str(), "rsqXXXXX", small, sizeof small), nullptr);
  EXPECT_EQ(os_errno, OS_ENAMETOOLONG);
}

TEST_F(Files, PathSearch) {
  tree_.write("d2/cmd.sql", "");
  tree_.write("d3/cmd.sql", "");
  tree_.write("here.sql", "");
  std::filesystem::current_path(tree_.root);
  char out[OS_PATH_MAX];
  // d1 is never created, and both d2 and d3 hold cmd.sql, so the search must pass over the first
  // and stop at the second.
  std::string list = tree_.path("d1") + ":" + tree_.path("d2") + ":" + tree_.path("d3");
  ASSERT_EQ(os_path_search(list.c_str(), "cmd", ".sql", out), 0);
  EXPECT_EQ(std::string(out), tree_.path("d2") + "/");
  // An element that already ends in a slash must not get another one.
  std::string slashed = tree_.path("d3") + "/";
  ASSERT_EQ(os_path_search(slashed.c_str(), "cmd.sql", nullptr, out), 0);
  EXPECT_EQ(std::string(out), slashed);
  ASSERT_EQ(os_path_search(list.c_str(), "here", ".sql", out), 0);
  // The name is tried as given before the list, so a hit in the working directory leaves the
  // prefix empty.
  EXPECT_STREQ(out, "");
  EXPECT_EQ(os_path_search(list.c_str(), "none", ".sql", out), -1);
  ASSERT_EQ(os_path_search(nullptr, "here.sql", nullptr, out), 0);
  // A directory too long to hold the name is skipped, not cut.
  std::string deep = tree_.root + "/" + std::string(OS_PATH_MAX, 'x');
  std::string with_deep = deep + ":" + tree_.path("d3");
  ASSERT_EQ(os_path_search(with_deep.c_str(), "cmd", ".sql", out), 0);
  EXPECT_EQ(std::string(out), tree_.path("d3") + "/");
  // The name alone fills the buffer and leaves no room for the terminator, so it is refused before
  // any probe.
  std::string huge(OS_PATH_MAX, 'n');
  EXPECT_EQ(os_path_search(list.c_str(), huge.c_str(), "", out), -1);
}

std::vector<std::string> listed(const char* suffix, const char* dirs, int* rc) {
  // A null suffix returns before the count is written; -1 then keeps the loop below from running,
  // and freeing the null pointers does nothing.
  int count = -1;
  char** names = nullptr;
  char* block = nullptr;
  *rc = os_list_files(&count, suffix, &names, &block, dirs);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.emplace_back(names[i]);
  std::free(names);
  std::free(block);
  return out;
}

TEST_F(Files, ListFilesAcrossDirectories) {
  std::string long_name(30, 'L');
  tree_.write("cwd/a.sql", "");
  tree_.write("cwd/notes.txt", "");
  tree_.write("cwd/.sql", "");
  tree_.write("q1/a.sql", "");
  tree_.write("q1/B.SQL", "");
  tree_.write("q1/" + long_name + ".sql", "");
  tree_.write("q2/c.Sql", "");
  tree_.write("q2/a.sql", "");
  std::filesystem::create_directories(tree_.path("q2/dir.sql"));
  std::filesystem::current_path(tree_.path("cwd"));
  // The "." in the middle adds no pattern, since the working directory is searched anyway.
  std::string dirs = tree_.path("q1") + ";.;" + tree_.path("q2");
  int rc = 1;
  auto got = listed(".sql", dirs.c_str(), &rc);
  EXPECT_EQ(rc, 0);
  // "a" occurs in three directories but is listed once. The bare ".sql" has no base name and is
  // left out, while the directory dir.sql counts like a file.
  EXPECT_EQ(got, (std::vector<std::string>{"B", long_name, "a", "c", "dir"}));
  EXPECT_EQ(env_status, 0);
  // A null list leaves only the working directory.
  got = listed(".sql", nullptr, &rc);
  EXPECT_EQ(got, (std::vector<std::string>{"a"}));
}

TEST_F(Files, ListFilesFailures) {
  std::filesystem::current_path(tree_.root);
  int rc = 0;
  EXPECT_TRUE(listed(nullptr, nullptr, &rc).empty());
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(env_status, ENV_NULL_ARGUMENT);
  EXPECT_TRUE(listed("", nullptr, &rc).empty());
  EXPECT_EQ(env_status, ENV_LIST_END);
  // Neither directory exists, yet the status is that of an empty result, because a search that
  // cannot start is skipped.
  EXPECT_TRUE(listed(".unl", "nowhere;else", &rc).empty());
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(env_status, ENV_NONE_FOUND);
}

// Swapping the arguments reverses the order, so z, m, k can only come from the installed
// collation.
int reverse_collate(const char* a, const char* b) { return std::strcmp(b, a); }

TEST_F(Files, ListFilesUsesTheCollation) {
  tree_.write("x/m.frm", "");
  tree_.write("x/k.frm", "");
  tree_.write("x/z.frm", "");
  std::filesystem::current_path(tree_.path("x"));
  os_install_upcalls({.collate = reverse_collate});
  int rc = 1;
  auto got = listed(".frm", nullptr, &rc);
  os_test_reset_upcalls();
  EXPECT_EQ(got, (std::vector<std::string>{"z", "m", "k"}));
}

TEST_F(Files, FindFirstNext) {
  tree_.write("f/b.sql", "");
  tree_.write("f/A.sql", "");
  tree_.write("f/c.txt", "");
  std::filesystem::create_directories(tree_.path("f/d.sql"));
  nt_find_data e;
  // The upper-case pattern has to match the lower-case names on disk.
  std::string pattern = tree_.path("f") + "/*.SQL";
  intptr_t h = nt_findfirst(pattern.c_str(), &e);
  ASSERT_NE(h, -1);
  // nt_findfirst has already filled in the first entry, so it is stored before the loop asks for
  // the next.
  std::vector<std::string> names{e.name};
  std::vector<uint32_t> attrs{e.attributes};
  while (nt_findnext(h, &e)) {
    names.emplace_back(e.name);
    attrs.push_back(e.attributes);
  }
  // Tells the normal end of a search from other reasons for a zero return.
  EXPECT_EQ(pw_last_error(), PW_ERROR_NO_MORE_FILES);
  nt_findclose(h);
  EXPECT_EQ(names, (std::vector<std::string>{"A.sql", "b.sql", "d.sql"}));
  // The attributes run parallel to the names; index 2 is d.sql, the directory.
  EXPECT_EQ(attrs[2], PW_FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(nt_findfirst((tree_.path("f") + "/*.unl").c_str(), &e), -1);
  // A directory without a match and a missing directory, checked next, give different codes.
  EXPECT_EQ(pw_last_error(), PW_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(nt_findfirst((tree_.path("none") + "/*").c_str(), &e), -1);
  EXPECT_EQ(pw_last_error(), PW_ERROR_PATH_NOT_FOUND);
  char dir[16];
  // The returned length, 4 for "/etc", leaves out the terminator.
  EXPECT_EQ(os_windows_dir(dir, sizeof dir), 4u);
  EXPECT_STREQ(dir, "/etc");
}

TEST_F(Files, FileExists) {
  std::string p = tree_.write("e", "");
  EXPECT_TRUE(os_file_exists(p.c_str()));
  EXPECT_FALSE(os_file_exists(tree_.path("none").c_str()));
  // A null path answers false without reaching the file_access upcall.
  EXPECT_FALSE(os_file_exists(nullptr));
}

}  // namespace
