/*
 * Drives EnP through both of its modes, 1 to scramble and 2 to unscramble. Random passwords must
 * survive the round trip, the text must change with the user name, and unusable input must give
 * null with PW_ERROR_INVALID_PARAMETER. Buffers are 57 bytes: two letters, 18 three-column numbers
 * and the terminator.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "oslib/qvrn.h"
#include "platform/platform.h"

TEST(RegEnp, RoundTripsEveryEncodablePasswordAtFullLength) {
  std::mt19937 rng(7);
  for (int n = 0; n < 2000; ++n) {
    std::string password, user;
    std::size_t plen = rng() % 19, ulen = rng() % 19;
    // 0x20 plus 0 to 94 spans 0x20 to 0x7e, exactly what encode_char accepts.
    for (std::size_t i = 0; i < plen; ++i) password += static_cast<char>(0x20 + rng() % 95);
    for (std::size_t i = 0; i < ulen; ++i) user += static_cast<char>(0x21 + rng() % 94);
    char text[57];
    ASSERT_EQ(EnP(text, password.c_str(), user.c_str(), 1), text) << password;
    ASSERT_EQ(std::strlen(text), 56u);
    ASSERT_EQ(std::string(text, 2), "EP");
    char back[57];
    ASSERT_EQ(EnP(back, text, user.c_str(), 2), back);
    EXPECT_EQ(std::string(back), password) << "user " << user;
  }
}

TEST(RegEnp, TextDependsOnTheUserAndHidesThePassword) {
  char a[57], b[57];
  EnP(a, "hunter2", "alice", 1);
  EnP(b, "hunter2", "bob", 1);
  EXPECT_STRNE(a, b);
  EXPECT_EQ(std::string(a).find("hunter2"), std::string::npos);
  char back[57];
  // The wrong user's key may be refused, when a slot decodes above 95 or text follows the padding,
  // or may yield some other text.
  if (EnP(back, a, "bob", 2) != nullptr) {
    EXPECT_STRNE(back, "hunter2");
  }
}

TEST(RegEnp, RefusesWhatItCannotKeepWhole) {
  char out[57];
  struct Case {
    const char* text;
    int32_t mode;
  } cases[] = {{"nineteen-characters", 1},
               {"caf\xe9", 1},
               {"tab\there", 1},
               {"x", 3},
               {"EP  1  2", 2},
               {"", 2},
               {"XP  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0", 2},
               {"EP  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0 1x", 2}};
  for (const Case& c : cases) {
    // Cleared each time so that the previous case's error cannot satisfy the check.
    pw_set_last_error(0);
    EXPECT_EQ(EnP(out, c.text, "alice", c.mode), nullptr) << c.text;
    EXPECT_EQ(pw_last_error(), PW_ERROR_INVALID_PARAMETER);
  }
}
