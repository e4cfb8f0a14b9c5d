// The rules of the columns and defaults screens, kept apart from the screens
// that apply them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "schemaedit/kord_model.h"
#include "schemaedit/kord_names.h"
#include "values/messages.h"

enum : int32_t {
  KORD_FIELD_NAME = 0,
  KORD_FIELD_TYPE = 1,
  KORD_FIELD_LENGTH = 2,
  KORD_FIELD_INDEX = 3,
  KORD_FIELD_NULLS = 4,
};

// --- Types and lengths ---------------------------------------------------------------

bool kord_is_char_type(int32_t type);     // CHAR, NCHAR, VARCHAR, NVARCHAR
bool kord_is_varchar_type(int32_t type);  // VARCHAR, NVARCHAR
// Whether the length field applies to a column of the type.
bool kord_has_length_field(int32_t type);
// Steps 6 to 8 of a type change: the SERIAL start, the length and scale the
// new type (c->type, already stored) starts with, and the index and nulls of
// a column that becomes or stops being SERIAL (adding: kord_adding).
void kord_apply_type_change(kord_column* c, int32_t old_type, bool catalog_serial,
                            int32_t adding);
// The largest length, precision or maximum of the type.
int32_t kord_length_limit(int32_t type);
// The longest CHAR or NCHAR column that may carry an index.
int32_t kord_index_limit();
// 0 with *n when text is a number from low to high (16-bit with short_range,
// else 32-bit), else -1.
int32_t kord_parse_bounded(const char* text, bool short_range, int32_t low, int32_t high,
                           int32_t* n);

// --- Qualifiers ----------------------------------------------------------------------
// Units: YEAR 0, MONTH 2, DAY 4, HOUR 6, MINUTE 8, SECOND 10, FRACTION as a
// start 12, FRACTION(n) as an end 10 + n.

int32_t kord_datetime_qualifier(int32_t start, int32_t end);
// precision: the first unit's digits (unused for a FRACTION start).
int32_t kord_interval_qualifier(int32_t start, int32_t end, int32_t precision);

// --- Row size ------------------------------------------------------------------------

int32_t kord_column_size(const kord_column* c);
int64_t kord_row_size();  // over the edited column list
int32_t kord_row_size_limit();

// --- Display -------------------------------------------------------------------------

// A field's value as the columns screen writes it (padded to its format).
std::string kord_column_field_text(const kord_column* c, int32_t field);
// The three fields of a default row: column, kind, value.
std::string kord_default_field_text(const kord_column* c, int32_t field);
// The first line of text, tabs as four blanks, cut to chars characters and
// padded to them; *full when the cut text fills them (" ..." then follows).
std::string kord_first_line_cut(const char* text, int32_t chars, bool* full);

// --- Defaults ------------------------------------------------------------------------

// The letter of a default-kind menu item (1 to 7), else 0; and back.
char kord_default_letter(int32_t item);
int32_t kord_default_item(char kind);
// 0 when the column may have the kind, else the error number.
int32_t kord_default_kind_error(const kord_column* c, char kind);
// 0 when text is a literal of the column's type, else the parse's status.
int32_t kord_literal_status(const kord_column* c, const char* text);

// --- Names ---------------------------------------------------------------------------

// The name lowered through the client locale's wide characters into out
// (size bytes): 0, or -1 for an invalid character or when it does not fit.
int32_t kord_lower_name(const char* name, char* out, size_t size);

// --- Prompts and menus of the field editors -------------------------------------------

// kord_prompt_field led by the ADD or MODIFY text.
int32_t kord_ask(int32_t prompt, int32_t help, char* buffer, int32_t size);
// The editor's prompt record of message (fallback, empty, when it has none)
// with its help number set.
prompt_record* kord_prompt_record(int32_t message, int32_t help, prompt_record* fallback);
// The menu with item current made current: the chosen item (for an arrow key
// the highlighted one) with *key the arrow or 13, or -1 with *key 2011 for
// the interrupt key.
int32_t kord_choose_item(const char* menu, int32_t current, int32_t* key);
// The first name while adding, else the second.
const char* kord_adding_menu(const char* adding, const char* modifying);

// --- Field editors of the columns screen ----------------------------------------------
// Each edits the current column and answers as kord_edit_column does.

kord_column* kord_current_column();
// Redraws a field of the current row.
void kord_redraw_column_field(int32_t field);
int32_t kord_edit_column_type();
int32_t kord_edit_column_length();
int32_t kord_edit_datetime_qualifier();
int32_t kord_edit_interval_qualifier();
int32_t kord_edit_column_index();
int32_t kord_edit_column_nulls();
void kord_edit_blob_storage();
// A name picked from names (or typed) under the prompt record of message
// prompt into answer (size bytes): the pick list's result.
int32_t kord_pick_name(int32_t prompt, int32_t help, const std::vector<std::string>& names,
                       char* answer, int32_t size);
