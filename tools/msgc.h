// msgc: the message compiler. It reads a message source, checks it and writes
// the message file; it also dumps a compiled file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class msgc_kind { text, prompt, help, word };

struct msgc_entry {
  int32_t number;
  std::string kinds;  // argument kinds its callers pass, e.g. "sd"
  msgc_kind kind;
  std::string name;
  std::string text;  // ends with one newline
  int line;          // of its "@" line in the source
};

// Reads a source; false with a message "FILE:LINE: ..." in *error.
bool msgc_read_source(const std::string& path, std::vector<msgc_entry>* entries,
                      std::string* error);
// Checks the entries against the file they are compiled into (its base name,
// e.g. "wvk.xmf"); false with a message in *error.
bool msgc_check(const std::string& source, const std::string& file_name,
                const std::vector<msgc_entry>& entries, std::string* error);
// The bytes of the compiled message file.
std::vector<unsigned char> msgc_compile(std::vector<msgc_entry> entries);
// Writes a readable dump of a compiled file to out; false for a bad file.
bool msgc_dump(const std::vector<unsigned char>& bytes, std::string* out, std::string* error);
