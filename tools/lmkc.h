// lmkc: the menu-link compiler. It reads a menu source, checks it and writes
// the menu-link file (.lmk) that the tool's menu loader reads; it also lists
// the item keys of a source, the alphabet of the keystroke script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct lmkc_item {
  bool control = false;  // a control-key item: key only, numbered after the one before
  int16_t number = 0;    // what the menu answers; derived for a control-key item
  int16_t key = 0;       // an upper-case letter, or the control key's code
  int32_t help = 0;
  std::string label;
  std::string description;
  int line = 0;
};

struct lmkc_menu {
  std::string name;
  std::string title;
  std::vector<lmkc_item> items;
  int line = 0;
};

enum : uint32_t { LMK_MAGIC = 0x36C9, LMK_VERSION = 1 };
enum : std::size_t { LMK_NAME_MAX = 19, LMK_DIRECTORY_ENTRY_MAX = 36 };

// Parses source text (path names it in messages); false with "PATH:LINE: ..."
// in *error.
bool lmkc_parse(const std::string& text, const std::string& path, std::vector<lmkc_menu>* menus,
                std::string* error);
bool lmkc_read_source(const std::string& path, std::vector<lmkc_menu>* menus, std::string* error);
// Names of at most 19 bytes, given once; keys and numbers unique per menu.
bool lmkc_check(const std::string& path, const std::vector<lmkc_menu>& menus, std::string* error);
// The file's bytes, menus in the order given, without any check: the
// directory follows the header and takes at least 36 bytes per entry, so
// that a reader may read count * 36 bytes from its offset.
std::vector<unsigned char> lmkc_encode(const std::vector<lmkc_menu>& menus);
// One line per menu ("NAME  TITLE") and one per labelled item ("  K  N  LABEL").
std::string lmkc_key_list(const std::vector<lmkc_menu>& menus);
