// Character stream input: whole characters from the fgetc hook or a caller's
// byte reader, lines as multibyte or wide strings.
#include "locale/zm_mb.h"

namespace {
// Adapts the fgetc hook to the byte reader interface, where -1 means no more bytes.
int read_one_byte(void* stream) {
  int c = __zm_ext_fgetc(static_cast<FILE*>(stream));
  return c == EOF ? -1 : c;
}

// The error of a failed stream read: ZM_E_IO on a stream error, else
// end_error at end of file, else other_error.
int32_t stream_error(FILE* stream, int32_t end_error, int32_t other_error) {
  if (__zm_ext_ferror(stream)) return ZM_E_IO;
  if (__zm_ext_feof(stream)) return end_error;
  return other_error;
}

bool is_newline(const zm_locale* loc, const unsigned char* mb, int32_t len) {
  // A newline is as long as the shortest character of the locale: leading zero bytes, then 0x0A.
  // With a minimum of 2, 00 0A matches but 81 0A does not.
  int32_t min = zm_mb_min(loc);
  if (len != min || mb[len - 1] != 0x0A) return false;
  for (int32_t i = 0; i < len - 1; ++i)
    if (mb[i] != 0) return false;
  return true;
}

// One character of a line in a single-byte or multibyte locale; its length,
// 0 at a clean end of file, or -1.
int32_t line_char(zm_locale* loc, unsigned char* mb, FILE* stream) {
  if (loc->single_byte) {
    // The result stays an int until it has been compared with EOF, so the byte 0xFF, read as 255,
    // is an ordinary character.
    int c = __zm_ext_fgetc(stream);
    if (c == EOF) {
      zm_set_error(loc, stream_error(stream, ZM_E_EOF, ZM_E_EOF));
      return zm_get_error(loc) == ZM_E_EOF ? 0 : -1;
    }
    mb[0] = static_cast<unsigned char>(c);
    return 1;
  }
  int32_t len = _zm_full_fgetmb(loc, mb, stream);
  // The end-of-file error is set only when no byte of the character was read. An end inside a
  // character is a different error and gives -1.
  if (len < 0) return zm_get_error(loc) == ZM_E_EOF ? 0 : -1;
  return len;
}
}  // namespace

extern "C" {

// Reads one character of at most 4 bytes, so buf needs room for 4. *length counts the bytes taken
// from the reader, on failure as well.
int32_t _zm_getmb(zm_locale* loc, unsigned char* buf, zm_byte_reader reader, void* arg,
                  int32_t* length) {
  *length = 0;
  if (loc->ctype_table == nullptr) {
    zm_set_error(loc, ZM_E_ILSEQ);
    return -1;
  }
  // Each byte selects the next step in the character table: descend to a child, end the character,
  // or stop as illegal. E4 B8 80 descends twice and ends at the third byte, giving length 3.
  const zm_table_node* node = loc->ctype_table->root;
  for (int32_t i = 0; i < 4; ++i) {
    int b = reader(arg);
    if (b == -1) {
      zm_set_error(loc, i == 0 ? ZM_E_EOF : ZM_E_CUT);
      return -1;
    }
    buf[i] = static_cast<unsigned char>(b);
    *length = i + 1;
    uint8_t kind = node->kinds != nullptr ? node->kinds[buf[i]] : 0;
    if (kind == ZM_KIND_END) return 0;
    if (kind != ZM_KIND_DESCEND) break;
    node = node->children[node->child_index[buf[i]]];
  }
  // Reached by a byte that neither ends nor continues a character, and by a fourth byte that still
  // asks for another.
  zm_set_error(loc, ZM_E_ILSEQ);
  return -1;
}

int32_t _zm_full_fgetmb(zm_locale* loc, unsigned char* buf, FILE* stream) {
  int32_t length = 0;
  // The reader's -1 does not tell a read error from the end of the file, so after a failure the
  // stream itself is asked and an I/O error replaces the first guess.
  if (_zm_getmb(loc, buf, &read_one_byte, stream, &length) == 0) return length;
  // End of file inside a character stays a cut character (7).
  if (zm_get_error(loc) == ZM_E_EOF || zm_get_error(loc) == ZM_E_CUT)
    zm_set_error(loc, stream_error(stream, zm_get_error(loc), zm_get_error(loc)));
  return -1;
}

// The wide value is the character's bytes packed with the first one highest, so E4 B8 80 becomes
// 0xE4B880. The walk through the table is the same as in _zm_getmb.
zm_wchar _zm_full_fgetwc(zm_locale* loc, FILE* stream) {
  const zm_wchar failed = static_cast<zm_wchar>(-1);
  if (loc->ctype_table == nullptr) {
    zm_set_error(loc, ZM_E_ILSEQ);
    return failed;
  }
  const zm_table_node* node = loc->ctype_table->root;
  zm_wchar wc = 0;
  for (int32_t i = 0; i < 4; ++i) {
    int c = __zm_ext_fgetc(stream);
    if (c == EOF) {
      // Unlike _zm_full_fgetmb, this reports ZM_E_READ when the hook returns EOF while neither
      // stream flag is set.
      zm_set_error(loc, stream_error(stream, i == 0 ? ZM_E_EOF : ZM_E_CUT, ZM_E_READ));
      return failed;
    }
    wc = (wc << 8) | static_cast<unsigned char>(c);
    uint8_t kind = node->kinds != nullptr ? node->kinds[c & 0xFF] : 0;
    if (kind == ZM_KIND_END) return wc;
    if (kind != ZM_KIND_DESCEND) break;
    node = node->children[node->child_index[c & 0xFF]];
  }
  zm_set_error(loc, ZM_E_ILSEQ);
  return failed;
}

// Reads up to and including a newline; size counts bytes and must cover the terminator too. A last
// line without a newline is returned with the end-of-file error still set, so the return value
// tells whether a line was read.
unsigned char* _zm_fgetmbs(zm_locale* loc, unsigned char* buf, int32_t size, FILE* stream) {
  if (buf == nullptr || stream == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return nullptr;
  }
  int32_t min = zm_mb_min(loc), at = 0;
  for (;;) {
    unsigned char mb[4];
    int32_t len = line_char(loc, mb, stream);
    if (len < 0) return nullptr;
    if (len == 0) {
      if (at == 0) return nullptr;  // error 16: nothing was read
      break;                        // a last line without a newline
    }
    // Tested before the copy, so buf is never overrun. The character has already left the stream
    // by then.
    if (at + len > size) {
      zm_set_error(loc, ZM_E_FULL);
      return nullptr;
    }
    memcpy(buf + at, mb, static_cast<size_t>(len));
    at += len;
    if (is_newline(loc, mb, len)) break;
  }
  // The terminator is as long as the shortest character. "abc\n" in UTF-8 needs 4 + 1 bytes, so
  // size 4 fails here and size 5 is enough.
  if (at + min > size) {
    zm_set_error(loc, ZM_E_FULL);
    return nullptr;
  }
  zm_put_term(loc, buf + at);
  return buf;
}

// The same line rules as _zm_fgetmbs, but size counts wide characters, including the closing 0.
zm_wchar* _zm_fgetwcs(zm_locale* loc, zm_wchar* buf, int32_t size, FILE* stream) {
  if (buf == nullptr || stream == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return nullptr;
  }
  int32_t at = 0;
  for (;;) {
    zm_wchar wc;
    if (loc->single_byte) {
      int c = __zm_ext_fgetc(stream);
      if (c == EOF) zm_set_error(loc, stream_error(stream, ZM_E_EOF, ZM_E_EOF));
      wc = c == EOF ? static_cast<zm_wchar>(-1) : static_cast<zm_wchar>(c);
    } else {
      wc = _zm_full_fgetwc(loc, stream);
    }
    if (wc == static_cast<zm_wchar>(-1)) {
      if (zm_get_error(loc) != ZM_E_EOF || at == 0) return nullptr;
      break;  // a last line without a newline
    }
    if (at + 1 > size) {
      zm_set_error(loc, ZM_E_FULL);
      return nullptr;
    }
    buf[at++] = wc;
    // One comparison serves all locales: 00 0A packs to 10, while 81 0A packs to 0x810A.
    if (wc == 10) break;
  }
  if (at + 1 > size) {
    zm_set_error(loc, ZM_E_FULL);
    return nullptr;
  }
  buf[at] = 0;
  return buf;
}

// Returns how many bytes pos lies past the start of the character that contains it, with that
// character's length in *length. In 61 C3 A9, start + 2 gives 1 and length 2.
int32_t _zm_full_charoffset(zm_locale* loc, const unsigned char* start, const unsigned char* pos,
                            int32_t* length) {
  *length = 0;
  if (start == nullptr || pos == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  if (pos < start) {
    zm_set_error(loc, ZM_E_CUT);
    return -1;
  }
  for (const unsigned char* p = start;;) {
    bool at_end = zm_at_term(loc, p);
    // The terminator counts as a character of the minimum length, so a pos on it is valid.
    // Characters before pos are checked on the way, and an illegal one ends the walk with -1.
    int32_t len = at_end ? zm_mb_min(loc) : zm_char_len(loc, p, -1, nullptr);
    if (len < 0) return -1;
    if (pos < p + len) {
      *length = len;
      return static_cast<int32_t>(pos - p);
    }
    if (at_end) {  // past the terminator
      zm_set_error(loc, ZM_E_CUT);
      return -1;
    }
    p += len;
  }
}

}  // extern "C"
