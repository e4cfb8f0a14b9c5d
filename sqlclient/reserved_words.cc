// The SQL reserved words and the chained hash table by name.
#include "sqlclient/reserved_words.h"

#include <cstring>

#include "oslib/oslib.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/thread_block.h"
#include "values/sorted_words.h"

// Answers whether a word is reserved in SQL, and finds entries by name in a chained hash table.
// The word check lowers a copy of the word and searches the sorted list, whose length is counted
// on first need and kept in sqli_thread. The hash lookup is separate: sqli_hash_name picks the
// chain, which is then compared name by name.
constexpr const char* sqli_reserved_words[] = {
    "all",       "and",      "any",     "as",         "asc",       "authorization",
    "avg",       "begin",    "between", "by",         "char",      "character",
    "check",     "close",    "cobol",   "commit",     "continue",  "count",
    "create",    "current",  "cursor",  "dec",        "decimal",   "declare",
    "default",   "delete",   "desc",    "distinct",   "double",    "end",
    "escape",    "exec",     "exists",  "fetch",      "float",     "for",
    "foreign",   "fortran",  "found",   "from",       "go",        "goto",
    "grant",     "group",    "having",  "in",         "indicator", "insert",
    "int",       "integer",  "into",    "is",         "key",       "language",
    "like",      "max",      "min",     "module",     "not",       "null",
    "numeric",   "of",       "on",      "open",       "option",    "or",
    "order",     "pascal",   "pli",     "precision",  "primary",   "privileges",
    "procedure", "public",   "real",    "references", "rollback",  "schema",
    "section",   "select",   "set",     "smallint",   "some",      "sql",
    "sqlcode",   "sqlerror", "sum",     "table",      "to",        "union",
    "unique",    "update",   "user",    "values",     "view",      "whenever",
    "where",     "with",     "work",    nullptr,
};

namespace {

constexpr const char* word_of(const char* word) { return word; }
// Compilation stops if a word is added out of order or twice, or if the closing null is lost.
static_assert(sorted_words_in_order(sqli_reserved_words, word_of));

enum : size_t { WORD_BUFFER = 40 };

}  // namespace

int32_t sqli_reserved_word_count() {
  int32_t n = 0;
  while (sqli_reserved_words[n]) ++n;
  sqli_thread.reserved_words = n;
  return n;
}

// Returns 0 for a reserved word in any letter case, else -1. Words of 40 bytes or more are refused
// first, so the copy with its terminator fits. A negative stored count means the list is not yet
// counted.
int sqli_is_reserved_word(const char* word) {
  size_t len = strnlen(word, WORD_BUFFER);
  if (len >= WORD_BUFFER) return -1;
  char copy[WORD_BUFFER];
  std::memcpy(copy, word, len + 1);
  if (sqli_thread.reserved_words < 0) sqli_reserved_word_count();
  rt_downshift(copy);
  return sorted_words_find(sqli_reserved_words, sqli_thread.reserved_words, copy, word_of) >= 0
             ? 0
             : -1;
}

int32_t sqli_hash_name(const char* name, int32_t buckets) {
  uint16_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    uint16_t t = static_cast<uint16_t>(h * 16 + *p);
    // Folds the top four bits back in to keep h below 4096: 0x6783 ^ 0x60 is 0x67E3, cut to 0x7E3.
    if (t >= 4096) t = static_cast<uint16_t>((t ^ ((t >> 12) << 4)) & 0x0FFF);
    h = t;
  }
  return buckets > 0 ? h % buckets : 0;
}

// Names match by exact bytes, case included, and the first match in the chain wins. The bucket
// check comes before hashing because the hash indexes heads.
sqli_hash_entry* sqli_hash_lookup(const sqli_hash_table* table, const char* name) {
  if (!table || !table->heads || table->buckets <= 0) return nullptr;
  for (sqli_hash_node* n = table->heads[sqli_hash_name(name, table->buckets)]; n; n = n->next)
    if (n->entry && n->entry->name && std::strcmp(n->entry->name, name) == 0) return n->entry;
  return nullptr;
}
