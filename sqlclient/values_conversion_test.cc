/*
 * Checks that text changes code set on its way between host variables and the database, in
 * received rows, in sent values and in the rows of an insert cursor. The fixture puts test
 * converters into the two global converter pointers and restores them afterwards. The word used
 * throughout takes four bytes in Latin-1 and five in UTF-8, so any length counted on the wrong
 * side shows up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sqlclient/client_internal.h"
#include "sqlclient/host_values_testing.h"
#include "sqlclient/wire.h"
#include "values/conversion_testing.h"

namespace {

// The database code set is Latin-1, the client's UTF-8.
class ValuesConversionTest : public BareConnectionTest {
 protected:
  void SetUp() override {
    BareConnectionTest::SetUp();
    saved_in = conv_db_to_client;
    saved_out = conv_client_to_db;
    conv_db_to_client = to_utf8.get();
    conv_client_to_db = to_latin1.get();
  }
  void TearDown() override {
    // The globals point at members of this fixture, so they must be put back before the object
    // goes away.
    conv_db_to_client = saved_in;
    conv_client_to_db = saved_out;
    BareConnectionTest::TearDown();
  }
  // One column of a row decoded into a character host variable.
  int decode(int type, int length, const byte_vector& form, int16_t host_type, int16_t host_length,
             char* host, int16_t* ind) {
    sqli_column c{0, 0, static_cast<int16_t>(type), static_cast<int16_t>(length), 1};
    byte_vector row = form;
    sqli_statement cursor{};
    cursor.columns = &c;
    cursor.column_count = 1;
    cursor.row_size = static_cast<int16_t>(row.size());
    cursor.row_buffer = row.data();
    cursor.position = row.data();
    sqli_value v{host_type, host_length, host, ind, nullptr, nullptr, 0, 0, nullptr};
    sqli_begin_request(state);
    return sqli_row_to_values(&cursor, 1, &v, 0, state);
  }
  // The factors are the greatest growth: a Latin-1 byte can become two bytes in UTF-8, while the
  // way back never grows.
  lctest::test_cv to_utf8{lctest::latin1_to_utf8, 2.0f};
  lctest::test_cv to_latin1{lctest::utf8_to_latin1, 1.0f};
  zm_cv* saved_in = nullptr;
  zm_cv* saved_out = nullptr;
};

TEST_F(ValuesConversionTest, ReceivedTextIsConvertedIntoItsRoom) {
  const byte_vector cafe = {'c', 'a', 'f', 0xE9};
  struct row {
    const char* name;
    int type;
    byte_vector form;
    int16_t host_type;
    int16_t host_length;
    std::string host;
    int16_t indicator;
  };
  // A string of room 10 gets five bytes of text, four blanks and the terminator. With room 5 only
  // four bytes remain, the two-byte letter does not fit after the first three, and a blank takes
  // its place. The indicator then gives 4, the length in the database, not the 5 of the converted
  // text.
  const row cases[] = {
      {"CHAR padded", SQLT_CHAR, cafe, SQLI_H_STRING, 10, "caf\xC3\xA9    ", 0},
      {"CHAR cut before a whole character", SQLT_CHAR, cafe, SQLI_H_STRING, 5, "caf ", 4},
      {"CHAR fixed", SQLT_CHAR, cafe, SQLI_H_FIXCHAR, 6, "caf\xC3\xA9 ", 0},
      {"VARCHAR", SQLT_VARCHAR, {4, 'c', 'a', 'f', 0xE9}, SQLI_H_VARCHAR, 10, "caf\xC3\xA9", 0},
      {"VARCHAR cut", SQLT_VARCHAR, {4, 'c', 'a', 'f', 0xE9}, SQLI_H_VARCHAR, 5, "caf", 4},
      {"CHAR into a VARCHAR host type", SQLT_CHAR, cafe, SQLI_H_VARCHAR, 10, "caf\xC3\xA9", 0},
  };
  for (const row& c : cases) {
    char host[16];
    // The filler makes a missing terminator or blank visible in the comparison.
    std::memset(host, '#', sizeof host);
    int16_t ind = -9;
    EXPECT_EQ(decode(c.type, c.type == SQLT_VARCHAR ? 4 : 4, c.form, c.host_type, c.host_length,
                     host, &ind),
              0)
        << c.name;
    // A FIXCHAR value has no terminator, so its length comes from the case.
    size_t n =
        c.host_type == SQLI_H_FIXCHAR ? static_cast<size_t>(c.host_length) : std::strlen(host);
    EXPECT_EQ(std::string(host, n), c.host) << c.name;
    EXPECT_EQ(ind, c.indicator) << c.name;
  }
  char host[8];
  int16_t ind = 0;
  // The test converter refuses 0xFF, and its error must come back as the result.
  EXPECT_EQ(decode(SQLT_CHAR, 2, {'a', 0xFF}, SQLI_H_STRING, 8, host, &ind), CS_E_BADCHAR);
}

TEST_F(ValuesConversionTest, SentTextIsConvertedToTheDatabaseCodeSet) {
  char cafe[] = "caf\xC3\xA9";
  sqli_value v{SQLI_H_STRING, 8, cafe, nullptr, nullptr, nullptr, 0, 0, nullptr};
  sqli_descriptor d{1, &v, {}, 1};
  size_t mark = loopback_sent().size();
  sqli_begin_request(state);
  EXPECT_EQ(sqli_send_values(sqm_values, &d, nullptr, state), 0);
  EXPECT_EQ(sqli_flush(conn->stream), 0);
  // Message 5 with one value, then type, indicator and length, all 0, and the text with its
  // converted count of 4.
  EXPECT_EQ(sent_since(mark), byte_vector(wire().s(5, 1).s(0, 0, 0).s(4).b({'c', 'a', 'f', 0xE9})));
}

TEST_F(ValuesConversionTest, PutRowsHoldTextInTheDatabaseCodeSet) {
  sqli_column c{0, 0, SQLT_CHAR, 4, 1};
  std::vector<unsigned char> buffer(4096, 0);
  sqli_statement cursor{};
  cursor.type = 6;
  cursor.id = 3;
  cursor.flags = SQLI_STMT_OPEN;
  cursor.columns = &c;
  cursor.column_count = 1;
  cursor.row_size = 4;
  cursor.buffer_size = 4096;
  cursor.row_buffer = buffer.data();
  cursor.position = buffer.data();
  // 4096 bytes divided by the row size of 4.
  cursor.rows = 1024;
  char cafe[] = "caf\xC3\xA9";
  char longer[] = "caf\xC3\xA9s";
  sqli_value v{SQLI_H_STRING, 8, cafe, nullptr, nullptr, nullptr, 0, 0, nullptr};
  sqli_descriptor d{1, &v, {}, 1};
  EXPECT_EQ(sqli_put(&cursor, &d, nullptr), 0);
  // The longer word is five bytes in Latin-1 and is cut to the four of the column. Outside an ANSI
  // database this still succeeds.
  v.data = longer;
  EXPECT_EQ(sqli_put(&cursor, &d, nullptr), 0);
  EXPECT_EQ(byte_vector(buffer.begin(), buffer.begin() + 8),
            byte_vector({'c', 'a', 'f', 0xE9, 'c', 'a', 'f', 0xE9}));
  cursor.position = buffer.data();  // as after a flush
  cursor.rows = 1024;
  // The same cut is an error once this flag is set.
  conn->db_flags[1] = 1;
  EXPECT_EQ(sqli_put(&cursor, &d, nullptr), -1279) << "cut in an ANSI database";
}

}  // namespace
