// Stand-ins for the money settings and money text until their owning part
// replaces them: the settings come from the number seam's record, read as
// if from DBMONEY; the locale's monetary formatter is the plain "%n"
// rendering without grouping or symbol. Marked SEAM(...) where defined.
#pragma once

#include <cstddef>

// SEAM(money settings): 1 read from DBMONEY, 2 from the locale.
int money_seam_source();
// SEAM(money settings): the locale's monetary fraction digits.
int money_seam_frac_digits();
// SEAM(money text): front symbol, text with the monetary decimal separator,
// back symbol, NUL, into out of size bytes; the length or -1 when too long.
int money_seam_decorate(const char* text, char* out, std::size_t size);
// SEAM(money text): the plain number text of length bytes of money text.
void money_seam_strip(const char* text, int length, char* out, std::size_t size);
// SEAM(monetary formatter): value with places fraction digits, no grouping
// and no currency symbol; the length or -1 when it does not fit size bytes.
int money_seam_format(double value, int places, char* out, std::size_t size);
// Test control: 1 DBMONEY style (the default), 2 locale style.
void money_seam_set_source(int source);
