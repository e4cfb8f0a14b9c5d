// The built message catalogue: every file of the range table is there with a
// sorted index, every entry resolves along the search path, and every number
// the compiled-in tables use has a text.
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "values/msg_testing.h"
#include "values/values.h"

using namespace msgtest;

namespace {

struct dumped {
  int32_t number;
  std::string text;  // the bytes at the entry's offset and length
};

std::string catalogue_dir() {
  const char* q = std::getenv("QUORVANEDIR");
  return std::string(q ? q : "") + "/msg/en_us/0333/";
}

std::vector<dumped> dump(const std::string& file, int* status) {
  std::string out;
  *status = run(std::string(MSGC_PATH) + " --dump " + catalogue_dir() + file, &out);
  std::string bytes = read_file(catalogue_dir() + file);
  std::vector<dumped> entries;
  std::istringstream in(out);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string offset_word, length_word;
    int32_t number = 0;
    size_t offset = 0, length = 0;
    words >> number >> offset_word >> offset >> length_word >> length;
    entries.push_back({number, bytes.substr(offset, length)});
  }
  return entries;
}

// The files the range table names.
std::set<std::string> range_files() {
  std::set<std::string> files;
  for (const msg_range_row* r = msg_range_table; r->code != 0; ++r) files.insert(r->file);
  return files;
}

}  // namespace

TEST(MsgCatalogue, EveryFileExistsWithASortedIndexAndEveryEntryResolves) {
  env_var e1("DBLANG", std::nullopt), e2("CLIENT_LOCALE", std::nullopt), e3("DBNLS", std::nullopt);
  size_t total = 0;
  for (const std::string& file : range_files()) {
    int status = -1;
    std::vector<dumped> entries = dump(file, &status);
    ASSERT_EQ(status, 0) << file;  // the dump refuses an unsorted index
    for (size_t i = 1; i < entries.size(); ++i) EXPECT_LT(entries[i - 1].number, entries[i].number);
    in_fresh_thread([&] {
      for (const dumped& e : entries) {
        const char* name = nullptr;
        msg_file_for_number(e.number < 0 ? -e.number : e.number, &name);
        EXPECT_EQ(name, file) << e.number;
        char buf[4096];
        int16_t len = 0;
        ASSERT_EQ(msg_lookup(e.number, buf, sizeof buf, &len), 0) << e.number;
        EXPECT_EQ(buf, e.text) << e.number;
        EXPECT_EQ(len, static_cast<int16_t>(e.text.size())) << e.number;
      }
    });
    total += entries.size();
  }
  EXPECT_GT(total, 500u);
}

TEST(MsgCatalogue, CompiledInTablesResolve) {
  env_var e1("DBLANG", std::nullopt), e2("CLIENT_LOCALE", std::nullopt);
  std::vector<int32_t> numbers;
  for (const msg_slot_row* r = msg_builtin_table; r->slot; ++r) numbers.push_back(r->number);
  // The start-up failures with built-in texts, and the message functions' codes.
  for (int32_t n : {-23101, -23102, -23104, -23108, -23110, -23111, -23115, -1212})
    numbers.push_back(n);
  for (int32_t n = MSG_TRUNCATED; n <= MSG_FILE_NOT_OPENED; ++n) numbers.push_back(n);
  numbers.push_back(VALUE_E_NOMEM);
  numbers.push_back(32765);
  in_fresh_thread([&] {
    for (int32_t n : numbers) {
      char buf[512];
      EXPECT_EQ(msg_lookup(n, buf, sizeof buf, nullptr), 0) << n;
    }
    // The failure texts take what the lookup passes them.
    char kinds[8];
    char buf[512];
    ASSERT_EQ(msg_lookup(32765, buf, sizeof buf, nullptr), 0);
    ASSERT_TRUE(msg_format_kinds(buf, kinds, sizeof kinds));
    EXPECT_STREQ(kinds, "s");
    ASSERT_EQ(msg_lookup(32766, buf, sizeof buf, nullptr), 0);
    ASSERT_TRUE(msg_format_kinds(buf, kinds, sizeof kinds));
    EXPECT_STREQ(kinds, "d");
    // Texts quoted by the system itself, the failure texts included.
    ASSERT_EQ(msg_lookup(32765, buf, sizeof buf, nullptr), 0);
    EXPECT_STREQ(buf, "Cannot open file '%s'\n");
    ASSERT_EQ(msg_lookup(32766, buf, sizeof buf, nullptr), 0);
    EXPECT_STREQ(buf, msg_builtin_unknown_number);
    for (const msg_slot_row* r = msg_builtin_table + 1; r->slot; ++r) {
      ASSERT_EQ(msg_lookup(r->number, buf, sizeof buf, nullptr), 0);
      EXPECT_EQ(std::string(buf), std::string(*r->slot) + "\n");
    }
    for (int32_t n : {-23101, -23102, -23104, -23108, -23110, -23111, -23115, -1212}) {
      ASSERT_EQ(msg_lookup(n, buf, sizeof buf, nullptr), 0);
      EXPECT_EQ(std::string(buf), std::string(msg_startup_failure_text(n)) + "\n");
    }
  });
}

TEST(MsgCatalogue, TheToolsUiTextTableResolves) {
  // The choice of the 90 numbers is written down in the catalogue source;
  // the tool's table must hold the same, and each must have a text.
  std::string source = read_file(std::string(CATALOGUE_SOURCE_DIR) + "/dalvq.msg");
  size_t at = source.find("ui_text_table");
  ASSERT_NE(at, std::string::npos);
  std::istringstream in(source.substr(source.find('\n', at) + 1));
  std::vector<int32_t> numbers;
  std::string line;
  for (int i = 0; i < 9 && std::getline(in, line); ++i) {
    std::istringstream words(line.substr(1));
    for (int32_t n; words >> n;) numbers.push_back(n);
  }
  ASSERT_EQ(numbers.size(), 90u);
  EXPECT_EQ(std::set<int32_t>(numbers.begin(), numbers.end()).size(), 90u);
  in_fresh_thread([&] {
    for (int32_t n : numbers) {
      EXPECT_GE(n, 32293);
      EXPECT_LE(n, 32472);
      char buf[512];
      EXPECT_EQ(msg_lookup(n, buf, sizeof buf, nullptr), 0) << n;
    }
  });
}
