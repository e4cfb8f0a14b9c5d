// The request log and the script lines.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/pw_testing.h"
#include "server/recorder.h"

namespace {

TEST(RequestLog, OneLinePerMessageWithoutValues) {
  qvs_message m;
  m.code = QVS_M_PREPARE;
  // The text holds a real newline, a tab and one backslash; each comes out as two characters, so
  // the message still fills one log line.
  m.text = "create database x\n\twith log \\";
  EXPECT_EQ(qvs_log_line(3, m), "3 2 create database x\\n\\twith log \\\\\n");
  m = qvs_message{};
  m.code = QVS_M_VALUES;
  // The value must not reach the log: only the session and the code are expected.
  m.values = {{0, 0, 0, "secret"}};
  EXPECT_EQ(qvs_log_line(1, m), "1 5\n");
  m = qvs_message{};
  m.code = QVS_M_INFO;
  m.number = 6;
  // The environment stays out as well; only the number follows the code.
  m.env = {{"TZ", "EST5"}};
  EXPECT_EQ(qvs_log_line(1, m), "1 81 6\n");
}

// A message's line, then the lines of a request gathered and written in one
// piece after it (emptied, and nothing more written when empty).
TEST(RequestLog, AppendsToAPrivateFile) {
  TempDir tmp;
  std::string path = tmp.path("log");
  std::string error;
  qvs_request_log* log = qvs_log_open(path, &error);
  ASSERT_NE(log, nullptr) << error;
  qvs_message m;
  m.code = QVS_M_END;
  qvs_log_message(log, 7, m);
  std::string lines = qvs_log_line(2, m);
  m.code = QVS_M_PREPARE;
  m.text = "select 1";
  lines += qvs_log_line(2, m);
  qvs_log_write(log, &lines);
  EXPECT_TRUE(lines.empty());
  qvs_log_write(log, &lines);
  qvs_log_write(nullptr, &lines);
  qvs_log_close(log);
  std::ifstream in(path);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "7 12\n2 12\n2 2 select 1\n");
  // The parent directory does not exist, so the open fails and the message must carry the path.
  EXPECT_EQ(qvs_log_open(tmp.path("no/such/dir"), &error), nullptr);
  EXPECT_NE(error.find("no/such/dir"), std::string::npos);
}

TEST(Script, LinesAndTheirUse) {
  int16_t code = 0;
  std::vector<unsigned char> b;
  ASSERT_TRUE(qvs_script_parse_line("53 0035 0004 372e3130 000c", &code, &b));
  EXPECT_EQ(code, 53);
  EXPECT_EQ(b, (std::vector<unsigned char>{0x00, 0x35, 0x00, 0x04, 0x37, 0x2e, 0x31, 0x30, 0x00,
                                           0x0c}));
  // In order: empty, no blank after the code, no bytes twice, a code without digits, an odd digit
  // count, digits that are not hex, a code above 32767, and a tab where a blank must stand.
  for (const char* bad : {"", "53", "53 ", "x 00", "53 0", "53 zz", "99999 00", "53\t00"})
    EXPECT_FALSE(qvs_script_parse_line(bad, &code, &b)) << bad;

  TempDir tmp;
  std::string path = tmp.path("script");
  std::ofstream(path) << "84 0054 0001 000c\n# a comment\n";
  std::string error;
  qvs_script* s = qvs_script_open(path, &error);
  ASSERT_NE(s, nullptr) << error;
  // The one entry is for 84, so these codes match nothing and it stays queued for the next call.
  EXPECT_FALSE(qvs_script_take(s, {53, 12}, &b));
  ASSERT_TRUE(qvs_script_take(s, {84, 12}, &b));
  EXPECT_EQ(b.size(), 6u);
  // The first take erased the entry, and the comment line never became one.
  EXPECT_FALSE(qvs_script_take(s, {84, 12}, &b));
  // Lines written later are read when needed, a half line once it is whole.
  std::ofstream(path, std::ios::app) << "26 001a 0000 000c\n53 00";
  ASSERT_TRUE(qvs_script_take(s, {26, 12}, &b));
  // "53 00" has no newline yet, so it waits in partial and is not served as a one-byte reply.
  EXPECT_FALSE(qvs_script_take(s, {53, 12}, &b));
  std::ofstream(path, std::ios::app) << "0c\n";
  ASSERT_TRUE(qvs_script_take(s, {53, 12}, &b));
  EXPECT_EQ(b, (std::vector<unsigned char>{0x00, 0x0c}));
  qvs_script_close(s);
  EXPECT_EQ(qvs_script_open(tmp.path("none"), &error), nullptr);
}

}  // namespace
