/*
 * Tests the two text conversions, alone and chained, without a registry.
 */
#include <gtest/gtest.h>

#include "oslib/reg_internal.h"

TEST(RegDateOrder, FollowsTheShortDateFormat) {
  // The cases cover both ways to the empty result, mixed separators and a missing day, month or
  // year, and a given separator that differs from the one in the format.
  struct Case {
    const char* format;
    const char* separator;
    const char* want;
  } cases[] = {
      {"M/d/yyyy", "/", "/M/D/Y"},
      {"dd.MM.yyyy", ".", ".D.M.Y"},
      {"yyyy-MM-dd", "-", "-Y-M-D"},
      {"dd. MM yyyy", ".", ""},
      {"dd.MM.yyyy", "", ".D.M.Y"},
      {"MMdd", "/", ""},
      {"dd/MM", "/", ""},
      {"d/M/yy", "/", "/D/M/Y"},
      {"", "/", ""},
      {"dd.MM.yyyy", "/", "/D.M.Y"},
  };
  for (const Case& c : cases) EXPECT_EQ(qvrn_date_order(c.format, c.separator), c.want) << c.format;
}

TEST(RegDateOrder, ReadsTheCLibraryFormat) {
  EXPECT_EQ(qvrn_short_date_from_c_format("%m/%d/%y"), "MM/dd/yy");
  // An empty separator makes the format's own one lead.
  EXPECT_EQ(qvrn_date_order(qvrn_short_date_from_c_format("%m/%d/%y"), ""), "/M/D/Y");
  EXPECT_EQ(qvrn_date_order(qvrn_short_date_from_c_format("%d.%m.%Y"), ""), ".D.M.Y");
  EXPECT_EQ(qvrn_date_order(qvrn_short_date_from_c_format("%F"), ""), "-Y-M-D");
}
