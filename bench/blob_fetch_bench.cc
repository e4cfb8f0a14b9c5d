// Fetching a large BYTE value into a named-file locator (and, to compare, into
// a client-allocated buffer), and sending one from a file, through a peer that makes its reply as
// it is received and keeps nothing. The counters give the process's peak resident memory during the
// transfer and its growth over the resident memory before it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/process_memory.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqli_testing.h"
#include "values/values.h"

namespace {

enum : int32_t { BUFFER_SIZE = 4096, PIECE = 1024, PIECE_BYTES = PIECE + 4 };

// The reply to message 38: the value in full pieces, the empty piece, 12.
struct reply_maker {
  int64_t pieces = 0;
  int64_t at = 0;  // bytes of the reply made so far
  int64_t length() const { return pieces * PIECE_BYTES + 6; }
  unsigned char byte_at(int64_t pos) const {
    if (pos < pieces * PIECE_BYTES) {
      int64_t in_piece = pos % PIECE_BYTES;
      static const unsigned char header[4] = {0, 39, PIECE >> 8, PIECE & 0xFF};
      if (in_piece < 4) return header[in_piece];
      return static_cast<unsigned char>((pos / PIECE_BYTES + in_piece) & 0xFF);
    }
    static const unsigned char tail[6] = {0, 39, 0, 0, 0, 12};
    return tail[pos - pieces * PIECE_BYTES];
  }
};

reply_maker reply;
int64_t value_pieces = 0;  // the size of the value the next request asks for
std::vector<unsigned char> send_area(BUFFER_SIZE);
std::vector<unsigned char> recv_area(BUFFER_SIZE);
asf_buf send_buf;
asf_buf recv_buf;

int peer_request(asf_ctl* ctl, asf_req* req) {
  ctl->status = 0;
  switch (req->type) {
    case ASF_REQ_SEND_BUFFER:
      send_buf = asf_buf{send_area.data(), BUFFER_SIZE, -1, send_area.data(), BUFFER_SIZE, 0};
      req->p.send.buf = &send_buf;
      return 0;
    case ASF_REQ_SEND: {
      // A request ends with 12: its reply is made from then on.
      const asf_buf* b = req->p.send.buf;
      if (b->len >= 2 && b->pos[b->len - 2] == 0 && b->pos[b->len - 1] == 12) {
        reply.pieces = value_pieces;
        reply.at = 0;
      }
      return 0;
    }
    case ASF_REQ_RECV: {
      int64_t n = std::min<int64_t>(BUFFER_SIZE, reply.length() - reply.at);
      if (n <= 0) {
        ctl->status = ASF_E_IO;
        return -1;
      }
      for (int64_t i = 0; i < n; ++i)
        recv_area[static_cast<size_t>(i)] = reply.byte_at(reply.at + i);
      reply.at += n;
      recv_buf =
          asf_buf{recv_area.data(), static_cast<int32_t>(n), -1, recv_area.data(), BUFFER_SIZE, 0};
      req->p.send.buf = &recv_buf;
      req->p.send.marker = -1;
      return 0;
    }
    default:
      return 0;
  }
}

long status_kb(const char* field) { return process_status_kb("self", field); }

void reset_peak() { reset_process_peak("self"); }

struct peer_session {
  sqli_client_state* state = sqli_client_state_get();
  sqli_connection* conn = nullptr;
  std::string dir;
  peer_session() {
    sqli_test_set_assoc(peer_request, nullptr);
    conn = sqli_connection_new("bench");
    sqli_stream_reset(conn->stream);
    sqli_switch_connection(conn, state);
    const char* tmp = std::getenv("TMPDIR");
    dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/blobbenchXXXXXX";
    if (!mkdtemp(dir.data())) {
      std::perror("mkdtemp");
      std::exit(1);
    }
  }
  ~peer_session() {
    sqli_switch_connection(nullptr, state);
    sqli_connection_free(conn);
    sqli_test_set_assoc(nullptr, nullptr);
    unlink((dir + "/value").c_str());
    rmdir(dir.c_str());
  }
};

// A named-file locator of the session's file.
blob_locator file_locator(std::string& path, int32_t size) {
  blob_locator loc{};
  loc.kind = BLOB_LOC_FILE;
  loc.file_name = path.data();
  loc.file_handle = -1;
  loc.size = size;
  return loc;
}

void report_memory(benchmark::State& state, long before_kb) {
  long peak = status_kb("VmHWM:");
  state.counters["peak_rss_kb"] = static_cast<double>(peak);
  state.counters["growth_kb"] = static_cast<double>(peak - before_kb);
}

// The descriptor of a fetched BYTE value of size bytes.
void describe(unsigned char* desc, int32_t size) {
  std::memset(desc, 0, BLOB_DESCRIPTOR_WIRE_SIZE);
  desc[12] = static_cast<unsigned char>(size >> 24);
  desc[13] = static_cast<unsigned char>(size >> 16);
  desc[14] = static_cast<unsigned char>(size >> 8);
  desc[15] = static_cast<unsigned char>(size);
}

// Fetches the value state.range(0) bytes long into a named file, or, for
// comparison, into a buffer the client allocates (which grows with it).
void fetch(benchmark::State& state, bool into_memory) {
  peer_session session;
  std::string path = session.dir + "/value";
  int32_t size = static_cast<int32_t>(state.range(0));
  value_pieces = size / PIECE;
  unsigned char desc[BLOB_DESCRIPTOR_WIRE_SIZE];
  describe(desc, size);
  sqli_statement cursor{};
  cursor.id = 1;
  reset_peak();
  long before = status_kb("VmRSS:");
  for (auto _ : state) {
    blob_locator loc = file_locator(path, 0);
    if (into_memory) {
      loc.kind = BLOB_LOC_MEMORY;
      loc.buffer_size = -1;
    }
    int32_t indicator = 0;
    int rc = sqli_fetch_blob_locator(desc, SQLT_BYTE, BLOB_DESCRIPTOR_WIRE_SIZE, &loc, &indicator,
                                     session.state, &cursor);
    if (into_memory) std::free(loc.buffer);
    if (rc != 0 || loc.size != size) {
      state.SkipWithError("fetch failed");
      return;
    }
  }
  report_memory(state, before);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

void BM_FetchIntoFile(benchmark::State& state) { fetch(state, false); }
void BM_FetchIntoMemory(benchmark::State& state) { fetch(state, true); }
BENCHMARK(BM_FetchIntoFile)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchIntoMemory)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

void BM_SendFromFile(benchmark::State& state) {
  peer_session session;
  std::string path = session.dir + "/value";
  int64_t size = state.range(0);
  {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char> block(1 << 16, 'v');
    for (int64_t done = 0; done < size; done += static_cast<int64_t>(block.size()))
      if (write(fd, block.data(), block.size()) < 0) break;
    close(fd);
  }
  reset_peak();
  long before = status_kb("VmRSS:");
  for (auto _ : state) {
    blob_locator loc = file_locator(path, -1);
    if (sqli_send_blob_locator(&loc, session.state) != 0 || loc.size != size) {
      state.SkipWithError("send failed");
      return;
    }
  }
  report_memory(state, before);
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_SendFromFile)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
