// LOAD FROM file [DELIMITER 'c'] INSERT INTO table [(column, ...)]: the
// file's rows through the insert cursor "inscur" of "ldsqlobj".
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "sqlclient/sqlclient.h"
#include "sqltool/dispatch.h"
#include "sqltool/execution.h"
#include "sqltool/load_format.h"
#include "sqltool/messages.h"
#include "sqltool/sqltool.h"
#include "sqltool/statement_calls.h"
#include "sqltool/tool_statements.h"
#include "values/sql_types.h"

namespace {
// Turns a LOAD statement into an INSERT with one "?" per column and feeds it the file's rows
// through an insert cursor. load_statement parses the clauses and builds the text; load_from_file
// prepares it, reads and puts row after row, then closes the cursor, ends its transaction and
// frees the names. The first error met is kept in a pending_error, because the cleanup calls reuse
// sqli_ca, and is written back there at the end. load_outcome then tells load_statement which
// report to show.
constexpr int OBJECT_NAME_SIZE = 69;

// What one load reports back to the statement.
struct load_outcome {
  // Looked at before the other two reports, so a status set here hides them.
  int32_t status = 0;         // for show_error
  // The error itself stays in sqli_ca, where show_sql_error finds it.
  bool statement_failed = false;
  int32_t row = 0;            // for show_load_row_error
  bool counting_failed = false;
};

// The descriptor the PUT takes: each field's value entry and indicator.
struct put_values {
  // desc.values and the indicator pointers point into these vectors, so neither may be resized
  // once they are set up.
  std::vector<sqli_value> values;
  std::vector<int16_t> indicators;
  sqli_descriptor desc{};
};

// Copies no field text: the entries point into the row, the spill set and the put values. The PUT
// therefore has to run before the next row is read into the same load_row.
void bind_row(const std::vector<load_column>& cols, load_row* row, blob_spill_set* spills,
              put_values* put) {
  // An empty string: no byte of the value, and a first byte that is not the
  // NUL by which a character host value shows NULL.
  static char empty[1] = {' '};
  for (std::size_t i = 0; i < cols.size(); ++i) {
    sqli_value& v = put->values[i];
    const load_field& f = row->fields[i];
    put->indicators[i] = f.indicator;
    v.indicator = &put->indicators[i];
    if (cols[i].klass == LOAD_BLOB) {
      blob_locator& loc = spills->locators[static_cast<std::size_t>(cols[i].spill)];
      spill_bind_locator(spills, cols[i].spill, cols[i].type, f.indicator);
      v.type = SQLI_H_LOCATOR;
      v.length = static_cast<int16_t>(sizeof(blob_locator));
      v.data = &loc;
    } else if (cols[i].klass == LOAD_FLOAT && f.indicator == 0) {
      // A float that is NULL has no number to send and falls through to the character branches,
      // where its indicator marks it.
      v.type = SQLI_H_DOUBLE;
      v.length = 8;
      v.data = &row->fields[i].number;
    } else if (f.length > static_cast<std::size_t>(INT16_MAX)) {
      // Longer than a host length holds: the field's terminated text.
      v.type = SQLI_H_STRING;
      // The length is an int16_t, so a field of 40000 bytes cannot state its size, while one of
      // 32767 still goes as SQLI_H_FIXCHAR below.
      v.length = 0;
      v.data = row->text.data() + f.offset;
    } else {
      v.type = SQLI_H_FIXCHAR;
      v.length = static_cast<int16_t>(f.length);
      v.data = f.length > 0 ? row->text.data() + f.offset : empty;
    }
  }
}

void set_tool_error(int32_t code, int32_t isam) {
  // The message is emptied too, so that the text of an earlier error does not go with the tool's
  // own code.
  sqli_ca.code = code;
  sqli_ca.errd[1] = isam;
  sqli_ca.message[0] = '\0';
}

sqli_statement* insert_cursor() {
  return sqli_find_statement("inscur", SQLI_KIND_CURSOR + SQLI_KIND_FIXED);
}

// The pending error of the load and what the communication area held with it.
struct pending_error {
  int32_t code = 0;
  int32_t isam = 0;
  std::string message;
  // The first error wins: a failing close or commit after a failed put does not replace it. Code 0
  // means that none is held yet.
  void take(int32_t c, int32_t i, const char* text) {
    if (code != 0) return;
    code = c;
    isam = i;
    message = text ? text : "";
  }
  void take_comm_area() {
    // Only negative codes are errors here; warnings and "no more rows" do not end the load.
    if (sqli_ca.code < 0) take(sqli_ca.code, sqli_ca.errd[1], sqli_ca.message);
  }
};

int load_from_file(const char* insert_text, const char* file_name, int column_count,
                   int delimiter, load_outcome* out) {
  // Checked before anything is prepared, so there is nothing to clean up. Setting row to 1 selects
  // the row error report in load_statement.
  if (int32_t bad = check_delimiter(delimiter)) {
    set_tool_error(bad, 0);
    out->row = 1;
    return -1;
  }
  // Forgets an interrupt caught before this load, which load_interrupted would otherwise report at
  // the first row.
  os_set_intr_state(OS_INTR_NONE);
  // Declared ahead of the other resources, so its destructor runs after theirs and a caught SIGINT
  // is raised only when the cleanup is done.
  load_interrupt_catch interrupt;
  if (tool_sql.prepare("ldsqlobj", insert_text) != 0) {
    out->statement_failed = true;
    tool_sql.free_statement("ldsqlobj");
    return -1;
  }
  sqli_descriptor* d = nullptr;
  int rc = tool_sql.describe("ldsqlobj", &d);
  if (rc < 0 || !d || tool_sql.declare("inscur", "ldsqlobj") < 0) {
    // A describe that yields no descriptor may leave no negative code, hence the fallback.
    out->status = sqli_ca.code < 0 ? sqli_ca.code : MSG_LOAD_FIELD_COUNT;
    tool_sql.free_description(d);
    tool_sql.free_cursor("inscur");
    tool_sql.free_statement("ldsqlobj");
    return -1;
  }
  (void)column_count;
  // If begin_work does not succeed, the load neither commits nor rolls back, and its rows stay
  // with whatever transaction is current.
  bool owns_transaction = tool_sql.begin_work() == 0;
  // Drops the code of a refused begin, which take_comm_area would otherwise pick up as an error of
  // the load.
  sqli_ca.code = 0;
  auto end_transaction = [&](pending_error* pending) {
    if (!owns_transaction) return;
    // Rolls back only for an error with stop_at_first_error set. Otherwise the rows inserted
    // before the error are committed, and so are those of an interrupted load, which has no
    // pending code.
    int code = pending->code != 0 && session.stop_at_first_error ? tool_sql.rollback()
                                                                  : tool_sql.commit();
    if (code < 0) pending->take_comm_area();
  };
  auto free_ids = [&]() {
    tool_sql.free_cursor("inscur");
    tool_sql.free_statement("ldsqlobj");
  };
  if (tool_sql.open("inscur", nullptr, 0) != 0) {
    pending_error p;
    // Saved first, since the calls that follow use sqli_ca themselves; code and isam are put back
    // after them.
    p.take_comm_area();
    tool_sql.free_description(d);
    end_transaction(&p);
    free_ids();
    sqli_ca.code = p.code;
    sqli_ca.errd[1] = p.isam;
    out->statement_failed = true;
    return -1;
  }
  std::vector<load_column> cols = load_columns_of(d);
  tool_sql.free_description(d);
  d = nullptr;

  load_input in;
  in.file = std::fopen(file_name, "r");
  if (!in.file) {
    // errno is saved before the cleanup can change it.
    int saved = errno;
    pending_error p;
    tool_sql.close("inscur");
    end_transaction(&p);
    free_ids();
    set_tool_error(MSG_LOAD_FILE_OPEN, saved ? os_error_status(saved) : 0);
    out->status = MSG_LOAD_FILE_OPEN;
    return -1;
  }

  pending_error pending;
  int result = 0;
  int32_t inserted = 0;
  int32_t row_number = 0;
  blob_spill_set spills;
  int blobs = 0;
  for (const load_column& c : cols)
    if (c.klass == LOAD_BLOB) ++blobs;
  if (blobs > 0) {
    int32_t s = spill_set_init(&spills, blobs);
    // A failure here keeps the loop from starting, but the code after it still closes and frees
    // everything.
    if (s != 0) pending.take(s, s == MSG_TEMP_FILE_OPEN ? os_error_status(errno) : 0, nullptr);
  }
  put_values put;
  load_row row;
  put.values.assign(cols.size(), sqli_value{});
  put.indicators.assign(cols.size(), 0);
  put.desc.count = static_cast<int16_t>(cols.size());
  put.desc.values = put.values.data();
  load_format format;
  format.delimiter = delimiter;
  format.hex_escapes = session.hex_escapes;
  format.blob_limit = spills.limit;
  if (session.menu_mode) {
    std::string progress =
        std::string(ui_text(MSG_LOAD_PROGRESS)) + " from file " + file_name + " ...";
    show_message(progress.c_str(), 1);
  }
  sqli_statement* cursor = insert_cursor();
  // The server inserts a buffer of rows while the next are read. The outcome
  // of the last buffer sent comes before any of the tool's own.
  sqli_cursor_put_behind(cursor);
  auto take_put_behind = [&]() {
    sqli_read_put_behind();
    inserted += sqli_ca.errd[2];
    pending.take_comm_area();
  };
  while (pending.code == 0) {
    // Tested again after the read, so that a row during which the interrupt came is not put.
    if (load_interrupted()) {
      result = -2;
      break;
    }
    ++row_number;
    int32_t got = load_read_row(&in, format, cols, &spills, &row);
    if (got == 0) break;
    if (got < 0) {
      int32_t isam =
          got == MSG_TEMP_FILE_OPEN || got == MSG_TEMP_FILE_WRITE ? os_error_status(errno) : 0;
      // Rows sent earlier precede the row that could not be read, so a server error among them has
      // to be taken first.
      take_put_behind();
      pending.take(got, isam, row.error_text.c_str());
      break;
    }
    if (load_interrupted()) {
      result = -2;
      break;
    }
    bind_row(cols, &row, &spills, &put);
    // Zeroed so that a count left by an earlier call is not added to inserted again.
    sqli_ca.errd[2] = 0;
    sqli_put(cursor, &put.desc, nullptr);
    inserted += sqli_ca.errd[2];
    pending.take_comm_area();
  }
  // The end of the load: the rows still buffered go with the CLOSE.
  take_put_behind();
  sqli_ca.errd[2] = 0;
  // A failed close reports, like a failed put, the rows it inserted first.
  int close_rc = tool_sql.close("inscur");
  inserted += sqli_ca.errd[2];
  if (close_rc < 0) pending.take_comm_area();
  // Reading runs ahead of inserting. With 40 rows inserted and 120 read, the row reported is 41.
  if (pending.code != 0) row_number = inserted + 1;
  spill_set_free(&spills);
  // Comes after the close, so that the last buffered rows belong to the transaction being ended.
  end_transaction(&pending);
  std::fclose(in.file);
  free_ids();
  // Clears what the cleanup left behind; from here on only the row number and the pending error
  // are set.
  std::memset(&sqli_ca, 0, sizeof sqli_ca);
  std::memset(sqli_ca.warn, ' ', sizeof sqli_ca.warn);
  sqli_ca.errd[2] = row_number;
  if (pending.code != 0) {
    sqli_ca.code = pending.code;
    sqli_ca.errd[1] = pending.isam;
    std::snprintf(sqli_ca.message, sizeof sqli_ca.message, "%s", pending.message.c_str());
    out->row = row_number;
    return -1;
  }
  // An interrupted load returns -2 and shows no count.
  if (result == 0) show_statement_message(MSG_ROWS_LOADED, inserted);
  return result;
}

}  // namespace

int load_statement(const char* rest) {
  const char* text = nullptr;
  const char* p = nullptr;
  std::string file;
  int delimiter = 0;
  if (load_file_clause(rest, 4, KW_FROM, &text, &p, &file, &delimiter) != 0) return -1;
  if (keyword_match(p, KW_DELIMITER)) {
    p = next_word(p);
    char quote = *p;
    if ((quote != '\'' && quote != '"') || p[1] == '\0') return load_syntax_error_at(text, p);
    // Only the first byte between the quotes counts; the cast keeps bytes above 127 from becoming
    // negative.
    delimiter = static_cast<unsigned char>(p[1]);
    // The search begins after the delimiter, so a quote can itself be the delimiter, as in '''.
    // Without a closing quote p moves to the end, and the missing INSERT is the syntax error.
    const char* close = std::strchr(p + 2, quote);
    p = close ? load_skip_blanks(close + 1) : p + std::strlen(p);
  }
  if (!keyword_match(p, KW_INSERT)) return load_syntax_error_at(text, p);
  const char* insert = p;
  p = next_word(p);
  if (!keyword_match(p, KW_INTO)) return load_syntax_error_at(text, p);
  p = next_word(p);
  char table[OBJECT_NAME_SIZE];
  const char* name_start = p;
  p = load_skip_blanks(qvn_getenv("DELIMIDENT") ? read_delimited_object_name(table, p)
                                                : read_object_name(table, p));
  if (table[0] == '\0') return load_syntax_error_at(text, name_start);
  int columns = 0;
  const char* end = insert + std::strlen(insert);
  if (*p == '(') {
    columns = 1;
    // Counts commas: "(a, b)" has one and gives 2 columns.
    for (++p; *p && *p != ')'; ++p)
      if (*p == ',') ++columns;
    if (*p == ')') ++p;
    p = load_skip_blanks(p);
  }
  if (*p != '\0') return load_syntax_error_at(text, p);
  while (end > insert && std::strchr(" \t\n\r\f\v", end[-1]) != nullptr) --end;
  if (columns == 0) {
    // With no column list, describing a select of the whole table gives the number of "?" needed.
    std::string count_text = std::string("select * from ") + table;
    sqli_descriptor* d = nullptr;
    if (tool_sql.prepare("qid", count_text.c_str()) != 0 || tool_sql.describe("qid", &d) < 0 ||
        !d) {
      tool_sql.free_description(d);
      show_sql_error_line();
      return -1;
    }
    columns = d->count;
    tool_sql.free_description(d);
  }
  std::string insert_text(insert, static_cast<std::size_t>(end - insert));
  insert_text += " values(";
  for (int i = 0; i < columns; ++i) insert_text += i ? ",?" : "?";
  insert_text += ")";

  load_outcome out;
  int result = load_from_file(insert_text.c_str(), file.c_str(), columns, delimiter, &out);
  if (out.status != 0) {
    show_error(out.status);
  } else if (out.statement_failed) {
    show_sql_error();
    // The error position counts from INSERT. In "load from 'f' insert into t" that word starts 14
    // bytes in, so position 5 becomes 19 of the whole statement.
    session.error_offset += static_cast<int>(insert - text);
  } else if (out.row != 0) {
    show_load_row_error(out.row);
  }
  if (session.ansi_warn) show_ansi_note();
  return result;
}
