/*
 * Checks the SQLIDEBUG trace by running real stream calls over the loopback association and
 * comparing the trace files, or captured standard error, with the expected bytes. The fixture
 * gives each test a fresh directory, an open stream and a cleared connected flag; a test then sets
 * the variable, starts the trace and moves data. Trace state belongs to the process, so it has to
 * be ended before another start on the same thread can take effect. Expected file names carry the
 * thread id, and expected text carries the association handle.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "oslib/oslib.h"
#include "platform/byteorder.h"
#include "platform/platform.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqli_testing.h"
#include "sqlclient/trace.h"
#include "sqlclient/wire.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Uses the same conversion and format as the text dump, so the results can be compared as strings.
std::string handle_text(const void* p) {
  char b[32];
  std::snprintf(b, sizeof b, "%#lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
  return b;
}

class TraceTest : public ::testing::Test {
 protected:
  // The loopback must be installed before the stream is opened. With the connected flag at 0, sent
  // data is labelled S->C unless a test sets the flag.
  void SetUp() override {
    char tmpl[] = "/tmp/trace_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    tid = pw_thread_id();
    sqli_test_set_connected(0);
    loopback_install();
    ASSERT_EQ(loopback_open_stream(&s), 0);
    ASSERT_NE(sqli_client_state_get(), nullptr);
  }
  // Ends the trace first, which closes the files before their directory is removed. Clearing the
  // variable keeps a later context from starting a trace by itself.
  void TearDown() override {
    sqli_trace_end();
    unsetenv("SQLIDEBUG");
    loopback_uninstall();
    sqli_test_set_connected(0);
    fs::remove_all(dir);
  }
  // Overwrites any earlier value, so one test can go through several.
  void start(const std::string& value) {
    setenv("SQLIDEBUG", value.c_str(), 1);
    sqli_trace_start();
  }
  // Gives the name the trace builds: trc and thread 100 make trc_100. Applied to a first file's
  // name, it gives the name of a second thread's file.
  std::string thread_file(const std::string& name, int32_t id) {
    return name + "_" + std::to_string(id);
  }

  std::string dir;
  int32_t tid = 0;
  sqli_stream s{};
};

TEST_F(TraceTest, ValueFormsChooseModeAndFile) {
  struct form_case {
    std::string value;
    int32_t mode;
    std::string file;  // relative to dir; empty: none
  };
  const form_case cases[] = {
      {"1:" + dir + "/trc", SQLI_TRACE_TEXT, "trc"},
      {"1" + dir + "/plain", SQLI_TRACE_TEXT, "plain"},
      {"2:" + dir + "/bin", SQLI_TRACE_BINARY, "bin"},
  };
  for (const form_case& c : cases) {
    SCOPED_TRACE(c.value);
    start(c.value);
    EXPECT_EQ(sqli_trace_mode, c.mode);
    std::string path = thread_file(dir + "/" + c.file, tid);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Only the owner may read or write the trace.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Needed between the cases: while this thread has a table entry, the next start returns
    // without reading the new mode or name into the trace.
    sqli_trace_end();
  }
}

// The first three values choose binary mode but lack the colon or the name and are reported. An
// unknown digit and an empty value are ignored without a message. The empty directory at the end
// shows that no file was created along the way.
TEST_F(TraceTest, BadValuesTraceNothing) {
  struct bad_case {
    std::string value;
    std::string message;
  };
  const bad_case cases[] = {
      {"2", "Invalid syntax for SQLIDEBUG environment variable.\n"},
      {"2:", "Invalid syntax for SQLIDEBUG environment variable.\n"},
      {"2" + dir + "/x", "Invalid syntax for SQLIDEBUG environment variable.\n"},
      {"3:" + dir + "/x", ""},
      {"", ""},
  };
  for (const bad_case& c : cases) {
    testing::internal::CaptureStderr();
    start(c.value);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.value;
    EXPECT_EQ(sqli_trace_mode, SQLI_TRACE_OFF);
  }
  EXPECT_TRUE(fs::is_empty(dir));
}

// The directory in the name does not exist, so the open fails and binary mode falls back to no
// tracing.
TEST_F(TraceTest, UnopenableBinaryFileSwitchesTracingOff) {
  testing::internal::CaptureStderr();
  start("2:/nodir/f");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "SQLIDEBUG: Can't open file /nodir/f_" + std::to_string(tid) + ".\n");
  EXPECT_EQ(sqli_trace_mode, SQLI_TRACE_OFF);
}

// A file planted where the thread's trace goes is neither followed nor
// written: a symbolic link, or (as root) another user's file.
TEST_F(TraceTest, FileLeftInTheTracesPlaceIsNotWritten) {
  const std::string target = dir + "/target";
  std::ofstream(target) << "keep";
  // Writable by everyone, so that file permissions cannot be what keeps the target unchanged.
  ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
  const std::string link_name = dir + "/viaLink";
  ASSERT_EQ(::symlink(target.c_str(), thread_file(link_name, tid).c_str()), 0);
  std::string names[] = {link_name, dir + "/others"};
  // Giving a file to another user needs root, so this half of the test runs only then.
  if (::geteuid() == 0) {
    std::ofstream(thread_file(names[1], tid)) << "keep";
    ASSERT_EQ(::chown(thread_file(names[1], tid).c_str(), 65534, 65534), 0);
  }
  for (const std::string& name : names) {
    if (name == names[1] && ::geteuid() != 0) continue;
    testing::internal::CaptureStderr();
    start("2:" + name);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "SQLIDEBUG: Can't open file " + name + "_" + std::to_string(tid) + ".\n");
    EXPECT_EQ(sqli_trace_mode, SQLI_TRACE_OFF);
    // Clears the stderr fallback left by the failed open before the next name is tried.
    sqli_trace_end();
  }
  EXPECT_EQ(read_file(target), "keep");
  if (::geteuid() == 0) {
    EXPECT_EQ(read_file(thread_file(names[1], tid)), "keep");
  }
}

// The 70 letters alone exceed the limit of 63, so the name is refused before any open. The message
// still shows the full name because it is printed from the original parts, not from the cut
// buffer.
TEST_F(TraceTest, TooLongFileNameIsRefused) {
  std::string name = dir + "/" + std::string(70, 'n');
  testing::internal::CaptureStderr();
  start("2:" + name);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "SQLIDEBUG: Can't open file " + name + "_" + std::to_string(tid) + ".\n");
  EXPECT_EQ(sqli_trace_mode, SQLI_TRACE_OFF);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(TraceTest, UnopenableTextFileDumpsToStandardError) {
  start("1:/nodir/f");
  EXPECT_EQ(sqli_trace_mode, SQLI_TRACE_TEXT);
  // Capturing starts after the trace does, so only the record is compared. In text mode the failed
  // open itself prints nothing.
  testing::internal::CaptureStderr();
  sqli_put_short(0x0102, &s);
  sqli_flush(&s);
  std::string out = testing::internal::GetCapturedStderr();
  // The short goes out high byte first, as 1 and 2. The label is S->C because the connected flag
  // is 0.
  EXPECT_EQ(out, "\r\n S->C (" + handle_text(s.ctl.assoc) + ") 2\r\n   1   2");
}

TEST_F(TraceTest, TextDumpOfASendAndAReceive) {
  start("1:" + dir + "/trc");
  sqli_test_set_connected(1);
  // Sends the 20 bytes 0xE6 to 0xF9, enough to cross the 16-byte line of the dump.
  for (int i = 0; i < 20; ++i) sqli_put_byte(i + 0xF0 - 10, &s);
  ASSERT_EQ(sqli_flush(&s), 0);
  loopback_reply({'a', 'b', 'c'});
  // Reading one byte makes the stream receive the whole reply, so the record shows all 3 bytes.
  sqli_get_byte(&s);
  std::string h = handle_text(s.ctl.assoc);
  std::string expected = "\r\n C->S (" + h + ") 20\r\n";
  for (int i = 0; i < 20; ++i) {
    char b[8];
    std::snprintf(b, sizeof b, "  %2x", i + 0xF0 - 10);
    expected += b;
    // A break follows the 16th byte only; the last, shorter line of 4 bytes has none.
    if (i == 15) expected += "\r\n";
  }
  // Received records have two blanks before the length, sent ones have one.
  expected += "\r\n S->C (" + h + ")  3\r\n  61  62  63";
  EXPECT_EQ(read_file(thread_file(dir + "/trc", tid)), expected);
}

// The same send and receive as a connected client would do, but with the flag at 0: both labels
// are reversed.
TEST_F(TraceTest, LabelsFollowTheConnectedFlag) {
  start("1:" + dir + "/trc");
  sqli_put_byte(7, &s);
  sqli_flush(&s);
  loopback_reply({9});
  sqli_get_byte(&s);
  std::string h = handle_text(s.ctl.assoc);
  EXPECT_EQ(read_file(thread_file(dir + "/trc", tid)),
            "\r\n S->C (" + h + ") 1\r\n   7\r\n C->S (" + h + ")  1\r\n   9");
}

TEST_F(TraceTest, BinaryHeaderAndRecords) {
  start("2:" + dir + "/bin");
  sqli_test_set_connected(1);
  sqli_put_int(0x0A0B0C0D, &s);
  std::time_t before = std::time(nullptr);
  ASSERT_EQ(sqli_flush(&s), 0);
  loopback_reply({0x55, 0x66});
  sqli_get_short(&s);
  std::string f = read_file(thread_file(dir + "/bin", tid));
  // File header 8, then a 14-byte head with 4 data bytes for the send and another head with 2 for
  // the receive: 42 in total.
  ASSERT_EQ(f.size(), 8u + 14 + 4 + 14 + 2);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(f.data());
  EXPECT_EQ(f.substr(0, 4), "SQLI");
  EXPECT_EQ(bo::get_be32(p + 4), 1u);
  p += 8;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 2), "CS");
  EXPECT_EQ(bo::get_be32(p + 2), 4u);
  uint64_t bits = bo::get_le64(p + 6);
  double when;
  std::memcpy(&when, &bits, sizeof when);
  // The recorded time has whole seconds; one second of slack on both sides allows for a clock tick
  // during the test.
  EXPECT_GE(when, static_cast<double>(before) - 1);
  EXPECT_LE(when, static_cast<double>(std::time(nullptr)) + 1);
  EXPECT_EQ(byte_vector(p + 14, p + 18), (byte_vector{0x0A, 0x0B, 0x0C, 0x0D}));
  // Skips the first record: 14 bytes of head and 4 of data.
  p += 18;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 2), "SC");
  EXPECT_EQ(bo::get_be32(p + 2), 2u);
  EXPECT_EQ(byte_vector(p + 14, p + 16), (byte_vector{0x55, 0x66}));
}

TEST_F(TraceTest, EmptySendWritesNoRecord) {
  start("2:" + dir + "/bin");
  ASSERT_EQ(sqli_flush(&s), 0);
  // A length of 0 is dropped before the data pointer is used, so null is fine here. Only the
  // 8-byte file header remains.
  sqli_trace_send(nullptr, 0, nullptr, &s);
  EXPECT_EQ(read_file(thread_file(dir + "/bin", tid)).size(), 8u);
}

// The new thread's first record puts a switch record in the first file and its data in a file of
// its own. When the main thread writes again, its existing entry is found, so its record follows
// in the first file without another switch record.
TEST_F(TraceTest, SecondThreadGetsItsOwnFileAfterASwitchRecord) {
  start("1:" + dir + "/trc");
  std::string first = thread_file(dir + "/trc", tid);
  int32_t other = 0;
  std::thread t([&] {
    other = pw_thread_id();
    const unsigned char data[2] = {0xAA, 0xBB};
    sqli_trace_send(data, 2, nullptr, &s);
  });
  // Joining first fixes the order of the records and makes other readable here.
  t.join();
  const unsigned char mine[1] = {0x01};
  sqli_trace_send(mine, 1, nullptr, &s);
  std::string h = handle_text(s.ctl.assoc);
  EXPECT_EQ(read_file(first), "\r\n C->F FORKED PROCESS PID " + std::to_string(other) +
                                  "\r\n\r\n S->C (" + h + ") 1\r\n   1");
  EXPECT_EQ(read_file(thread_file(first, other)), "\r\n S->C (" + h + ") 2\r\n  aa  bb");
}

TEST_F(TraceTest, BinarySwitchRecordCarriesTheNewThreadId) {
  start("2:" + dir + "/bin");
  sqli_test_set_connected(1);
  int32_t other = 0;
  std::thread t([&] {
    other = pw_thread_id();
    const unsigned char data[1] = {0x42};
    sqli_trace_recv(1, data, nullptr, &s);
  });
  t.join();
  std::string first = thread_file(dir + "/bin", tid);
  std::string f = read_file(first);
  // The first file holds just its header and the 6-byte switch record; the received byte goes to
  // the second file.
  ASSERT_EQ(f.size(), 8u + 6);
  EXPECT_EQ(f.substr(8, 2), "SF");
  // The thread id starts at offset 10: 8 bytes of file header and the 2 letters.
  EXPECT_EQ(bo::get_be32(reinterpret_cast<const unsigned char*>(f.data()) + 10),
            static_cast<uint32_t>(other));
  std::string second = read_file(thread_file(first, other));
  // The second file has its own 8-byte header before the 14-byte head and the single data byte.
  ASSERT_EQ(second.size(), 8u + 14 + 1);
  EXPECT_EQ(second.substr(8, 2), "SC");
}

TEST_F(TraceTest, StartingAgainOnTheSameThreadKeepsItsFile) {
  start("1:" + dir + "/trc");
  const unsigned char data[1] = {0x05};
  sqli_trace_send(data, 1, nullptr, &s);
  // The thread already has an entry, so this returns early. Opening the file again would put the
  // earlier record at risk; the comparison shows it is still there, once.
  sqli_trace_start();
  std::string path = thread_file(dir + "/trc", tid);
  EXPECT_EQ(read_file(path), "\r\n S->C (" + handle_text(s.ctl.assoc) + ") 1\r\n   5");
}

}  // namespace
