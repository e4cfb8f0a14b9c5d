// Checked formatting of message texts. A message text comes from a file along
// a path the environment steers, so it is used as a format only when each of
// its directives takes exactly the kind of the argument at its place.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "values/values.h"

namespace {

enum { max_spec_digits = 3 };

// One directive: its text (from '%' through the conversion) and the argument
// kind it takes; kind 0 for "%%".
struct directive {
  size_t length;
  char kind;
};

// Reads the directive at text[0] == '%'; false for a refused one.
bool read_directive(const char* text, directive* d) {
  size_t i = 1;
  if (text[i] == '%') {
    *d = {2, 0};
    return true;
  }
  while (text[i] && std::strchr("-+ #0'", text[i])) ++i;
  int digits = 0;
  while (text[i] >= '0' && text[i] <= '9') {
    ++i;
    if (++digits > max_spec_digits) return false;
  }
  if (text[i] == '.') {
    ++i;
    digits = 0;
    while (text[i] >= '0' && text[i] <= '9') {
      ++i;
      if (++digits > max_spec_digits) return false;
    }
  }
  int longs = 0, shorts = 0, others = 0;
  for (;; ++i) {
    char c = text[i];
    if (c == 'l') {
      ++longs;
    } else if (c == 'h') {
      ++shorts;
    } else if (c == 'z' || c == 'j' || c == 't') {
      ++others;
    } else {
      break;
    }
  }
  if (longs > 2 || shorts > 2 || (longs && shorts) || others > 1 || (others && (longs || shorts)))
    return false;
  bool wide = longs > 0 || others > 0;
  char c = text[i];
  char kind;
  if (c && std::strchr("diouxXc", c)) {
    if (c == 'c' && (wide || shorts)) return false;
    kind = wide ? 'l' : 'd';
  } else if (c && std::strchr("eEfFgGaA", c)) {
    if (wide || shorts) return false;
    kind = 'f';
  } else if (c == 's') {
    if (wide || shorts) return false;
    kind = 's';
  } else {
    return false;  // %n, %p, '*', '$' and anything unknown
  }
  *d = {i + 1, kind};
  return true;
}

// Appends one directive's output; the result is measured first, so no
// directive can be cut or overrun a buffer.
template <typename T>
void append_printf(std::string& out, const char* fmt, T value) {
  int need = std::snprintf(nullptr, 0, fmt, value);
  if (need <= 0) return;
  size_t at = out.size();
  out.resize(at + static_cast<size_t>(need) + 1);
  std::snprintf(out.data() + at, static_cast<size_t>(need) + 1, fmt, value);
  out.resize(at + static_cast<size_t>(need));
}

void append_formatted(std::string& out, const char* spec, size_t length, const msg_arg& a) {
  char fmt[40];
  char conv = spec[length - 1];
  bool is_signed = conv == 'd' || conv == 'i';
  switch (a.kind) {
    case 'd':
      std::memcpy(fmt, spec, length);
      fmt[length] = '\0';
      if (is_signed || conv == 'c')
        append_printf(out, fmt, static_cast<int>(a.integer));
      else
        append_printf(out, fmt, static_cast<unsigned>(a.integer));
      break;
    case 'l': {
      // Whatever the directive's length modifier, the value is passed as "ll".
      size_t k = 0;
      for (size_t j = 0; j + 1 < length; ++j)
        if (!std::strchr("lzjt", spec[j])) fmt[k++] = spec[j];
      fmt[k++] = 'l';
      fmt[k++] = 'l';
      fmt[k++] = conv;
      fmt[k] = '\0';
      if (is_signed)
        append_printf(out, fmt, static_cast<long long>(a.integer));
      else
        append_printf(out, fmt, static_cast<unsigned long long>(a.integer));
      break;
    }
    case 'f':
      std::memcpy(fmt, spec, length);
      fmt[length] = '\0';
      append_printf(out, fmt, a.real);
      break;
    case 's':
      std::memcpy(fmt, spec, length);
      fmt[length] = '\0';
      append_printf(out, fmt, a.text ? a.text : "");
      break;
  }
}

// The formatted text, or false when the directives do not match the arguments.
bool format_checked(std::string& out, const char* text, const msg_arg* args, int nargs) {
  int next = 0;
  for (const char* p = text; *p;) {
    if (*p != '%') {
      out.push_back(*p++);
      continue;
    }
    directive d;
    if (!read_directive(p, &d) || d.length >= 32) return false;
    if (d.kind == 0) {
      out.push_back('%');
    } else {
      if (next >= nargs || args[next].kind != d.kind) return false;
      append_formatted(out, p, d.length, args[next++]);
    }
    p += d.length;
  }
  return true;  // a text may leave trailing arguments unused
}

int copy_out(char* out, size_t size, const std::string& s) {
  if (size > 0) {
    size_t n = std::min(s.size(), size - 1);
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
  }
  return static_cast<int>(s.size());
}

}  // namespace

msg_arg msg_arg_int(int64_t v) { return {'d', v, 0.0, nullptr}; }
msg_arg msg_arg_long(int64_t v) { return {'l', v, 0.0, nullptr}; }
msg_arg msg_arg_real(double v) { return {'f', 0, v, nullptr}; }
msg_arg msg_arg_text(const char* v) { return {'s', 0, 0.0, v}; }

bool msg_format_kinds(const char* text, char* kinds, size_t size) {
  size_t n = 0;
  for (const char* p = text; *p;) {
    if (*p != '%') {
      ++p;
      continue;
    }
    directive d;
    if (!read_directive(p, &d) || d.length >= 32) return false;
    if (d.kind != 0) {
      if (n + 1 >= size) return false;
      kinds[n++] = d.kind;
    }
    p += d.length;
  }
  if (size == 0) return false;
  kinds[n] = '\0';
  return true;
}

int msg_format(char* out, size_t size, const char* text, const msg_arg* args, int nargs) {
  std::string s;
  if (!text || !format_checked(s, text, args, nargs)) {
    if (size > 0) out[0] = '\0';
    return -1;
  }
  return copy_out(out, size, s);
}

int msg_format_or_show(char* out, size_t size, int32_t number, const char* text,
                       const msg_arg* args, int nargs) {
  std::string s;
  if (text && format_checked(s, text, args, nargs)) return copy_out(out, size, s);
  s.assign(text ? text : "");
  if (!s.empty() && s.back() == '\n') s.pop_back();
  s += " (" + std::to_string(number) + ")";
  return copy_out(out, size, s);
}
