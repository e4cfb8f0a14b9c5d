// Statement generation: model fixtures to the exact statements they produce.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/pw_testing.h"
#include "schemaedit/kord_generate_testing.h"
#include "schemaedit/schemaedit.h"
#include "sqlclient/sqlclient.h"
#include "schemaedit/kord_testing.h"

namespace {

using namespace kord_cases;

// Statements in the order the generator sent them, the failing one included. Tests compare the
// whole vector, so an extra, missing or reordered statement fails.
std::vector<std::string> sent;
size_t fail_at = 0;  // 1-based statement that fails; 0 none
int32_t fail_status = -201;

// The text is recorded before the failure check, so a failing statement is the last one in sent at
// that moment. The comparison is for equality: with fail_at 2 the third and fourth statements
// succeed again, which the restore test relies on.
int32_t fake_executor(const char* text) {
  sent.push_back(text);
  if (sent.size() == fail_at) {
    *sqli_thread_sqlcode() = fail_status;
    return -1;
  }
  *sqli_thread_sqlcode() = 0;
  return 0;
}

// The id returned here shows up in generated index names: column 2 of a new table gets qv105_2.
int32_t fake_lookup(const char*, int32_t* tabid) {
  *tabid = 105;
  return 0;
}

int64_t now = 100;
std::vector<int64_t> clock_answers;
std::vector<int64_t> slept;
// Hands out the queued times one per call, then falls back to now. A test that measures a span
// queues its start and end, such as {100, 103} for three seconds.
int64_t fake_clock() {
  if (clock_answers.empty()) return now;
  int64_t t = clock_answers.front();
  clock_answers.erase(clock_answers.begin());
  return t;
}
void fake_sleep(int64_t ms) { slept.push_back(ms); }
const pw_clock_ops kFakeClock = pw_test_clock_with({.now_s = fake_clock, .sleep_ms = fake_sleep});
std::vector<std::string> progress;
void fake_progress(const char* text) { progress.push_back(text); }

class KordGenerate : public ::testing::Test {
 protected:
  // reset_generation clears the model and installs the fakes; the recordings are cleared here
  // because they are globals that outlive a test. Tests with a case table call this again for each
  // case, so settings such as tabid or fail_at must be made after it.
  void SetUp() override {
    reset_generation(fake_executor, fake_lookup);
    saved_clock_ = pw_test_clock_set(&kFakeClock);
    kord_test_set_show_progress(fake_progress);
    sent.clear();
    slept.clear();
    progress.clear();
    clock_answers.clear();
    fail_at = 0;
    fail_status = -201;
  }
  void TearDown() override {
    kord_free_lists();
    kord_sql_free();
    kord_test_set_executor(nullptr);
    kord_tabid_lookup = kord_find_tabid;
    kord_test_set_show_progress(nullptr);
    pw_test_clock_set(saved_clock_);
  }
  const pw_clock_ops* saved_clock_ = nullptr;
};

TEST_F(KordGenerate, CreateStatementsFromModels) {
  for (const generate_case& c : create_cases()) {
    SetUp();
    c.build();
    EXPECT_EQ(kord_generate(), 0) << c.what;
    EXPECT_EQ(sent, c.want) << c.what;
    // The id is filled in from the look-up that follows CREATE TABLE, so 105 shows that this step
    // ran.
    EXPECT_EQ(kord_options.tabid, 105) << c.what;
    TearDown();
  }
}

TEST_F(KordGenerate, StandardEngineDirectoryAndDelimitedNames) {
  kord_full_server = 0;
  setenv("DELIMIDENT", "y", 1);
  // Under DELIMIDENT the column name is quoted, while the plain table name t1 stays bare. Without
  // the full server the dbspace field is written as a quoted directory.
  add_column("a", KORD_CHAR, 3, 0);
  std::strcpy(kord_options.dbspace, "/data/t");
  ASSERT_EQ(kord_generate(), 0);
  unsetenv("DELIMIDENT");
  EXPECT_EQ(sent, std::vector<std::string>{"create table t1(\"a\" char(3)) in \"/data/t\" "});
}

TEST_F(KordGenerate, AQuoteInTheDirectoryIsDoubled) {
  kord_full_server = 0;
  add_column("a", KORD_CHAR, 3, 0);
  std::strcpy(kord_options.dbspace, "/data/x\" t");
  ASSERT_EQ(kord_generate(), 0);
  EXPECT_EQ(sent, std::vector<std::string>{"create table t1(a char(3)) in \"/data/x\"\" t\" "});
}

TEST_F(KordGenerate, AFailureStopsAtItsStatementAndTheProgressStaysTwoSeconds) {
  // Three statements result: the table first, then an index on b and one on c. The "y" in
  // index_name asks for an index; the statement gets a generated name instead.
  auto build = [] {
    add_column("a", KORD_INTEGER, 4, 0);
    for (int i = 0; i < 2; ++i) {
      kord_column* c = add_column(i ? "c" : "b", KORD_INTEGER, 4, 0);
      std::strcpy(c->index_name, "y");
    }
  };
  // A failing CREATE TABLE returns its own status and leaves the message to the caller, hence
  // shown 0. A failing index returns -1 after a message was shown: -371 leads to -47064 and -201
  // to -47065.
  struct { size_t at; int32_t status, want_rc, shown; } cases[] = {
      {1, -310, -310, 0}, {2, -371, -1, -47064}, {3, -201, -1, -47065}};
  for (auto c : cases) {
    SetUp();
    build();
    fail_at = c.at;
    fail_status = c.status;
    // Start and end fall in the same second, so the whole two seconds are slept, 2000 ms, even
    // though a statement failed.
    clock_answers = {100, 100};
    EXPECT_EQ(kord_generate(), c.want_rc) << c.at;
    EXPECT_EQ(sent.size(), c.at);
    if (c.shown) {
      EXPECT_EQ(session.last_code, c.shown) << c.at;
    }
    EXPECT_EQ(slept, std::vector<int64_t>{2000});
    EXPECT_EQ(progress.size(), 1u);
    TearDown();
  }
  SetUp();
  build();
  // Three seconds have already passed between the two readings, so nothing is left to sleep.
  clock_answers = {100, 103};
  EXPECT_EQ(kord_generate(), 0);
  EXPECT_EQ(sent.size(), 3u);
  EXPECT_TRUE(slept.empty());
}

TEST_F(KordGenerate, NoColumnsIsRefused) {
  EXPECT_EQ(kord_generate(), -1);
  EXPECT_TRUE(sent.empty());
}

// --- ALTER --------------------------------------------------------------------

TEST_F(KordGenerate, AlterStatementsFromCatalogAndEditedPairs) {
  for (const generate_case& c : alter_cases()) {
    SetUp();
    kord_options.tabid = 7;
    c.build();
    EXPECT_EQ(kord_generate(), 0) << c.what;
    EXPECT_EQ(sent, c.want) << c.what;
    TearDown();
  }
}

TEST_F(KordGenerate, AlterFailureStopsThereAndKeepsEarlierRenames) {
  // The edits below give three statements: drop b, rename c to e, modify e to char(5). Failing
  // each in turn shows how far the catalog copy has followed.
  for (size_t at = 1; at <= 3; ++at) {
    SetUp();
    kord_options.tabid = 7;
    for (const char* n : {"a", "b", "c"}) load(n, n[0] - 'a' + 1, KORD_CHAR, 4);
    // With b gone, c moves up to row 2, so the edited(2) of the next line is c.
    remove_edited(0, edited(2));
    kord_column* c = col(edited(2));
    std::strcpy(c->name, "e");
    c->length = 5;
    fail_at = at;
    fail_status = -217;
    EXPECT_EQ(kord_generate(), -217) << at;
    EXPECT_EQ(sent.size(), at);
    // The catalog copy takes the new name once the rename has run. A failure at 1 or 2 leaves "c";
    // at 3 the rename is already done, so "e" is kept.
    EXPECT_STREQ(col(kord_screens[0].catalog_last)->name, at > 2 ? "e" : "c") << at;
    TearDown();
  }
}

TEST_F(KordGenerate, AFailedIndexStepRestoresTheCatalogIndex) {
  kord_options.tabid = 7;
  load("a", 1, KORD_INTEGER, 4);
  // The same index goes into the edited and the catalog copy, so that the kind set afterwards is
  // the sole difference between them.
  for (kord_list_node* n : {kord_screens[0].first, kord_screens[0].catalog_first}) {
    std::strcpy(col(n)->index_name, "ix1");
    col(n)->index_kind = 'D';
  }
  col(edited(1))->index_kind = 'U';
  // The old index is dropped by then and the new unique one fails. The restore drops the generated
  // name and builds the index again with the catalog's kind, under qv7_1 and not under ix1.
  fail_at = 2;
  fail_status = -201;
  EXPECT_EQ(kord_generate(), -1);
  EXPECT_EQ(sent, (std::vector<std::string>{"drop index ix1", "create unique index qv7_1 on t1(a)",
                                            "drop index qv7_1", "create  index qv7_1 on t1(a)"}));
}

TEST_F(KordGenerate, FragmentActionOnLeavingTheFragmentScreens) {
  struct { const char* what; std::function<void()> edit; int32_t want; } cases[] = {
      {"nothing", [] {}, -1},
      {"detach", [] { std::strcpy(kord_options.detach_table, "old"); }, 6},
      {"new round robin row", [] { append_row(6); }, 1},
      {"changed expression",
       [] {
         kord_set_kind(7);
         ASSERT_EQ(kord_expr_load("d1", "a < 1"), 0);
         // Only the edited copy is changed; the catalog row still says d1, and that difference
         // asks for action 2.
         std::strcpy(static_cast<kord_expr_fragment*>(kord_screens[7].first->payload)->dbspace,
                     "d2");
       },
       2},
      {"removed catalog row",
       [] {
         kord_set_kind(6);
         ASSERT_EQ(kord_rr_load("d1"), 0);
         // The row leaves the edited list but stays in the catalog list, which is how a dropped
         // fragment is recognised.
         remove_edited(6, kord_screens[6].first);
       },
       3},
      {"init rows", [] { append_row(9); }, 4},
      {"attach overrides init", [] { append_row(8); append_row(10); }, 5},
  };
  for (auto& c : cases) {
    SetUp();
    c.edit();
    EXPECT_EQ(kord_fragment_action(), c.want) << c.what;
    TearDown();
  }
}

TEST(KordBuffer, GrowsAndKeepsItsTextWhenGrowthFails) {
  std::string big(200, 'x');
  ASSERT_EQ(kord_sql_append(big.c_str()), 0);  // a first text above 128 bytes
  EXPECT_EQ(kord_sql.length, 200u);
  // The terminator counts towards the capacity, so 200 characters need 201 bytes.
  EXPECT_GE(kord_sql.capacity, 201u);
  ASSERT_EQ(kord_sql_start("abc"), 0);
  ASSERT_EQ(kord_sql_append("def"), 0);
  EXPECT_STREQ(kord_sql.text, "abcdef");
  // The next append needs 407 bytes with the terminator and has to grow the buffer. The failed
  // growth must leave both text and length as they were.
  kord_test_set_realloc([](void*, size_t) -> void* { return nullptr; });
  std::string more(400, 'y');
  EXPECT_EQ(kord_sql_append(more.c_str()), -47067);
  kord_test_set_realloc(nullptr);
  EXPECT_STREQ(kord_sql.text, "abcdef");
  EXPECT_EQ(kord_sql.length, 6u);
  kord_sql_free();
  EXPECT_EQ(kord_sql.text, nullptr);
  EXPECT_EQ(kord_sql.capacity, 0u);
  // A freed buffer is usable again and starts at 128 bytes.
  ASSERT_EQ(kord_sql_append("a"), 0);
  EXPECT_EQ(kord_sql.capacity, 128u);
  kord_sql_free();
}

TEST(KordBuffer, IdentifierCheck) {
  struct { const char* name; int32_t want; } cases[] = {
      {"t1", 0}, {"_x", 0}, {"a_b9", 0}, {"", -1}, {"1a", -1}, {"a b", -1},
      {"a;drop", -1}, {"a\"", -1}, {"a.b", -1}};
  for (auto& c : cases) EXPECT_EQ(kord_check_identifier(c.name), c.want) << c.name;
}

TEST(KordBuffer, TableReferenceQuotesTheOwner) {
  // A bare table name gets no owner and no quotes. An owner that is already quoted is kept as it
  // stands, so its doubled inner quotes are not doubled again; the plain owner joe gains quotes.
  EXPECT_EQ(kord_table_reference("t1"), "t1");
  EXPECT_EQ(kord_table_reference("db@srv:\"o\"\"x\".t1"), "db@srv:\"o\"\"x\".t1");
  EXPECT_EQ(kord_table_reference("db:joe.t1"), "db:\"joe\".t1");
}

TEST(KordBuffer, TableReferenceQuotesATableThatIsNoPlainName) {
  const struct {
    const char* name;
    const char* reference;
  } cases[] = {
      {"q'x", "\"q'x\""},
      {"\"q'x\"", "\"q'x\""},
      {"a\"b", "\"a\"\"b\""},
      {"joe.Two Words", "\"joe\".\"Two Words\""},
  };
  // A name that comes in quoted is not quoted twice, and a quote inside an unquoted name is
  // doubled.
  for (const auto& c : cases) EXPECT_EQ(kord_table_reference(c.name), c.reference) << c.name;
}

}  // namespace
