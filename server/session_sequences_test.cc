// The request sequences of the client's operations, each as the client sends
// it, and the codes of the replies the session gives.
#include <gtest/gtest.h>

#include <functional>

#include "server/session_testing.h"

namespace {

using codes = std::vector<int16_t>;
using builder = std::function<qvs_bytes(int id)>;

// one_value binds 0, so a > ? passes rows 1, 2 and 3 of SetUp, and a full fetch gives three 14s.
const char* const kSelect = "select a, b from t where a > ? order by a";
const char* const kInsert = "insert into t values (?, ?)";

// 5 with one INTEGER value 0.
qvs_request& one_value(qvs_request& r) { return r.s16(5).s16(1).s16(2).s16(0).s16(0x0A00).s32(0); }

// The prepare group of the SELECT with 22 or 111.
qvs_request select_prepare(int16_t describe) {
  // Left without end(), so a caller can append the cursor and value messages to the same request.
  return qvs_request().s16(2).s16(1).counted(kSelect).s16(describe).s16(49);
}

// One row of the table: requests[k] must be answered with exactly the codes in replies[k], the
// closing 12 included.
struct sequence {
  const char* operation;
  // With nullptr the builders get -1 and ignore it: they send their own text or need no statement.
  const char* prepared;  // the statement prepared before, whose id the requests use
  // Sent in order over one session, so a cursor opened by one request is still there for the next.
  // They are functions because the id is known only at run time.
  std::vector<builder> requests;
  std::vector<codes> replies;
};

class Sequences : public Sessions {
 protected:
  void SetUp() override {
    Sessions::SetUp();
    SetUpSession();
    // A row of t is 4 + 10 = 14 bytes, the size the fetch and put sequences count with.
    statements({"create database shop with log", "create table t (a integer, b char(10))",
                "insert into t values (1, 'one')", "insert into t values (2, 'two')",
                "insert into t values (3, 'three')"});
  }
};

// Compares only the reply codes and their order, not the contents of the replies.
TEST_F(Sequences, OfEveryOperation) {
  const sequence table[] = {
      {"PREPARE", nullptr,
       {[](int) { return qvs_request().prepare(kSelect).end().bytes(); }},
       {{8, 12}}},
      {"PREPARE again: the old one freed first", kSelect,
       {[](int id) { return qvs_request().s16(4).s16(id).s16(11).end().bytes(); },
        [](int) { return qvs_request().prepare(kSelect).end().bytes(); }},
       {{12}, {8, 12}}},
      {"EXECUTE", "update t set b = b where a > ?",
       {[](int id) {
         // The value is only stored when 5 arrives; 7 binds it and runs the statement, so 5 has to
         // come first.
         qvs_request r = qvs_request().s16(4).s16(id);
         return one_value(r).s16(7).end().bytes();
       }},
       {{15, 12}}},
      {"EXECUTE, deferred prepare", nullptr,
       {[](int) {
         // No 4 is needed: the prepare makes its statement the current one. 111 is answered with
         // an 8, as 22 is.
         qvs_request r = qvs_request().s16(2).s16(1).counted("update t set a = a where a > ?")
                             .s16(111).s16(49);
         return one_value(r).s16(7).end().bytes();
       }},
       {{8, 15, 12}}},
      {"OPEN and FETCH a prepared statement", kSelect,
       {[](int id) {
          // A successful open sends no reply of its own, so only the 12 comes back.
          qvs_request r = qvs_request().s16(4).s16(id).s16(3).counted("c1").s16(43);
          return one_value(r).s16(108).s16(6).end().bytes();
        },
        [](int id) { return qvs_request().s16(4).s16(id).s16(9).s16(4096).end().bytes(); },
        [](int id) { return qvs_request().s16(4).s16(id).s16(10).end().bytes(); }},
       {{12}, {14, 14, 14, 15, 12}, {12}}},
      {"OPEN a cursor from text, CLOSE with its free", nullptr,
       {[](int) {
          return qvs_request().s16(1).s16(1).counted(kSelect).s16(22).s16(49).end().bytes();
        },
        [](int) {
          // The id is written out as 1. That holds because last_id is set to 0 after the sequence
          // before, so this sequence's prepare is given 1.
          qvs_request r = qvs_request().s16(4).s16(1).s16(3).counted("c2");
          return one_value(r).s16(6).end().bytes();
        },
        [](int) { return qvs_request().s16(4).s16(1).s16(10).s16(11).end().bytes(); }},
       {{8, 12}, {12}, {12}}},
      {"OPEN, deferred prepare", nullptr,
       {[](int) {
         qvs_request r = select_prepare(111);
         r.s16(3).counted("c3").s16(24).s16(43);
         return one_value(r).s16(108).s16(6).end().bytes();
       }},
       {{8, 12}}},
      {"first FETCH under OPTOFC", kSelect,
       {[](int id) {
         // Open and first fetch share one request, with 87 and no 6. Once the rows end, a 10
         // follows the 15, and no close request is sent.
         qvs_request r = qvs_request().s16(4).s16(id).s16(3).counted("c4");
         return one_value(r).s16(87).s16(4).s16(id).s16(9).s16(4096).end().bytes();
       }},
       {{14, 14, 14, 15, 10, 12}}},
      {"first FETCH under OPTOFC, deferred prepare", nullptr,
       {[](int) {
         qvs_request r = select_prepare(111);
         r.s16(3).counted("c5");
         // 28 bytes hold two rows of 14, so the third row stays behind and neither 15 nor 10
         // comes.
         return one_value(r).s16(87).s16(9).s16(28).end().bytes();
       }},
       {{8, 14, 14, 12}}},
      {"scroll FETCH", kSelect,
       {[](int id) {
          qvs_request r = qvs_request().s16(4).s16(id).s16(24);
          return one_value(r).s16(6).end().bytes();
        },
        [](int id) {
          // Starting at row 2 leaves rows 2 and 3, hence two 14s, and 25 stands where a plain
          // fetch has 15.
          return qvs_request().s16(4).s16(id).s16(23).s16(6).s32(2).s16(4096).end().bytes();
        }},
       {{12}, {14, 14, 25, 12}}},
      {"FREE of an open cursor", kSelect,
       {[](int id) {
          // The second request closes and frees the statement. In the third, 4 no longer finds the
          // id and gives the 13; the 11 after it adds no second error.
          qvs_request r = qvs_request().s16(4).s16(id);
          return one_value(r).s16(6).end().bytes();
        },
        [](int id) { return qvs_request().s16(4).s16(id).s16(10).s16(11).end().bytes(); },
        [](int id) { return qvs_request().s16(4).s16(id).s16(11).end().bytes(); }},
       {{12}, {12}, {13, 12}}},
      {"OPEN an insert cursor, PUT flush, CLOSE", kInsert,
       {[](int id) {
          return qvs_request().s16(4).s16(id).s16(3).counted("ic").s16(6).end().bytes();
        },
        [](int id) {
          // One row of 14 bytes: the integer 9, then b. This row would add a fourth 14 to the full
          // fetches of kSelect, which all stand earlier in the table.
          qvs_request r = qvs_request().s16(4).s16(id).s16(17).s16(14).s16(1).s32(9);
          // raw() gets no length in front, so the text is blank-padded to the 10 bytes of
          // char(10).
          return r.raw({'n', 'i', 'n', 'e', ' ', ' ', ' ', ' ', ' ', ' '}).end().bytes();
        },
        [](int id) { return qvs_request().s16(4).s16(id).s16(10).end().bytes(); }},
       {{12}, {15, 12}, {12}}},
      {"singleton SELECT from text", nullptr,
       {[](int) {
         // Three rows match, but 16 returns only the first, so there is a single 14 before the 15.
         qvs_request r = qvs_request().s16(1).s16(1).counted(kSelect).s16(22);
         return one_value(r).s16(16).s16(11).end().bytes();
       }},
       {{8, 14, 15, 12}}},
      {"singleton from a prepared id, and without a row", "select a from t where a = ?",
       {[](int id) {
          // Spelled out because one_value would bind 0; a = 2 finds a row.
          qvs_request r = qvs_request().s16(4).s16(id).s16(5).s16(1).s16(2).s16(0).s16(0x0A00);
          return r.s32(2).s16(16).end().bytes();
        },
        [](int id) {
          // The same statement again with 0: no row matches, so the 14 is missing while the 15
          // still comes, with 0 rows.
          qvs_request r = qvs_request().s16(4).s16(id);
          return one_value(r).s16(16).end().bytes();
        }},
       {{14, 15, 12}, {15, 12}}},
      {"procedure with outputs", nullptr,
       {[](int) {
         // 41 follows 5 because a 5 clears the blob values given before it. 59 is answered with
         // the same codes as 16.
         qvs_request r = qvs_request().s16(1).s16(1).counted(kSelect).s16(22);
         return one_value(r).s16(41).s16(0).s16(59).s16(11).end().bytes();
       }},
       {{8, 14, 15, 12}}},
      {"BEGIN, COMMIT, BEGIN, ROLLBACK", nullptr,
       {[](int) { return qvs_request().s16(35).end().bytes(); },
        [](int) { return qvs_request().s16(19).end().bytes(); },
        [](int) { return qvs_request().s16(35).end().bytes(); },
        [](int) { return qvs_request().s16(20).s16(0).end().bytes(); }},
       {{15, 12}, {15, 12}, {15, 12}, {15, 12}}},
      {"DATABASE", nullptr,
       {[](int) { return qvs_request().s16(36).counted("shop").s16(0).end().bytes(); }},
       {{15, 12}}},
  };
  for (const sequence& seq : table) {
    int id = seq.prepared ? prepare(seq.prepared) : -1;
    if (seq.prepared) {
      // Stops the whole test, as the id goes into the requests below.
      ASSERT_GT(id, 0) << seq.operation;
    }
    // The loop indexes replies by the request's number, so a shorter list would be read past its
    // end.
    ASSERT_EQ(seq.requests.size(), seq.replies.size()) << seq.operation;
    for (std::size_t k = 0; k < seq.requests.size(); ++k) {
      qvs_reply r = ask(seq.requests[k](id));
      EXPECT_EQ(r.codes, seq.replies[k]) << seq.operation << ", request " << k;
    }
    // Each sequence starts afresh: ids from 1 again.
    statement("database shop");
    // new_id counts up from last_id and skips ids in use, so 1 comes next only because DATABASE
    // has just freed the statements.
    s_.last_id = 0;
  }
}

}  // namespace
