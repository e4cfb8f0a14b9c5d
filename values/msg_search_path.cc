// The search path of the message files: eleven candidates under the install
// directory, by language, message directory and locale, then the fixed ones.
#include "values/msg_search_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "locale/zm.h"
#include "platform/platform.h"
#include "values/values_testing.h"

namespace {

enum { max_path = 127, max_dir_and_name = 101, max_value = 127 };

values_test_access_fn access_test = nullptr;

// Whether a candidate is a readable file.
bool readable(const char* path) {
  if (access_test) return access_test(path);
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path, R_OK) == 0;
}

// The message directory "ll_tt\hhhh" of a locale specifier into out (at least
// 11 bytes): 0, or -1 for a specifier it cannot use.
int locale_msgdir(const char* spec, char* out) {
  if (!spec || std::strlen(spec) > 285) return -1;
  int32_t slot = 0;
  return _zm_lc_spec2msg_dname(&slot, spec, out, nullptr, nullptr) == 0 ? 0 : -1;
}

const char* language(msg_state& st) {
  if (!st.lang_read) {
    const char* v = qvn_getenv("DBLANG");
    if (!v && env_dbnls_mode() != 0) v = qvn_getenv("LANG");
    st.lang_set = v && std::strlen(v) <= max_value;
    st.lang = st.lang_set ? v : "";
    // A value too long is read again at the next search.
    st.lang_read = !v || st.lang_set;
  }
  return st.lang_set ? st.lang.c_str() : nullptr;
}

// "msg/<message directory of spec>/": false when the spec has none.
bool msgdir_part(const char* spec, std::string& part) {
  char dname[16] = {};
  if (locale_msgdir(spec, dname) != 0) return false;
  part = "msg/" + pw_host_path(dname) + "/";
  return true;
}

// Tries dir + middle + name; true when it is a readable file (left in st.path).
bool try_candidate(msg_state& st, const std::string& dir, const std::string& middle,
                   const char* name) {
  std::string path = dir + middle + name;
  if (path.size() > max_path) return false;
  if (!readable(path.c_str())) return false;
  std::memcpy(st.path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

void values_test_set_msg_access(values_test_access_fn fn) { access_test = fn; }

const char* msg_search(msg_state& st, const char* name, const char* locale_name) {
  if (!st.dir_read) {
    const char* d = qvn_getenv("QUORVANEDIR");
    st.install_dir = d ? d : "";
    st.dir_read = true;
  }
  st.path[0] = '\0';
  if (st.install_dir.size() + std::strlen(name) > max_dir_and_name) return nullptr;
  std::string dir = st.install_dir;
  if (!dir.empty() && dir.back() != '/') dir += '/';

  const char* lang = nullptr;
  const char* loc;
  if (locale_name) {
    loc = locale_name;
    st.lang_read = false;  // read again at the next search
  } else {
    lang = language(st);
    loc = qvn_getenv("CLIENT_LOCALE");
  }
  if (loc && std::strlen(loc) > max_value) loc = nullptr;

  std::string by_lang_msg = lang ? std::string("msg/") + lang + "/" : "";
  std::string by_lang = lang ? std::string(lang) + "/" : "";
  std::string part;
  bool ok = try_candidate(st, dir, by_lang_msg, name) || try_candidate(st, dir, by_lang, name);
  if (!ok) {
    if (!lang)
      ok = try_candidate(st, dir, "", name);
    else if (msgdir_part(lang, part))
      ok = try_candidate(st, dir, part, name);
  }
  if (!ok) {
    if (!loc)
      ok = try_candidate(st, dir, "", name);
    else if (msgdir_part(loc, part))
      ok = try_candidate(st, dir, part, name);
  }
  if (!ok) ok = try_candidate(st, dir, loc ? std::string("msg/") + loc + "/" : "", name);
  if (!ok)
    ok = try_candidate(st, dir, by_lang_msg, name) || try_candidate(st, dir, by_lang, name) ||
         try_candidate(st, dir, "msg/en_us/0333/", name) ||
         try_candidate(st, dir, "msg/en_US.8859-1/", name) ||
         try_candidate(st, dir, "msg/", name) || try_candidate(st, dir, "msg/english/", name);
  if (!ok) st.path[0] = '\0';
  return st.path;
}
