// The version option run as a subprocess: exact output bytes and exit status.
#include <string>

#include "values/msg_testing.h"
#include "values/values.h"

using namespace msgtest;

// Runs a probe program as a subprocess, because version_option ends the process when it matches.
// Status 3 means the option declined and control returned to the probe, so "-V x", with one
// argument too many, must give 3 and print nothing.
TEST(VersionOption, OnlyALoneDashVPrintsTheBanner) {
  struct row {
    std::string args;
    int status;
    std::string out;
  };
  const row rows[] = {
      {"-V", 0, "Dalvoq Version 7.30.TC2  \n"},
      {"-v", 0, "Dalvoq Version 7.30.TC2  \n"},
      {"-V x", 3, ""},
      {"x -V", 3, ""},
      {"-Vx", 3, ""},
      {"-VV", 3, ""},
      {"-", 3, ""},
      {"", 3, ""},
  };
  for (const row& r : rows) {
    std::string out;
    EXPECT_EQ(run(std::string(VERSION_PROBE_PATH) + " " + r.args, &out), r.status) << r.args;
    EXPECT_EQ(out, r.out) << r.args;
  }
}

TEST(VersionOption, BannerTable) {
  EXPECT_STREQ(version_banner_table[0], "Dalvoq Version 7.30.TC2  ");
  EXPECT_STREQ(version_banner_table[1], "7.30.TC2  ");
}
