// The SQL reserved words: lower case, in ascending byte order, ended by a
// null word.
#pragma once

extern const char* const sqli_reserved_words[];
