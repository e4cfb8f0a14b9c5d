// The header of named message numbers: one enumerator per entry with a name=,
// so that code spells a status or text number by its name.
#include <map>

#include "tools/msgc.h"

namespace {

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool msgc_names_header(const std::vector<msgc_source_file>& sources, std::string* header,
                       std::string* error) {
  std::map<std::string, std::string> where;  // name -> "FILE:LINE" of its entry
  std::string body;
  for (const msgc_source_file& source : sources) {
    bool any = false;
    for (const msgc_entry& e : source.entries) {
      if (e.name.empty()) continue;
      std::string here = source.path + ":" + std::to_string(e.line);
      auto [it, fresh] = where.emplace(e.name, here);
      if (!fresh) {
        *error = here + ": name " + e.name + " is already given at " + it->second;
        return false;
      }
      if (!any) body += "  // " + base_name(source.path) + "\n";
      any = true;
      body += "  " + e.name + " = " + std::to_string(e.number) + ",\n";
    }
  }
  *header =
      "// The named message numbers of the message sources, written by msgc --names.\n"
      "#pragma once\n\n#include <cstdint>\n\nenum : int32_t {\n" +
      body + "};\n";
  return true;
}
