// The text form of the connection request. First byte even: the rest is a
// request as received (NUL-terminated by the harness). Odd: the rest gives
// the fields of a request (kind, flags, then NUL-separated user, password,
// database, location, option value, group, second group and environment
// pairs); a request the client would send as text must read back with the
// same user, password and environment.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "netassoc/fuzz/login_outputs.h"

namespace {

// Feeds the text reader either raw bytes, where its result is ignored, or a request built from
// fuzzed fields, written as text and read back. The round trip splits its bytes into fields, fills
// records from the association pool, and gives up quietly when the request needs the binary form
// or either direction refuses it. Only a reading that succeeds with a different user, password or
// environment aborts. The records of both directions hang on login_outputs, whose destructor frees
// them on each return.
char* dup(const std::string& s) { return asf_strdup(OSL_POOL_ASSOC, s.c_str()); }
char* dup_or_none(const std::string& s) { return s.empty() ? nullptr : dup(s); }

// An absent text equals an empty one: dup_or_none turns an empty password into none, so the two
// sides may differ in that alone.
bool same(const char* a, const char* b) {
  return std::strcmp(a ? a : "", b ? b : "") == 0;
}

void read_received(const uint8_t* data, size_t size) {
  std::vector<unsigned char> buf(size + 1, 0);
  std::copy(data, data + size, buf.begin());
  // The length counts the added terminator, so empty input still gives the reader one NUL byte.
  asf_cursor r{buf.data(), static_cast<int32_t>(buf.size())};
  login_outputs out;
  asf_ctl ctl{};
  asf_login_text(&ctl, ASF_DIR_READ, &r, &out.level, &out.ci, &out.cd, &out.env, &out.ident,
                 &out.repr);
}

void round_trip(const uint8_t* data, size_t size) {
  static const int32_t kinds[] = {ASF_CK_C,    ASF_CK_DATABASE, ASF_CK_S,    ASF_CK_N,
                                  ASF_CK_R,    ASF_CK_NODB,     ASF_CK_LIST, ASF_CK_CONNECT};
  if (size < 5) return;
  int32_t kind = kinds[data[0] & 7];
  // The lowest byte comes first: 01 00 00 01 gives 0x01000001, which is ASF_LF_A with ASF_LF_NAME.
  uint32_t flags = static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 8 |
                   static_cast<uint32_t>(data[3]) << 16 | static_cast<uint32_t>(data[4]) << 24;
  std::vector<std::string> f;
  std::string cur;
  for (size_t i = 5; i < size; ++i) {
    if (data[i] == 0) {
      f.push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(data[i]);
    }
  }
  // The last field has no NUL to end it. Two fields, for instance, are padded below with five
  // empty ones, so that f[0] to f[6] exist.
  f.push_back(cur);
  while (f.size() < 7) f.emplace_back();

  login_outputs in;
  auto* ci = static_cast<asf_connect_info*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_connect_info)));
  in.ci = ci;
  std::strcpy(ci->service, "ruduvod");
  ci->version = dup("7.30.TC2");
  ci->installation = dup("qv-inst-1");
  ci->protocol = dup("sqli");
  ci->identity.kind = 1;
  ci->identity.user = dup(f[0]);
  ci->identity.password = dup_or_none(f[1]);
  ci->ap_level = -1;
  ci->sl_level = -1;
  auto* a = static_cast<asf_login_args*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_login_args)));
  a->kind = kind;
  a->flags = flags;
  a->server = dup("qvlocal");
  a->database = dup_or_none(f[2]);
  a->location = dup_or_none(f[3]);
  a->option_value = dup_or_none(f[4]);
  a->group = dup_or_none(f[5]);
  a->group2 = dup_or_none(f[6]);
  auto* d = static_cast<asf_connect_data*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_connect_data)));
  d->kind = ASF_CD_ARGS;
  d->record = a;
  in.cd = d;
  // At least seven fields exist, so the subtraction cannot wrap. Ten fields leave three: one pair,
  // f[7] with f[8], and the tenth is dropped.
  std::size_t pairs = (f.size() - 7) / 2;
  auto* e = static_cast<sqli_env_list*>(osl_alloc(OSL_POOL_ASSOC, sizeof(sqli_env_list)));
  in.env = e;
  e->names = static_cast<char**>(osl_alloc(OSL_POOL_ASSOC, sizeof(char*) * (pairs + 1)));
  e->values = static_cast<char**>(osl_alloc(OSL_POOL_ASSOC, sizeof(char*) * (pairs + 1)));
  for (std::size_t i = 0; i < pairs; ++i) {
    e->names[i] = dup(f[7 + 2 * i]);
    e->values[i] = dup(f[8 + 2 * i]);
    e->count = static_cast<int32_t>(i + 1);
  }
  if (asf_login_needs_binary(ci, a, e)) return;

  std::vector<unsigned char> buf(2056);
  asf_cursor w{buf.data(), static_cast<int32_t>(buf.size())};
  asf_ctl ctl{};
  int32_t level = ASF_DEFAULT_AP_LEVEL;
  if (asf_login_text(&ctl, ASF_DIR_WRITE, &w, &level, &in.ci, &in.cd, &in.env, nullptr,
                     nullptr) != 0)
    return;
  // The read starts at the buffer's first byte and covers the length the write left in w.
  asf_cursor r{buf.data(), w.len};
  login_outputs out;
  if (asf_login_text(&ctl, ASF_DIR_READ, &r, &out.level, &out.ci, &out.cd, &out.env, &out.ident,
                     &out.repr) != 0)
    return;
  bool ok = same(out.ci->identity.user, ci->identity.user) &&
            same(out.ci->identity.password, ci->identity.password);
  int32_t got = out.env ? out.env->count : 0;
  // The counts must agree before the loop, which indexes both lists up to got.
  ok = ok && got == e->count;
  for (int32_t i = 0; ok && i < got; ++i)
    ok = same(out.env->names[i], e->names[i]) && same(out.env->values[i], e->values[i]);
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  if (data[0] & 1)
    round_trip(data + 1, size - 1);
  else
    read_received(data + 1, size - 1);
  return 0;
}
