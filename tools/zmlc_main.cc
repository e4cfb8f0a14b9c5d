// zmlc: the locale compiler. "zmlc lco SOURCE -o OUTPUT" compiles a locale
// source with the charmap it names, looked for in the directory given with
// --charmaps, else in the folder charmaps/ beside the source's folder, else
// beside the source. The output's folder is made when missing.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "tools/tool_report.h"
#include "tools/zmlc.h"

namespace {
constexpr char LCO_USAGE[] = "zmlc lco SOURCE [--charmaps DIR] -o OUTPUT";

struct options {
  std::string input, output, charmaps;
};

bool parse_options(int argc, char** argv, options& o) {
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "-o") == 0 && i + 1 < argc)
      o.output = argv[++i];
    else if (strcmp(argv[i], "--charmaps") == 0 && i + 1 < argc)
      o.charmaps = argv[++i];
    else if (o.input.empty() && argv[i][0] != '-')
      o.input = argv[i];
    else
      return false;
  }
  return !o.input.empty() && !o.output.empty();
}

int report(const zmlc_error& e) {
  return tool_fail("zmlc", zmlc_printable(e.where) + ": " + zmlc_printable(e.text));
}

std::string folder_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a folder and the folders above it.
bool make_folders(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) {
    errno = ENOTDIR;
    return S_ISDIR(st.st_mode);
  }
  if (folder_of(dir) != dir && !make_folders(folder_of(dir))) return false;
  return mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST;
}

// Writes through a temporary file beside the output, so that a failed run
// leaves no partial file. False with errno set.
bool write_file(const std::string& path, const std::string& text) {
  if (!make_folders(folder_of(path))) return false;
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  errno = EIO;  // a short write without an error of its own
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = ok && fchmod(fd, 0644) == 0;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
  int saved = errno;
  unlink(temp.c_str());
  errno = saved;
  return false;
}

// 0 once the output is written, else 1 with the failure reported.
int write_output(const std::string& path, const std::string& text) {
  if (write_file(path, text)) return 0;
  std::string why = strerror(errno);
  return tool_fail("zmlc", zmlc_printable(path) + ": cannot write the output: " + why);
}

int compile_lco(int argc, char** argv) {
  options o;
  if (!parse_options(argc, argv, o)) return tool_usage(LCO_USAGE);
  zmlc_source source;
  zmlc_error error;
  if (!zmlc_read_source(o.input, source, error)) return report(error);
  std::string charmap_path = o.charmaps + "/" + source.charmap;
  if (o.charmaps.empty()) {
    std::string beside = o.input.substr(0, o.input.find_last_of('/') + 1) + source.charmap;
    charmap_path = folder_of(o.input) + "/../charmaps/" + source.charmap;
    if (access(charmap_path.c_str(), F_OK) != 0 && access(beside.c_str(), F_OK) == 0)
      charmap_path = beside;
  }
  zmlc_charmap charmap;
  if (source.charmap == zmlc_utf8_name)
    zmlc_full_utf8_charmap(charmap);
  else if (!zmlc_read_charmap(charmap_path, charmap, error))
    return report(error);
  std::string text;
  if (!zmlc_compile_lco(source, charmap, text, error)) return report(error);
  return write_output(o.output, text);
}

// "zmlc cvo --from A --to B -o OUTPUT": A and B are charmap files or "utf-8".
int compile_cvo(int argc, char** argv) {
  std::string from_name, to_name, output;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--from") == 0)
      from_name = argv[i + 1];
    else if (strcmp(argv[i], "--to") == 0)
      to_name = argv[i + 1];
    else if (strcmp(argv[i], "-o") == 0)
      output = argv[i + 1];
  }
  if (from_name.empty() || to_name.empty() || output.empty() || argc % 2 != 0)
    return tool_usage("zmlc cvo --from CHARMAP|utf-8 --to CHARMAP|utf-8 -o OUTPUT");
  bool from_utf8 = from_name == "utf-8", to_utf8 = to_name == "utf-8";
  if (from_utf8 && to_utf8) return tool_fail("zmlc", "a conversion needs two code sets", 2);
  zmlc_charmap from, to;
  zmlc_error error;
  if (!from_utf8 && !zmlc_read_charmap(from_name, from, error)) return report(error);
  if (!to_utf8 && !zmlc_read_charmap(to_name, to, error)) return report(error);
  if (from_utf8) zmlc_utf8_charmap(to, from);
  if (to_utf8) zmlc_utf8_charmap(from, to);
  auto base = [](const std::string& p) { return p.substr(p.find_last_of('/') + 1); };
  std::string text;
  if (!zmlc_compile_cvo(from, to, base(from_name) + " and " + base(to_name), text, error))
    return report(error);
  return write_output(output, text);
}

struct command {
  const char* name;
  int (*run)(int argc, char** argv);
};
const command commands[] = {
    {"lco", &compile_lco},
    {"cvo", &compile_cvo},
};
}  // namespace

int main(int argc, char** argv) {
  if (!pw_open_standard_descriptors()) return 1;
  if (argc >= 2)
    for (const command& c : commands)
      if (strcmp(argv[1], c.name) == 0) return c.run(argc, argv);
  return tool_usage(LCO_USAGE);
}
