// Sending and fetching large objects against the scripted peer: the pieces
// on the wire, every locator kind, the abandoning message and the stream
// staying in step after a failure.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/pw_testing.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/script_peer_testing.h"
#include "sqlclient/text_maps.h"
#include "sqlclient/wire.h"
#include "values/conversion_testing.h"
#include "values/values.h"

namespace {

// Sends and fetches large-object values over a loopback connection and compares the exact bytes
// that cross it. A fetching test first queues the server's reply with loopback_reply_on_send,
// because the fetch sends its request and reads the answer within one call. A sending test notes
// the length of loopback_sent(), sends, flushes the stream and takes the new bytes apart with
// parse_pieces. Tests of failures often finish with expect_in_step, which runs one more request to
// show that no bytes of the old reply are left over. The sizes here lie on and next to multiples
// of the 1024-byte piece, where splitting can go wrong.
const int32_t kSizes[] = {0, 1, 1023, 1024, 1025, 4095, 4096, 4097};

// The bytes repeat after 251, which does not divide 1024, so pieces differ from each other: the
// first starts with 3 and the second with 143. A piece lost, doubled or swapped therefore changes
// the comparison. Zero bytes occur too, so nothing may treat the value as a C string.
std::string pattern(int32_t n) {
  std::string v(static_cast<size_t>(n), '\0');
  for (int32_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<char>((i * 7 + 3) % 251);
  return v;
}

// Full pieces, the remainder if there is one, then the empty piece that ends a value: 1025 gives
// 1024, 1, 0, while 1024 gives 1024, 0 and an empty value just 0.
std::vector<int32_t> piece_sizes(int32_t n) {
  std::vector<int32_t> sizes(static_cast<size_t>(n / 1024), 1024);
  if (n % 1024) sizes.push_back(n % 1024);
  sizes.push_back(0);
  return sizes;
}

// A value as the server sends it: pieces of the given sizes, then the end.
wire pieces_of(const std::string& value, const std::vector<int32_t>& sizes) {
  wire w;
  size_t at = 0;
  // The sizes must not add up to more than the value, since substr throws once `at` is past its
  // end. The closing 0 is the caller's to list; leaving it out makes a value without an end.
  for (int32_t n : sizes) {
    w.s(sqr_blob_piece).s(n).raw(value.substr(at, static_cast<size_t>(n)));
    at += static_cast<size_t>(n);
  }
  return w;
}

// Reads pieces from b at `at` up to the empty one.
struct parsed_pieces {
  std::vector<int32_t> sizes;
  std::string value;
  bool ok = true;
};
// `at` moves past the closing empty piece, so a second call with the same variable reads the next
// value. Another message, or too few bytes for a piece header, ends the parse with ok false.
parsed_pieces parse_pieces(const byte_vector& b, size_t& at) {
  parsed_pieces p;
  // Numbers on the wire have their high byte first: 04 00 is 1024.
  auto get16 = [&](size_t i) { return static_cast<int32_t>((b[i] << 8) | b[i + 1]); };
  for (;;) {
    if (at + 4 > b.size() || get16(at) != sqm_blob_piece) {
      p.ok = false;
      return p;
    }
    int32_t n = get16(at + 2);
    at += 4;
    p.sizes.push_back(n);
    p.value.append(reinterpret_cast<const char*>(b.data() + at), static_cast<size_t>(n));
    // A piece of odd length is followed by one pad byte that its length does not count, so 1 byte
    // of data takes 2.
    at += static_cast<size_t>(n + (n & 1));
    if (n == 0) return p;
  }
}

// The descriptor bytes of a fetched row: size and flags, the rest zero.
byte_vector descriptor(int32_t size, int16_t flags = 0, int32_t server_word = 0x01020304) {
  wire w;
  // Two shorts, seven longs, four shorts and four longs make 4 + 28 + 8 + 16 = 56 bytes, the
  // length the tests pass along with the descriptor. The size stands at offset 12 and the flags at
  // offset 34.
  w.s(0, 0).l(server_word, 0, size, 0, 0, 0, 0).s(0, flags, 0, 0).l(0, 0, 0, 0);
  return w;
}

// Callbacks over a string: reads from `source`, writes to `sink`.
struct callback_value {
  std::string source;
  size_t read_at = 0;
  std::string sink;
  int32_t fail_read_after = -1;   // reads that succeed before one fails
  int32_t fail_write_after = -1;  // writes likewise
  int32_t close_result = 0;
};
// The callbacks are captureless lambdas, so their data travels in the locator's buffer field,
// which this casts back.
callback_value* value_of(blob_locator* loc) {
  return reinterpret_cast<callback_value*>(loc->buffer);
}
// The locator keeps the pointer, so the callback_value must outlive it.
blob_locator callbacks(callback_value* v) {
  blob_locator loc{};
  loc.kind = BLOB_LOC_CALLBACKS;
  loc.buffer = reinterpret_cast<char*>(v);
  loc.column_type = SQLT_BYTE;
  loc.size = -1;
  loc.open_cb = [](blob_locator*, int32_t, int32_t) { return 0; };
  loc.close_cb = [](blob_locator* l) { return value_of(l)->close_result; };
  loc.read_cb = [](blob_locator* l, char* buffer, int32_t n) -> int32_t {
    callback_value* v = value_of(l);
    // Counts down to one failure. With 1, the first call sees 1 and leaves 0, the second sees 0,
    // leaves -1 and fails; later calls would succeed again, since a negative count means no
    // failure.
    if (v->fail_read_after >= 0 && v->fail_read_after-- == 0) return -5;
    // Once the source is used up k is 0, and a read of 0 bytes tells the sender that the value has
    // ended.
    size_t k = std::min(static_cast<size_t>(n), v->source.size() - v->read_at);
    std::copy_n(v->source.data() + v->read_at, k, buffer);
    v->read_at += k;
    return static_cast<int32_t>(k);
  };
  loc.write_cb = [](blob_locator* l, const char* data, int32_t n) -> int32_t {
    callback_value* v = value_of(l);
    if (v->fail_write_after >= 0 && v->fail_write_after-- == 0) return -6;
    v->sink.append(data, static_cast<size_t>(n));
    return n;
  };
  return loc;
}

// The members are public because the lambdas in FailuresAbandonTheValueWith40 reach them through a
// BlobTransfer reference, which a derived test class could not do with protected ones.
class BlobTransfer : public ScriptPeerTest {
 public:
  void SetUp() override {
    ScriptPeerTest::SetUp();
    conn = bare_connection();
  }
  void TearDown() override {
    // The converters these globals may point at are members of the fixture and die with it, so the
    // pointers are cleared first.
    conv_client_to_db = nullptr;
    conv_db_to_client = nullptr;
    drop_bare(conn);
    ScriptPeerTest::TearDown();
  }
  // The locator points into the caller's string, which must stay alive and unresized until the
  // value has been sent.
  blob_locator memory(std::string& value) {
    blob_locator loc{};
    loc.kind = BLOB_LOC_MEMORY;
    loc.buffer = value.data();
    loc.buffer_size = static_cast<int32_t>(value.size());
    loc.size = static_cast<int32_t>(value.size());
    loc.column_type = SQLT_BYTE;
    return loc;
  }
  blob_locator named(const std::string& path, int32_t flags = 0) {
    blob_locator loc{};
    loc.kind = BLOB_LOC_FILE;
    // A deque does not move its elements when one is added at the end, so the file_name pointers
    // of earlier locators stay valid. In a vector, growth would move the strings and could leave
    // those pointers dangling.
    names.push_back(path);
    loc.file_name = names.back().data();
    loc.file_handle = -1;
    loc.size = -1;
    loc.column_type = SQLT_BYTE;
    loc.open_flags = flags;
    return loc;
  }
  blob_locator client_memory() {
    blob_locator loc{};
    loc.kind = BLOB_LOC_MEMORY;
    // The size -1 makes the fetch allocate the buffer; the test that fetched into it frees it.
    loc.buffer_size = -1;
    return loc;
  }
  // Fetches the value the server announces with a size into the locator.
  int fetch(blob_locator* loc, int32_t announced, int32_t type = SQLT_BYTE) {
    // `announced` goes just into the descriptor. What the server really sends is the queued reply,
    // so a test can make the two disagree.
    byte_vector desc = descriptor(announced);
    return sqli_fetch_blob_locator(desc.data(), type, 56, loc, &indicator, state, &cursor);
  }
  // Sends a TEXT value from memory: the pieces on the wire.
  parsed_pieces send_text(std::string& text) {
    blob_locator loc = memory(text);
    loc.column_type = SQLT_TEXT;
    size_t mark = loopback_sent().size();
    EXPECT_EQ(sqli_send_blob_locator(&loc, state), 0);
    // send_pieces flushes after a full read alone, so the last short piece and the empty one are
    // still in the send buffer at this point.
    sqli_flush(conn->stream);
    byte_vector sent = sent_since(mark);
    size_t at = 0;
    return parse_pieces(sent, at);
  }
  // The send requests since the mark: their byte counts.
  std::vector<int32_t> sends_since(size_t mark) {
    std::vector<int32_t> sizes;
    // `mark` is an index into the list of requests here, unlike the marks given to sent_since,
    // which count bytes.
    const auto& all = loopback_requests();
    for (size_t i = mark; i < all.size(); ++i)
      if (all[i].type == ASF_REQ_SEND) sizes.push_back(static_cast<int32_t>(all[i].sent.size()));
    return sizes;
  }
  // The stream is in step: a following request reads its reply.
  void expect_in_step() {
    // Unread bytes of an earlier reply would be taken for the answer to this request and show up
    // as an error or a lost connection.
    loopback_reply_on_send(end_reply());
    sqli_begin_request(state);
    sqli_send_end_read_status(state);
    EXPECT_EQ(sqli_ca.code, 0);
    EXPECT_EQ(state->current, conn);
  }
  // The request of a fetch: 4 with the cursor id, 38 with the descriptor, 12.
  byte_vector fetch_request(const byte_vector& desc) {
    wire w;
    // 7 is the id that make_cursor gives to the fixture's cursor.
    w.s(sqm_stmt_id, 7).s(sqm_blob_request);
    w.bytes.insert(w.bytes.end(), desc.begin(), desc.end());
    return w.s(sqm_end);
  }

  sqli_connection* conn = nullptr;
  int32_t indicator = 0;
  std::deque<std::string> names;
  lctest::test_cv to_client{lctest::utf8_to_latin1, 1.0f};
  // Latin-1 characters from 80 up take two bytes in UTF-8, hence the factor 2. The other direction
  // never grows and has 1.
  lctest::test_cv to_db{lctest::latin1_to_utf8, 2.0f};
  TempDir dir;
  sqli_statement cursor = make_cursor();
  static sqli_statement make_cursor() {
    sqli_statement c{};
    c.id = 7;
    return c;
  }
};

enum kind { MEMORY, NAMED_FILE, OPEN_FILE, CALLBACKS, HOST_FILE };
const kind kKinds[] = {MEMORY, NAMED_FILE, OPEN_FILE, CALLBACKS, HOST_FILE};
std::string trace(kind k, int32_t n, int32_t type) {
  // Indexed by the enum value, so the names must keep the order of the kinds.
  static const char* names[] = {"memory", "named file", "open file", "callbacks", "host file"};
  return std::string(names[k]) + (type == SQLT_TEXT ? " TEXT " : " BYTE ") + std::to_string(n);
}
// Every locator kind with every size, as BYTE and as TEXT (host files are BYTE).
struct case_row {
  kind k;
  int32_t n;
  int32_t type;
};
// Four locator kinds with two types and host files with one, over eight sizes, make 72 rows.
std::vector<case_row> table() {
  std::vector<case_row> rows;
  for (kind k : kKinds)
    for (int32_t type : {SQLT_BYTE, SQLT_TEXT})
      for (int32_t n : kSizes)
        if (k != HOST_FILE || type == SQLT_BYTE) rows.push_back({k, n, type});
  return rows;
}

TEST_F(BlobTransfer, SendsEverySizeFromEveryKindInFullPieces) {
  for (auto [k, n, type] : table()) {
    {
      SCOPED_TRACE(trace(k, n, type));
      std::string value = pattern(n);
      std::string path = dir.write("send", value);
      size_t mark = loopback_sent().size();
      size_t records = loopback_requests().size();
      int rc = -1;
      if (k == MEMORY) {
        blob_locator loc = memory(value);
        loc.column_type = type;
        rc = sqli_send_blob_locator(&loc, state);
      } else if (k == NAMED_FILE) {
        blob_locator loc = named(path);
        loc.column_type = type;
        rc = sqli_send_blob_locator(&loc, state);
        // The send opened this file itself, so it also closed it and put the handle back to -1.
        EXPECT_EQ(loc.file_handle, -1);
      } else if (k == OPEN_FILE) {
        int fd = open(path.c_str(), O_RDONLY);
        blob_locator loc{};
        loc.kind = BLOB_LOC_OPEN_FILE;
        loc.file_handle = fd;
        loc.size = 5;
        // sqli_send_blob_locator sets the size to -1 for a file with this flag after opening it;
        // otherwise reading would stop after 5 bytes.
        loc.open_flags = BLOB_OPEN_TO_END;  // sent to its end whatever the size says
        loc.column_type = type;
        rc = sqli_send_blob_locator(&loc, state);
        close(fd);
      } else if (k == CALLBACKS) {
        callback_value v;
        v.source = value;
        blob_locator loc = callbacks(&v);
        loc.column_type = type;
        rc = sqli_send_blob_locator(&loc, state);
      } else {
        rc = sqli_send_blob_file(path.c_str(), 0, SQLT_BYTE, state);
      }
      ASSERT_EQ(rc, 0);
      sqli_flush(conn->stream);
      byte_vector sent = sent_since(mark);
      size_t at = 0;
      parsed_pieces p = parse_pieces(sent, at);
      ASSERT_TRUE(p.ok);
      // Nothing may follow the empty piece; an abandoning message would show here as extra bytes.
      EXPECT_EQ(at, sent.size());
      EXPECT_EQ(p.sizes, piece_sizes(n));
      // No conversion object is set in this test, so TEXT has to arrive unchanged as well, even
      // where the pattern is not valid text.
      EXPECT_EQ(p.value, value);
      // Each full piece went out in a send buffer of its own.
      std::vector<int32_t> want(static_cast<size_t>(n / 1024), 1028);
      int32_t rest = n % 1024;
      // A piece has a 4-byte header, so a full one makes a send of 1028. The last send holds the
      // padded remainder and the empty piece: for 1025 that is 4 + 1 + 1 + 4 = 10 bytes, for 1024
      // just the 4 of the empty piece.
      want.push_back((rest ? 4 + rest + (rest & 1) : 0) + 4);
      EXPECT_EQ(sends_since(records), want);
    }
  }
}

TEST_F(BlobTransfer, FetchesEverySizeIntoEveryKind) {
  for (auto [k, n, type] : table()) {
    {
      SCOPED_TRACE(trace(k, n, type));
      std::string value = pattern(n);
      byte_vector desc = descriptor(n);
      loopback_reply_on_send(pieces_of(value, piece_sizes(n)).s(sqr_end));
      size_t mark = loopback_sent().size();
      std::string path = dir.path("fetched");
      // Old contents longer than the small values show whether the file is emptied: without that,
      // a 1-byte fetch would leave their tail behind.
      dir.write("fetched", "older and longer contents than some values");
      // Starts at 99 so that the 0 expected later must have been stored by the fetch.
      int32_t indicator = 99;
      int rc = -1;
      std::string got;
      if (k == MEMORY) {
        blob_locator loc{};
        loc.kind = BLOB_LOC_MEMORY;
        loc.buffer_size = -1;
        rc = sqli_fetch_blob_locator(desc.data(), type, 56, &loc, &indicator, state, &cursor);
        EXPECT_EQ(loc.size, n);
        EXPECT_EQ(loc.buffer_size, n);
        // An empty value needs no allocation and can leave buffer null, which must not be handed
        // to assign.
        got.assign(loc.buffer ? loc.buffer : "", static_cast<size_t>(loc.size));
        std::free(loc.buffer);
      } else if (k == NAMED_FILE) {
        blob_locator loc = named(path);
        rc = sqli_fetch_blob_locator(desc.data(), type, 56, &loc, &indicator, state, &cursor);
        got = pwtest::read_file(path);
      } else if (k == OPEN_FILE) {
        // The test empties the file itself, so the comparison does not depend on the open-file
        // kind doing so.
        int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
        blob_locator loc{};
        loc.kind = BLOB_LOC_OPEN_FILE;
        loc.file_handle = fd;
        rc = sqli_fetch_blob_locator(desc.data(), type, 56, &loc, &indicator, state, &cursor);
        close(fd);
        got = pwtest::read_file(path);
      } else if (k == CALLBACKS) {
        callback_value v;
        blob_locator loc = callbacks(&v);
        rc = sqli_fetch_blob_locator(desc.data(), type, 56, &loc, &indicator, state, &cursor);
        got = v.sink;
      } else {
        rc = sqli_fetch_blob_file(desc.data(), 56, path.c_str(), 0, &indicator, type, state,
                                  &cursor);
        got = pwtest::read_file(path);
      }
      ASSERT_EQ(rc, 0);
      EXPECT_EQ(indicator, 0);
      EXPECT_EQ(sqli_ca.code, 0);
      EXPECT_EQ(got, value);
      // The request is the same for all kinds, and the server's descriptor goes back unchanged,
      // its nonzero server word included.
      EXPECT_EQ(sent_since(mark), fetch_request(desc));
    }
  }
  // One check is enough after all the fetches, since bytes left by an earlier one would already
  // have upset the next.
  expect_in_step();
}

TEST_F(BlobTransfer, NullValueSendsNothingAndEmptiesANamedFile) {
  std::string path = dir.write("null", "stale");
  blob_locator loc = named(path);
  int32_t indicator = 0;
  size_t mark = loopback_sent().size();
  // The two flags have separate effects: one makes the value null, the other has to turn up in the
  // locator's open_flags.
  byte_vector desc = descriptor(0, SQLI_BLOB_DESC_NULL | SQLI_BLOB_DESC_FLAG);
  ASSERT_EQ(sqli_fetch_blob_locator(desc.data(), SQLT_TEXT, 56, &loc, &indicator, state, &cursor),
            0);
  EXPECT_EQ(indicator, -1);
  EXPECT_EQ(loc.indicator, -1);
  // named() made this a BYTE locator; the fetch overwrites the type with the column's.
  EXPECT_EQ(loc.column_type, SQLT_TEXT);
  EXPECT_EQ(loc.open_flags & BLOB_OPEN_DESC_FLAG, BLOB_OPEN_DESC_FLAG);
  EXPECT_EQ(pwtest::read_file(path), "");
  ASSERT_EQ(
      sqli_fetch_blob_file(desc.data(), 56, path.c_str(), 0, &indicator, SQLT_BYTE, state, &cursor),
      0);
  EXPECT_EQ(indicator, -1);
  // No reply was queued either: a null is known from the descriptor alone, so there is nothing to
  // ask the server for.
  EXPECT_TRUE(sent_since(mark).empty());
}

TEST_F(BlobTransfer, AppendingFetchKeepsTheFile) {
  std::string path = dir.write("log", "head:");
  std::string value = pattern(1500);
  loopback_reply_on_send(pieces_of(value, {1024, 476, 0}).s(sqr_end));
  blob_locator loc = named(path, BLOB_OPEN_APPEND);
  ASSERT_EQ(fetch(&loc, 1500), 0);
  // The value's 1500 bytes start behind the 5 of "head:".
  EXPECT_EQ(loc.file_position, 5);
  EXPECT_EQ(pwtest::read_file(path), "head:" + value);
}

TEST_F(BlobTransfer, OverSendingServerIsCutAtTheBuffer) {
  // The descriptor announces 100 bytes, the server sends 1500.
  std::string value = pattern(1500);
  loopback_reply_on_send(pieces_of(value, {1024, 476, 0}).s(sqr_closed).s(sqr_end));
  // The 64 bytes past the 1100 given to the locator are a guard area: a write beyond the buffer
  // would change a '#'.
  std::string area(1100 + 64, '#');
  blob_locator loc{};
  loc.kind = BLOB_LOC_MEMORY;
  loc.buffer = area.data();
  loc.buffer_size = 1100;
  ASSERT_EQ(fetch(&loc, 100), 0);
  EXPECT_EQ(indicator, 1);  // the write's -451 is reported as truncation
  EXPECT_EQ(sqli_ca.code, 0);
  // The first piece fits, but 1024 + 476 = 1500 is more than 1100. The second is refused as a
  // whole, so the size stays at 1024 and the last 76 bytes of the buffer are not filled.
  EXPECT_EQ(loc.size, 1024);
  EXPECT_EQ(area.substr(0, 1024), value.substr(0, 1024));
  EXPECT_EQ(area.substr(1100), std::string(64, '#'));
  // The closed message comes after the refused piece, so the flag shows that the rest of the reply
  // was still read and acted on.
  EXPECT_TRUE(cursor.open_flags & SQLI_OPEN_SERVER_CLOSED);
  expect_in_step();
}

TEST_F(BlobTransfer, OverSendingIntoAClientBufferStaysInsideIt) {
  std::string value = pattern(3000);
  loopback_reply_on_send(pieces_of(value, {1000, 1000, 1000, 0}).s(sqr_end));
  blob_locator loc = client_memory();
  ASSERT_EQ(fetch(&loc, 10), 0);
  EXPECT_EQ(indicator, 1);
  // The buffer has the announced 10 bytes and does not grow for the data. The first piece of 1000
  // already fails to fit, which leaves a size of 0.
  EXPECT_EQ(loc.buffer_size, 10);
  EXPECT_EQ(loc.size, 0);
  std::free(loc.buffer);
  expect_in_step();
}

TEST_F(BlobTransfer, FixedBufferTooSmallFailsBeforeAnythingIsSent) {
  std::string area(1000, '\0');
  blob_locator loc{};
  loc.kind = BLOB_LOC_MEMORY;
  loc.buffer = area.data();
  loc.buffer_size = 1000;
  size_t mark = loopback_sent().size();
  EXPECT_EQ(fetch(&loc, 3000), -1);
  EXPECT_EQ(sqli_ca.code, -451);
  EXPECT_EQ(loc.indicator, 3000);
  // The room is checked against the announced 3000 before the request goes out, so the stream
  // holds no reply that would have to be skipped.
  EXPECT_TRUE(sent_since(mark).empty());
}

TEST_F(BlobTransfer, FailedWriteIsReportedAndTheRestSkipped) {
  std::string value = pattern(4000);
  loopback_reply_on_send(pieces_of(value, {1024, 1024, 1024, 928, 0}).s(sqr_end));
  callback_value v;
  // The first piece is taken and the second fails with -6, which must come out as the system error
  // in errd[1].
  v.fail_write_after = 1;
  blob_locator loc = callbacks(&v);
  EXPECT_EQ(fetch(&loc, 4000), -1);
  EXPECT_EQ(sqli_ca.code, -455);
  EXPECT_EQ(sqli_ca.errd[1], -6);
  // The callback would accept data again after its one failure, so a sink of exactly 1024 bytes
  // shows that the pieces after it were read from the stream but not handed on.
  EXPECT_EQ(v.sink, value.substr(0, 1024));
  expect_in_step();
}

TEST_F(BlobTransfer, FailedFileWriteFailsTheFetch) {
  loopback_reply_on_send(pieces_of(pattern(10), {10, 0}).s(sqr_end));
  byte_vector desc = descriptor(10);
  CapturedFd err(2);
  // Linux lets /dev/full be opened and fails each write to it with no space left, so the failure
  // comes from the write and not from the open.
  EXPECT_EQ(
      sqli_fetch_blob_file(desc.data(), 56, "/dev/full", 0, &indicator, SQLT_BYTE, state, &cursor),
      -1);
  err.finish();
  EXPECT_EQ(sqli_ca.code, -464);
  expect_in_step();
}

TEST_F(BlobTransfer, ErrorInPlaceOfThePieces) {
  // The server answers the request with an error and no piece at all. Its code must reach the
  // caller, and the end message after it must be consumed.
  loopback_reply_on_send(wire().s(sqr_error, -244, -111, 0).text("").s(sqr_end));
  callback_value v;
  blob_locator loc = callbacks(&v);
  EXPECT_EQ(fetch(&loc, 10), -1);
  EXPECT_EQ(sqli_ca.code, -244);
  expect_in_step();
}

TEST_F(BlobTransfer, BrokenRepliesAreTheProtocolError) {
  struct {
    const char* name;
    byte_vector reply;
  } cases[] = {
      {"negative piece length", wire().s(sqr_blob_piece, -2)},
      {"another message", wire().s(sqr_row)},
      {"no end after the value", pieces_of("ab", {2, 0}).s(sqr_row)},
      {"error not followed by its end", wire().s(sqr_error, -244, 0, 0).text("").s(sqr_row)},
  };
  sqli_switch_connection(nullptr, state);  // a connection of the registry is dropped
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new connection because the one before it was dropped.
    ASSERT_EQ(connect_named("db"), 0);
    loopback_reply_on_send(c.reply);
    callback_value v;
    blob_locator loc = callbacks(&v);
    EXPECT_EQ(fetch(&loc, 2), -1);
    // The last case delivers a real error, -244, before the reply breaks off, so either that code
    // or the protocol error may be the one left.
    EXPECT_TRUE(sqli_ca.code == -408 || sqli_ca.code == -244) << sqli_ca.code;
    EXPECT_EQ(state->current, nullptr);  // the connection is dropped
  }
}

TEST_F(BlobTransfer, TextIsConvertedAcrossPieces) {
  conv_db_to_client = to_client.get();
  // U+00E9 cut between the two pieces.
  std::string wire_text = std::string(1023, 'a') +
                          "\xC3\xA9"
                          "b";
  loopback_reply_on_send(pieces_of(wire_text, {1024, 2, 0}).s(sqr_end));
  blob_locator loc = client_memory();
  // The first piece ends with C3 and the second starts with A9. Converted one at a time neither
  // would be valid; with C3 carried over, the 1026 bytes become 1025.
  ASSERT_EQ(fetch(&loc, 1026, SQLT_TEXT), 0);
  EXPECT_EQ(std::string(loc.buffer, static_cast<size_t>(loc.size)), std::string(1023, 'a') +
                                                                        "\xE9"
                                                                        "b");
  std::free(loc.buffer);

  // Sent text grows past a piece and goes out in pieces of 1024.
  conv_client_to_db = to_db.get();
  std::string latin(1024, '\xE9');
  parsed_pieces p = send_text(latin);
  // One read of 1024 bytes converts to 2048, which send_pieces cuts into two full pieces.
  EXPECT_EQ(p.sizes, (std::vector<int32_t>{1024, 1024, 0}));
  std::string utf8;
  for (int i = 0; i < 1024; ++i) utf8 += "\xC3\xA9";
  EXPECT_EQ(p.value, utf8);
}

// DBAPICODE: fetched values of either type go through the received-text map;
// sent TEXT goes as it is, conversion object or not.
TEST_F(BlobTransfer, ApicodeMapsFetchedValuesAndLeavesSentTextAlone) {
  std::string map = "crtc00";
  // The first table turns 'a' into 'A' and the second changes nothing, so the result tells which
  // of them a value went through.
  for (int i = 0; i < 256; ++i) map.push_back(static_cast<char>(i == 'a' ? 'A' : i));
  for (int i = 0; i < 256; ++i) map.push_back(static_cast<char>(i));
  dir.write("qv/msg/blob.map", map);
  EnvGuard home("QUORVANEDIR", dir.path("qv").c_str());
  EnvGuard name("DBAPICODE", "blob.map");
  // Set to show that it is ignored: while the maps are active the sender passes no converter, so
  // E9 stays one byte instead of becoming C3 A9.
  conv_client_to_db = to_db.get();
  std::string fetched;
  parsed_pieces sent;
  pwtest::on_fresh_thread([&] {
    sqli_text_hooks_install();  // the maps are the thread's
    loopback_reply_on_send(pieces_of("banana", {6, 0}).s(sqr_end));
    callback_value v;
    blob_locator loc = callbacks(&v);
    // The column is BYTE by default here, so the map is seen to apply to more than TEXT.
    EXPECT_EQ(fetch(&loc, 6), 0);
    fetched = v.sink;
    std::string latin = "caf\xE9";
    sent = send_text(latin);
  });
  EXPECT_EQ(fetched, "bAnAnA");
  EXPECT_EQ(sent.value, "caf\xE9");
}

// A descriptor of USING values: what message 41 carries and how a failure
// abandons the value.
struct using_values {
  std::vector<sqli_value> entries;
  std::vector<int16_t> indicators;
  sqli_descriptor desc{};
  // A 17th indicator would move the vector and leave the pointers in the earlier entries dangling.
  using_values() { indicators.reserve(16); }  // the entries point into it
  void add(int16_t type, void* data, int16_t length = 0, int16_t indicator = 0) {
    indicators.push_back(indicator);
    sqli_value v{};
    v.type = type;
    v.data = data;
    v.length = length;
    v.indicator = &indicators.back();
    entries.push_back(v);
  }
  sqli_descriptor* get() {
    desc.count = static_cast<int16_t>(entries.size());
    // Taken at this moment because adding entries may move the vector; call get() again after a
    // further add().
    desc.values = entries.data();
    return &desc;
  }
};

// Of six entries two are sent. The others drop out for different reasons: a number is no large
// object, one locator's own indicator is -1, one file name is empty, and the last entry, though
// its type counts as a locator, has a value indicator of -1.
TEST_F(BlobTransfer, Message41CountsOnlyPresentValues) {
  std::string first = pattern(1500);
  blob_locator a = memory(first);
  blob_locator null_loc = memory(first);
  null_loc.indicator = -1;
  std::string path = dir.write("f", "file value");
  std::string padded = path + "    ";
  char empty_name[8] = "";
  int32_t number = 5;
  using_values u;
  u.add(SQLI_H_LOCATOR, &a);
  u.add(SQLI_H_LONG, &number);
  u.add(SQLI_H_LOCATOR, &null_loc);
  u.add(SQLI_H_FILENAME, empty_name, 8);
  u.add(SQLI_H_FILENAME, padded.data(), static_cast<int16_t>(padded.size()));
  u.add(SQLT_TEXT, &a, 0, -1);
  size_t mark = loopback_sent().size();
  ASSERT_EQ(sqli_send_blob_values(u.get(), nullptr, state), 0);
  // send_each sets this flag while the pieces are written and must put the old value back.
  EXPECT_EQ(state->reply_pending, 0);
  sqli_flush(conn->stream);
  byte_vector sent = sent_since(mark);
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(byte_vector(sent.begin(), sent.begin() + 4), (byte_vector{0, 41, 0, 2}));
  // Skips the message number and the count. The values follow in the order of the entries, with
  // nothing between them.
  size_t at = 4;
  EXPECT_EQ(parse_pieces(sent, at).value, first);
  EXPECT_EQ(parse_pieces(sent, at).value, "file value");
  EXPECT_EQ(at, sent.size());
}

TEST_F(BlobTransfer, ValueRecordsAreSentLikeEntries) {
  std::string value = pattern(20);
  blob_locator a = memory(value);
  value_record records[2] = {};
  records[0].type = SQLT_INTEGER;
  records[1].type = SQLT_BYTE;
  // A record has no field for a locator, so its address travels as the text pointer and
  // record_locator casts it back. With desc.values null, the sender takes the records instead of
  // the entries.
  records[1].v.chars.bytes = reinterpret_cast<const unsigned char*>(&a);
  sqli_descriptor desc{};
  desc.count = 2;
  size_t mark = loopback_sent().size();
  ASSERT_EQ(sqli_send_blob_values(&desc, records, state), 0);
  sqli_flush(conn->stream);
  byte_vector sent = sent_since(mark);
  size_t at = 4;
  EXPECT_EQ(byte_vector(sent.begin(), sent.begin() + 4), (byte_vector{0, 41, 0, 1}));
  EXPECT_EQ(parse_pieces(sent, at).value, value);
}

TEST_F(BlobTransfer, FailuresAbandonTheValueWith40) {
  struct failing {
    const char* name;
    std::function<int(BlobTransfer&)> send;
    int32_t status;
    int32_t pieces_before;  // -1: the value was not begun
  } cases[] = {
      {"read fails",
       [](BlobTransfer&) {
         callback_value v;
         v.source = pattern(3000);
         // The first read yields a full piece of 1024 and the second fails, so one piece goes out
         // and no empty one.
         v.fail_read_after = 1;
         blob_locator loc = callbacks(&v);
         return sqli_send_blob_locator(&loc, sqli_client_state_get());
       },
       -454, 1},
      {"close fails",
       [](BlobTransfer&) {
         callback_value v;
         v.source = pattern(10);
         // The close runs after the value is complete: the piece of 10 bytes and the empty piece
         // are already written, which makes 2, and the abandoning message comes behind them.
         v.close_result = -1;
         blob_locator loc = callbacks(&v);
         return sqli_send_blob_locator(&loc, sqli_client_state_get());
       },
       -453, 2},
      {"locator file missing",
       [](BlobTransfer& t) {
         blob_locator loc = t.named(t.dir.path("absent"));
         // The result is the general open failure, whatever more exact status the locator itself
         // holds.
         return sqli_send_blob_locator(&loc, sqli_client_state_get());
       },
       -452, -1},
      {"host file missing",
       [](BlobTransfer& t) {
         return sqli_send_blob_file(t.dir.path("absent").c_str(), 0, SQLT_BYTE,
                                    sqli_client_state_get());
       },
       -461, -1},
      {"host file name too long",
       [](BlobTransfer&) {
         // sqli_send_blob_file refuses this length before trying to open anything, yet returns the
         // same status as for a missing file.
         std::string name(129, 'n');
         return sqli_send_blob_file(name.c_str(), 0, SQLT_BYTE, sqli_client_state_get());
       },
       -461, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t mark = loopback_sent().size();
    EXPECT_EQ(c.send(*this), c.status);
    sqli_flush(conn->stream);
    byte_vector sent = sent_since(mark);
    size_t at = 0;
    if (c.pieces_before >= 0) {
      // Pieces, then 40; a value whose close failed ended first.
      int32_t seen = 0;
      auto get16 = [&](size_t i) { return (sent[i] << 8) | sent[i + 1]; };
      while (at + 4 <= sent.size() && get16(at) == sqm_blob_piece) {
        int32_t n = get16(at + 2);
        at += 4 + static_cast<size_t>(n + (n & 1));
        ++seen;
      }
      EXPECT_EQ(seen, c.pieces_before);
    }
    // With no pieces begun `at` is still 0, so the whole output must be this one message. In the
    // other cases it must follow the pieces directly and appear once.
    EXPECT_EQ(byte_vector(sent.begin() + static_cast<long>(at), sent.end()), (byte_vector{0, 40}));
    // The caller ends the request and reads its reply; the session goes on.
    loopback_reply_on_send(wire().s(sqr_error, -608, 0, 0).text("").s(sqr_end));
    sqli_send_end_read_status(state);
    EXPECT_EQ(sqli_ca.code, -608);
    expect_in_step();
  }
}

TEST_F(BlobTransfer, BrokenStreamStopsTheSending) {
  callback_value v;
  v.source = pattern(100000);
  blob_locator loc = callbacks(&v);
  loopback_inject_failure(ASF_REQ_SEND, ASF_E_IO, 104);
  int rc = sqli_send_blob_locator(&loc, state);
  EXPECT_LT(rc, 0);
  // -454 is the fallback for a stream failure that stored no code. Here one was stored, and
  // send_and_close reads it before closing the source, so the close cannot replace it.
  EXPECT_NE(rc, -454);
  EXPECT_EQ(rc, sqli_ca.code);
  // The first read fills a piece, which forces a flush; that flush fails, so the loop ends with
  // most of the 100000 bytes unread.
  EXPECT_EQ(v.read_at, 1024u);  // nothing more is read once a buffer fails
}

TEST_F(BlobTransfer, PutRowValuesGoWithoutAHeader) {
  std::string value = pattern(5);
  blob_locator a = memory(value);
  using_values u;
  u.add(SQLI_H_LOCATOR, &a);
  // The same locator again, but null by its value indicator, so it adds no bytes.
  u.add(SQLI_H_LOCATOR, &a, 0, -1);
  size_t mark = loopback_sent().size();
  ASSERT_EQ(sqli_send_put_blobs(2, u.entries.data(), state), 0);
  sqli_flush(conn->stream);
  byte_vector sent = sent_since(mark);
  size_t at = 0;
  EXPECT_EQ(parse_pieces(sent, at).value, value);
  EXPECT_EQ(at, sent.size());
}

TEST_F(BlobTransfer, RowDecoderEntryTakesLocatorsAndFileNames) {
  std::string value = pattern(1500);
  // The blank inside the name has to survive; just the trailing ones added below are dropped.
  std::string path = dir.path("by name");
  std::string padded = path + "   ";
  blob_locator loc = client_memory();
  sqli_value by_locator{};
  // A host type of TEXT stands for a locator here, while the column type, BYTE, comes from the
  // argument of the fetch.
  by_locator.type = SQLT_TEXT;
  by_locator.data = &loc;
  sqli_value by_name{};
  by_name.type = SQLI_H_FILENAME;
  by_name.data = padded.data();
  by_name.length = static_cast<int16_t>(padded.size());
  byte_vector desc = descriptor(1500);
  for (sqli_value* v : {&by_locator, &by_name}) {
    loopback_reply_on_send(pieces_of(value, {1024, 476, 0}).s(sqr_end));
    // This entry point reports through a 16-bit indicator, where the other fetch calls use 32
    // bits.
    int16_t got = 99;
    ASSERT_EQ(sqli_fetch_blob_value(desc.data(), SQLT_BYTE, 56, v, &got, state, &cursor), 0);
    EXPECT_EQ(got, 0);
  }
  EXPECT_EQ(std::string(loc.buffer, static_cast<size_t>(loc.size)), value);
  EXPECT_EQ(pwtest::read_file(path), value);
  std::free(loc.buffer);
}

TEST(BlobDescriptorFlags, LocatorCarriesTheDescriptorFlag) {
  blob_locator loc{};
  EXPECT_EQ(sqli_blob_desc_flags(SQLI_H_LOCATOR, &loc), 0);
  loc.open_flags = BLOB_OPEN_DESC_FLAG;
  EXPECT_EQ(sqli_blob_desc_flags(SQLI_H_LOCATOR, &loc), SQLI_BLOB_DESC_FLAG);
  // host_kind treats BYTE and TEXT as locators, so the flag is found under this type too. A file
  // name yields 0 before its data is looked at as a locator.
  EXPECT_EQ(sqli_blob_desc_flags(SQLT_TEXT, &loc), SQLI_BLOB_DESC_FLAG);
  EXPECT_EQ(sqli_blob_desc_flags(SQLI_H_FILENAME, &loc), 0);
}

}  // namespace
