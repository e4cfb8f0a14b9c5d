// The process-wide character-class and case tables.
#include <locale.h>

#include <cctype>

#include "oslib/oslib.h"

namespace {

// ctype is shifted by one: the class of c is at c + 1, and slot 0, for an index of -1 such as EOF,
// stays 0. The case tables are indexed by c itself.
struct char_tables {
  unsigned char ctype[257];
  unsigned char lower[256];
  unsigned char upper[256];
};

// The tests rely on their order: controls up to 0x08 have left before the 0x0D test, so that one
// catches only 0x09 to 0x0D.
constexpr unsigned char fixed_class(int c) {
  if (c <= 0x08 || (c >= 0x0E && c <= 0x1F) || c == 0x7F) return NLS_CNTRL;
  if (c <= 0x0D) return NLS_CNTRL | NLS_SPACE;
  if (c == 0x20) return NLS_BLANK | NLS_SPACE;
  if (c >= 0x30 && c <= 0x39) return NLS_DIGIT;
  if (c >= 0x41 && c <= 0x46) return NLS_XDIGIT | NLS_UPPER;
  if (c >= 0x47 && c <= 0x5A) return NLS_UPPER;
  if (c >= 0x61 && c <= 0x66) return NLS_XDIGIT | NLS_LOWER;
  if (c >= 0x67 && c <= 0x7A) return NLS_LOWER;
  if (c >= 0x80 && c <= 0xAD) return NLS_LOWER;
  return NLS_PUNCT;  // 0x21-0x2F, 0x3A-0x40, 0x5B-0x60, 0x7B-0x7E, 0xAE-0xFF
}

constexpr char_tables fixed_tables() {
  char_tables t{};
  t.ctype[0] = 0;
  for (int c = 0; c < 256; ++c) {
    t.ctype[c + 1] = fixed_class(c);
    // Only ASCII letters change case here, by the fixed distance of 32; bytes from 0x80 map to
    // themselves.
    t.lower[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    t.upper[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  return t;
}

// Filled at compile time, so the tables can be used before any initialization has run.
constinit char_tables g_tables = fixed_tables();

// Kept per thread although g_tables is shared, so each thread's first env_nls_tables_init does the
// setup again.
thread_local bool tls_prepared = false;

}  // namespace

// The pointers are fixed but the bytes are not: a rebuild shows through them at once.
unsigned char* const nls_ctype_table = g_tables.ctype;
unsigned char* const nls_lower_table = g_tables.lower;
unsigned char* const nls_upper_table = g_tables.upper;

// Rebuilds all three tables from the locale named by the environment. If that locale cannot be
// loaded it returns -1 with the tables untouched.
int env_nls_ctype_build() {
  // A private locale object: the process's own locale is left as it is.
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return -1;
  g_tables.ctype[0] = 0;
  for (int c = 0; c < 256; ++c) {
    unsigned char cls = 0;
    if (isupper_l(c, loc)) cls |= NLS_UPPER;
    if (islower_l(c, loc)) cls |= NLS_LOWER;
    if (isdigit_l(c, loc)) cls |= NLS_DIGIT;
    if (isspace_l(c, loc)) cls |= NLS_SPACE;
    if (ispunct_l(c, loc)) cls |= NLS_PUNCT;
    if (iscntrl_l(c, loc)) cls |= NLS_CNTRL;
    if (isxdigit_l(c, loc)) cls |= NLS_XDIGIT;
    if (isprint_l(c, loc)) cls |= NLS_BLANK;
    g_tables.ctype[c + 1] = cls;
    g_tables.lower[c] = static_cast<unsigned char>(tolower_l(c, loc));
    g_tables.upper[c] = static_cast<unsigned char>(toupper_l(c, loc));
  }
  freelocale(loc);
  return 0;
}

int env_nls_tables_init() {
  if (tls_prepared) return 0;
  if (os_context_get() == nullptr) return -1;
  if (env_dbnls_mode() != 0) {
    if (env_nls_ctype_build() != 0) return -1;
  } else {
    // Only the classes of 0x80 to 0xFF are rewritten; the ASCII classes and the case tables are
    // not touched.
    for (int c = 0x80; c < 256; ++c) g_tables.ctype[c + 1] = fixed_class(c);
  }
  // Set only after success, so a thread whose setup failed tries again on its next call.
  tls_prepared = true;
  return 0;
}
