// Encoding and decoding of a 100-column row through the message stream, over
// an association that takes every buffer and hands back the same row.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "sqlclient/sqlclient.h"
#include "sqlclient/sqli_testing.h"

namespace {

// Measures how fast a row of 100 columns is put into a sqli_stream and taken out again, without a
// server. sink_request plays the association: it hands out the one send_area for every send buffer
// and answers every receive with row_bytes. Both benchmarks open their stream through open_stream
// and share these globals. BM_DecodeRow has to encode a row into row_bytes before its first read,
// since the receive reply points there.
enum : int32_t { BUFFER_SIZE = 4096, COLUMNS = 100 };

std::vector<unsigned char> send_area(BUFFER_SIZE);
asf_buf send_buf;
std::vector<unsigned char> row_bytes;
asf_buf recv_buf;

int sink_request(asf_ctl* ctl, asf_req* req) {
  ctl->status = 0;
  switch (req->type) {
    case ASF_REQ_SEND_BUFFER:
      send_buf = asf_buf{send_area.data(), BUFFER_SIZE, -1, send_area.data(), BUFFER_SIZE, 0};
      req->p.send.buf = &send_buf;
      return 0;
    case ASF_REQ_SEND:
      return 0;
    case ASF_REQ_RECV:
      recv_buf = asf_buf{row_bytes.data(), static_cast<int32_t>(row_bytes.size()), -1,
                         row_bytes.data(), static_cast<int32_t>(row_bytes.size()), 0};
      // The receive reply travels through the p.send member as well, just like the buffer given
      // for a send.
      req->p.send.buf = &recv_buf;
      return 0;
    default:
      ctl->status = -25551;
      return -1;
  }
}

// 25 each of INTEGER, SMALLINT, CHAR(10) and FLOAT columns.
void put_row(sqli_stream* s) {
  static const char text[] = "abcdefghij";
  for (int c = 0; c < COLUMNS; ++c) {
    switch (c % 4) {
      case 0:
        sqli_put_int(c * 1000, s);
        break;
      case 1:
        sqli_put_short(static_cast<int16_t>(c), s);
        break;
      case 2:
        sqli_put_counted_bytes(text, 10, s);
        break;
      case 3:
        sqli_put_double(c * 0.5, s);
        break;
    }
  }
}

// Must mirror put_row column by column, since reads in another order would take bytes of the wrong
// column. The sum gives every read a use, so that it cannot be dropped.
int64_t get_row(sqli_stream* s) {
  int64_t sum = 0;
  char text[10];
  for (int c = 0; c < COLUMNS; ++c) {
    switch (c % 4) {
      case 0:
        sum += sqli_get_int(s);
        break;
      case 1:
        sum += sqli_get_short(s);
        break;
      case 2:
        // The count is read as an argument, so it is taken before the bytes themselves. It is the
        // 10 that put_row wrote, which just fills text.
        sqli_get_bytes_padded(text, sqli_get_ushort(s), s), sum += text[0];
        break;
      case 3:
        sum += static_cast<int64_t>(sqli_get_double(s));
        break;
    }
  }
  return sum;
}

sqli_stream open_stream() {
  sqli_test_set_assoc(sink_request, nullptr);
  sqli_stream s{};
  s.ctl.mode = 1;
  sqli_stream_reset(&s);
  return s;
}

void BM_EncodeRow(benchmark::State& state) {
  sqli_client_state_get();
  sqli_stream s = open_stream();
  int64_t before = 0;
  for (auto _ : state) {
    unsigned char* start = s.write_cursor;
    put_row(&s);
    // Taken before the flush, while both pointers still refer to the same row in the send area.
    before += s.write_cursor - start;
    sqli_flush(&s);
  }
  state.SetBytesProcessed(before);
}
BENCHMARK(BM_EncodeRow);

void BM_DecodeRow(benchmark::State& state) {
  sqli_client_state_get();
  sqli_stream s = open_stream();
  put_row(&s);
  // The encoded row is copied out of the send area without a flush, before the reset gives the
  // stream a fresh start.
  row_bytes.assign(s.send_data, s.write_cursor);
  sqli_stream_reset(&s);
  for (auto _ : state) benchmark::DoNotOptimize(get_row(&s));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * row_bytes.size()));
}
BENCHMARK(BM_DecodeRow);

}  // namespace
