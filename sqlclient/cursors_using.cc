// The USING values that a deferred open keeps until the first FETCH: deep
// copies of descriptor entries, or of a list of value records.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "values/values.h"

namespace {

// Bits removed from a type before it is compared or sized, so that a type of 0x0102 is treated as
// 2.
enum : int16_t { TYPE_FLAGS = 0x0700 };

// A kept list of value records; the descriptor the cursor holds comes first
// and is marked by its allocated count.
struct saved_records {
  // Has to stay the first member: callers hold a pointer to it, and the code casts that pointer
  // back to the whole struct to read and free it.
  sqli_descriptor desc;  // count; no entries
  value_record* records;
};
// Cannot clash with an ordinary saved descriptor, whose allocated count is zero or positive.
enum : int16_t { RECORDS_MARK = -1 };

// Bytes of an entry's data that a copy takes: a character string up to and
// with its terminator, never past its declared length.
size_t data_size(const sqli_value& v) {
  int16_t type = static_cast<int16_t>(v.type & ~TYPE_FLAGS);
  const char* text = static_cast<const char*>(v.data);
  bool string = type == SQLI_H_STRING || type == SQLI_H_TRIMCHAR || type == SQLI_H_VARCHAR ||
                type == SQLT_CHAR || type == SQLT_VARCHAR;
  // Without a declared length the terminator is the only bound, so such a string must have one.
  if (string && v.length <= 0) return std::strlen(text) + 1;
  if (string)
    return std::min(strnlen(text, static_cast<size_t>(v.length)) + 1,
                    static_cast<size_t>(v.length));
  int size = sqltype_storage_size(type, v.length);
  // Types of unknown size give 0 bytes; the caller still allocates at least one byte, so the
  // copied entry keeps a non-null data pointer.
  return size > 0 ? static_cast<size_t>(size) : 0;
}

// Requires n <= room; the rest of the block stays zero. A null result is a failure only when
// *failed was set, since a null source also gives null.
void* copy_bytes(const void* from, size_t n, size_t room, bool* failed) {
  if (!from || room == 0) return nullptr;
  void* to = std::calloc(1, room);
  if (!to) {
    *failed = true;
    return nullptr;
  }
  std::memcpy(to, from, n);
  return to;
}

// Decides both which texts are copied and which are freed, so the two always agree on ownership.
bool text_record(const value_record& r) {
  int t = r.type & SQLT_TYPE_MASK;
  return r.type == SQLI_H_FILENAME || t == SQLT_CHAR || t == SQLT_VARCHAR || t == SQLT_NCHAR ||
         t == SQLT_NVARCHAR;
}

// Copies of the records, their texts owned; large-object records keep the
// caller's locator.
sqli_descriptor* save_records(int16_t n, const value_record* records) {
  auto* saved = static_cast<saved_records*>(std::calloc(1, sizeof(saved_records)));
  if (!saved) return nullptr;
  saved->desc.count = n;
  saved->desc.allocated = RECORDS_MARK;
  saved->records =
      static_cast<value_record*>(std::calloc(static_cast<size_t>(n), sizeof(value_record)));
  bool failed = !saved->records;
  for (int16_t i = 0; !failed && i < n; ++i) {
    value_record& to = saved->records[i];
    to = records[i];
    if (!text_record(to)) continue;
    const unsigned char* from = records[i].v.chars.bytes;
    size_t count = from && to.v.chars.count > 0 ? static_cast<size_t>(to.v.chars.count) : 0;
    auto* copy = static_cast<unsigned char*>(std::calloc(1, std::max<size_t>(count, 1)));
    // Stored before the null check so that, on failure, the record no longer holds the caller's
    // pointer, which the cleanup would otherwise free. Records not yet reached are zeroed and free
    // nothing.
    to.v.chars.bytes = copy;
    to.v.chars.count = static_cast<int32_t>(count);
    if (!copy) {
      failed = true;
    } else if (count > 0) {
      std::memcpy(copy, from, count);
    }
  }
  if (failed) {
    sqli_using_free(&saved->desc);
    return nullptr;
  }
  return &saved->desc;
}

void free_records(sqli_descriptor* desc) {
  auto* saved = reinterpret_cast<saved_records*>(desc);
  for (int16_t i = 0; saved->records && i < desc->count; ++i)
    if (text_record(saved->records[i]))
      std::free(const_cast<unsigned char*>(saved->records[i].v.chars.bytes));
  std::free(saved->records);
  std::free(saved);
}

}  // namespace

// Needs a non-null desc. Records are used only when the descriptor has a count but no entries. The
// result belongs to the caller, who releases it with sqli_using_free; null means an allocation
// failed.
sqli_descriptor* sqli_using_save(const sqli_descriptor* desc, const value_record* records) {
  if (!desc->values && desc->count > 0 && records) return save_records(desc->count, records);
  auto* saved = static_cast<sqli_descriptor*>(std::calloc(1, sizeof(sqli_descriptor)));
  if (!saved) return nullptr;
  int16_t n = desc->values && desc->count > 0 ? desc->count : 0;
  // The count is kept even when there are no entries, while allocated then stays 0.
  saved->count = desc->count;
  if (n == 0) return saved;
  saved->values = static_cast<sqli_value*>(std::calloc(static_cast<size_t>(n), sizeof(sqli_value)));
  saved->allocated = n;
  bool failed = !saved->values;
  for (int16_t i = 0; !failed && i < n; ++i) {
    const sqli_value& from = desc->values[i];
    sqli_value& to = saved->values[i];
    to.type = from.type;
    to.length = from.length;
    to.indicator_type = from.indicator_type;
    to.indicator_length = from.indicator_length;
    if (from.data) {
      size_t size = data_size(from);
      // The copy gets the full declared length: "ab" with length 10 copies 3 bytes into a zeroed
      // block of 10.
      size_t room = std::max<size_t>(size, from.length > 0 ? static_cast<size_t>(from.length) : 0);
      to.data = copy_bytes(from.data, size, std::max<size_t>(room, 1), &failed);
    }
    if (from.indicator)
      to.indicator = static_cast<int16_t*>(
          copy_bytes(from.indicator, sizeof(int16_t), sizeof(int16_t), &failed));
    if (from.name) {
      to.name = strdup(from.name);
      failed = failed || !to.name;
    }
    if (from.indicator_data) {
      int size = sqltype_storage_size(from.indicator_type & ~TYPE_FLAGS, from.indicator_length);
      // An indicator of unknown size is taken to be a two-byte integer.
      size_t n_ind = size > 0 ? static_cast<size_t>(size) : sizeof(int16_t);
      to.indicator_data = copy_bytes(from.indicator_data, n_ind, n_ind, &failed);
    }
  }
  if (failed) {
    sqli_using_free(saved);
    return nullptr;
  }
  return saved;
}

// The records stay owned by the saved descriptor; an ordinary descriptor or null gives null.
const value_record* sqli_using_records(const sqli_descriptor* saved) {
  if (!saved || saved->allocated != RECORDS_MARK) return nullptr;
  return reinterpret_cast<const saved_records*>(saved)->records;
}

void sqli_using_free(sqli_descriptor* saved) {
  if (!saved) return;
  if (saved->allocated == RECORDS_MARK) {
    free_records(saved);
    return;
  }
  // Runs to allocated and not to count, because count can be positive when no entries were copied.
  for (int16_t i = 0; saved->values && i < saved->allocated; ++i) {
    sqli_value& v = saved->values[i];
    std::free(v.data);
    std::free(v.indicator);
    std::free(v.name);
    std::free(v.indicator_data);
  }
  std::free(saved->values);
  std::free(saved);
}
