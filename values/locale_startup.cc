// Locale start-up: runs a mode once per process, retried after a failure,
// and maps the locale status to the start-up's codes.
#include <cstring>

#include "values/locale_startup_internal.h"
#include "values/values_testing.h"

zm_locale* client_locale = nullptr;
zm_locale* file_locale = nullptr;
zm_cv* conv_client_to_db = nullptr;
zm_cv* conv_db_to_client = nullptr;
zm_cv* conv_client_to_server = nullptr;
zm_cv* conv_server_to_client = nullptr;
char locale_category_names[6][LOCALE_NAME_MAX + 1];
int locale_dbnls_mode = 0;

const char* const locale_keywords[6] = {"ZM_CTYPE",    "ZM_COLLATE", "ZM_NUMERIC",
                                        "ZM_MONETARY", "ZM_TIME",    "ZM_MESSAGES"};

namespace {

bool calls_installed = false;
uint16_t done_modes = 0;
bool init_busy = false;
uint16_t saved_mode = 1;
bool forced = false;
int forced_status = 0;

bool mode_done(int mode) { return (done_modes & (1u << mode)) != 0; }

}  // namespace

void values_test_force_locale_status(int code) {
  forced = true;
  forced_status = code;
}

int32_t locale_status_to_error() {
  int32_t s = lib_get_locale_status();
  int32_t e = s;
  // Negative: the library environment's statuses; positive: locale errors.
  if ((s >= -8 && s <= -3) || s == -1)
    e = LOCALE_E_ENVIRONMENT;
  else if (s == -2 || s == ZM_E_NOMEM)
    e = LOCALE_E_NOMEM;
  else if (s == ZM_E_NOFILE || s == ZM_E_BADARG || s == ZM_E_BADFILE || s == ZM_E_TABLE)
    e = LOCALE_E_CATEGORIES;
  else if (s == ZM_E_CODESETS || s == ZM_E_FILE_CODESET)
    e = LOCALE_E_CODESETS;
  return lib_set_locale_status(e);
}

int locale_init(int mode) {
  if (mode != 1 && mode != 2 && mode != 4) return lib_set_locale_status(LOCALE_E_MODE);
  // The library's calls go into the OS layer and the locale library once.
  if (!calls_installed) {
    values_install_upcalls();
    if (locale_hooks_install(mode) != 0) return lib_set_locale_status(LOCALE_E_CREATE);
    calls_installed = true;
  }
  if (mode_done(mode)) return 0;
  // Objects of an earlier failed attempt are not kept.
  if (done_modes == 0) locale_release_objects();
  init_busy = true;
  int rc = mode == 1 ? locale_init_client() : mode == 2 ? locale_init_fixed() : locale_init_db();
  if (rc != 0) {
    init_busy = false;
    int32_t e = locale_status_to_error();
    // A locale-library error without a code of its own (or none at all)
    // still reports a failure with a text.
    if (e >= 0) e = lib_set_locale_status(LOCALE_E_CATEGORIES);
    return e;
  }
  saved_mode = static_cast<uint16_t>(mode);
  done_modes = static_cast<uint16_t>(done_modes | (1u << mode));
  init_busy = false;
  lib_set_locale_status(0);
  return 0;
}

int locale_ensure_init() {
  if (forced) return forced_status;
  if (done_modes != 0 || init_busy) return 0;
  return locale_init(saved_mode);
}

void locale_set_name(int category_index, const char* name) {
  char* slot = locale_category_names[category_index];
  std::strncpy(slot, name ? name : "0", LOCALE_NAME_MAX);
  slot[LOCALE_NAME_MAX] = '\0';
}

void locale_set_all_names(const char* name) {
  for (int i = 0; i < 6; ++i) locale_set_name(i, name);
}

const char* locale_getenv(const char* name) { return qvn_getenv(name); }

int locale_putenv(const char* name, const char* value) {
  int rc = qvn_putenv(name, value);
  if (rc != 0) lib_set_locale_status(rc);
  return rc;
}

void locale_release_objects() {
  zm_cv** convs[] = {&conv_client_to_db, &conv_db_to_client, &conv_client_to_server,
                     &conv_server_to_client};
  for (zm_cv** c : convs) {
    if (*c) _zm_cv_unload(*c);
    *c = nullptr;
  }
  if (file_locale && file_locale != client_locale) _zm_lc_unload(file_locale);
  if (client_locale) _zm_lc_unload(client_locale);
  client_locale = nullptr;
  file_locale = nullptr;
}

void values_test_reset_locale() {
  locale_release_objects();
  done_modes = 0;
  init_busy = false;
  saved_mode = 1;
  forced = false;
  forced_status = 0;
  locale_dbnls_mode = 0;
  std::memset(locale_category_names, 0, sizeof locale_category_names);
}
