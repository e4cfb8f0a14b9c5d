// The values of column and default rows as the screens write them.
#include <cstdio>

#include "schemaedit/kord_columns_internal.h"
#include "schemaedit/kord_generate.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"
#include "sqltool/sqltool.h"
#include "values/client_chars.h"
#include "values/sql_types.h"

namespace {

// The pattern must take exactly one string argument. Text past 127 bytes is cut by snprintf
// instead of running over the buffer.
std::string format(const char* pattern, const char* text) {
  char out[128];
  std::snprintf(out, sizeof out, pattern, text);
  return out;
}

std::string length_text(const kord_column* c) {
  char out[64];
  switch (c->type) {
    case KORD_CHAR:
    case KORD_NCHAR:
      std::snprintf(out, sizeof out, "%-23d", static_cast<int>(c->length));
      return out;
    case KORD_DECIMAL: case KORD_MONEY: case KORD_VARCHAR: case KORD_NVARCHAR: {
      std::string v = std::to_string(c->length);
      // A scale of -1 means that none is set, so the length stands alone; length 16 with scale 2
      // gives "16,2".
      if (c->scale != -1) v += "," + std::to_string(c->scale);
      return format("%-25s", v.c_str());
    }
    case KORD_SERIAL:
      // The empty result makes kord_draw_column blank the field, so no start value is shown until
      // one is set.
      if (kord_serial_start == -1) return "";
      std::snprintf(out, sizeof out, "%-25ld", static_cast<long>(kord_serial_start));
      return out;
    case KORD_DATETIME:
    case KORD_INTERVAL:
      if (c->length == 0) return "";  // no qualifier chosen yet
      return format("%-25s", kord_display_qualifier(c).c_str());
    default: return "";
  }
}

std::string index_text(const kord_column* c) {
  // An empty index_name is what marks a column without an index. Eight blanks are returned so that
  // drawing them covers an earlier value.
  if (!c->index_name[0]) return format("%-8.8s", "");
  std::string kind = kord_text(c->index_kind == 'U' ? 47117 : 47118);
  if (c->fill_factor > 0) {
    char out[32];
    // Only the first letter of the kind fits beside the number: kind U with factor 80 gives "U
    // 80%", and 100 gives "U 100%".
    std::snprintf(out, sizeof out, "%c %3d%c", kind.empty() ? ' ' : kind[0],
                  static_cast<int>(c->fill_factor), '%');
    kind = out;
  }
  return format("%-8.8s", kind.c_str());
}

// The screen text of a default kind (the interactive tool's texts).
const char* kind_text(char kind) {
  switch (kind) {
    case 'L': return ui_text(32466);
    case 'U': return ui_text(32467);
    case 'C': return ui_text(32468);
    case 'N': return ui_text(32469);
    case 'T': return ui_text(32470);
    case 'D':
    case 'S': return ui_text(32471);
    default: return "";
  }
}

}  // namespace

std::string kord_column_field_text(const kord_column* c, int32_t field) {
  switch (field) {
    case KORD_FIELD_NAME: return format("%-18.18s", c->name);
    case KORD_FIELD_TYPE:
      return format("%-10.10s", c->type == static_cast<int16_t>(KORD_NO_TYPE)
                                    ? ""
                                    : sqltype_name(c->type));
    case KORD_FIELD_LENGTH: return length_text(c);
    case KORD_FIELD_INDEX: return index_text(c);
    // Any nulls value other than 'n' takes message 47076, and a field number without a case above
    // ends here too.
    default: return format("%-9.9s", kord_text(c->nulls == 'n' ? 47075 : 47076));
  }
}

// The limit counts characters, not bytes, and must not be negative. A null text is treated as an
// empty one.
std::string kord_first_line_cut(const char* text, int32_t chars, bool* full) {
  std::string line;
  int32_t count = 0;
  for (const char* p = text ? text : ""; *p && *p != '\n' && count < chars;) {
    if (*p == '\t') {
      // The limit is tested for each blank, so a tab reached at 26 of 28 characters adds only two.
      for (int i = 0; i < 4 && count < chars; ++i, ++count) line += ' ';
      ++p;
      continue;
    }
    // All bytes of a character are appended together and counted once, so the cut cannot split a
    // multibyte character.
    int step = client_char_step(p, CLIENT_TO_NUL);
    line.append(p, static_cast<size_t>(step));
    p += step;
    ++count;
  }
  *full = count >= chars;
  // The loops stop at chars, so this difference cannot fall below zero.
  return line + std::string(static_cast<size_t>(chars - count), ' ');
}

std::string kord_default_field_text(const kord_column* c, int32_t field) {
  if (!c) return "";
  if (field == 0) return format("%-19.19s", c->name);
  if (field == 1) return format("%-7.7s", kind_text(c->default_kind));
  bool full = false;
  return kord_first_line_cut(c->default_text, 28, &full);
}
