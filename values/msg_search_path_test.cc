// The message search path, seen through the access test the search uses.
#include <string>
#include <vector>

#include "values/msg_testing.h"
#include "values/values.h"
#include "values/values_testing.h"

using namespace msgtest;

namespace {

// Paths probed so far, in order and with repeats. It is a global because the access hook is a
// plain function with no state of its own.
std::vector<std::string> tried;
// The one path reported as readable. While it is empty no candidate matches, so the search runs
// through its whole list.
std::string present;

bool logging_access(const char* path) {
  tried.push_back(path);
  return present == path;
}

// Installs the logging hook for one test, with the log and present cleared first so that nothing
// carries over from the test before.
struct access_log {
  access_log() {
    tried.clear();
    present.clear();
    values_test_set_msg_access(logging_access);
  }
  ~access_log() { values_test_set_msg_access(nullptr); }
};

using opt = std::optional<std::string>;

// One environment and the probes it must cause. In the opt fields nullopt unsets the variable,
// while "" sets it to an empty value.
struct path_case {
  const char* what;
  opt dir, dblang, lang, dbnls, client_locale;
  std::vector<std::string> candidates;
};

// The four candidates that end the list whatever the language and locale. d must bring its own
// trailing slash; "" gives relative paths.
std::vector<std::string> fixed_tail(const std::string& d) {
  return {d + "msg/en_us/0333/dalvq.xmf", d + "msg/en_US.8859-1/dalvq.xmf", d + "msg/dalvq.xmf",
          d + "msg/english/dalvq.xmf"};
}

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Sets the environment before the thread starts, because a thread keeps the language it first
// reads. The probes are copied out inside the thread, and the join makes them ready to return.
std::vector<std::string> search(const path_case& c, const char* name = "dalvq.xmf") {
  env_var e1("QUORVANEDIR", c.dir), e2("DBLANG", c.dblang), e3("LANG", c.lang),
      e4("DBNLS", c.dbnls), e5("CLIENT_LOCALE", c.client_locale);
  std::vector<std::string> out;
  in_fresh_thread([&] {
    tried.clear();
    msg_find_file(name);
    out = tried;
  });
  return out;
}

}  // namespace

// A full list is 7 candidates from language and locale plus the 4 fixed ones. A missing language
// or locale shrinks its candidates to directory plus name. One that needs a message directory is
// dropped when the value has none, so "fr" alone gives 6 + 4.
TEST(MsgSearchPath, CandidatesInOrder) {
  access_log log;
  // The directory gets a slash only when it lacks one: "/usr/qv" and "/usr/qv/" both lead to u.
  const std::string q = "C:\\qv/";
  const std::string u = "/usr/qv/";
  // With msg/ the path is 8 + 4 + 106 + 10 = 128 characters, one too many, so both msg/ candidates
  // of the language drop out and 4 + 4 remain.
  std::string long_lang(106, 'l');  // 128 after "/usr/qv/msg/", 124 without
  const path_case cases[] = {
      {"no language, no locale",
       "C:\\qv",
       {},
       {},
       {},
       {},
       join(std::vector<std::string>(7, q + "dalvq.xmf"), fixed_tail(q))},
      {"language without a message directory",
       "C:\\qv",
       "fr",
       {},
       {},
       {},
       join({q + "msg/fr/dalvq.xmf", q + "fr/dalvq.xmf", q + "dalvq.xmf", q + "dalvq.xmf",
             q + "msg/fr/dalvq.xmf", q + "fr/dalvq.xmf"},
            fixed_tail(q))},
      {"language and locale with message directories",
       "/usr/qv/",
       "de_DE.8859-1",
       {},
       {},
       "en_US.819",
       join({u + "msg/de_DE.8859-1/dalvq.xmf", u + "de_DE.8859-1/dalvq.xmf",
             u + "msg/de_de/0333/dalvq.xmf", u + "msg/en_us/0333/dalvq.xmf",
             u + "msg/en_US.819/dalvq.xmf", u + "msg/de_DE.8859-1/dalvq.xmf",
             u + "de_DE.8859-1/dalvq.xmf"},
            fixed_tail(u))},
      {"locale without a message directory",
       "/usr/qv",
       {},
       {},
       {},
       "xx",
       join({u + "dalvq.xmf", u + "dalvq.xmf", u + "dalvq.xmf", u + "msg/xx/dalvq.xmf",
             u + "dalvq.xmf", u + "dalvq.xmf"},
            fixed_tail(u))},
      {"LANG without DBNLS is not read",
       "/usr/qv",
       {},
       "fr",
       {},
       {},
       join(std::vector<std::string>(7, u + "dalvq.xmf"), fixed_tail(u))},
      {"LANG under DBNLS",
       "/usr/qv",
       {},
       "fr",
       "1",
       {},
       join({u + "msg/fr/dalvq.xmf", u + "fr/dalvq.xmf", u + "dalvq.xmf", u + "dalvq.xmf",
             u + "msg/fr/dalvq.xmf", u + "fr/dalvq.xmf"},
            fixed_tail(u))},
      {"DBLANG wins over LANG",
       "/usr/qv",
       "it",
       "fr",
       "2",
       {},
       join({u + "msg/it/dalvq.xmf", u + "it/dalvq.xmf", u + "dalvq.xmf", u + "dalvq.xmf",
             u + "msg/it/dalvq.xmf", u + "it/dalvq.xmf"},
            fixed_tail(u))},
      {"candidates over 127 characters are skipped",
       "/usr/qv",
       long_lang,
       {},
       {},
       {},
       join({u + long_lang + "/dalvq.xmf", u + "dalvq.xmf", u + "dalvq.xmf",
             u + long_lang + "/dalvq.xmf"},
            fixed_tail(u))},
      {"empty directory",
       "",
       "fr",
       {},
       {},
       {},
       join({"msg/fr/dalvq.xmf", "fr/dalvq.xmf", "dalvq.xmf", "dalvq.xmf", "msg/fr/dalvq.xmf",
             "fr/dalvq.xmf"},
            fixed_tail(""))},
  };
  for (const path_case& c : cases) EXPECT_EQ(search(c), c.candidates) << c.what;
}

// An overlong language counts as no language: all 11 candidates are probed without it. The
// 106-character one above only loses the paths that grow too long.
TEST(MsgSearchPath, LanguageLongerThan127IsNotUsed) {
  access_log log;
  path_case c{"", "/q", std::string(128, 'l'), {}, {}, {}, {}};
  std::vector<std::string> got = search(c);
  ASSERT_EQ(got.size(), 11u);
  EXPECT_EQ(got[0], "/q/dalvq.xmf");
}

// The two failures differ: "" means the candidates were probed and none was readable, null means
// that no search was made.
TEST(MsgSearchPath, NoSearchWhenDirectoryAndNameExceed101) {
  access_log log;
  env_var dir("QUORVANEDIR", "/" + std::string(91, 'd'));  // 92 + 9 = 101: searched
  in_fresh_thread([&] {
    EXPECT_STREQ(msg_find_file("dalvq.xmf"), "");
    EXPECT_EQ(msg_find_file("dalvq.xmfx"), nullptr);  // 102
    EXPECT_EQ(msg_find_file(nullptr), nullptr);
    char buf[64];
    EXPECT_EQ(msg_lookup(79500, buf, sizeof buf, nullptr), MSG_FILE_NOT_OPENED);
  });
}

TEST(MsgSearchPath, FirstReadableCandidateWins) {
  access_log log;
  env_var e1("QUORVANEDIR", "/q"), e2("DBLANG", "fr"), e3("CLIENT_LOCALE", "en_US.819");
  present = "/q/msg/en_US.819/dalvq.lmk";
  in_fresh_thread([&] {
    EXPECT_STREQ(msg_find_file("dalvq.lmk"), "/q/msg/en_US.819/dalvq.lmk");
    // The probes are msg/fr, fr, msg/en_us/0333 and then the match, where the search stops before
    // the fixed tail.
    EXPECT_EQ(tried.size(), 4u);  // candidate 3 is skipped: "fr" has no message directory
  });
}

TEST(MsgSearchPath, LanguageOncePerThreadLocaleEverySearch) {
  access_log log;
  // CLIENT_LOCALE goes through env_var too, so that both setenv calls below are undone when the
  // test ends.
  env_var e1("QUORVANEDIR", "/q"), e2("DBLANG", "fr"), e3("CLIENT_LOCALE", std::nullopt);
  in_fresh_thread([&] {
    msg_find_file("a");
    ::setenv("DBLANG", "it", 1);
    ::setenv("CLIENT_LOCALE", "zz", 1);
    tried.clear();
    msg_find_file("a");
    EXPECT_EQ(tried[0], "/q/msg/fr/a");
    EXPECT_EQ(tried[2], "/q/msg/zz/a");  // 3 and 4 skipped: no message directories
  });
}

TEST(MsgSearchPath, ExplicitLocaleDropsTheLanguage) {
  access_log log;
  env_var e1("QUORVANEDIR", "/q"), e2("DBLANG", "fr"), e3("CLIENT_LOCALE", "zz");
  in_fresh_thread([&] {
    char buf[32];
    // The locale passed here also replaces CLIENT_LOCALE, so neither "fr" nor "zz" shows up among
    // the candidates.
    msg_lookup_locale(79500, buf, sizeof buf, nullptr, "en_US.8859-1");
    // An assertion, since begin() + 11 needs that many entries. Probes after the eleventh are not
    // compared.
    ASSERT_GE(tried.size(), 11u);
    std::vector<std::string> first(tried.begin(), tried.begin() + 11);
    EXPECT_EQ(first,
              join({"/q/dalvq.xmf", "/q/dalvq.xmf", "/q/dalvq.xmf", "/q/msg/en_us/0333/dalvq.xmf",
                    "/q/msg/en_US.8859-1/dalvq.xmf", "/q/dalvq.xmf", "/q/dalvq.xmf"},
                   fixed_tail("/q/")));
    // The next search reads the language again.
    tried.clear();
    msg_find_file("dalvq.xmf");
    EXPECT_EQ(tried[0], "/q/msg/fr/dalvq.xmf");
  });
}

TEST(MsgSearchPath, RealFilesAlongThePath) {
  temp_dir d;
  ASSERT_EQ(compile(d.path, "fr", "wvk.xmf", "@1200\nfrench\n"), 0);
  ASSERT_EQ(compile(d.path, "en_us/0333", "wvk.xmf", "@1200\nenglish\n@1201\nonly english\n"), 0);
  env_var e1("QUORVANEDIR", d.path), e2("CLIENT_LOCALE", std::nullopt);
  {
    env_var e3("DBLANG", "fr");
    in_fresh_thread([&] {
      EXPECT_STREQ(msg_text(1200), "french\n");
      EXPECT_EQ(std::string(msg_find_file("wvk.xmf")), d.path + "/msg/fr/wvk.xmf");
      // The language's file lacks 1201; the en_US.8859-1 retry is the table
      // loader's, a plain lookup does not fall through.
      char buf[64];
      EXPECT_EQ(msg_lookup(1201, buf, sizeof buf, nullptr), MSG_NOT_IN_INDEX);
      EXPECT_EQ(msg_lookup_locale(1201, buf, sizeof buf, nullptr, "en_US.8859-1"), 0);
      EXPECT_STREQ(buf, "only english\n");
      // And the plain lookup goes back to the language's file.
      EXPECT_STREQ(msg_text(1200), "french\n");
    });
  }
  // A new thread is needed, as the old one had kept "fr". With no language the search gets as far
  // as msg/en_us/0333, the first of the fixed candidates.
  env_var e3("DBLANG", std::nullopt);
  in_fresh_thread([&] { EXPECT_STREQ(msg_text(1200), "english\n"); });
}
