// Pieces of the qvreg tool shared by its subcommands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

struct QvregCommand {
  const char* name;
  std::size_t min_args, max_args;
  const char* usage;
  int (*run)(const std::vector<std::string>& args);
};

// Prints the usage; returns 2.
int qvreg_usage();
// Prints "qvreg: OP: TEXT (code N)", for a missing key or value of the key
// named "TEXT in FILE" with the hive file looked in; returns 1.
int qvreg_fail(const char* op, uint32_t code, const char* key = nullptr);
// A value as get prints it: the bare text, a decimal dword, or the value's
// registry text form.
std::string qvreg_value_text(uint32_t type, const std::string& data);
// Parses "sz"/"dword" and the value text of set.
bool qvreg_parse_value(const std::string& kind, const std::string& text, uint32_t* type,
                       std::string* data);
// Appends the listing line ("name"=value) of value index of key; 259 past the
// last.
uint32_t qvreg_list_value(pw_hkey key, uint32_t index, std::string* out);
// passwd USER: hashes a password from the terminal or standard input into
// the account store.
int qvreg_cmd_passwd(const std::vector<std::string>& args);
