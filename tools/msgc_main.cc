// msgc -o FILE.xmf SOURCE   compiles a message source
// msgc --dump FILE.xmf      prints a compiled file's index and texts
// msgc --names FILE.h SOURCE...
//                           writes the header of the sources' named numbers
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tools/msgc.h"
#include "tools/tool_report.h"

namespace {

int dump(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return tool_fail("msgc", std::string(path) + ": cannot be read");
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  std::string out, error;
  if (!msgc_dump(bytes, &out, &error)) return tool_fail("msgc", std::string(path) + ": " + error);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int compile(const std::string& out_path, const std::string& source) {
  std::vector<msgc_entry> entries;
  std::string error;
  if (!msgc_read_source(source, &entries, &error)) return tool_fail("msgc", error);
  size_t slash = out_path.rfind('/');
  std::string file_name = slash == std::string::npos ? out_path : out_path.substr(slash + 1);
  if (!msgc_check(source, file_name, entries, &error)) return tool_fail("msgc", error);
  std::vector<unsigned char> bytes = msgc_compile(entries);
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) {
    out.close();
    std::remove(out_path.c_str());  // no half-written file is left behind
    return tool_fail("msgc", out_path + ": cannot be written");
  }
  return 0;
}

// Writes the header only when its text changes, so that what includes it is
// not rebuilt for a change of a message text.
int names(const std::string& out_path, int count, char** paths) {
  std::vector<msgc_source_file> sources;
  std::string error;
  for (int i = 0; i < count; ++i) {
    msgc_source_file source{paths[i], {}};
    if (!msgc_read_source(source.path, &source.entries, &error)) return tool_fail("msgc", error);
    sources.push_back(std::move(source));
  }
  std::string header;
  if (!msgc_names_header(sources, &header, &error)) return tool_fail("msgc", error);
  std::ifstream old(out_path, std::ios::binary);
  if (old && std::string((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>()) ==
                 header)
    return 0;
  old.close();
  std::string temp = out_path + ".tmp";
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  out << header;
  out.close();
  if (!out || std::rename(temp.c_str(), out_path.c_str()) != 0) {
    std::remove(temp.c_str());  // no half-written file is left behind
    return tool_fail("msgc", out_path + ": cannot be written");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!pw_open_standard_descriptors()) return 1;
  if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) return dump(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "-o") == 0) return compile(argv[2], argv[3]);
  if (argc >= 3 && std::strcmp(argv[1], "--names") == 0) return names(argv[2], argc - 3, argv + 3);
  return tool_usage(
      "msgc -o FILE.xmf SOURCE | msgc --dump FILE.xmf | msgc --names FILE.h SOURCE...");
}
