/*
 * Tests the login layer by running its writers and readers against each other, against fixed byte
 * strings and against malformed input. Most round trips build records with the make_ helpers,
 * write them through an asf_cursor, read the same bytes into a second request_records and compare
 * the two. A cursor's len is the room available before a write, the bytes produced after it, and
 * the bytes still unread after a read. The malformed cases go through readers that must return -1
 * with ASF_E_PROTOCOL. Records allocated from the pool are released by the destructor of
 * request_records, while records built on the stack must stay out of it.
 */
#include "netassoc/asf_login.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "netassoc/asf_records.h"
#include "netassoc/osl.h"

namespace {

using bytes = std::vector<unsigned char>;

// Copies come from the pool because request_records later hands them to the layer's free routines,
// which are given the same pool. Absent texts are passed in as nullptr.
char* dup(const char* t) { return asf_strdup(OSL_POOL_ASSOC, t); }
// Keeps a null text distinct from an empty one in comparisons, and avoids building a std::string
// from a null pointer, which is undefined.
std::string str(const char* t) { return t ? t : "<none>"; }

// Records built the way a caller builds them, freed by the layer's routines.
struct request_records {
  asf_connect_info* ci = nullptr;
  asf_connect_data* cd = nullptr;
  sqli_env_list* env = nullptr;
  // Zeroed so that the destructor finds null texts when a test never fills the identity.
  asf_client_info ident{};
  // Runs even when a failed ASSERT leaves the test early. Several tests leave cd or env null, so
  // it relies on the free routines accepting that.
  ~request_records() {
    asf_connect_info_free(OSL_POOL_ASSOC, ci);
    asf_connect_data_free(OSL_POOL_ASSOC, cd);
    asf_env_list_free(OSL_POOL_ASSOC, env);
    asf_client_info_free_texts(OSL_POOL_ASSOC, &ident);
  }
};

// The levels of -1 are placeholders: after a round trip expect_same wants ASF_DEFAULT_AP_LEVEL and
// 1 instead. A null user also sets the identity kind to 0.
asf_connect_info* make_ci(const char* user, const char* password) {
  auto* ci = static_cast<asf_connect_info*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_connect_info)));
  std::strcpy(ci->service, "ruduvod");
  // The two trailing blanks matter: the binary form must keep them and the text form loses them,
  // which expect_same checks through its text flag.
  ci->version = dup("7.30.TC2  ");
  ci->installation = dup("qv-inst-1");
  ci->protocol = dup("sqli");
  ci->identity.kind = user ? 1 : 0;
  ci->identity.user = dup(user);
  ci->identity.password = dup(password);
  ci->ap_level = -1;
  ci->sl_level = -1;
  return ci;
}

// One login request as plain constants. A null text means that the field is absent, which
// make_args carries over into the record.
struct args_case {
  const char* name;  // the case's test name
  int32_t kind;
  uint32_t flags;
  const char* database;
  const char* location;
  const char* option;
  const char* group;
  const char* group2;
};

// The returned wrapper owns the argument record, and the kind tells readers of the record pointer
// which type it has. Freeing the wrapper through asf_connect_data_free is meant to release both.
asf_connect_data* make_args(const args_case& c, const char* server) {
  auto* a = static_cast<asf_login_args*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_login_args)));
  a->kind = c.kind;
  a->flags = c.flags;
  a->server = dup(server);
  a->database = dup(c.database);
  a->location = dup(c.location);
  a->option_value = dup(c.option);
  a->group = dup(c.group);
  a->group2 = dup(c.group2);
  auto* d = static_cast<asf_connect_data*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_connect_data)));
  d->kind = ASF_CD_ARGS;
  d->record = a;
  return d;
}

// Builds two parallel arrays in which names[i] belongs to values[i]. An empty argument still gives
// a list record, with count 0, rather than a null pointer.
sqli_env_list* make_env(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  auto* e = static_cast<sqli_env_list*>(osl_alloc(OSL_POOL_ASSOC, sizeof(sqli_env_list)));
  e->count = static_cast<int32_t>(pairs.size());
  e->names = static_cast<char**>(osl_alloc(OSL_POOL_ASSOC, sizeof(char*) * pairs.size()));
  e->values = static_cast<char**>(osl_alloc(OSL_POOL_ASSOC, sizeof(char*) * pairs.size()));
  int i = 0;
  for (auto& [n, v] : pairs) {
    e->names[i] = dup(n);
    e->values[i] = dup(v);
    ++i;
  }
  return e;
}

// expect_same repeats these values as literals, so the two functions have to change together.
void fill_ident(asf_client_info* id) {
  id->word1 = 0;
  id->thread_id = 4242;
  id->word2 = 0;
  id->host = dup("client1.example");
  id->computer = dup("CLIENT1");
  id->cwd = dup("/home/alice");
  id->uid = 1000;
  id->gid = 100;
}

// Shown by name in a failure's trace rather than as the record's bytes.
void PrintTo(const args_case& c, std::ostream* os) { *os << c.name; }

// Each row runs once in the binary form and once in the text form. The texts hold no blank and no
// '=', because the text test first asserts that asf_login_needs_binary is false. Names must be
// unique and alphanumeric, since they become test names.
const args_case kCases[] = {
    {"CWithPathAndLocation", ASF_CK_C, ASF_LF_PATH | ASF_LF_L, "db1", "loc1", "val", nullptr,
     nullptr},
    {"CByNameWithGroups", ASF_CK_C, ASF_LF_NAME | ASF_LF_B, "db1", nullptr, "x", "grp", "two"},
    {"DatabaseByName", ASF_CK_DATABASE, ASF_LF_NAME | ASF_LF_E, "stores", nullptr, nullptr, nullptr,
     nullptr},
    {"SWithPath", ASF_CK_S, ASF_LF_PATH | ASF_LF_A, "db3", nullptr, "v3", nullptr, nullptr},
    {"NByName", ASF_CK_N, ASF_LF_NAME | ASF_LF_N, "db4", nullptr, nullptr, nullptr, nullptr},
    {"RByName", ASF_CK_R, ASF_LF_NAME, "db5", nullptr, nullptr, nullptr, nullptr},
    {"NoDatabase", ASF_CK_NODB, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"ListAtLocation", ASF_CK_LIST, 0, nullptr, "loc7", nullptr, nullptr, nullptr},
    {"X", ASF_CK_X, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"ConnectByName", ASF_CK_CONNECT, ASF_LF_NAME, "db11", nullptr, nullptr, nullptr, nullptr},
    {"ConnectWithoutName", ASF_CK_CONNECT, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"DatabaseWithTwoGroups", ASF_CK_DATABASE, ASF_LF_NAME | ASF_LF_GR, "db", nullptr, nullptr,
     "grp", "second"},
};

// Compares what was read with what was written, apart from fields the codec is expected to change.
// A failed ASSERT here ends just this helper and not the calling test, so code after the call
// still runs.
void expect_same(const request_records& in, asf_connect_info* ci, asf_connect_data* cd,
                 sqli_env_list* env, const asf_client_info& id, bool text) {
  ASSERT_NE(ci, nullptr);
  EXPECT_STREQ(ci->service, "ruduvod");
  EXPECT_EQ(str(ci->identity.user), str(in.ci->identity.user));
  EXPECT_EQ(str(ci->identity.password), str(in.ci->identity.password));
  EXPECT_EQ(str(ci->version), text ? "7.30.TC2" : "7.30.TC2  ");
  EXPECT_EQ(str(ci->installation), "qv-inst-1");
  EXPECT_EQ(str(ci->protocol), "sqli");
  // These were sent as -1, so the check shows that a real level was put in their place on the way.
  EXPECT_EQ(ci->ap_level, ASF_DEFAULT_AP_LEVEL);
  EXPECT_EQ(ci->sl_level, 1);
  ASSERT_NE(cd, nullptr);
  ASSERT_EQ(cd->kind, ASF_CD_ARGS);
  const auto* want = static_cast<const asf_login_args*>(in.cd->record);
  const auto* got = static_cast<const asf_login_args*>(cd->record);
  EXPECT_EQ(got->kind, want->kind);
  EXPECT_EQ(got->flags, want->flags);
  EXPECT_EQ(str(got->server), str(want->server));
  EXPECT_EQ(str(got->database), str(want->database));
  EXPECT_EQ(str(got->location), str(want->location));
  EXPECT_EQ(str(got->option_value), str(want->option_value));
  EXPECT_EQ(str(got->group), str(want->group));
  EXPECT_EQ(str(got->group2), str(want->group2));
  ASSERT_NE(env, nullptr);
  ASSERT_EQ(env->count, in.env->count);
  // Pairs are compared by position, so the codec must keep the order of the environment list as
  // well as its contents.
  for (int32_t i = 0; i < env->count; ++i) {
    EXPECT_EQ(str(env->names[i]), str(in.env->names[i]));
    EXPECT_EQ(str(env->values[i]), str(in.env->values[i]));
  }
  EXPECT_EQ(id.thread_id, 4242);
  EXPECT_EQ(str(id.host), "client1.example");
  EXPECT_EQ(str(id.computer), "CLIENT1");
  EXPECT_EQ(str(id.cwd), "/home/alice");
  EXPECT_EQ(id.uid, 1000);
  EXPECT_EQ(id.gid, 100);
}

TEST(TransferCodec, Vectors) {
  char text[16];
  const unsigned char abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(std::string(text, asf_b64_encode(abc, text, 3)), "YWJj");
  // Two bytes give three characters with no padding sign, so the length returned by the encoder is
  // the sole mark of where the text ends.
  EXPECT_EQ(std::string(text, asf_b64_encode(abc, text, 2)), "YWI");
  // The 16 bits split into the six-bit values 62, 63 and 60. The first two show that this alphabet
  // uses '.' and '_' where standard Base64 has '+' and '/'.
  const unsigned char hi[] = {0xFB, 0xFF};
  EXPECT_EQ(std::string(text, asf_b64_encode(hi, text, 2)), "._8");
  unsigned char out[16];
  EXPECT_EQ(asf_b64_decode("YWJj", out, 4), 3);
  EXPECT_EQ(std::memcmp(out, "abc", 3), 0);
  // One character carries 6 bits, less than a byte. The decoder answers with 0 bytes rather than
  // with an error.
  EXPECT_EQ(asf_b64_decode("Y", out, 1), 0);
  EXPECT_EQ(asf_b64_decode("._8", out, 3), 2);
  EXPECT_EQ(out[0], 0xFB);
  EXPECT_EQ(out[1], 0xFF);
  // A character outside the alphabet gives -1. This one is also negative where char is signed,
  // which a decoder has to allow for.
  EXPECT_EQ(asf_b64_decode("YW\x80j", out, 4), -1);
  bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
  // Steps of 17 pass through all three remainders modulo 3 (0, 17 and 34 leave 0, 2 and 1) and end
  // at 255, whose 340 characters fit the 400-byte text.
  for (int n = 0; n <= 256; n += 17) {
    std::string t(400, '\0');
    int len = asf_b64_encode(all.data(), t.data(), n);
    // Rounds up to whole characters: 17 bytes give 68 / 3 = 22, plus 1 for the remainder, so 23.
    EXPECT_EQ(len, n * 4 / 3 + (n % 3 ? 1 : 0));
    bytes back(300);
    ASSERT_EQ(asf_b64_decode(t.data(), back.data(), len), n);
    EXPECT_EQ(bytes(back.begin(), back.begin() + n), bytes(all.begin(), all.begin() + n));
  }
}

class RoundTrip : public ::testing::TestWithParam<args_case> {};

// Writes a request, reads it back and compares. An error made the same way by writer and reader
// would pass here; the golden byte tests exist for that.
TEST_P(RoundTrip, BinaryForm) {
  request_records in;
  in.ci = make_ci("alice", "s3cret");
  in.cd = make_args(GetParam(), "qvlocal");
  in.env = make_env({{"DBDATE", "Y4MD-"}, {"TZ", "UTC"}});
  fill_ident(&in.ident);
  bytes buf(2056);
  asf_ctl ctl{};
  asf_cursor w{buf.data(), static_cast<int32_t>(buf.size())};
  int32_t level = ASF_DEFAULT_AP_LEVEL;
  ASSERT_EQ(asf_login_binary(&ctl, ASF_DIR_WRITE, &w, &level, &in.ci, &in.cd, &in.env, &in.ident,
                             nullptr),
            0);
  // The writer does not add the end tag, and the reader refuses a body without one, so the test
  // appends it and lengthens the read cursor by its 2 bytes.
  bo::put_be16(buf.data() + w.len, ASF_TAG_END);
  asf_cursor r{buf.data(), w.len + 2};
  request_records out;
  asf_data_repr repr{};
  int32_t got_level = 0;
  ASSERT_EQ(asf_login_binary(&ctl, ASF_DIR_READ, &r, &got_level, &out.ci, &out.cd, &out.env,
                             &out.ident, &repr),
            0);
  EXPECT_EQ(got_level, ASF_DEFAULT_AP_LEVEL);
  // The writer's own format name reads back as 0. The text test further down shows 16 for another
  // name and 1 when none is given.
  EXPECT_EQ(repr.float_format, 0);
  EXPECT_EQ(r.len, 2);  // the end tag is left for the caller
  expect_same(in, out.ci, out.cd, out.env, out.ident, false);
}

TEST_P(RoundTrip, TextForm) {
  request_records in;
  in.ci = make_ci("alice", "s3cret");
  in.cd = make_args(GetParam(), "qvlocal");
  in.env = make_env({{"DBDATE", "Y4MD-"}, {"TZ", "UTC"}});
  fill_ident(&in.ident);
  // Guards the precondition of this form: the text writer does not itself turn away texts that
  // would be split or misread on the way back.
  ASSERT_FALSE(asf_login_needs_binary(in.ci, static_cast<asf_login_args*>(in.cd->record), in.env));
  bytes buf(2056);
  asf_ctl ctl{};
  asf_cursor w{buf.data(), static_cast<int32_t>(buf.size())};
  int32_t level = ASF_DEFAULT_AP_LEVEL;
  ASSERT_EQ(
      asf_login_text(&ctl, ASF_DIR_WRITE, &w, &level, &in.ci, &in.cd, &in.env, &in.ident, nullptr),
      0)
      << ctl.status;
  std::string line(reinterpret_cast<char*>(buf.data()));
  // Three blanks follow the version: its own two and the separator. The reader splits fields at
  // blanks, so the version comes back without them.
  EXPECT_EQ(line.rfind("ruduvod alice -ps3cret 7.30.TC2   qv-inst-1 -", 0), 0u) << line;
  // The length reported by the writer includes the terminating NUL, which the reader needs to find
  // within its bytes.
  EXPECT_EQ(static_cast<std::size_t>(w.len), line.size() + 1);
  asf_cursor r{buf.data(), w.len};
  request_records out;
  asf_data_repr repr{};
  int32_t got_level = 0;
  ASSERT_EQ(asf_login_text(&ctl, ASF_DIR_READ, &r, &got_level, &out.ci, &out.cd, &out.env,
                           &out.ident, &repr),
            0)
      << ctl.status << " " << line;
  EXPECT_EQ(got_level, ASF_DEFAULT_AP_LEVEL);
  EXPECT_EQ(repr.float_format, 0);
  EXPECT_EQ(repr.float_format_copy, 0);
  expect_same(in, out.ci, out.cd, out.env, out.ident, true);
  // The password does not stay in the received buffer.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), w.len).find("s3cret"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(KindsAndFlags, RoundTrip, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<args_case>& info) {
                           // GoogleTest puts this name into the full test name, so a failing row
                           // is identified by its label instead of its index.
                           return std::string(info.param.name);
                         });

// Covers three text requests with parts left out: one written without password or identity, one
// read without a packet, and one read without any options.
TEST(TextForm, WithoutPasswordAndWithoutPacket) {
  request_records in;
  in.ci = make_ci("bob", nullptr);
  in.cd = make_args(
      {"", ASF_CK_DATABASE, ASF_LF_NAME, "stores", nullptr, nullptr, nullptr, nullptr}, "qvlocal");
  in.env = make_env({});
  bytes buf(2056);
  asf_ctl ctl{};
  asf_cursor w{buf.data(), 2056};
  int32_t level = 61;
  ASSERT_EQ(
      asf_login_text(&ctl, ASF_DIR_WRITE, &w, &level, &in.ci, &in.cd, &in.env, nullptr, nullptr),
      0);
  std::string line(reinterpret_cast<char*>(buf.data()));
  // The missing password still takes up its place in the line, which shows as two blanks between
  // the user and the version.
  EXPECT_EQ(line.rfind("ruduvod bob  7.30.TC2", 0), 0u) << line;

  // A request without a packet: older level defaults.
  std::string old = "ruduvod bob 7.30 inst -dstores -fOTHER";
  bytes t(old.begin(), old.end());
  // The NUL has to be inside the length given to the cursor; a request that is not terminated
  // there is refused.
  t.push_back(0);
  asf_cursor r{t.data(), static_cast<int32_t>(t.size())};
  request_records out;
  asf_data_repr repr{};
  // Starts at -1 so that the 0 expected below proves that the reader stored a level.
  int32_t got = -1;
  ASSERT_EQ(
      asf_login_text(&ctl, ASF_DIR_READ, &r, &got, &out.ci, &out.cd, &out.env, &out.ident, &repr),
      0);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(out.ci->ap_level, 50);
  EXPECT_EQ(out.ci->sl_level, 1);
  EXPECT_EQ(out.ci->identity.password, nullptr);
  EXPECT_EQ(str(out.ci->version), "7.30");
  // The name after -f is not the one the writer sends, and it selects 16. With no -f at all, the
  // shorter request below yields 1.
  EXPECT_EQ(repr.float_format, 16);
  // No identity travelled with this line, so the ids hold the reader's defaults of -1 and not the
  // zeros that out.ident started with.
  EXPECT_EQ(out.ident.thread_id, -1);
  EXPECT_EQ(out.ident.uid, -1);
  auto* a = static_cast<asf_login_args*>(out.cd->record);
  EXPECT_EQ(a->kind, ASF_CK_DATABASE);
  EXPECT_EQ(str(a->database), "stores");

  std::string few = "ruduvod bob 7.30 inst";
  bytes f(few.begin(), few.end());
  f.push_back(0);
  asf_cursor r2{f.data(), static_cast<int32_t>(f.size())};
  request_records out2;
  ASSERT_EQ(asf_login_text(&ctl, ASF_DIR_READ, &r2, &got, &out2.ci, &out2.cd, &out2.env,
                           &out2.ident, &repr),
            0);
  EXPECT_EQ(repr.float_format, 1);
  // With four fields and no option there is nothing to derive a connect kind from. The read still
  // succeeds, and the kind stays 0.
  EXPECT_EQ(static_cast<asf_login_args*>(out2.cd->record)->kind, 0);
}

// The first row can travel as text, and each later row spoils one of its texts. Blanks and
// newlines break the splitting into fields, '=' separates an environment name from its value, and
// a leading '-' or ':' looks like an option or the packet.
TEST(TextForm, TextsThatCannotTravelChooseTheBinaryForm) {
  struct c {
    const char* user;
    const char* password;
    const char* env_name;
    const char* env_value;
    bool binary;
  } cases[] = {
      {"alice", "pw", "A", "1", false},  {"", "pw", "A", "1", true},
      {nullptr, "pw", "A", "1", true},   {"al ice", "pw", "A", "1", true},
      {"alice", "p w", "A", "1", true},  {"alice", "pw", "A=B", "1", true},
      {"alice", "pw", "A", "1 2", true}, {"alice", "pw", "A", "x=y", true},
      {"-alice", "pw", "A", "1", true},  {":alice", "pw", "A", "1", true},
      {"alice", "pw\n", "A", "1", true}, {"alice", "pw", "", "1", true},
  };
  for (const auto& k : cases) {
    request_records in;
    in.ci = make_ci(k.user, k.password);
    in.env = make_env({{k.env_name, k.env_value}});
    // The argument record may be null; the decision then rests on the connect info and the
    // environment alone.
    EXPECT_EQ(asf_login_needs_binary(in.ci, nullptr, in.env), k.binary)
        << str(k.user) << "/" << str(k.password) << "/" << k.env_name << "=" << k.env_value;
  }
}

// A location or group name holding '=' would come back as an environment
// pair from the text form.
TEST(TextForm, NamesHoldingAnEqualsSignChooseTheBinaryForm) {
  const args_case cases[] = {
      {"EqualsInLocation", ASF_CK_C, ASF_LF_NAME, "db1", "a=b", nullptr, nullptr, nullptr},
      {"EqualsInGroup", ASF_CK_DATABASE, ASF_LF_NAME, "db", nullptr, nullptr, "g=1", nullptr},
      {"EqualsInSecondGroup", ASF_CK_DATABASE, ASF_LF_NAME, "db", nullptr, nullptr, "grp", "s=2"},
  };
  for (const auto& c : cases) {
    request_records in;
    in.ci = make_ci("alice", "pw");
    in.cd = make_args(c, "qvlocal");
    in.env = make_env({});
    auto* args = static_cast<asf_login_args*>(in.cd->record);
    EXPECT_TRUE(asf_login_needs_binary(in.ci, args, in.env)) << c.name;
    // Sent as text anyway, the name turns into an environment pair.
    bytes buf(2056);
    asf_ctl ctl{};
    asf_cursor w{buf.data(), 2056};
    int32_t level = 61;
    // The writer accepts the name and returns 0, so choosing the form is the caller's duty:
    // asf_login_needs_binary has to be asked first.
    ASSERT_EQ(
        asf_login_text(&ctl, ASF_DIR_WRITE, &w, &level, &in.ci, &in.cd, &in.env, nullptr, nullptr),
        0);
    asf_cursor r{buf.data(), w.len};
    request_records out;
    ASSERT_EQ(asf_login_text(&ctl, ASF_DIR_READ, &r, &level, &out.ci, &out.cd, &out.env, &out.ident,
                             nullptr),
              0);
    ASSERT_NE(out.env, nullptr);
    // The environment sent was empty, so the one pair found here can come just from the name
    // holding '='.
    EXPECT_EQ(out.env->count, 1);
  }
}

// The end tag is left out, as the writer leaves it out. The malformed-input test overwrites bytes
// 1, 15 and 28 of this table, so a change in layout moves those offsets too.
bytes golden_request() {
  bytes b = {0x00, 0x65, 0x00, 0x00, 0x00, 0x3d, 0x00, 0x06, 'I',  'E',  'E',  'E',  'I',  0x00,
             0x00, 0x6c, 'r',  'u',  'd',  'u',  'v',  'o',  'd',  0,    0,    0,    0,    0,
             0x00, 0x05, '7',  '.',  '3',  '0',  0x00, 0x00, 0x05, 'i',  'n',  's',  't',  0x00,
             0x00, 0x05, 's',  'q',  'l',  'i',  0x00, 0,    0,    0,    0,    0,    0,    0,
             0,    0,    0,    0,    0,    0x00, 0x01, 0x00, 0x02, 'u',  0x00, 0x00, 0x02, 'p',
             0x00, 0,    0,    0,    0,    0,    0,    0,    0,    0x00, 0x00, 0x00, 0x3d, 0,
             0,    0,    0,    0,    0,    0,    0,    0x00, 0x00, 0x00, 0x01};
  return b;
}

// Pins the exact bytes, which a round trip cannot do. The records live on the stack and point at
// local arrays, so they are not put into a request_records, whose destructor would try to free
// them.
TEST(BinaryForm, GoldenRequest) {
  asf_connect_info ci{};
  std::strcpy(ci.service, "ruduvod");
  char v[] = "7.30", inst[] = "inst", proto[] = "sqli", u[] = "u", p[] = "p";
  ci.version = v;
  ci.installation = inst;
  ci.protocol = proto;
  ci.identity.kind = 1;
  ci.identity.user = u;
  ci.identity.password = p;
  ci.ap_level = -1;
  ci.sl_level = -1;
  bytes buf(256);
  asf_ctl ctl{};
  asf_cursor w{buf.data(), 256};
  int32_t level = 61;
  asf_connect_info* cip = &ci;
  // Null for cd, env and ident leaves their sections out, so the result is the smallest request
  // these tests write.
  ASSERT_EQ(
      asf_login_binary(&ctl, ASF_DIR_WRITE, &w, &level, &cip, nullptr, nullptr, nullptr, nullptr),
      0);
  EXPECT_EQ(bytes(buf.begin(), buf.begin() + w.len), golden_request());
}

bytes golden_response() {
  bytes b = {0x00, 0x65, 0x00, 0x00, 0x00, 0x3d, 0x00, 0x06, 'I',  'E',  'E',  'E',  'I',  0x00,
             0x00, 0x6c, 'v',  'q',  's',  'r',  'v',  0,    0,    0,    0,    0,    0,    0,
             0x00, 0x02, '1',  0x00, 0x00, 0x02, 'i',  0x00, 0x00, 0x05, 's',  'q',  'l',  'i',
             0x00, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x00,
             0x00, 0x00, 0x00, 0x00, 0x00, 'v',  'q',  0,    0,    0,    0,    0,    0,    0x00,
             0x00, 0x00, 0x3d, 's',  'o',  'c',  't',  'c',  'p',  0,    0,    0x00, 0x00, 0x00,
             0x01, 0x00, 0x66, 0,    0,    0,    0,    0,    0,    0xFE, 0xB7, 0xFF, 0x91, 0x00,
             0x00, 0x00, 0x01, 0xFE, 0xB7, 0x00, 0x04, 'n',  'o',  'p',  'e'};
  return b;
}

// Writes a response and compares it with the fixed bytes, then reads those fixed bytes instead of
// the writer's buffer, so each direction is checked against the table.
TEST(BinaryForm, GoldenResponseBothWays) {
  asf_connect_info ci{};
  std::strcpy(ci.service, "vqsrv");
  char v[] = "1", inst[] = "i", proto[] = "sqli", text[] = "nope";
  ci.version = v;
  ci.installation = inst;
  ci.protocol = proto;
  std::strcpy(ci.server_type, "vq");
  std::strcpy(ci.transport, "soctcp");
  ci.ap_level = 61;
  ci.sl_level = 1;
  asf_connect_message m{-329, 4, text};
  asf_connect_response resp{};
  resp.kind = ASF_RESP_STATUS;
  // A negative code travels as a 16-bit word, here 0xFEB7 (65536 - 329), so the reader has to
  // widen it with its sign to get -329 back.
  resp.error = -329;
  resp.isam = -111;
  resp.message_count = 1;
  resp.messages = &m;
  asf_connect_data cd{ASF_CD_RESPONSE, &resp};
  asf_connect_data* cdp = &cd;
  asf_connect_info* cip = &ci;
  bytes buf(256);
  asf_ctl ctl{};
  asf_cursor w{buf.data(), 256};
  int32_t level = 61;
  ASSERT_EQ(
      asf_login_binary(&ctl, ASF_DIR_WRITE, &w, &level, &cip, &cdp, nullptr, nullptr, nullptr), 0);
  bytes want = golden_response();
  ASSERT_EQ(bytes(buf.begin(), buf.begin() + w.len), want);

  // The comparison is done before this point, so the table can now be completed with the end tag
  // that the reader requires.
  want.push_back(0x00);
  want.push_back(0x7f);
  asf_cursor r{want.data(), static_cast<int32_t>(want.size())};
  request_records out;
  ASSERT_EQ(asf_login_binary(&ctl, ASF_DIR_READ, &r, &level, &out.ci, &out.cd, &out.env, &out.ident,
                             nullptr),
            0);
  ASSERT_EQ(out.cd->kind, ASF_CD_RESPONSE);
  auto* got = static_cast<asf_connect_response*>(out.cd->record);
  EXPECT_EQ(got->error, -329);
  EXPECT_EQ(got->isam, -111);
  ASSERT_EQ(got->message_count, 1);
  EXPECT_EQ(str(got->messages[0].text), "nope");
  EXPECT_STREQ(out.ci->server_type, "vq");
  // A message without an environment section gives a null list, not an empty one.
  EXPECT_EQ(out.env, nullptr);
}

// The option codec moves a byte pointer and a position together, and both must be reset before the
// second half reuses them for writing.
TEST(OptionList, UnknownTagsAreSkippedAndNamesCapped) {
  bytes b = {0x00, 0xC8, 0x00, 0x03, 1, 2, 3,  // unknown tag 200, 3 bytes
             0x00, 0x74, 0x00, 0x0A, 0, 0, 0, 7, 0, 0, 0, 9, 0xAA, 0xBB,  // ids with extra
             0x00, 0x7f};
  unsigned char* cur = b.data();
  int32_t pos = 0;
  asf_connect_data* cd = nullptr;
  sqli_env_list* env = nullptr;
  asf_client_info id;
  // The struct is declared without an initialiser, so the defaults must be set before the codec,
  // which receives it for filling, runs.
  asf_client_info_defaults(&id);
  asf_ctl ctl{};
  ASSERT_EQ(asf_login_options_codec(&ctl, ASF_DIR_READ, &cur, &pos, static_cast<int32_t>(b.size()),
                                    &cd, &env, &id),
            0);
  // The section declares 10 bytes while the two ids take 8. The reader must skip the other 2 by
  // the declared length, or it would take them for the next tag.
  EXPECT_EQ(id.uid, 7);
  EXPECT_EQ(id.gid, 9);
  // The codec stops in front of the end tag without consuming it: 7 bytes for the unknown option
  // and 14 for the ids give position 21 of 23.
  EXPECT_EQ(pos, static_cast<int32_t>(b.size()) - 2);

  // A list of 130 names writes 120.
  std::vector<char*> names;
  // The test owns these copies, since the list record is on the stack, and frees them one by one
  // at the end.
  for (int i = 0; i < 130; ++i) names.push_back(dup(("n" + std::to_string(i)).c_str()));
  asf_name_list nl{130, names.data()};
  asf_connect_response resp{};
  resp.kind = ASF_RESP_NAMES;
  resp.names = &nl;
  asf_connect_data data{ASF_CD_RESPONSE, &resp};
  asf_connect_data* dp = &data;
  bytes w(4096);
  cur = w.data();
  pos = 0;
  ASSERT_EQ(asf_login_options_codec(&ctl, ASF_DIR_WRITE, &cur, &pos, 4096, &dp, nullptr, nullptr),
            0);
  // The count follows the 2-byte tag. It must show the capped number, because a count of 130 in
  // front of 120 names would make a reader run on.
  EXPECT_EQ(bo::get_be16(w.data() + 2), 120);
  for (char* n : names) osl_free(OSL_POOL_ASSOC, n);
}

using login_reader = int (*)(asf_ctl*, int, asf_cursor*, int32_t*, asf_connect_info**,
                             asf_connect_data**, sqli_env_list**, asf_client_info*, asf_data_repr*);

// Reads a request body that must be refused with -408 and leave nothing.
void expect_refused(login_reader read, unsigned char* data, int32_t len) {
  asf_cursor r{data, len};
  // Its destructor frees leftovers if the checks below fail, so one bad case does not disturb the
  // next.
  request_records out;
  asf_ctl ctl{};
  int32_t level = 0;
  EXPECT_EQ(read(&ctl, ASF_DIR_READ, &r, &level, &out.ci, &out.cd, &out.env, &out.ident, nullptr),
            -1);
  EXPECT_EQ(ctl.status, ASF_E_PROTOCOL);
  // A refusal can come after some records were built. Null pointers here show that the reader
  // withdrew them, so a caller has nothing to free or misuse.
  EXPECT_EQ(out.ci, nullptr);
  EXPECT_EQ(out.cd, nullptr);
}

void expect_binary_refused(unsigned char* data, int32_t len) {
  expect_refused(asf_login_binary, data, len);
}

// Malformed input on the accepting side: every case is refused with -408 and
// reads nothing outside its bytes.
TEST(HostileInput, BinaryBodiesAreRefused) {
  bytes good = golden_request();
  good.push_back(0x00);
  good.push_back(0x7f);
  std::vector<bytes> cases;
  // Cuts the request at each length from 0 up to one byte short of the complete body. The complete
  // body without an end tag is added separately below.
  for (std::size_t n = 0; n + 2 < good.size(); ++n)
    cases.emplace_back(good.begin(), good.begin() + n);
  bytes wrong_kind = good;
  wrong_kind[1] = 0x64;
  cases.push_back(wrong_kind);
  bytes no_section = good;
  no_section[15] = 0x6d;
  cases.push_back(no_section);
  bytes long_string = good;
  // Changes the high byte of the length word, turning 5 into 0x7f05, far more than the bytes that
  // remain.
  long_string[28] = 0x7f;  // version length past the end
  cases.push_back(long_string);
  // Replaces the end tag of the valid request with the given tail, so the part before it is sound
  // and the tail is what gets refused.
  auto with_options = [&](bytes tail) {
    bytes b(good.begin(), good.end() - 2);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  cases.push_back(with_options({0x00, 0xC8, 0x7f, 0xff, 0x00, 0x7f}));       // skip past the end
  cases.push_back(with_options({0x00, 0x67, 0x00, 0x79}));                   // 121 names
  cases.push_back(with_options({0x00, 0x67, 0x00, 0x02, 0x00, 0x09, 'a'}));  // short name
  cases.push_back(with_options({0x00, 0x66, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}));
  cases.push_back(with_options(
      {0x00, 0x66, 0,    0,    0,    0,    0,    0,    0,   0,    0,   0,
       0,    0,    0x00, 0x01, 0x00, 0x01, 0x40, 0x00, 'x', 0x00, 0x7f}));  // message too long
  cases.push_back(with_options({0x00, 0x6a, 0xff, 0xff, 0x00, 0x7f}));      // env count
  cases.push_back(with_options({0x00, 0x74, 0x00, 0x04, 0, 0, 0, 1, 0x00, 0x7f}));  // ids short
  cases.push_back(with_options({0x00, 0x68, 0x00, 0x01, 0, 0, 0}));                 // args cut
  cases.push_back(with_options({0x00, 0x69, 0x01, 0x00, 'a', 'b'}));                // opaque cut
  cases.push_back(with_options({0x00, 0x6b, 0, 0, 0, 0}));                          // identity cut
  cases.push_back(with_options({}));                                                // no end tag
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The checks run inside a helper, so the index in the trace is what tells which case failed.
    SCOPED_TRACE("case " + std::to_string(i));
    bytes& b = cases[i];
    // Exact-size heap copy so that any over-read shows.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[b.size() + 1]);
    // An empty vector may return a null data pointer, and memcpy must not be given one even for 0
    // bytes.
    if (!b.empty()) std::memcpy(exact.get(), b.data(), b.size());
    expect_binary_refused(exact.get(), static_cast<int32_t>(b.size()));
  }
}

// The password is wiped in the received buffer by its counted bytes: a
// password without its NUL, or holding one, and nothing past the message.
TEST(HostileInput, PasswordIsWipedByItsCountedBytes) {
  // The fuzz finding: a request cut after the password "AB", length 2.
  const std::string hex =
      "00650000003d0000006c72756475766f6400000000000000000000000000000000000000000000000001"
      "0000";
  // Turns each pair of hex digits into one byte and appends the password field, so that the field
  // ends the message.
  auto body = [&](bytes pw_field) {
    bytes b;
    for (std::size_t i = 0; i < hex.size(); i += 2)
      b.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    b.insert(b.end(), pw_field.begin(), pw_field.end());
    return b;
  };
  struct c {
    // Holds the 2-byte length word followed by the password bytes it counts.
    bytes pw_field;
    std::size_t tail;  // bytes after the message that must stay as they are
  } cases[] = {
      {{0x00, 0x02, 'A', 'B'}, 16},            // cut after the password: refused
      {{0x00, 0x05, 'a', 0, 'b', 'c', 0}, 0},  // a NUL inside
  };
  for (const auto& k : cases) {
    bytes msg = body(k.pw_field);
    // The reader is told this length, while the buffer goes on with the 'Z' bytes. They can
    // therefore reveal a write past the message without leaving the allocation.
    std::size_t end = msg.size();
    msg.insert(msg.end(), k.tail, 'Z');
    std::unique_ptr<unsigned char[]> exact(new unsigned char[msg.size()]);
    std::memcpy(exact.get(), msg.data(), msg.size());
    expect_binary_refused(exact.get(), static_cast<int32_t>(end));
    // Starts after the length word: a field of 4 bytes gives end - 2, one of 7 gives end - 5.
    // Wiping up to the first NUL would leave "bc" in the second case.
    for (std::size_t i = end - k.pw_field.size() + 2; i < end; ++i) EXPECT_EQ(exact[i], 0) << i;
    // The first password has no NUL, so a wipe that looked for one would run on into these bytes.
    for (std::size_t i = end; i < msg.size(); ++i) EXPECT_EQ(exact[i], 'Z') << i;
  }
}

// Builds a 6-byte packet with the given kind in its second byte and 61 in its last, and returns it
// as 8 characters of the transfer alphabet.
std::string packet_text(int kind) {
  bytes p = {0x00, static_cast<unsigned char>(kind), 0, 0, 0, 61};
  std::string t(32, '\0');
  t.resize(
      static_cast<std::size_t>(asf_b64_encode(p.data(), t.data(), static_cast<int32_t>(p.size()))));
  return t;
}

TEST(HostileInput, TextRequestsAreRefused) {
  // Gives 62 words in all, to exceed the number of fields that the reader takes.
  std::string many = "ruduvod u";
  for (int i = 0; i < 60; ++i) many += " a" + std::to_string(i);
  // Puts a byte outside the transfer alphabet in the middle of the packet text; the decoder's -1
  // has to become a refusal of the whole request.
  std::string high = "ruduvod u -pp v i -dx -fIEEEI :YW";
  high += '\x80';
  high += "Jj";
  std::vector<std::string> cases = {
      "",
      "   ",
      many,
      high,
      "ruduvod u -pp v i -dx -fIEEEI :",
      "ruduvod u -pp v i -dx -fIEEEI :" + packet_text(101),
      "ruduvod u -pp v i -dx -fIEEEI :" + packet_text(110),
      "ruduvod u -pp v i -dx -fIEEEI :" + packet_text(109),  // packet cut short
      "ruduvod u -pp v i -qx",
      "ruduvod u -pp v i -sx",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    std::unique_ptr<unsigned char[]> exact(new unsigned char[text.size() + 1]);
    // Copies the NUL as well, and the length passed below counts it, so these cases are not
    // refused merely for being unterminated.
    std::memcpy(exact.get(), text.c_str(), text.size() + 1);
    expect_refused(asf_login_text, exact.get(), static_cast<int32_t>(text.size() + 1));
  }
  // Not terminated at its length.
  unsigned char raw[] = {'r', 'u', 'd'};
  expect_refused(asf_login_text, raw, 3);
}

// The reader requires 18 bytes after tag 15, or 28 when word 55 stands at offset 16; the fourth
// case has that word but just 20 bytes. In the third case the end tag is 11, and 12 or 56 is
// needed.
TEST(HostileInput, OlderRepliesAreRefused) {
  std::vector<bytes> cases = {
      {0x00, 0x0e, 0, 0},                                                  // neither 15 nor 13
      {0x00, 0x0f, 0, 1},                                                  // 15 cut short
      {0x00, 0x0f, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x0b},  // bad end tag
      {0x00, 0x0f, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x37, 0, 0},  // 55 cut
      {0x00, 0x0d, 0xff, 0xfe, 0, 0, 0, 1, 0x40, 0x00, 'a'},  // message past the end
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    std::unique_ptr<unsigned char[]> exact(new unsigned char[cases[i].size()]);
    std::memcpy(exact.get(), cases[i].data(), cases[i].size());
    asf_cursor r{exact.get(), static_cast<int32_t>(cases[i].size())};
    request_records out;
    asf_ctl ctl{};
    int32_t level = 9;
    // This connect kind avoids both the name-list path and the empty-success path, so the bytes
    // reach the tag checks.
    EXPECT_EQ(asf_login_reply(&ctl, ASF_CK_DATABASE, ASF_DIR_READ, &r, &level, &out.ci, &out.cd,
                              &out.env, &out.ident, nullptr),
              -1);
    EXPECT_EQ(ctl.status, ASF_E_PROTOCOL);
  }
}

TEST(OlderReply, StatusErrorAndNames) {
  asf_ctl ctl{};
  bytes buf(64);
  // Success: 18 bytes, read back with its warning.
  asf_connect_response ok{};
  ok.kind = ASF_RESP_STATUS;
  ok.warning = 0x41;
  asf_connect_data okd{ASF_CD_RESPONSE, &ok};
  asf_connect_data* okp = &okd;
  asf_cursor w{buf.data(), 64};
  // Null for level, ci and env is allowed when writing, because the write branch is taken before
  // they are checked.
  ASSERT_EQ(asf_login_reply(&ctl, ASF_CK_DATABASE, ASF_DIR_WRITE, &w, nullptr, nullptr, &okp,
                            nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(w.len, 18);
  {
    asf_cursor r{buf.data(), w.len};
    request_records out;
    int32_t level = 9;
    ASSERT_EQ(asf_login_reply(&ctl, ASF_CK_DATABASE, ASF_DIR_READ, &r, &level, &out.ci, &out.cd,
                              &out.env, &out.ident, nullptr),
              0);
    // The older record has no level in it; the reader sets 0 over the 9 stored above.
    EXPECT_EQ(level, 0);
    // This name is filled in by the reader and does not come from the 18 bytes.
    EXPECT_STREQ(out.ci->service, "srvqvrn");
    EXPECT_EQ(static_cast<asf_connect_response*>(out.cd->record)->warning, 0x41);
  }
  // Connect kind 6 writes nothing.
  w = {buf.data(), 64};
  ASSERT_EQ(asf_login_reply(&ctl, ASF_CK_NODB, ASF_DIR_WRITE, &w, nullptr, nullptr, &okp, nullptr,
                            nullptr, nullptr),
            0);
  EXPECT_EQ(w.len, 0);
  // An error with its message.
  char text[] = "no such database";
  asf_connect_message m{-329, 16, text};
  asf_connect_response err{};
  err.kind = ASF_RESP_STATUS;
  err.error = -329;
  err.isam = -111;
  err.message_count = 1;
  err.messages = &m;
  asf_connect_data errd{ASF_CD_RESPONSE, &err};
  asf_connect_data* errp = &errd;
  w = {buf.data(), 64};
  ASSERT_EQ(asf_login_reply(&ctl, ASF_CK_DATABASE, ASF_DIR_WRITE, &w, nullptr, nullptr, &errp,
                            nullptr, nullptr, nullptr),
            0);
  // In order: the tag, the error and isam words, the message code and length, the 16 characters
  // with their NUL, one pad byte and the end tag, 30 bytes together.
  EXPECT_EQ(w.len, 2 + 4 + 4 + 17 + 1 + 2);
  {
    asf_cursor r{buf.data(), w.len};
    request_records out;
    int32_t level = 0;
    ctl = asf_ctl{};
    // The reply is well formed, yet the result is -1, because it reports a failed login. Unlike a
    // malformed reply, it leaves the decoded response in out.cd, which the checks below read.
    EXPECT_EQ(asf_login_reply(&ctl, ASF_CK_DATABASE, ASF_DIR_READ, &r, &level, &out.ci, &out.cd,
                              &out.env, &out.ident, nullptr),
              -1);
    EXPECT_EQ(ctl.os_error, -329);
    auto* got = static_cast<asf_connect_response*>(out.cd->record);
    EXPECT_EQ(got->isam, -111);
    EXPECT_EQ(str(got->messages[0].text), "no such database");
  }
  // A name list, with an empty name, read as the answer to a list request.
  char n1[] = "abc", n2[] = "", n3[] = "stores7";
  char* names[] = {n1, n2, n3};
  asf_name_list nl{3, names};
  asf_connect_response lst{};
  lst.kind = ASF_RESP_NAMES;
  lst.names = &nl;
  asf_connect_data ld{ASF_CD_RESPONSE, &lst};
  asf_connect_data* lp = &ld;
  w = {buf.data(), 64};
  ASSERT_EQ(asf_login_reply(&ctl, ASF_CK_LIST, ASF_DIR_WRITE, &w, nullptr, nullptr, &lp, nullptr,
                            nullptr, nullptr),
            0);
  {
    asf_cursor r{buf.data(), w.len};
    request_records out;
    int32_t level = 0;
    // Needed for the list path: the error read above left a failure status in ctl, and with that
    // set the reader would look for a tagged record and refuse the names.
    ctl = asf_ctl{};
    ASSERT_EQ(asf_login_reply(&ctl, ASF_CK_LIST, ASF_DIR_READ, &r, &level, &out.ci, &out.cd,
                              &out.env, &out.ident, nullptr),
              0);
    // A list answer returns 0 but still marks the session as refused, so the result and the status
    // have to be read together.
    EXPECT_EQ(ctl.status, ASF_REFUSED);
    auto* got = static_cast<asf_connect_response*>(out.cd->record);
    ASSERT_EQ(got->names->count, 3);
    EXPECT_EQ(str(got->names->names[0]), "abc");
    EXPECT_EQ(str(got->names->names[1]), "");
    EXPECT_EQ(str(got->names->names[2]), "stores7");
  }
  // Writing without a response record.
  asf_connect_data* none = nullptr;
  w = {buf.data(), 64};
  // The address of cd is valid and the pointer it leads to is null, so the refusal comes from the
  // writer's record check and carries ASF_E_OLDREPLY.
  EXPECT_EQ(asf_login_reply(&ctl, ASF_CK_DATABASE, ASF_DIR_WRITE, &w, nullptr, nullptr, &none,
                            nullptr, nullptr, nullptr),
            -1);
  EXPECT_EQ(ctl.status, ASF_E_OLDREPLY);
}

// The answer to a list request: a first word 13 is an error only when its
// message code or length is 0; otherwise it is a 13-byte first name. A name
// cut short is refused and nothing it held is kept.
TEST(OlderReply, ListRequestAnswers) {
  // In the first case offsets 6 and 8 fall on letters of the name, so 13 is taken as its length.
  // The next three have a zero code, a zero length or both there, and are read as errors.
  struct c {
    bytes reply;
    int result;
    int32_t names;  // -1: read as an error
  } cases[] = {
      {{0x00, 0x0d, 'd', 'a', 't', 'a', 'b',  'a',  's', 'e',
        '_',  'o',  'n', 'e', '!', 0,   0x00, 0x01, 'x', 0},
       0,
       2},
      {{0x00, 0x0d, 0xfe, 0xb7, 0, 0, 0, 0, 0, 0, 0x00, 0x0c}, -1, -1},
      {{0x00, 0x0d, 0xfe, 0xb7, 0, 0, 0x01, 0x02, 0, 0, 0x00, 0x0c}, -1, -1},
      {{0x00, 0x0d, 0xfe, 0xb7, 0, 0, 0, 0, 0x00, 0x03, 'a', 'b', 0, 0, 0x00, 0x0c}, -1, -1},
      {{0x00, 0x01, 0x61}, -1, 0},  // an odd name without its pad byte
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const auto& k = cases[i];
    std::unique_ptr<unsigned char[]> exact(new unsigned char[k.reply.size()]);
    std::memcpy(exact.get(), k.reply.data(), k.reply.size());
    asf_cursor r{exact.get(), static_cast<int32_t>(k.reply.size())};
    request_records out;
    asf_ctl ctl{};
    int32_t level = 9;
    EXPECT_EQ(asf_login_reply(&ctl, ASF_CK_LIST, ASF_DIR_READ, &r, &level, &out.ci, &out.cd,
                              &out.env, &out.ident, nullptr),
              k.result);
    if (k.names < 0) {
      // A decoded error returns -1 and still hands over its record, in contrast to the cut-off
      // name at the end of the table.
      ASSERT_NE(out.cd, nullptr);
      auto* got = static_cast<asf_connect_response*>(out.cd->record);
      EXPECT_EQ(got->kind, ASF_RESP_STATUS);
      EXPECT_EQ(got->error, -329);
    } else if (k.result == 0) {
      EXPECT_EQ(ctl.status, ASF_REFUSED);
      auto* got = static_cast<asf_connect_response*>(out.cd->record);
      ASSERT_EQ(got->kind, ASF_RESP_NAMES);
      ASSERT_EQ(got->names->count, k.names);
      EXPECT_EQ(str(got->names->names[0]), "database_one!");
      EXPECT_EQ(str(got->names->names[1]), "x");
    } else {
      EXPECT_EQ(ctl.status, ASF_E_PROTOCOL);
      // The list record already existed when the pad byte was found missing, so null here shows
      // that it was released again.
      EXPECT_EQ(out.cd, nullptr);
    }
  }
}

// The name read before the missing pad byte is freed: the heap stays the
// same over many refused replies (the leak checker sees it under ASan).
TEST(OlderReply, RefusedNameListKeepsNothing) {
  // All the state is local, so what one call allocates and releases correctly is gone by the time
  // it returns.
  auto read_once = [] {
    unsigned char reply[] = {0x00, 0x01, 0x61};
    asf_cursor r{reply, 3};
    request_records out;
    asf_ctl ctl{};
    int32_t level = 0;
    return asf_login_reply(&ctl, ASF_CK_LIST, ASF_DIR_READ, &r, &level, &out.ci, &out.cd, &out.env,
                           &out.ident, nullptr);
  };
  // These rounds come before the first measurement, so memory that is set up once and then kept
  // does not count as growth.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(read_once(), -1);
  // This glibc figure is the number of bytes currently handed out by malloc.
  std::size_t before = mallinfo2().uordblks;
  bool refused = true;
  // Results are gathered in a bool and asserted after the loop, which keeps the assertion macros
  // out of the measured stretch.
  for (int i = 0; i < 1000; ++i) refused = refused && read_once() == -1;
  EXPECT_TRUE(refused);
  // The margin is one byte per round: losing even the smallest allocation in each of the 1000
  // rounds would reach it, while small unrelated changes stay below.
  EXPECT_LT(mallinfo2().uordblks, before + 1000);
}

}  // namespace
