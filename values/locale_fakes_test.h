// Fakes of the locale library's loader and conversion objects for the
// start-up and conversion tests, and the environment each case starts from.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "values/locale_test_util.h"

namespace lctest {

// The loader: a locale "file" loads when its name is in `files`; every text
// given to setlocale is recorded.
struct fake_loader {
  std::set<std::string> files;
  std::vector<std::string> texts;
  int32_t forced_error = 0;  // stored after a successful load (12: code sets differ)
};
inline fake_loader* loader = nullptr;

inline bool file_present(const std::string& name) { return loader->files.count(name) != 0; }

// The category values of a text to set: one name, or the six long entries.
inline std::vector<std::string> values_of(const std::string& text) {
  if (text.find("ZM_CTYPE") == std::string::npos) return {text};
  std::vector<std::string> out;
  size_t pos = 0;
  while ((pos = text.find(" = ", pos)) != std::string::npos) {
    pos += 3;
    size_t end = text.find(' ', pos);
    out.push_back(text.substr(pos, end - pos));
  }
  return out;
}

inline char* fake_setlocale(zm_locale* loc, int32_t, const char* spec) {
  loader->texts.push_back(spec);
  for (const std::string& v : values_of(spec)) {
    if (!file_present(v)) {
      loc->error = 8;
      return nullptr;
    }
  }
  loc->error = loader->forced_error;
  return strdup("result");
}

// A conversion object: Latin-1 to UTF-8 (expansion 2) or back (1), with an
// optional byte turned into three bytes.
struct fake_cv {
  int32_t error;
  bool to_utf8;
  double expansion;
};
inline fake_cv latin1_to_utf8{0, true, 2.0};
inline fake_cv utf8_to_latin1{0, false, 1.0};

struct cv_log {
  std::vector<std::pair<std::string, std::string>> loads;
  int32_t fail_with = 0;  // error of every load that would give an object
};
inline cv_log* cvs = nullptr;

inline int32_t codeset_of(const char* spec) {
  int32_t slot = 0;
  return _zm_lc_spec2cs_num(&slot, spec, nullptr);
}

inline int32_t fake_cv_load(zm_cv** out, const char* from, const char* to) {
  cvs->loads.emplace_back(from, to);
  int32_t a = codeset_of(from), b = codeset_of(to);
  if (a == b) {
    *out = nullptr;
    return 0;
  }
  static int32_t failure_word;
  if (cvs->fail_with != 0) {
    failure_word = cvs->fail_with;
    *out = reinterpret_cast<zm_cv*>(&failure_word);
    return -1;
  }
  *out = reinterpret_cast<zm_cv*>(b == 57372 ? &latin1_to_utf8 : &utf8_to_latin1);
  return 1;
}

inline int32_t fake_cv_unload(zm_cv*) { return 0; }
inline bool fake_cv_owned(zm_cv* cv) {
  return cv == reinterpret_cast<zm_cv*>(&latin1_to_utf8) ||
         cv == reinterpret_cast<zm_cv*>(&utf8_to_latin1);
}

inline bool put(unsigned char*& out, int32_t& outleft, std::initializer_list<unsigned char> b) {
  if (static_cast<int32_t>(b.size()) > outleft) return false;
  for (unsigned char c : b) *out++ = c;
  outleft -= static_cast<int32_t>(b.size());
  return true;
}

// Latin-1 to UTF-8, where 0x80 becomes the three bytes E2 82 AC; UTF-8 of
// U+0000-U+00FF back to Latin-1. 0xFF in Latin-1 input is refused (error 1).
inline int32_t fake_convert(zm_cv* cv, const unsigned char** in, int32_t* inleft,
                            unsigned char** out, int32_t* outleft, int32_t* lossy) {
  fake_cv* f = reinterpret_cast<fake_cv*>(cv);
  *lossy = 0;
  for (;;) {
    if (inleft && *inleft <= 0) return 0;
    unsigned char c = **in;
    int consumed = 1;
    bool ok;
    if (f->to_utf8) {
      if (c == 0xFF) return f->error = 1, -1;
      if (c == 0x80)
        ok = put(*out, *outleft, {0xE2, 0x82, 0xAC});
      else if (c < 0x80)
        ok = put(*out, *outleft, {c});
      else
        ok = put(*out, *outleft,
                 {static_cast<unsigned char>(0xC0 | (c >> 6)),
                  static_cast<unsigned char>(0x80 | (c & 0x3F))});
    } else if (c < 0x80) {
      ok = put(*out, *outleft, {c});
    } else {
      if (inleft && *inleft < 2) return f->error = 7, -1;
      unsigned char d = (*in)[1];
      if ((c & 0xFE) != 0xC2 || (d & 0xC0) != 0x80) return f->error = 1, -1;
      ok = put(*out, *outleft, {static_cast<unsigned char>(((c & 3) << 6) | (d & 0x3F))});
      consumed = 2;
    }
    if (!ok) return f->error = 14, -1;
    *in += consumed;
    if (inleft) *inleft -= consumed;
    if (!inleft && c == 0) return 0;
  }
}

inline double fake_expansion(zm_cv* cv) { return reinterpret_cast<fake_cv*>(cv)->expansion; }

// Process environment of one case: the locale variables unset, restored at
// the end.
struct saved_environment {
  std::vector<std::pair<std::string, std::string>> saved;
  std::vector<std::string> unset_names;
  saved_environment() {
    static const char* const names[] = {
        "CLIENT_LOCALE", "DB_LOCALE",   "SERVER_LOCALE", "DBNLS",       "DBCODESET", "DBCONNECT",
        "LC_CTYPE",      "LC_COLLATE",  "LC_NUMERIC",    "LC_MONETARY", "LC_TIME",   "LANG",
        "DBLANG",        "LC_MESSAGES", "ZM_ALL",        "DBDATE",      "DBTODAY"};
    for (const char* n : names) {
      if (const char* v = std::getenv(n))
        saved.emplace_back(n, v);
      else
        unset_names.push_back(n);
      unsetenv(n);
    }
  }
  ~saved_environment() {
    for (auto& [n, v] : saved) setenv(n.c_str(), v.c_str(), 1);
    for (auto& n : unset_names) unsetenv(n.c_str());
  }
};

// Each case: a fresh start-up with the fakes, the usual start-up afterwards.
class fixture : public ::testing::Test {
 protected:
  saved_environment* env = nullptr;
  fake_loader files;
  cv_log conversions;

  void SetUp() override {
    locale_startup_reset();
    env = new saved_environment;
    loader = &files;
    cvs = &conversions;
    latin1_to_utf8.error = utf8_to_latin1.error = 0;
    locale_loader.setlocale = fake_setlocale;
    locale_cv = {fake_cv_load, fake_cv_unload, fake_convert, fake_expansion, fake_cv_owned};
    files.files = {"en_us\\0333.lco", "en_us\\e01c.lco"};
  }
  void TearDown() override {
    locale_startup_reset();
    locale_seams_reset();
    delete env;
    values_test_start_locale();
    loader = nullptr;
    cvs = nullptr;
  }
};

}  // namespace lctest
