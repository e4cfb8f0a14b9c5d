// The library environment: sources in order, file syntax, ENVIGNORE, DBNLS.
// Every case runs on a fresh thread, since the table is built once per thread.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "gtest/gtest.h"
#include "oslib/os_testing.h"
#include "oslib/oslib.h"
#include "platform/pw_testing.h"

namespace {

// Checks the order of the environment's sources, the file syntax, the locale defaults, the
// conversion cache and the path helpers. The fixture clears the variables it touches and points
// the installation and home directories into a temporary tree. Cases then write files or set
// process variables and look names up on a new thread, which builds its own table from that state.
// A lookup's text and status must be taken on that thread, as both belong to it.
const char* const kTouched[] = {"DBPATH",      "DBTEMP",     "DBPRINT", "DBDATE",     "ENVIGNORE",
                                "DBNLS",       "LANG",       "LC_ALL",  "LC_COLLATE", "LC_CTYPE",
                                "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "DBMONEY",    "SQLIDEBUG"};
const char* const kLcNames[] = {"LC_COLLATE", "LC_CTYPE", "LC_MONETARY", "LC_NUMERIC", "LC_TIME"};

struct lookup {
  const char* value;  // null for none
  bool present;
  int32_t status;
};

class Env : public ::testing::Test {
 protected:
  SavedEnvironment saved_;
  TempDir tree_;

  void SetUp() override {
    // The process environment outranks the table, so a variable inherited from the caller would
    // hide the values under test.
    for (const char* name : kTouched) unsetenv(name);
    // Neither file exists until a case writes it; a missing file is skipped and the defaults
    // remain.
    setenv("QUORVANEDIR", tree_.path("qv").c_str(), 1);
    std::filesystem::create_directories(tree_.path("home"));
    os_test_set_home_dir(tree_.path("home").c_str());
  }
  void TearDown() override {
    os_test_set_home_dir(nullptr);
    os_test_reset_upcalls();
  }

  void install_file(const std::string& text) { tree_.write("qv/etc/quorvane.rc", text); }
  void user_file(const std::string& text) { tree_.write("home/.quorvane", text); }

  // Looks the names up on a fresh thread.
  std::map<std::string, lookup> fresh(std::vector<std::string> names) {
    std::map<std::string, lookup> out;
    // One thread serves the whole list, so the names are answered from a single table.
    pwtest::on_fresh_thread([&] {
      for (const std::string& n : names) {
        const char* v = qvn_getenv(n.c_str());
        // The text is copied because the table is freed with its thread, and env_status is read
        // here because the outer thread has its own. The caller frees the copies.
        out[n] = {v != nullptr ? strdup(v) : nullptr, v != nullptr, env_status};
      }
    });
    return out;
  }
  // Builds a new table on each call, so a case can change a file or variable between two calls.
  // "<null>" keeps a missing value apart from an empty one.
  std::string value(const std::string& name) {
    lookup l = fresh({name})[name];
    std::string v = l.present ? l.value : "<null>";
    std::free(const_cast<char*>(l.value));
    return v;
  }
};

TEST_F(Env, DefaultsUnknownAndNullNames) {
  // The start values differ from the expected results, so a lookup that never ran would show up.
  std::string dbpath, dbdate = "x", unknown = "x";
  int32_t s_path = 99, s_date = 99, s_unknown = 99, s_null = 99;
  bool null_name_null = false;
  pwtest::on_fresh_thread([&] {
    dbpath = qvn_getenv("DBPATH");
    s_path = env_status;
    if (qvn_getenv("DBDATE") == nullptr) dbdate = "<null>";
    s_date = env_status;
    if (qvn_getenv("NOT_A_KNOWN_NAME_QV") == nullptr) unknown = "<null>";
    s_unknown = env_status;
    null_name_null = qvn_getenv(nullptr) == nullptr;
    s_null = env_status;
  });
  EXPECT_EQ(dbpath, ".");
  EXPECT_EQ(s_path, 0);
  // DBDATE is a known name without value: null with status 0. An unknown name also gives null, but
  // with ENV_UNKNOWN_NAME.
  EXPECT_EQ(dbdate, "<null>");
  EXPECT_EQ(s_date, 0);
  EXPECT_EQ(unknown, "<null>");
  EXPECT_EQ(s_unknown, ENV_UNKNOWN_NAME);
  EXPECT_TRUE(null_name_null);
  EXPECT_EQ(s_null, ENV_NULL_ARGUMENT);
  EXPECT_EQ(value("DBTEMP"), "/tmp");
  EXPECT_EQ(value("DBDELIMITER"), "|");
  EXPECT_EQ(value("LKNOTIFY"), "yes");
}

TEST_F(Env, SourcesInOrder) {
  install_file("DBPATH /inst\nDBTEMP /inst-temp\nDBPRINT first\nDBPRINT second\n");
  user_file("DBPATH /user\n");
  EXPECT_EQ(value("DBPATH"), "/user");       // the user's file wins
  EXPECT_EQ(value("DBTEMP"), "/inst-temp");  // the installation's file over the default
  EXPECT_EQ(value("DBPRINT"), "second");     // the later line of one file wins
  setenv("DBPATH", "/process", 1);
  EXPECT_EQ(value("DBPATH"), "/process");
  // Presence decides, not content: std::getenv returns a non-null pointer here, so the table is
  // not asked.
  setenv("DBPATH", "", 1);
  EXPECT_EQ(value("DBPATH"), "");  // an empty process value is kept
}

TEST_F(Env, FileSyntax) {
  // With "DBMONEY " in front the line has 308 characters, so the reader's 128-byte buffer must
  // grow twice, to 256 and then 384.
  std::string long_value(300, 'v');
  user_file(
      "DBPATH   /a:/b  \n"
      "DBTEMP\n"
      "#DBPRINT commented\n"
      " DBDATE leading-blank\n"
      "\n"
      "NOT_KNOWN_QV x\n"
      "DBMONEY " +
      long_value +
      "\n"
      "DELIMIDENT a#b\n"
      "SQLIDEBUG no-newline");
  auto got = fresh({"DBPATH", "DBTEMP", "DBPRINT", "DBDATE", "DBMONEY", "DELIMIDENT", "SQLIDEBUG",
                    "NOT_KNOWN_QV"});
  EXPECT_STREQ(got["DBPATH"].value, "/a:/b  ");
  // The bare name pushes an empty value over the default "/tmp".
  EXPECT_STREQ(got["DBTEMP"].value, "");
  EXPECT_STREQ(got["DBPRINT"].value, "lpr");
  // The leading blank makes the name empty, so the line matches no entry.
  EXPECT_FALSE(got["DBDATE"].present);
  EXPECT_EQ(std::string(got["DBMONEY"].value), long_value);
  EXPECT_STREQ(got["DELIMIDENT"].value, "a#b");
  EXPECT_FALSE(got["SQLIDEBUG"].present);  // text after the last newline is not read
  EXPECT_FALSE(got["NOT_KNOWN_QV"].present);
  EXPECT_EQ(got["NOT_KNOWN_QV"].status, ENV_UNKNOWN_NAME);
  for (auto& [name, l] : got) std::free(const_cast<char*>(l.value));
}

TEST_F(Env, EnvIgnoreKeepsFilesFromSettingNames) {
  install_file("DBPATH /inst\nDBPRINT inst-print\n");
  user_file("DBTEMP /user-temp\n");
  // The stray colons check that empty parts are skipped. Both ignored names fall back to their
  // defaults, while DBPRINT still comes from the file.
  setenv("ENVIGNORE", ":DBPATH::DBTEMP:", 1);
  EXPECT_EQ(value("DBPATH"), ".");
  EXPECT_EQ(value("DBTEMP"), "/tmp");
  EXPECT_EQ(value("DBPRINT"), "inst-print");
}

TEST_F(Env, UserFileOnlyFromTheRealHome) {
  // A ".quorvane" in the current directory is never read, not even when no
  // home directory can be had.
  tree_.write("cwd/.quorvane", "DBPATH /planted\n");
  std::string old = std::filesystem::current_path();
  std::filesystem::current_path(tree_.path("cwd"));
  // An empty string, unlike null, keeps the override active, so env_home_dir fails instead of
  // using the password entry.
  os_test_set_home_dir("");
  std::string got = value("DBPATH");
  // The working directory is shared by the whole process, so it is put back before the result is
  // checked.
  std::filesystem::current_path(old);
  EXPECT_EQ(got, ".");
}

TEST_F(Env, HomeDirIsThePasswordEntryNotHOME) {
  // Lifts the override from SetUp so that the real password entry is used.
  os_test_set_home_dir(nullptr);
  setenv("HOME", tree_.path("fake-home").c_str(), 1);
  char* home = env_home_dir();
  struct passwd* pw = getpwuid(getuid());
  // An account may lack a usable password entry, so both outcomes are accepted, each with its own
  // check.
  if (pw == nullptr || pw->pw_dir == nullptr || *pw->pw_dir == '\0') {
    EXPECT_EQ(home, nullptr);
    EXPECT_EQ(env_status, ENV_NO_USER);
  } else {
    ASSERT_NE(home, nullptr);
    EXPECT_STREQ(home, pw->pw_dir);
  }
  std::free(home);
}

TEST_F(Env, DbnlsDefaultsFromNothing) {
  // DBNLS is on, but neither the process nor a file gives LANG, so every LC_* name falls to the
  // built-in locale.
  setenv("DBNLS", "1", 1);
  std::vector<std::string> names(std::begin(kLcNames), std::end(kLcNames));
  auto got = fresh(names);
  for (const char* lc : kLcNames) {
    EXPECT_STREQ(got[lc].value, "en_US.819") << lc;
    std::free(const_cast<char*>(got[lc].value));
  }
}

TEST_F(Env, DbnlsDefaultsFromProcessLang) {
  setenv("DBNLS", "2", 1);
  setenv("LANG", "fr_FR.8859-1", 1);
  // Present but empty counts as unset for the default, yet it is the one case that is also written
  // back to the process.
  setenv("LC_CTYPE", "", 1);
  setenv("LC_TIME", "de_DE.8859-1", 1);
  // This first lookup already writes LC_CTYPE back while building its table. The later threads
  // find it in the process environment.
  EXPECT_EQ(value("LC_COLLATE"), "fr_FR.8859-1");
  EXPECT_EQ(value("LC_TIME"), "de_DE.8859-1");
  EXPECT_EQ(value("LC_CTYPE"), "fr_FR.8859-1");
  ASSERT_NE(getenv("LC_CTYPE"), nullptr);
  EXPECT_STREQ(getenv("LC_CTYPE"), "fr_FR.8859-1");  // put into the process environment
}

TEST_F(Env, DbnlsFromFileWithFileLang) {
  // The bare LANG and LC_NUMERIC lines are skipped. The later LANG then supplies LC_COLLATE and
  // LC_NUMERIC, while LC_MONETARY keeps its own value from the file.
  install_file("DBNLS 1\nLANG\nLC_NUMERIC\nLANG it_IT.8859-1\nLC_MONETARY en_GB.8859-1\n");
  auto got = fresh({"LC_COLLATE", "LC_MONETARY", "LC_NUMERIC", "LANG", "DBNLS"});
  EXPECT_STREQ(got["LC_COLLATE"].value, "it_IT.8859-1");
  EXPECT_STREQ(got["LC_MONETARY"].value, "en_GB.8859-1");
  EXPECT_STREQ(got["LC_NUMERIC"].value, "it_IT.8859-1");  // the empty line was skipped
  EXPECT_STREQ(got["LANG"].value, "it_IT.8859-1");
  EXPECT_STREQ(got["DBNLS"].value, "1");
  for (auto& [name, l] : got) std::free(const_cast<char*>(l.value));
}

TEST_F(Env, DbnlsThreeIsRecordedButStartsNothing) {
  install_file("DBNLS 3\n");
  auto got = fresh({"DBNLS", "LC_CTYPE"});
  EXPECT_STREQ(got["DBNLS"].value, "3");
  EXPECT_FALSE(got["LC_CTYPE"].present);
  // Status 0 shows that LC_CTYPE is a known name that simply got no default.
  EXPECT_EQ(got["LC_CTYPE"].status, 0);
  std::free(const_cast<char*>(got["DBNLS"].value));
  int mode = -1;
  pwtest::on_fresh_thread([&] { mode = env_dbnls_mode(); });
  EXPECT_EQ(mode, 0);
}

TEST_F(Env, TableIsBuiltOncePerThread) {
  install_file("DBPATH /before\n");
  std::string first, second;
  pwtest::on_fresh_thread([&] {
    first = qvn_getenv("DBPATH");
    // Rewrites the file between two lookups on the same thread; only the new thread used by
    // value() below sees it.
    install_file("DBPATH /after\n");
    second = qvn_getenv("DBPATH");
  });
  EXPECT_EQ(first, "/before");
  EXPECT_EQ(second, "/before");
  EXPECT_EQ(value("DBPATH"), "/after");
}

TEST_F(Env, AddValueAndPutenv) {
  int rc_known = 1, rc_unknown = 1, rc_null = 1;
  std::string after;
  bool null_pushed = false;
  pwtest::on_fresh_thread([&] {
    rc_known = env_add_value("DBDATE", "Y4MD-");
    after = qvn_getenv("DBDATE");
    rc_unknown = env_add_value("NOT_KNOWN_QV", "x");
    rc_null = env_add_value(nullptr, "x");
    // A null value is pushed in front and hides the default ".", so the lookup gives null with
    // status 0.
    env_add_value("DBPATH", nullptr);
    null_pushed = qvn_getenv("DBPATH") == nullptr && env_status == 0;
  });
  EXPECT_EQ(rc_known, 0);
  EXPECT_EQ(after, "Y4MD-");
  EXPECT_EQ(rc_unknown, ENV_UNKNOWN_NAME);
  EXPECT_EQ(rc_null, ENV_NULL_ARGUMENT);
  EXPECT_TRUE(null_pushed);

  EXPECT_EQ(qvn_putenv("DBDATE", "MDY4/"), 0);
  EXPECT_STREQ(getenv("DBDATE"), "MDY4/");
  // The value pushed on the earlier thread went with its table; this one comes from the process
  // environment, which new threads share.
  EXPECT_EQ(value("DBDATE"), "MDY4/");
  EXPECT_EQ(qvn_putenv("DBDATE", nullptr), 0);
  EXPECT_STREQ(getenv("DBDATE"), "");
  // setenv refuses a name with '=' in it, and qvn_putenv reports any setenv failure as
  // ENV_NO_MEMORY.
  EXPECT_EQ(qvn_putenv("BAD=NAME", "x"), ENV_NO_MEMORY);
}

int g_conversions = 0;
// Wraps the text in angle brackets, so converted values are easy to tell from raw ones. The result
// is malloc'd because the cache releases it with free.
int upper_high_bytes(const char* in, char** out) {
  ++g_conversions;
  std::string s = std::string("<") + in + ">";
  *out = strdup(s.c_str());
  return 1;
}

TEST_F(Env, ProcessValueIsConvertedOncePerValue) {
  os_install_upcalls({.env_value_convert = upper_high_bytes});
  g_conversions = 0;
  setenv("DBPATH", "caf\xE9", 1);
  setenv("DBTEMP", "plain", 1);
  std::string first, third, plain;
  bool same_pointer = false;
  pwtest::on_fresh_thread([&] {
    const char* a = qvn_getenv("DBPATH");
    const char* b = qvn_getenv("DBPATH");
    // Compared before the value changes, since the next conversion frees the text that a and b
    // point to.
    same_pointer = a == b;
    first = a;
    setenv("DBPATH", "na\xEFve", 1);
    third = qvn_getenv("DBPATH");
    plain = qvn_getenv("DBTEMP");
  });
  EXPECT_EQ(first, "<caf\xE9>");
  EXPECT_TRUE(same_pointer);
  EXPECT_EQ(third, "<na\xEFve>");
  EXPECT_EQ(plain, "plain");
  // One conversion for each of the two DBPATH values. The repeated lookup hits the cache, and
  // "plain" has no high byte, so it never reaches the hook.
  EXPECT_EQ(g_conversions, 2);
}

TEST(EnvPath, JoinCases) {
  struct join_case {
    const char* dir;
    const char* name;
    const char* suffix;
    const char* want;  // null: fails with -4
  };
  const join_case cases[] = {
      {"/opt/qv", "etc/quorvane.rc", nullptr, "/opt/qv/etc/quorvane.rc"},
      {"/home/u", ".quorvane", nullptr, "/home/u/.quorvane"},
      {nullptr, ".quorvane", nullptr, ".quorvane"},
      {"d", "msg", ".xmf", "d/msg.xmf"},
      {nullptr, nullptr, ".sql", ".sql"},
      {"d", nullptr, nullptr, "d/"},
      {nullptr, nullptr, nullptr, nullptr},
      {"", "", "", nullptr},
  };
  for (const join_case& c : cases) {
    char* got = env_path_join(c.dir, c.name, c.suffix);
    // An empty directory counts as none, so three empty strings fail just like three nulls.
    if (c.want == nullptr) {
      EXPECT_EQ(got, nullptr);
      EXPECT_EQ(env_status, ENV_EMPTY_PATH);
    } else {
      ASSERT_NE(got, nullptr) << c.want;
      EXPECT_STREQ(got, c.want);
      EXPECT_EQ(env_status, 0);
    }
    std::free(got);
  }
}

TEST(EnvPath, NextToken) {
  const char* cursor = "q1;;.;q2";
  std::vector<std::string> got;
  while (char* t = env_next_token(&cursor)) {
    got.emplace_back(t);
    std::free(t);
  }
  // Null ends the loop on any failure, so the status must show that the list really ran out.
  EXPECT_EQ(env_status, ENV_LIST_END);
  EXPECT_EQ(got, (std::vector<std::string>{"q1", "", ".", "q2"}));
  EXPECT_EQ(env_next_token(nullptr), nullptr);
  EXPECT_EQ(env_status, ENV_NULL_ARGUMENT);
  // A null cursor and a pointer to a null list are separate cases with the same error.
  const char* none = nullptr;
  EXPECT_EQ(env_next_token(&none), nullptr);
  EXPECT_EQ(env_status, ENV_NULL_ARGUMENT);
}

}  // namespace
