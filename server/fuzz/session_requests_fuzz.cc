// The stand-in's session loop on any request bytes: the request reader, the
// dispatch, the dialect's translator, value binds and blobs, each input on a
// fresh copy of a small data directory (a database without log, "fz", and
// one with, "fzlog", each with a table of a few rows). Byte 0: the size of
// the stream's pieces (low four bits, 0 all at once) and the database (bit
// 4); the rest is the stream.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "server/session.h"
#include "tests/fuzz_input.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<unsigned char>;

const char* const kSchema[] = {
    "create table t (a serial primary key, b char(12), c decimal(10,2), d date, e varchar(20), "
    "f datetime year to second, g interval day to minute, h float, i money, j text, k byte)",
    "insert into t (b, c, d, e, f, g, h, i) values ('one', 1.25, '12/31/1999', 'x', "
    "'2001-02-03 04:05:06', '3 04:05', 1.5, 2.50)",
    "insert into t (b, c) values ('two', -7)",
    "create table u (n integer primary key, m integer references t(a))",
    "create index ui on u (m)",
    "create view v as select a, b from t",
};

void s16(bytes* b, int v) {
  b->push_back(static_cast<unsigned char>((v >> 8) & 0xff));
  b->push_back(static_cast<unsigned char>(v & 0xff));
}

void counted(bytes* b, const std::string& text) {
  s16(b, static_cast<int>(text.size()));
  b->insert(b->end(), text.begin(), text.end());
  if (text.size() & 1) b->push_back(0);
}

struct stream {
  const unsigned char* data;
  size_t size;
  size_t at;
  size_t piece;
};

bool next_piece(void* arg, const unsigned char** d, int32_t* len) {
  auto* s = static_cast<stream*>(arg);
  if (s->at >= s->size) return false;
  size_t n = s->size - s->at;
  if (s->piece > 0 && n > s->piece) n = s->piece;
  *d = s->data + s->at;
  *len = static_cast<int32_t>(n);
  s->at += n;
  return true;
}

bool keep(void* arg, const unsigned char* d, size_t n) {
  auto* out = static_cast<bytes*>(arg);
  out->assign(d, d + n);
  return true;
}

// Runs request bytes on the session: the last send.
bytes run(qvs_session* s, const bytes& requests) {
  stream src{requests.data(), requests.size(), 0, 0};
  bytes reply;
  qvs_in in{{next_piece, &src}};
  qvs_session_run(s, &in, {keep, &reply});
  return reply;
}

// Prepares and executes a statement, which must succeed, and frees it.
void statement(qvs_session* s, const std::string& text) {
  bytes prepare;
  s16(&prepare, 2);
  s16(&prepare, 0);
  counted(&prepare, text);
  for (int code : {22, 49, 12}) s16(&prepare, code);
  bytes reply = run(s, prepare);
  if (reply.size() < 6 || bo::get_be16(reply.data()) != 8) {
    std::fprintf(stderr, "session_requests_fuzz: %s: no description\n", text.c_str());
    std::abort();
  }
  int id = static_cast<int16_t>(bo::get_be16(reply.data() + 4));
  bytes execute;
  for (int code : {4, id, 7, 12}) s16(&execute, code);
  reply = run(s, execute);
  if (reply.size() < 2 || bo::get_be16(reply.data()) != 15) {
    std::fprintf(stderr, "session_requests_fuzz: %s: reply %d\n", text.c_str(),
                 reply.size() < 4 ? -1 : static_cast<int16_t>(bo::get_be16(reply.data() + 2)));
    std::abort();
  }
  if (s->statements.count(static_cast<int16_t>(id)) == 0) return;
  bytes free;
  for (int code : {4, id, 11, 12}) s16(&free, code);
  run(s, free);
}

std::string data_root = fuzz_temp_pattern("session_requests_fuzz");

struct data_setup {
  std::string root;
  std::string model, work;
  data_setup() {
    if (mkdtemp(data_root.data()) == nullptr) std::abort();
    std::atexit([] { fs::remove_all(data_root); });
    root = data_root;
    setenv("TMPDIR", root.c_str(), 1);
    model = root + "/model";
    work = root + "/work";
    qvs_shared shared;
    std::string error;
    if (!qvs_store_init(&shared.store, model, QVS_KIND_FULL, &error)) std::abort();
    shared.version = QVS_DEFAULT_VERSION;
    qvs_session s;
    qvs_session_init(&s, &shared, "fuzzer");
    for (const char* db : {"fz", "fzlog"}) {
      statement(&s, std::string("create database ") + db + (db[2] ? " with log" : ""));
      for (const char* text : kSchema) statement(&s, text);
      statement(&s, "close database");
    }
    qvs_session_close(&s);
  }
  static data_setup& setup();
};

data_setup& data_setup::setup() {
  static data_setup d;
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384) return 0;
  data_setup& d = data_setup::setup();
  fs::remove_all(d.work);
  fs::copy(d.model, d.work, fs::copy_options::recursive);
  {
    qvs_shared shared;
    std::string error;
    if (!qvs_store_init(&shared.store, d.work, QVS_KIND_FULL, &error)) std::abort();
    shared.version = QVS_DEFAULT_VERSION;
    shared.names = {"qvlocal", "qvlocal_pipe"};
    qvs_session s;
    qvs_session_init(&s, &shared, "fuzzer");
    qvs_failure failure;
    if (!qvs_session_connect_db(&s, data[0] & 16 ? "fzlog" : "fz", &failure)) std::abort();
    stream src{data + 1, size - 1, 0, static_cast<size_t>(data[0] & 15)};
    bytes reply;
    qvs_in in{{next_piece, &src}};
    qvs_session_run(&s, &in, {keep, &reply});
    qvs_session_close(&s);
  }
  fs::remove_all(d.work);
  return 0;
}
