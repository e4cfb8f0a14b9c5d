// msgc: the message compiler. It reads a message source, checks it and writes
// the message file; it also dumps a compiled file and writes the header of the
// named message numbers of all sources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class msgc_kind { text, prompt, help, word };

struct msgc_entry {
  int32_t number;
  std::string kinds;  // argument kinds its callers pass, e.g. "sd"
  msgc_kind kind;
  std::string name;  // of its number in code, or empty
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

// One message source as read.
struct msgc_source_file {
  std::string path;
  std::vector<msgc_entry> entries;
};
// The C++ header that names the numbers of the entries with a name= (in the
// order of the sources and their entries); false with a message in *error
// when a name is given twice.
bool msgc_names_header(const std::vector<msgc_source_file>& sources, std::string* header,
                       std::string* error);
