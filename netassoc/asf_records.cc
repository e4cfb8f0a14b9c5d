// Freeing and copying the parameter records.
#include "netassoc/asf_records.h"

#include <cstring>

#include "netassoc/asf_login.h"

// The length is taken before the first byte is cleared, because strlen on a partly wiped text
// would stop early. Only the bytes before the terminator are overwritten, and the block stays
// allocated.
void asf_wipe(char* text) {
  if (text == nullptr) return;
  std::size_t n = std::strlen(text);
  // Volatile writes must be carried out even though the text is freed right after and not read
  // again; the optimizer could drop plain ones.
  volatile char* p = text;
  for (std::size_t i = 0; i < n; ++i) p[i] = 0;
}

namespace {

void free_text(int pool, char* t) {
  if (t) osl_free(pool, t);
}

// The wipe has to come first, since the block is no longer ours once it is back in the pool. A
// null text passes through both steps.
void free_secret(int pool, char* t) {
  asf_wipe(t);
  free_text(pool, t);
}

}  // namespace

// free_entry is nonzero when the record is a pool block of its own and 0 when it lies inside a
// larger one. The text pointers are nulled, so a second call with 0 on the same entry frees
// nothing twice.
int asf_server_entry_free(int pool, asf_server_entry* e, int free_entry) {
  if (e == nullptr) return 0;
  free_text(pool, e->server);
  free_text(pool, e->database);
  free_text(pool, e->address.text);
  free_text(pool, e->identity.user);
  free_secret(pool, e->identity.password);
  free_text(pool, e->options.csm);
  e->server = e->database = e->address.text = e->identity.user = e->identity.password = nullptr;
  e->options.csm = nullptr;
  if (free_entry) osl_free(pool, e);
  return 0;
}

int asf_server_list_free(int pool, asf_server_list* list) {
  if (list == nullptr) return 0;
  // The entries are part of the list block, so only their texts are freed here. The second bound
  // stops the walk at ASF_MAX_SERVERS even if count is larger.
  for (int32_t i = 0; i < list->count && i < ASF_MAX_SERVERS; ++i)
    asf_server_entry_free(pool, &list->entries[i], 0);
  osl_free(pool, list);
  return 0;
}

// Deep copy: the assignment takes over the plain fields, then the text pointers are replaced by
// duplicates from the pool, so that source and copy can be freed independently.
asf_server_entry* asf_server_entry_copy(int pool, const asf_server_entry* e) {
  if (e == nullptr) return nullptr;
  auto* c = static_cast<asf_server_entry*>(osl_alloc(pool, sizeof(asf_server_entry)));
  if (c == nullptr) return nullptr;
  *c = *e;
  c->server = asf_strdup(pool, e->server);
  c->database = asf_strdup(pool, e->database);
  c->address.text = asf_strdup(pool, e->address.text);
  c->identity.user = asf_strdup(pool, e->identity.user);
  c->identity.password = asf_strdup(pool, e->identity.password);
  c->options.csm = asf_strdup(pool, e->options.csm);
  // A null duplicate counts as a failure only where the source had a text. The partial copy is
  // then freed whole, which skips the null texts and wipes a copied password.
  if ((e->server && !c->server) || (e->database && !c->database) ||
      (e->address.text && !c->address.text) || (e->identity.user && !c->identity.user) ||
      (e->identity.password && !c->identity.password) || (e->options.csm && !c->options.csm)) {
    asf_server_entry_free(pool, c, 1);
    return nullptr;
  }
  return c;
}

int asf_connect_info_free(int pool, asf_connect_info* ci) {
  if (ci == nullptr) return 0;
  free_text(pool, ci->version);
  free_text(pool, ci->installation);
  free_text(pool, ci->protocol);
  free_text(pool, ci->identity.user);
  free_secret(pool, ci->identity.password);
  osl_free(pool, ci);
  return 0;
}

int asf_login_args_free(int pool, asf_connect_data* cd) {
  if (cd == nullptr) return 0;
  auto* a = static_cast<asf_login_args*>(cd->record);
  if (a) {
    free_text(pool, a->server);
    free_text(pool, a->database);
    free_text(pool, a->location);
    free_text(pool, a->option_value);
    free_text(pool, a->group2);
    free_text(pool, a->group);
    osl_free(pool, a);
  }
  osl_free(pool, cd);
  return 0;
}

int asf_connect_response_free(int pool, asf_connect_data* cd) {
  if (cd == nullptr) return 0;
  auto* r = static_cast<asf_connect_response*>(cd->record);
  if (r) {
    if (r->names) {
      for (int32_t i = 0; r->names->names && i < r->names->count; ++i)
        free_text(pool, r->names->names[i]);
      // The pointer array goes after the texts it points to; free_text is used for its null test.
      free_text(pool, reinterpret_cast<char*>(r->names->names));
      osl_free(pool, r->names);
    }
    if (r->messages) {
      for (int32_t i = 0; i < r->message_count; ++i) free_text(pool, r->messages[i].text);
      osl_free(pool, r->messages);
    }
    osl_free(pool, r);
  }
  osl_free(pool, cd);
  return 0;
}

// The kind decides how record is cast, and the casts are unchecked, so kind must match what record
// really points to.
int asf_connect_data_free(int pool, asf_connect_data* cd) {
  if (cd == nullptr) return 0;
  switch (cd->kind) {
    case ASF_CD_ARGS:
      return asf_login_args_free(pool, cd);
    case ASF_CD_RESPONSE:
      return asf_connect_response_free(pool, cd);
    default: {
      auto* o = static_cast<asf_opaque*>(cd->record);
      if (o) {
        if (o->bytes) osl_free(pool, o->bytes);
        osl_free(pool, o);
      }
      osl_free(pool, cd);
      return 0;
    }
  }
}

int asf_env_list_free(int pool, sqli_env_list* env) {
  if (env == nullptr) return 0;
  // Either array may be null, so a list that was only partly built can be freed too.
  for (int32_t i = 0; i < env->count; ++i) {
    if (env->names) free_text(pool, env->names[i]);
    if (env->values) free_text(pool, env->values[i]);
  }
  if (env->names) osl_free(pool, env->names);
  if (env->values) osl_free(pool, env->values);
  osl_free(pool, env);
  return 0;
}

int asf_client_info_free_texts(int pool, asf_client_info* ci) {
  if (ci == nullptr) return 0;
  free_text(pool, ci->host);
  free_text(pool, ci->computer);
  free_text(pool, ci->cwd);
  ci->host = ci->computer = ci->cwd = nullptr;
  return 0;
}

// The old text pointers are overwritten, not freed; release them with asf_client_info_free_texts
// first if the record owns any.
void asf_client_info_defaults(asf_client_info* ident) {
  if (ident == nullptr) return;
  *ident = asf_client_info{};
  ident->thread_id = -1;
  ident->word2 = -1;
  ident->uid = -1;
  ident->gid = -1;
}

void asf_data_repr_set(asf_data_repr* repr, int32_t float_format) {
  if (repr == nullptr) return;
  repr->sizes[0] = repr->sizes[1] = repr->sizes[2] = 16;
  repr->float_format = float_format;
  repr->float_format_copy = float_format;
  repr->zero = 0;
}
