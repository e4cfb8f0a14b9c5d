// Fetching rows of a described cursor into host variables of every type and
// length, each host variable allocated to exactly its size. Byte 0: the
// column count (low three bits, plus 1), received text converted from
// Latin-1 to UTF-8 (bit 3), the null check (bit 4); then five bytes per
// column: its type, its length word, a host type and a host length; the rest
// is cut into rows of the row size. An INTEGER, SERIAL, DATE or DECIMAL
// column of a row fetched into a fixed character variable leaves it and its
// indicator as the general way (a value record stored into the variable)
// leaves them.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "sqlclient/client_internal.h"
#include "sqlclient/fuzz/fuzz_connection.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqli_testing.h"
#include "sqlclient/wire.h"
#include "values/conversion_testing.h"
#include "values/values.h"

namespace {

const int16_t host_types[] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
                              112, 114, 115, 0,   1,   2,   3,   4,   5,   7,   13,  15};

struct column_spec {
  int16_t type;
  int16_t length;
  int16_t host_type;
  int16_t host_length;
};

void put16(byte_vector* b, int v) {
  b->push_back(static_cast<unsigned char>(v >> 8));
  b->push_back(static_cast<unsigned char>(v));
}

// The bytes a host variable of the type and length takes: the declared
// length of a character variable (the column's room and its terminator when
// it is 0), else the type's storage size.
size_t host_size(const column_spec& c) {
  int h = sqli_sqltype_to_ctype(c.host_type);
  bool text =
      h == SQLI_H_STRING || h == SQLI_H_FIXCHAR || h == SQLI_H_TRIMCHAR || h == SQLI_H_VARCHAR;
  if (text)
    return c.host_length > 0 ? static_cast<size_t>(c.host_length)
                             : static_cast<size_t>(sqltype_column_size(c.type, c.length)) + 1;
  return static_cast<size_t>(std::max(sqltype_storage_size(h, c.host_length), 1));
}

bool number_or_date_as_fixed_text(const column_spec& c) {
  return (c.type == SQLT_INTEGER || c.type == SQLT_SERIAL || c.type == SQLT_DATE ||
          c.type == SQLT_DECIMAL) &&
         c.host_type == SQLI_H_FIXCHAR;
}

// The column of the row as the general way stores it, against what the fetch
// stored.
void check_general(const uint8_t* row, int32_t offset, int32_t row_size, const column_spec& c,
                   const unsigned char* host, int16_t indicator) {
  const size_t n = host_size(c);
  std::unique_ptr<unsigned char[]> expected(new unsigned char[n]());
  std::memcpy(expected.get(), host, n);
  value_record r;
  value_from_fetch_buffer(row + offset, static_cast<size_t>(row_size - offset), c.type, c.length,
                          &r);
  sqli_value v{c.host_type, c.host_length, expected.get(), nullptr, nullptr, nullptr, 0,
               0,           nullptr};
  int16_t expected_indicator = 0;
  const int status = sqli_store_host(&r, &v, &expected_indicator);
  if (status != 0 && status != VALUE_E_NOFIT) return;
  if (std::memcmp(expected.get(), host, n) != 0 || expected_indicator != indicator) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0x10000) return 0;
  size_t n = (data[0] & 7) + 1;
  if (size < 1 + 5 * n) return 0;
  std::vector<column_spec> cols(n);
  int32_t row_size = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = data + 1 + 5 * i;
    column_spec& c = cols[i];
    c.type = static_cast<int16_t>(p[0] % 17 == 9 ? 0 : p[0] % 17);
    c.length = static_cast<int16_t>((p[1] << 8) | p[2]);
    if (c.type == SQLT_BYTE || c.type == SQLT_TEXT) c.length = 56;
    if (c.length < 0) c.length = static_cast<int16_t>(c.length & 0x7FFF);
    c.host_type = host_types[p[3] % (sizeof host_types / sizeof host_types[0])];
    c.host_length = c.host_type == SQLI_H_DATETIME || c.host_type == SQLI_H_INTERVAL
                        ? c.length
                        : static_cast<int16_t>(p[4] % 64);
    row_size += sqltype_column_size(c.type, c.length);
  }
  if (row_size <= 0 || row_size > 4096) return 0;

  lctest::test_cv to_client{lctest::latin1_to_utf8, 2.0f};
  if (sqli_client_state* state = fuzz_connect()) {
    if (data[0] & 8) conv_db_to_client = to_client.get();
    // The description: packed columns named "c".
    byte_vector d;
    put16(&d, sqr_describe);
    put16(&d, 2);
    put16(&d, 7);
    put16(&d, 0);
    put16(&d, 0);
    put16(&d, row_size);
    put16(&d, static_cast<int>(n));
    put16(&d, 2);
    int32_t offset = 0;
    for (const column_spec& c : cols) {
      put16(&d, 0);
      put16(&d, offset);
      put16(&d, c.type);
      put16(&d, c.length);
      offset += sqltype_column_size(c.type, c.length);
    }
    d.push_back('c');
    d.push_back(0);
    put16(&d, sqr_end);
    sqli_statement cursor{};
    sqli_statement_reset(&cursor);
    loopback_reply_on_send(d);
    sqli_read_reply(&cursor, 0, state);
    if (state->current && cursor.column_count == static_cast<int16_t>(n)) {
      cursor.flags |= SQLI_STMT_OPEN;
      // The rows, then the completion.
      byte_vector r;
      const uint8_t* rows = data + 1 + 5 * n;
      size_t left = size - 1 - 5 * n;
      size_t fit = static_cast<size_t>(cursor.buffer_size / row_size);
      for (size_t k = 0; k < fit && left >= static_cast<size_t>(row_size); ++k) {
        put16(&r, sqr_row);
        put16(&r, 0);
        put16(&r, row_size);
        r.insert(r.end(), rows, rows + row_size);
        if (row_size & 1) r.push_back(0);
        rows += row_size;
        left -= static_cast<size_t>(row_size);
      }
      put16(&r, sqr_done);
      for (int i = 0; i < 7; ++i) put16(&r, 0);
      put16(&r, sqr_end);
      loopback_reply_on_send(r);
      std::vector<std::unique_ptr<unsigned char[]>> hosts;
      std::vector<int16_t> indicators(n, 0);
      std::vector<sqli_value> values(n);
      for (size_t i = 0; i < n; ++i) {
        hosts.emplace_back(new unsigned char[host_size(cols[i])]());
        values[i] = sqli_value{cols[i].host_type,
                               cols[i].host_length,
                               hosts.back().get(),
                               (data[0] & 16) ? nullptr : &indicators[i],
                               nullptr,
                               nullptr,
                               0,
                               0,
                               nullptr};
      }
      sqli_descriptor desc{static_cast<int16_t>(n), values.data(), {}, 0};
      sqli_fetch_spec spec{0, SQLI_FETCH_NEXT, (data[0] & 16) ? 1 : 0};
      const uint8_t* row = data + 1 + 5 * n;
      for (int k = 0; k < 64 && state->current; ++k, row += row_size) {
        std::fill(indicators.begin(), indicators.end(), 0);
        const int rc = sqli_fetch(&cursor, nullptr, &desc, nullptr, &spec);
        if (rc == SQLI_NOTFOUND) break;
        if (rc != 0 || (data[0] & 24) != 0) continue;
        for (size_t i = 0, offset = 0; i < n;
             offset += sqltype_column_size(cols[i].type, cols[i].length), ++i)
          if (number_or_date_as_fixed_text(cols[i]))
            check_general(row, static_cast<int32_t>(offset), row_size, cols[i], hosts[i].get(),
                          indicators[i]);
      }
    }
    sqli_statement_clear(&cursor);
    conv_db_to_client = nullptr;
  }
  fuzz_disconnect();
  return 0;
}
