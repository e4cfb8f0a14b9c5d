/*
 * Exercises the file locators end to end: picking the BYTE and TEXT columns out of a descriptor
 * area, creating their files under DBTEMP, and removing them again. The file tests point DBTEMP at
 * a directory through an EnvGuard, then run create and remove over a blob_files, which holds both
 * the locators and the name area their file names point into. They check results against the real
 * file system with lstat, fstat and access. Failure cases also check what a refused call leaves
 * untouched.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/pw_testing.h"
#include "values/msg_testing.h"
#include "values/values.h"

namespace {

// A descriptor entry as the client lays it out: the type word first.
struct fake_entry {
  // Must stay the first member: setup reads a type at the start of each entry and steps by the
  // entry size, here sizeof(fake_entry).
  int16_t type;
  int16_t length;
  void* data;
  int32_t pad[4];
};

TEST(BlobLocators, SetupTakesByteAndTextColumnsInOrder) {
  fake_entry entries[5] = {};
  entries[0].type = SQLT_INTEGER;
  entries[1].type = SQLT_TEXT | 0x100;
  entries[2].type = SQLT_CHAR;
  entries[3].type = SQLT_BYTE;
  entries[4].type = SQLT_TEXT;
  blob_locator locs[3];
  // The fill pattern makes a write to the third locator visible.
  std::memset(locs, 0x5a, sizeof locs);
  // Three entries qualify but count is 2, so the scan stops after entries 1 and 3 and entry 4 gets
  // no locator.
  EXPECT_EQ(blob_locators_setup(locs, 2, &entries[0].type, 5, sizeof(fake_entry)), 2);
  // The type is masked only to decide whether it is a blob; the locator keeps the whole word,
  // extra bit included.
  EXPECT_EQ(locs[0].column_type, SQLT_TEXT | 0x100);
  EXPECT_EQ(locs[1].column_type, SQLT_BYTE);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(locs[i].kind, BLOB_LOC_FILE);
    EXPECT_EQ(locs[i].file_name, nullptr);
    EXPECT_EQ(locs[i].indicator, 0);
    EXPECT_EQ(locs[i].size, -1);
    EXPECT_EQ(locs[i].open_flags, 3);
  }
  EXPECT_EQ(locs[2].kind, 0x5a5a);  // past count: untouched
}

TEST(BlobLocators, NullFormSetsTheIndicator) {
  blob_locator loc{};
  ASSERT_EQ(value_set_null(HOST_LOCATOR, &loc, sizeof loc), 0);
  EXPECT_EQ(loc.indicator, -1);
}

// Must outlive any use of its locators' file names, which point into area. Handles start at -1
// because 0 is a valid descriptor that blob_temp_remove would close.
struct blob_files {
  std::vector<blob_locator> locs;
  std::vector<char> area;
  explicit blob_files(int n) : locs(n), area(n * BLOB_NAME_SLOT) {
    for (blob_locator& l : locs) l.file_handle = -1;
  }
};

TEST(BlobTempFiles, PrivateUniqueFilesUnderDbtemp) {
  msgtest::temp_dir dir;
  EnvGuard env("DBTEMP", dir.path.c_str());
  blob_files f(3);
  ASSERT_EQ(blob_temp_create(f.locs.data(), 3, f.area.data()), 0);
  for (int i = 0; i < 3; ++i) {
    const blob_locator& l = f.locs[i];
    ASSERT_EQ(l.file_name, f.area.data() + i * BLOB_NAME_SLOT);
    std::string name = l.file_name;
    ASSERT_EQ(name.rfind(dir.path + "/tmp", 0), 0u) << name;
    // The tail is 12 characters: "/tmp", three letters and five digits.
    EXPECT_EQ(name.size(), dir.path.size() + 12);
    struct stat st;
    ASSERT_EQ(lstat(l.file_name, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    // The kept descriptor is the file itself.
    struct stat fst;
    ASSERT_EQ(fstat(l.file_handle, &fst), 0);
    EXPECT_EQ(fst.st_ino, st.st_ino);
    for (int j = 0; j < i; ++j) EXPECT_STRNE(l.file_name, f.locs[j].file_name);
  }
  blob_temp_remove(3, f.locs.data());
  for (int i = 0; i < 3; ++i) {
    // Removal leaves file_name set, so the name can still be used to check that the file is gone.
    EXPECT_NE(access(f.locs[i].file_name, F_OK), 0);
    EXPECT_EQ(f.locs[i].file_handle, -1);
  }
}

TEST(BlobTempFiles, DefaultDirectoryIsTmp) {
  EnvGuard env("DBTEMP", nullptr);
  blob_files f(1);
  ASSERT_EQ(blob_temp_create(f.locs.data(), 1, f.area.data()), 0);
  EXPECT_EQ(std::string(f.locs[0].file_name).rfind("/tmp/tmp", 0), 0u);
  blob_temp_remove(1, f.locs.data());
}

TEST(BlobTempFiles, DbtempLongerThanTheNameSlotIsRefused) {
  msgtest::temp_dir dir;
  // 116 is the 129-byte slot less the NUL and the 12-character tail. The subtraction needs a
  // temporary path shorter than 116 characters.
  std::string at_limit = dir.path + "/" + std::string(116 - dir.path.size() - 1, 'd');
  ASSERT_EQ(at_limit.size(), 116u);
  ASSERT_EQ(mkdir(at_limit.c_str(), 0700), 0);
  {
    EnvGuard env("DBTEMP", at_limit.c_str());
    blob_files f(1);
    ASSERT_EQ(blob_temp_create(f.locs.data(), 1, f.area.data()), 0);
    // 116 + 12 = 128 characters, which with the NUL fill the slot exactly.
    EXPECT_EQ(std::strlen(f.locs[0].file_name), 128u);
    blob_temp_remove(1, f.locs.data());
  }
  // The extra slash still names the existing directory, so length alone, now 117, causes the
  // refusal.
  std::string too_long = at_limit + "/";
  EnvGuard env("DBTEMP", too_long.c_str());
  blob_files f(1);
  // The length is checked before a name is written, so the fill must survive.
  std::memset(f.area.data(), 'q', f.area.size());
  EXPECT_EQ(blob_temp_create(f.locs.data(), 1, f.area.data()), -1);
  EXPECT_EQ(f.area[0], 'q');
  // Succeeds only on an empty directory, which the removal in the block above provides.
  rmdir(at_limit.c_str());
}

TEST(BlobTempFiles, AMissingDirectoryFails) {
  msgtest::temp_dir dir;
  std::string missing = dir.path + "/none";
  EnvGuard env("DBTEMP", missing.c_str());
  blob_files f(2);
  // A missing directory gives an error other than EEXIST, so creation gives up at the first
  // attempt, before it stores anything in the locator.
  EXPECT_EQ(blob_temp_create(f.locs.data(), 2, f.area.data()), -1);
  EXPECT_EQ(f.locs[0].file_name, nullptr);
  EXPECT_EQ(f.locs[0].file_handle, -1);
}

TEST(BlobTempFiles, PlantedSymlinksAreNeverFollowed) {
  // Every name of this thread's pattern is taken by a link to a victim; the
  // creation must keep trying other names and leave the victim alone.
  msgtest::temp_dir dir;
  std::string victim = dir.path + "/victim";
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // any link points to it.
  std::ofstream(victim) << "keep";
  EnvGuard env("DBTEMP", dir.path.c_str());
  blob_files probe(1);
  ASSERT_EQ(blob_temp_create(probe.locs.data(), 1, probe.area.data()), 0);
  std::string first = probe.locs[0].file_name;
  blob_temp_remove(1, probe.locs.data());
  // The last five characters come from the thread number, so later names made by this thread end
  // in the same digits.
  std::string digits = first.substr(first.size() - 5);
  int planted = 0;
  // Two letters vary and the third stays 'a', which gives 26 * 26 = 676 links.
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) {
      std::string name = dir.path + "/tmp" + a + b + "a" + digits;
      planted += symlink(victim.c_str(), name.c_str()) == 0;
    }
  }
  ASSERT_EQ(planted, 26 * 26);
  blob_files f(4);
  ASSERT_EQ(blob_temp_create(f.locs.data(), 4, f.area.data()), 0);
  for (const blob_locator& l : f.locs) {
    struct stat st;
    ASSERT_EQ(lstat(l.file_name, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Had a link been followed, this byte would land in the victim and change the content read
    // below.
    EXPECT_NE(write(l.file_handle, "x", 1), -1);
  }
  blob_temp_remove(4, f.locs.data());
  std::ifstream in(victim);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "keep");
}

}  // namespace
