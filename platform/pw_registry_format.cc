// Text form of the registry: hive files and import/export texts.
//
//   QVREG 1
//   boot <boot id>                 (hive files only)
//
//   [path\of\key] volatile         (" volatile" only for volatile keys)
//   class "text"
//   "name"="text" | dword:0000000a | hex:01,ff | hex(N):..
//
// A section is written for every key that holds a class, values or the
// volatile mark, and for every key without subkeys; the keys above are
// implied by their children.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/pw_registry_internal.h"

namespace pwreg {

namespace {

const char HEX[] = "0123456789abcdef";

// Gives two lower-case digits per byte with commas between, so the bytes 01 ff become "01,ff".
// Empty data gives an empty string, which parse_hex_list reads back as no bytes.
std::string hex_bytes(const std::string& data) {
  std::string out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    // The cast matters where char is signed: a byte such as 0xff would shift to a negative number
    // and index outside HEX.
    unsigned char b = static_cast<unsigned char>(data[i]);
    if (i > 0) out += ',';
    out += HEX[b >> 4];
    out += HEX[b & 15];
  }
  return out;
}

// An empty key without subkeys must count as needed, because no deeper section would imply it and
// it would be lost on the next read.
bool section_needed(const Key& key) {
  return key.is_volatile || !key.key_class.empty() || !key.values.empty() || key.subkeys.empty();
}

// Reads a quoted text at s[*pos] (at the opening quote); *pos ends behind the
// closing quote.
bool read_quoted(const std::string& s, std::size_t* pos, std::string* out) {
  // Works on a copy of the position, so *pos moves only on success; *out may already hold part of
  // the text when the call fails.
  std::size_t i = *pos;
  if (i >= s.size() || s[i] != '"') return false;
  ++i;
  out->clear();
  while (i < s.size() && s[i] != '"') {
    char c = s[i++];
    if (c != '\\') {
      *out += c;
      continue;
    }
    // A backslash as the last character has nothing to escape.
    if (i >= s.size()) return false;
    char e = s[i++];
    switch (e) {
      case '\\':
      case '"':
        *out += e;
        break;
      case 'n':
        *out += '\n';
        break;
      case 'r':
        *out += '\r';
        break;
      case 't':
        *out += '\t';
        break;
      case 'x': {
        // Both digits must be present before s[i + 1] is read. For \x1f, hi is 1 and lo is 15,
        // which gives byte 31.
        if (i + 2 > s.size()) return false;
        int hi = pw_hex_digit(s[i]), lo = pw_hex_digit(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        *out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      // Unknown escapes are refused instead of being kept as plain text, so a damaged line shows
      // up as an error.
      default:
        return false;
    }
  }
  // The loop also stops at the end of the string, and then the closing quote is missing.
  if (i >= s.size()) return false;
  *pos = i + 1;
  return true;
}

// Strict inverse of hex_bytes: exactly two digits per byte and one comma between bytes. "01,"
// fails because after the comma fewer than two characters are left.
bool parse_hex_list(const std::string& s, std::string* out) {
  out->clear();
  if (s.empty()) return true;
  std::size_t i = 0;
  for (;;) {
    if (i + 2 > s.size()) return false;
    int hi = pw_hex_digit(s[i]), lo = pw_hex_digit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    *out += static_cast<char>(hi * 16 + lo);
    i += 2;
    if (i == s.size()) return true;
    if (s[i] != ',') return false;
    ++i;
  }
}

// Inverse of value_line. On failure *v may be partly filled, so the caller must discard it.
bool parse_value_line(const std::string& line, Value* v) {
  std::size_t pos = 0;
  if (!read_quoted(line, &pos, &v->name)) return false;
  // The limit applies to the name after its escapes are resolved, not to its length in the line.
  if (v->name.size() > MAX_VALUE_NAME) return false;
  if (pos >= line.size() || line[pos] != '=') return false;
  ++pos;
  std::string rest = line.substr(pos);
  if (!rest.empty() && rest[0] == '"') {
    std::size_t p = 0;
    // The closing quote must end the line; p != rest.size() refuses text behind it.
    if (!read_quoted(rest, &p, &v->data) || p != rest.size()) return false;
    v->type = PW_REG_SZ;
  } else if (rest.compare(0, 6, "dword:") == 0) {
    std::string digits = rest.substr(6);
    // Exactly eight digits are required, so the sum below always fits 32 bits.
    if (digits.size() != 8) return false;
    uint32_t n = 0;
    for (char c : digits) {
      int d = pw_hex_digit(c);
      if (d < 0) return false;
      n = n * 16 + static_cast<uint32_t>(d);
    }
    unsigned char b[4];
    bo::put_le32(b, n);
    // Data is held as little-endian bytes whatever the host's order: dword:0000000a becomes 0a 00
    // 00 00, which value_text turns back into the number.
    v->data.assign(reinterpret_cast<const char*>(b), 4);
    v->type = PW_REG_DWORD;
  } else if (rest.compare(0, 4, "hex:") == 0) {
    if (!parse_hex_list(rest.substr(4), &v->data)) return false;
    v->type = PW_REG_BINARY;
  } else if (rest.compare(0, 4, "hex(") == 0) {
    std::size_t close = rest.find("):");
    // The type digits start at index 4, so a "):" found right there means "hex():" with no type.
    if (close == std::string::npos || close == 4) return false;
    uint32_t type = 0;
    for (std::size_t i = 4; i < close; ++i) {
      int d = pw_hex_digit(rest[i]);
      // More than eight digits would overflow the 32-bit type; the test sits in the loop but gives
      // the same answer for each digit.
      if (d < 0 || close - 4 > 8) return false;
      type = type * 16 + static_cast<uint32_t>(d);
    }
    if (!parse_hex_list(rest.substr(close + 2), &v->data)) return false;
    v->type = type;
  } else {
    return false;
  }
  // One size limit for all forms, checked on the decoded bytes.
  return v->data.size() <= MAX_VALUE_DATA;
}

// Splits text into lines; a last line without newline counts too.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    // Accepts CRLF texts. No data is lost by this, since escape_text writes a carriage return
    // inside a value as \r. Empty lines stay in the list so that the line numbers in errors match
    // the text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = nl + 1;
  }
  return lines;
}

std::string line_error(std::size_t n, const char* what) {
  return "line " + std::to_string(n) + ": " + what;
}

// Shared walk over the lines of both text kinds. on_section receives the
// bracketed path and the volatile mark and returns the key to fill, or null
// for a bad path.
template <typename OnSection>
bool parse_sections(const std::vector<std::string>& lines, std::size_t first, OnSection on_section,
                    std::string* error) {
  // Stays null until the first section header, which is how a value or class line ahead of any
  // section is caught.
  Key* current = nullptr;
  for (std::size_t i = first; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) continue;
    if (line[0] == '[') {
      std::string body = line;
      bool is_volatile = false;
      const std::string mark = "] volatile";
      if (body.size() > mark.size() &&
          body.compare(body.size() - mark.size(), mark.size(), mark) == 0) {
        is_volatile = true;
        // Cuts the mark but keeps its bracket: "[a] volatile" has 12 characters and the mark 10,
        // so 3 remain, "[a]".
        body.resize(body.size() - mark.size() + 1);
      }
      if (body.size() < 2 || body.back() != ']') {
        *error = line_error(i + 1, "malformed section");
        return false;
      }
      current = on_section(body.substr(1, body.size() - 2), is_volatile);
      if (current == nullptr) {
        *error = line_error(i + 1, "bad key path");
        return false;
      }
      continue;
    }
    if (current == nullptr) {
      *error = line_error(i + 1, "value outside a section");
      return false;
    }
    // Cannot be mistaken for a value, because a value line has to start with a quote.
    if (line.compare(0, 6, "class ") == 0) {
      std::size_t pos = 6;
      if (!read_quoted(line, &pos, &current->key_class) || pos != line.size()) {
        *error = line_error(i + 1, "malformed class");
        return false;
      }
      continue;
    }
    Value v;
    if (!parse_value_line(line, &v)) {
      *error = line_error(i + 1, "malformed value");
      return false;
    }
    set_value(current, v.name, v.type, v.data);
  }
  return true;
}

// An empty text has no lines, so that case is tested before lines[0] is read.
bool check_header(const std::vector<std::string>& lines, std::string* error) {
  if (lines.empty() || lines[0] != "QVREG 1") {
    *error = "line 1: not a registry text (QVREG 1 expected)";
    return false;
  }
  return true;
}

}  // namespace

// Inverse of the escapes in read_quoted. Newlines must be escaped because the format is read line
// by line. Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable.
std::string escape_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Tests the unsigned copy, since bytes from 0x80 up are negative in a signed char and
        // would be taken for control characters.
        if (b < 0x20 || b == 0x7f) {
          out += "\\x";
          out += HEX[b >> 4];
          out += HEX[b & 15];
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string value_text(uint32_t type, const std::string& data) {
  if (type == PW_REG_SZ) return "\"" + escape_text(data) + "\"";
  char buf[24];
  // A DWORD whose data is not four bytes long has no dword: form; it falls through to hex(N),
  // which keeps its type and exact bytes.
  if (type == PW_REG_DWORD && data.size() == 4) {
    std::snprintf(buf, sizeof buf, "dword:%08x",
                  bo::get_le32(reinterpret_cast<const unsigned char*>(data.data())));
    return buf;
  }
  if (type == PW_REG_BINARY) return "hex:" + hex_bytes(data);
  // The longest result, "hex(ffffffff):", is 14 characters and fits buf with its terminator.
  std::snprintf(buf, sizeof buf, "hex(%x):", type);
  return buf + hex_bytes(data);
}

std::string value_line(const Value& v) {
  return "\"" + escape_text(v.name) + "\"=" + value_text(v.type, v.data);
}

namespace {

// The blank line written ahead of the header is skipped by parse_sections. A non-empty prefix puts
// the hive's name in front of the path.
void append_section(const Key& key, const std::string& path, const std::string& prefix,
                    std::string* out) {
  *out += "\n[" + (prefix.empty() ? path : prefix + "\\" + path) + "]";
  if (key.is_volatile) *out += " volatile";
  *out += "\n";
  if (!key.key_class.empty()) *out += "class \"" + escape_text(key.key_class) + "\"\n";
  for (const Value& v : key.values) *out += value_line(v) + "\n";
}

// The sections of the key of names (at path) and below that filter takes.
void filtered_sections(const Key& key, const std::string& path, std::vector<std::string>* names,
                       KeyFilter filter, std::string* out) {
  // OUT cuts off the key with everything below it. An answer other than IN or OUT writes no
  // section for this key but still visits its subkeys.
  Visit visit = filter(*names);
  if (visit == Visit::OUT) return;
  if (visit == Visit::IN) {
    // Keys left out do not count as subkeys: the key is written when no
    // subkey of its text implies it.
    bool implied = false;
    for (auto it = key.subkeys.begin(); !implied && it != key.subkeys.end(); ++it) {
      // names works as a stack shared by the whole walk: each push needs its pop, or the filter
      // would be asked about wrong paths for later siblings.
      names->push_back(it->second->name);
      implied = filter(*names) != Visit::OUT;
      names->pop_back();
    }
    if (key.is_volatile || !key.key_class.empty() || !key.values.empty() || !implied)
      append_section(key, path, "", out);
  }
  for (const auto& [folded, child] : key.subkeys) {
    names->push_back(child->name);
    filtered_sections(*child, path + "\\" + child->name, names, filter, out);
    names->pop_back();
  }
}

}  // namespace

void format_sections(const Key& key, const std::string& path, const std::string& prefix,
                     std::string* out) {
  if (section_needed(key)) append_section(key, path, prefix, out);
  for (const auto& [folded, child] : key.subkeys) {
    // An empty path must not put a backslash in front of the first name.
    std::string child_path = path.empty() ? child->name : path + "\\" + child->name;
    format_sections(*child, child_path, prefix, out);
  }
}

// hive_commit compares texts made with an empty boot id, so a new boot alone does not count as a
// change; the real id is passed only for the text that is written.
std::string format_hive(const Key& root, const std::string& boot_id, KeyFilter filter) {
  std::string out = "QVREG 1\nboot " + boot_id + "\n";
  // The hive root itself cannot carry values here; only its subtree is kept.
  for (const auto& [folded, child] : root.subkeys) {
    if (filter == nullptr) {
      format_sections(*child, child->name, "", &out);
    } else {
      std::vector<std::string> names{child->name};
      filtered_sections(*child, child->name, &names, filter, &out);
    }
  }
  return out;
}

// Adds to *root as it reads, so a failure leaves a partial tree that the caller must drop, as
// load_hive does.
bool parse_hive(const std::string& text, Key* root, std::string* boot_id, std::string* error) {
  std::vector<std::string> lines = split_lines(text);
  if (!check_header(lines, error)) return false;
  std::size_t first = 1;
  // Stays empty when the file has no boot line. read_part compares the result with the current
  // boot id and drops volatile keys if they differ.
  boot_id->clear();
  if (lines.size() > 1 && lines[1].compare(0, 5, "boot ") == 0) {
    *boot_id = lines[1].substr(5);
    first = 2;
  }
  auto on_section = [root](const std::string& path, bool is_volatile) -> Key* {
    std::vector<std::string> names;
    if (!split_path(path.c_str(), &names) || names.empty()) return nullptr;
    Key* key = root;
    for (const std::string& n : names) {
      // Reuses keys that exist already, so sections may come in any order and two with the same
      // path fill one key. The volatile mark of the last one holds.
      Key* next = find_subkey(key, n);
      key = next != nullptr ? next : add_subkey(key, n);
    }
    key->is_volatile = is_volatile;
    return key;
  };
  return parse_sections(lines, first, on_section, error);
}

// Unlike parse_hive, this builds no common tree: each header yields its own section, in text
// order, even if a path repeats. Sections read before a bad line stay in *sections on failure.
bool parse_import(const std::string& text, std::vector<ImportSection>* sections,
                  std::string* error) {
  std::vector<std::string> lines = split_lines(text);
  if (!check_header(lines, error)) return false;
  std::size_t first = 1;
  if (lines.size() > 1 && lines[1].compare(0, 5, "boot ") == 0) first = 2;
  auto on_section = [sections](const std::string& name, bool is_volatile) -> Key* {
    ImportSection s;
    std::string path;
    if (!parse_key_name(name, &s.hive, &path)) return nullptr;
    // A bare root such as [HKLM] is refused; a section must name a key below it.
    if (!split_path(path.c_str(), &s.path) || s.path.empty()) return nullptr;
    s.key = std::make_unique<Key>();
    s.key->is_volatile = is_volatile;
    // The key lives on the heap, so this pointer stays valid when s is moved and when the vector
    // grows.
    Key* raw = s.key.get();
    sections->push_back(std::move(s));
    return raw;
  };
  return parse_sections(lines, first, on_section, error);
}

// Splits "\\BOX\HKLM\Software" into machine BOX, kind REMOTE_MACHINE and path "Software". *hive
// and *path may be changed even when it returns false.
bool parse_key_name(const std::string& text, HiveName* hive, std::string* path) {
  std::string rest = text;
  hive->machine.clear();
  bool remote = false;
  if (rest.compare(0, 2, "\\\\") == 0) {
    std::size_t slash = rest.find('\\', 2);
    // slash == 2 means an empty machine name; without a second backslash there is no root behind
    // the name.
    if (slash == std::string::npos || slash == 2) return false;
    hive->machine = rest.substr(2, slash - 2);
    rest = rest.substr(slash + 1);
    remote = true;
  }
  std::size_t slash = rest.find('\\');
  // With no backslash, slash is npos and the whole rest is the root; the path is then empty.
  std::string root = fold(rest.substr(0, slash));
  *path = slash == std::string::npos ? "" : rest.substr(slash + 1);
  if (root == "hklm" || root == "hkey_local_machine") {
    hive->kind = remote ? HiveName::REMOTE_MACHINE : HiveName::LOCAL_MACHINE;
    return true;
  }
  // The current user's hive exists only locally, so "\\BOX\HKCU" is refused.
  if ((root == "hkcu" || root == "hkey_current_user") && !remote) {
    hive->kind = HiveName::CURRENT_USER;
    return true;
  }
  return false;
}

// Gives the short root name that parse_key_name accepts, so a text naming HKEY_LOCAL_MACHINE comes
// back as HKLM.
std::string hive_prefix(const HiveName& hive) {
  switch (hive.kind) {
    case HiveName::CURRENT_USER:
      return "HKCU";
    case HiveName::REMOTE_MACHINE:
      return "\\\\" + hive.machine + "\\HKLM";
    default:
      return "HKLM";
  }
}

}  // namespace pwreg
