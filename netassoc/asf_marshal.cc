// Marshalling the parameter records of an association into a marshal buffer
// for a hand-over image: every pointer becomes a byte offset, records lie in
// writing order, words are little-endian 32-bit. Passwords are never written.
#include <cstring>

#include "netassoc/asf_records.h"

namespace {

// Copies association records into one linear buffer and builds them again from it. Exporting
// reserves a fixed-size record, fills in its words, then appends the arrays and strings it refers
// to and stores their offsets. Importing walks the buffer with the same reservation calls and
// accepts an offset only where the next reservation falls, so both sides must handle records and
// strings in the same order. The role picks the shape: a client image holds a response and no
// environment, the others hold login arguments and may hold an environment. A failed import frees
// what it had built.
constexpr int32_t kConnectInfoSize = 88;
constexpr int32_t kConnectDataSize = 8;
// Sized for the status form, whose last word lies at 28. The names form uses only the first 8
// bytes.
constexpr int32_t kResponseSize = 32;
constexpr int32_t kNameListSize = 8;
constexpr int32_t kMessageSize = 12;
// Two words and six string offsets: 8 + 6 * 4 = 32.
constexpr int32_t kLoginArgsSize = 32;
constexpr int32_t kEnvSize = 12;
constexpr int32_t kPeerSize = 44;

void put(unsigned char* p, int32_t at, int32_t v) {
  bo::put_le32(p + at, static_cast<uint32_t>(v));
}
int32_t get(const unsigned char* p, int32_t at) {
  return static_cast<int32_t>(bo::get_le32(p + at));
}

// Writes a string and stores its offset into the record at rec+at. The
// record's address is found again from its offset: a reservation never moves
// the buffer.
bool put_ref(asf_mbuf* mb, int32_t rec, int32_t at, const char* text) {
  int32_t off = -1;
  int32_t len = 0;
  // A null text is written too, not skipped: it gets an offset of its own, and take_str expects it
  // to occupy 4 bytes.
  asf_mbuf_put_str(mb, text, &off, &len);
  if (off < 0) return false;
  put(mb->base, rec + at, off);
  return true;
}

int32_t reserve(asf_mbuf* mb, int32_t n) {
  int32_t off = -1;
  if (asf_mbuf_reserve(mb, n, &off) == nullptr) return -1;
  // Zeroing gives a fixed value to bytes that no put reaches, such as bytes 10 and 11 of a
  // response, between the six state bytes and the error word.
  std::memset(mb->base + off, 0, static_cast<std::size_t>(n));
  return off;
}

bool export_connect_info(asf_mbuf* mb, const asf_connect_info* ci, int32_t* at) {
  int32_t r = reserve(mb, kConnectInfoSize);
  if (r < 0) return false;
  *at = r;
  unsigned char* p = mb->base + r;
  std::memcpy(p, ci->service, ASF_SERVICE_LEN);
  for (int i = 0; i < 3; ++i) put(p, 24 + 4 * i, ci->words[i]);
  put(p, 36, ci->identity.kind);
  put(p, 48, ci->identity.word1);
  put(p, 52, ci->identity.word2);
  std::memcpy(p + 56, ci->server_type, ASF_NAME8);
  put(p, 64, ci->ap_level);
  std::memcpy(p + 68, ci->transport, ASF_NAME8);
  put(p, 76, ci->sl_level);
  put(p, 80, ci->reserved[0]);
  put(p, 84, ci->reserved[1]);
  // The strings go out as user, password, protocol, version, installation, which is not the order
  // of their slots. import_connect_info takes them in this same order, so a change here must be
  // made there too. The password slot gets a null text instead of being skipped, which keeps the
  // sequence intact.
  return put_ref(mb, r, 40, ci->identity.user) && put_ref(mb, r, 44, nullptr) &&
         put_ref(mb, r, 20, ci->protocol) && put_ref(mb, r, 12, ci->version) &&
         put_ref(mb, r, 16, ci->installation);
}

// The connect-data head: kind and the offset of its record, none yet.
int32_t export_data_head(asf_mbuf* mb, const asf_connect_data* cd, int32_t* at) {
  int32_t d = reserve(mb, kConnectDataSize);
  if (d < 0) return -1;
  *at = d;
  put(mb->base, d, cd->kind);
  put(mb->base, d + 4, -1);
  return d;
}

bool export_response(asf_mbuf* mb, const asf_connect_data* cd, int32_t* at) {
  int32_t d = export_data_head(mb, cd, at);
  if (d < 0) return false;
  const auto* resp = static_cast<const asf_connect_response*>(cd->record);
  // Succeeds with the record offset still at -1. import_data accepts such a head for login
  // arguments but refuses it for a response.
  if (resp == nullptr) return true;
  int32_t r = reserve(mb, kResponseSize);
  if (r < 0) return false;
  put(mb->base, d + 4, r);
  put(mb->base, r, resp->kind);
  if (resp->kind == ASF_RESP_NAMES) {
    put(mb->base, r + 4, -1);
    if (resp->names == nullptr) return true;
    int32_t l = reserve(mb, kNameListSize);
    if (l < 0) return false;
    put(mb->base, r + 4, l);
    // A missing array or a negative count is written as count 0 with array offset -1, the pairing
    // import_data insists on.
    int32_t count = resp->names->names ? resp->names->count : 0;
    if (count < 0) count = 0;
    put(mb->base, l, count);
    put(mb->base, l + 4, -1);
    if (count == 0) return true;
    int32_t arr = reserve(mb, 4 * count);
    if (arr < 0) return false;
    put(mb->base, l + 4, arr);
    for (int32_t i = 0; i < count; ++i)
      if (!put_ref(mb, arr, 4 * i, resp->names->names[i])) return false;
    return true;
  }
  // Every kind other than ASF_RESP_NAMES is laid out this way, while import_data reads back only
  // ASF_RESP_STATUS.
  std::memcpy(mb->base + r + 4, resp->state, 6);
  put(mb->base, r + 12, resp->error);
  put(mb->base, r + 16, resp->isam);
  put(mb->base, r + 20, resp->warning);
  int32_t count = resp->messages ? resp->message_count : 0;
  if (count < 0) count = 0;
  put(mb->base, r + 24, count);
  put(mb->base, r + 28, -1);
  if (count == 0) return true;
  int32_t arr = reserve(mb, kMessageSize * count);
  if (arr < 0) return false;
  put(mb->base, r + 28, arr);
  for (int32_t i = 0; i < count; ++i) {
    put(mb->base, arr + kMessageSize * i, resp->messages[i].code);
    put(mb->base, arr + kMessageSize * i + 4, resp->messages[i].length);
  }
  // The message array is a single reservation, so the texts can only follow it as a group. For i =
  // 2 the text offset goes to arr + 24 + 8.
  for (int32_t i = 0; i < count; ++i)
    if (!put_ref(mb, arr + kMessageSize * i, 8, resp->messages[i].text)) return false;
  return true;
}

bool export_args(asf_mbuf* mb, const asf_connect_data* cd, int32_t* at) {
  int32_t d = export_data_head(mb, cd, at);
  if (d < 0) return false;
  const auto* a = static_cast<const asf_login_args*>(cd->record);
  if (a == nullptr) return true;
  int32_t r = reserve(mb, kLoginArgsSize);
  if (r < 0) return false;
  put(mb->base, d + 4, r);
  put(mb->base, r, a->kind);
  put(mb->base, r + 4, static_cast<int32_t>(a->flags));
  // Slot order and writing order agree here: the offset of server lands at 8, that of group at 28.
  // Note that group2 comes before group; the field list in import_data has to match.
  const char* texts[] = {a->server, a->database, a->location, a->option_value, a->group2, a->group};
  for (int i = 0; i < 6; ++i)
    if (!put_ref(mb, r, 8 + 4 * i, texts[i])) return false;
  return true;
}

// Needs an env that passed valid_env, because the count is used as a size and the arrays are read
// without another check.
bool export_env(asf_mbuf* mb, const sqli_env_list* env, int32_t* at) {
  int32_t r = reserve(mb, kEnvSize);
  if (r < 0) return false;
  *at = r;
  put(mb->base, r, env->count);
  put(mb->base, r + 4, -1);
  put(mb->base, r + 8, -1);
  if (env->count == 0) return true;
  // Both arrays are reserved before the first string. The strings then alternate: name 0, value 0,
  // name 1 and so on. If the names cannot be reserved, values becomes -1 as well, so one test
  // covers both.
  int32_t names = reserve(mb, 4 * env->count);
  int32_t values = names < 0 ? -1 : reserve(mb, 4 * env->count);
  if (values < 0) return false;
  put(mb->base, r + 4, names);
  put(mb->base, r + 8, values);
  for (int32_t i = 0; i < env->count; ++i)
    if (!put_ref(mb, names, 4 * i, env->names[i]) || !put_ref(mb, values, 4 * i, env->values[i]))
      return false;
  return true;
}

// Reading back.
struct reader {
  asf_mbuf* mb;
  // Once false it stays false, and take, take_str and alloc_rec then return null without touching
  // the buffer. That lets the import functions make several calls before they test for failure.
  bool ok;
};

// The record stored at offset 'want' must be the next reservation.
const unsigned char* take(reader* rd, int32_t want, int32_t n) {
  if (!rd->ok) return nullptr;
  int32_t off = -1;
  // Reserving while reading moves the used mark over bytes that are already there. Since a record
  // is accepted only at that mark, stored offsets that overlap, point backwards or form a loop are
  // refused.
  unsigned char* p = asf_mbuf_reserve(rd->mb, n, &off);
  if (p == nullptr || off != want) {
    rd->ok = false;
    return nullptr;
  }
  return p;
}

char* take_str(reader* rd, int32_t off) {
  if (!rd->ok) return nullptr;
  if (off != rd->mb->used) {
    rd->ok = false;
    return nullptr;
  }
  int32_t len = 0;
  char* s = asf_mbuf_get_str(rd->mb, off, &len, 1);
  // Length -2 is an error. Length -1 is a null text, which must have used up exactly 4 bytes. With
  // 0 or more there must be a copy, so a null s is a failure. s is returned in either case, so
  // that the record holds it for the cleanup.
  if (len == -2 || (len >= 0 && s == nullptr) || (len == -1 && off != rd->mb->used - 4)) {
    rd->ok = false;
  }
  return s;
}

template <typename T>
T* alloc_rec(reader* rd, int32_t n = 1) {
  if (!rd->ok) return nullptr;
  // Gives room for at least one element. The import functions leave fields and counts unset on
  // early returns, so they rely on osl_alloc handing out zeroed memory.
  auto* p = static_cast<T*>(
      osl_alloc(OSL_POOL_ASSOC, sizeof(T) * static_cast<std::size_t>(n > 0 ? n : 1)));
  if (p == nullptr) rd->ok = false;
  return p;
}

asf_connect_info* import_connect_info(reader* rd, int32_t at) {
  const unsigned char* p = take(rd, at, kConnectInfoSize);
  // When take has failed, alloc_rec returns null as well, so the one test below also guards p. The
  // other import functions pair the two calls in the same way.
  auto* ci = alloc_rec<asf_connect_info>(rd);
  if (ci == nullptr) return nullptr;
  std::memcpy(ci->service, p, ASF_SERVICE_LEN);
  // The stored bytes may fill the whole field, so the end is set here and not taken from the
  // buffer. The other two fixed-length names get the same treatment.
  ci->service[ASF_SERVICE_LEN - 1] = '\0';
  for (int i = 0; i < 3; ++i) ci->words[i] = get(p, 24 + 4 * i);
  ci->identity.kind = get(p, 36);
  ci->identity.word1 = get(p, 48);
  ci->identity.word2 = get(p, 52);
  std::memcpy(ci->server_type, p + 56, ASF_NAME8);
  ci->server_type[ASF_NAME8 - 1] = '\0';
  ci->ap_level = get(p, 64);
  std::memcpy(ci->transport, p + 68, ASF_NAME8);
  ci->transport[ASF_NAME8 - 1] = '\0';
  ci->sl_level = get(p, 76);
  ci->reserved[0] = get(p, 80);
  ci->reserved[1] = get(p, 84);
  int32_t user = get(p, 40), password = get(p, 44), proto = get(p, 20), version = get(p, 12),
          inst = get(p, 16);
  // Each call advances the buffer, so these must keep the order used by export_connect_info and
  // not the order of the slots. After a failure the remaining texts come back null, and the partly
  // filled record is still returned so that the caller can free it.
  ci->identity.user = take_str(rd, user);
  ci->identity.password = take_str(rd, password);
  ci->protocol = take_str(rd, proto);
  ci->version = take_str(rd, version);
  ci->installation = take_str(rd, inst);
  return ci;
}

asf_connect_data* import_data(reader* rd, int32_t at, int16_t want_kind) {
  const unsigned char* p = take(rd, at, kConnectDataSize);
  auto* cd = alloc_rec<asf_connect_data>(rd);
  if (cd == nullptr) return nullptr;
  cd->kind = static_cast<int16_t>(get(p, 0));
  // The kind has to fit the role being read, since it decides which type the record is read as. On
  // a mismatch the record stays null.
  if (cd->kind != want_kind) {
    rd->ok = false;
    return cd;
  }
  int32_t rec = get(p, 4);
  if (rec == -1) {
    if (want_kind == ASF_CD_RESPONSE) rd->ok = false;
    return cd;
  }
  if (want_kind == ASF_CD_ARGS) {
    const unsigned char* q = take(rd, rec, kLoginArgsSize);
    auto* a = alloc_rec<asf_login_args>(rd);
    if (a == nullptr) return cd;
    // Attached before its texts are read, so that a failure halfway leaves the record within reach
    // of the caller's cleanup.
    cd->record = a;
    a->kind = get(q, 0);
    a->flags = static_cast<uint32_t>(get(q, 4));
    char** fields[] = {&a->server,       &a->database, &a->location,
                       &a->option_value, &a->group2,   &a->group};
    int32_t offs[6];
    for (int i = 0; i < 6; ++i) offs[i] = get(q, 8 + 4 * i);
    for (int i = 0; i < 6; ++i) *fields[i] = take_str(rd, offs[i]);
    return cd;
  }
  const unsigned char* q = take(rd, rec, kResponseSize);
  auto* resp = alloc_rec<asf_connect_response>(rd);
  if (resp == nullptr) return cd;
  cd->record = resp;
  resp->kind = get(q, 0);
  if (resp->kind == ASF_RESP_NAMES) {
    int32_t l = get(q, 4);
    if (l == -1) return cd;
    const unsigned char* lp = take(rd, l, kNameListSize);
    resp->names = alloc_rec<asf_name_list>(rd);
    if (resp->names == nullptr) return cd;
    int32_t count = get(lp, 0), arr = get(lp, 4);
    // Count and offset must agree: 3 names with offset -1 are refused, and so are 0 names with an
    // array. The upper limit is tested before 4 * count serves as a size.
    if (count < 0 || count > ASF_MAX_NAMES || (count > 0) != (arr != -1)) {
      rd->ok = false;
      return cd;
    }
    if (count == 0) return cd;
    const unsigned char* ap = take(rd, arr, 4 * count);
    resp->names->names = alloc_rec<char*>(rd, count);
    if (resp->names->names == nullptr) return cd;
    for (int32_t i = 0; i < count && rd->ok; ++i) {
      resp->names->names[i] = take_str(rd, get(ap, 4 * i));
      // The count follows the texts one at a time, so after a failure it covers only the slots
      // already visited.
      resp->names->count = i + 1;
    }
    return cd;
  }
  if (resp->kind != ASF_RESP_STATUS) {
    rd->ok = false;
    return cd;
  }
  std::memcpy(resp->state, q + 4, 6);
  resp->error = get(q, 12);
  resp->isam = get(q, 16);
  resp->warning = get(q, 20);
  int32_t count = get(q, 24), arr = get(q, 28);
  // A message record takes 12 bytes, so a buffer of 120 bytes can hold 10 at most. The limit also
  // keeps kMessageSize * count from overflowing.
  if (count < 0 || (count > 0) != (arr != -1) || count > rd->mb->size / kMessageSize) {
    rd->ok = false;
    return cd;
  }
  if (count == 0) return cd;
  const unsigned char* ap = take(rd, arr, kMessageSize * count);
  resp->messages = alloc_rec<asf_connect_message>(rd, count);
  if (resp->messages == nullptr) return cd;
  for (int32_t i = 0; i < count; ++i) {
    resp->messages[i].code = get(ap, kMessageSize * i);
    resp->messages[i].length = get(ap, kMessageSize * i + 4);
  }
  for (int32_t i = 0; i < count && rd->ok; ++i) {
    resp->messages[i].text = take_str(rd, get(ap, kMessageSize * i + 8));
    resp->message_count = i + 1;
  }
  return cd;
}

sqli_env_list* import_env(reader* rd, int32_t at) {
  const unsigned char* p = take(rd, at, kEnvSize);
  auto* env = alloc_rec<sqli_env_list>(rd);
  if (env == nullptr) return nullptr;
  int32_t count = get(p, 0), names = get(p, 4), values = get(p, 8);
  // A pair needs two 4-byte offsets, hence size / 8: with 80 bytes a count of 11 is refused before
  // anything is allocated. A positive count needs both arrays.
  if (count < 0 || count > rd->mb->size / 8 || (count > 0) != (names != -1 && values != -1)) {
    rd->ok = false;
    return env;
  }
  if (count == 0) return env;
  const unsigned char* np = take(rd, names, 4 * count);
  const unsigned char* vp = take(rd, values, 4 * count);
  env->names = alloc_rec<char*>(rd, count);
  env->values = alloc_rec<char*>(rd, count);
  if (!env->names || !env->values) return env;
  for (int32_t i = 0; i < count && rd->ok; ++i) {
    // Name before value in each round, as export_env wrote them; reading all names first would
    // fail at the second one.
    env->names[i] = take_str(rd, get(np, 4 * i));
    env->values[i] = take_str(rd, get(vp, 4 * i));
    env->count = i + 1;
  }
  return env;
}

bool valid_env(const sqli_env_list* env) {
  return env == nullptr || (env->count >= 0 && (env->count == 0 || (env->names && env->values)));
}

}  // namespace

int asf_params_export(asf_mbuf* mb, int32_t role, const asf_params* records) {
  if (mb == nullptr || records == nullptr || role < ASF_ROLE_CLIENT || role > ASF_ROLE_LISTENER)
    return ASF_E_BADARG;
  if (role != ASF_ROLE_CLIENT && !valid_env(records->env)) return ASF_E_BADARG;
  int32_t header_size = role == ASF_ROLE_CLIENT ? 8 : 12;
  int32_t h = reserve(mb, header_size);
  if (h < 0) return ASF_E_NOMEM;
  // -1 marks a record as absent, because 0 can be a real offset. A slot is replaced only after its
  // record has been written with everything it refers to.
  for (int32_t i = 0; i < header_size; i += 4) put(mb->base, h + i, -1);
  int32_t at = -1;
  if (records->connect_info) {
    if (!export_connect_info(mb, records->connect_info, &at)) return ASF_E_NOMEM;
    put(mb->base, h, at);
  }
  if (records->connect_data) {
    bool ok = role == ASF_ROLE_CLIENT ? export_response(mb, records->connect_data, &at)
                                      : export_args(mb, records->connect_data, &at);
    if (!ok) return ASF_E_NOMEM;
    put(mb->base, h + 4, at);
  }
  if (role != ASF_ROLE_CLIENT && records->env) {
    if (!export_env(mb, records->env, &at)) return ASF_E_NOMEM;
    put(mb->base, h + 8, at);
  }
  return 0;
}

int asf_params_import(asf_mbuf* mb, int32_t role, asf_params* records) {
  if (mb == nullptr || records == nullptr || role < ASF_ROLE_CLIENT || role > ASF_ROLE_LISTENER)
    return ASF_E_BADARG;
  *records = asf_params{};
  reader rd{mb, true};
  int32_t header_size = role == ASF_ROLE_CLIENT ? 8 : 12;
  // Reading starts at the current used mark. Stored offsets count from the start of the buffer,
  // not of the image, so used must stand where it stood when the export began.
  int32_t h = mb->used;
  const unsigned char* hp = take(&rd, h, header_size);
  if (hp == nullptr) return ASF_E_NOMEM;
  int32_t ci = get(hp, 0), cd = get(hp, 4), env = header_size == 12 ? get(hp, 8) : -1;
  if (ci != -1) records->connect_info = import_connect_info(&rd, ci);
  if (rd.ok && cd != -1)
    records->connect_data =
        import_data(&rd, cd, role == ASF_ROLE_CLIENT ? ASF_CD_RESPONSE : ASF_CD_ARGS);
  if (rd.ok && env != -1) records->env = import_env(&rd, env);
  // The import functions hand back partly built records, which are freed here; the reset then
  // leaves the caller no pointer to freed memory. Offsets or counts that do not fit are also
  // reported as ASF_E_NOMEM, so that code does not mean a lack of memory alone.
  if (!rd.ok) {
    asf_connect_info_free(OSL_POOL_ASSOC, records->connect_info);
    asf_connect_data_free(OSL_POOL_ASSOC, records->connect_data);
    asf_env_list_free(OSL_POOL_ASSOC, records->env);
    *records = asf_params{};
    return ASF_E_NOMEM;
  }
  return 0;
}

int asf_peer_export(asf_mbuf* mb, const asf_peer_identity* peer) {
  if (mb == nullptr || peer == nullptr) return ASF_E_BADARG;
  int32_t r = reserve(mb, kPeerSize);
  if (r < 0) return ASF_E_NOMEM;
  const asf_client_info& c = peer->client;
  put(mb->base, r, c.word1);
  put(mb->base, r + 4, c.thread_id);
  put(mb->base, r + 8, c.word2);
  put(mb->base, r + 24, c.uid);
  put(mb->base, r + 28, c.gid);
  put(mb->base, r + 32, peer->verified_uid);
  put(mb->base, r + 36, peer->verified_gid);
  // verified_text goes first although its slot is the last, and computer goes before host.
  // asf_peer_import takes the strings in this same order.
  bool ok = put_ref(mb, r, 40, peer->verified_text) && put_ref(mb, r, 16, c.computer) &&
            put_ref(mb, r, 12, c.host) && put_ref(mb, r, 20, c.cwd);
  return ok ? 0 : ASF_E_NOMEM;
}

int asf_peer_import(asf_mbuf* mb, asf_peer_identity* peer) {
  if (mb == nullptr || peer == nullptr) return ASF_E_BADARG;
  *peer = asf_peer_identity{};
  reader rd{mb, true};
  const unsigned char* p = take(&rd, mb->used, kPeerSize);
  if (p == nullptr) return ASF_E_NOMEM;
  asf_client_info& c = peer->client;
  c.word1 = get(p, 0);
  c.thread_id = get(p, 4);
  c.word2 = get(p, 8);
  c.uid = get(p, 24);
  c.gid = get(p, 28);
  peer->verified_uid = get(p, 32);
  peer->verified_gid = get(p, 36);
  int32_t vt = get(p, 40), cn = get(p, 16), hn = get(p, 12), cw = get(p, 20);
  peer->verified_text = take_str(&rd, vt);
  c.computer = take_str(&rd, cn);
  c.host = take_str(&rd, hn);
  c.cwd = take_str(&rd, cw);
  // The client's texts and verified_text have separate free calls, so both are needed before the
  // reset drops the pointers.
  if (!rd.ok) {
    asf_client_info_free_texts(OSL_POOL_ASSOC, &c);
    osl_free(OSL_POOL_ASSOC, peer->verified_text);
    *peer = asf_peer_identity{};
    return ASF_E_NOMEM;
  }
  return 0;
}
