// The CSM configuration's grammar and checks, loading the test module, and
// two chains talking over an in-memory transport.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netassoc/asf_layer.h"
#include "netassoc/csm.h"
#include "netassoc/csm_testing.h"
#include "platform/pw_testing.h"

namespace {


// The arguments are pasted between quotes without escaping, so a quote inside options or conn
// would end the string early. def("V2", "version=2") yields V2("<module path>","version=2","").
std::string def(const std::string& name, const std::string& options = "",
                const std::string& conn = "") {
  return name + "(\"" + csm_test_module() + "\",\"" + options + "\",\"" + conn + "\")";
}

// Ties the entries to a scope, so a test that leaves early through an ASSERT still releases what
// its lines added. Objects that point into the configuration have to go first.
struct config_guard {
  csm_config c{};
  ~config_guard() {
    csm_error e{};
    csm_config_release(&c, &e);
  }
};

// Parses the lines and checks the result: 0, or the status of the first
// failing line or of the check.
int32_t parse(const std::vector<std::string>& lines, csm_config* c) {
  // Lines before the failing one stay in c, and the check runs only once every line has parsed.
  // The caller therefore releases c after a failure as well.
  csm_error e{};
  for (const auto& l : lines)
    if (csm_config_parse_line(c, l.c_str(), &e) != 0) return e.status;
  return csm_config_check(c, &e) != 0 ? e.status : 0;
}

TEST(CsmConfig, GrammarTable) {
  // Both names begin with the same 31 characters and differ after that. Names are cut at 31, so
  // the row that defines both expects the duplicate status -14582.
  std::string n40(40, 'n');
  std::string n31b = std::string(31, 'n') + "other";
  // The rows pin down the separators too: two definitions on one line may be parted by a comma or
  // just a blank, a middle argument may be left out between commas, but "A," with nothing after
  // the name fails.
  struct {
    std::vector<std::string> lines;
    int32_t status;
  } cases[] = {
      {{"# a comment alone", "   "}, 0},
      {{def("A") + "  # and a comment"}, 0},
      {{def("A"), def("a")}, -14582},
      {{def("A") + " " + def("A")}, -14582},
      {{"A(\"x\",\"b\",\"c\",\"d\")"}, -14581},
      {{"A(\"x\",,\"c\")"}, 0},
      {{"A(\"\")"}, -14584},
      {{"A()"}, -14584},
      {{"A"}, -14583},
      {{"A,"}, -14583},
      {{"\"quoted\""}, -14581},
      {{"A(name)"}, -14581},
      {{"A(\"x\""}, -14581},
      {{"$A"}, -14581},
      {{"(A"}, -14581},
      {{"A)"}, -14581},
      {{def(n40), def(n31b)}, -14582},
      {{def("A"), "G A, " + def("B")}, 0},
      {{def("A"), "G A B"}, -14582},
      {{"G Z"}, -14583},
      {{def("A"), "G G"}, -14587},
      {{def("A") + ", " + def("B") + " " + def("C")}, 0},
  };
  for (const auto& c : cases) {
    // A fresh configuration for each row, since nearly all of them define A and would otherwise
    // collide as duplicates.
    config_guard g;
    EXPECT_EQ(parse(c.lines, &g.c), c.status) << c.lines.back();
  }
}

TEST(CsmConfig, GroupsKeepTheirMembersInOrderAndNamesAreCut) {
  config_guard g;
  std::string n40 = std::string(31, 'k') + "123456789";
  ASSERT_EQ(parse({def("A", "g", "c"), "G A, " + def("B"), def(n40)}, &g.c), 0);
  // Looking up "g" finds the group written as G: names compare without regard to case, which is
  // also why A and a clash in the grammar table.
  csm_config_entry* grp = csm_config_find(&g.c, "g");
  ASSERT_NE(grp, nullptr);
  ASSERT_EQ(grp->member_count, 2);
  EXPECT_STREQ(grp->members[0]->name, "A");
  EXPECT_STREQ(grp->members[1]->name, "B");
  csm_config_entry* a = csm_config_find(&g.c, "a");
  EXPECT_STREQ(a->library, csm_test_module().c_str());
  EXPECT_STREQ(a->global_options, "g");
  EXPECT_STREQ(a->conn_options, "c");
  // The 40-character name was stored as its first 31 characters, so the cut form finds it.
  EXPECT_NE(csm_config_find(&g.c, std::string(31, 'k').c_str()), nullptr);
  // An entry that is no group and has neither library nor entry point.
  csm_config_entry bare{};
  std::snprintf(bare.name, sizeof bare.name, "BARE");
  // Linked in by hand behind the last entry, because the check follows the next pointers; last and
  // count stay as they were.
  g.c.last->next = &bare;
  csm_error e{};
  EXPECT_EQ(csm_config_check(&g.c, &e), -1);
  EXPECT_EQ(e.status, -14588);
  EXPECT_NE(std::string(e.text).find("BARE"), std::string::npos) << e.text;
  // bare lives on the stack and is destroyed before g, so it has to leave the list before the
  // guard releases the entries.
  g.c.last->next = nullptr;
}

TEST(CsmConfig, ReadingAFile) {
  TempDir dir;
  csm_config c{};
  csm_error e{};
  std::string missing = dir.path("none.cfg");
  EXPECT_EQ(csm_config_read(&c, missing.c_str(), &e), -1);
  EXPECT_EQ(e.status, -14574);
  EXPECT_NE(std::string(e.text).find(missing), std::string::npos) << e.text;
  std::string bad = dir.write("bad.cfg", def("A") + "\r\n\n# x\nB(\"a\" \"b\")\n");
  EXPECT_EQ(csm_config_read(&c, bad.c_str(), &e), -1);
  EXPECT_EQ(e.status, -14581);
  // A on the first line was valid, yet nothing of it remains: a failed read leaves the
  // configuration empty, so c can be used for the next file without a release.
  EXPECT_EQ(c.first, nullptr);
  // The carriage return before the newline and the blank line are both accepted, leaving two
  // entries.
  std::string good = dir.write("good.cfg", def("A") + "\r\n\n" + def("B") + "\n");
  ASSERT_EQ(csm_config_read(&c, good.c_str(), &e), 0) << e.text;
  EXPECT_EQ(c.count, 2);
  csm_config_release(&c, &e);
}

// ---------------------------------------------------------------------------
// Loading.

struct chain_fixture {
  // The destructor body frees the context before the members are destroyed, so the context is gone
  // by the time g releases the entries it was built from.
  config_guard g;
  csm_context* ctx = nullptr;
  csm_error e{};
  int load(const std::vector<std::string>& lines, const char* csm_text) {
    EXPECT_EQ(parse(lines, &g.c), 0);
    // csm_context_new takes the address of the text pointer, so it gets a local one. Loading needs
    // no transport, hence the null; the 0 selects the client side, as in chain_pair.
    const char* cursor = csm_text;
    return csm_context_new(&ctx, &g.c, nullptr, &cursor, 0, &e);
  }
  ~chain_fixture() { csm_context_free(ctx); }
};

TEST(CsmLoad, TheModuleLoadsOnceAndItsFailuresStay) {
  // text is a fragment looked for in the message. For "fail" the module says "start refused", but
  // the row expects the layer's own wording. With version=2 csm_init itself succeeds, and it is
  // the layer that turns the table down with -14504.
  struct {
    std::string line;
    const char* csm_text;
    int32_t status;
    const char* text;
  } cases[] = {
      {def("OK"), "OK", 0, ""},
      {def("OK"), "OK,\"own options\"", 0, ""},
      {def("OK"), "OK,bad", -14575, ""},
      {def("OK"), "NOPE", -14502, "NOPE"},
      {def("OK"), "", -14551, ""},
      {def("V2", "version=2"), "V2", -14504, "V2"},
      {def("F", "fail"), "F", -5001, "could not be started"},
      {"M(\"/nonexistent/lib.so\")", "M", -14503, "/nonexistent/lib.so"},
      {"M(\"relative.so\")", "M", -14503, "relative.so"},
  };
  for (const auto& c : cases) {
    chain_fixture f;
    EXPECT_EQ(f.load({c.line}, c.csm_text), c.status == 0 ? 0 : -1) << c.line << " " << c.csm_text;
    EXPECT_EQ(f.e.status, c.status) << c.csm_text;
    EXPECT_NE(std::string(f.e.text).find(c.text), std::string::npos) << f.e.text;
  }
  // A failed module stays failed: the next use fails at once.
  chain_fixture f;
  ASSERT_EQ(f.load({def("V2", "version=2")}, "V2"), -1);
  csm_config_entry* v2 = csm_config_find(&f.g.c, "V2");
  EXPECT_EQ(v2->state, CSM_FAILED);
  // The reset matters: without it the -14504 of the first attempt would still be there. Status 0
  // after the second attempt shows that a use of a failed entry returns -1 without filling in the
  // error.
  f.e = csm_error{};
  const char* cursor = "V2";
  csm_context* again = nullptr;
  EXPECT_EQ(csm_context_new(&again, &f.g.c, nullptr, &cursor, 0, &f.e), -1);
  EXPECT_EQ(f.e.status, 0);
}

TEST(CsmLoad, AGroupOfTwoFailsAtItsSecondMember) {
  chain_fixture f;
  // load expects the lines to parse, so a group of two is valid configuration; the refusal comes
  // from building the context.
  EXPECT_EQ(f.load({def("A"), "G A, " + def("B")}, "G"), -1);
  EXPECT_EQ(f.e.status, -14500);
}

TEST(CsmLoad, OnlyTrustedLibrariesWithAnEntryLoad) {
  TempDir dir;
  std::string copy = dir.write("mod.so", pwtest::read_file(csm_test_module()));
  // Mode 0666 lets group and others write the library, which the loader refuses. With 0644 and a
  // directory of mode 0700 the same bytes load, so the modes alone decide.
  ASSERT_EQ(chmod(copy.c_str(), 0666), 0);
  csm_init_fn init = nullptr;
  csm_error e{};
  EXPECT_EQ(csm_dll_load(copy.c_str(), &init, &e), -1);
  EXPECT_EQ(e.status, -14503);
  ASSERT_EQ(chmod(copy.c_str(), 0644), 0);
  ASSERT_EQ(chmod(dir.root.c_str(), 0700), 0);
  EXPECT_EQ(csm_dll_load(copy.c_str(), &init, &e), 0) << e.text;
  EXPECT_NE(init, nullptr);
  std::string text = dir.write("text.so", "not a library");
  // The modes are acceptable here, so this failure comes from the contents. It reports the same
  // -14503 as the refusal for modes.
  ASSERT_EQ(chmod(text.c_str(), 0644), 0);
  EXPECT_EQ(csm_dll_load(text.c_str(), &init, &e), -1);
  EXPECT_EQ(e.status, -14503);
}

TEST(CsmLoad, ModuleErrorsBecomeLayerErrors) {
  csm_error e{};
  // -5003 is a code the layer knows, so its own message replaces "own text".
  csm_module_error m{-5003, 0, 0, "own text"};
  csm_copy_error(&e, &m);
  EXPECT_EQ(e.status, -5003);
  EXPECT_NE(std::string(e.text).find("transform"), std::string::npos) << e.text;
  // -7000 is not a code the layer knows: the status becomes the general -5000, while the module's
  // code, the system error and its words are carried over.
  csm_module_error other{-7000, 0, 42, "the module's own words"};
  csm_copy_error(&e, &other);
  EXPECT_EQ(e.status, -5000);
  EXPECT_EQ(e.module_code, -7000);
  EXPECT_EQ(e.os_error, 42);
  EXPECT_STREQ(e.text, "the module's own words");
}

// ---------------------------------------------------------------------------
// Two chains over an in-memory transport: what one side sends, the other
// receives, in pieces of at most `piece` bytes.

struct pipe_end {
  // The mutex, the condition variable and wire are shared by both ends; the queues are crossed, so
  // one end's out is the other's in.
  std::mutex* mu;
  std::condition_variable* cv;
  std::deque<std::string>* in;
  std::deque<std::string>* out;
  std::string* wire;
  // Has to be above zero, because t_send steps through the bytes by this amount and would not
  // advance otherwise.
  std::size_t piece;
  // Owns the bytes that view points to. The next t_recv on this end overwrites them, so a received
  // buffer is good until then.
  std::string held;
  csm_buffer view{};
};

int t_send(void* user, csm_buffer* b) {
  auto* p = static_cast<pipe_end*>(user);
  std::lock_guard<std::mutex> g(*p->mu);
  std::string bytes(static_cast<char*>(b->data), static_cast<std::size_t>(b->size));
  *p->wire += bytes;
  // With piece 5 an 8-byte token would be queued as 5 and 3 bytes; with the 1000 set in chain_pair
  // it stays whole. The return value reports the full size either way.
  for (std::size_t i = 0; i < bytes.size(); i += p->piece) p->out->push_back(bytes.substr(i, p->piece));
  p->cv->notify_all();
  return b->size;
}

int t_recv(void* user, csm_buffer** b) {
  auto* p = static_cast<pipe_end*>(user);
  std::unique_lock<std::mutex> g(*p->mu);
  // Waits without a time limit, so a peer that stops sending would hang the test; establish guards
  // against that. The test of its own queue is needed because both directions share one condition
  // variable.
  p->cv->wait(g, [&] { return !p->in->empty(); });
  p->held = p->in->front();
  p->in->pop_front();
  p->view = {p->held.data(), static_cast<int32_t>(p->held.size())};
  *b = &p->view;
  return p->view.size;
}

// The buffer is a view inside pipe_end, so there is nothing to free; 1 tells the layer that the
// release worked.
int t_free(void*, csm_buffer*) { return 1; }

struct chain_pair {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::string> to_server, to_client;
  std::string wire;
  // Declared after the mutex, queues and wire whose addresses it takes. These objects point at one
  // another, so a chain_pair has to stay where it was built.
  pipe_end client_end{&mu, &cv, &to_client, &to_server, &wire, 1000, "", {}};
  pipe_end server_end{&mu, &cv, &to_server, &to_client, &wire, 1000, "", {}};
  csm_transport_ops ctops{&client_end, t_free, t_recv, t_send};
  csm_transport_ops stops{&server_end, t_free, t_recv, t_send};
  config_guard g;
  csm_context* client = nullptr;
  csm_context* server = nullptr;
  // Chains are aborted before their contexts are freed, and g releases the entries after this
  // body, once no context uses them. This also covers tests that stop halfway, where a context may
  // still be null.
  ~chain_pair() {
    csm_error e{};
    for (csm_context* c : {client, server}) {
      if (c) csm_chain_abort(c, &e);
      csm_context_free(c);
    }
  }
  // Results come back through pointers because ASSERT needs a void function. A failed ASSERT
  // merely returns from here, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
  void establish(const char* client_csm, csm_error* ce, csm_error* se, int* cr, int* sr,
                 int32_t* client_left = nullptr) {
    // C and S share a secret and can prove it to each other; X has a different one.
    ASSERT_EQ(parse({def("C", "secret=s"), def("S", "secret=s"), def("X", "secret=x")}, &g.c), 0);
    const char* c1 = client_csm;
    const char* c2 = "S";
    ASSERT_EQ(csm_context_new(&client, &g.c, &ctops, &c1, 0, ce), 0) << ce->text;
    ASSERT_EQ(csm_context_new(&server, &g.c, &stops, &c2, 1, se), 0) << se->text;
    csm_conn_info info{};
    int32_t mode = 0, left = 0, smode = 0, sleft = 0;
    // Accept and connect both block in t_recv waiting for the other, so one needs its own thread.
    // sr and se belong to that thread until the join.
    std::thread t([&] { *sr = csm_chain_accept(server, &info, &smode, &sleft, se); });
    *cr = csm_chain_connect(client, &info, 0, &mode, &left, ce);
    if (*cr != 0) {
      // The server waits for a token that does not come.
      std::lock_guard<std::mutex> lk(mu);
      // Exactly 8 bytes, the module's token size: a shorter text would leave it waiting for more.
      // The tag is not one the server expects, so accept fails and the join can return. It
      // bypasses t_send and so does not show up in wire.
      to_server.push_back("BYE!....");
      cv.notify_all();
    }
    t.join();
    if (client_left) *client_left = left;
    if (*cr == 0) {
      EXPECT_EQ(mode & 3, 3);
      EXPECT_EQ(mode & CSM_F_PEER_VERIFIED, CSM_F_PEER_VERIFIED);
    }
  }
};

TEST(CsmChain, TwoRoundTripsThenWrappedDataBothWays) {
  chain_pair p;
  csm_error ce{}, se{};
  int cr = -1, sr = -1;
  ASSERT_NO_FATAL_FAILURE(p.establish("C", &ce, &se, &cr, &sr));
  ASSERT_EQ(cr, 0) << ce.text;
  ASSERT_EQ(sr, 0) << se.text;
  EXPECT_NE(p.wire.find("HELO"), std::string::npos);
  EXPECT_NE(p.wire.find("PRV1"), std::string::npos);
  EXPECT_NE(p.wire.find("PRV2"), std::string::npos);
  EXPECT_NE(p.wire.find("KEY "), std::string::npos);
  // A short message in one part, a long one in two.
  for (std::string text : {std::string("short text"), std::string(150, 'L') + "end"}) {
    p.wire.clear();
    csm_buffer msg{text.data(), static_cast<int32_t>(text.size())};
    std::vector<std::string> parts;
    csm_buffer* out = nullptr;
    int32_t cont = 1;
    csm_buffer* in = &msg;
    while (cont == 1) {
      // The same msg is passed for the second part. The module hands out its held half when its
      // input is null, so two parts come out only if the layer drops the input on a continuation.
      ASSERT_EQ(csm_chain_send(p.client, in, &out, &cont, &ce), 0) << ce.text;
      parts.emplace_back(static_cast<char*>(out->data), static_cast<std::size_t>(out->size));
      // The output goes back to its owner here, so its bytes are copied before. Side 1 is the
      // sending side, side 0 the receiving one.
      ASSERT_EQ(csm_chain_token(p.client, 1, &ce), 0);
    }
    EXPECT_EQ(parts.size(), text.size() > 64 ? 2u : 1u);
    std::string all;
    for (auto& s : parts) all += s;
    // The secret "s" digests to 89, so the key is 89 * 7 + 1 = 624, cut to 112 in a byte. Being
    // nonzero, it changes every byte of the text.
    EXPECT_EQ(all.find(text.substr(0, 8)), std::string::npos);
    // Received in pieces of 5 bytes: the unwrap asks for more input.
    std::string got;
    int more_input = 0;
    // The long text's 159 bytes take 32 calls. The 16th completes the first frame at byte 79 and
    // brings one byte of the second: the chain returns 76 bytes with cont 1, then asks for more on
    // the null input.
    for (std::size_t i = 0; i < all.size(); i += 5) {
      std::string piece = all.substr(i, 5);
      csm_buffer pb{piece.data(), static_cast<int32_t>(piece.size())};
      csm_buffer* in = &pb;
      // After a continuation the chain goes on from what it holds.
      do {
        csm_buffer* o = nullptr;
        ASSERT_EQ(csm_chain_recv(p.server, in, &o, &cont, &se), 0) << se.text;
        in = nullptr;
        // No output was produced, so there is nothing to append and no token to give back;
        // csm_chain_token would fail here.
        if (cont == 2) {
          ++more_input;
          break;
        }
        got.append(static_cast<char*>(o->data), static_cast<std::size_t>(o->size));
        ASSERT_EQ(csm_chain_token(p.server, 0, &se), 0);
      } while (cont == 1);
    }
    EXPECT_EQ(got, text);
    EXPECT_GT(more_input, 0);
  }
  EXPECT_EQ(csm_chain_close(p.client, &ce), 0);
  EXPECT_EQ(csm_chain_abort(p.server, &se), 0);
}

TEST(CsmChain, TwoFramesInOneBufferGiveTwoMessages) {
  chain_pair p;
  csm_error ce{}, se{};
  int cr = -1, sr = -1;
  ASSERT_NO_FATAL_FAILURE(p.establish("C", &ce, &se, &cr, &sr));
  ASSERT_EQ(cr, 0);
  std::string text(100, 'x');
  csm_buffer msg{text.data(), 100};
  std::string all;
  csm_buffer* out = nullptr;
  int32_t cont = 0;
  ASSERT_EQ(csm_chain_send(p.client, &msg, &out, &cont, &ce), 0);
  ASSERT_EQ(cont, 1);
  all.append(static_cast<char*>(out->data), static_cast<std::size_t>(out->size));
  csm_chain_token(p.client, 1, &ce);
  // Null input asks for the half the module kept from the first call.
  ASSERT_EQ(csm_chain_send(p.client, nullptr, &out, &cont, &ce), 0);
  ASSERT_EQ(cont, 0);
  all.append(static_cast<char*>(out->data), static_cast<std::size_t>(out->size));
  csm_chain_token(p.client, 1, &ce);
  // Both frames, 53 bytes each, arrive as one input of 106 bytes. The module keeps the second one
  // until it is asked again with null input.
  csm_buffer in{all.data(), static_cast<int32_t>(all.size())};
  csm_buffer* o = nullptr;
  ASSERT_EQ(csm_chain_recv(p.server, &in, &o, &cont, &se), 0);
  EXPECT_EQ(cont, 1);  // the second part comes from the input already held
  EXPECT_EQ(o->size, 50);
  csm_chain_token(p.server, 0, &se);
  ASSERT_EQ(csm_chain_recv(p.server, nullptr, &o, &cont, &se), 0);
  EXPECT_EQ(cont, 0);
  EXPECT_EQ(o->size, 50);
  csm_chain_token(p.server, 0, &se);
}

TEST(CsmChain, AModuleThatDoesNotKnowThePeerRefuses) {
  chain_pair p;
  csm_error ce{}, se{};
  // Starting at 0 makes sure the -1 expected below was set by the calls.
  int cr = 0, sr = 0;
  ASSERT_NO_FATAL_FAILURE(p.establish("X", &ce, &se, &cr, &sr));
  EXPECT_EQ(cr, -1);
  EXPECT_EQ(ce.status, -5009);
  // The module's words are "the server does not know the secret", so "refused" has to come from
  // the layer's message for -5009. Secret "x" digests to 94, while the server's token carries 89.
  EXPECT_NE(std::string(ce.text).find("refused"), std::string::npos) << ce.text;
  EXPECT_EQ(sr, -1);
}

// A module that ends its side of the chain takes the input and asks for
// more; the chain is closed from then on.
TEST(CsmChain, AModuleThatEndsItsSideAsksForMoreInputAndClosesTheChain) {
  chain_pair p;
  csm_error ce{}, se{};
  int cr = -1, sr = -1;
  ASSERT_NO_FATAL_FAILURE(p.establish("C", &ce, &se, &cr, &sr));
  ASSERT_EQ(cr, 0) << ce.text;
  std::string z = "Z";
  csm_buffer in{z.data(), 1};
  csm_buffer* o = nullptr;
  int32_t cont = 0;
  ASSERT_EQ(csm_chain_recv(p.server, &in, &o, &cont, &se), 0) << se.status << " " << se.text;
  EXPECT_EQ(cont, 2);
  EXPECT_EQ(csm_chain_token(p.server, 0, &se), -1);  // nothing was produced
  EXPECT_EQ(se.status, -14577);
  // The module would accept another 'Z' just as before, so this failure shows that the chain
  // itself turns input away once it is closed.
  EXPECT_EQ(csm_chain_recv(p.server, &in, &o, &cont, &se), -1);
  EXPECT_EQ(se.status, -14507);
}

// An instance after the one that ended which still transforms is an error.
TEST(CsmChain, AnEndLeavingAnInstanceThatStillTransformsFails) {
  chain_pair p;
  csm_error ce{}, se{};
  int cr = -1, sr = -1;
  ASSERT_NO_FATAL_FAILURE(p.establish("C", &ce, &se, &cr, &sr));
  ASSERT_EQ(sr, 0) << se.text;
  csm_instance* module = p.server->first->next;
  // Taken from the association pool and not freed by the test: once linked in, the node belongs to
  // the context. The copy that follows has to come before module->next changes, as it gives the
  // new node its successor.
  auto* after = static_cast<csm_instance*>(osl_alloc(OSL_POOL_ASSOC, sizeof(csm_instance)));
  *after = *module;
  // Cleared so that the two nodes do not share one connection state and one options string, which
  // would otherwise be disposed of through both.
  after->conn_ctx = nullptr;
  after->conn_options = nullptr;
  after->prev = module;
  module->next = after;
  // The list is linked both ways, so the end node's back pointer has to name the new node too.
  p.server->last->prev = after;
  std::string z = "Z";
  csm_buffer in{z.data(), 1};
  csm_buffer* o = nullptr;
  int32_t cont = 0;
  EXPECT_EQ(csm_chain_recv(p.server, &in, &o, &cont, &se), -1);
  EXPECT_EQ(se.status, -14509);
}

int free_fails(void*, csm_buffer*) { return -3; }

// A received token goes back through the transport's free call: a missing
// call and a failing one are errors of the exchange.
TEST(CsmChain, ReleasingAReceivedTokenCanFail) {
  struct release_case {
    int (*free_buffer)(void*, csm_buffer*);
    int32_t status;
  } cases[] = {{nullptr, -14562}, {free_fails, -14567}};
  for (const release_case& rc : cases) {
    chain_pair p;
    // Set before establish, which passes ctops to csm_context_new. The server keeps the working
    // call, so the failure is the client's, and establish then sends the token that lets the
    // server stop.
    p.ctops.free_buffer = rc.free_buffer;
    csm_error ce{}, se{};
    int cr = 0, sr = 0;
    ASSERT_NO_FATAL_FAILURE(p.establish("C", &ce, &se, &cr, &sr));
    EXPECT_EQ(cr, -1) << rc.status;
    EXPECT_EQ(ce.status, rc.status);
  }
}

TEST(CsmChain, ABufferWithoutOwnerIsNotReleased) {
  chain_pair p;
  csm_error ce{}, se{};
  int cr = -1, sr = -1;
  ASSERT_NO_FATAL_FAILURE(p.establish("C", &ce, &se, &cr, &sr));
  ASSERT_EQ(cr, 0) << ce.text;
  // Planted as output waiting on side 1 while ended[1] names no instance. With nobody to give it
  // back to, csm_chain_token has to report -14578.
  csm_buffer orphan{nullptr, 0};
  p.client->ended[1] = nullptr;
  p.client->out[1] = &orphan;
  EXPECT_EQ(csm_chain_token(p.client, 1, &ce), -1);
  EXPECT_EQ(ce.status, -14578);
}

}  // namespace
