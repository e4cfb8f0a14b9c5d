// The four code-set conversion objects of the start-up.
#include "values/locale_startup_internal.h"

namespace {

// A null spec counts as unknown, so callers may pass one unchecked; the number found is dropped.
bool codeset_known(const char* spec) {
  int32_t slot = 0;
  return spec != nullptr && _zm_lc_spec2cs_num(&slot, spec, nullptr) != ZM_CS_FAILURE;
}

// Takes the slot by reference and nulls it, so a second release does nothing.
void release(zm_cv*& cv) {
  if (cv) _zm_cv_unload(cv);
  cv = nullptr;
}

// Loads one conversion into slot: 0, or the record's error number.
int32_t load_one(zm_cv*& slot, const char* from, const char* to) {
  // Success may come without an object, as between equal code sets; the slot is then null and the
  // result still 0.
  zm_cv* cv = nullptr;
  if (_zm_cv_load(&cv, to, from, nullptr, nullptr) >= 0) {
    slot = cv;
    return 0;
  }
  // The error must be read before the release, as it lives in the object.
  int32_t error = cv ? cv->error : ZM_E_NOMEM;
  release(cv);
  // Never 0, so a failed load cannot pass for success.
  return error != 0 ? error : ZM_E_NOFILE;
}

// Loads a pair; the first failure's error number, else 0.
int32_t load_pair(zm_cv*& forward, zm_cv*& backward, const char* a, const char* b) {
  // A failed forward load skips the backward one; a failed backward load leaves the forward object
  // in its slot.
  if (int32_t e = load_one(forward, a, b); e != 0) return e;
  return load_one(backward, b, a);
}

}  // namespace

int locale_load_converters(const char* db_spec, const char* client_db_spec, const char* server_spec,
                           const char* client_server_spec) {
  // Frees what an earlier call loaded before the slots are filled again.
  release(conv_client_to_db);
  release(conv_db_to_client);
  release(conv_client_to_server);
  release(conv_server_to_client);
  int32_t error = 0;
  if (db_spec != nullptr && codeset_known(db_spec) && codeset_known(client_db_spec))
    error = load_pair(conv_client_to_db, conv_db_to_client, client_db_spec, db_spec);
  if (error == 0 && codeset_known(server_spec) && codeset_known(client_server_spec)) {
    int32_t e =
        load_pair(conv_client_to_server, conv_server_to_client, client_server_spec, server_spec);
    // Without a db_spec, a failure of the server pair is dropped and the call returns 0.
    if (db_spec != nullptr) error = e;
  }
  if (error != 0 && db_spec != nullptr)
    return lib_set_locale_status(error == ZM_E_NOMEM ? LOCALE_E_NOMEM : LOCALE_E_CONVERSION_FILE);
  return 0;
}
