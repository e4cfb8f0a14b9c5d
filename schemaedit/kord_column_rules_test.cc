// The column and default rules as tables: type changes, qualifiers, row
// sizes, number fields, default kinds and literals, and the row texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "schemaedit/kord_columns_internal.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_names.h"
#include "schemaedit/kord_screen.h"
#include "values/dates.h"
#include "values/decimal.h"

namespace {

// Runs the rules over tables whose rows carry both the input and the expected result, so a new
// case is usually one more row. This helper builds a loose column for rules that need nothing
// else. Tests that change the server kind, the serial start or the column list hold a model_reset,
// which sets those globals before and after, so that no test depends on the one before it.
kord_column column(int16_t type, int32_t length, int32_t scale = -1, int16_t nulls = 'y') {
  kord_column c{};
  c.type = type;
  c.length = length;
  c.scale = scale;
  c.nulls = nulls;
  c.default_kind = ' ';
  return c;
}

// Declare it before touching the model. The destructor repeats the reset, so a test that returns
// early still leaves the full-server setting and a serial start of -1 behind.
struct model_reset {
  model_reset() {
    kord_reset_screens();
    kord_set_kind(KORD_COLUMNS);
    kord_full_server = 1;
    kord_serial_start = -1;
  }
  ~model_reset() {
    // The nodes made by add are freed here, so the pointers it returned end with this object.
    kord_free_lists();
    kord_reset_screens();
    kord_full_server = 1;
    kord_serial_start = -1;
  }
  kord_column* add(int16_t type, int32_t length, int32_t scale = -1) {
    kord_screens[KORD_COLUMNS].current = nullptr;
    EXPECT_EQ(kord_node_insert(), 0);
    // The insertion is relied on to make the new node current, which is how its payload is
    // reached.
    auto* c = static_cast<kord_column*>(kord_screens[KORD_COLUMNS].current->payload);
    c->type = type;
    c->length = length;
    c->scale = scale;
    c->nulls = 'y';
    return c;
  }
};

TEST(KordColumnRules, TypeChangeStartsLengthAndScaleOver) {
  // The first three fields describe the column before the change, new_type and adding are the
  // input of the rule, and the rest is the column expected afterwards.
  struct row {
    int16_t old_type;
    int32_t length, scale;
    int16_t new_type;
    int32_t adding;
    int32_t want_length, want_scale;
    const char* want_index;
    // 0 is what the zeroed column starts with, so it means that the rule left the kind alone; a
    // blank means that the rule cleared it.
    char want_kind;
    int16_t want_nulls;
  } rows[] = {
      {KORD_CHAR, 30, -1, KORD_VARCHAR, 1, 30, 1, "", 0, 'y'},
      {KORD_INTEGER, 4, -1, KORD_CHAR, 1, 20, -1, "", 0, 'y'},
      {static_cast<int16_t>(KORD_NO_TYPE), 0, 0, KORD_CHAR, 1, 20, 0, "", 0, 'y'},
      {KORD_VARCHAR, 40, 5, KORD_NVARCHAR, 0, 40, 5, "", 0, 'y'},
      {KORD_VARCHAR, 40, 5, KORD_CHAR, 0, 40, 5, "", 0, 'y'},
      {KORD_DATE, 4, -1, KORD_VARCHAR, 1, 1, 1, "", 0, 'y'},
      {KORD_CHAR, 10, -1, KORD_SMALLINT, 1, 2, -1, "", 0, 'y'},
      {KORD_CHAR, 10, 3, KORD_SMALLFLOAT, 1, 4, 3, "", 0, 'y'},
      {KORD_CHAR, 10, -1, KORD_DATE, 1, 4, -1, "", 0, 'y'},
      {KORD_CHAR, 10, -1, KORD_FLOAT, 1, 8, -1, "", 0, 'y'},
      {KORD_MONEY, 16, 2, KORD_DECIMAL, 1, 16, -1, "", 0, 'y'},
      {KORD_CHAR, 10, -1, KORD_MONEY, 1, 16, money_frac_digits(), "", 0, 'y'},
      {KORD_CHAR, 10, -1, KORD_DATETIME, 1, 0, -1, "", 0, 'y'},
      {KORD_DATETIME, 0x0804, -1, KORD_INTERVAL, 1, 0, -1, "", 0, 'y'},
      {KORD_CHAR, 10, -1, KORD_TEXT, 1, 56, -1, "", 0, 'y'},
      {KORD_CHAR, 10, -1, KORD_BYTE, 1, 56, -1, "", 0, 'y'},
      // SERIAL gets a unique index and NOT NULL; leaving it while adding drops them.
      {KORD_CHAR, 10, -1, KORD_SERIAL, 1, 4, -1, "y", 'U', 'n'},
      {KORD_SERIAL, 4, -1, KORD_INTEGER, 1, 4, -1, "", ' ', 'y'},
      {KORD_SERIAL, 4, -1, KORD_INTEGER, 0, 4, -1, "y", 'U', 'n'},
      // The same type again changes nothing.
      {KORD_CHAR, 300, 7, KORD_CHAR, 1, 300, 7, "", 0, 'y'},
  };
  for (const row& r : rows) {
    kord_column c = column(r.old_type, r.length, r.scale);
    // A column that starts as SERIAL gets the index and NOT NULL that the rule would have given
    // it. Without them the row with adding 0 could not show that they are kept.
    if (r.old_type == KORD_SERIAL) {
      std::strcpy(c.index_name, "y");
      c.index_kind = 'U';
      c.nulls = 'n';
    }
    // The new type is stored first because the rule reads it from the column and takes only the
    // old one as an argument.
    c.type = r.new_type;
    kord_apply_type_change(&c, r.old_type, false, r.adding);
    // The type pair labels each failure, since the loop would otherwise not tell which row failed.
    std::string label = std::to_string(r.old_type) + "->" + std::to_string(r.new_type);
    EXPECT_EQ(c.length, r.want_length) << label;
    EXPECT_EQ(c.scale, r.want_scale) << label;
    EXPECT_STREQ(c.index_name, r.want_index) << label;
    EXPECT_EQ(c.index_kind, r.want_kind) << label;
    EXPECT_EQ(c.nulls, r.want_nulls) << label;
  }
}

// The start goes from -1 to 1 on entering SERIAL, back to -1 on leaving it, and stays -1 on
// entering again when the catalog column is SERIAL.
TEST(KordColumnRules, SerialStartFollowsTheCatalog) {
  model_reset m;
  kord_column c = column(KORD_INTEGER, 4);
  c.type = KORD_SERIAL;
  kord_apply_type_change(&c, KORD_INTEGER, false, 1);
  EXPECT_EQ(kord_serial_start, 1);
  c.type = KORD_INTEGER;
  kord_apply_type_change(&c, KORD_SERIAL, false, 1);
  EXPECT_EQ(kord_serial_start, -1);
  c.type = KORD_SERIAL;
  kord_apply_type_change(&c, KORD_INTEGER, true, 0);  // the catalog column is SERIAL
  EXPECT_EQ(kord_serial_start, -1);
}

// The first argument of dt_qualifier is the total of digits. DAY to SECOND with precision 3 has 3
// + 2 + 2 + 2 = 9, and YEAR to MONTH with precision 4 has 4 + 2 = 6. An end of 12, 13 or 15 stands
// for a fraction of 2, 3 or 5 digits, so HOUR to 13 has 2 + 2 + 2 + 3 = 9.
TEST(KordColumnRules, QualifierEncodings) {
  struct row {
    bool interval;
    // The precision is passed on only for intervals; the datetime rows hold 0 there as filler.
    int32_t start, end, precision, want;
  } rows[] = {
      {false, DT_YEAR, DT_DAY, 0, DTQ_YEAR_TO_DAY},
      {false, DT_YEAR, DT_SECOND, 0, DTQ_YEAR_TO_SECOND},
      {false, DT_YEAR, 13, 0, DTQ_YEAR_TO_FRACTION3},
      {false, DT_HOUR, 13, 0, dt_qualifier(9, DT_HOUR, 13)},
      {false, DT_FRACTION, 12, 0, dt_qualifier(2, DT_FRACTION, 12)},
      {false, DT_MONTH, DT_MONTH, 0, dt_qualifier(2, DT_MONTH, DT_MONTH)},
      {true, DT_DAY, DT_SECOND, 3, dt_qualifier(9, DT_DAY, DT_SECOND)},
      {true, DT_DAY, DT_SECOND, 9, DTQ_DAY9_TO_SECOND},
      {true, DT_YEAR, DT_MONTH, 4, dt_qualifier(6, DT_YEAR, DT_MONTH)},
      {true, DT_FRACTION, 15, 0, dt_qualifier(5, DT_FRACTION, 15)},
      {true, DT_HOUR, DT_HOUR, 2, dt_qualifier(2, DT_HOUR, DT_HOUR)},
  };
  for (const row& r : rows) {
    int32_t got = r.interval ? kord_interval_qualifier(r.start, r.end, r.precision)
                             : kord_datetime_qualifier(r.start, r.end);
    EXPECT_EQ(got, r.want) << r.interval << " " << r.start << " " << r.end;
    // The value must also pass the general qualifier check, so a row cannot succeed merely because
    // both sides hold the same malformed encoding.
    EXPECT_EQ(qualifier_check(r.interval, got), 0) << got;
  }
}

// The DECIMAL rows cover the three cases of the formula: no scale, an even scale and an odd one.
// MONEY 5,2 gives (5 + 0 + 3) / 2 = 4. The VARCHAR kinds take one byte more than their length,
// whatever the scale.
TEST(KordColumnRules, ColumnSizes) {
  struct row {
    kord_column c;
    int32_t want;
  } rows[] = {
      {column(KORD_CHAR, 1024), 1024},
      {column(KORD_DECIMAL, 16), 10},
      {column(KORD_DECIMAL, 16, 2), 9},
      {column(KORD_DECIMAL, 16, 3), 10},
      {column(KORD_MONEY, 5, 2), 4},
      {column(KORD_DATETIME, DTQ_YEAR_TO_SECOND), 7},
      {column(KORD_DATETIME, DTQ_YEAR_TO_FRACTION3), 9},
      {column(KORD_INTERVAL, DTQ_DAY9_TO_SECOND), 8},
      {column(KORD_VARCHAR, 255, 1), 256},
      {column(KORD_NVARCHAR, 10, -1), 11},
      {column(KORD_TEXT, 56), 56},
      {column(KORD_SERIAL, 4), 4},
  };
  for (const row& r : rows) EXPECT_EQ(kord_column_size(&r.c), r.want) << r.c.type;
}

// The rows sit close to the limits. 31 columns of 1024 make 31744, while 32 make 32768, one over
// 32767. On the other server kind 2 * 16255 = 32510 fits within 32511, and 3 * 10838 = 32514 does
// not.
TEST(KordColumnRules, RowSizeLimitByServerKind) {
  struct row {
    int32_t full_server, columns, length;
    bool fits;
  } rows[] = {
      {1, 31, 1024, true}, {1, 32, 1024, false}, {1, 1, 32767, true},
      {0, 1, 32511, true}, {0, 1, 32512, false}, {0, 2, 16255, true}, {0, 3, 10838, false},
  };
  for (const row& r : rows) {
    // A new model for each row empties the column list; otherwise the columns of earlier rows
    // would count towards the sum.
    model_reset m;
    // This must follow the model_reset, whose constructor sets the full server.
    kord_full_server = r.full_server;
    for (int i = 0; i < r.columns; ++i) m.add(KORD_CHAR, r.length);
    // The size is compared before the limit is tried, so a wrong sum shows up apart from a wrong
    // limit.
    EXPECT_EQ(kord_row_size(), static_cast<int64_t>(r.columns) * r.length);
    EXPECT_EQ(kord_check_row_size() == 0, r.fits) << r.full_server << " " << r.columns;
  }
}

TEST(KordColumnRules, LengthLimitsAndNumberFields) {
  model_reset m;
  struct limit {
    int32_t full_server;
    int16_t type;
    int32_t want;
  } limits[] = {
      {1, KORD_CHAR, 32767}, {0, KORD_NCHAR, 32511}, {1, KORD_DECIMAL, 32},
      {0, KORD_MONEY, 32},   {1, KORD_VARCHAR, 255}, {0, KORD_NVARCHAR, 255},
  };
  // The server kind changes only the CHAR and NCHAR limits; DECIMAL and MONEY stay at 32 and the
  // VARCHAR kinds at 255.
  for (const limit& l : limits) {
    kord_full_server = l.full_server;
    EXPECT_EQ(kord_length_limit(l.type), l.want) << l.type;
  }
  kord_full_server = 1;
  EXPECT_EQ(kord_index_limit(), 255);
  kord_full_server = 0;
  EXPECT_EQ(kord_index_limit(), 120);
  // The rows fail for different reasons: -3 has a valid sign but lies below the low bound, 12a
  // stops at the letter, and 2147483648 no longer fits 32 bits, so the conversion itself has to
  // refuse it.
  struct field {
    const char* text;
    bool short_range;
    int32_t low, high;
    int32_t want;  // -1 refused
  } fields[] = {
      {"1", true, 1, 255, 1},          {"255", true, 1, 255, 255}, {"256", true, 1, 255, -1},
      {"0", true, 1, 32, -1},          {"-3", true, 1, 32, -1},    {"12a", true, 1, 32, -1},
      {"32768", true, 1, 32767, -1},   {"", true, 1, 32, -1},      {"x", false, 1, 100, -1},
      {"2147483647", false, 1, 2147483647, 2147483647},
      {"2147483648", false, 1, 2147483647, -1},
      {"+7", false, 0, 10, 7},         {"100", false, 1, 100, 100}, {"101", false, 1, 100, -1},
  };
  for (const field& f : fields) {
    int32_t n = -1;
    int32_t rc = kord_parse_bounded(f.text, f.short_range, f.low, f.high, &n);
    // A refused text is mapped to -1, which cannot be mistaken for a result because no row has a
    // low bound under 0.
    EXPECT_EQ(rc == 0 ? n : -1, f.want) << f.text;
  }
}

// Pairs of rows mark the borders: kind U takes a CHAR of 8 but not of 7, and kind S refuses 17
// characters where D takes 18. C needs a DATETIME and T a DATE, each refusing the other. N is
// refused on a NOT NULL column, and SERIAL refuses both L and N with -593, ahead of the test for
// nulls.
TEST(KordDefaultRules, KindByTypeAndLength) {
  struct row {
    kord_column c;
    char kind;
    int32_t want;
  } rows[] = {
      {column(KORD_CHAR, 8), 'U', 0},           {column(KORD_CHAR, 7), 'U', -47092},
      {column(KORD_INTEGER, 4), 'U', -47091},   {column(KORD_VARCHAR, 18, 1), 'D', 0},
      {column(KORD_NCHAR, 17), 'S', -47089},    {column(KORD_DATE, 4), 'D', -47088},
      {column(KORD_DATETIME, 0x0804), 'C', 0},  {column(KORD_DATE, 4), 'C', -47086},
      {column(KORD_DATE, 4), 'T', 0},           {column(KORD_DATETIME, 0x0804), 'T', -47090},
      {column(KORD_INTEGER, 4, -1, 'n'), 'N', -47087}, {column(KORD_INTEGER, 4), 'N', 0},
      {column(KORD_SERIAL, 4), 'L', -593},      {column(KORD_SERIAL, 4), 'N', -593},
      {column(KORD_BYTE, 56), 'L', -594},       {column(KORD_TEXT, 56), 'N', 0},
      {column(KORD_TEXT, 56, -1, 'n'), 'N', -47087}, {column(KORD_DECIMAL, 16), 'L', 0},
  };
  for (const row& r : rows)
    EXPECT_EQ(kord_default_kind_error(&r.c, r.kind), r.want) << r.c.type << " " << r.kind;
  // The place of a letter in this array is its item number less one, and the loop checks the
  // mapping in both directions.
  const char letters[] = {'L', 'U', 'C', 'N', 'T', 'D', 'S'};
  for (int32_t item = 1; item <= 7; ++item) {
    EXPECT_EQ(kord_default_letter(item), letters[item - 1]);
    EXPECT_EQ(kord_default_item(letters[item - 1]), item);
  }
  // Outside the list the two directions differ: item 8 has no letter and gives 0, while a blank
  // kind falls back to item 1, the letter L.
  EXPECT_EQ(kord_default_letter(8), 0);
  EXPECT_EQ(kord_default_item(' '), 1);
}

// For the number, DATETIME and INTERVAL types the whole text must be one value: blanks and a
// newline around 12 are accepted, but anything after the value is refused, as in the rows with a
// bracket, a comma or a semicolon. Range counts too, so month 13, hour 25 and 40000 for a SMALLINT
// fail. The DATE row shows that its text is not checked here.
TEST(KordDefaultRules, LiteralsOfTheColumnsType) {
  struct row {
    kord_column c;
    const char* text;
    bool accepted;
  } rows[] = {
      {column(KORD_DATETIME, DTQ_YEAR_TO_DAY), "2024-01-31", true},
      {column(KORD_DATETIME, DTQ_YEAR_TO_DAY), "2024-13-01", false},
      {column(KORD_DATETIME, DTQ_YEAR_TO_DAY), "2024-01-31) x", false},
      {column(KORD_INTERVAL, dt_qualifier(9, DT_DAY, DT_SECOND)), "12 10:00:00", true},
      {column(KORD_INTERVAL, dt_qualifier(9, DT_DAY, DT_SECOND)), "12 25:00:00", false},
      {column(KORD_SMALLINT, 2), "-32767", true},
      {column(KORD_SMALLINT, 2), "40000", false},
      {column(KORD_INTEGER, 4), " 12\n", true},
      {column(KORD_INTEGER, 4), "0 not null, x int", false},
      {column(KORD_INTEGER, 4), "1.5", false},
      {column(KORD_FLOAT, 8), "-1.5e10", true},
      {column(KORD_SMALLFLOAT, 4), "1e", false},
      {column(KORD_DECIMAL, 16, 2), ".25", true},
      {column(KORD_MONEY, 16, 2), "12.50", true},
      {column(KORD_DECIMAL, 16, 2), "1;drop table t", false},
      {column(KORD_DECIMAL, 16, 2), ".", false},
      {column(KORD_CHAR, 10), "it's \"quoted\"", true},  // written quoted, quotes doubled
      {column(KORD_DATE, 4), "anything", true},
  };
  for (const row& r : rows)
    EXPECT_EQ(kord_literal_status(&r.c, r.text) == 0, r.accepted) << r.text;
}

// Each text is padded to the width of its field, so drawing it also wipes what stood there: 18 for
// the name, 10 for the type and 25 for most lengths. The CHAR length is padded to 23 only.
TEST(KordColumnDisplay, FieldTexts) {
  model_reset m;
  kord_column c = column(KORD_DECIMAL, 16);
  std::strcpy(c.name, "price");
  EXPECT_EQ(kord_column_field_text(&c, KORD_FIELD_NAME), "price" + std::string(13, ' '));
  EXPECT_EQ(kord_column_field_text(&c, KORD_FIELD_TYPE), "decimal   ");
  EXPECT_EQ(kord_column_field_text(&c, KORD_FIELD_LENGTH), "16" + std::string(23, ' '));
  c.scale = 2;
  EXPECT_EQ(kord_column_field_text(&c, KORD_FIELD_LENGTH), "16,2" + std::string(21, ' '));
  c = column(KORD_DATETIME, DTQ_YEAR_TO_SECOND);
  EXPECT_EQ(kord_column_field_text(&c, KORD_FIELD_LENGTH),
            "Year to Second" + std::string(11, ' '));
  c = column(KORD_CHAR, 40);
  EXPECT_EQ(kord_column_field_text(&c, KORD_FIELD_LENGTH), "40" + std::string(21, ' '));
  EXPECT_EQ(kord_column_field_text(&c, KORD_FIELD_INDEX), std::string(8, ' '));
  // The length field of a SERIAL shows kord_serial_start and not the column's own length of 4, so
  // the same column gives an empty text at -1 and 100 once the start is set.
  c = column(KORD_SERIAL, 4);
  EXPECT_EQ(kord_column_field_text(&c, KORD_FIELD_LENGTH), "");  // no start value
  kord_serial_start = 100;
  EXPECT_EQ(kord_column_field_text(&c, KORD_FIELD_LENGTH), "100" + std::string(22, ' '));
  c = column(KORD_INTEGER, 4);
  EXPECT_EQ(kord_column_field_text(&c, KORD_FIELD_LENGTH), "");
  bool full = false;
  // The tab counts as four blanks, so the first line has 1 + 4 + 1 = 6 characters and gets two
  // blanks to reach 8. The text after the newline is ignored and does not set full.
  EXPECT_EQ(kord_first_line_cut("a\tb\nsecond", 8, &full), "a    b  ");
  EXPECT_FALSE(full);
  EXPECT_EQ(kord_first_line_cut("abcdefghij", 8, &full), "abcdefgh");
  EXPECT_TRUE(full);
}

TEST(KordColumnRules, NamesLowered) {
  char out[20];
  EXPECT_EQ(kord_lower_name("Order_No1", out, sizeof out), 0);
  EXPECT_STREQ(out, "order_no1");
  // The name has 19 letters and needs 20 bytes with its NUL. The size passed is 19 although the
  // array has 20, so the refusal comes from the argument.
  EXPECT_EQ(kord_lower_name("ABCDEFGHIJKLMNOPQRS", out, 19), -1);  // does not fit
}

}  // namespace
