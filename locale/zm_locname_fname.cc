// Specifiers to locale object, message directory and conversion file names.
#include <cstring>

#include "locale/zm_locname.h"

namespace {
// Turns a specifier into file names or a code set number. A leading keyword selects the long form,
// which long_walk reads entry by entry while it builds the output text; otherwise the text is read
// as one short specifier. The message directory name is then cut out of that finished file-name
// text, so both calls accept the same specifiers. Results are built in strings and reach the
// caller's buffer only after the reading has succeeded.
enum : size_t { kLongLimit = 285 };

// The long-form walk shared by the file-name and code-set calls. With
// separator_required every entry, the last included, ends with " ; ".
int32_t long_walk(void* error_slot, const char* p, std::string& out, const char* registry,
                  const char* directory, bool separator_required, int32_t* common) {
  bool seen[7] = {};
  int32_t length = 0;
  int32_t kind = zm_lc_long_keyword(p, &length);
  for (bool first = true;; first = false) {
    if (seen[kind]) return zm_locname_fail(error_slot);
    seen[kind] = true;
    if (zm_locname_read_entry_head(error_slot, &p, length, out) != 0) return -1;
    out += zm_dir_prefix(directory);
    int32_t number = 0;
    if (zm_locname_read_short(error_slot, &p, out, &number, registry) != 0) return -1;
    // All entries must resolve to the same code set number, so different names for one code set
    // are accepted.
    if (first)
      *common = number;
    else if (number != *common)
      return zm_locname_fail(error_slot);
    if (*p == '\0' && !separator_required) return 0;
    if (!zm_locname_sep(p)) return zm_locname_fail(error_slot);
    out += " ; ";
    p += 3;
    // A separator at the very end is accepted and stays in out.
    if (*p == '\0') return 0;
    kind = zm_lc_long_keyword(p, &length);
    if (kind == 0) return zm_locname_fail(error_slot);
  }
}

// The file-name text of a specifier (no output limit applied).
int32_t spec2fname(void* error_slot, const char* spec, std::string& out, const char* registry,
                   const char* directory) {
  if (spec == nullptr) return zm_locname_fail(error_slot);
  int32_t length = 0, common = 0;
  if (zm_lc_long_keyword(spec, &length) != 0)
    return long_walk(error_slot, spec, out, registry, directory, false, &common);
  // The short form gives a bare file name; directory is used only by the long form.
  const char* p = spec;
  int32_t number = 0;
  if (zm_locname_read_short(error_slot, &p, out, &number, registry) != 0) return -1;
  return *p == '\0' ? 0 : zm_locname_fail(error_slot);
}
}  // namespace

extern "C" {

int32_t _zm_lc_spec2lc_fname(void* error_slot, const char* spec, char* out, const char* registry,
                             const char* directory) {
  std::string text;
  if (spec2fname(error_slot, spec, text, registry, directory) != 0) return -1;
  return zm_locname_output(error_slot, text, out, kLongLimit);
}

int32_t _zm_lc_spec2cs_num(void* error_slot, const char* spec, const char* registry) {
  if (spec == nullptr) {
    zm_set_error(error_slot, ZM_E_CUT);
    return ZM_CS_FAILURE;
  }
  std::string scratch;
  int32_t length = 0, number = 0;
  if (zm_lc_long_keyword(spec, &length) != 0) {
    if (long_walk(error_slot, spec, scratch, registry, nullptr, true, &number) != 0)
      return ZM_CS_FAILURE;
    return number;
  }
  const char* p = spec;
  // Calls the reader directly because a syntax mismatch is not yet an error here: a text such as
  // 850 is then looked up whole as a code set name.
  if (zm_lc_spec2lc_fname_one(error_slot, &p, scratch, &number, registry) == ZM_SHORT_OK &&
      *p == '\0')
    return number;
  return _zm_cs_name2cs_num(error_slot, spec, registry);
}

int32_t _zm_lc_spec2msg_dname(void* error_slot, const char* spec, char* out, const char* registry,
                              const char* directory) {
  std::string text;
  if (spec2fname(error_slot, spec, text, registry, directory) != 0) return -1;
  size_t start = 0;
  int32_t length = 0;
  if (zm_lc_long_keyword(text.c_str(), &length) != 0) {
    // The walk accepts a long text without this entry, so its absence has to be checked here.
    size_t at = text.find("ZM_MESSAGES = ");
    if (at == std::string::npos) return zm_locname_fail(error_slot);
    start = at + strlen("ZM_MESSAGES = ");
    // The directory name is the file name's, not the directory prefix's.
    size_t mark = text.find('\xff', start);
    size_t end = text.find(" ; ", start);
    if (mark != std::string::npos && (end == std::string::npos || mark < end)) start = mark + 1;
  }
  if (out == nullptr) return zm_locname_fail(error_slot);
  // Ten characters cover ll_tt, the backslash and four hex digits: en_us\0352euro.lco gives
  // en_us\0352. Clearing 11 bytes first supplies the terminator.
  std::string name = text.substr(start, 10);
  memset(out, 0, 11);
  memcpy(out, name.data(), name.size());
  return 0;
}

// For 850 and 1208 the name is 035204b8.cvo. No limit is applied, so out must hold the prefix plus
// 13 bytes.
void _zm_cs_nums2cv_fname(void*, int32_t a, int32_t b, char* out, const char* directory) {
  std::string name = zm_dir_prefix(directory) + zm_hex4(a) + zm_hex4(b) + ".cvo";
  memcpy(out, name.c_str(), name.size() + 1);
}

}  // extern "C"
