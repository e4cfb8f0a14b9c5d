// BYTE and TEXT through the client library and the program qvserver: values
// put with an insert cursor and with EXECUTE values from every locator kind,
// fetched back into memory, into files and by callbacks, NULL included; an
// abandoned value leaves the session usable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pw_testing.h"
#include "server/client_testing.h"
#include "values/blob_temp.h"
#include "values/values.h"

namespace {

const int32_t kSizes[] = {0, 1, 4095, 4096, 4097};

// TEXT as printable characters (it may be converted between code sets),
// BYTE as every byte value.
std::string pattern(std::size_t n, bool text, unsigned seed) {
  std::string v(n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    v[i] = text ? static_cast<char>('a' + (i * 7 + seed) % 26)
                : static_cast<char>((i * 31 + seed) & 0xFF);
  return v;
}

// Writes a file when its directory is there.
void write_file(const std::string& path, const std::string& bytes) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

// A value behind the callbacks of a locator (its buffer field points here).
struct callback_value {
  std::string bytes;
  std::size_t read_at = 0;
};
callback_value* value_of(blob_locator* l) { return reinterpret_cast<callback_value*>(l->buffer); }

enum locator_kind { MEMORY, NAMED_FILE, CALLBACKS };
const locator_kind kKinds[] = {MEMORY, NAMED_FILE, CALLBACKS};

// One value to put or to fetch, through a locator of a kind.
struct locator_value {
  blob_locator loc{};
  callback_value cb;
  std::string path;
  std::string memory;
  int16_t indicator = 0;

  void make(locator_kind kind, int32_t sql_type, const std::string& file) {
    loc = blob_locator{};
    loc.column_type = sql_type;
    loc.file_handle = -1;
    loc.kind = kind == MEMORY ? BLOB_LOC_MEMORY : kind == NAMED_FILE ? BLOB_LOC_FILE
                                                                     : BLOB_LOC_CALLBACKS;
    path = file;
    loc.file_name = path.data();
    loc.buffer = reinterpret_cast<char*>(&cb);
    loc.open_cb = [](blob_locator*, int32_t, int32_t) { return 0; };
    loc.close_cb = [](blob_locator*) { return 0; };
    loc.read_cb = [](blob_locator* l, char* buffer, int32_t n) -> int32_t {
      callback_value* v = value_of(l);
      std::size_t k = std::min(static_cast<std::size_t>(n), v->bytes.size() - v->read_at);
      std::copy_n(v->bytes.data() + v->read_at, k, buffer);
      v->read_at += k;
      return static_cast<int32_t>(k);
    };
    loc.write_cb = [](blob_locator* l, const char* data, int32_t n) -> int32_t {
      value_of(l)->bytes.append(data, static_cast<std::size_t>(n));
      return n;
    };
  }
  // A value to put; null: the locator's indicator says NULL.
  void source(locator_kind kind, int32_t sql_type, const std::string& file, const std::string& v,
              bool null) {
    make(kind, sql_type, file);
    loc.size = static_cast<int32_t>(v.size());
    if (kind == MEMORY) {
      memory = v;
      loc.buffer = memory.data();
      loc.buffer_size = static_cast<int32_t>(memory.size());
    } else if (kind == NAMED_FILE) {
      write_file(path, v);
      loc.size = -1;
    } else {
      cb.bytes = v;
    }
    if (null) loc.indicator = -1;
    indicator = null ? -1 : 0;
  }
  // A locator to fetch into (memory: the client allocates the buffer).
  void target(locator_kind kind, int32_t sql_type, const std::string& file, int32_t flags = 0) {
    make(kind, sql_type, file);
    loc.buffer_size = -1;
    if (kind == MEMORY) loc.buffer = nullptr;
    loc.open_flags = flags;
    indicator = 7;
  }
  // What a fetch left; "NULL" for a NULL.
  std::string fetched(locator_kind kind) {
    if (indicator == -1) return "NULL";
    if (kind == MEMORY) {
      std::string v = loc.buffer ? std::string(loc.buffer, static_cast<std::size_t>(loc.size)) : "";
      if (loc.allocated & BLOB_ALLOCATED) std::free(loc.buffer);
      loc.buffer = nullptr;
      return v;
    }
    return kind == NAMED_FILE ? pwtest::read_file(path) : cb.bytes;
  }
  sqli_value value() {
    return sqli_value{SQLI_H_LOCATOR, static_cast<int16_t>(sizeof loc), &loc, &indicator,
                      nullptr,        nullptr,                           0,    0,
                      nullptr};
  }
};

struct expected_row {
  int32_t id;
  std::string t, y;  // "NULL" for a NULL
};

class ClientBlobsEndToEnd : public QvClientFixture {
 protected:
  ClientBlobsEndToEnd() : QvClientFixture({"create database lobs with log"}, "lobs@qvlocal") {}
  void SetUp() override {
    QvClientFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(qvs_client_run("create table lob (id integer, t text, y byte)"), 0)
        << sqli_ca.message;
  }

  // Puts rows of (id, t, y) from locators of a kind, by an insert cursor or
  // by EXECUTE with values.
  void put_rows(const std::vector<expected_row>& rows, locator_kind kind, bool cursor) {
    sqli_statement* p = sqli_prepare("ins", "insert into lob values (?, ?, ?)");
    ASSERT_NE(p, nullptr) << sqli_ca.code << " " << sqli_ca.message;
    sqli_statement* c = nullptr;
    if (cursor) {
      c = sqli_find_statement("inscur", SQLI_KIND_CURSOR);
      ASSERT_EQ(sqli_declare(c, "inscur", p, 0), 0);
      ASSERT_EQ(sqli_open(c, nullptr, nullptr, nullptr, 0, 0), 0) << sqli_ca.message;
    }
    for (const expected_row& r : rows) {
      SCOPED_TRACE("put row " + std::to_string(r.id));
      int32_t id = r.id;
      locator_value t, y;
      t.source(kind, SQLT_TEXT, dir.path("put_t"), r.t, r.t == "NULL");
      y.source(kind, SQLT_BYTE, dir.path("put_y"), r.y, r.y == "NULL");
      std::vector<sqli_value> v{
          sqli_value{SQLI_H_LONG, 0, &id, nullptr, nullptr, nullptr, 0, 0, nullptr}, t.value(),
          y.value()};
      sqli_descriptor d{static_cast<int16_t>(v.size()), v.data(), {}, 0};
      if (cursor) {
        ASSERT_EQ(sqli_put(c, &d, nullptr), 0) << sqli_ca.code << " " << sqli_ca.message;
      } else {
        ASSERT_EQ(sqli_execute(p, &d, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0)
            << sqli_ca.code << " " << sqli_ca.message;
        EXPECT_EQ(sqli_ca.errd[2], 1);
      }
    }
    if (cursor) {
      ASSERT_EQ(sqli_close(c), 0) << sqli_ca.code << " " << sqli_ca.message;
      sqli_free(c);
    }
    sqli_free(p);
  }

  // Fetches every row in id order into locators of a kind and checks them.
  void check_rows(const std::vector<expected_row>& want, locator_kind kind) {
    sqli_statement* p = sqli_prepare("sel", "select id, t, y from lob order by id");
    ASSERT_NE(p, nullptr) << sqli_ca.code << " " << sqli_ca.message;
    sqli_statement* c = sqli_find_statement("selcur", SQLI_KIND_CURSOR);
    ASSERT_EQ(sqli_declare(c, "selcur", p, 0), 0);
    ASSERT_EQ(sqli_open(c, nullptr, nullptr, nullptr, 0, 0), 0) << sqli_ca.message;
    for (const expected_row& r : want) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " row " + std::to_string(r.id));
      int32_t id = 0;
      locator_value t, y;
      t.target(kind, SQLT_TEXT, dir.path("got_t"));
      y.target(kind, SQLT_BYTE, dir.path("got_y"));
      std::vector<sqli_value> v{
          sqli_value{SQLI_H_LONG, 0, &id, nullptr, nullptr, nullptr, 0, 0, nullptr}, t.value(),
          y.value()};
      sqli_descriptor d{static_cast<int16_t>(v.size()), v.data(), {}, 0};
      ASSERT_EQ(sqli_fetch(c, nullptr, &d, nullptr, nullptr), 0)
          << sqli_ca.code << " " << sqli_ca.message;
      EXPECT_EQ(id, r.id);
      std::string got_t = t.fetched(kind), got_y = y.fetched(kind);
      EXPECT_EQ(got_t.size(), r.t.size());
      EXPECT_TRUE(got_t == r.t);
      EXPECT_EQ(got_y.size(), r.y.size());
      EXPECT_TRUE(got_y == r.y);
    }
    int32_t id = 0;
    sqli_value one{SQLI_H_LONG, 0, &id, nullptr, nullptr, nullptr, 0, 0, nullptr};
    locator_value t, y;
    t.target(MEMORY, SQLT_TEXT, "");
    y.target(MEMORY, SQLT_BYTE, "");
    std::vector<sqli_value> v{one, t.value(), y.value()};
    sqli_descriptor d{3, v.data(), {}, 0};
    EXPECT_EQ(sqli_fetch(c, nullptr, &d, nullptr, nullptr), SQLI_NOTFOUND);
    EXPECT_EQ(sqli_close(c), 0);
    sqli_free(c);
    sqli_free(p);
  }

  TempDir dir;
};

// Every size around the piece size, NULL included, put from each locator
// kind by PUT and by EXECUTE, comes back the same into each locator kind.
TEST_F(ClientBlobsEndToEnd, EverySizeThroughEveryLocatorKind) {
  std::vector<expected_row> all;
  int32_t id = 0;
  for (bool cursor : {true, false}) {
    for (locator_kind kind : kKinds) {
      std::vector<expected_row> rows;
      for (int32_t n : kSizes) {
        ++id;
        rows.push_back({id, pattern(static_cast<std::size_t>(n), true, static_cast<unsigned>(id)),
                        pattern(static_cast<std::size_t>(n), false, static_cast<unsigned>(id))});
      }
      rows.push_back({++id, "NULL", pattern(10, false, 3)});
      rows.push_back({++id, pattern(10, true, 4), "NULL"});
      put_rows(rows, kind, cursor);
      all.insert(all.end(), rows.begin(), rows.end());
    }
  }
  for (locator_kind kind : kKinds) check_rows(all, kind);
}

// Host variables that name files (host type 116) put a BYTE value from their
// file and fetch one into it.
TEST_F(ClientBlobsEndToEnd, HostFileNamesPutAndFetch) {
  for (int32_t n : kSizes) {
    SCOPED_TRACE(n);
    std::string value = pattern(static_cast<std::size_t>(n), false, 5);
    std::string in = dir.path("in"), out = dir.path("out");
    write_file(in, value);
    int32_t id = n + 1;
    sqli_value put[2] = {{SQLI_H_LONG, 0, &id, nullptr, nullptr, nullptr, 0, 0, nullptr},
                         {SQLI_H_FILENAME, 0, in.data(), nullptr, nullptr, nullptr, 0, 0, nullptr}};
    sqli_descriptor d{2, put, {}, 0};
    sqli_statement* p = sqli_prepare("ins", "insert into lob (id, y) values (?, ?)");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(sqli_execute(p, &d, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0)
        << sqli_ca.code << " " << sqli_ca.message;
    sqli_free(p);
    std::string text = "select y from lob where id = " + std::to_string(id);
    p = sqli_prepare("sel", text.c_str());
    ASSERT_NE(p, nullptr);
    sqli_statement* c = sqli_find_statement("selcur", SQLI_KIND_CURSOR);
    ASSERT_EQ(sqli_declare(c, "selcur", p, 0), 0);
    ASSERT_EQ(sqli_open(c, nullptr, nullptr, nullptr, 0, 0), 0);
    int16_t indicator = 7;
    sqli_value got{SQLI_H_FILENAME, 0, out.data(), &indicator, nullptr, nullptr, 0, 0, nullptr};
    sqli_descriptor g{1, &got, {}, 0};
    ASSERT_EQ(sqli_fetch(c, nullptr, &g, nullptr, nullptr), 0) << sqli_ca.message;
    EXPECT_EQ(indicator, 0);
    EXPECT_TRUE(pwtest::read_file(out) == value);
    EXPECT_EQ(sqli_close(c), 0);
    sqli_free(c);
    sqli_free(p);
  }
}

// A named-file locator with the append flag adds the value to what the file
// holds, and makes the file when it is missing.
TEST_F(ClientBlobsEndToEnd, AppendingToAFileLocator) {
  std::string value = pattern(4097, false, 9);
  put_rows({{1, "x", value}}, MEMORY, false);
  for (bool exists : {true, false}) {
    std::string path = dir.path(exists ? "kept" : "missing");
    if (exists) write_file(path, "before:");
    sqli_statement* p = sqli_prepare("sel", "select y from lob");
    ASSERT_NE(p, nullptr);
    sqli_statement* c = sqli_find_statement("selcur", SQLI_KIND_CURSOR);
    ASSERT_EQ(sqli_declare(c, "selcur", p, 0), 0);
    ASSERT_EQ(sqli_open(c, nullptr, nullptr, nullptr, 0, 0), 0);
    locator_value y;
    y.target(NAMED_FILE, SQLT_BYTE, path, BLOB_OPEN_APPEND);
    sqli_value v = y.value();
    sqli_descriptor d{1, &v, {}, 0};
    ASSERT_EQ(sqli_fetch(c, nullptr, &d, nullptr, nullptr), 0) << sqli_ca.message;
    EXPECT_EQ(y.indicator, 0);
    EXPECT_TRUE(pwtest::read_file(path) == (exists ? "before:" : "") + value) << exists;
    EXPECT_EQ(sqli_close(c), 0);
    sqli_free(c);
    sqli_free(p);
  }
}

// A value whose source fails is abandoned: the statement is not run, the
// failure is reported, and the session goes on.
TEST_F(ClientBlobsEndToEnd, AnAbandonedValueKeepsTheSessionUsable) {
  for (bool cursor : {false, true}) {
    sqli_statement* p = sqli_prepare("ins", "insert into lob values (?, ?, ?)");
    ASSERT_NE(p, nullptr);
    sqli_statement* c = nullptr;
    if (cursor) {
      c = sqli_find_statement("inscur", SQLI_KIND_CURSOR);
      ASSERT_EQ(sqli_declare(c, "inscur", p, 0), 0);
      ASSERT_EQ(sqli_open(c, nullptr, nullptr, nullptr, 0, 0), 0) << sqli_ca.message;
    }
    int32_t id = 5;
    locator_value t, y;
    t.source(MEMORY, SQLT_TEXT, "", "kept", false);
    y.source(NAMED_FILE, SQLT_BYTE, dir.path("no such dir/y"), "", false);  // cannot be opened
    std::vector<sqli_value> v{
        sqli_value{SQLI_H_LONG, 0, &id, nullptr, nullptr, nullptr, 0, 0, nullptr}, t.value(),
        y.value()};
    sqli_descriptor d{3, v.data(), {}, 0};
    int rc = cursor ? sqli_put(c, &d, nullptr)
                    : sqli_execute(p, &d, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_LT(rc, 0) << cursor;
    if (cursor) {
      sqli_close(c);
      sqli_free(c);
    }
    sqli_free(p);
  }
  // Nothing went in, and the session runs statements as before.
  sqli_statement* count = sqli_prepare("cnt", "select count(*) from lob");
  ASSERT_NE(count, nullptr) << sqli_ca.code << " " << sqli_ca.message;
  sqli_free(count);
  put_rows({{7, "after", pattern(3000, false, 1)}}, CALLBACKS, true);
  check_rows({{7, "after", pattern(3000, false, 1)}}, MEMORY);
}

// A reply to 38 that sends more than the descriptor announced: the client's
// own buffer of the announced size takes no piece that does not fit (-451,
// the value reported cut), and the session goes on.
TEST_F(ClientBlobsEndToEnd, AReplyThatSendsMoreThanAnnouncedIsCut) {
  std::string value = pattern(1500, false, 2);
  put_rows({{1, "t", value}}, MEMORY, false);
  qvs_request reply;
  std::string more = pattern(2000, false, 3);
  for (std::size_t at = 0; at < more.size(); at += 1024) reply.s16(39).counted(more.substr(at, 1024));
  server.script(38, reply.s16(39).s16(0).s16(12).bytes());
  sqli_statement* p = sqli_prepare("sel", "select y from lob");
  ASSERT_NE(p, nullptr);
  sqli_statement* c = sqli_find_statement("selcur", SQLI_KIND_CURSOR);
  ASSERT_EQ(sqli_declare(c, "selcur", p, 0), 0);
  ASSERT_EQ(sqli_open(c, nullptr, nullptr, nullptr, 0, 0), 0);
  std::string buffer(1500 + 64, '#');
  locator_value y;
  y.target(MEMORY, SQLT_BYTE, "");
  y.loc.buffer = buffer.data();
  y.loc.buffer_size = 1500;
  sqli_value v = y.value();
  sqli_descriptor d{1, &v, {}, 0};
  sqli_fetch(c, nullptr, &d, nullptr, nullptr);
  EXPECT_EQ(y.indicator, 1);
  // The first piece fits; the second does not, and none of it is written.
  EXPECT_TRUE(buffer.substr(0, 1024) == more.substr(0, 1024));
  EXPECT_EQ(buffer.substr(1024), std::string(1500 + 64 - 1024, '#'));
  EXPECT_EQ(sqli_close(c), 0) << sqli_ca.code << " " << sqli_ca.message;
  sqli_free(c);
  sqli_free(p);
  check_rows({{1, "t", value}}, CALLBACKS);
}

}  // namespace
