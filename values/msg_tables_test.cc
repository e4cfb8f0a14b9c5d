// Pooled message texts, text-slot tables and prompt titles.
#include <cstring>
#include <string>

#include "locale/zm.h"
#include "values/msg_testing.h"
#include "values/values.h"
#include "values/values_testing.h"

using namespace msgtest;

namespace {

// Frees the thread's current pool at scope end.
struct pool_scope {
  // Has to be declared inside the thread's function, because the current pool belongs to the
  // thread. The pointer is cleared after the free so that the thread does not keep a freed pool.
  ~pool_scope() {
    strpool_free(strpool_current());
    strpool_set_current(nullptr);
  }
};

}  // namespace

TEST(MsgTextAlloc, CopiesWithoutTheNewlineIntoTheCurrentPool) {
  temp_dir d;
  ASSERT_EQ(compile(d.path, "en_us/0333", "wvk.xmf",
                    "@1200\nPress RETURN.\n@1201\n" + std::string(2000, 'z') + "\n@1202\n\n"),
            0);
  env_var dir("QUORVANEDIR", d.path);
  in_fresh_thread([&] {
    pool_scope ps;
    EXPECT_EQ(strpool_current(), nullptr);
    char* a = msg_text_alloc(1200);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "Press RETURN.");
    string_pool* made = strpool_current();
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(strpool_alloc_slot(), nullptr);  // restored after the call
    char* b = msg_text_alloc(1201);            // longer than the first 512-byte buffer
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(b), std::string(2000, 'z'));
    // The text of 1202 is a lone newline, so the copy is empty but not null, unlike 1203, which
    // has no entry.
    char* c = msg_text_alloc(1202);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c, "");
    EXPECT_EQ(msg_text_alloc(1203), nullptr);
    // One pool served all the calls, and the failed one did not replace it.
    EXPECT_EQ(strpool_current(), made);
  });
}

// 32766 letters and a newline make 32767 bytes, the longest text msgc accepts. The 512-byte lookup
// is truncated, the buffer grows to 32768, and the second lookup, limited to 32767 with the NUL,
// returns just the letters.
TEST(MsgTextAlloc, TheLongestTextLosesOnlyItsNewline) {
  temp_dir d;
  ASSERT_EQ(compile(d.path, "en_us/0333", "wvk.xmf", "@1200\n" + std::string(32766, 'q') + "\n"),
            0);
  env_var dir("QUORVANEDIR", d.path);
  in_fresh_thread([&] {
    pool_scope ps;
    char* a = msg_text_alloc(1200);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::string(a), std::string(32766, 'q'));
  });
}

// 1202 comes from the French file, 1203 only from the retry, and 1204 from neither, so loading
// stops there and s3 keeps its default.
TEST(MsgLoadTable, RetriesUnderEnglishAndStopsAtTheFirstMissing) {
  temp_dir d;
  ASSERT_EQ(compile(d.path, "fr", "wvk.xmf", "@1202\nAppuyez.\n"), 0);
  ASSERT_EQ(compile(d.path, "en_US.8859-1", "wvk.xmf", "@1202\nPress.\n@1203\nCheck.\n"), 0);
  env_var dir("QUORVANEDIR", d.path), loc("CLIENT_LOCALE", std::nullopt);
  env_var lang("DBLANG", "fr");
  in_fresh_thread([&] {
    pool_scope ps;
    const char* s1 = "default 1";
    const char* s2 = "default 2";
    const char* s3 = "default 3";
    const msg_slot_row rows[] = {{&s1, 1202}, {&s2, 1203}, {&s3, 1204}, {nullptr, 0}};
    EXPECT_EQ(msg_load_table(rows), 1204);
    EXPECT_STREQ(s1, "Appuyez.");
    EXPECT_STREQ(s2, "Check.");
    EXPECT_STREQ(s3, "default 3");
  });
}

TEST(MsgLoadTable, NoRetryWhenDblangIsTheEnglishLocale) {
  temp_dir d;
  ASSERT_EQ(compile(d.path, "en_US.8859-1", "wvk.xmf", "@1202\nPress.\n"), 0);
  ASSERT_EQ(compile(d.path, "en_us/0333", "wvk.xmf", "@1202\nPress.\n@1203\nCheck.\n"), 0);
  env_var dir("QUORVANEDIR", d.path), loc("CLIENT_LOCALE", std::nullopt);
  // With en_US.8859-1 the plain lookup opens that directory's file, which lacks 1203, and the load
  // gives up. With "fr" there is no French file, so the plain lookup already goes along the path
  // to msg/en_us/0333 and finds the text.
  for (const char* lang : {"en_US.8859-1", "fr"}) {
    env_var l("DBLANG", lang);
    in_fresh_thread([&] {
      pool_scope ps;
      const char* s = "default";
      const msg_slot_row rows[] = {{&s, 1203}, {nullptr, 0}};
      // A retry would find 1203 in msg/en_us/0333, the locale's message directory.
      EXPECT_EQ(msg_load_table(rows), std::strcmp(lang, "fr") == 0 ? 0 : 1203) << lang;
    });
  }
}

TEST(MsgLoadBuiltinTexts, KeepDefaultsWithoutFilesAndTakeTheFilesTexts) {
  // The load points these globals into a pool that pool_scope frees, so the defaults are put back
  // at the end of the test.
  const char* saved[] = {msg_builtin_unknown_number, msg_builtin_press_return,
                         msg_builtin_no_messages, msg_builtin_unknown_term};
  {
    temp_dir d;
    env_var dir("QUORVANEDIR", d.path);
    in_fresh_thread([&] {
      pool_scope ps;
      // The directory is empty, so the first row fails and its number is returned before the other
      // rows are tried.
      EXPECT_EQ(msg_load_builtin_texts(), 32766);
      EXPECT_STREQ(msg_builtin_unknown_number, "Unknown error message number '%d'\n");
      EXPECT_STREQ(msg_builtin_press_return, "Press RETURN to continue.");
      EXPECT_STREQ(msg_builtin_no_messages,
                   "Cannot open message file.  Check QUORVANEDIR and DBLANG.");
      EXPECT_STREQ(msg_builtin_unknown_term, "The type of your terminal is unknown to the system.");
    });
  }
  in_fresh_thread([&] {
    pool_scope ps;
    // The build's own catalogue.
    EXPECT_EQ(msg_load_builtin_texts(), 0);
    // Pointers are compared, as the file's text may read the same as the default.
    EXPECT_NE(msg_builtin_press_return, saved[1]);
    char kinds[8];
    // The loaded text must still take one integer, as the default does.
    ASSERT_TRUE(msg_format_kinds(msg_builtin_unknown_number, kinds, sizeof kinds));
    EXPECT_STREQ(kinds, "d");
  });
  msg_builtin_unknown_number = saved[0];
  msg_builtin_press_return = saved[1];
  msg_builtin_no_messages = saved[2];
  msg_builtin_unknown_term = saved[3];
}

TEST(MsgLoadTitleTable, SplitsAtTheFirstNewline) {
  temp_dir d;
  ASSERT_EQ(compile(d.path, "", "dalvq.xmf",
                    "@32233\nNew name >>\nEnter the new name.\n"
                    "@32234\nOne line only\n"
                    "@32235\nA\nB\nC\n"),
            0);
  env_var dir("QUORVANEDIR", d.path);
  in_fresh_thread([&] {
    pool_scope ps;
    prompt_record good{nullptr, nullptr, 7, 32233}, three{nullptr, nullptr, 0, 32235};
    prompt_record one{nullptr, "untouched", 0, 32234}, missing{nullptr, nullptr, 0, 32236};
    prompt_record* ok_list[] = {&good, &three, nullptr};
    EXPECT_EQ(msg_load_title_table(ok_list), 0);
    EXPECT_STREQ(good.line1, "New name >>");
    EXPECT_STREQ(good.line2, "Enter the new name.");
    EXPECT_EQ(good.help_number, 7);
    EXPECT_STREQ(three.line1, "A");
    EXPECT_STREQ(three.line2, "B\nC");
    // one stops the load with -1 before missing is reached. line1 is written before the newline is
    // looked for, so it holds the text while line2 keeps its old value.
    prompt_record* bad_list[] = {&one, &missing, nullptr};
    EXPECT_EQ(msg_load_title_table(bad_list), -1);
    EXPECT_STREQ(one.line1, "One line only");
    EXPECT_STREQ(one.line2, "untouched");
    // good is loaded a second time, from its number into new pool text, before missing ends the
    // load.
    prompt_record* missing_list[] = {&good, &missing, nullptr};
    EXPECT_EQ(msg_load_title_table(missing_list), 32236);
    EXPECT_EQ(missing.line1, nullptr);
  });
}

TEST(MsgLoadTitleTable, WalksCharactersOfAMultibyteClientLocale) {
  // Message files hold printable ASCII only, so these titles are ASCII; the
  // walk goes through the locale library's character lengths.
  temp_dir d;
  ASSERT_EQ(compile(d.path, "", "dalvq.xmf",
                    "@32233\nNew name >>\nEnter the new name.\n"
                    "@32234\n\\tTab\nB\nC\n"
                    "@32235\nOne line only\n"),
            0);
  {
    env_var loc("CLIENT_LOCALE", "en_US.utf8");
    // Has to follow the change of CLIENT_LOCALE, which is read when the locale starts.
    ASSERT_EQ(values_test_start_locale(), 0);
    ASSERT_NE(client_locale, nullptr);
    EXPECT_FALSE(client_locale->single_byte);
    env_var dir("QUORVANEDIR", d.path);
    in_fresh_thread([&] {
      pool_scope ps;
      struct Case {
        int32_t number;
        int32_t result;
        const char* line1;
        const char* line2;
      } cases[] = {
          {32233, 0, "New name >>", "Enter the new name."},
          {32234, 0, "\tTab", "B\nC"},
          {32235, -1, "One line only", nullptr},
          {32236, 32236, nullptr, nullptr},
      };
      for (const Case& c : cases) {
        // A new record for each case, so a null line shows that the load did not write it.
        prompt_record r{nullptr, nullptr, 0, c.number};
        prompt_record* list[] = {&r, nullptr};
        EXPECT_EQ(msg_load_title_table(list), c.result) << c.number;
        if (c.line1)
          EXPECT_STREQ(r.line1, c.line1) << c.number;
        else
          EXPECT_EQ(r.line1, nullptr) << c.number;
        if (c.line2)
          EXPECT_STREQ(r.line2, c.line2) << c.number;
        else
          EXPECT_EQ(r.line2, nullptr) << c.number;
      }
    });
  }
  // loc has gone out of scope, so this starts the locale of the restored environment and later
  // tests do not run under UTF-8.
  ASSERT_EQ(values_test_start_locale(), 0);
}
