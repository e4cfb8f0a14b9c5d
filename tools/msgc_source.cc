// The message source format.
//
//   # comment line
//   @-1227 args=s kind=text name=MSG_CANNOT_OPEN
//   Cannot open file '%s'.
//
// A line beginning with "@" starts an entry: its signed number, then the
// attributes args= (argument kinds, comma-separated: d, l, f, s), kind=
// (text, prompt, help, word) and name= (the number's name in code: upper-case
// letters, digits and '_', beginning with a letter). The text is the lines up to the next
// entry, trailing empty lines dropped, ended by one newline. Escapes: \\ \t
// \f, and \@ or \# at the start of a line.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tools/msgc.h"

namespace {

std::string where(const std::string& path, int line) {
  return path + ":" + std::to_string(line) + ": ";
}

// The first test also refuses the empty value that a bare "name=" gives.
bool valid_name(const std::string& name) {
  if (name.empty() || name[0] < 'A' || name[0] > 'Z') return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// Expects a freshly reset entry: argument kinds are appended to e->kinds, and an attribute that is
// not given leaves its field as it was, except that kind starts as text.
bool parse_header(const std::string& line, msgc_entry* e, std::string* why) {
  std::istringstream in(line.substr(1));
  std::string word;
  if (!(in >> word)) {
    *why = "entry without a number";
    return false;
  }
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(word.c_str(), &end, 10);
  // *end catches leftovers such as the x of "12x", errno a number too large for long long, and the
  // bounds one that fits long long but not int32_t, such as 3000000000.
  if (errno || *end || end == word.c_str() || v < INT32_MIN || v > INT32_MAX) {
    *why = "bad message number '" + word + "'";
    return false;
  }
  e->number = static_cast<int32_t>(v);
  e->kind = msgc_kind::text;
  while (in >> word) {
    size_t eq = word.find('=');
    std::string key = word.substr(0, eq),
                value = eq == std::string::npos ? "" : word.substr(eq + 1);
    if (eq == std::string::npos) {
      *why = "attribute without a value '" + word + "'";
      return false;
    } else if (key == "args") {
      // Kinds stand at even positions and commas at odd ones, so "s,d" is stored as "sd", the form
      // msgc_check compares. An empty value adds no kinds.
      for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (i % 2 == 1) {
          if (c != ',') {
            *why = "bad args '" + value + "'";
            return false;
          }
        } else if (c == 'd' || c == 'l' || c == 'f' || c == 's') {
          e->kinds.push_back(c);
        } else {
          *why = "unknown argument kind '" + std::string(1, c) + "'";
          return false;
        }
      }
    } else if (key == "kind") {
      if (value == "text")
        e->kind = msgc_kind::text;
      else if (value == "prompt")
        e->kind = msgc_kind::prompt;
      else if (value == "help")
        e->kind = msgc_kind::help;
      else if (value == "word")
        e->kind = msgc_kind::word;
      else {
        *why = "unknown kind '" + value + "'";
        return false;
      }
    } else if (key == "name") {
      if (!valid_name(value)) {
        *why = "bad name '" + value + "'";
        return false;
      }
      e->name = value;
    } else {
      *why = "unknown attribute '" + key + "'";
      return false;
    }
  }
  return true;
}

bool unescape(const std::string& line, std::string* out, std::string* why) {
  for (size_t i = 0; i < line.size(); ++i) {
    // Unsigned, so that bytes above 0x7F compare as large values and fall to the ASCII test below.
    // That test refuses a raw tab as well; a text has to spell it \t.
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == '\\') {
      if (++i == line.size()) {
        *why = "a backslash ends the line";
        return false;
      }
      // i now stands on the character after the backslash, so i == 1 below means that the
      // backslash opened the line. Elsewhere "@" and "#" have no special meaning, and escaping
      // them is an error.
      char n = line[i];
      if (n == '\\')
        out->push_back('\\');
      else if (n == 't')
        out->push_back('\t');
      else if (n == 'f')
        out->push_back('\f');
      else if ((n == '@' || n == '#') && i == 1)
        out->push_back(n);
      else {
        *why = std::string("unknown escape '\\") + n + "'";
        return false;
      }
    } else if (c < 0x20 || c > 0x7E) {
      *why = "a character that is not printable ASCII";
      return false;
    } else {
      out->push_back(static_cast<char>(c));
    }
  }
  return true;
}

// Closes an entry and empties lines for the next one. The lines "a", "", "b", "" become
// "a\n\nb\n": the inner empty line stays and the last one goes.
void finish(msgc_entry* e, std::vector<std::string>& lines, std::vector<msgc_entry>* entries) {
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (const std::string& l : lines) e->text += l + "\n";
  // An entry without text still gets its one newline, which the line counts in msgc_check rely on.
  if (lines.empty()) e->text = "\n";
  entries->push_back(*e);
  lines.clear();
}

}  // namespace

// An entry is complete only when the next "@" line or the end of the file is met, so finish is
// called in both places. On failure, entries keeps those finished before the bad line.
bool msgc_read_source(const std::string& path, std::vector<msgc_entry>* entries,
                      std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  std::string line, why;
  std::vector<std::string> lines;
  msgc_entry current{};
  bool open = false;
  // n counts every physical line, comments included, so the numbers in errors match the file.
  for (int n = 1; std::getline(in, line); ++n) {
    // Drops the carriage return of a CRLF line end, which unescape would refuse.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Comment lines are skipped inside a text as well and leave no empty line there.
    if (!line.empty() && line[0] == '#') continue;
    if (!line.empty() && line[0] == '@') {
      if (open) finish(&current, lines, entries);
      // Needed because parse_header and finish append to kinds and text, which would otherwise
      // carry over from the entry before.
      current = msgc_entry{};
      current.line = n;
      if (!parse_header(line, &current, &why)) {
        *error = where(path, n) + why;
        return false;
      }
      open = true;
      continue;
    }
    if (!open) {
      // Lines of blanks and tabs are allowed before the first entry. After it, such lines belong
      // to the text.
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      *error = where(path, n) + "text before the first entry";
      return false;
    }
    std::string text;
    if (!unescape(line, &text, &why)) {
      *error = where(path, n) + why;
      return false;
    }
    lines.push_back(text);
  }
  if (open) finish(&current, lines, entries);
  return true;
}
