// The menu source format.
//
//   # comment line
//   menu _topcomms
//   title DALVQ
//   item 1 Q 32201 Query-language
//   desc Run statements on the current database.
//   ctrlkey 2011
//   end
//
// "item NUMBER KEY HELP LABEL" is followed by its "desc TEXT" line (the text
// may be empty); KEY is an upper-case letter or a digit. "ctrlkey CODE" is an item that
// answers the key code CODE; its number is the one of the item before plus 1.
// The title, label and description are the rest of their line.
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "tools/lmkc.h"

namespace {

// Turns menu source text into lmkc_menu records, one line at a time, and then checks the records
// against each other. lmkc_read_source loads a file and hands its text to lmkc_parse, which tracks
// the open menu and the line it must see next, and leaves the fields of an item line to
// parse_item. lmkc_check runs on the parsed result and needs the line numbers stored there for its
// messages. Both stop at the first fault.
std::string where(const std::string& path, int line) {
  return path + ":" + std::to_string(line) + ": ";
}

// Accepts a word when strtol consumes it to its end and the value lies in lo..hi; *out is set on
// success alone. The empty word needs its own test, since strtol reads it as 0 without an error.
// errno is cleared first because strtol sets it on overflow but does not reset it.
bool to_int(const std::string& word, long lo, long hi, long* out) {
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(word.c_str(), &end, 10);
  if (word.empty() || errno || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// The keyword and the rest of the line after one blank.
void split_keyword(const std::string& line, std::string* keyword, std::string* rest) {
  // With no blank, find gives npos: the whole line is the keyword and the rest is empty, so a bare
  // "desc" means an empty description. Further blanks stay in the rest.
  std::size_t blank = line.find(' ');
  *keyword = line.substr(0, blank);
  *rest = blank == std::string::npos ? "" : line.substr(blank + 1);
}

// Words missing from the line stay empty and fail the test of their own field, so a short line is
// refused at the first field it lacks.
bool parse_item(const std::string& rest, lmkc_item* item, std::string* why) {
  std::istringstream in(rest);
  std::string number, key, help;
  in >> number >> key >> help;
  long v = 0;
  if (!to_int(number, 1, INT16_MAX, &v)) {
    *why = "bad item number '" + number + "'";
    return false;
  }
  item->number = static_cast<int16_t>(v);
  if (key.size() != 1 || !((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9'))) {
    *why = "the key '" + key + "' is not one upper-case letter or digit";
    return false;
  }
  // Letters and control codes share this field, so the check for repeated keys covers both:
  // "ctrlkey 88" clashes with an item on 'X'.
  item->key = key[0];
  if (!to_int(help, 0, INT32_MAX, &v)) {
    *why = "bad help number '" + help + "'";
    return false;
  }
  item->help = static_cast<int32_t>(v);
  // Skips the blanks before the label and keeps those inside it. On "1 A 0" nothing is left to
  // read and the label stays empty, which the next test refuses.
  std::getline(in >> std::ws, item->label);
  if (item->label.empty()) {
    *why = "item without a label";
    return false;
  }
  return true;
}

}  // namespace

bool lmkc_parse(const std::string& text, const std::string& path, std::vector<lmkc_menu>* menus,
                std::string* error) {
  menus->clear();
  std::istringstream in(text);
  std::string line;
  int n = 0;
  // Null outside a menu, else the last element of *menus. Growing the vector may move its
  // elements, but a menu is added only while this is null, and the pointer is taken anew right
  // after.
  lmkc_menu* menu = nullptr;
  bool want_title = false, want_desc = false;
  auto fail = [&](const std::string& why) {
    *error = where(path, n) + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Skipped lines are already counted in n, so messages give the true line. They may also stand
    // between an item and its desc, as this test comes before the want_ flags.
    if (line.empty() || line[0] == '#') continue;
    std::string keyword, rest;
    split_keyword(line, &keyword, &rest);
    if (want_title) {
      if (keyword != "title") return fail("a menu's first line is its title");
      menu->title = rest;
      want_title = false;
      continue;
    }
    if (want_desc) {
      if (keyword != "desc") return fail("an item is followed by its desc line");
      menu->items.back().description = rest;
      want_desc = false;
      continue;
    }
    if (keyword == "menu") {
      if (menu) return fail("menu inside menu " + menu->name);
      if (rest.empty() || rest.find(' ') != std::string::npos) return fail("bad menu name");
      menus->push_back({rest, "", {}, n});
      menu = &menus->back();
      want_title = true;
    } else if (!menu) {
      return fail("'" + keyword + "' outside a menu");
    } else if (keyword == "item") {
      lmkc_item item;
      item.line = n;
      std::string why;
      if (!parse_item(rest, &item, &why)) return fail(why);
      menu->items.push_back(item);
      want_desc = true;
    } else if (keyword == "ctrlkey") {
      long code = 0;
      if (!to_int(rest, 1, INT16_MAX, &code)) return fail("bad control key '" + rest + "'");
      lmkc_item item;
      item.control = true;
      item.key = static_cast<int16_t>(code);
      // Counts on from the item before, whether labelled or control: after item 4 come 5, then 6.
      // A menu that opens with a control key starts at 1.
      item.number = menu->items.empty() ? 1 : static_cast<int16_t>(menu->items.back().number + 1);
      item.line = n;
      menu->items.push_back(item);
    } else if (keyword == "end") {
      if (!rest.empty()) return fail("text after end");
      menu = nullptr;
    } else {
      return fail("unknown line '" + keyword + "'");
    }
  }
  if (want_title || want_desc || menu) return fail("the source ends inside a menu");
  return true;
}

bool lmkc_read_source(const std::string& path, std::vector<lmkc_menu>* menus, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return lmkc_parse(text.str(), path, menus, error);
}

bool lmkc_check(const std::string& path, const std::vector<lmkc_menu>& menus, std::string* error) {
  std::set<std::string> names;
  for (const lmkc_menu& m : menus) {
    auto fail = [&](int line, const std::string& why) {
      *error = where(path, line) + why;
      return false;
    };
    if (m.name.size() > LMK_NAME_MAX) return fail(m.line, "menu name longer than 19 bytes");
    if (!names.insert(m.name).second) return fail(m.line, "menu " + m.name + " given twice");
    if (m.items.empty()) return fail(m.line, "menu " + m.name + " has no items");
    if (m.items.size() > INT16_MAX) return fail(m.line, "menu " + m.name + " has too many items");
    // Fresh sets for each menu, so two menus may use the same keys and numbers, while names above
    // is shared by the whole source.
    std::set<int> keys, numbers;
    for (const lmkc_item& item : m.items) {
      // Derived numbers take part too: item 4, a ctrlkey and then item 5 is refused, because the
      // ctrlkey already took 5.
      if (!numbers.insert(item.number).second)
        return fail(item.line, "item number " + std::to_string(item.number) + " given twice");
      if (!keys.insert(item.key).second) return fail(item.line, "key given twice in " + m.name);
    }
  }
  return true;
}
