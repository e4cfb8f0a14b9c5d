// The SQL reserved words and the name hash table.
#pragma once

#include <cstdint>

struct sqli_hash_entry;
struct sqli_hash_table;

// The SQL reserved words: lower case, in ascending byte order, ended by a
// null word.
extern const char* const sqli_reserved_words[];

int sqli_is_reserved_word(const char* word);
int32_t sqli_reserved_word_count();
int32_t sqli_hash_name(const char* name, int32_t buckets);
sqli_hash_entry* sqli_hash_lookup(const sqli_hash_table* table, const char* name);
