// Compacting an edited text: no blanks or tabs at the ends of its lines, one
// newline at its end.
#include <cstring>

#include "sqltool/sqltool.h"

int32_t compact_text(char* text, int32_t capacity, int32_t position) {
  int32_t length = static_cast<int32_t>(std::strlen(text));
  int32_t out = 0, moved = -1;
  for (int32_t in = 0; in <= length; ++in) {
    if (in == position) moved = out;
    char c = text[in];
    if (c == ' ' || c == '\t') {
      int32_t run = in;
      while (text[run] == ' ' || text[run] == '\t') ++run;
      if (text[run] == '\n' || text[run] == '\0') {  // trailing: dropped
        if (position > in && position < run) moved = out;
        in = run - 1;
        continue;
      }
    }
    if (c == '\0') break;
    text[out++] = c;
  }
  while (out > 0 && text[out - 1] == '\n' && out > 1 && text[out - 2] == '\n') --out;
  if ((out == 0 || text[out - 1] != '\n') && out + 1 < capacity) text[out++] = '\n';
  text[out] = '\0';
  if (moved < 0 || moved > out) moved = out;
  return moved;
}
