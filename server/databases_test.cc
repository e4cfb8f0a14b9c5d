// Databases as directories of a data directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/pw_testing.h"
#include "server/databases.h"

namespace {

// Runs the database store against real directories below a temporary one. The fixture starts each
// test on the full kind, and a test that needs the other calls init again on the same directory.
// The tests follow a database from creation to drop, then names and paths, directories that are
// not databases, and the text of the description. They look at the disk as well as at return
// values, since permissions and leftovers show only there.
class Databases : public ::testing::Test {
 protected:
  void SetUp() override { init(QVS_KIND_FULL); }
  // May be called again: qvs_store_init accepts the existing directory and replaces only data_dir
  // and kind, so open counts carry over.
  void init(qvs_kind kind) {
    std::string error;
    ASSERT_TRUE(qvs_store_init(&store_, tmp_.path("data"), kind, &error)) << error;
  }
  qvs_failure create(const std::string& name, qvs_logging logging = QVS_LOG_NONE) {
    qvs_db_info info;
    info.logging = logging;
    info.owner = "alice";
    qvs_failure f;
    // QVS_E_COUNT marks success here, so that a test can compare one value for either outcome.
    if (qvs_db_create(&store_, name, info, &f)) f.id = QVS_E_COUNT;
    return f;
  }
  TempDir tmp_;
  qvs_store store_;
};

TEST_F(Databases, CreateOpenListDrop) {
  EXPECT_EQ(create("stores", QVS_LOG_ANSI).id, QVS_E_COUNT);
  // The name alone decides. The refused call asked for no logging, and the open below still finds
  // ANSI from the first.
  EXPECT_EQ(create("stores").id, QVS_E_DB_EXISTS);
  EXPECT_EQ(create("dadevuvuz").id, QVS_E_DB_MONITOR);
  struct stat st {};
  ASSERT_EQ(stat((store_.data_dir + "/stores.dbs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((store_.data_dir + "/stores.dbs/qvdb.info").c_str(), &st), 0);
  // The mode comes from mkstemp and survives the rename.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(create("branch").id, QVS_E_COUNT);
  // The monitoring database is added first but sorted in with the others.
  EXPECT_EQ(qvs_db_list(&store_), (std::vector<std::string>{"branch", "dadevuvuz", "stores"}));

  qvs_db_info info;
  qvs_failure f;
  ASSERT_TRUE(qvs_db_open(&store_, "stores", &info, &f));
  EXPECT_EQ(info.logging, QVS_LOG_ANSI);
  EXPECT_EQ(info.owner, "alice");
  EXPECT_EQ(info.dbspace, "");
  // The helper sets no date, so qvs_db_create fills in today's: four digits, two and two with two
  // dashes make 10 characters.
  EXPECT_EQ(info.created.size(), 10u);
  EXPECT_EQ(qvs_db_flags(info, QVS_KIND_FULL), QVS_DBF_LOGGED | QVS_DBF_ANSI | QVS_DBF_FULL);
  // The open above is still counted, so the drop is refused until the close takes the count to
  // zero.
  EXPECT_FALSE(qvs_db_drop(&store_, "stores", &f));
  EXPECT_EQ(f.id, QVS_E_DB_IN_USE);
  qvs_db_close(&store_, "stores");
  ASSERT_TRUE(qvs_db_drop(&store_, "stores", &f));
  EXPECT_FALSE(qvs_db_open(&store_, "stores", &info, &f));
  EXPECT_EQ(f.id, QVS_E_DB_NOT_FOUND);
  EXPECT_FALSE(qvs_db_drop(&store_, "stores", &f));
  EXPECT_EQ(f.id, QVS_E_DB_NOT_FOUND);
  EXPECT_FALSE(qvs_db_drop(&store_, "dadevuvuz", &f));
  EXPECT_EQ(f.id, QVS_E_DB_MONITOR);
  // Nothing of the dropped database is left, and its name is free again.
  std::size_t entries = 0;
  // Counts the directory entries themselves, because qvs_db_list would not show a leftover
  // .dropped. directory. The one that remains is branch.dbs.
  for (auto& e : std::filesystem::directory_iterator(store_.data_dir)) entries += !e.path().empty();
  EXPECT_EQ(entries, 1u);
  EXPECT_EQ(create("stores").id, QVS_E_COUNT);
}

// The monitoring database is built in on the full kind only.
TEST_F(Databases, MonitoringDatabase) {
  qvs_db_info info;
  qvs_failure f;
  ASSERT_TRUE(qvs_db_open(&store_, "dadevuvuz", &info, &f));
  // The built-in description has no logging, which leaves only the bit for the kind.
  EXPECT_EQ(qvs_db_flags(info, QVS_KIND_FULL), QVS_DBF_FULL);
  init(QVS_KIND_FILE);
  // The name is no longer special on this kind, so the open looks for a directory and finds none.
  EXPECT_FALSE(qvs_db_open(&store_, "dadevuvuz", &info, &f));
  EXPECT_EQ(f.id, QVS_E_DB_NOT_FOUND);
  EXPECT_EQ(qvs_db_list(&store_), std::vector<std::string>{});
}

TEST_F(Databases, NamesAndPaths) {
  init(QVS_KIND_FILE);
  // A directory other than the data directory gives not found before the last part is looked at; a
  // relative path, or a last part that is no identifier such as .., gives a name error. The
  // lengths 128 and 129 lie on either side of QVS_DB_NAME_MAX.
  const struct {
    std::string given;
    const char* name;  // none: refused with id
    qvs_error_id id;
  } cases[] = {
      {"Stores", "stores", QVS_E_COUNT},
      {"_x1", "_x1", QVS_E_COUNT},
      {store_.data_dir + "/Stores", "stores", QVS_E_COUNT},
      {store_.data_dir + "/../data/stores", "stores", QVS_E_COUNT},
      {"/elsewhere/stores", nullptr, QVS_E_DB_NOT_FOUND},
      {store_.data_dir + "/sub/stores", nullptr, QVS_E_DB_NOT_FOUND},
      {"rel/stores", nullptr, QVS_E_DB_NAME},
      {store_.data_dir + "/..", nullptr, QVS_E_DB_NAME},
      {"1abc", nullptr, QVS_E_DB_NAME},
      {"a-b", nullptr, QVS_E_DB_NAME},
      {"", nullptr, QVS_E_DB_NAME},
      {std::string(129, 'a'), nullptr, QVS_E_DB_NAME},
      {std::string(128, 'a'), "", QVS_E_COUNT},
  };
  for (const auto& c : cases) {
    std::string name;
    qvs_failure f;
    bool ok = qvs_db_name(store_, c.given, &name, &f);
    EXPECT_EQ(ok, c.id == QVS_E_COUNT) << c.given;
    if (!ok) {
      EXPECT_EQ(f.id, c.id) << c.given;
    } else if (c.name[0]) {
      // The 128-character case has an empty expected name, so only its acceptance is checked.
      EXPECT_EQ(name, c.name) << c.given;
    }
  }
  // A path names a database only on the file-based kind.
  init(QVS_KIND_FULL);
  std::string name;
  qvs_failure f;
  // Refused for its slash, although the directory is the right one.
  EXPECT_FALSE(qvs_db_name(store_, store_.data_dir + "/stores", &name, &f));
  EXPECT_EQ(f.id, QVS_E_DB_NAME);
}

// Directories that are not the stand-in's databases are not listed, and a
// database whose description is broken cannot be opened.
TEST_F(Databases, ForeignDirectoriesAreLeftAlone) {
  // Each entry fails another test of the listing: no description, a capital letter, a plain file,
  // and a version other than 1.
  std::filesystem::create_directory(store_.data_dir + "/empty.dbs");
  std::filesystem::create_directory(store_.data_dir + "/Upper.dbs");
  std::ofstream(store_.data_dir + "/file.dbs") << "x";
  std::filesystem::create_directory(store_.data_dir + "/broken.dbs");
  std::ofstream(store_.data_dir + "/broken.dbs/qvdb.info") << "version=2\nlogging=none\n";
  EXPECT_EQ(qvs_db_list(&store_), std::vector<std::string>{"dadevuvuz"});
  qvs_db_info info;
  qvs_failure f;
  EXPECT_FALSE(qvs_db_open(&store_, "broken", &info, &f));
  EXPECT_EQ(f.id, QVS_E_DB_READ);
  // Though not listed, the directory still occupies the name, because mkdir finds it there.
  EXPECT_EQ(create("empty").id, QVS_E_DB_EXISTS);
}

TEST(DbInfo, TextRoundTripsAndRefusesLines) {
  qvs_db_info info;
  info.logging = QVS_LOG_BUFFERED;
  info.owner = "bob";
  info.created = "2024-02-29";
  info.dbspace = "rootdbs";
  qvs_db_info back;
  ASSERT_TRUE(qvs_db_info_parse(qvs_db_info_text(info), &back));
  EXPECT_EQ(back.logging, QVS_LOG_BUFFERED);
  EXPECT_EQ(back.owner, "bob");
  EXPECT_EQ(back.created, "2024-02-29");
  EXPECT_EQ(back.dbspace, "rootdbs");
  // The three texts lack a logging line, a known logging word and a version line in turn; any one
  // of these is enough to refuse.
  EXPECT_FALSE(qvs_db_info_parse("version=1\n", &back));
  EXPECT_FALSE(qvs_db_info_parse("version=1\nlogging=sometimes\n", &back));
  EXPECT_FALSE(qvs_db_info_parse("logging=none\n", &back));
}

TEST_F(Databases, AFieldWithALineBreakIsRefused) {
  qvs_db_info info;
  info.owner = "x";
  info.log_file = "/a\nlogging=none";
  qvs_failure f;
  EXPECT_FALSE(qvs_db_create(&store_, "evil", info, &f));
  EXPECT_EQ(f.id, QVS_E_DB_CREATE);
  // Shows that the fields are checked before the directory is made.
  EXPECT_FALSE(std::filesystem::exists(store_.data_dir + "/evil.dbs"));
}

}  // namespace
