// The start-up's conversion objects loaded from conversion object files, and
// buffers converted through them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "locale/writer/zm_table_writer.h"
#include "platform/pw_testing.h"
#include "values/locale_files_testing.h"

namespace {

// A conversion element: the flag byte, then its target bytes.
void write_cv_element(std::string& out, const uint8_t* element, int32_t) {
  char buf[4];
  // The low three bits of the flag byte count the target bytes, so n + 1 bytes are written, the
  // flag first. The element 12 c3 a9 has n = 2 and comes out as "12c3a9"; padding after the target
  // is left out.
  int n = element[0] & 7;
  for (int i = 0; i <= n; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", element[i]);
    out += buf;
  }
}

std::string cvo_file(const zm_table_source& table, int target_max, int source_max,
                     const char* expansion) {
  std::string out =
      "FILE_TYPE=codeset_conversion_object\nCOMPILER_VERSION=9\nHEADER_LINES=4\n"
      "# test conversion\n0 0\n0000\n1 " +
      std::to_string(target_max) + " 0 0 1 " + std::to_string(source_max) + " 1\n" + expansion +
      "\n";
  std::string reason;
  // An EXPECT is used because an ASSERT returns without a value and so cannot stand in a function
  // that returns a string.
  EXPECT_TRUE(zm_table_write(out, table, false, write_cv_element, &reason)) << reason;
  return out;
}

std::vector<uint8_t> element(std::initializer_list<uint8_t> target, int size, bool end) {
  // Zero-filled to the full size, so that short targets still give elements as wide as the table's
  // element_size. The letter A in a three-byte element becomes 11 41 00, and the end character 19
  // 00 00.
  std::vector<uint8_t> e(static_cast<size_t>(size), 0);
  // Bit 0x10 marks a convertible character, 0x08 the end character.
  e[0] = static_cast<uint8_t>(target.size() | 0x10 | (end ? 0x08 : 0));
  size_t i = 1;
  for (uint8_t b : target) e[i++] = b;
  return e;
}

// Latin-1 to UTF-8 and back.
void write_fixture(const std::string& dir) {
  zm_table_source to_utf8;
  to_utf8.element_size = 3;
  // The flag byte 0 lacks the convertible bit, so a character that has no entry in the table
  // counts as one that cannot be converted.
  to_utf8.default_element = {0, 0, 0};
  zm_table_source to_latin1;
  to_latin1.element_size = 2;
  to_latin1.default_element = {0, 0};
  for (int c = 0; c < 256; ++c) {
    std::string latin1(1, static_cast<char>(c));
    if (c < 0x80) {
      uint8_t b = static_cast<uint8_t>(c);
      to_utf8.chars[latin1] = element({b}, 3, c == 0);
      to_latin1.chars[latin1] = element({b}, 2, c == 0);
    } else {
      // The two-byte UTF-8 form: the top two bits go into the lead byte and the low six into the
      // second. For 0xe9 that gives 0xC0 | 3 = 0xc3 and 0x80 | 0x29 = 0xa9.
      uint8_t b1 = static_cast<uint8_t>(0xC0 | (c >> 6)),
              b2 = static_cast<uint8_t>(0x80 | (c & 0x3F));
      to_utf8.chars[latin1] = element({b1, b2}, 3, false);
      to_latin1.chars[std::string{static_cast<char>(b1), static_cast<char>(b2)}] =
          element({static_cast<uint8_t>(c)}, 2, false);
    }
  }
  std::filesystem::create_directories(dir + "/zms/cv9");
  // The file name joins the source and the target code set numbers in hex: 0333 is 819 and e01c is
  // 57372. The temporary stream closes at the end of the statement, so the file is complete before
  // a test loads it.
  std::ofstream(dir + "/zms/cv9/0333e01c.cvo") << cvo_file(to_utf8, 2, 1, "2.0");
  std::ofstream(dir + "/zms/cv9/e01c0333.cvo") << cvo_file(to_latin1, 1, 2, "1.0");
}

// Each test runs with QUORVANEDIR naming a new temporary directory, so the only conversion files
// found there are those the test writes itself.
class CsObjects : public ::testing::Test {
 protected:
  lctest::saved_environment* env = nullptr;
  std::string installed;
  TempDir* temp = nullptr;
  std::string dir;
  void SetUp() override {
    values_test_reset_locale();
    env = new lctest::saved_environment;
    // Read and copied before the variable is overwritten, because one test still needs a locale
    // file from the installed directory.
    const char* q = std::getenv("QUORVANEDIR");
    installed = q ? q : "";
    temp = new TempDir;
    dir = temp->root;
    setenv("QUORVANEDIR", dir.c_str(), 1);
  }
  void TearDown() override {
    values_test_reset_locale();
    setenv("QUORVANEDIR", installed.c_str(), 1);
    delete temp;
    delete env;
    // Started last, once QUORVANEDIR names the installed directory again.
    values_test_start_locale();
  }
};

TEST_F(CsObjects, LoadsBothDatabaseConversionsAndConvertsLatin1ToUtf8) {
  write_fixture(dir);
  ASSERT_EQ(locale_load_converters("en_us.819", "en_us.utf8", "en_us.utf8", "en_us.utf8"), 0);
  ASSERT_NE(conv_client_to_db, nullptr);
  ASSERT_NE(conv_db_to_client, nullptr);
  // The second pair of locales has the same code set on both sides, so no server converters are
  // made.
  EXPECT_EQ(conv_client_to_server, nullptr);
  EXPECT_EQ(conv_server_to_client, nullptr);

  char out[16];
  int truncated = -1;
  // The count includes the terminating zero: four characters become five bytes, plus one. The way
  // back gives 5 for the same reason.
  EXPECT_EQ(cs_convert_buffer(conv_db_to_client, "caf\xe9", nullptr, out, sizeof out, &truncated),
            6);
  EXPECT_STREQ(out, "caf\xc3\xa9");
  EXPECT_EQ(truncated, 0);
  char back[16];
  EXPECT_EQ(cs_convert_buffer(conv_client_to_db, out, nullptr, back, sizeof back, nullptr), 5);
  EXPECT_STREQ(back, "caf\xe9");

  // Sizes from the object's expansion factor.
  int32_t four = 4;
  // Four source bytes times the factor 2.0 give 8, an upper bound. The converted length below is
  // exact: two characters of two bytes and the zero.
  EXPECT_EQ(cs_output_size(conv_db_to_client, "caf\xe9", &four), 8);
  EXPECT_EQ(cs_converted_length(conv_db_to_client, "\xe9\xe9", nullptr), 5);

  // A full output is truncation; a cut or illegal character is -23103.
  EXPECT_EQ(cs_convert_buffer(conv_db_to_client, "\xe9\xe9\xe9", nullptr, out, 5, &truncated), 4);
  EXPECT_EQ(truncated, 1);
  // The first text ends after a lead byte; the second has a byte that starts no character in the
  // table.
  for (const char* bad : {"a\xc3", "a\xff"}) {
    int32_t n = 2;
    EXPECT_EQ(cs_convert_buffer(conv_client_to_db, bad, &n, back, sizeof back, nullptr), -1);
    EXPECT_EQ(lib_get_locale_status(), CS_E_BADCHAR) << bad;
  }
}

TEST_F(CsObjects, Utf8ClientWithLatin1Database) {
  write_fixture(dir);
  // The start-up only needs the UTF-8 client locale's object file to load: the
  // installed en_US one stands in for it.
  std::filesystem::create_directories(dir + "/zms/lc11/en_us");
  std::filesystem::copy_file(installed + "/zms/lc11/en_us/0333.lco",
                             dir + "/zms/lc11/en_us/e01c.lco");
  setenv("CLIENT_LOCALE", "en_us.utf8", 1);
  setenv("DB_LOCALE", "en_us.819", 1);
  ASSERT_EQ(locale_init(1), 0);
  for (auto& name : locale_category_names) EXPECT_STREQ(name, "en_US.57372");
  ASSERT_NE(conv_client_to_db, nullptr);
  ASSERT_NE(conv_db_to_client, nullptr);
  EXPECT_EQ(conv_server_to_client, nullptr);
  char out[16];
  EXPECT_EQ(cs_convert_buffer(conv_db_to_client, "d\xe9j\xe0", nullptr, out, sizeof out, nullptr),
            7);
  EXPECT_STREQ(out, "d\xc3\xa9j\xc3\xa0");

  // Without the conversion files the start-up fails with -23104 and its text.
  values_test_reset_locale();
  std::filesystem::remove_all(dir + "/zms/cv9");
  EXPECT_EQ(locale_init(1), LOCALE_E_CONVERSION_FILE);
  char buf[100];
  EXPECT_EQ(msg_lookup(1202, buf, sizeof buf, nullptr), LOCALE_E_CONVERSION_FILE);
  EXPECT_STREQ(buf, "Error opening required code-set conversion object file.");
}

TEST_F(CsObjects, MissingConversionFileFailsTheStartUpsLoad) {
  // This test writes no fixture, so the directory holds no conversion file.
  EXPECT_EQ(locale_load_converters("en_us.819", "en_us.utf8", "en_us.utf8", "en_us.utf8"),
            LOCALE_E_CONVERSION_FILE);
  EXPECT_EQ(conv_client_to_db, nullptr);
  EXPECT_EQ(conv_db_to_client, nullptr);
  // Without a database spec the server pair's failure is ignored.
  EXPECT_EQ(locale_load_converters(nullptr, nullptr, "en_us.819", "en_us.utf8"), 0);
  EXPECT_EQ(conv_client_to_server, nullptr);
}

TEST_F(CsObjects, UnknownCodeSetNeedsNoConversion) {
  // The directory is empty here too, so the result 0 shows that no file was required.
  EXPECT_EQ(locale_load_converters("xx_YY.nosuchset", "en_us.utf8", "en_us.utf8", "en_us.utf8"), 0);
  EXPECT_EQ(conv_client_to_db, nullptr);
}

}  // namespace
