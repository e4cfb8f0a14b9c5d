// SELECT execution and row layout.
#pragma once

#include <string>
#include <vector>

struct blob_locator;
struct sqli_descriptor;

// The layout of the SELECT being printed, set by setup_select_columns.
// Bytes past the end of the row buffer, the heading lines and a row being
// made, so that short runs are copied in whole pieces of 16 bytes.
constexpr std::size_t SELECT_COPY_SLACK = 32;
struct select_layout {
  std::vector<int> column_widths;  // negative: a right-aligned (numeric) column
  std::vector<int> slice_offsets;  // each fetched column's slice in row_buffer
  std::vector<char> row_buffer;    // the slices, each followed by a spare NUL, and slack
  std::vector<int> name_pads;      // blanks after a name whose bytes exceed its width
  std::vector<std::string> headings;  // each name as a name/value line starts
  // A line end and each heading after it, one after another, and
  // SELECT_COPY_SLACK bytes after them all; heading_at[i] is where column
  // i's begins.
  std::vector<char> heading_lines;
  std::vector<std::size_t> heading_at;
  int widest_name_width = 0;
  int widest_name_length = 0;
};
extern select_layout tool_select;

// The BYTE (11) and TEXT (12) columns of a description.
int count_blob_columns(const sqli_descriptor* d);
// Points each BYTE/TEXT entry at the next locator.
void bind_blob_columns(sqli_descriptor* d, blob_locator* locators);
// Widths, header line and layout from the description; every other column
// becomes a blank-padded string of its display width in the row buffer.
// 0, or -1 when the row buffer cannot be had.
int setup_select_columns(sqli_descriptor* d);
void free_select_columns();
// The start of the rows: two line ends and the header; -2 when paging stopped.
int begin_select_output();
void print_row(const sqli_descriptor* d, blob_locator* locators);
int record_line_count(const sqli_descriptor* d, const blob_locator* locators);
int text_line_count(const sqli_descriptor* d, const blob_locator* locators);
// After a fetch loop: the status 100 becomes 0 with the rows message.
void report_end_of_rows(int ansi_flag);
