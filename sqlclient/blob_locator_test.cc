// Locator operations and the files of host type 116, without a peer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "locale/zm.h"
#include "platform/pw_testing.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "values/conversion_testing.h"
#include "values/values.h"

namespace {

// Exercises opening, reading, writing and closing of locators, and the sqli_blobfile calls, with
// no connection involved. A test builds a locator with memory() or named(), or fills one by hand,
// passes it to sqli_loc_open with a direction and a size, and then moves bytes through it.
// Failures show in up to three places: the return value -1, the status in the locator and the code
// in sqli_ca.
class Locators : public ::testing::Test {
 protected:
  void SetUp() override {
    state = sqli_client_state_get();
    sqli_begin_request(state);
  }
  // conv_db_to_client is global and one test points it at the fixture's own converter. Clearing it
  // before the members are destroyed keeps a later test from converting through a dead object.
  void TearDown() override { conv_db_to_client = nullptr; }
  blob_locator memory(int32_t buffer_size, char* buffer = nullptr) {
    blob_locator loc{};
    loc.kind = BLOB_LOC_MEMORY;
    loc.buffer_size = buffer_size;
    loc.buffer = buffer;
    loc.column_type = SQLT_BYTE;
    loc.file_handle = -1;
    return loc;
  }
  blob_locator named(const std::string& path, int32_t flags = 0) {
    blob_locator loc{};
    loc.kind = BLOB_LOC_FILE;
    // file_name points into this one string, so a second call changes the name under an earlier
    // locator. Finish with one named locator before making the next.
    name = path;
    loc.file_name = name.data();
    loc.file_handle = -1;
    loc.column_type = SQLT_BYTE;
    loc.open_flags = flags;
    loc.size = -1;
    return loc;
  }
  sqli_client_state* state = nullptr;
  std::string name;
  TempDir dir;
  // The factor 4 is what turns an announced 1000 bytes into a need for 4000.
  lctest::test_cv expanding{lctest::utf8_to_latin1, 4.0f};
};

TEST_F(Locators, ClientAllocatesTheAnnouncedSize) {
  blob_locator loc = memory(-1);
  ASSERT_EQ(sqli_loc_open(&loc, SQLI_LOC_WRITE, 3000), 0);
  EXPECT_EQ(loc.buffer_size, 3000);
  EXPECT_EQ(loc.allocated & BLOB_ALLOCATED, BLOB_ALLOCATED);
  EXPECT_EQ(loc.open_flags & BLOB_OPEN_MODES, BLOB_OPEN_WRITE);
  // A larger value later replaces the client's buffer; size 0 needs none.
  ASSERT_EQ(sqli_loc_open(&loc, SQLI_LOC_WRITE, 5000), 0);
  EXPECT_EQ(loc.buffer_size, 5000);
  std::free(loc.buffer);
  blob_locator empty = memory(-1);
  ASSERT_EQ(sqli_loc_open(&empty, SQLI_LOC_WRITE, 0), 0);
  EXPECT_EQ(empty.buffer, nullptr);
  EXPECT_EQ(empty.buffer_size, 0);
}

TEST_F(Locators, FixedBufferTooSmallFailsAtOpenWithTheSizeNeeded) {
  char buffer[1000];
  blob_locator loc = memory(1000, buffer);
  EXPECT_EQ(sqli_loc_open(&loc, SQLI_LOC_WRITE, 3000), -1);
  EXPECT_EQ(loc.status, -451);
  EXPECT_EQ(loc.indicator, 3000);
  EXPECT_EQ(sqli_ca.code, -451);
}

TEST_F(Locators, ExpansionOfAnAnnouncedTextSizeIsBounded) {
  conv_db_to_client = expanding.get();
  // Four times INT32_MAX / 2 is 4294967292 and four times INT32_MAX is 8589934588. Neither fits an
  // int32_t, so a product taken in 32 bits would wrap and could pass for a small size.
  struct {
    int32_t buffer_size;
    int32_t size;
    int32_t status;
  } cases[] = {
      {-1, 1000, 0},              // 4000 bytes allocated
      {-1, INT32_MAX / 2, -465},  // past the client's limit
      {-1, INT32_MAX, -465},      // past 32 bits
      {1000, 300, -451},          // the caller's buffer holds 1000 < 1200
  };
  for (const auto& c : cases) {
    char own[1000];
    blob_locator loc = memory(c.buffer_size, c.buffer_size > 0 ? own : nullptr);
    loc.column_type = SQLT_TEXT;
    EXPECT_EQ(sqli_loc_open(&loc, SQLI_LOC_WRITE, c.size), c.status ? -1 : 0) << c.size;
    EXPECT_EQ(loc.status, c.status) << c.size;
    if (c.status == 0) {
      EXPECT_EQ(loc.buffer_size, 4000);
    }
    if (c.status == -451) {
      EXPECT_EQ(loc.indicator, 1200);
    }
    // The flag, not the status, decides the free: `own` lives on the stack and must not reach it.
    if (loc.allocated & BLOB_ALLOCATED) std::free(loc.buffer);
  }
}

TEST_F(Locators, MemoryWriteChecksTheRoomLeft) {
  char buffer[10];
  blob_locator loc = memory(10, buffer);
  ASSERT_EQ(sqli_loc_open(&loc, SQLI_LOC_WRITE, 10), 0);
  loc.size = -1;  // whatever the size says, the buffer bounds the writes
  EXPECT_EQ(sqli_loc_write(&loc, "abcdefgh", 8), 0);
  // Eight bytes are in and 3 more would make 11 in a buffer of 10. The write is refused as a
  // whole, so transferred stays at 8 and the next 2 bytes still fit exactly.
  EXPECT_EQ(sqli_loc_write(&loc, "ijk", 3), -1);
  EXPECT_EQ(loc.status, -451);
  EXPECT_EQ(loc.transferred, 8);
  EXPECT_EQ(sqli_loc_write(&loc, "ij", 2), 0);
  EXPECT_EQ(std::string(buffer, 10), "abcdefghij");
}

TEST_F(Locators, ReadStopsAtTheSize) {
  char text[] = "0123456789";
  blob_locator loc = memory(10, text);
  // The buffer holds 10 bytes but the value ends at 7, so reads of 5 return 5, then 2, then 0. A
  // successful read of 0 bytes is the end of the value, which is how send_pieces knows to stop.
  loc.size = 7;
  ASSERT_EQ(sqli_loc_open(&loc, SQLI_LOC_READ, 7), 0);
  char out[16];
  int32_t got = -1;
  ASSERT_EQ(sqli_loc_read(&loc, out, 5, &got), 0);
  EXPECT_EQ(got, 5);
  ASSERT_EQ(sqli_loc_read(&loc, out + 5, 5, &got), 0);
  EXPECT_EQ(got, 2);
  ASSERT_EQ(sqli_loc_read(&loc, out, 5, &got), 0);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(sqli_loc_close(&loc), 0);
  EXPECT_EQ(loc.size, 7);
}

TEST_F(Locators, BadKindsAndSizes) {
  blob_locator loc = memory(-1);
  loc.kind = 5;
  EXPECT_EQ(sqli_loc_open(&loc, SQLI_LOC_READ, 0), -1);
  EXPECT_EQ(loc.status, -450);
  EXPECT_EQ(sqli_loc_write(&loc, "x", 1), -1);
  EXPECT_EQ(loc.status, -450);
  blob_locator file = named(dir.path("never"));
  // A size of -1 stands for an unknown length and is accepted, but -2 is refused.
  EXPECT_EQ(sqli_loc_open(&file, SQLI_LOC_WRITE, -2), -1);
  EXPECT_EQ(file.status, -451);
  EXPECT_NE(access(dir.path("never").c_str(), F_OK), 0);  // nothing made on a bad size
  blob_locator unnamed = named("   ");
  EXPECT_EQ(sqli_loc_open(&unnamed, SQLI_LOC_READ, -1), -1);
  EXPECT_EQ(unnamed.status, -461);
}

// Without the truncation, writing "new" over "old contents" would leave "new contents".
TEST_F(Locators, NamedFileIsCreatedPrivateOrTruncated) {
  std::string path = dir.write("v", "old contents");
  chmod(path.c_str(), 0644);
  blob_locator loc = named(path + "   ");  // trailing blanks are not part of the name
  ASSERT_EQ(sqli_loc_open(&loc, SQLI_LOC_WRITE, 3), 0);
  ASSERT_EQ(sqli_loc_write(&loc, "new", 3), 0);
  ASSERT_EQ(sqli_loc_close(&loc), 0);
  EXPECT_EQ(loc.file_handle, -1);
  EXPECT_EQ(pwtest::read_file(path), "new");
  std::string fresh = dir.path("fresh");
  blob_locator made = named(fresh);
  ASSERT_EQ(sqli_loc_open(&made, SQLI_LOC_WRITE, 0), 0);
  ASSERT_EQ(sqli_loc_close(&made), 0);
  struct stat st;
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  // 0600 has no group or other bits, so a usual umask takes nothing from it and the mode can be
  // compared exactly.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Locators, AppendKeepsTheFileAndCreatesAMissingOne) {
  std::string path = dir.write("a", "head:");
  blob_locator loc = named(path, BLOB_OPEN_APPEND);
  ASSERT_EQ(sqli_loc_open(&loc, SQLI_LOC_WRITE, 4), 0);
  EXPECT_EQ(loc.file_position, 5);
  ASSERT_EQ(sqli_loc_write(&loc, "tail", 4), 0);
  ASSERT_EQ(sqli_loc_close(&loc), 0);
  EXPECT_EQ(pwtest::read_file(path), "head:tail");
  std::string missing = dir.path("m");
  blob_locator made = named(missing, BLOB_OPEN_APPEND);
  ASSERT_EQ(sqli_loc_open(&made, SQLI_LOC_WRITE, 2), 0);
  ASSERT_EQ(sqli_loc_write(&made, "ok", 2), 0);
  ASSERT_EQ(sqli_loc_close(&made), 0);
  EXPECT_EQ(pwtest::read_file(missing), "ok");
}

TEST_F(Locators, SymbolicLinksAreNeverFollowed) {
  std::string target = dir.write("target", "keep");
  std::string link = dir.path("link");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  CapturedFd err(2);
  // Flags 0 would truncate and append would add, so both ways of writing are tried against the
  // file behind the link.
  for (int32_t flags : {0, BLOB_OPEN_APPEND}) {
    blob_locator loc = named(link, flags);
    EXPECT_EQ(sqli_loc_open(&loc, SQLI_LOC_WRITE, 0), -1);
    EXPECT_EQ(loc.status, -461);
  }
  EXPECT_EQ(sqli_blobfile_open(link.c_str(), 0, 0), -1);
  EXPECT_EQ(sqli_ca.code, -461);
  err.finish();
  EXPECT_EQ(pwtest::read_file(target), "keep");
}

TEST_F(Locators, OpenFileAppendsAtItsEnd) {
  std::string path = dir.write("o", "abc");
  // The descriptor is not in O_APPEND mode and starts at offset 0. The open must move it to offset
  // 3, or "de" would overwrite the start and leave "dec".
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  blob_locator loc{};
  loc.kind = BLOB_LOC_OPEN_FILE;
  loc.file_handle = fd;
  loc.open_flags = BLOB_OPEN_APPEND;
  loc.size = -1;
  ASSERT_EQ(sqli_loc_open(&loc, SQLI_LOC_WRITE, -1), 0);
  EXPECT_EQ(loc.file_position, 3);
  ASSERT_EQ(sqli_loc_write(&loc, "de", 2), 0);
  ASSERT_EQ(sqli_loc_close(&loc), 0);
  close(fd);
  EXPECT_EQ(pwtest::read_file(path), "abcde");
}

// Locator callbacks are plain function pointers, so the lambdas given to them cannot capture. The
// test hangs this record on the locator's buffer field and log_of gets it back.
struct callback_log {
  int32_t open_result = 0;
  int32_t write_result = -1;  // -1: all bytes
  std::string written;
};
callback_log* log_of(blob_locator* loc) { return reinterpret_cast<callback_log*>(loc->buffer); }

TEST_F(Locators, CallbackFailuresKeepTheirResultAsTheOsError) {
  callback_log log;
  blob_locator loc{};
  loc.kind = BLOB_LOC_CALLBACKS;
  loc.buffer = reinterpret_cast<char*>(&log);
  loc.size = -1;
  loc.open_cb = [](blob_locator* l, int32_t, int32_t) { return log_of(l)->open_result; };
  loc.write_cb = [](blob_locator* l, const char* data, int32_t n) {
    callback_log* g = log_of(l);
    int32_t put = g->write_result < 0 ? n : std::min(n, g->write_result);
    g->written.append(data, static_cast<size_t>(put));
    return put;
  };
  log.open_result = -17;
  EXPECT_EQ(sqli_loc_open(&loc, SQLI_LOC_WRITE, 5), -1);
  EXPECT_EQ(loc.status, -452);
  EXPECT_EQ(sqli_ca.errd[1], -17);
  log.open_result = 0;
  ASSERT_EQ(sqli_loc_open(&loc, SQLI_LOC_WRITE, 5), 0);
  EXPECT_EQ(sqli_loc_write(&loc, "abc", 3), 0);
  log.write_result = 1;  // a short write is a failed write
  // The callback takes 1 of the 2 bytes, so the log ends as "abcd" while transferred stays at 3: a
  // failed write counts nothing.
  EXPECT_EQ(sqli_loc_write(&loc, "de", 2), -1);
  EXPECT_EQ(loc.status, -455);
  EXPECT_EQ(loc.transferred, 3);
  loc.close_cb = [](blob_locator*) { return -3; };
  EXPECT_EQ(sqli_loc_close(&loc), -1);
  EXPECT_EQ(loc.status, -453);
}

TEST_F(Locators, FileNamesOfHostType116) {
  EXPECT_EQ(sqli_blobfile_open("    ", 4, 1), -1);
  EXPECT_EQ(sqli_ca.code, -466);
  std::string longer(129, 'x');
  // A length of 0 means the name ends at its terminator. 129 characters are past the longest name
  // taken.
  EXPECT_EQ(sqli_blobfile_open(longer.c_str(), 0, 1), -1);
  EXPECT_EQ(sqli_ca.code, -466);
  std::string path = dir.path("h");
  std::string padded = path + std::string(8, ' ');  // a blank-filled host variable
  // The last argument is 0 to write and 1 to read. Reopening by the unpadded path below shows that
  // the blanks were dropped from the name created here.
  int h = sqli_blobfile_open(padded.c_str(), static_cast<int32_t>(padded.size()), 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(sqli_blobfile_write(h, "12345", 5), 0);
  EXPECT_EQ(sqli_blobfile_close(h), 0);
  h = sqli_blobfile_open(path.c_str(), 0, 1);
  ASSERT_GE(h, 0);
  char out[8];
  EXPECT_EQ(sqli_blobfile_read(h, out, 8), 5);
  EXPECT_EQ(sqli_blobfile_close(h), 0);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Four bytes go in and two come out, with the unfinished C3 handed back in carry for the caller to
// put before its next piece. The byte FF cannot begin a UTF-8 character, so it is an error and is
// not carried.
TEST(PieceConversion, IncompleteCharacterIsCarried) {
  lctest::test_cv cv{lctest::utf8_to_latin1, 1.0f};
  char out[SQLI_BLOB_CONVERTED_MAX];
  char carry[SQLI_BLOB_CARRY_MAX];
  int32_t n = -1, carried = -1;
  // "a", U+00E9 as C3 A9, then the first byte of another.
  ASSERT_EQ(sqli_convert_piece(cv.get(), "a\xC3\xA9\xC3", 4, out, &n, carry, &carried), 0);
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "a\xE9");
  ASSERT_EQ(carried, 1);
  EXPECT_EQ(static_cast<unsigned char>(carry[0]), 0xC3);
  EXPECT_EQ(sqli_convert_piece(cv.get(), "\xFF\x41", 2, out, &n, carry, &carried), -1);
}

}  // namespace
