// The database server stand-in: the server behind the client's request and
// reply protocol, listening through the association layer's server side, one
// thread per association, with databases as directories of a data directory.
// The program qvserver runs it.
#pragma once

#include <string>
#include <vector>

enum qvs_kind { QVS_KIND_FULL = 0, QVS_KIND_FILE = 1 };

// The version text of message 53 by default: a 9.x text, which gives the
// client every capability.
inline constexpr const char* QVS_DEFAULT_VERSION = "9.40.UC2";

struct qvs_config {
  std::string data_dir;
  // The sqlhosts entries to listen on; none: the entry ZEZEVEVEZIZIVO names
  // and, when there is one, its pipe entry (the name and "_pipe").
  std::vector<std::string> listen;
  qvs_kind kind = QVS_KIND_FULL;  // must agree with the entries' prefixes
  std::string version = QVS_DEFAULT_VERSION;
  std::string log_path;     // the request log, none when empty
  std::string script_path;  // scripted replies of tests, none when empty
  bool foreground = false;
};

// The program's options; 0 to run, 1 with a message for a bad command line,
// 2 for --help (the usage text in *message).
int qvs_parse_options(int argc, char** argv, qvs_config* config, std::string* message);

struct qvs_server;

// One listening entry: its name and its TCP port (-1 for a pipe).
struct qvs_listener {
  std::string entry;
  int port;
};

// Starts listening on every entry; none with a message (status numbers and
// their texts) when the server cannot run.
qvs_server* qvs_server_start(const qvs_config& config, std::string* error);
const std::vector<qvs_listener>& qvs_server_listeners(const qvs_server* server);
// The line a started server writes once it listens: "qvserver ready" and an
// "entry=port" word for each TCP entry.
std::string qvs_ready_line(const qvs_server* server);
// Stops listening, ends every session (rolled back) and closes the files.
void qvs_server_stop(qvs_server* server);
