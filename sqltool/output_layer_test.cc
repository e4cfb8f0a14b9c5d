/*
 * Drives the tool's output functions and compares what reached the stream, read back through
 * output(), with the exact bytes expected. The stream sits in the shared tool_output, so a test
 * that points it elsewhere sets it back to out before it ends. Wrapping keeps its column in a
 * variable of the caller, and a call with a null text ends the pending line. Runs to a file, pipe
 * or printer go through run_with_output, where a failure shows as -1 with its code in
 * session.last_code.
 */
#include <cerrno>
#include <cstdlib>
#include <string>

#include "sqltool/tool_unit_testing.h"

namespace {

struct output_test : tool_fixture {
  temp_dir dir;
};

// The result is the width asked for, not the length of the text: "abc" to 5 gains two blanks,
// "abcdef" to 3 is cut to "abc". Width 0 and a negative count of blanks write nothing.
TEST_F(output_test, PaddedText) {
  EXPECT_EQ(put_padded("abc", 5), 5);
  EXPECT_EQ(put_padded("abcdef", 3), 3);
  EXPECT_EQ(put_padded("x", 0), 0);
  EXPECT_EQ(put_padded_mb("xy", 3), 3);
  put_blanks(-2);
  put_text_mb("z");
  EXPECT_EQ(output(), "abc  abcxy z");
}

TEST_F(output_test, WrappedTextCutsAtSeparators) {
  int column = 0;
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i % 10) + ",";
  // 240 bytes, then a long word that crosses column 256.
  words += "tail_without_breaks_here\nnext";
  // The embedded newline restarts the count, so the column ends at 4, the length of "next". The
  // underscores of the long word are no place to cut.
  EXPECT_EQ(put_wrapped_text(words.c_str(), &column), 0);
  EXPECT_EQ(column, 4);
  EXPECT_EQ(put_wrapped_text(nullptr, &column), 0);
  std::string text = output();
  std::string first = text.substr(0, text.find('\n'));
  EXPECT_EQ(first.size(), 239u);  // cut at the last ',' (dropped)
  EXPECT_EQ(text.substr(first.size() + 1), "tail_without_breaks_here\nnext\n");
}

TEST_F(output_test, WrappedTextWithoutSeparatorCutsAt256) {
  int column = 0;
  std::string word(300, 'w');
  EXPECT_EQ(put_wrapped_text(word.c_str(), &column), 0);
  put_wrapped_text(nullptr, &column);
  EXPECT_EQ(output(), std::string(256, 'w') + "\n" + std::string(44, 'w') + "\n");
}

// The ten bytes bring the line to 260, and its only separator is the blank in the first piece. The
// cut can fall there only if the 250 bytes were still held back when the second call came.
TEST_F(output_test, WrappedTextCutInsideAnEarlierPiece) {
  int column = 0;
  std::string head = std::string(100, 'a') + " " + std::string(149, 'b');  // 250 bytes
  EXPECT_EQ(put_wrapped_text(head.c_str(), &column), 0);
  EXPECT_EQ(column, 250);
  EXPECT_EQ(put_wrapped_text("cccccccccc", &column), 0);  // crosses 256, no separator in it
  EXPECT_EQ(put_wrapped_text(nullptr, &column), 0);
  EXPECT_EQ(output(), std::string(100, 'a') + "\n" + std::string(149, 'b') + "cccccccccc\n");
}

TEST_F(output_test, LineEndsByStream) {
  new_lines(2);
  // A count this large adds nothing to a stream; the two newlines come from the call before.
  new_lines(9999);
  EXPECT_EQ(output(), "\n\n");  // every stream ends a line with LF alone
  stdout_capture cap;
  tool_output.stream = stdout;
  new_lines(1);
  tool_output.stream = out;
  EXPECT_EQ(cap.text(), "\n");
}

TEST_F(output_test, StreamsAreNeverPaged) {
  tool_output.page_length = 19;
  reset_page();
  for (int i = 0; i < 100; ++i) EXPECT_EQ(page_room(1), 1);
}

TEST_F(output_test, OutputToNewAndAppendedFiles) {
  std::string file = dir.path("out.txt");
  EXPECT_EQ(run_with_output('n', file.c_str(), "select 1; select 2;", nullptr), 0);
  EXPECT_EQ(run_with_output('a', file.c_str(), "select 3;", nullptr), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"select 1", "select 2", "select 3"}));
  // The run puts the earlier stream back once its file is done.
  EXPECT_EQ(tool_output.stream, out);
  stderr_capture err;
  EXPECT_EQ(run_with_output('n', dir.path("no/such/dir").c_str(), "select 4;", nullptr), -1);
  EXPECT_EQ(session.last_code, -807);
}

TEST_F(output_test, OutputToAPipeAndThePrinter) {
  // The handler double now prints a line for each statement, which gives the pipe something to
  // carry.
  handler_double().print_calls = true;
  std::string captured = dir.path("piped");
  std::string command = "cat > " + captured;
  EXPECT_EQ(run_with_output('t', command.c_str(), "select 1;", nullptr), 0);
  EXPECT_EQ(read_file(captured), "[run_select] select 1\n");

  std::string printed = dir.path("printed");
  std::string printer = "cat > " + printed;
  session.print_command = printer.c_str();
  // With 'p' the target is null and the command comes from session.print_command. Unlike the pipe,
  // the printer gets a form feed after the last line.
  EXPECT_EQ(run_with_output('p', nullptr, "select 2;", nullptr), 0);
  EXPECT_EQ(read_file(printed), "[run_select] select 2\n\f");
}

TEST_F(output_test, BrokenAndMissingPipes) {
  handler_double().print_calls = true;
  stderr_capture err;
  std::string many;
  // The program "true" exits without reading. At 22 bytes a line, 20000 statements make 440000
  // bytes, more than a pipe holds by default on Linux, so the writes must meet the break.
  for (int i = 0; i < 20000; ++i) many += "select 1;";
  EXPECT_EQ(run_with_output('t', "true", many.c_str(), nullptr), -1);
  EXPECT_EQ(session.last_code, -813);
  EXPECT_LT(handler_calls().size(), 20000u);  // the run stopped at the break

  EXPECT_EQ(run_with_output('t', "/no/such/program/anywhere", "select 1;", nullptr), -1);
  EXPECT_EQ(session.last_code, -812);
}


TEST_F(output_test, FailuresOfTheOutputGiveTheSystemsReason) {
  handler_double().print_calls = true;
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "select 1;";
  const struct {
    int mode;
    std::string name;
    int32_t code;
    const char* reason;
  } cases[] = {
      {'n', dir.path("no/such/dir"), -807, "\n    2: No such file or directory."},
      {'n', "/dev/full", -813, "\n   28: No space left on device."},
      {'t', "true", -813, "\n   32: Broken pipe."},
  };
  for (const auto& c : cases) {
    stderr_capture err;
    EXPECT_EQ(run_with_output(c.mode, c.name.c_str(), many.c_str(), nullptr), -1) << c.name;
    EXPECT_EQ(session.last_code, c.code) << c.name;
    std::string text = err.text();
    EXPECT_NE(text.find(c.reason), std::string::npos) << c.name << ": " << text;
  }
}

// A block is kept until something else reaches the stream, which comes after it.
TEST_F(output_test, BlocksAreHandedOverBeforeOtherWrites) {
  begin_output_block();
  put_text("a");
  put_char('b');
  put_blanks(2);
  put_bytes("c", 1);
  put_padded("de", 3);
  end_output_block();
  std::fflush(out);
  // The block is still held by the tool and not by stdio, so fflush has nothing to write and the
  // position stays 0.
  EXPECT_EQ(std::ftell(out), 0);
  put_char('f');
  std::fflush(out);
  // Eight bytes of the block (1 + 1 + 2 + 1 + 3) and then the 'f'.
  EXPECT_EQ(std::ftell(out), 9);
  begin_output_block();
  put_text("g");
  end_output_block();
  flush_output();
  EXPECT_EQ(output(), "ab  cde fg");
}

TEST_F(output_test, AFailedBlockWriteIsReported) {
  FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  tool_output.stream = full;
  begin_output_block();
  put_text("row\n");
  end_output_block();
  // Ending a block writes nothing yet, so the full device shows only after the blocks are written
  // and flushed.
  EXPECT_FALSE(output_failed());
  write_output_blocks();
  flush_output();
  EXPECT_TRUE(output_failed());
  EXPECT_EQ(tool_output.stream_errno, ENOSPC);
  tool_output.stream = out;
  std::fclose(full);
}

}  // namespace
