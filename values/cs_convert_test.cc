// Code-set conversion of buffers, file names and the converting reader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "values/lib_context.h"
#include "platform/pw_testing.h"
#include "values/locale_files_testing.h"

namespace {

class CsConvert : public lctest::fixture {
 protected:
  lctest::test_cv utf8{lctest::latin1_to_utf8, 2.0f};
  lctest::test_cv latin1{lctest::utf8_to_latin1, 1.0f};
  zm_cv* to_utf8() { return utf8.get(); }
  zm_cv* to_latin1() { return latin1.get(); }
  // The start-up releases only objects of its own.
  void TearDown() override {
    for (zm_cv** c :
         {&conv_client_to_db, &conv_db_to_client, &conv_client_to_server, &conv_server_to_client})
      if (*c == to_utf8() || *c == to_latin1()) *c = nullptr;
    lctest::fixture::TearDown();
  }
};

TEST_F(CsConvert, WithoutObjectCopies) {
  char dst[8] = "xxxxxxx";
  int32_t five = 5;
  int truncated = -1;
  EXPECT_EQ(cs_convert_buffer(nullptr, "abcdefg", &five, dst, sizeof dst, &truncated), 0);
  EXPECT_EQ(std::string(dst, 7), "abcdexx");
  EXPECT_EQ(truncated, 0);
  EXPECT_EQ(cs_converted_length(nullptr, "abc", nullptr), 4);
  EXPECT_EQ(cs_converted_length(nullptr, "abc", &five), 5);
}

TEST_F(CsConvert, BadArguments) {
  char dst[8];
  int32_t zero = 0, minus = -3, one = 1;
  struct row {
    const char* src;
    const int32_t* length;
    int32_t size;
  };
  for (row r : {row{"abc", &zero, 8}, row{"abc", &minus, 8}, row{nullptr, &one, 8},
                row{"abc", &one, 0}, row{"abc", nullptr, -1}}) {
    lib_set_locale_status(0);
    EXPECT_EQ(cs_convert_buffer(nullptr, r.src, r.length, dst, r.size, nullptr), -1);
    EXPECT_EQ(lib_get_locale_status(), CS_E_ARGUMENT);
    lib_set_locale_status(0);
    EXPECT_EQ(cs_convert_buffer(to_utf8(), r.src, r.length, dst, r.size, nullptr), -1);
    EXPECT_EQ(lib_get_locale_status(), CS_E_ARGUMENT);
  }
  EXPECT_EQ(cs_convert_grow(nullptr, "abc", nullptr, nullptr), -1);
  EXPECT_EQ(lib_get_locale_status(), CS_E_ARGUMENT);
}

// A copy without an object stays inside the destination.
TEST_F(CsConvert, WithoutObjectNeverWritesPastTheDestination) {
  struct row {
    const char* src;
    bool counted;
    std::string expected;  // the 4 bytes of room
  };
  const row rows[] = {
      {"abcdef", false, std::string("abc\0", 4)},
      {"abcdef", true, "abcd"},
      {"abc", false, std::string("abc\0", 4)},
  };
  for (const row& r : rows) {
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    int32_t length = static_cast<int32_t>(std::strlen(r.src));
    int truncated = -1;
    EXPECT_EQ(cs_convert_buffer(nullptr, r.src, r.counted ? &length : nullptr, buf, 4, &truncated),
              0);
    EXPECT_EQ(std::string(buf, 4), r.expected) << r.src;
    EXPECT_EQ(std::string(buf + 4, 4), "####") << r.src;
    EXPECT_EQ(truncated, std::strlen(r.src) + (r.counted ? 0 : 1) > 4 ? 1 : 0) << r.src;
  }
}

TEST_F(CsConvert, OutputSizeFromTheExpansionFactor) {
  lctest::test_cv one_and_half{lctest::latin1_to_utf8, 1.5f};
  zm_cv* cv = one_and_half.get();
  int32_t three = 3, four = 4;
  EXPECT_EQ(cs_output_size(cv, "abc", &three), 5);
  EXPECT_EQ(cs_output_size(cv, "abc", nullptr), 6);
  EXPECT_EQ(cs_output_size(cv, "abcd", &four), 6);
  EXPECT_EQ(cs_output_size(nullptr, "abc", nullptr), 4);
  EXPECT_EQ(cs_output_size(nullptr, "abc", &three), 3);
}

TEST_F(CsConvert, ConvertsLatin1ToUtf8AndBack) {
  char out[16];
  int truncated = -1;
  EXPECT_EQ(cs_convert_buffer(to_utf8(), "caf\xe9", nullptr, out, sizeof out, &truncated), 6);
  EXPECT_STREQ(out, "caf\xc3\xa9");
  EXPECT_EQ(truncated, 0);
  int32_t four = 4;
  EXPECT_EQ(cs_convert_buffer(to_utf8(), "caf\xe9!", &four, out, sizeof out, &truncated), 5);
  EXPECT_EQ(std::string(out, 5), "caf\xc3\xa9");
  char back[16];
  out[5] = '\0';
  EXPECT_EQ(cs_convert_buffer(to_latin1(), out, nullptr, back, sizeof back, nullptr), 5);
  EXPECT_STREQ(back, "caf\xe9");
}

TEST_F(CsConvert, FullOutputIsTruncationNotFailure) {
  char out[8];
  std::memset(out, '#', sizeof out);
  int truncated = 0;
  // "\xe9\xe9\xe9" needs 6 bytes; 5 of room hold two characters.
  EXPECT_EQ(cs_convert_buffer(to_utf8(), "\xe9\xe9\xe9", nullptr, out, 5, &truncated), 4);
  EXPECT_EQ(truncated, 1);
  EXPECT_EQ(std::string(out + 4, 4), "####");
}

TEST_F(CsConvert, IllegalCharacters) {
  struct row {
    zm_cv* cv;
    std::string src;
  };
  for (const row& r :
       {row{to_utf8(), "ab\xff"}, row{to_latin1(), "a\xc3"}, row{to_latin1(), "a\xe2\x82\xac"}}) {
    char out[16];
    int32_t length = static_cast<int32_t>(r.src.size());
    lib_set_locale_status(0);
    EXPECT_EQ(cs_convert_buffer(r.cv, r.src.data(), &length, out, sizeof out, nullptr), -1);
    EXPECT_EQ(lib_get_locale_status(), CS_E_BADCHAR);
    char* dup = reinterpret_cast<char*>(1);
    EXPECT_EQ(cs_convert_dup(r.cv, r.src.data(), &length, &dup), -1);
    EXPECT_EQ(dup, nullptr);
    EXPECT_EQ(cs_converted_length(r.cv, r.src.data(), &length), -1);
    EXPECT_EQ(lib_get_locale_status(), CS_E_BADCHAR);
  }
}

TEST_F(CsConvert, OtherConversionFailures) {
  // A converter that fails keeping the error word it was given.
  struct failing {
    static int32_t convert(zm_cv*, const unsigned char**, int32_t*, unsigned char**, int32_t*,
                           int32_t*) {
      return -1;
    }
  };
  struct row {
    int32_t error;
    int32_t status;
  };
  for (row r : {row{3, LOCALE_E_NOMEM}, row{8, CS_E_CONVERSION}, row{2, CS_E_CONVERSION}}) {
    lctest::test_cv cv{failing::convert, 1.0f};
    cv.cv.error = r.error;
    char out[8];
    EXPECT_EQ(cs_convert_buffer(cv.get(), "a", nullptr, out, 8, nullptr), -1);
    EXPECT_EQ(lib_get_locale_status(), r.status) << r.error;
  }
  // An object without a conversion table fails in the locale library (8).
  zm_cv tableless{};
  char out[8];
  EXPECT_EQ(cs_convert_buffer(&tableless, "a", nullptr, out, 8, nullptr), -1);
  EXPECT_EQ(lib_get_locale_status(), CS_E_CONVERSION);
}

TEST_F(CsConvert, DuplicateGrowAndInPlace) {
  char* dup = nullptr;
  EXPECT_EQ(cs_convert_dup(to_utf8(), "\x80x", nullptr, &dup), 5);
  EXPECT_STREQ(dup, "\xe2\x82\xacx");
  std::free(dup);
  EXPECT_EQ(cs_convert_dup(nullptr, "plain", nullptr, &dup), 0);
  EXPECT_STREQ(dup, "plain");
  std::free(dup);
  EXPECT_EQ(cs_converted_length(to_utf8(), "\x80\xe9", nullptr), 6);

  cs_growing_buffer grow{0, nullptr};
  EXPECT_EQ(cs_convert_grow(to_utf8(), "\xe9\xe9", nullptr, &grow), 5);
  EXPECT_EQ(grow.capacity, 5);
  EXPECT_STREQ(grow.buffer, "\xc3\xa9\xc3\xa9");
  char* kept = grow.buffer;
  EXPECT_EQ(cs_convert_grow(to_utf8(), "ab", nullptr, &grow), 3);
  EXPECT_EQ(grow.buffer, kept);
  EXPECT_EQ(grow.capacity, 5);
  EXPECT_EQ(cs_convert_grow(nullptr, "abcdefgh", nullptr, &grow), 0);
  EXPECT_EQ(grow.capacity, 9);
  EXPECT_STREQ(grow.buffer, "abcdefgh");
  std::free(grow.buffer);

  char buf[16] = "a\xe9z";
  int32_t three = 3;
  int truncated = -1;
  EXPECT_EQ(cs_convert_limited(to_utf8(), buf, &three, sizeof buf, &truncated), 4);
  EXPECT_EQ(std::string(buf, 4), "a\xc3\xa9z");
  EXPECT_EQ(truncated, 0);
  char small[4] = {'\xe9', '\xe9', '\xe9', '\0'};
  EXPECT_EQ(cs_convert_limited(to_utf8(), small, &three, 4, &truncated), 4);
  EXPECT_EQ(truncated, 1);
  EXPECT_EQ(std::string(small, 4), "\xc3\xa9\xc3\xa9");
  char same[4] = "abc";
  EXPECT_EQ(cs_convert_limited(nullptr, same, &three, 4, &truncated), 0);
  EXPECT_STREQ(same, "abc");
}

struct temp_file {
  FILE* f = std::tmpfile();
  explicit temp_file(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
  }
  ~temp_file() { std::fclose(f); }
};

TEST_F(CsConvert, ConvertingReaderHandsOutEachByte) {
  temp_file plain("a\xe9");
  EXPECT_EQ(cs_file_getc(plain.f), 'a');
  EXPECT_EQ(cs_file_getc(plain.f), 0xe9);
  EXPECT_EQ(cs_file_getc(plain.f), -1);

  conv_server_to_client = to_utf8();
  temp_file t("\x80\xe9Z");
  EXPECT_EQ(cs_file_getc(t.f), 0xE2);
  EXPECT_EQ(std::ftell(t.f), 1);
  EXPECT_EQ(cs_file_getc(t.f), 0x82);
  EXPECT_EQ(cs_file_getc(t.f), 0xAC);
  EXPECT_EQ(std::ftell(t.f), 1);
  EXPECT_EQ(cs_file_getc(t.f), 0xC3);
  EXPECT_EQ(cs_file_getc(t.f), 0xA9);
  EXPECT_EQ(cs_file_getc(t.f), 'Z');
  EXPECT_EQ(cs_file_getc(t.f), -1);

  temp_file bad("\xff");
  EXPECT_EQ(cs_file_getc(bad.f), -1);
  EXPECT_EQ(lib_get_locale_status(), CS_E_BADCHAR);
  conv_server_to_client = nullptr;
}

TEST_F(CsConvert, ReaderWithoutContextReturnsEndNotAStatus) {
  conv_server_to_client = to_utf8();
  temp_file t("x");
  int got = 0;
  std::thread([&] {
    values_test_fail_context_allocation(true);
    got = cs_file_getc(t.f);
    values_test_fail_context_allocation(false);
  }).join();
  EXPECT_EQ(got, -1);
  conv_server_to_client = nullptr;
}

TEST_F(CsConvert, FileNamesAreConvertedBeforeTheAccessTest) {
  TempDir temp;
  const std::string& dir = temp.root;
  std::string utf8_name = dir + "/caf\xc3\xa9";
  std::fclose(std::fopen(utf8_name.c_str(), "w"));
  std::string latin1_name = dir + "/caf\xe9";

  EXPECT_EQ(cs_file_access(latin1_name.c_str(), 0), -1);
  conv_client_to_server = to_utf8();
  EXPECT_EQ(cs_file_access(latin1_name.c_str(), 0), 0);
  // A name that does not fit in 128 bytes once converted is refused.
  std::string long_name = dir + "/" + std::string(60, '\xe9');
  EXPECT_EQ(cs_file_access(long_name.c_str(), 0), -1);

  char cwd[1024];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ::mkdir((dir + "/d\xc3\xa9").c_str(), 0700);
  EXPECT_EQ(cs_chdir((dir + "/d\xe9").c_str()), 0);
  EXPECT_EQ(cs_chdir(cwd), 0);
  conv_client_to_server = nullptr;
  EXPECT_EQ(cs_chdir((dir + "/d\xe9").c_str()), -1);
}

TEST_F(CsConvert, EnvironmentValuesAreConvertedToTheClientCodeSet) {
  ASSERT_EQ(locale_init(1), 0);
  conv_server_to_client = to_utf8();
  setenv("CS_TEST_VALUE", "caf\xe9", 1);
  EXPECT_STREQ(qvn_getenv("CS_TEST_VALUE"), "caf\xc3\xa9");
  conv_server_to_client = nullptr;
  setenv("CS_TEST_VALUE", "d\xe9j\xe0", 1);
  EXPECT_STREQ(qvn_getenv("CS_TEST_VALUE"), "d\xe9j\xe0");
  unsetenv("CS_TEST_VALUE");
}

TEST(CsText, HasEightBit) {
  EXPECT_EQ(text_has_8bit("plain"), 0);
  EXPECT_EQ(text_has_8bit(""), 0);
  EXPECT_EQ(text_has_8bit("caf\xe9"), 1);
  EXPECT_EQ(text_has_8bit("\x80"), 1);
}

}  // namespace
