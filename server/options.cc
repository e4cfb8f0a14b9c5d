// The command line of qvserver.
#include <cstring>

#include "server/server.h"

namespace {

std::string usage() {
  return std::string(
    "usage: qvserver --data DIR [--listen ENTRY]... [--kind full|file] [--version TEXT]\n"
    "                [--log FILE] [--script FILE] [--foreground]\n"
    "  --data DIR      the data directory: a database is DIR/NAME.dbs (made when missing)\n"
    "  --listen ENTRY  a sqlhosts entry to listen on, again for more; without it the entry\n"
    "                  ZEZEVEVEZIZIVO names and its pipe entry (the name and \"_pipe\")\n"
    "  --kind KIND     the server kind claimed: full (default) or file (the entries' \"vq\"\n"
    "                  prefix); it must agree with the entries\n"
    "  --version TEXT  the version text the server answers (default ") + QVS_DEFAULT_VERSION +
    ")\n"
    "  --log FILE      a request log: one line per message code, with statement texts\n"
    "  --script FILE   tests: lines \"CODE HEX\" answer the next request holding message CODE\n"
    "                  with the bytes HEX\n"
    "  --foreground    stay in the foreground; else the server goes to the background once\n"
    "                  it listens and prints its process id\n"
    "SIGTERM or SIGINT stop it: sessions are rolled back and files closed.\n";
}

}  // namespace

int qvs_parse_options(int argc, char** argv, qvs_config* config, std::string* message) {
  *config = qvs_config{};
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool has_value = false;
    std::size_t eq = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      has_value = true;
    }
    if (arg == "--help" || arg == "-h") {
      *message = usage();
      return 2;
    }
    if (arg == "--foreground") {
      if (has_value) {
        *message = "qvserver: --foreground takes no value\n" + std::string(usage());
        return 1;
      }
      config->foreground = true;
      continue;
    }
    const char* const with_value[] = {"--data", "--listen", "--kind", "--version", "--log",
                                      "--script"};
    bool known = false;
    for (const char* o : with_value) known |= arg == o;
    if (!known) {
      *message = "qvserver: unknown option " + arg + "\n" + usage();
      return 1;
    }
    if (!has_value) {
      if (i + 1 >= argc) {
        *message = "qvserver: " + arg + " needs a value\n" + usage();
        return 1;
      }
      value = argv[++i];
    }
    if (arg == "--data") {
      config->data_dir = value;
    } else if (arg == "--listen") {
      if (value.empty()) {
        *message = "qvserver: --listen needs an entry name\n";
        return 1;
      }
      config->listen.push_back(value);
    } else if (arg == "--kind") {
      if (value == "full") {
        config->kind = QVS_KIND_FULL;
      } else if (value == "file") {
        config->kind = QVS_KIND_FILE;
      } else {
        *message = "qvserver: --kind is full or file, not " + value + "\n";
        return 1;
      }
    } else if (arg == "--version") {
      config->version = value;
    } else if (arg == "--log") {
      config->log_path = value;
    } else {
      config->script_path = value;
    }
  }
  if (config->data_dir.empty()) {
    *message = "qvserver: --data is needed\n" + std::string(usage());
    return 1;
  }
  return 0;
}
