// The text form of the connection request: one blank-separated command line
// ending in the kind-109 packet as transfer text.
#include <cstdio>
#include <cstring>
#include <string>

#include "netassoc/asf_wire.h"

namespace {

// Builds and reads the login command line: words in fixed places (command, user, optional -p
// password, version, installation), then options, environment pairs and a word that begins with
// ':' and carries the packet. asf_login_text picks the direction. Writing fills the caller's
// buffer piece by piece; reading cuts that buffer into words in place, decodes the packet if there
// is one, and builds from the words what the packet did not supply. asf_login_needs_binary tells
// whether some text would not come back as the same word, so it belongs before a write, which does
// not test the words itself.
constexpr char kCommand[] = "ruduvod";
constexpr char kRepr[] = "IEEEI";
constexpr std::size_t kKindOptionRoom = 512;
// One entry more than the word limit, for the null pointer that asf_login_split_args stores after
// the last word.
constexpr int kArgRoom = ASF_MAX_TEXT_ARGS + 1;

bool is_sep(char c) { return c == ' ' || c == '\n'; }

// Tabs and carriage returns count here although is_sep does not cut at them, so this test is
// stricter than the splitter. A null text holds no separator.
bool has_sep(const char* t) {
  for (; t && *t; ++t)
    if (is_sep(*t) || *t == '\t' || *t == '\r') return true;
  return false;
}

// A word that must stand as one argument: not empty, no separator, and not
// read as an option or the packet. Trailing blanks of a client text are
// harmless: they only fall away.
bool bad_word(const char* t, bool trailing_ok = false) {
  if (t == nullptr || *t == '\0' || *t == '-' || *t == ':') return true;
  std::size_t n = std::strlen(t);
  // With trailing_ok "9.4  " is judged as "9.4" and passes. A text of blanks alone shrinks to n ==
  // 0 and is bad: it would leave its place empty and shift the words after it.
  if (trailing_ok)
    while (n > 0 && t[n - 1] == ' ') --n;
  for (std::size_t i = 0; i < n; ++i)
    if (is_sep(t[i]) || t[i] == '\t' || t[i] == '\r') return true;
  return n == 0;
}

void set_status(asf_ctl* ctl, int32_t s) {
  if (ctl) ctl->status = s;
}

// buf->len is the capacity on entry and, on success, the text length including the final NUL. A
// failure leaves it at the capacity, though part of the line may already stand in the buffer.
int write_text(asf_ctl* ctl, asf_cursor* buf, int32_t* level, asf_connect_info* ci,
               asf_connect_data* cd, sqli_env_list* env, asf_client_info* ident) {
  if (ci == nullptr || cd == nullptr || cd->kind != ASF_CD_ARGS || cd->record == nullptr) {
    set_status(ctl, ASF_E_LOCK);
    return -1;
  }
  const auto* args = static_cast<const asf_login_args*>(cd->record);
  std::string kind;
  if (asf_login_kind_option(args, &kind) != 0) {
    set_status(ctl, ASF_E_BADARG);
    return -1;
  }
  if (kind.size() >= kKindOptionRoom) {
    set_status(ctl, ASF_E_PROTOCOL);
    return -1;
  }
  int32_t cap = buf->len;
  char* out = reinterpret_cast<char*>(buf->pos);
  std::string pw;
  // A null password leaves an empty word, so two blanks meet. The splitter skips the run, and the
  // reader, finding no -p word in third place, takes the version there.
  if (ci->identity.password) pw = std::string("-p") + ci->identity.password;
  int n = std::snprintf(out, static_cast<std::size_t>(cap), "%s %s %s %s %s %s -f%s", kCommand,
                        ci->identity.user ? ci->identity.user : "", pw.c_str(),
                        ci->version ? ci->version : "", ci->installation ? ci->installation : "",
                        kind.c_str(), kRepr);
  asf_wipe(pw.data());
  // snprintf returns the length it wanted without the NUL, so n == cap already means a cut line.
  if (n < 0 || n >= cap) {
    set_status(ctl, ASF_E_PROTOCOL);
    return -1;
  }
  int32_t len = n;
  for (int32_t i = 0; env && i < env->count; ++i) {
    const char* name = env->names && env->names[i] ? env->names[i] : "";
    const char* value = env->values && env->values[i] ? env->values[i] : "";
    // The 2 stands for the blank and the '=': for A=1 add is 1 + 1 + 2 = 4. The >= below keeps a
    // byte for the NUL, so snprintf returns the length really written.
    int32_t add = static_cast<int32_t>(std::strlen(name) + std::strlen(value)) + 2;
    if (len + add >= cap) {
      set_status(ctl, ASF_E_NOMEM);
      return -1;
    }
    len += std::snprintf(out + len, static_cast<std::size_t>(cap - len), " %s=%s", name, value);
  }
  // Asks for the blank, the ':' and a final NUL. The packet then gets cap - len - 1 bytes; the one
  // held back is for the NUL stored after it.
  if (len + 2 >= cap) {
    set_status(ctl, ASF_E_NOMEM);
    return -1;
  }
  out[len++] = ' ';
  out[len++] = ':';
  asf_packet_fields f{*level, args->kind, args->flags, args->server};
  int32_t pk = ASF_KIND_PACKET;
  asf_cursor pc{buf->pos + len, cap - len - 1};
  asf_connect_info* cip = ci;
  if (asf_login_packet_codec(ctl, ASF_DIR_WRITE, &pc, &pk, &f, level, &cip, nullptr, nullptr, ident,
                             nullptr) != 0) {
    set_status(ctl, ASF_E_NOMEM);
    return -1;
  }
  len += pc.len;
  if (len >= cap) {
    set_status(ctl, ASF_E_NOMEM);
    return -1;
  }
  out[len++] = '\0';
  buf->len = len;
  return 0;
}

// The order of steps matters: the -p word goes before anything uses the fixed places, and the
// packet is decoded next because it may supply ci, cd and env. Only those it left null are then
// built from the words. The outputs are cleared first so that fail can free whatever exists by
// then.
int read_text(asf_ctl* ctl, asf_cursor* buf, int32_t* level, asf_connect_info** ci,
              asf_connect_data** cd, sqli_env_list** env, asf_client_info* ident,
              asf_data_repr* repr) {
  *ci = nullptr;
  *cd = nullptr;
  *env = nullptr;
  asf_client_info_defaults(ident);
  char* argv[kArgRoom];
  int argc = asf_login_split_args(buf, argv);
  if (argc <= 0) {
    set_status(ctl, ASF_E_PROTOCOL);
    return -1;
  }
  // The password: argument 3 when it begins with "-p"; taken out of the line.
  char* password = nullptr;
  if (argc > 2 && std::strncmp(argv[2], "-p", 2) == 0) {
    password = argv[2] + 2;
    // Running up to argc - 1 also moves the null end pointer down. From "ruduvod joe -psecret 9.4
    // inst" the version lands in argv[2] and the installation in argv[3], as in a line without a
    // password.
    for (int i = 2; i < argc; ++i) argv[i] = argv[i + 1];
    --argc;
  }
  auto fail = [&](int32_t status) {
    asf_login_outputs_free(ci, cd, env, ident);
    if (password) asf_wipe(password);
    set_status(ctl, status);
    return -1;
  };
  asf_packet_fields f{};
  bool has_packet = false;
  // Words 0 to 3 have fixed meanings, so the search stops at 4. It runs from the back and settles
  // on the last word with a ':'; if that one does not decode, the read fails and no earlier word
  // is tried.
  for (int i = argc - 1; i >= 4; --i) {
    if (argv[i][0] != ':') continue;
    asf_cursor pc{reinterpret_cast<unsigned char*>(argv[i] + 1),
                  static_cast<int32_t>(std::strlen(argv[i] + 1))};
    int32_t pk = 0;
    if (pc.len == 0 || asf_login_packet_codec(ctl, ASF_DIR_READ, &pc, &pk, &f, level, ci, cd, env,
                                              ident, nullptr) != 0) {
      // fail does not cover f.server, which this function still holds, so it is freed separately.
      osl_free(OSL_POOL_ASSOC, f.server);
      return fail(ASF_E_PROTOCOL);
    }
    if (pk != ASF_KIND_PACKET) {
      osl_free(OSL_POOL_ASSOC, f.server);
      return fail(ASF_E_PROTOCOL);
    }
    has_packet = true;
    break;
  }
  if (!has_packet) *level = 0;
  asf_login_float_format(ctl, argc, argv, repr);
  asf_connect_info* c = *ci;
  if (c == nullptr) {
    c = static_cast<asf_connect_info*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_connect_info)));
    if (c == nullptr) return fail(ASF_E_NOMEM);
    *ci = c;
    std::strcpy(c->service, kCommand);
    c->ap_level = 50;
    c->sl_level = 1;
  }
  c->identity.kind = 1;
  bool ok = true;
  auto dup = [&](char** field, const char* text) {
    *field = asf_strdup(OSL_POOL_ASSOC, text);
    if (text && !*field) ok = false;
  };
  // These texts come from the line even when the packet supplied the record. A word that is not
  // there gives a null source, which dup does not count as a failure.
  dup(&c->identity.user, argc > 1 ? argv[1] : nullptr);
  dup(&c->identity.password, password);
  // The copy has been made, so the password in the caller's buffer is wiped; the null then keeps
  // fail from wiping it again.
  if (password) asf_wipe(password);
  password = nullptr;
  dup(&c->version, argc > 2 ? argv[2] : nullptr);
  dup(&c->installation, argc > 3 ? argv[3] : nullptr);
  if (!ok) {
    osl_free(OSL_POOL_ASSOC, f.server);
    return fail(ASF_E_NOMEM);
  }
  if (*cd == nullptr) {
    auto* a = static_cast<asf_login_args*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_login_args)));
    auto* d = static_cast<asf_connect_data*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_connect_data)));
    // Neither block can be reached through an output yet, so both are freed by hand. Once *cd is
    // set, fail takes care of them.
    if (!a || !d) {
      osl_free(OSL_POOL_ASSOC, a);
      osl_free(OSL_POOL_ASSOC, d);
      osl_free(OSL_POOL_ASSOC, f.server);
      return fail(ASF_E_NOMEM);
    }
    d->kind = ASF_CD_ARGS;
    d->record = a;
    *cd = d;
    if (asf_login_parse_kind(ctl, a, argc, argv) != 0) {
      int32_t status = ctl ? ctl->status : ASF_E_PROTOCOL;
      osl_free(OSL_POOL_ASSOC, f.server);
      return fail(status);
    }
    // The packet outranks the options. Its server text changes owner: the one parsed from the
    // words is freed, and nulling f.server keeps the free below from releasing the text just
    // handed over.
    if (has_packet) {
      a->kind = f.kind;
      a->flags = f.flags;
      osl_free(OSL_POOL_ASSOC, a->server);
      a->server = f.server;
      f.server = nullptr;
    }
  }
  osl_free(OSL_POOL_ASSOC, f.server);
  if (*env == nullptr) {
    int32_t count = 0;
    // Uses the same test as the filling loop below, so the arrays have exactly one slot for each
    // pair.
    for (int i = 4; i < argc; ++i)
      if (argv[i][0] != '-' && std::strchr(argv[i], '=')) ++count;
    if (count > 0) {
      auto* e = static_cast<sqli_env_list*>(osl_alloc(OSL_POOL_ASSOC, sizeof(sqli_env_list)));
      if (e == nullptr) return fail(ASF_E_NOMEM);
      *env = e;
      // e->count is not set here; the filling loop counts on from what osl_alloc left there, so
      // the block has to come zeroed.
      e->names = static_cast<char**>(osl_alloc(OSL_POOL_ASSOC, sizeof(char*) * count));
      e->values = static_cast<char**>(osl_alloc(OSL_POOL_ASSOC, sizeof(char*) * count));
      if (!e->names || !e->values) return fail(ASF_E_NOMEM);
      for (int i = 4; i < argc; ++i) {
        if (argv[i][0] == '-') continue;
        // Cuts at the first '=': A=b=c gives the name A and the value b=c. The '=' is put back
        // afterwards, which leaves the word whole.
        char* eq = std::strchr(argv[i], '=');
        if (eq == nullptr) continue;
        *eq = '\0';
        e->names[e->count] = asf_strdup(OSL_POOL_ASSOC, argv[i]);
        e->values[e->count] = asf_strdup(OSL_POOL_ASSOC, eq + 1);
        *eq = '=';
        // Counted before the check, so a pair with only one copy made lies within the count when
        // fail frees the list.
        ++e->count;
        if (!e->names[e->count - 1] || !e->values[e->count - 1]) return fail(ASF_E_NOMEM);
      }
    }
  }
  return 0;
}

}  // namespace

// Separators become NUL and argv points into buf, so the words live only as long as the buffer,
// and a second split would stop at the first NUL. argv needs ASF_MAX_TEXT_ARGS + 1 entries. A
// blank line gives 0; too many words or a missing final NUL give -1.
int asf_login_split_args(asf_cursor* buf, char** argv) {
  if (buf == nullptr || buf->pos == nullptr || argv == nullptr || buf->len < 1 ||
      buf->pos[buf->len - 1] != '\0')
    return -1;
  char* p = reinterpret_cast<char*>(buf->pos);
  char* end = p + buf->len - 1;
  int argc = 0;
  while (p < end) {
    while (p < end && is_sep(*p)) *p++ = '\0';
    if (p >= end || *p == '\0') break;
    if (argc == ASF_MAX_TEXT_ARGS) return -1;
    argv[argc++] = p;
    while (p < end && *p != '\0' && !is_sep(*p)) ++p;
  }
  argv[argc] = nullptr;
  return argc;
}

int asf_login_float_format(asf_ctl*, int argc, char** argv, asf_data_repr* repr) {
  int32_t ff = 1;
  // The first -f word decides: none gives 1, -fIEEEI gives 0, another text after -f gives 16.
  // Starting at 4 presumes that the password word has been taken out.
  for (int i = 4; i < argc; ++i) {
    if (std::strncmp(argv[i], "-f", 2) == 0) {
      ff = std::strcmp(argv[i] + 2, kRepr) == 0 ? 0 : 16;
      break;
    }
  }
  asf_data_repr_set(repr, ff);
  return 0;
}

bool asf_login_needs_binary(const asf_connect_info* ci, const asf_login_args* args,
                            const sqli_env_list* env) {
  if (ci == nullptr) return true;
  if (bad_word(ci->identity.user) || bad_word(ci->version, true) ||
      bad_word(ci->installation, true))
    return true;
  if (ci->identity.password && has_sep(ci->identity.password)) return true;
  if (args) {
    // Texts glued to an option letter only must not split; texts that stand
    // as arguments of their own must not read as options or, holding '=',
    // as environment pairs either.
    for (const char* t : {args->database, args->option_value})
      if (t && has_sep(t)) return true;
    for (const char* t : {args->location, args->group, args->group2})
      if (t && *t != '\0' && (bad_word(t) || std::strchr(t, '='))) return true;
  }
  for (int32_t i = 0; env && i < env->count; ++i) {
    const char* name = env->names ? env->names[i] : nullptr;
    const char* value = env->values ? env->values[i] : nullptr;
    // bad_word also catches a null name, so strchr gets a real text. An '=' in the name would move
    // the reader's cut. A null value passes below, since it is written as an empty one.
    if (bad_word(name) || std::strchr(name, '=')) return true;
    if (value && (has_sep(value) || std::strchr(value, '='))) return true;
  }
  return false;
}

// A dir other than ASF_DIR_WRITE means reading. A write can do without env, and write_text turns
// down a null cd; a read needs cd, env and ident as places to store its results.
int asf_login_text(asf_ctl* ctl, int dir, asf_cursor* buf, int32_t* level, asf_connect_info** ci,
                   asf_connect_data** cd, sqli_env_list** env, asf_client_info* ident,
                   asf_data_repr* repr) {
  if (buf == nullptr || buf->pos == nullptr || level == nullptr || ci == nullptr) {
    set_status(ctl, ASF_E_LOCK);
    return -1;
  }
  if (dir == ASF_DIR_WRITE)
    return write_text(ctl, buf, level, *ci, cd ? *cd : nullptr, env ? *env : nullptr, ident);
  if (cd == nullptr || env == nullptr || ident == nullptr) {
    set_status(ctl, ASF_E_LOCK);
    return -1;
  }
  return read_text(ctl, buf, level, ci, cd, env, ident, repr);
}
