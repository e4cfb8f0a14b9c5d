/*
 * Runs the environment calls against a sandboxed registry, seeding a key as text and checking the
 * caller's buffers or a dump of the key afterwards. Each test gets a fresh zeroed record from the
 * heap, which a read may move and the fixture frees at the end. The record tests cover growth for
 * the locale texts, the stop at the first bad field and the deletion of empty fields. The others
 * follow the size-then-read protocol and the exact bytes of the value list.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "oslib/qvrn.h"
#include "platform/pw_testing.h"
#include "platform/platform.h"

namespace {

// The srv1 in this path has to agree with the value the fixture gives ZEZEVEVEZIZIVO.
const char kEnvKey[] = "HKLM\\Software\\Quorvane\\Zentor\\srv1\\Environment";

class QvrnEnv : public ::testing::Test {
 protected:
  RegSandbox reg;
  EnvGuard server{"ZEZEVEVEZIZIVO", "srv1"};
  qvrn_env_record* record = nullptr;
  // 2120 is the fixed size of the record. It comes from calloc because the grow callbacks use
  // realloc and TearDown uses free, and the zeroes make every untouched field an empty text.
  void SetUp() override { record = static_cast<qvrn_env_record*>(std::calloc(1, 2120)); }
  void TearDown() override { std::free(record); }
  void seed(const std::string& values) {
    reg.seed(std::string("QVREG 1\n\n[") + kEnvKey + "]\n" + values);
  }
};

void* grow(void* record, std::size_t size) { return std::realloc(record, size); }

}  // namespace

// With no locale values seeded, a null grow is accepted and the record pointer must not change.
TEST_F(QvrnEnv, ReadWithoutLocalesKeepsTheRecord) {
  seed(
      "\"DBPATH\"=\"/data:/more\"\n\"DBANSIWARN\"=\"y\"\n\"DELIMIDENT\"=\"yes\"\n"
      "\"DBSS3\"=\"8e\"\n");
  qvrn_env_record* before = record;
  ASSERT_EQ(QvrnRegEnv(QVRN_HKEY_LOCAL_MACHINE, 1, &record, nullptr), 0);
  EXPECT_EQ(record, before);
  EXPECT_STREQ(record->dbpath, "/data:/more");
  EXPECT_EQ(record->dbansiwarn[0], 'y');
  EXPECT_STREQ(record->delimident, "yes");
  EXPECT_STREQ(record->dbss3, "8e");
  EXPECT_EQ(record->client_locale, 0);
  EXPECT_EQ(record->db_locale, 0);
}

TEST_F(QvrnEnv, ReadGrowsTheRecordForTheLocaleTexts) {
  seed("\"CLIENT_LOCALE\"=\"en_US.8859-1\"\n\"DBSS2\"=\"8f\"\n");
  std::size_t new_size = 0;
  // The callback must convert to a plain function pointer, so the lambda cannot capture; it
  // reaches new_size through this static pointer.
  static std::size_t* seen;
  seen = &new_size;
  auto counting = [](void* r, std::size_t n) -> void* {
    *seen = n;
    return std::realloc(r, n);
  };
  ASSERT_EQ(QvrnRegEnv(QVRN_HKEY_LOCAL_MACHINE, 1, &record, counting), 0);
  // 2120 for the record, 2 extra bytes, and 13 for the 12 characters of the locale with its NUL.
  EXPECT_EQ(new_size, 2135u);
  EXPECT_EQ(record->client_locale, 2120);
  EXPECT_EQ(record->db_locale, 0);
  EXPECT_STREQ(reinterpret_cast<char*>(record) + 2120, "en_US.8859-1");
  EXPECT_STREQ(record->dbss2, "8f") << "fields after the locales are read too";
  // Without a way to grow the record the read stops instead of overrunning it.
  std::memset(record, 0, 2120);
  // The locale is still seeded, so growth is needed: a null grow gives 87, and one that returns
  // null gives 14.
  EXPECT_EQ(QvrnRegEnv(QVRN_HKEY_LOCAL_MACHINE, 1, &record, nullptr), 87);
  auto failing = [](void*, std::size_t) -> void* { return nullptr; };
  EXPECT_EQ(QvrnRegEnv(QVRN_HKEY_LOCAL_MACHINE, 1, &record, failing), 14);
}

TEST_F(QvrnEnv, OverlongValueStopsTheRead) {
  // dbpath spans bytes 19 to 147, 129 in all, so 128 characters fit with a terminator and 129 do
  // not. DBMONEY comes after DBPATH in the read order and must not be reached.
  seed("\"DBDATE\"=\"DMY4/\"\n\"DBPATH\"=\"" + std::string(129, 'p') + "\"\n\"DBMONEY\"=\"$\"\n");
  std::strcpy(record->dbmoney, "kept");
  EXPECT_EQ(QvrnRegEnv(QVRN_HKEY_LOCAL_MACHINE, 1, &record, grow), 234);
  EXPECT_STREQ(record->dbpath, "");
  EXPECT_STREQ(record->dbmoney, "kept") << "fields after the failure keep their content";
}

TEST_F(QvrnEnv, BadArgumentsAndMissingKey) {
  EXPECT_EQ(QvrnRegEnv(QVRN_HKEY_LOCAL_MACHINE, 3, &record, grow), 87);
  EXPECT_EQ(QvrnRegEnv(QVRN_HKEY_LOCAL_MACHINE, 1, nullptr, grow), 87);
  // Nothing is seeded in this test, so valid arguments end at the missing key with -2.
  EXPECT_EQ(QvrnRegEnv(QVRN_HKEY_LOCAL_MACHINE, 1, &record, grow), -2);
  uint32_t size = 10;
  EXPECT_EQ(QvrnRegGetEnv(QVRN_HKEY_LOCAL_MACHINE, nullptr, nullptr, &size), 87);
  EXPECT_EQ(QvrnRegGetEnv(QVRN_HKEY_LOCAL_MACHINE, "DBDATE", nullptr, nullptr), 87);
  EXPECT_EQ(QvrnRegGetEnv(QVRN_HKEY_LOCAL_MACHINE, "DBDATE", nullptr, &size), -2);
}

// Only four fields are filled, so the seeded DBDATE meets an empty field and disappears. The two
// flag fields arrive as "Y" and "Yes" and are both stored as "y".
TEST_F(QvrnEnv, WriteRoundTripsAndEmptyFieldsDelete) {
  seed("\"DBDATE\"=\"Y4MD-\"\n\"DBLANG\"=\"english\"\n");
  std::strcpy(record->dbpath, "/db");
  record->dbansiwarn[0] = 'Y';
  std::strcpy(record->delimident, "Yes");
  std::strcpy(record->dblang, "german");
  ASSERT_EQ(QvrnRegEnv(QVRN_HKEY_LOCAL_MACHINE, 2, &record, grow), 0);
  std::string dump = reg.dump(kEnvKey);
  EXPECT_EQ(dump.find("DBDATE"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"DBPATH\"=\"/db\""), std::string::npos);
  EXPECT_NE(dump.find("\"DBANSIWARN\"=\"y\""), std::string::npos);
  EXPECT_NE(dump.find("\"DELIMIDENT\"=\"y\""), std::string::npos);
  EXPECT_NE(dump.find("\"DBLANG\"=\"german\""), std::string::npos);
}

TEST_F(QvrnEnv, GetEnvSizesThenReads) {
  seed("\"DBDATE\"=\"DMY4/\"\n");
  uint32_t size = 99;
  ASSERT_EQ(QvrnRegGetEnv(QVRN_HKEY_LOCAL_MACHINE, "DBDATE", nullptr, &size), 0);
  EXPECT_EQ(size, 6u);
  // The size is both input and output, so it is set again before each call.
  size = 99;
  ASSERT_EQ(QvrnRegGetEnv(QVRN_HKEY_LOCAL_MACHINE, "DBMISSING", nullptr, &size), 0);
  EXPECT_EQ(size, 0u);
  char buf[19] = "x";
  size = sizeof buf;
  ASSERT_EQ(QvrnRegGetEnv(QVRN_HKEY_LOCAL_MACHINE, "DBMISSING", buf, &size), 0);
  EXPECT_STREQ(buf, "");
  char small[3];
  size = sizeof small;
  // "DMY4/" needs 6 bytes and has 3; the buffer is left empty, not holding a cut text.
  EXPECT_EQ(QvrnRegGetEnv(QVRN_HKEY_LOCAL_MACHINE, "DBDATE", small, &size), 234);
  EXPECT_STREQ(small, "");
}

TEST_F(QvrnEnv, EnumListsEveryValueAndReportsTheSize) {
  seed("\"DBDATE\"=\"DMY4/\"\n\"DBLANG\"=\"\"\n\"QUORVANEDIR\"=\"/opt/q\"\n");
  // The items take 13, 8 and 19 bytes with their NULs, and the final NUL makes 41. The length is
  // passed because the text contains NULs.
  const std::string want("DBDATE=DMY4/\0DBLANG=\0QUORVANEDIR=/opt/q\0\0", 41);
  uint32_t size = 0, count = 0;
  ASSERT_EQ(QvrnRegGetEnvEnum(QVRN_HKEY_LOCAL_MACHINE, nullptr, &size, &count), 0);
  EXPECT_EQ(size, want.size());
  EXPECT_EQ(count, 3u);
  std::string buf(size, 'x');
  ASSERT_EQ(QvrnRegGetEnvEnum(QVRN_HKEY_LOCAL_MACHINE, buf.data(), &size, &count), 0);
  EXPECT_EQ(buf, want);
  std::string shorter(want.size() - 1, 'x');
  size = static_cast<uint32_t>(shorter.size());
  EXPECT_EQ(QvrnRegGetEnvEnum(QVRN_HKEY_LOCAL_MACHINE, shorter.data(), &size, &count), 234);
  EXPECT_EQ(size, want.size());
  EXPECT_EQ(shorter.substr(0, want.size() - 1), want.substr(0, want.size() - 1))
      << "every item fitted; only the final NUL did not";
  std::string tiny(15, 'x');
  // The first item uses 13 of the 15 bytes and the second needs 8, so copying ends there, while
  // the count still covers all three.
  size = 15;
  EXPECT_EQ(QvrnRegGetEnvEnum(QVRN_HKEY_LOCAL_MACHINE, tiny.data(), &size, &count), 234);
  EXPECT_EQ(tiny.substr(0, 13), std::string("DBDATE=DMY4/\0", 13));
  EXPECT_EQ(count, 3u);
}

TEST_F(QvrnEnv, SetEnvStopsAtATextWithoutEquals) {
  // The second text lacks an equals sign, so DBDATE before it is written and DBMONEY after it is
  // not.
  const char list[] = "DBDATE=DMY4/\0DBLANG\0DBMONEY=$\0";
  EXPECT_EQ(QvrnRegSetEnv(QVRN_HKEY_LOCAL_MACHINE, list, 3), -1);
  std::string dump = reg.dump(kEnvKey);
  EXPECT_NE(dump.find("\"DBDATE\"=\"DMY4/\""), std::string::npos);
  EXPECT_EQ(dump.find("DBMONEY"), std::string::npos);
  EXPECT_EQ(QvrnRegSetEnv(QVRN_HKEY_LOCAL_MACHINE, "DBDATE=\0", 1), 0);
  EXPECT_EQ(reg.dump(kEnvKey).find("DBDATE"), std::string::npos) << "an empty value deletes";
  EXPECT_EQ(QvrnRegSetEnv(QVRN_HKEY_LOCAL_MACHINE, nullptr, 0), 0);
}
