/*
 * Exercises the marshal buffer, the record export and import built on it, and the copy and free
 * calls for the records. The marshal tests share one path: records are built from pool memory,
 * exported into an image's byte array, and imported into a fresh record after the image is rewound
 * to the size written. Export and import must be given roles that agree on the layout, and
 * truncated or mismatched images must be refused. The helpers allocate from OSL_POOL_ASSOC, the
 * pool that the free calls name.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "netassoc/asf_records.h"
#include "netassoc/osl.h"

namespace {

char* dup(const char* t) { return asf_strdup(OSL_POOL_ASSOC, t); }
// A std::string cannot be built from a null pointer, and the marker text keeps an absent string
// from comparing equal to an empty one.
std::string str(const char* t) { return t ? t : "<none>"; }

template <typename T>
T* zalloc(std::size_t n = 1) {
  // Nothing is cleared here and no constructor runs: the tests leave fields unset and expect them
  // to read as null or zero, so osl_alloc has to return zeroed memory and T has to be a plain
  // record.
  return static_cast<T*>(osl_alloc(OSL_POOL_ASSOC, sizeof(T) * n));
}

// A null user gives a null text. The installation is empty rather than null so that the round trip
// shows the two are kept apart.
asf_connect_info* make_ci(const char* user) {
  auto* ci = zalloc<asf_connect_info>();
  std::strcpy(ci->service, "ruduvod");
  ci->version = dup("7.30");
  ci->installation = dup("");
  ci->protocol = dup("sqli");
  ci->identity.kind = 1;
  ci->identity.user = dup(user);
  ci->identity.password = dup("secret");
  std::strcpy(ci->server_type, "ze");
  ci->ap_level = 61;
  std::strcpy(ci->transport, "soctcp");
  ci->sl_level = 1;
  ci->words[1] = 5;
  return ci;
}

// The client test never sets env, so a null list reaches asf_env_list_free. The final reset leaves
// no freed pointers in the record.
void free_params(asf_params* p) {
  asf_connect_info_free(OSL_POOL_ASSOC, p->connect_info);
  asf_connect_data_free(OSL_POOL_ASSOC, p->connect_data);
  asf_env_list_free(OSL_POOL_ASSOC, p->env);
  *p = asf_params{};
}

struct image {
  // asf_mbuf_new refuses a base that is not on a 4-byte boundary unless ASF_MBUF_UNALIGNED is
  // given, hence the alignas.
  alignas(4) unsigned char bytes[4096];
  asf_mbuf* mb;
  image() : bytes{}, mb(asf_mbuf_new(0, OSL_POOL_ASSOC, bytes, sizeof bytes)) {}
  ~image() { asf_mbuf_free(mb); }
  // A size shrinks the buffer to that many bytes and stays in force for later calls; the default
  // of -1 moves the position back and keeps the current size.
  asf_mbuf* rewind(int32_t size = -1) {
    mb->used = 0;
    if (size >= 0) mb->size = size;
    return mb;
  }
};

TEST(MarshalBuffer, ReservationsAndStrings) {
  image im;
  int32_t off = -2;
  // Five bytes taken at offset 0 end at 5, which rounds up to 8, so the next reservation starts on
  // a 4-byte boundary.
  ASSERT_NE(asf_mbuf_reserve(im.mb, 5, &off), nullptr);
  EXPECT_EQ(off, 0);
  EXPECT_EQ(im.mb->used, 8);
  EXPECT_EQ(asf_mbuf_reserve(im.mb, 0, &off), nullptr);
  EXPECT_EQ(off, -1);
  // After the first reservation 4088 of the 4096 bytes are left, so 5000 fails and sets the OS
  // error. The zero-length request above is refused as an argument and sets no error.
  EXPECT_EQ(asf_mbuf_reserve(im.mb, 5000, &off), nullptr);
  EXPECT_EQ(osl_os_error(), 12);

  int32_t len = 0;
  int32_t none_at = 0;
  // The null return is not a failure here: a zero length word is written at offset 8, and a length
  // of -1 says so. The empty text follows at 12 with a length word of 1 for its NUL.
  EXPECT_EQ(asf_mbuf_put_str(im.mb, nullptr, &none_at, &len), nullptr);
  EXPECT_EQ(len, -1);
  int32_t empty_at = 0;
  ASSERT_NE(asf_mbuf_put_str(im.mb, "", &empty_at, &len), nullptr);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(bo::get_le32(im.bytes + empty_at), 1u);
  char* back = asf_mbuf_get_str(im.mb, none_at, &len, 0);
  EXPECT_EQ(back, nullptr);
  EXPECT_EQ(len, -1);
  back = asf_mbuf_get_str(im.mb, empty_at, &len, 0);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back, "");
  osl_free(OSL_POOL_ASSOC, back);
  // A length word that points past the buffer reads nothing.
  bo::put_le32(im.bytes + empty_at, 100000);
  EXPECT_EQ(asf_mbuf_get_str(im.mb, empty_at, &len, 0), nullptr);
  // A length word at 4093 would end at 4097, past the 4096 bytes.
  EXPECT_EQ(asf_mbuf_get_str(im.mb, 4093, &len, 0), nullptr);

  alignas(4) unsigned char raw[8];
  EXPECT_EQ(asf_mbuf_new(0, OSL_POOL_ASSOC, raw + 1, 4), nullptr);
  asf_mbuf* un = asf_mbuf_new(ASF_MBUF_UNALIGNED, OSL_POOL_ASSOC, raw + 1, 4);
  ASSERT_NE(un, nullptr);
  asf_mbuf_reserve(un, 3, &off);
  EXPECT_EQ(un->used, 3);
  asf_mbuf_free(un);
  EXPECT_EQ(asf_mbuf_free(nullptr), -1);
}

TEST(Marshal, ClientRecordsRoundTripWithoutPassword) {
  // The response record carries either a status with messages or a list of names, so each kind is
  // built and checked by its own branch.
  for (int kind : {ASF_RESP_STATUS, ASF_RESP_NAMES}) {
    SCOPED_TRACE(kind);
    asf_params in{};
    in.connect_info = make_ci(nullptr);  // absent user
    auto* resp = zalloc<asf_connect_response>();
    resp->kind = kind;
    if (kind == ASF_RESP_STATUS) {
      resp->error = -329;
      resp->warning = 3;
      resp->message_count = 2;
      resp->messages = zalloc<asf_connect_message>(2);
      resp->messages[0] = {-329, 3, dup("one")};
      resp->messages[1] = {-111, 0, nullptr};
    } else {
      resp->names = zalloc<asf_name_list>();
      resp->names->count = 2;
      resp->names->names = zalloc<char*>(2);
      resp->names->names[0] = dup("stores");
      resp->names->names[1] = dup("");
    }
    in.connect_data = zalloc<asf_connect_data>();
    in.connect_data->kind = ASF_CD_RESPONSE;
    in.connect_data->record = resp;
    image im;
    ASSERT_EQ(asf_params_export(im.mb, ASF_ROLE_CLIENT, &in), 0);
    int32_t size = im.mb->used;
    asf_params out{};
    ASSERT_EQ(asf_params_import(im.rewind(size), ASF_ROLE_CLIENT, &out), 0);
    // A successful import moves the position over what it reads, so ending at size shows that the
    // whole image was consumed.
    EXPECT_EQ(im.mb->used, size);
    ASSERT_NE(out.connect_info, nullptr);
    EXPECT_STREQ(out.connect_info->service, "ruduvod");
    EXPECT_EQ(out.connect_info->identity.user, nullptr);
    EXPECT_EQ(out.connect_info->identity.password, nullptr);  // never handed over
    EXPECT_EQ(str(out.connect_info->installation), "");
    EXPECT_EQ(out.connect_info->words[1], 5);
    EXPECT_STREQ(out.connect_info->transport, "soctcp");
    auto* got = static_cast<asf_connect_response*>(out.connect_data->record);
    ASSERT_EQ(got->kind, kind);
    if (kind == ASF_RESP_STATUS) {
      EXPECT_EQ(got->error, -329);
      ASSERT_EQ(got->message_count, 2);
      EXPECT_EQ(str(got->messages[0].text), "one");
      EXPECT_EQ(got->messages[1].text, nullptr);
      EXPECT_EQ(got->messages[1].code, -111);
    } else {
      ASSERT_EQ(got->names->count, 2);
      EXPECT_EQ(str(got->names->names[0]), "stores");
      EXPECT_EQ(str(got->names->names[1]), "");
    }
    // Read as a server's records the image does not fit.
    asf_params wrong{};
    EXPECT_EQ(asf_params_import(im.rewind(size), ASF_ROLE_SERVER, &wrong), ASF_E_NOMEM);
    // A refused import has to leave nothing allocated behind, since the test frees neither this
    // record nor the ones from the cuts below.
    EXPECT_EQ(wrong.connect_info, nullptr);
    // Cut short anywhere it does not read back.
    for (int32_t cut = 0; cut + 3 < size; cut += 3) {  // the last 3 may be padding
      asf_params part{};
      EXPECT_EQ(asf_params_import(im.rewind(cut), ASF_ROLE_CLIENT, &part), ASF_E_NOMEM) << cut;
    }
    free_params(&in);
    free_params(&out);
  }
}

TEST(Marshal, ServerRecordsRoundTrip) {
  // With a count of 0 the arrays are never allocated, and they must come back null as well.
  for (int count : {0, 3}) {
    asf_params in{};
    in.connect_info = make_ci("alice");
    auto* a = zalloc<asf_login_args>();
    a->kind = ASF_CK_CONNECT;
    a->flags = ASF_LF_NAME;
    a->database = dup("stores");
    a->group = dup("g");
    in.connect_data = zalloc<asf_connect_data>();
    in.connect_data->kind = ASF_CD_ARGS;
    in.connect_data->record = a;
    in.env = zalloc<sqli_env_list>();
    in.env->count = count;
    if (count) {
      in.env->names = zalloc<char*>(count);
      in.env->values = zalloc<char*>(count);
      for (int i = 0; i < count; ++i) {
        in.env->names[i] = dup(("N" + std::to_string(i)).c_str());
        in.env->values[i] = dup(("v" + std::to_string(i)).c_str());
      }
    }
    image im;
    ASSERT_EQ(asf_params_export(im.mb, ASF_ROLE_SERVER, &in), 0);
    int32_t size = im.mb->used;
    asf_params out{};
    // The listener role reads the layout written for the server role.
    ASSERT_EQ(asf_params_import(im.rewind(size), ASF_ROLE_LISTENER, &out), 0);
    EXPECT_EQ(str(out.connect_info->identity.user), "alice");
    auto* got = static_cast<asf_login_args*>(out.connect_data->record);
    EXPECT_EQ(got->kind, ASF_CK_CONNECT);
    EXPECT_EQ(str(got->database), "stores");
    EXPECT_EQ(str(got->group), "g");
    // The server name was never set above, so this checks that an absent text inside the login
    // arguments stays absent.
    EXPECT_EQ(got->server, nullptr);
    ASSERT_EQ(out.env->count, count);
    if (count == 0) {
      EXPECT_EQ(out.env->names, nullptr);
    }
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(str(out.env->names[i]), "N" + std::to_string(i));
      EXPECT_EQ(str(out.env->values[i]), "v" + std::to_string(i));
    }
    asf_params wrong{};
    EXPECT_EQ(asf_params_import(im.rewind(size), ASF_ROLE_CLIENT, &wrong), ASF_E_NOMEM);
    free_params(&out);
    // A list that claims entries without arrays is not marshalled.
    char** names = in.env->names;
    in.env->names = nullptr;
    in.env->count = 2;
    EXPECT_EQ(asf_params_export(im.rewind(4096), ASF_ROLE_SERVER, &in), ASF_E_BADARG);
    // The bad list is refused before a byte is reserved. The rewind to 4096 matters, as the buffer
    // was still cut down to the image's size.
    EXPECT_EQ(im.mb->used, 0);
    // The real array and count go back first, because free_params needs them to release the list
    // built above.
    in.env->names = names;
    in.env->count = count;
    EXPECT_EQ(asf_params_export(im.mb, 4, &in), ASF_E_BADARG);
    free_params(&in);
  }
}

TEST(Marshal, PeerIdentity) {
  asf_peer_identity in{};
  in.client.thread_id = 77;
  in.client.host = dup("h1");
  in.client.computer = dup("H1");
  in.client.cwd = nullptr;
  in.client.uid = 1000;
  in.client.gid = 100;
  in.verified_uid = 1000;
  in.verified_text = dup("ok");
  image im;
  ASSERT_EQ(asf_peer_export(im.mb, &in), 0);
  int32_t size = im.mb->used;
  asf_peer_identity out{};
  ASSERT_EQ(asf_peer_import(im.rewind(size), &out), 0);
  EXPECT_EQ(out.client.thread_id, 77);
  EXPECT_EQ(str(out.client.host), "h1");
  EXPECT_EQ(str(out.client.computer), "H1");
  EXPECT_EQ(out.client.cwd, nullptr);
  EXPECT_EQ(str(out.verified_text), "ok");
  EXPECT_EQ(out.client.gid, 100);
  asf_peer_identity part{};
  EXPECT_EQ(asf_peer_import(im.rewind(size - 1), &part), ASF_E_NOMEM);
  // Both records live on the stack, so their texts are released one group at a time and the
  // records themselves are left alone.
  for (asf_peer_identity* p : {&in, &out}) {
    asf_client_info_free_texts(OSL_POOL_ASSOC, &p->client);
    osl_free(OSL_POOL_ASSOC, p->verified_text);
  }
  // The texts of this record are already freed, so the null buffer must be refused before the
  // record is looked at.
  EXPECT_EQ(asf_peer_export(nullptr, &in), ASF_E_BADARG);
}

TEST(Records, ServerEntryCopyAndFree) {
  asf_server_entry e{};
  std::strcpy(e.server_type, "vq");
  e.server = dup("qvlocal");
  e.database = dup("");
  e.address = {1, dup("127.0.0.1|9088|soctcp")};
  e.identity.password = dup("pw");
  e.options.csm = nullptr;
  // The copy must own its texts: its server pointer differs from the source's, which lets the two
  // be freed independently below.
  asf_server_entry* c = asf_server_entry_copy(OSL_POOL_ASSOC, &e);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->server, e.server);
  EXPECT_STREQ(c->address.text, "127.0.0.1|9088|soctcp");
  EXPECT_STREQ(c->server_type, "vq");
  EXPECT_EQ(c->options.csm, nullptr);
  asf_server_entry_free(OSL_POOL_ASSOC, c, 1);
  // The last argument tells whether the entry itself is freed: 1 for the copy, which came from the
  // pool, and 0 for this one on the stack, whose pointers are cleared instead.
  asf_server_entry_free(OSL_POOL_ASSOC, &e, 0);
  EXPECT_EQ(e.server, nullptr);
  EXPECT_EQ(asf_server_list_free(OSL_POOL_ASSOC, nullptr), 0);
}

}  // namespace
