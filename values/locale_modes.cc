// The three start-up modes: client (1), fixed (2) and database (4).
#include <cstring>
#include <string>

#include "values/locale_startup_internal.h"

namespace {

constexpr const char* default_locale = "en_US.819";

// These index locale_category_names, locale_keywords and lc_variables alike, so the order must
// stay the same in all of them.
enum { CTYPE, COLLATE, NUMERIC, MONETARY, TIME, MESSAGES };

// The LC_* variable of each category (MESSAGES takes CTYPE's).
const char* const lc_variables[6] = {"LC_CTYPE",    "LC_COLLATE", "LC_NUMERIC",
                                     "LC_MONETARY", "LC_TIME",    "LC_CTYPE"};

// The names from the LC_* variables; "0" for an unset one.
void names_from_lc_variables() {
  for (int i = 0; i < 6; ++i) locale_set_name(i, locale_getenv(lc_variables[i]));
}

// Writes entries such as "ZM_CTYPE = en_US.819 ; ", the form that category_value in the loader
// takes apart again.
std::string long_spec_from_names() {
  std::string spec;
  for (int i = 0; i < 6; ++i)
    spec += std::string(locale_keywords[i]) + " = " + locale_category_names[i] + " ; ";
  return spec;
}

// The exact code is dropped here because locale_init takes the reported error from the locale
// status, not from the mode's return value.
int start_dates() { return date_formats_init() != 0 ? -1 : 0; }

// Pieces of a specifier's locale file name.
struct spec_pieces {
  char ll_tt[8] = "";
  char codeset[8] = "";
  char modifier[8] = "";
};

bool pieces_of(const char* spec, spec_pieces& p) {
  char fname[LOCALE_SPEC_MAX + 64];
  int32_t slot = 0;
  if (spec == nullptr || std::strlen(spec) > LOCALE_SPEC_MAX) return false;
  return _zm_lc_spec2lc_fname(&slot, spec, fname, nullptr, nullptr) == 0 &&
         _zm_lc_fname2lc_pieces(&slot, fname, p.ll_tt, p.codeset, p.modifier) == 0;
}

// Joins pieces that may come from different locales; when the library cannot make a specifier of
// them, the fallback is used as it stands.
std::string spec_from_pieces(const char* ll_tt, const char* codeset, const char* modifier,
                             const char* fallback) {
  char out[64];
  int32_t slot = 0;
  if (_zm_lc_pieces2lc_spec(&slot, ll_tt, codeset, modifier, out) != 0) return fallback;
  return out;
}

// Whether two specifiers name the same locale.
bool same_locale(const char* a, const char* b) {
  // Comparing pieces lets two spellings of one locale match, as en_US.8859-1 and en_US.819 do. The
  // plain text decides only when either one cannot be parsed.
  spec_pieces pa, pb;
  if (pieces_of(a, pa) && pieces_of(b, pb))
    return std::strcmp(pa.ll_tt, pb.ll_tt) == 0 && std::strcmp(pa.codeset, pb.codeset) == 0 &&
           std::strcmp(pa.modifier, pb.modifier) == 0;
  return std::strcmp(a, b) == 0;
}

bool names_equal(int a, int b) {
  return std::strcmp(locale_category_names[a], locale_category_names[b]) == 0;
}

bool all_names_equal() {
  for (int i = 1; i < 6; ++i)
    if (!names_equal(0, i)) return false;
  return true;
}

// The specifier of the database mode from the six names.
std::string locale_spec_for_db(const char* client, bool dbnls_on) {
  const char* ctype = locale_category_names[CTYPE];
  bool all_equal = all_names_equal();
  bool ctype_is_collate = names_equal(CTYPE, COLLATE);
  bool client_is_ctype = client != nullptr && same_locale(client, ctype);
  // One short name is enough when all six agree, or when CTYPE and COLLATE agree and either DBNLS
  // is off or the client has the same locale. Otherwise a long specifier is built.
  if (all_equal || (ctype_is_collate && !dbnls_on) ||
      (client_is_ctype && (all_equal || ctype_is_collate)))
    return ctype;
  spec_pieces ctype_pieces;
  bool ctype_has_pieces = pieces_of(ctype, ctype_pieces);
  std::string spec = std::string(locale_keywords[CTYPE]) + " = " + ctype + " ; " +
                     locale_keywords[COLLATE] + " = " + locale_category_names[COLLATE] + " ; ";
  // CTYPE and COLLATE stay the database's; the other four may follow the client or their own names
  // but take CTYPE's code set, so that one locale does not mix code sets. A de_DE client in UTF-8
  // over en_US.819 thus asks for de_DE in the code set of 819. A client equal to CTYPE leaves
  // CTYPE's name in place.
  for (int i = NUMERIC; i <= MESSAGES; ++i) {
    std::string value = ctype;
    if (client != nullptr && !client_is_ctype) {
      spec_pieces cp;
      value = pieces_of(client, cp) && ctype_has_pieces
                  ? spec_from_pieces(cp.ll_tt, ctype_pieces.codeset, cp.modifier, client)
                  : std::string(client);
    } else if (dbnls_on && client == nullptr) {
      // With DBNLS on and no client locale, each category keeps its own language and modifier.
      value = locale_category_names[i];
      spec_pieces own;
      if (ctype_has_pieces && pieces_of(value.c_str(), own))
        value = spec_from_pieces(own.ll_tt, ctype_pieces.codeset, own.modifier, value.c_str());
    }
    spec += std::string(locale_keywords[i]) + " = " + value + " ; ";
  }
  return spec;
}

}  // namespace

// The locale comes from CLIENT_LOCALE, else from the LC_* variables when DBNLS is 1 or 2, else
// from the default. After the load the names are made canonical, the environment is filled in, and
// the converters and dates start. A nonzero return leaves its cause in the locale status.
int locale_init_client() {
  int32_t slot = 0;
  _zm_cache_registry(&slot, nullptr);
  int dbnls = env_dbnls_mode();
  const char* client = locale_getenv("CLIENT_LOCALE");
  // Copied because the environment is written further down, while the text is still needed for the
  // load and the names.
  std::string client_spec = client ? client : "";
  zm_locale* loc = nullptr;
  int loaded[6] = {0, 0, 0, 0, 0, 0};
  if (client != nullptr) {
    if (locale_load(&loc, client_spec.c_str(), loaded) != 0) return -1;
    locale_set_all_names(client_spec.c_str());
  } else if (dbnls == 1 || dbnls == 2) {
    names_from_lc_variables();
    // locale_set_name stores "0" for an unset variable, so this detects a missing LC_CTYPE, the
    // one LC_* variable this mode insists on.
    if (locale_category_names[CTYPE][0] == '0') {
      lib_set_locale_status(LOCALE_E_DBNLS_NAME);
      return -1;
    }
    if (locale_load(&loc, long_spec_from_names().c_str(), loaded) != 0) return -1;
  } else {
    if (locale_load(&loc, default_locale, loaded) != 0) return -1;
    locale_set_all_names(default_locale);
    client_locale = loc;  // kept for release when the environment fails
    if (int rc = locale_putenv("CLIENT_LOCALE", "en_US.8859-1"); rc != 0) return rc;
  }
  // Stored before the remaining steps, so that if one of them fails the next attempt can release
  // the locale.
  client_locale = loc;
  locale_canonical_names(loaded);
  if (client != nullptr && (dbnls == 1 || dbnls == 2)) {
    // MESSAGES is left out because its entry in lc_variables is LC_CTYPE again; writing it would
    // replace the CTYPE name.
    const int order[5] = {CTYPE, COLLATE, NUMERIC, MONETARY, TIME};
    for (int i : order)
      if (int rc = locale_putenv(lc_variables[i], locale_category_names[i]); rc != 0) return rc;
  }
  // Taken after locale_canonical_names, so the converters and DB_LOCALE get the canonical
  // spelling.
  std::string ctype = locale_category_names[CTYPE];
  const char* db = locale_getenv("DB_LOCALE");
  std::string db_spec = db ? db : ctype;
  if (db == nullptr && client != nullptr && dbnls == 0)
    if (int rc = locale_putenv("DB_LOCALE", ctype.c_str()); rc != 0) return rc;
  // Both globals point to one object here; locale_release_objects compares them so that it is
  // unloaded once.
  file_locale = client_locale;
  locale_dbnls_mode = dbnls;
  // The last two names, for the server pair, are the same, so only the database and client names
  // can call for a conversion.
  if (locale_load_converters(db_spec.c_str(), ctype.c_str(), ctype.c_str(), ctype.c_str()) != 0)
    return -1;
  return start_dates();
}

// Ignores CLIENT_LOCALE and DB_LOCALE: the client locale is the default and file_locale follows
// SERVER_LOCALE. The two are separate objects even when both names are the default, and each is
// unloaded on release.
int locale_init_fixed() {
  zm_locale* loc = nullptr;
  int loaded[6] = {0, 0, 0, 0, 0, 0};
  if (locale_load(&loc, default_locale, loaded) != 0) return -1;
  client_locale = loc;
  locale_set_all_names(default_locale);
  const char* server = locale_getenv("SERVER_LOCALE");
  std::string server_spec = server ? server : default_locale;
  zm_locale* files = nullptr;
  if (locale_load(&files, server_spec.c_str(), loaded) != 0) return -1;
  file_locale = files;
  if (server == nullptr) env_add_value("SERVER_LOCALE", default_locale);
  // The null pair stands for client and database, which this mode does not use; only the server
  // and default names are given.
  if (locale_load_converters(nullptr, nullptr, server_spec.c_str(), default_locale) != 0) return -1;
  return start_dates();
}

// The six names come from DB_LOCALE, else the LC_* variables when DBNLS is on, else DBCODESET,
// else the default. locale_spec_for_db reduces them to one specifier, and client and file locale
// share the loaded object.
int locale_init_db() {
  int dbnls = env_dbnls_mode();
  bool dbnls_on = dbnls == 1 || dbnls == 2;
  // A DBNLS of 0 is recorded as 2 here, whereas client mode records the value unchanged.
  locale_dbnls_mode = dbnls == 1 ? 1 : 2;
  const char* db = locale_getenv("DB_LOCALE");
  const char* client = locale_getenv("CLIENT_LOCALE");
  std::string client_spec = client ? client : "";
  if (db != nullptr) {
    locale_set_all_names(db);
    // Without a client locale, LC_NUMERIC, LC_MONETARY and LC_TIME may override DB_LOCALE; CTYPE,
    // COLLATE and MESSAGES keep the database's name.
    if (dbnls_on && client == nullptr)
      for (int i : {NUMERIC, MONETARY, TIME})
        if (const char* v = locale_getenv(lc_variables[i])) locale_set_name(i, v);
  } else if (dbnls_on) {
    names_from_lc_variables();
  } else if (const char* codeset = locale_getenv("DBCODESET")) {
    const char* name = dbcodeset_to_locale(codeset);
    locale_set_all_names(name ? name : default_locale);
  } else {
    locale_set_all_names(default_locale);
  }
  std::string spec = locale_spec_for_db(client ? client_spec.c_str() : nullptr, dbnls_on);
  zm_locale* loc = nullptr;
  int loaded[6] = {0, 0, 0, 0, 0, 0};
  if (locale_load(&loc, spec.c_str(), loaded) != 0) return -1;
  client_locale = loc;
  file_locale = loc;
  // Runs after the specifier was built from the names as given; the converters below then use the
  // canonical CTYPE.
  locale_canonical_names(loaded);
  const char* connect = locale_getenv("DBCONNECT");
  if (connect != nullptr && std::strcmp(connect, "3") == 0)
    if (int rc = locale_putenv("DBCONNECT", "1"); rc != 0) return rc;
  const char* server = locale_getenv("SERVER_LOCALE");
  std::string server_spec = server ? server : "";
  if (locale_load_converters(nullptr, nullptr, server ? server_spec.c_str() : nullptr,
                             locale_category_names[CTYPE]) != 0)
    return -1;
  return start_dates();
}

// The match is exact and case-sensitive: "sjis" gives ja_JP.sjis but "SJIS" gives null, for which
// the caller falls back to the default. The result is a string literal, so the caller must not
// free it.
const char* dbcodeset_to_locale(const char* name) {
  struct row {
    const char* codeset;
    const char* locale;
  };
  static const row table[] = {
      {"ascii", "en_US.8859-1"}, {"gb", "zh_CN.gb"},       {"ksc1", "ko_KR.ksc"},
      {"ksc", "ko_KR.ksc"},      {"big5", "zh_TW.big5"},   {"sbig5", "zh_TW.sbig5"},
      {"ccdc", "zh_TW.ccdc"},    {"cccii", "zh_TW.cccii"}, {"8859-1", "en_US.8859-1"},
      {"gb2312", "zh_CN.gb"},    {"ks5601", "ko_KR.ksc"},  {"jis208", "ja_JP.ujis"},
      {"sjis208", "ja_JP.sjis"}, {"sjis", "ja_JP.sjis"},   {"ujis", "ja_JP.ujis"},
  };
  if (name == nullptr) return nullptr;
  for (const row& r : table)
    if (std::strcmp(r.codeset, name) == 0) return r.locale;
  return nullptr;
}
