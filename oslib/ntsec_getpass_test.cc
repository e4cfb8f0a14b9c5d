/*
 * Tests the password prompt on a pseudo-terminal, with a forked child reading the password and the
 * parent playing the user. The parent waits for the prompt, types the keys and collects what the
 * screen shows, while the child sends the password it got back through a pipe. So the tests can
 * compare the password with what was visible.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "oslib/oslib.h"

namespace {

// Reads what the terminal shows until `until` appears or the child closes it.
std::string read_screen(int master, const std::string& until) {
  std::string seen;
  while (seen.find(until) == std::string::npos) {
    pollfd p{master, POLLIN, 0};
    // Ten seconds without output end the wait, so a stuck child gives a failed check and no
    // endless loop.
    if (poll(&p, 1, 10000) <= 0) break;
    char buf[256];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  return seen;
}

// Types `keys` at the password prompt of a child; gives the password it read
// and what the terminal showed.
void type_password(const std::string& keys, std::string* got, std::string* screen) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slave = ptsname(master);
  int result[2];
  ASSERT_EQ(pipe(result), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // A new session has no terminal, and on Linux the slave opened next becomes its controlling
    // one. That is what /dev/tty means inside os_getpass.
    setsid();
    int fd = open(slave.c_str(), O_RDWR);
    if (fd < 0) _exit(1);
    const char* p = os_getpass("Password: ");
    ssize_t w = write(result[1], p, std::strlen(p));
    _exit(w < 0 ? 2 : 0);
  }
  // The parent's copy of the writing end must go, or the read from the pipe would not end when the
  // child sends nothing.
  close(result[1]);
  // Keys typed before the prompt could be lost, since os_getpass throws away pending input when it
  // turns the echo off.
  std::string shown = read_screen(master, "Password: ");
  ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  // os_getpass writes a line break after the last key, which marks the end of the screen text.
  shown += read_screen(master, "\n");
  char buf[256] = {};
  ssize_t n = read(result[0], buf, sizeof buf - 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(status, 0);
  close(result[0]);
  close(master);
  *got = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
  *screen = shown;
}

}  // namespace

TEST(NtsecGetpass, KeepsTheLimitAndBeepsForEachFurtherKey) {
  std::string typed;
  for (int i = 0; i < 52; ++i) typed += static_cast<char>('a' + i % 26);
  std::string got, screen;
  type_password(typed + "\r", &got, &screen);
  EXPECT_EQ(got, typed.substr(0, OS_PASSWORD_MAX));
  // 52 keys and two beeps, so the limit is 50 characters.
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\a'), 2);
  EXPECT_EQ(screen.find("abc"), std::string::npos) << "echoed: " << screen;
  EXPECT_EQ(screen.find("Password: "), 0u);
}

TEST(NtsecGetpass, BackspaceErasesAndLineFeedEnds) {
  std::string got, screen;
  // The escape ends at "r", which is no hex digit, so the keys are "secx", delete, "ret". The
  // delete takes the "x" away.
  type_password(std::string("secx\x7fret\n"), &got, &screen);
  EXPECT_EQ(got, "secret");
}
