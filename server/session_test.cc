// The session loop over an in-memory stream: replies byte for byte, chained
// requests, requests in pieces, the connect-time exchanges, databases and
// transactions.
#include <gtest/gtest.h>

#include "platform/byteorder.h"
#include "server/session_testing.h"

namespace {

// SetUpSession logs in as "alice_long_name", and the session keeps the first eight characters as
// the owner, "alice_lo". The run ends with QVS_END_STREAM because the stream runs out after the 12
// and no 56 was sent.
TEST_F(Sessions, VersionExchangeAndTheUsersOwnerName) {
  SetUpSession();
  EXPECT_EQ(s_.owner, "alice_lo");
  run_result r = run(&s_, qvs_request().s16(53).s16(12).bytes());
  EXPECT_EQ(r.all, qvs_version_reply("9.40.UC2"));
  EXPECT_EQ(r.end, QVS_END_STREAM);
}

// Two chained requests get one 12, whether the stream comes whole or byte
// by byte; each request's reply goes out in one send.
TEST_F(Sessions, ChainedRequestsGetOneEnd) {
  SetUpSession();
  qvs_bytes req = qvs_request().s16(53).s16(84).s16(12).s16(84).s16(12).bytes();
  qvs_bytes first = qvs_request().s16(53).counted("9.40.UC2").s16(84).s16(0).s16(12).bytes();
  qvs_bytes second = qvs_request().s16(84).s16(0).s16(12).bytes();
  // A piece of 0 hands over the ten bytes whole. Pieces of 1 cut each 16-bit code in two, and
  // pieces of 3 arrive as 3, 3, 3 and 1, so codes are split at changing places.
  for (int32_t piece : {0, 1, 3}) {
    run_result r = run(&s_, req, piece);
    ASSERT_EQ(r.sends.size(), 2u) << piece;
    EXPECT_EQ(r.sends[0], first) << piece;
    EXPECT_EQ(r.sends[1], second) << piece;
  }
}

TEST_F(Sessions, PropertiesAndDisconnectAreAnsweredAtOnce) {
  SetUpSession();
  // There is no 12 here: 81 and 56 each get their own send without waiting for one.
  run_result r = run(&s_, qvs_request().s16(81).s16(1).s16(0).s16(0).s16(56).bytes());
  ASSERT_EQ(r.sends.size(), 2u);
  // Each item is an id, a byte length and a value, and id 0 closes the list. The first length is
  // 12 because the value is a four-byte number followed by eight characters.
  qvs_bytes props = qvs_request()
                        .s16(81)
                        .s16(2).s16(12).s32(940).raw({'q', 'v', 's', 'e', 'r', 'v', 'e', 'r'})
                        .s16(3).s16(4).s32(0x8)
                        .s16(4).s16(4).s32(0)
                        .s16(0)
                        .bytes();
  EXPECT_EQ(r.sends[0], props);
  EXPECT_EQ(r.sends[1], (qvs_bytes{0x00, 0x38}));
}

TEST_F(Sessions, EnvironmentIsKept) {
  SetUpSession();
  // The length 16 counts what follows it up to the first zero: 2 + 2 for the two numbers, 4 for
  // "TZ" with its count, 6 for "EST5" with its count, and 2 for that zero. The second zero ends
  // the item list.
  qvs_bytes req = qvs_request()
                      .s16(81).s16(6).s16(16).s16(2).s16(4)
                      .counted("TZ").counted("EST5").s16(0).s16(0)
                      .s16(12)
                      .bytes();
  EXPECT_EQ(run_bytes(req), (qvs_bytes{0x00, 0x0C}));
  EXPECT_EQ(s_.env["TZ"], "EST5");
}

// The steps build on each other: the databases made early are listed, reopened, dropped and
// refused later, so moving a line changes the expected replies below it.
TEST_F(Sessions, DatabasesAcrossTheirStatements) {
  SetUpSession();
  // Full kind: the monitoring database and the flags of each logging mode.
  EXPECT_EQ(statement("create database stores with log mode ansi"), done(0x07));
  EXPECT_TRUE(s_.db_open);
  EXPECT_EQ(s_.db.owner, "alice_lo");
  EXPECT_EQ(statement("close database"), done(0));
  EXPECT_EQ(statement("create database plain"), done(0x04));
  // The server part after @ must be one of shared_.names, and it is not kept in the database's
  // name, as the listing below shows. The database plain is still open here; creating another
  // moves the session to it without a close.
  EXPECT_EQ(statement("create database 'logged@qvlocal_pipe' with buffered log"), done(0x05));
  EXPECT_EQ(statement("database dadevuvuz"), done(0x04));
  EXPECT_EQ(run_bytes(qvs_request().s16(26).s16(12).bytes()),
            qvs_request().s16(26).counted("dadevuvuz").counted("logged").counted("plain")
                .counted("stores").s16(0).s16(12).bytes());
  // Names are matched without regard to case: this opens stores, whose 0x07 comes from its ANSI
  // mode.
  EXPECT_EQ(statement("database Stores"), done(0x07));
  // The session's own open database cannot be dropped. The third number is the 1-based position of
  // the name in the text: "drop database " has 14 characters, so the name starts at 15; after
  // "database " it is 10 and after "create database " 17.
  EXPECT_EQ(statement("drop database stores"), error(-425, 0, 15, "stores"));
  EXPECT_EQ(statement("drop database plain"), done(0));
  EXPECT_EQ(statement("database plain"), error(-329, -111, 10, "plain"));
  EXPECT_EQ(statement("create database logged"), error(-330, 0, 17, "logged"));
  EXPECT_EQ(statement("create database x in dbs1"), error(-261, 0, 0, "dbs1"));
  EXPECT_EQ(statement("database stores@elsewhere"), error(-908, 0, 10, "elsewhere"));
  EXPECT_EQ(statement("drop database dadevuvuz"), error(-389, 0, 15, "dadevuvuz"));
  EXPECT_EQ(statement("database 'a/b'"), error(-354, 0, 10, "a/b"));
  // Message 36 opens a database as the statement does.
  EXPECT_EQ(run_bytes(qvs_request().s16(36).counted("logged").s16(0).s16(12).bytes()), done(0x05));
  // A message has no statement text to point into, so the position is 0 where the statement form
  // gives 10. The error names the database without its server part.
  EXPECT_EQ(run_bytes(qvs_request().s16(36).counted("nope@qvlocal").s16(0).s16(12).bytes()),
            error(-329, -111, 0, "nope"));
  // The failed open of nope has left the earlier database open.
  EXPECT_EQ(s_.db_name, "logged");
  EXPECT_EQ(statement("close database"), done(0));
  EXPECT_EQ(statement("close database"), error(-349, 0, 0, ""));
}

// The three logging modes keep transactions by their rules.
TEST_F(Sessions, TransactionsByLoggingMode) {
  SetUpSession();
  const qvs_bytes begin = qvs_request().s16(35).s16(12).bytes();
  const qvs_bytes commit = qvs_request().s16(19).s16(12).bytes();
  const qvs_bytes rollback = qvs_request().s16(20).s16(0).s16(12).bytes();
  const qvs_bytes check = qvs_request().s16(84).s16(12).bytes();
  const qvs_bytes open = qvs_request().s16(84).s16(1).s16(12).bytes();
  const qvs_bytes closed = qvs_request().s16(84).s16(0).s16(12).bytes();
  // Having no database open is reported as -349, ahead of the rules of any logging mode.
  EXPECT_EQ(run_bytes(begin), error(-349, 0, 0, ""));
  EXPECT_EQ(statement("create database n"), done(0x04));
  // Without a log, both begin and commit are refused with -256.
  EXPECT_EQ(run_bytes(begin), error(-256, 0, 0, ""));
  EXPECT_EQ(run_bytes(commit), error(-256, 0, 0, ""));
  EXPECT_EQ(statement("create database l with log"), done(0x05));
  // With a log, a transaction has to be begun first: a commit outside one gives -255, and a second
  // begin inside one gives -535 further down.
  EXPECT_EQ(run_bytes(commit), error(-255, 0, 0, ""));
  EXPECT_EQ(run_bytes(begin), done(0));
  EXPECT_EQ(run_bytes(check), open);
  EXPECT_EQ(run_bytes(begin), error(-535, 0, 0, ""));
  // An open transaction pins the session to its database. Opening, closing and creating are
  // refused alike with -377 until the rollback.
  EXPECT_EQ(statement("database n"), error(-377, 0, 0, ""));
  EXPECT_EQ(statement("close database"), error(-377, 0, 0, ""));
  EXPECT_EQ(statement("create database m"), error(-377, 0, 0, ""));
  EXPECT_EQ(run_bytes(rollback), done(0));
  EXPECT_EQ(run_bytes(check), closed);
  // The statement forms act on the same transaction state as messages 35 and 19, so the rollback
  // message after them finds nothing open.
  EXPECT_EQ(statement("begin work"), done(0));
  EXPECT_EQ(statement("commit work"), done(0));
  EXPECT_EQ(run_bytes(rollback), error(-255, 0, 0, ""));
  EXPECT_EQ(statement("create database a with log mode ansi"), done(0x07));
  // In ANSI mode commit and rollback succeed without a begin, where the database l answered -255.
  // The check still reports no open transaction, since no work has been done.
  EXPECT_EQ(run_bytes(commit), done(0));
  EXPECT_EQ(run_bytes(rollback), done(0));
  EXPECT_EQ(run_bytes(check), closed);
}

TEST_F(Sessions, StatementsIdsAndDescriptions) {
  SetUpSession();
  qvs_bytes d = run_bytes(qvs_request().prepare("create database one").end().bytes());
  // The prepare's reply holds the statement's kind, then its id. Ids count up from 1 within the
  // session and go on to 3 below, even after the change of database has freed the first two.
  EXPECT_EQ(d, qvs_request().s16(8).s16(12).s16(1).s32(0).s16(0).s16(0).s16(0).s16(12).bytes());
  d = run_bytes(qvs_request().prepare("close database").end().bytes());
  EXPECT_EQ(d, qvs_request().s16(8).s16(31).s16(2).s32(0).s16(0).s16(0).s16(0).s16(12).bytes());
  // The selection outlives the request; free drops the statement.
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(1).s16(12).bytes()), (qvs_bytes{0x00, 0x0C}));
  // Message 7 executes the statement that message 4 selected in the previous request.
  EXPECT_EQ(run_bytes(qvs_request().s16(7).s16(12).bytes()), done(0x04));
  // The change of database freed both statements.
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(2).s16(7).s16(12).bytes()), error(-404, 0, 0, ""));
  // Message 11 frees the new statement before 7 tries to execute it, so one request carries both
  // the description and the -404.
  d = run_bytes(qvs_request().prepare("begin work").s16(11).s16(7).s16(12).bytes());
  EXPECT_EQ(d, qvs_request().s16(8).s16(34).s16(3).s32(0).s16(0).s16(0).s16(0)
                   .s16(13).s16(-404).s16(0).s16(0).s16(0).s16(12).bytes());
}

// A failed prepare gives one error; what acts on its statement in the same
// request is passed over, independent messages still run.
TEST_F(Sessions, AFailedPrepareSkipsItsDependents) {
  SetUpSession();
  // After the failed prepare, 5 and 7 would each need its statement and give no reply; 53 does
  // not, so its answer follows the single error.
  qvs_bytes req = qvs_request().prepare("selec x").s16(5).s16(0).s16(7).s16(53).s16(12).bytes();
  EXPECT_EQ(run_bytes(req), qvs_request().s16(13).s16(-201).s16(0).s16(1).s16(0)
                                .s16(53).counted("9.40.UC2").s16(12).bytes());
  // In the next request the current statement is simply missing.
  EXPECT_EQ(run_bytes(qvs_request().s16(7).s16(12).bytes()), error(-404, 0, 0, ""));
}

TEST_F(Sessions, CursorMessagesOnStatementsWithoutRows) {
  SetUpSession();
  // The statement is prepared but not executed, so it stays current for the cursor messages that
  // follow.
  run_bytes(qvs_request().prepare("begin work").end().bytes());
  EXPECT_EQ(run_bytes(qvs_request().s16(6).s16(12).bytes()), error(-488, 0, 0, ""));
  EXPECT_EQ(run_bytes(qvs_request().s16(9).s16(4096).s16(12).bytes()), error(-400, 0, 0, ""));
  // Rows put are read away whatever their size; the stream stays in step.
  qvs_bytes rows = qvs_request().s16(17).s16(3).s16(2).raw({1, 2, 3, 0, 4, 5, 6, 0}).s16(53)
                       .s16(12).bytes();
  EXPECT_EQ(run_bytes(rows), qvs_request().s16(13).s16(-413).s16(0).s16(0).s16(0)
                                 .s16(53).counted("9.40.UC2").s16(12).bytes());
}

// After message 40 nothing of the request runs; consecutive 40s are one.
TEST_F(Sessions, AnAbandonedValueStopsTheRequest) {
  SetUpSession();
  // The 39 and its two data bytes still have to be read past to find the 12 that ends the
  // abandoned request; the second request is then answered normally.
  qvs_bytes req = qvs_request().s16(40).s16(40).s16(53).s16(39).s16(2).raw({'a', 'b'}).s16(12)
                      .s16(53).s16(12).bytes();
  run_result r = run(&s_, req);
  ASSERT_EQ(r.sends.size(), 2u);
  EXPECT_EQ(r.sends[0], error(-609, 0, 0, ""));
  EXPECT_EQ(r.sends[1], qvs_version_reply("9.40.UC2"));
}

// A code the protocol does not have ends the session, with the error and 56.
TEST_F(Sessions, AnUnknownCodeEndsTheSession) {
  SetUpSession();
  // The 53 ahead of the bad code is still answered. The 12, 53 and 12 behind it are not, since the
  // session has ended.
  run_result r = run(&s_, qvs_request().s16(53).s16(99).s16(12).s16(53).s16(12).bytes());
  EXPECT_EQ(r.end, QVS_END_PROTOCOL);
  EXPECT_EQ(r.all, qvs_request().s16(53).counted("9.40.UC2")
                       .s16(13).s16(-436).s16(0).s16(0).counted("99").s16(56).bytes());
}

TEST_F(Sessions, FileKindTakesPathsUnderItsDataDirectory) {
  // SetUp has already made a store of the full kind in the same directory. This replaces it before
  // the session is started on shared_.
  init(QVS_KIND_FILE);
  SetUpSession();
  // The same logging mode gave 0x05 on the full kind; the file kind leaves out the 0x04.
  EXPECT_EQ(statement("create database b with log in '/tmp/b.log'"), done(0x01));
  EXPECT_EQ(s_.db.log_file, "/tmp/b.log");
  EXPECT_EQ(statement("close database"), done(0));
  EXPECT_EQ(statement("database '" + shared_.store.data_dir + "/b'"), done(0x01));
  // For a quoted name the position is that of the opening quote, 10 here.
  EXPECT_EQ(statement("database '/nowhere/b'"), error(-329, -111, 10, "/nowhere/b"));
  EXPECT_EQ(statement("database dadevuvuz"), error(-329, -111, 10, "dadevuvuz"));
  EXPECT_EQ(run_bytes(qvs_request().s16(26).s16(12).bytes()),
            qvs_request().s16(26).counted("b").s16(0).s16(12).bytes());
}

// Two sessions: a database one has open cannot be dropped by the other.
TEST_F(Sessions, ADatabaseOpenElsewhereStaysUntilClosed) {
  SetUpSession();
  EXPECT_EQ(statement("create database shared"), done(0x04));
  qvs_session other;
  qvs_session_init(&other, &shared_, "bob");
  qvs_bytes drop = qvs_request().prepare("drop database shared").s16(7).s16(12).bytes();
  qvs_bytes refused = run(&other, drop).all;
  // The prepare succeeds and the refusal comes at execute. The first 16 bytes are the prepare's
  // description, three 16-bit numbers, one 32-bit and three more 16-bit, and are cut off before
  // comparing.
  EXPECT_EQ(refused.size() > 16 ? qvs_bytes(refused.begin() + 16, refused.end()) : refused,
            error(-425, 0, 15, "shared"));
  // Closing releases the session's hold on the database. TearDown closes s_ once more, so
  // qvs_session_close has to accept a second call.
  qvs_session_close(&s_);
  qvs_bytes dropped = run(&other, drop).all;
  EXPECT_EQ(dropped.size() > 16 ? qvs_bytes(dropped.begin() + 16, dropped.end()) : dropped,
            done(0));
  EXPECT_NE(other.number, s_.number);
  qvs_session_close(&other);
}

}  // namespace
