// A communication support module for the tests, loaded as a shared library.
// Its token exchange takes two round trips: the client's hello, the server's
// proof of the shared secret, the client's proof, the server's key. Its data
// transform is reversible (each byte xor the key, in frames of 'W', a
// 16-bit length and the bytes); a message longer than 64 bytes is wrapped
// into two frames, and a frame that has not arrived whole waits for more; a
// 'Z' where a frame should begin ends the module's side of the chain (-5008).
// Global options: "secret=TEXT", "version=N", "fail" (csm_init fails with
// -5001). Connection options: "deny" (the server refuses with its own code
// -7000).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "netassoc/csm.h"

namespace {

constexpr int kToken = 8;
// Buffers may come back after their connection ended.
const csm_support* support_table = nullptr;
constexpr int kSplit = 64;

struct global_ctx {
  const csm_support* support;
  uint8_t secret;
};

struct conn_ctx {
  global_ctx* g;
  int step;
  uint8_t key;
  std::string pending;  // bytes received and not used yet
  std::string second;   // the second part of a split message
};

std::string option(const char* options, const char* name) {
  std::string o = options ? options : "";
  std::string key = std::string(name) + "=";
  std::size_t at = o.find(key);
  if (at == std::string::npos) return "";
  std::size_t end = o.find(';', at);
  return o.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
}

uint8_t digest(const std::string& s) {
  uint8_t h = 0x5a;
  for (unsigned char c : s) h = static_cast<uint8_t>(h * 31 + c);
  return h;
}

int error(csm_module_error* err, int32_t code, const char* text) {
  err->code = code;
  err->second = 0;
  std::snprintf(err->text, sizeof err->text, "%s", text);
  return -1;
}

int status(csm_module_error* err, int32_t st) {
  err->code = st;
  return 0;
}

csm_buffer* make(conn_ctx* c, const std::string& bytes) {
  csm_buffer* b = c->g->support->buf_new_size(static_cast<int32_t>(bytes.size()));
  if (b && !bytes.empty()) std::memcpy(b->data, bytes.data(), bytes.size());
  return b;
}

void take_input(conn_ctx* c, const csm_buffer* in) {
  if (in && in->size > 0) c->pending.append(static_cast<const char*>(in->data), static_cast<std::size_t>(in->size));
}

// The next whole token from what arrived, or false to wait for more.
bool next_token(conn_ctx* c, std::string* tok) {
  if (c->pending.size() < kToken) return false;
  *tok = c->pending.substr(0, kToken);
  c->pending.erase(0, kToken);
  return true;
}

std::string token(const char* tag, uint8_t value) {
  std::string t(tag, 4);
  t += std::string(3, '.');
  t += static_cast<char>(value);
  return t;
}

bool is(const std::string& tok, const char* tag) { return tok.compare(0, 4, tag) == 0; }

// 'W' ends a message, 'w' is a part that another follows.
std::string frame(const std::string& plain, uint8_t key, bool last = true) {
  std::string f = last ? "W" : "w";
  f += static_cast<char>(plain.size() >> 8);
  f += static_cast<char>(plain.size() & 0xff);
  for (unsigned char ch : plain) f += static_cast<char>(ch ^ key);
  return f;
}

bool is_frame(char tag) { return tag == 'W' || tag == 'w'; }

// One whole frame from what arrived, decoded; *last when it ends a message.
bool unframe(conn_ctx* c, std::string* plain, bool* last) {
  if (c->pending.size() < 3 || !is_frame(c->pending[0])) return false;
  *last = c->pending[0] == 'W';
  std::size_t n = (static_cast<unsigned char>(c->pending[1]) << 8) | static_cast<unsigned char>(c->pending[2]);
  if (c->pending.size() < 3 + n) return false;
  plain->clear();
  for (std::size_t i = 0; i < n; ++i) *plain += static_cast<char>(c->pending[3 + i] ^ c->key);
  c->pending.erase(0, 3 + n);
  return true;
}

int t_terminate(void** global, csm_module_error*) {
  delete static_cast<global_ctx*>(*global);
  *global = nullptr;
  return 0;
}

int t_flags(void*, int32_t* mode, csm_module_error*) {
  *mode = CSM_F_WRAP | CSM_F_UNWRAP | CSM_F_PEER_VERIFIED;
  return 0;
}

int t_connect(void** ctx, void* global, csm_conn_info*, csm_buffer* in, csm_buffer** out, int32_t,
              const char* options, csm_module_error* err) {
  auto* g = static_cast<global_ctx*>(global);
  if (*ctx == nullptr) {
    if (std::string(options ? options : "").find("refuse") != std::string::npos)
      return error(err, -5009, "refused by the test module");
    *ctx = new conn_ctx{g, 0, 0, "", ""};
  }
  auto* c = static_cast<conn_ctx*>(*ctx);
  take_input(c, in);
  std::string tok;
  switch (c->step) {
    case 0:
      *out = make(c, token("HELO", 0));
      c->step = 1;
      return status(err, 3);
    case 1:
      if (!next_token(c, &tok)) return status(err, 5);
      if (!is(tok, "PRV1") || static_cast<uint8_t>(tok[7]) != g->secret)
        return error(err, -5009, "the server does not know the secret");
      *out = make(c, token("PRV2", static_cast<uint8_t>(g->secret ^ 0xff)));
      c->step = 2;
      return status(err, 3);
    case 2:
      if (!next_token(c, &tok)) return status(err, 5);
      if (!is(tok, "KEY ")) return error(err, -7000, "no key from the server");
      c->key = static_cast<uint8_t>(tok[7]);
      c->step = 3;
      return status(err, c->pending.empty() ? 1 : 2);
    default:
      return error(err, -5003, "connect after establishment");
  }
}

int t_accept(void** ctx, void* global, csm_conn_info*, csm_buffer* in, csm_buffer** out,
             const char* options, csm_module_error* err) {
  auto* g = static_cast<global_ctx*>(global);
  if (*ctx == nullptr) *ctx = new conn_ctx{g, 0, 0, "", ""};
  auto* c = static_cast<conn_ctx*>(*ctx);
  take_input(c, in);
  std::string tok;
  switch (c->step) {
    case 0:
      if (!next_token(c, &tok)) return status(err, 5);
      if (!is(tok, "HELO")) return error(err, -5009, "no hello from the client");
      if (std::string(options ? options : "").find("deny") != std::string::npos)
        return error(err, -7000, "access denied by the test module");
      *out = make(c, token("PRV1", g->secret));
      c->step = 1;
      return status(err, 3);
    case 1:
      if (!next_token(c, &tok)) return status(err, 5);
      if (!is(tok, "PRV2") || static_cast<uint8_t>(tok[7]) != static_cast<uint8_t>(g->secret ^ 0xff))
        return error(err, -5009, "the client does not know the secret");
      c->key = static_cast<uint8_t>(g->secret * 7 + 1);
      *out = make(c, token("KEY ", c->key));
      c->step = 2;
      return status(err, 4);
    case 2:
      c->step = 3;
      return status(err, c->pending.empty() ? 1 : 2);
    default:
      return error(err, -5003, "accept after establishment");
  }
}

int t_wrap(void* ctx, csm_buffer* in, csm_buffer** out, csm_module_error* err) {
  auto* c = static_cast<conn_ctx*>(ctx);
  if (in == nullptr) {
    *out = make(c, frame(c->second, c->key));
    c->second.clear();
    return status(err, 1);
  }
  std::string plain(static_cast<const char*>(in->data), static_cast<std::size_t>(in->size));
  if (plain.size() <= kSplit) {
    *out = make(c, frame(plain, c->key));
    return status(err, 1);
  }
  std::size_t half = plain.size() / 2;
  c->second = plain.substr(half);
  *out = make(c, frame(plain.substr(0, half), c->key, false));
  return status(err, 2);
}

int t_unwrap(void* ctx, csm_buffer* in, csm_buffer** out, csm_module_error* err) {
  auto* c = static_cast<conn_ctx*>(ctx);
  take_input(c, in);
  if (!c->pending.empty() && c->pending[0] == 'Z') {
    c->pending.erase(0, 1);
    return error(err, -5008, "the peer ended its side");
  }
  if (!c->pending.empty() && !is_frame(c->pending[0])) return error(err, -5003, "not a frame");
  std::string plain;
  bool last = true;
  if (!unframe(c, &plain, &last)) return status(err, 5);
  *out = make(c, plain);
  const std::string& rest = c->pending;
  std::size_t next = rest.size() >= 3 ? 3 + ((static_cast<std::size_t>(static_cast<unsigned char>(rest[1])) << 8) |
                                              static_cast<unsigned char>(rest[2]))
                                      : 0;
  bool another = next > 0 && rest.size() >= next;
  // More of this message to come, or another one already here.
  return status(err, !last || another ? 2 : 1);
}

int t_close(void** ctx, csm_buffer*, csm_buffer**, csm_module_error* err) {
  delete static_cast<conn_ctx*>(*ctx);
  *ctx = nullptr;
  return status(err, 1);
}

int t_abort(void** ctx, const csm_reason*, csm_module_error*) {
  delete static_cast<conn_ctx*>(*ctx);
  *ctx = nullptr;
  return 0;
}

int t_release(void*, csm_buffer* b, csm_module_error*) {
  if (support_table) support_table->buf_delete(b);
  return 0;
}


}  // namespace

extern "C" __attribute__((visibility("default"))) int csm_init(void** global, const csm_support* support,
                                                    csm_ops* ops, const char* options,
                                                    int32_t* module_word, csm_module_error* err) {
  std::string o = options ? options : "";
  if (o.find("fail") != std::string::npos) return error(err, -5001, "start refused");
  if (support == nullptr || support->version != 1) return error(err, -7000, "unknown support table");
  support_table = support;
  std::string v = option(options, "version");
  ops->version = v.empty() ? 1 : std::stoi(v);
  // A table the program refuses gets no context to end.
  if (ops->version == 0 || ops->version == 1)
    *global = new global_ctx{support, digest(option(options, "secret"))};
  ops->terminate = t_terminate;
  ops->get_flags = t_flags;
  ops->connect = t_connect;
  ops->accept = t_accept;
  ops->wrap = t_wrap;
  ops->unwrap = t_unwrap;
  ops->close = t_close;
  ops->abort = t_abort;
  ops->release_buffer = t_release;
  *module_word = CSM_F_PEER_VERIFIED;
  return 0;
}
