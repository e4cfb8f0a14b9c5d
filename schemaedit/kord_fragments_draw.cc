// The field values of the fragment screens, each written from one column
// right of its field's column.
#include <string>

#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"
#include "schemaedit/kord_sql.h"
#include "screen/screen.h"
#include "values/client_chars.h"

namespace {

constexpr int32_t MORE_WIDTH = 4;  // " ..." over the last columns of a full expression

// text cut to width characters and padded with blanks to them.
std::string fitted(const char* text, int32_t width) {
  std::string out;
  int32_t count = 0;
  for (const char* p = text; *p && count < width; ++count) {
    int step = client_char_step(p, CLIENT_TO_NUL);
    out.append(p, static_cast<size_t>(step));
    p += step;
  }
  out.append(static_cast<size_t>(width - count), ' ');
  return out;
}

void put(int32_t row, int32_t column, const std::string& text) {
  win_move(stdscr, row, column + 1);
  win_addstr(stdscr, text.c_str());
}

// The expression's first line, each tab as four blanks, in width characters;
// " ..." over its last columns when the line fills them.
void put_expression(int32_t row, int32_t column, const char* text, int32_t width) {
  std::string line;
  for (const char* p = text ? text : ""; *p && *p != '\n'; ++p) {
    if (*p == '\t')
      line += "    ";
    else
      line += *p;
  }
  int32_t characters = 0;
  for (const char* p = line.c_str(); *p; p += client_char_step(p, CLIENT_TO_NUL)) ++characters;
  put(row, column, fitted(line.c_str(), width));
  if (characters >= width) put(row, column + width - MORE_WIDTH, " ...");
}

std::string position_word(int32_t position) {
  if (position == KORD_POSITION_NONE) return "";
  std::string word = kord_message(position == KORD_POSITION_BEFORE ? 47240 : 47241);
  while (!word.empty() && (word.back() == '\n' || word.back() == ' ')) word.pop_back();
  return word;
}

}  // namespace

void kord_draw_fragment(int32_t field, int32_t row, int32_t column) {
  const kord_list_node* node = kord_screens[kord_kind].current;
  if (!node || !node->payload) return;
  switch (kord_kind) {
    case KORD_RR_FRAGMENTS:
    case KORD_INIT_RR:
      put(row, column, fitted(static_cast<const kord_rr_fragment*>(node->payload)->dbspace, 19));
      break;
    case KORD_EXPR_FRAGMENTS:
    case KORD_INIT_EXPR: {
      auto* f = static_cast<const kord_expr_fragment*>(node->payload);
      if (field == 0)
        put(row, column, fitted(f->dbspace, 19));
      else
        put_expression(row, column, f->expression, 50);
      break;
    }
    case KORD_ATTACH_RR:
      put(row, column, fitted(static_cast<const kord_attach_table*>(node->payload)->table, 37));
      break;
    case KORD_ATTACH_EXPR: {
      auto* a = static_cast<const kord_attach_expr*>(node->payload);
      switch (field) {
        case 0: put(row, column, fitted(a->table, 37)); break;
        case 1: put_expression(row, column, a->expression, 11); break;
        case 2: put(row, column, fitted(position_word(a->position).c_str(), 8)); break;
        default: put(row, column, fitted(a->dbspace, 19)); break;
      }
      break;
    }
    default:
      break;
  }
}
