// SQL identifiers and keywords, database designations and sorted name lists.
#pragma once

#include <cstddef>
#include <cstdint>

// One row of the keyword table: a lower-case word and 1 when it is reserved.
struct keyword_row {
  const char* word;
  int32_t reserved;
};
// The 289 keywords in byte order of their words, ended by a null word.
extern const keyword_row keyword_table[];
constexpr std::size_t KEYWORD_MAX_LEN = 18;
constexpr std::size_t IDENT_MAX_LEN = 18;

// Counts the rows of the table into the thread's count and returns it.
int32_t keyword_count();
// The row of a word (any case), its reserved flag in *reserved; -1 and flag 0
// when not found. A word of 19 bytes or more is -1 with the flag untouched.
int keyword_lookup(const char* word, int32_t* reserved);
// 0 when name is a valid statement or cursor identifier (delimident: the
// value of DELIMIDENT, null when unset), else -1. On success output (size
// bytes) holds the name without trailing blanks.
int ident_check(const char* name, const char* delimident, char* output, std::size_t size);
// The name as it must stand in SQL text: with DELIMIDENT set, a name that is
// not a plain lower-case identifier, or is a keyword, comes in double quotes
// with every double quote inside doubled; else the name as given. Every SQL
// text built from a name goes through here. 0; -1207 when it does not fit
// size bytes (output empty); -1 for a name that is no text of the client
// locale (output holds it without trailing blanks, unquoted).
int ident_quote(const char* name, char* output, std::size_t size);
// Splits "db@server", "//server/db" or "db": 0, or -1 for a missing or empty
// designation or a part that does not fit (sizes count the terminator).
int dbname_split(const char* designation, char* server, int server_size, char* database,
                 int database_size, int* path_flag, int* double_slash);
// Base names of the files ending in suffix along dirs (as os_list_files),
// sorted by collate_compare, duplicates removed.
int namelist_sorted_unique(int* count, const char* suffix, char*** names, char** block,
                           const char* dirs);
// qsort comparison of two text pointers by the client locale's collation.
int collate_compare(const void* a, const void* b);
// Drops adjacent duplicates (and a leading entry of one blank); the new count.
int strlist_unique(char** list, int count);
