// qvreg: reads and changes the registry store from the command line.
//
//   qvreg import FILE|-              merge a registry text into the store
//   qvreg export [KEY]               write a key (or both hives) as text
//   qvreg get KEY NAME               print one value
//   qvreg set KEY NAME sz|dword VAL  write one value, making the key
//   qvreg del KEY [NAME]             delete a value, or a key without subkeys
//   qvreg ls KEY                     list subkeys and values
//   qvreg passwd USER                set an account's password (hashed)
//
// KEY is HKLM\path, HKCU\path or \\MACHINE\HKLM\path. The store is the
// folder QVREG_ROOT, else $QUORVANEDIR/registry. Exit status 0 on success, 1
// on a registry failure, 2 on a usage error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tools/qvreg.h"
#include "tools/tool_report.h"

namespace {

std::string read_input(const std::string& file, bool* ok) {
  std::ostringstream text;
  if (file == "-") {
    text << std::cin.rdbuf();
    *ok = !std::cin.bad();
    return text.str();
  }
  std::ifstream in(file, std::ios::binary);
  *ok = in.good();
  if (*ok) text << in.rdbuf();
  return text.str();
}

int cmd_import(const std::vector<std::string>& args) {
  bool ok = false;
  std::string text = read_input(args[0], &ok);
  if (!ok) {
    std::string why = std::strerror(errno);
    return tool_fail("qvreg", "import: cannot read " + args[0] + ": " + why);
  }
  std::string error;
  uint32_t rc = pw_reg_import_text(text, &error);
  if (rc != 0) {
    tool_fail("qvreg", "import: " + args[0] + ": " + error);
    return qvreg_fail("import", rc);
  }
  return 0;
}

int cmd_export(const std::vector<std::string>& args) {
  std::string text;
  uint32_t rc = pw_reg_export_text(args.empty() ? nullptr : args[0].c_str(), &text);
  if (rc != 0) return qvreg_fail("export", rc, args.empty() ? nullptr : args[0].c_str());
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : qvreg_fail("export", PW_ERROR_BROKEN_PIPE);
}

int cmd_get(const std::vector<std::string>& args) {
  pw_hkey key = nullptr;
  uint32_t rc = pw_reg_open_name(args[0].c_str(), false, PW_KEY_READ, &key);
  uint32_t size = 0, type = 0;
  if (rc == 0) rc = pw_reg_query_value(key, args[1].c_str(), &type, nullptr, &size);
  std::string data(size, '\0');
  if (rc == 0) rc = pw_reg_query_value(key, args[1].c_str(), &type, data.data(), &size);
  if (key != nullptr) pw_reg_close(key);
  if (rc != 0) return qvreg_fail("get", rc, args[0].c_str());
  data.resize(size);
  std::printf("%s\n", qvreg_value_text(type, data).c_str());
  return 0;
}

int cmd_set(const std::vector<std::string>& args) {
  std::string data;
  uint32_t type = 0;
  if (!qvreg_parse_value(args[2], args[3], &type, &data))
    return tool_fail("qvreg", "set: bad " + args[2] + " value: " + args[3], 2);
  pw_hkey key = nullptr;
  uint32_t rc = pw_reg_open_name(args[0].c_str(), true, PW_KEY_ALL_ACCESS, &key);
  if (rc == 0)
    rc = pw_reg_set_value(key, args[1].c_str(), type, data.data(),
                          static_cast<uint32_t>(data.size()));
  if (key != nullptr) pw_reg_close(key);
  return rc == 0 ? 0 : qvreg_fail("set", rc, args[0].c_str());
}

int cmd_del(const std::vector<std::string>& args) {
  pw_hkey key = nullptr;
  uint32_t rc = 0;
  if (args.size() == 2) {
    rc = pw_reg_open_name(args[0].c_str(), false, PW_KEY_ALL_ACCESS, &key);
    if (rc == 0) rc = pw_reg_delete_value(key, args[1].c_str());
  } else {
    std::string name = args[0];
    std::size_t slash = name.rfind('\\');
    if (slash == std::string::npos || slash + 1 == name.size()) return qvreg_usage();
    rc = pw_reg_open_name(name.substr(0, slash).c_str(), false, PW_KEY_ALL_ACCESS, &key);
    if (rc == 0) rc = pw_reg_delete_key(key, name.substr(slash + 1).c_str());
  }
  if (key != nullptr) pw_reg_close(key);
  return rc == 0 ? 0 : qvreg_fail("del", rc, args[0].c_str());
}

int cmd_ls(const std::vector<std::string>& args) {
  pw_hkey key = nullptr;
  uint32_t rc = pw_reg_open_name(args[0].c_str(), false, PW_KEY_READ, &key);
  std::string out;
  for (uint32_t i = 0; rc == 0; ++i) {
    char name[256];
    uint32_t chars = sizeof name;
    rc = pw_reg_enum_key(key, i, name, &chars);
    if (rc == 0) out += std::string(name) + "\\\n";
  }
  if (rc == PW_ERROR_NO_MORE_ITEMS) rc = 0;
  for (uint32_t i = 0; rc == 0; ++i) rc = qvreg_list_value(key, i, &out);
  if (rc == PW_ERROR_NO_MORE_ITEMS) rc = 0;
  if (key != nullptr) pw_reg_close(key);
  if (rc != 0) return qvreg_fail("ls", rc, args[0].c_str());
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

// Subcommands: name, argument counts, usage, handler.
const QvregCommand COMMANDS[] = {
    {"import", 1, 1, "import FILE|-", cmd_import},
    {"export", 0, 1, "export [KEY]", cmd_export},
    {"get", 2, 2, "get KEY NAME", cmd_get},
    {"set", 4, 4, "set KEY NAME sz|dword VALUE", cmd_set},
    {"del", 1, 2, "del KEY [NAME]", cmd_del},
    {"ls", 1, 1, "ls KEY", cmd_ls},
    {"passwd", 1, 1, "passwd USER", qvreg_cmd_passwd},
};

}  // namespace

int qvreg_usage() {
  std::fprintf(stderr, "usage:\n");
  for (const QvregCommand& c : COMMANDS) std::fprintf(stderr, "  qvreg %s\n", c.usage);
  return 2;
}

int main(int argc, char** argv) {
  if (!pw_open_standard_descriptors()) return 1;
  if (argc < 2) return qvreg_usage();
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const QvregCommand& c : COMMANDS) {
    if (std::strcmp(argv[1], c.name) != 0) continue;
    if (args.size() < c.min_args || args.size() > c.max_args) return qvreg_usage();
    return c.run(args);
  }
  return qvreg_usage();
}
