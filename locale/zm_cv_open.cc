// Opening, using and closing conversion objects.
#include <cmath>
#include <cstring>
#include <string>

#include "locale/zm_cv_internal.h"

namespace {
// Records handed back when no record of its own can be made.
zm_cv no_memory_record = {3, nullptr, 0,    0,  {},      0,       0,       0,       0, 0,
                          0, 0,       0.0f, {}, nullptr, nullptr, nullptr, nullptr, 0};
zm_cv cannot_open_record = {8, nullptr, 0,    0,  {},      0,       0,       0,       0, 0,
                            0, 0,       0.0f, {}, nullptr, nullptr, nullptr, nullptr, 0};
zm_cv no_codeset_record = {7, nullptr, 0,    0,  {},      0,       0,       0,       0, 0,
                           0, 0,       0.0f, {}, nullptr, nullptr, nullptr, nullptr, 0};

// The error is stored again each time because _zm_cv_mconv may have overwritten it in a shared
// record. Codes other than ZM_E_NOMEM and ZM_E_CUT use the cannot-open record.
zm_cv* static_record(int32_t error) {
  zm_cv* r = error == ZM_E_NOMEM ? &no_memory_record
             : error == ZM_E_CUT ? &no_codeset_record
                                 : &cannot_open_record;
  r->error = error;
  return r;
}

// Compared by address, so that _zm_cv_unload does not free a static record.
bool is_static(const zm_cv* cv) {
  return cv == &no_memory_record || cv == &cannot_open_record || cv == &no_codeset_record;
}

// The zeroed memory matters: a null forward_table or converter is how _zm_cv_mconv recognizes a
// record that was not loaded.
zm_cv* new_record() {
  auto* cv = static_cast<zm_cv*>(zm_calloc(sizeof(zm_cv)));
  return cv;
}

// Reads the opened file into cv: 0 or -1.
int32_t load(FILE* f, zm_cv* cv) {
  if (f == nullptr) {
    cv->error = ZM_E_NOFILE;
    return -1;
  }
  // The file is closed whether or not the read succeeds. The converter can be chosen only
  // afterwards, since it depends on the lengths read.
  int32_t r = zm_cv_read(f, cv);
  __zm_ext_fclose(f);
  if (r != 0) return -1;
  zm_cv_choose_converter(cv);
  cv->error = ZM_E_NONE;
  zm_log_msg("CVO file loaded successfully.");
  return 0;
}

// The code-set part of a locale name: after the first '.', up to a blank,
// an '@' or the end.
std::string codeset_part(const char* name) {
  // de_de.819@euro gives 819; a name without a dot gives an empty string, which _zm_cv_open
  // refuses.
  const char* dot = name != nullptr ? strchr(name, '.') : nullptr;
  if (dot == nullptr) return "";
  return std::string(dot + 1, strcspn(dot + 1, " \t@"));
}
}  // namespace

extern "C" {

// The caller gets a record on failure too, to read the error from, and hands it to _zm_cv_unload
// in either case.
int32_t _zm_iconv_open1(zm_cv** cv_out, const char* file_name) {
  zm_cv* cv = new_record();
  if (cv == nullptr) {
    *cv_out = static_record(3);
    return -1;
  }
  *cv_out = cv;
  if (file_name == nullptr) {
    cv->error = ZM_E_NOFILE;
    return -1;
  }
  return load(zm_open_data_file(cv, file_name, "cv", "9"), cv);
}

int32_t _zm_iconv_open(zm_cv** cv_out, const char* target, const char* source) {
  // The 6 stands for the underscore, the four characters of .cvo and the terminator, so the file
  // name fits in 1024 bytes.
  if (target == nullptr || source == nullptr || strcmp(target, source) == 0 ||
      strlen(target) + strlen(source) + 6 > 1024) {
    *cv_out = static_record(8);
    return -1;
  }
  std::string name = std::string(source) + "_" + target + ".cvo";
  return _zm_iconv_open1(cv_out, name.c_str());
}

// Returns 1 with an open object, 0 with a null one when both code sets are the same and no
// conversion is needed, and -1 on failure.
int32_t _zm_cv_open(zm_cv** cv_out, const char* target_locale, const char* source_locale) {
  std::string a = codeset_part(target_locale), b = codeset_part(source_locale);
  if (a.empty() || b.empty()) {
    *cv_out = static_record(8);
    return -1;
  }
  if (a == b) {
    *cv_out = nullptr;
    return 0;
  }
  return _zm_iconv_open(cv_out, a.c_str(), b.c_str()) == 0 ? 1 : -1;
}

int32_t _zm_cv_load(zm_cv** cv_out, const char* target_spec, const char* source_spec,
                    const char* registry, const char* directory) {
  int32_t scratch = 0;
  // Both specs are turned into numbers before they are compared, so two names of one code set,
  // such as 819 and 8859-1, count as equal.
  int32_t a = _zm_lc_spec2cs_num(&scratch, target_spec, registry);
  int32_t b = _zm_lc_spec2cs_num(&scratch, source_spec, registry);
  if (a == ZM_CS_FAILURE || b == ZM_CS_FAILURE) {
    *cv_out = static_record(7);
    return -1;
  }
  if (a == b) {
    *cv_out = nullptr;
    return 0;
  }
  char name[1100];
  // Checked before the name is built: the longest directory allowed leaves 76 of the 1100 bytes
  // for the rest.
  if (directory != nullptr && strlen(directory) > 1024) {
    *cv_out = static_record(8);
    return -1;
  }
  // The source number comes first in the file name: from 437 to 819 is 01b50333.cvo, with both
  // numbers in hexadecimal.
  _zm_cs_nums2cv_fname(&scratch, b, a, name, directory);
  zm_cv* cv = new_record();
  if (cv == nullptr) {
    *cv_out = static_record(3);
    return -1;
  }
  *cv_out = cv;
  // With a directory, name is a path to open as it stands; without one, the data file search looks
  // for it.
  FILE* f =
      directory != nullptr ? zm_open_marked_path(cv, name) : zm_open_data_file(cv, name, "cv", "9");
  return load(f, cv) == 0 ? 1 : -1;
}

int32_t _zm_cv_unload(zm_cv* cv) {
  if (cv == nullptr) return -1;
  if (is_static(cv)) return 0;
  zm_table_free(cv->forward_table);
  zm_table_free(cv->shifted_table);
  zm_free(cv->direct_map);
  zm_free(cv);
  return 0;
}

int32_t _zm_cv_mconv(zm_cv* cv, zm_cv_state* state, const unsigned char** in, int32_t* inleft,
                     unsigned char** out, int32_t* outleft, int32_t* lossy) {
  // inleft and out may be null: the first means input ended by an end character, the second means
  // counting only.
  if (cv == nullptr || in == nullptr || *in == nullptr || outleft == nullptr || lossy == nullptr) {
    if (cv != nullptr) cv->error = ZM_E_NULL;
    return -1;
  }
  if (cv->forward_table == nullptr || cv->converter == nullptr) {
    cv->error = ZM_E_NOFILE;
    return -1;
  }
  if (cv->source_stateful == 0 && cv->target_stateful == 0)
    return cv->converter(cv, in, inleft, out, outleft, lossy);
  // Without a caller's state each call is a whole conversion: it starts in state 0 and returns
  // there at the end.
  zm_cv_state fresh = {1, 1, 0, 0};
  return zm_cv_stateful(cv, state != nullptr ? state : &fresh, in, inleft, out, outleft, lossy);
}

int32_t _zm_miconv(zm_cv* cv, const unsigned char** in, int32_t* inleft, unsigned char** out,
                   int32_t* outleft, int32_t* lossy) {
  return _zm_cv_mconv(cv, nullptr, in, inleft, out, outleft, lossy);
}

// The bytes needed are the drop in outleft: from 100 to 96 means 4. Too small a starting value
// fails as a full buffer would.
int32_t _zm_mconvlen(zm_cv* cv, zm_cv_state* state, const unsigned char** in, int32_t* inleft,
                     int32_t* outleft, int32_t* lossy) {
  return _zm_cv_mconv(cv, state, in, inleft, nullptr, outleft, lossy);
}

double _zm_iconv_expansion(zm_cv* cv) { return cv != nullptr ? cv->expansion : 1.0; }

// The factor is rounded up first, so 1.5 and n = 10 give 20. A null cv counts as factor 1.
int32_t _zm_cv_outbuflen(zm_cv* cv, int32_t n) {
  return static_cast<int32_t>(n * std::ceil(static_cast<double>(_zm_iconv_expansion(cv))));
}

}  // extern "C"
