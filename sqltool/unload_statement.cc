// UNLOAD TO file [DELIMITER c] SELECT ...: the rows of the cursor "unlcur"
// of "usqlobj" written to the file in the delimited format.
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "sqlclient/sqlclient.h"
#include "sqltool/blank_trim.h"
#include "sqltool/dispatch.h"
#include "sqltool/execution.h"
#include "sqltool/load_format.h"
#include "sqltool/messages.h"
#include "sqltool/sqltool.h"
#include "sqltool/statement_calls.h"
#include "values/decimal.h"
#include "values/sql_types.h"

namespace {
constexpr int NUMBER_TEXT = 160;

// One fetched column: its host binding and its slot in the row buffer.
struct unload_column {
  // Together with length this keeps the described type, because the descriptor's own entries are
  // overwritten with the host types before the fetch.
  int code = 0;        // SQL type, low five bits
  int16_t length = 0;  // described length word
  int16_t host = 0;
  int host_length = 0;
  std::size_t offset = 0;
  // Index into the locators and records of the spill set, or -1 for a column whose value lies in
  // the row buffer.
  int spill = -1;
};

// Chooses the form in which the client delivers a column, and write_field later switches on the
// same host code. A type without a case of its own is fetched as fixed text of its display width.
// The text forms get one byte more for the NUL.
void bind_host(unload_column* c) {
  switch (c->code) {
    case SQLT_CHAR:
    case SQLT_NCHAR:
      c->host = SQLI_H_FIXCHAR;
      c->host_length = sqltype_display_width(SQLT_CHAR, c->length) + 1;
      break;
    case SQLT_SMALLINT:
    case SQLT_INTEGER:
    case SQLT_SERIAL:
      // The three integer types are fetched as four-byte values, so write_field needs a single
      // integer case.
      c->host = SQLI_H_LONG;
      c->host_length = 4;
      break;
    case SQLT_FLOAT:
      c->host = SQLI_H_DOUBLE;
      c->host_length = 8;
      break;
    case SQLT_SMALLFLOAT:
      c->host = SQLI_H_FLOAT;
      c->host_length = 4;
      break;
    case SQLT_DECIMAL:
      c->host = SQLI_H_DECIMAL;
      c->host_length = static_cast<int>(sizeof(decimal_value));
      break;
    case SQLT_MONEY:
      c->host = SQLI_H_MONEY;
      c->host_length = static_cast<int>(sizeof(decimal_value));
      break;
    case SQLT_BYTE:
    case SQLT_TEXT:
      c->host = SQLI_H_LOCATOR;
      c->host_length = static_cast<int>(sizeof(blob_locator));
      break;
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
      c->host = SQLI_H_VARCHAR;
      c->host_length = sqltype_display_width(SQLT_VARCHAR, c->length) + 1;
      break;
    default:
      c->host = SQLI_H_FIXCHAR;
      c->host_length = sqltype_display_width(c->code, c->length) + 1;
      break;
  }
}

// The places a decimal of the column shows: its scale, or for a floating
// decimal every place its digits hold (one for zero).
int decimal_places(const decimal_value& d, int16_t length) {
  // The low byte of the length word is the scale, and 0xff there marks a floating decimal. A
  // length of 0x0802 gives 2 places.
  int scale = length & 0xff;
  if (scale != 0xff) return scale;
  if (d.count <= 0) return 1;
  // A digit here is a pair of decimal digits, and the exponent counts the pairs before the point.
  // 123.45 is 1, 23, 45 with exponent 2, so (3 - 2) * 2 = 2 places. 0.5 is the one pair 50 with
  // exponent 0: 2 places, less one for the closing zero.
  int places = (d.count - d.exponent) * 2;
  // A large whole number such as 1e60 has an exponent above its count, which would give negative
  // places.
  if (places < 0) places = 0;
  if (d.count > 0 && places > 0 && d.digits[d.count - 1] % 10 == 0) --places;
  return places;
}

int32_t sink_text(void* context, const char* data, std::size_t n) {
  // The read-back passes one context pointer, so write_field packs the output and the delimiter
  // into a pair that lives on its stack during the call.
  auto* args = static_cast<std::pair<unload_output*, int>*>(context);
  return unload_text_field(args->first, data, n, args->second);
}
int32_t sink_hex(void* context, const char* data, std::size_t n) {
  unload_byte_hex(static_cast<std::pair<unload_output*, int>*>(context)->first, data, n);
  return 0;
}

// Appends one value without its delimiter, which the caller adds. A null value appends nothing and
// counts as success, so it becomes an empty field. A nonzero return is the status that ends the
// unload.
int32_t write_field(unload_output* out, const unload_column& c, const char* slot, int16_t indicator,
                    blob_spill_set* spills, int delimiter, const unload_numbers& numbers) {
  if (c.spill >= 0) {
    const blob_locator& loc = spills->locators[static_cast<std::size_t>(c.spill)];
    const blob_spill& r = spills->records[static_cast<std::size_t>(c.spill)];
    // A null blob can be reported in the locator or in the column's indicator, so both are looked
    // at.
    if (loc.indicator == -1 || indicator < 0) return 0;
    std::pair<unload_output*, int> args{out, delimiter};
    return spill_read_back(r, c.code == SQLT_TEXT ? sink_text : sink_hex, &args);
  }
  if (indicator < 0) return 0;
  char text[NUMBER_TEXT + 1];
  switch (c.host) {
    case SQLI_H_LONG: {
      int32_t v;
      std::memcpy(&v, slot, sizeof v);
      // to_chars writes no NUL, so the length comes from the end pointer. Eleven characters hold
      // the longest value, -2147483648, so the buffer cannot run out.
      char* end = std::to_chars(text, text + NUMBER_TEXT, v).ptr;
      unload_number_text(out, text, static_cast<std::size_t>(end - text), numbers);
      return 0;
    }
    case SQLI_H_DOUBLE:
    case SQLI_H_FLOAT: {
      double v;
      if (c.host == SQLI_H_FLOAT) {
        float f;
        std::memcpy(&f, slot, sizeof f);
        v = f;
      } else {
        std::memcpy(&v, slot, sizeof v);
      }
      if (!double_to_text(v, text, NUMBER_TEXT, c.host == SQLI_H_DOUBLE)) return NUMTEXT_E_BADCHAR;
      for (const char* p = text; *p; ++p) unload_put(out, *p);
      return 0;
    }
    case SQLI_H_DECIMAL:
    case SQLI_H_MONEY: {
      decimal_value d;
      std::memcpy(&d, slot, sizeof d);
      return unload_decimal_field(out, d, decimal_places(d, c.length), numbers) ? 0
                                                                                 : NUMTEXT_E_BADCHAR;
    }
    case SQLI_H_VARCHAR: {
      // The slot was blanks before the fetch: the value ends at the NUL the
      // client wrote after it, so that NUL bytes inside it are kept.
      auto n = static_cast<std::size_t>(blank_trimmed_length(slot, c.host_length));
      // With "ab", a NUL and blanks in the slot the trimmed length is 3 and the byte at 2 is the
      // NUL, so n is 2. For "ab  " and its NUL it is 5, so n is 4 and the value keeps its own
      // trailing blanks. Without a closing NUL the value ends at the first NUL or at the slot's
      // end.
      n = n > 0 && slot[n - 1] == '\0' ? n - 1 : strnlen(slot, static_cast<std::size_t>(c.host_length));
      unload_varchar_field(out, slot, n, delimiter, session.hex_escapes);
      return 0;
    }
    default:
      unload_char_field(out, slot, static_cast<std::size_t>(c.host_length - 1), delimiter,
                        session.hex_escapes);
      return 0;
  }
}

// Tells unload_statement which error to show after a -1. With neither member set, the message has
// already been shown, as after a failed write.
struct unload_outcome {
  bool statement_failed = false;
  int32_t row = 0;
};

int unload_to_file(const char* select_text, const char* file_name, int delimiter,
                   unload_outcome* outcome) {
  os_set_intr_state(OS_INTR_NONE);
  // Checked before anything is prepared or opened, so this return has nothing to release.
  if (int32_t bad = check_delimiter(delimiter)) {
    std::memset(&sqli_ca, 0, sizeof sqli_ca);
    sqli_ca.code = bad;
    sqli_ca.errd[1] = 0;
    outcome->row = 1;
    return -1;
  }
  load_interrupt_catch interrupt;
  sqli_descriptor* d = nullptr;
  if (tool_sql.prepare("usqlobj", select_text) != 0 || tool_sql.describe("usqlobj", &d) < 0 ||
      !d || tool_sql.declare("unlcur", "usqlobj") != 0) {
    // A null descriptor can bring control here without an error code, and the caller needs a
    // nonzero one to show.
    if (sqli_ca.code == 0) sqli_ca.code = -201;
    // Freeing the ids clears the communication area: the error goes back after.
    const sqli_comm_area failure = sqli_ca;
    tool_sql.free_description(d);
    tool_sql.free_cursor("unlcur");
    tool_sql.free_statement("usqlobj");
    sqli_ca = failure;
    outcome->statement_failed = true;
    return -1;
  }
  unload_output out;
  // Mode "w" empties an existing file, so it is opened only after the SELECT has been prepared and
  // described: a faulty statement leaves the old file as it was.
  out.file = std::fopen(file_name, "w");
  if (!out.file) {
    // Saved first, because the calls that free the statement may change errno.
    int saved = errno;
    tool_sql.free_description(d);
    tool_sql.free_cursor("unlcur");
    tool_sql.free_statement("usqlobj");
    std::memset(&sqli_ca, 0, sizeof sqli_ca);
    sqli_ca.code = MSG_UNLOAD_FILE_OPEN;
    sqli_ca.errd[1] = saved ? os_error_status(saved) : 0;
    outcome->statement_failed = true;
    return -1;
  }
  std::vector<unload_column> cols(static_cast<std::size_t>(d->count));
  std::size_t size = 0;
  int blobs = 0;
  for (int i = 0; i < d->count; ++i) {
    unload_column& c = cols[static_cast<std::size_t>(i)];
    c.code = d->values[i].type & SQLT_TYPE_MASK;
    c.length = d->values[i].length;
    bind_host(&c);
    if (c.host == SQLI_H_LOCATOR) {
      // Blobs are numbered in column order and take no room in the row buffer. Their offset stays
      // 0, and write_field does not read the slot for them.
      c.spill = blobs++;
      continue;
    }
    size = static_cast<std::size_t>(sqltype_align(static_cast<int>(size), c.code == SQLT_CHAR ? SQLT_CHAR : c.code));
    // Rounds the offset up to a multiple of 8: a size of 13 becomes 16.
    size = (size + 7) & ~std::size_t{7};
    c.offset = size;
    size += static_cast<std::size_t>(c.host_length) + 1;
  }
  // The descriptor is given pointers into this buffer and into the indicators, so neither may be
  // resized until the last fetch is done.
  std::vector<char> row_buffer(size + 1, '\0');
  std::vector<int16_t> indicators(cols.size(), 0);
  blob_spill_set spills;
  int32_t pending = 0;
  // The communication area of the failed request, whole, with its argument text.
  sqli_comm_area failure{};
  if (blobs > 0) {
    // A failure here is kept in pending, which skips the open and the fetches but still runs the
    // common closing steps below.
    pending = spill_set_init(&spills, blobs);
    if (pending == MSG_TEMP_FILE_OPEN) failure.errd[1] = os_error_status(errno);
    spill_bind_callbacks(&spills);
  }
  for (std::size_t i = 0; i < cols.size(); ++i) {
    sqli_value& v = d->values[i];
    v.type = cols[i].host;
    v.indicator = &indicators[i];
    if (cols[i].spill >= 0) {
      v.length = static_cast<int16_t>(sizeof(blob_locator));
      v.data = &spills.locators[static_cast<std::size_t>(cols[i].spill)];
    } else {
      v.length = static_cast<int16_t>(cols[i].host_length);
      v.data = row_buffer.data() + cols[i].offset;
    }
  }
  int result = 0;
  int32_t rows = 0;
  bool owns_transaction = false;
  if (pending == 0) {
    // A failed begin is no error: its code is cleared on the next line, and the commit at the end
    // is left out because the transaction was not started here.
    owns_transaction = tool_sql.begin_work() == 0;
    sqli_ca.code = 0;
    if (tool_sql.open("unlcur", nullptr, 0) != 0) {
      pending = sqli_ca.code;
      // Copied whole, because the closing calls and the memset below overwrite the communication
      // area.
      failure = sqli_ca;
    }
  }
  if (pending == 0 && session.menu_mode) show_message(ui_text(MSG_UNLOAD_PROGRESS), 1);
  // The cursor's record found once, not at every row.
  sqli_statement* cursor = sqli_find_statement("unlcur", SQLI_KIND_CURSOR + SQLI_KIND_FIXED);
  if (pending == 0 && cursor) sqli_cursor_read_ahead(cursor);
  const sqli_fetch_spec next{0, SQLI_FETCH_NEXT, 0};
  const unload_numbers numbers = unload_numbers_now();
  while (pending == 0) {
    // Blanked anew for each row: bytes left from a longer earlier value would mislead
    // write_field's search for the end of the next one.
    for (const unload_column& c : cols)
      if (c.host == SQLI_H_VARCHAR)
        std::memset(row_buffer.data() + c.offset, ' ', static_cast<std::size_t>(c.host_length));
    spill_callback_error = 0;
    int code = sqli_fetch(cursor, nullptr, d, nullptr, &next);
    // An error inside a blob callback outranks the fetch's own code. It is also stored in the
    // communication area, so that the copy taken below carries it.
    if (spill_callback_error != 0) code = sqli_ca.code = spill_callback_error;
    // Looked at before the fetch code, so an interrupt gives -2 even when the same fetch failed or
    // found no more rows.
    if (load_interrupted()) {
      result = -2;
      break;
    }
    if (code == 100) break;
    if (code != 0) {
      pending = code;
      failure = sqli_ca;
      break;
    }
    for (std::size_t i = 0; i < cols.size() && pending == 0; ++i) {
      pending = write_field(&out, cols[i], row_buffer.data() + cols[i].offset, indicators[i], &spills,
                            delimiter, numbers);
      // The delimiter ends a field rather than separating two, so the last field has one as well:
      // 1 and abc become "1|abc|" when the delimiter is "|".
      unload_put(&out, static_cast<char>(delimiter));
    }
    if (pending != 0) break;
    unload_put(&out, '\n');
    if (out.failed) break;
    ++rows;
  }
  // The steps from here run after success, failure and interrupt alike. The spill set is freed
  // after the last fetch, as the descriptor points at its locators.
  tool_sql.close("unlcur");
  spill_set_free(&spills);
  if (owns_transaction) tool_sql.commit();
  // Text still held in the output has to reach the stream before the stream is flushed and closed.
  // An error can surface at each of these steps, and they all end in out.failed.
  unload_flush(&out);
  if (std::fflush(out.file) != 0) out.failed = true;
  if (std::fclose(out.file) != 0) out.failed = true;
  tool_sql.free_description(d);
  tool_sql.free_cursor("unlcur");
  tool_sql.free_statement("usqlobj");
  std::memset(&sqli_ca, 0, sizeof sqli_ca);
  std::memset(sqli_ca.warn, ' ', sizeof sqli_ca.warn);
  sqli_ca.errd[2] = rows;
  // An interrupt outranks a write failure, and that outranks a failed request. The row count has
  // been stored before this choice.
  if (result == -2) return -2;
  if (out.failed) {
    show_statement_message(MSG_UNLOAD_WRITE, rows);
    return -1;
  }
  if (pending != 0) {
    sqli_ca = failure;
    // A status from write_field or from the spill set comes without a request error, so the saved
    // area may still hold code 0.
    if (sqli_ca.code == 0) sqli_ca.code = pending;  // the tool's own status
    sqli_ca.errd[2] = rows;
    outcome->statement_failed = true;
    return -1;
  }
  show_statement_message(MSG_ROWS_UNLOADED, rows);
  return 0;
}

}  // namespace

// Parses the clause up to SELECT and hands the text from there on to unload_to_file unchanged.
// Returns 0, -1 after an error, or -2 after an interrupt, for which no error is shown here.
int unload_statement(const char* rest) {
  const char* text = nullptr;
  const char* p = nullptr;
  std::string file;
  int delimiter = 0;
  if (load_file_clause(rest, 6, KW_TO, &text, &p, &file, &delimiter) != 0) return -1;
  if (keyword_match(p, KW_DELIMITER)) {
    p = next_word(p);
    std::string given;
    if (!copy_whole_word(p, &given, OS_PATH_MAX, 1, &p) || given.empty())
      return load_syntax_error_at(text, p);
    // Through unsigned char, so that a byte from 0x80 up does not become a negative delimiter.
    // Just the first byte of the word is used.
    delimiter = static_cast<unsigned char>(given[0]);
  }
  if (!keyword_match(p, KW_SELECT)) return load_syntax_error_at(text, p);
  unload_outcome outcome;
  int result = unload_to_file(p, file.c_str(), delimiter, &outcome);
  if (result == -1) {
    if (outcome.row != 0) {
      show_load_row_error(outcome.row);  // only the delimiter check sets a row
    } else if (outcome.statement_failed) {
      show_sql_error();
      // The server saw only the text from SELECT on, so its offset is moved to count from the
      // start of the statement: with SELECT at 20, an offset of 7 becomes 27.
      session.error_offset += static_cast<int>(p - text);
    }
  }
  if (session.ansi_warn) show_ansi_note();
  return result;
}
