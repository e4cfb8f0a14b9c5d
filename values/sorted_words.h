// Tables of words sorted in ascending byte order (as strcmp orders them) and
// ended by a null word: the check of their order at compile time and the
// binary search over them.
#pragma once

#include <cstddef>
#include <cstdint>

// strcmp's order of two words, usable at compile time.
constexpr int sorted_words_compare(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

// True when the words of the rows (word_of(row)) ascend strictly up to the
// last row, whose word is null.
template <typename Row, std::size_t N, typename WordOf>
constexpr bool sorted_words_in_order(const Row (&rows)[N], WordOf word_of) {
  if (word_of(rows[N - 1]) != nullptr) return false;
  for (std::size_t i = 0; i + 1 < N; ++i) {
    if (word_of(rows[i]) == nullptr) return false;
    if (i > 0 && sorted_words_compare(word_of(rows[i - 1]), word_of(rows[i])) >= 0) return false;
  }
  return true;
}

// The index of word among the first count rows, or -1.
template <typename Row, typename WordOf>
int32_t sorted_words_find(const Row* rows, int32_t count, const char* word, WordOf word_of) {
  int32_t low = 0, high = count - 1;
  while (low <= high) {
    int32_t middle = low + (high - low) / 2;
    int c = sorted_words_compare(word, word_of(rows[middle]));
    if (c == 0) return middle;
    if (c < 0)
      high = middle - 1;
    else
      low = middle + 1;
  }
  return -1;
}
