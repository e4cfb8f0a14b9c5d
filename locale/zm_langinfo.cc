// Information queries: numbered items in multibyte and wide form, localeconv
// and the character length limits.
#include "locale/zm_internal.h"

namespace {
struct calendar_name {
  int32_t calendar;
  const char* name;
  // Eleven elements are just enough for the longest name: the nine letters of gregorian, the
  // newline and the closing zero. A longer name needs a larger array.
  zm_wchar wide[11];
};

const calendar_name calendars[] = {
    {1, "gregorian\n", {'g', 'r', 'e', 'g', 'o', 'r', 'i', 'a', 'n', '\n', 0}},
    {2, "hebrew\n", {'h', 'e', 'b', 'r', 'e', 'w', '\n', 0}},
    {3, "islamic\n", {'i', 's', 'l', 'a', 'm', 'i', 'c', '\n', 0}},
    {4, "arabic\n", {'a', 'r', 'a', 'b', 'i', 'c', '\n', 0}},
};

// A multibyte field and its wide copy.
struct item_value {
  // Both pointers are borrowed from the record or the calendar table, and either may be null.
  const unsigned char* mb;
  const zm_wchar* wide;
};

// Maps an item number to its pair of fields. Both langinfo queries go through here, so one number
// means the same field in either form. Numbers outside the known ranges give two nulls and leave
// loc->error alone.
item_value item_of(zm_locale* loc, int32_t item) {
  if (item == 0) return {loc->d_t_fmt, loc->w_d_t_fmt};
  if (item >= 1 && item <= 7) return {loc->day[item - 1], loc->w_day[item - 1]};
  if (item >= 8 && item <= 14) return {loc->abday[item - 8], loc->w_abday[item - 8]};
  // Twenty numbers are set aside for months, but the record's own count sets the limit. With
  // mon_count 12, item 26 is mon[11], while item 27 gives i = 12 and ends in ZM_E_BADARG.
  if (item >= 15 && item <= 34) {
    int32_t i = item - 15;
    if (i >= loc->mon_count || loc->mon == nullptr) {
      loc->error = ZM_E_BADARG;
      return {nullptr, nullptr};
    }
    // The wide list may be missing while the multibyte one exists; only the wide result is then
    // null.
    return {loc->mon[i], loc->w_mon != nullptr ? loc->w_mon[i] : nullptr};
  }
  if (item >= 35 && item <= 54) {
    int32_t i = item - 35;
    if (i >= loc->abmon_count || loc->abmon == nullptr) {
      loc->error = ZM_E_BADARG;
      return {nullptr, nullptr};
    }
    return {loc->abmon[i], loc->w_abmon != nullptr ? loc->w_abmon[i] : nullptr};
  }
  switch (item) {
    case 55:
      return {loc->decimal_point, loc->w_decimal_point};
    case 56:
      return {loc->thousands_sep, loc->w_thousands_sep};
    case 57:
      return {loc->msg_str[2], loc->w_msg_str[2]};
    case 58:
      return {loc->msg_str[3], loc->w_msg_str[3]};
    case 59:
      return {loc->currency_symbol, loc->w_currency_symbol};
    case 60: {
      // The names are stored by category, counted from ZM_LC_CTYPE. An empty name is answered with
      // null, not with an empty string.
      const int32_t i = ZM_LC_NUMERIC - ZM_LC_CTYPE;
      if (loc->codeset_name[i][0] == '\0') return {nullptr, nullptr};
      return {reinterpret_cast<const unsigned char*>(loc->codeset_name[i]), loc->w_codeset_name[i]};
    }
    case 61:
      return {loc->d_fmt, loc->w_d_fmt};
    case 62:
      return {loc->t_fmt, loc->w_t_fmt};
    case 63:
      return {loc->t_fmt_ampm, loc->w_t_fmt_ampm};
    case 64:
      return {loc->am_str, loc->w_am_str};
    case 65:
      return {loc->pm_str, loc->w_pm_str};
    case 66:
      return {loc->era_joined, loc->w_era_joined};
    case 67:
      return {loc->era_d_fmt, loc->w_era_d_fmt};
    case 68:
      return {loc->era_d_t_fmt, loc->w_era_d_t_fmt};
    case 69:
      return {loc->era_t_fmt, loc->w_era_t_fmt};
    case 70:
      return {loc->alt_digits_joined, loc->w_alt_digits_joined};
    case 71:
      return {loc->msg_str[0], loc->w_msg_str[0]};
    case 72:
      return {loc->msg_str[1], loc->w_msg_str[1]};
    case 73:
      // The loop must bind by reference: c.wide is an array inside the element, and a pointer into
      // a copy would dangle after the return. A calendar number not in the table gives null
      // without setting an error.
      for (const calendar_name& c : calendars)
        if (c.calendar == loc->calendar)
          return {reinterpret_cast<const unsigned char*>(c.name), c.wide};
      return {nullptr, nullptr};
  }
  return {nullptr, nullptr};
}
}  // namespace

extern "C" {

unsigned char* _zm_nl_langinfo(zm_locale* loc, int32_t item) {
  // The cast only fits the return type. The text still belongs to the record or to a constant
  // table, so callers must not write to it or free it.
  return const_cast<unsigned char*>(item_of(loc, item).mb);
}

zm_wchar* _zm_wc_nl_langinfo(zm_locale* loc, int32_t item) {
  return const_cast<zm_wchar*>(item_of(loc, item).wide);
}

// Points into the record, so the result lives only as long as loc does.
zm_lconv* _zm_localeconv(zm_locale* loc) { return &loc->lconv; }

// Without a character table the answer is 0, which callers must not take for a real length.
int32_t _zm_mb_loc_max(zm_locale* loc) {
  return loc->ctype_table != nullptr ? zm_table_max_len(loc->ctype_table) : 0;
}

int32_t _zm_mb_loc_min(zm_locale* loc) {
  return loc->ctype_table != nullptr ? zm_table_min_len(loc->ctype_table) : 0;
}

}  // extern "C"
