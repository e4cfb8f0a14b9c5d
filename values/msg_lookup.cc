// Lookup of message texts by number: choosing the file, the thread's open
// file and its last index chunk, the binary search of the index, and the
// failure texts a caller receives.
#include <climits>
#include <cstring>
#include <string>

#include "platform/byteorder.h"
#include "values/lib_context.h"
#include "values/msg_search_path.h"
#include "values/values.h"

namespace {

// Finds a message's text by its number and, when that fails, gives the caller a failure text
// instead. lookup checks the locale start-up, has locate open the file and find the index entry,
// then reads from the position locate left. The open file, its last index chunk and the msg_text
// buffer live in the thread's msg_state, so one lookup decides how much work the next one has. A
// failure text is itself sought by a nested call, which can replace the open file.
enum : uint16_t { magic_short = 0xFE68, magic_long = 0xFE69 };
enum : int32_t { msg_cannot_open = 32765, msg_unknown_number = 32766 };

const char builtin_cannot_open[] = "Cannot open file '%s'\n";
const char builtin_unknown_number[] = "Unknown error message number '%d'\n";

struct index_entry {
  int32_t number;
  int16_t length;
  uint32_t offset;
};

// Decodes big-endian entry i: 4 + 2 + 4 bytes in the long form, 2 + 2 + 4 in the short. Short
// numbers are sign-extended, so FAED is -1299.
index_entry entry_at(const msg_file_cache& c, int i) {
  const unsigned char* p = c.chunk + i * c.entry_size;
  if (c.long_entries)
    return {static_cast<int32_t>(bo::get_be32(p)), static_cast<int16_t>(bo::get_be16(p + 4)),
            bo::get_be32(p + 6)};
  return {static_cast<int16_t>(bo::get_be16(p)), static_cast<int16_t>(bo::get_be16(p + 2)),
          bo::get_be32(p + 4)};
}

// Clearing the name and chunk count with the handle keeps a later lookup from matching a closed
// file.
void forget_file(msg_file_cache& c) {
  if (c.file) std::fclose(c.file);
  c.file = nullptr;
  c.name[0] = '\0';
  c.chunk_entries = 0;
}

// Overwrites c.file without closing it, so forget_file must run first. The cache is filled only
// once the header has passed.
int open_file(msg_state& st, const char* name, const char* locale_name) {
  msg_file_cache& c = st.cache;
  const char* path = msg_search(st, name, locale_name);
  if (!path) return MSG_NO_SEARCH_PATH;
  FILE* f = path[0] ? std::fopen(path, "rbe") : nullptr;
  if (!f) return MSG_FILE_NOT_OPENED;
  unsigned char head[4];
  if (std::fread(head, 1, 4, f) != 4) {
    std::fclose(f);
    return MSG_BAD_MAGIC;
  }
  uint16_t magic = bo::get_be16(head);
  // A count of 8000 hex or more turns negative here and is refused.
  int16_t count = static_cast<int16_t>(bo::get_be16(head + 2));
  if ((magic != magic_short && magic != magic_long) || count < 0) {
    std::fclose(f);
    return MSG_BAD_MAGIC;
  }
  c.file = f;
  c.long_entries = magic == magic_long;
  c.entry_size = c.long_entries ? 10 : 8;
  c.count = count;
  c.per_chunk = count < 8 ? count : 8;
  c.chunk_entries = 0;
  std::strncpy(c.name, name, sizeof c.name - 1);
  c.name[sizeof c.name - 1] = '\0';
  return 0;
}

// Finds number among the chunk's real entries.
bool scan_chunk(const msg_file_cache& c, int32_t number, index_entry* hit) {
  for (int i = 0; i < c.chunk_entries; ++i) {
    index_entry e = entry_at(c, i);
    if (e.number == number) {
      *hit = e;
      return true;
    }
  }
  return false;
}

// Halves an index sorted by ascending number, reading up to 8 entries from the middle onwards at
// each step. With 41 entries and the number at index 40, it reads 20 to 27, then low = 28 gives
// middle 34 and the 7 entries 34 to 40.
int binary_search(msg_file_cache& c, int32_t number, index_entry* hit) {
  int low = 0, high = c.count - 1;
  while (high >= low) {
    int middle = (low + high) / 2;
    int n = c.count - middle < c.per_chunk ? c.count - middle : c.per_chunk;
    // A failed read must not leave old entries counted as valid for the next scan.
    c.chunk_entries = 0;
    if (std::fseek(c.file, 4L + static_cast<long>(middle) * c.entry_size, SEEK_SET) != 0 ||
        std::fread(c.chunk, static_cast<size_t>(c.entry_size), static_cast<size_t>(n), c.file) !=
            static_cast<size_t>(n))
      return MSG_SHORT_READ;
    c.chunk_entries = n;
    if (number < entry_at(c, 0).number) {
      high = middle - 1;
    } else {
      if (scan_chunk(c, number, hit)) return 0;
      low = middle + c.per_chunk;
    }
  }
  return MSG_NOT_IN_INDEX;
}

// Positions the thread's file at the message's text; its length in *length.
int locate(msg_state& st, int32_t number, const char* locale_name, int16_t* length) {
  const char* name = "os.xmf";
  // The file goes by the magnitude, the index search by the signed number; INT32_MIN has no
  // positive counterpart and stays with os.xmf.
  if (number != INT32_MIN) msg_file_for_number(number < 0 ? -number : number, &name);
  msg_file_cache& c = st.cache;
  index_entry hit{};
  bool found = false;
  // A lookup under another locale may find another file of the same name.
  if (c.file && !locale_name && std::strcmp(c.name, name) == 0) {
    found = scan_chunk(c, number, &hit);
  } else {
    forget_file(c);
    if (int rc = open_file(st, name, locale_name); rc != 0) return rc;
    // Without a name this file can't be reused by a lookup under the default locale; it is closed
    // at the next one.
    if (locale_name) c.name[0] = '\0';
  }
  if (!found) {
    if (int rc = binary_search(c, number, &hit); rc != 0) return rc;
  }
  // A negative length would become a huge read size in lookup.
  if (hit.length < 0) return MSG_BAD_MAGIC;
  if (std::fseek(c.file, static_cast<long>(hit.offset), SEEK_SET) != 0) return MSG_SHORT_READ;
  *length = hit.length;
  return 0;
}

void copy_cut(char* buffer, int16_t size, const char* text) {
  if (size < 1) return;
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

int lookup(int32_t number, char* buffer, int16_t size, int16_t* length_out,
           const char* locale_name) {
  if (int rc = locale_ensure_init(); rc != 0) {
    const char* text = msg_startup_failure_text(rc);
    if (text) {
      copy_cut(buffer, size, text);
    } else {
      char tmp[64];
      msg_arg a = msg_arg_int(rc);
      msg_format(tmp, sizeof tmp, builtin_unknown_number, &a, 1);
      copy_cut(buffer, size, tmp);
    }
    return rc;
  }
  lib_thread_context* ctx = lib_context();
  if (!ctx) return VALUE_E_NOMEM;
  msg_state& st = ctx->msg;
  int16_t length = 0;
  int rc = locate(st, number, locale_name, &length);
  if (rc == 0) {
    if (length_out) *length_out = length;
    if (size < 1) return MSG_TRUNCATED;
    // One byte is kept for the terminator: length 16 with size 16 reads 15 and reports truncation,
    // size 17 reads all 16.
    int want = length < size ? length : size - 1;
    if (std::fread(buffer, 1, static_cast<size_t>(want), st.cache.file) !=
        static_cast<size_t>(want)) {
      rc = MSG_SHORT_READ;
    } else {
      buffer[want] = '\0';
      return length < size ? 0 : MSG_TRUNCATED;
    }
  }

  // Failure texts: message 32765 with the file's name, or 32766 with the number.
  // A failed lookup of that text itself takes the built-in form and gives -1.
  bool cannot_open = rc == MSG_FILE_NOT_OPENED;
  int32_t text_number = cannot_open ? msg_cannot_open : msg_unknown_number;
  // Ends the nesting: a number whose own text would explain its failure isn't sought again.
  bool own_text = number == text_number;
  const char* name = "os.xmf";
  if (number != INT32_MIN) msg_file_for_number(number < 0 ? -number : number, &name);
  msg_arg arg = cannot_open ? msg_arg_text(name) : msg_arg_int(number);
  char format[512];
  std::string out(std::strlen(name) + 600, '\0');
  int n = -1;
  // A format of more than 511 bytes comes back truncated, not 0, and so is passed over for the
  // built-in text, as is one msg_format refuses.
  if (!own_text && lookup(text_number, format, sizeof format, nullptr, locale_name) == 0)
    n = msg_format(out.data(), out.size(), format, &arg, 1);
  if (n < 0)
    msg_format(out.data(), out.size(), cannot_open ? builtin_cannot_open : builtin_unknown_number,
               &arg, 1);
  copy_cut(buffer, size, out.c_str());
  return own_text ? -1 : rc;
}

}  // namespace

const char* msg_startup_failure_text(int32_t code) {
  struct row {
    int32_t code;
    const char* text;
  };
  static const row rows[] = {
      {-23101, "Unable to load locale categories."},
      {-23102, "Memory allocation failed during locale processing."},
      {-23104, "Error opening required code-set conversion object file."},
      {-23108, "An error occurred during locale structure creation."},
      {-23110, "An error occurred during environment variable processing."},
      {-23111, "Internal error.  Illegal argument for locale initialization."},
      {-23115, "Code sets of the locale categories are not the same."},
      {-1212, "Date conversion format must contain a month, day, and year component."},
  };
  for (const row& r : rows)
    if (r.code == code) return r.text;
  return nullptr;
}

int msg_lookup(int32_t number, char* buffer, int16_t size, int16_t* length_out) {
  return lookup(number, buffer, size, length_out, nullptr);
}

int msg_get(int32_t number, char* buffer, int16_t size, int16_t* length_out) {
  return lookup(number, buffer, size, length_out, nullptr);
}

int msg_get_short(int16_t number, char* buffer, int16_t size) {
  return lookup(number, buffer, size, nullptr, nullptr);
}

int msg_lookup_locale(int32_t number, char* buffer, int16_t size, int16_t* length_out,
                      const char* locale_name) {
  return lookup(number, buffer, size, length_out, locale_name);
}

// The returned text is the thread's own buffer and changes with the next different number, or with
// 0, which is looked up each time. A failure text is kept like a found one.
const char* msg_text(int32_t number) {
  lib_thread_context* ctx = lib_context();
  if (!ctx) return nullptr;
  msg_state& st = ctx->msg;
  if (number == 0 || number != st.text_number) {
    st.text_number = number;
    lookup(number, st.text, sizeof st.text, nullptr, nullptr);
  }
  return st.text;
}

// The handle stays with the thread's cache: the caller must not close it, and the next lookup may
// move or close it. On failure neither output is written.
int msg_open_text(int32_t number, int16_t* length_out, FILE** file_out) {
  if (int rc = locale_ensure_init(); rc != 0) return rc;
  lib_thread_context* ctx = lib_context();
  if (!ctx) return VALUE_E_NOMEM;
  int16_t length = 0;
  int rc = locate(ctx->msg, number, nullptr, &length);
  if (rc != 0) return rc;
  if (length_out) *length_out = length;
  if (file_out) *file_out = ctx->msg.cache.file;
  return 0;
}

// Gives the thread's path buffer, overwritten by the next search: empty when no candidate is
// readable, null when there is no name or context or the install directory and name are too long
// together.
const char* msg_find_file(const char* name) {
  if (!name) return nullptr;
  lib_thread_context* ctx = lib_context();
  if (!ctx) return nullptr;
  return msg_search(ctx->msg, name, nullptr);
}
