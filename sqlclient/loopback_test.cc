/*
 * Checks the loopback transport that stands in for a server in the client's tests. The fixture
 * installs a configuration, and run passes a request to loopback_request with one shared ctl,
 * which carries the association and the last status from request to request. An open comes before
 * the requests that need an association, and its state bytes stay tied to that association
 * afterwards. Tests then compare the return code, ctl.status and the newest entry of
 * loopback_requests.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "sqlclient/sqlclient.h"
#include "sqlclient/sqli_testing.h"

namespace {

class LoopbackTest : public ::testing::Test {
 protected:
  // A test that needs other answers calls loopback_install again with its own configuration, which
  // takes the place of this one.
  void SetUp() override { loopback_install(config); }
  void TearDown() override { loopback_uninstall(); }
  int run(asf_req& req) { return loopback_request(&ctl, &req); }
  // Uses EXPECT, since ASSERT returns without a value and cannot stand in a function that returns
  // one. The caller stores the result in ctl.assoc.
  asf_assoc* open_assoc() {
    asf_req req{};
    req.type = ASF_REQ_OPEN;
    req.p.open.state = state_bytes;
    EXPECT_EQ(run(req), 0);
    return req.p.open.assoc;
  }

  loopback_config config;
  asf_ctl ctl{};
  // The open sets the first byte to 1, and later sends and receives look at it, so the bytes must
  // live as long as the association.
  unsigned char state_bytes[2] = {0, 0};
};

TEST_F(LoopbackTest, InitIsRecorded) {
  char empty[] = "";
  char* all[] = {empty};
  asf_req req{};
  req.type = ASF_REQ_INIT;
  // The two parts join to 0x15, the value expected in the record.
  req.p.init.flags = 4 | 0x11;
  req.p.init.app_word = 4;
  req.p.init.numbers[0] = 10;
  req.p.init.numbers[2] = 100;
  req.p.init.proto_count = 1;
  req.p.init.protocols = all;
  ASSERT_EQ(run(req), 0);
  EXPECT_EQ(ctl.status, 0);
  EXPECT_EQ(ctl.mode, 1);  // mode 0 counts as synchronous
  const loopback_record& r = loopback_requests().back();
  EXPECT_EQ(r.type, ASF_REQ_INIT);
  EXPECT_EQ(r.flags, 0x15u);
  EXPECT_EQ(r.numbers[0], 10);
  EXPECT_EQ(r.numbers[2], 100);
  EXPECT_EQ(r.proto_count, 1);
}

TEST_F(LoopbackTest, OpenGivesAnAssociationTheResponseAndTheChosenEntry) {
  asf_connect_info info{};
  std::strcpy(info.service, "ruduvod");
  char user[] = "kim", password[] = "secret", version[] = "7.30.TC2  ", proto[] = "sqli";
  info.identity.user = user;
  info.identity.password = password;
  info.version = version;
  info.protocol = proto;
  char db[] = "stores", server[] = "lbserver";
  // The login arguments travel as the open's single option; their kind, 11, and the database are
  // what the record is checked for.
  asf_login_args login{11, 3, server, db, nullptr, nullptr, nullptr, nullptr};
  char name[] = "stores@lbserver";
  asf_req req{};
  req.type = ASF_REQ_OPEN;
  req.p.open.name = {3, name};
  req.p.open.retry = 1;
  req.p.open.state = state_bytes;
  req.p.open.connect_info = &info;
  req.p.open.option_count = 1;
  req.p.open.options = &login;
  ASSERT_EQ(run(req), 0);
  ASSERT_NE(req.p.open.assoc, nullptr);
  EXPECT_EQ(ctl.assoc, req.p.open.assoc);
  EXPECT_EQ(state_bytes[0], 1);
  ASSERT_NE(req.p.open.response, nullptr);
  EXPECT_EQ(req.p.open.response->kind, 2);
  auto* resp = static_cast<asf_connect_response*>(req.p.open.response->record);
  EXPECT_EQ(resp->kind, 2);
  EXPECT_EQ(resp->error, 0);
  const loopback_record& r = loopback_requests().back();
  EXPECT_EQ(r.name_text, "stores@lbserver");
  EXPECT_EQ(r.service, "ruduvod");
  EXPECT_EQ(r.user, "kim");
  // The record is asked whether a password was given, not for its text, unlike the user and the
  // service.
  EXPECT_TRUE(r.password_given);
  EXPECT_EQ(r.login_kind, 11);
  EXPECT_EQ(r.login_database, "stores");

  // Sent on the same ctl, whose association the open has just set. The answer is a pointer to the
  // entry's pointer, hence the double indirection below.
  asf_req info_req{};
  info_req.type = ASF_REQ_INFO;
  info_req.p.info.item = SQLI_ASF_INFO_CHOSEN_ENTRY;
  ASSERT_EQ(run(info_req), 0);
  auto** chosen = static_cast<asf_server_entry**>(info_req.p.info.value);
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ((*chosen)->server, "lbserver");
  EXPECT_STREQ((*chosen)->server_type, "vq");
  EXPECT_STREQ((*chosen)->address.text, "lbhost|lbservice|soctcp");
}

TEST_F(LoopbackTest, RefusedOpenCarriesTheServersError) {
  loopback_config c;
  c.open_status = ASF_REFUSED;
  c.response_error = -329;
  c.response_isam = -111;
  c.response_message = "stores";
  c.response_message_code = 7;
  loopback_install(c);
  asf_req req{};
  req.type = ASF_REQ_OPEN;
  req.p.open.state = state_bytes;
  // A refused open returns -1 but still fills in the response, which is where the caller finds the
  // server's error, ISAM code and message.
  EXPECT_EQ(run(req), -1);
  EXPECT_EQ(ctl.status, ASF_REFUSED);
  auto* resp = static_cast<asf_connect_response*>(req.p.open.response->record);
  EXPECT_EQ(resp->error, -329);
  EXPECT_EQ(resp->isam, -111);
  ASSERT_EQ(resp->message_count, 1);
  EXPECT_STREQ(resp->messages[0].text, "stores");
  // The refused open leaves an association in the request too; it goes into ctl so that the abort
  // has one to end.
  ctl.assoc = req.p.open.assoc;
  asf_req abort_req{};
  abort_req.type = ASF_REQ_ABORT;
  abort_req.p.flags.flags = SQLI_ASF_ABORT_FLAG;
  EXPECT_EQ(run(abort_req), 0);
  EXPECT_EQ(loopback_requests().back().flags, SQLI_ASF_ABORT_FLAG);
}

TEST_F(LoopbackTest, ServerListAnswersTheCandidates) {
  loopback_config c;
  c.candidates = {{"srv1", "db1"}, {"srv2", ""}};
  loopback_install(c);
  char name[] = "db1";
  asf_req req{};
  req.type = ASF_REQ_SERVER_LIST;
  req.p.server_list.name = {3, name};
  ASSERT_EQ(run(req), 0);
  ASSERT_NE(req.p.server_list.list, nullptr);
  ASSERT_EQ(req.p.server_list.list->count, 2);
  EXPECT_STREQ(req.p.server_list.list->entries[1].server, "srv2");
  EXPECT_STREQ(req.p.server_list.list->entries[0].database, "db1");
  // The answered list belongs to the caller and goes back to the pool named here.
  asf_server_list_free(OSL_POOL_ASSOC, req.p.server_list.list);
}

TEST_F(LoopbackTest, SendChecksTheBufferAndTheState) {
  ctl.assoc = open_assoc();
  asf_req buf_req{};
  buf_req.type = ASF_REQ_SEND_BUFFER;
  ASSERT_EQ(run(buf_req), 0);
  asf_buf* buf = buf_req.p.send.buf;
  EXPECT_EQ(buf->len, 4090);
  EXPECT_EQ(buf->kind, -1);

  // An equal copy at another address: a send accepts the association's own buffer and refuses this
  // one with -25563, whatever its contents.
  asf_buf other = *buf;
  asf_req send{};
  send.type = ASF_REQ_SEND;
  send.p.send.buf = &other;
  EXPECT_EQ(run(send), -1);
  EXPECT_EQ(ctl.status, -25563);

  asf_req release{};
  release.type = ASF_REQ_RELEASE;
  ASSERT_EQ(run(release), 0);
  // Clearing the byte that the open set makes the association unusable: even the right buffer is
  // now refused with -25598, and so is a receive.
  state_bytes[0] = 0;
  send.p.send.buf = buf;
  EXPECT_EQ(run(send), -1);
  EXPECT_EQ(ctl.status, -25598);
  asf_req recv{};
  recv.type = ASF_REQ_RECV;
  EXPECT_EQ(run(recv), -1);
  EXPECT_EQ(ctl.status, -25598);
}

TEST_F(LoopbackTest, RequestsWithoutAnAssociationOrOfUnknownTypes) {
  // No open has run, so ctl.assoc is still null and the send fails with -25546.
  asf_req send{};
  send.type = ASF_REQ_SEND;
  EXPECT_EQ(run(send), -1);
  EXPECT_EQ(ctl.status, -25546);
  asf_req odd{};
  // An unknown type gives -25551 although there is no association either, so the type is judged
  // first.
  odd.type = 21;
  EXPECT_EQ(run(odd), -1);
  EXPECT_EQ(ctl.status, -25551);
  EXPECT_EQ(loopback_request(&ctl, nullptr), -1);
  EXPECT_EQ(ctl.status, -25563);
  // Without a ctl there is nowhere to store a status, and the return value alone reports the
  // failure.
  EXPECT_EQ(loopback_request(nullptr, &odd), -1);
}

TEST_F(LoopbackTest, RepliesOnSendArriveAfterTheSend) {
  sqli_stream s{};
  ASSERT_EQ(loopback_open_stream(&s), 0);
  // The bytes 0 and 12 are the short 12, high byte first. They are held back until a send, so the
  // receive below finds nothing.
  loopback_reply_on_send({0, 12});
  asf_req recv{};
  recv.type = ASF_REQ_RECV;
  EXPECT_EQ(loopback_request(&s.ctl, &recv), -1);  // nothing yet
  sqli_put_short(12, &s);
  // The short waits in the stream's buffer until this flush sends it, which releases the reply for
  // the read that follows.
  ASSERT_EQ(sqli_flush(&s), 0);
  EXPECT_EQ(sqli_get_short(&s), 12);
}

TEST_F(LoopbackTest, InterruptIsRecorded) {
  ctl.assoc = open_assoc();
  asf_req req{};
  req.type = ASF_REQ_INTERRUPT;
  ASSERT_EQ(run(req), 0);
  EXPECT_EQ(loopback_requests().back().type, ASF_REQ_INTERRUPT);
  EXPECT_EQ(loopback_requests().back().status, 0);
}

}  // namespace
