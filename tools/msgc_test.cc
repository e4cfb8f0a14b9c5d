// The message compiler's named numbers: the names a source may give, and the
// header written from them.
#include "tools/msgc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/message_numbers.h"
#include "platform/pw_testing.h"

namespace {

// The build's header names the numbers the code spells.
static_assert(MSG_SYNTAX_ERROR == -201);
static_assert(MSG_ERROR_IN_LINE == 32338);

// Reads the text through a real file, so that source->path holds the path which error messages and
// the header's headings are made from.
bool read_source(const TempDir& dir, const std::string& name, const std::string& text,
                 msgc_source_file* source, std::string* error) {
  source->path = dir.write(name, text);
  return msgc_read_source(source->path, &source->entries, error);
}

// Covers three cases at once: an unnamed entry between named ones is skipped, a source without
// names gets no heading, and a heading shows the base name although the path includes the
// temporary folder.
TEST(MsgcNames, HeaderNamesTheNamedEntriesInSourceOrder) {
  TempDir dir;
  std::vector<msgc_source_file> sources(3);
  std::string error;
  ASSERT_TRUE(read_source(dir, "sql.msg", "@-201 name=MSG_A\na\n@-202\nb\n@-203 name=MSG_C2_X\nc\n",
                          &sources[0], &error))
      << error;
  ASSERT_TRUE(read_source(dir, "os.msg", "@-1\nnone named\n", &sources[1], &error)) << error;
  ASSERT_TRUE(
      read_source(dir, "dalvq.msg", "@32338 args=d name=MSG_LINE\nline %d\n", &sources[2], &error))
      << error;
  std::string header;
  ASSERT_TRUE(msgc_names_header(sources, &header, &error)) << error;
  // The whole text is compared, so any change to the layout that msgc_names_header writes has to
  // be made here too.
  EXPECT_EQ(header,
            "// The named message numbers of the message sources, written by msgc --names.\n"
            "#pragma once\n\n#include <cstdint>\n\nenum : int32_t {\n"
            "  // sql.msg\n  MSG_A = -201,\n  MSG_C2_X = -203,\n"
            "  // dalvq.msg\n  MSG_LINE = 32338,\n};\n");
}

TEST(MsgcNames, RefusesBadAndRepeatedNames) {
  // Each value breaks the name rule in its own way: empty, lower case, a leading digit, a dash, a
  // leading underscore.
  const char* bad[] = {"name=", "name=lower", "name=9LIVES", "name=MSG-DASH", "name=_LEAD"};
  for (const char* attribute : bad) {
    TempDir dir;
    msgc_source_file source;
    std::string error;
    EXPECT_FALSE(
        read_source(dir, "sql.msg", std::string("@-201 ") + attribute + "\nx\n", &source, &error))
        << attribute;
    EXPECT_NE(error.find("sql.msg:1: bad name"), std::string::npos) << error;
  }
  TempDir dir;
  std::vector<msgc_source_file> sources(2);
  std::string error, header;
  ASSERT_TRUE(
      read_source(dir, "sql.msg", "# first\n@-201 name=MSG_TWICE\nx\n", &sources[0], &error));
  ASSERT_TRUE(read_source(dir, "os.msg", "@-1 name=MSG_TWICE\ny\n", &sources[1], &error));
  // Both sources read without error; the repeated name shows only when they are put together. The
  // error must give the second place first, then the place where the name was first given.
  EXPECT_FALSE(msgc_names_header(sources, &header, &error));
  EXPECT_NE(error.find("os.msg:1: name MSG_TWICE is already given at " + dir.root + "/sql.msg:2"),
            std::string::npos)
      << error;
}

}  // namespace
