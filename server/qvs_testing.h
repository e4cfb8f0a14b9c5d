// Test support of the server stand-in.
//
//   QvServer server;                       // qvserver on a fresh data directory
//   ASSERT_TRUE(server.running()) << server.failure();
//   QvClient c;                            // the association's client side
//   ASSERT_EQ(c.open("@qvlocal"), 0);
//   c.send(qvs_request().s16(53).s16(12).bytes());
//   EXPECT_EQ(c.reply().codes, (std::vector<int16_t>{53, 12}));
//
// QvServer gives the test process a private registry store seeded from the
// default seed (ZEZEVEVEZIZIVO "qvlocal") with the OS layer's security part
// started, the entry "qvlocal" on a TCP port of 127.0.0.1 the server picked
// and "qvlocal_pipe" on a private pipe, and starts the program qvserver on
// them with a request log and a script file. It stops only the process it
// started, and removes what it made.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "netassoc/netassoc.h"
#include "platform/pw_testing.h"

using qvs_bytes = std::vector<unsigned char>;

// Builds request bytes field by field.
class qvs_request {
 public:
  qvs_request& s16(int v);
  qvs_request& s32(int32_t v);
  qvs_request& raw(const qvs_bytes& b);
  qvs_request& counted(const std::string& text);  // u16 n, bytes, pad
  // 2 (prepare), the text, 22 (describe), 49: the prepare group.
  qvs_request& prepare(const std::string& text);
  qvs_request& end() { return s16(12); }
  const qvs_bytes& bytes() const { return bytes_; }

 private:
  qvs_bytes bytes_;
};

struct qvs_test_options {
  bool file_kind = false;  // "vq" entries and --kind file, else "ze" entries
  std::string version;     // --version when not empty
  bool pipe = true;        // also listen on the pipe entry
  // Statements run once the server listens (qvs_run_statements), e.g.
  // "create database stores".
  std::vector<std::string> schema;
  // A schema script whose statements run after those of schema.
  std::string schema_file;
  std::vector<std::string> extra_args;
  // The data directory of an earlier server to serve again (the test keeps
  // and removes it), else a fresh one.
  std::string data_dir;
};

class QvServer {
 public:
  explicit QvServer(const qvs_test_options& options = qvs_test_options{});
  ~QvServer();
  QvServer(const QvServer&) = delete;
  QvServer& operator=(const QvServer&) = delete;

  bool running() const { return pid_ > 0 && failure_.empty(); }
  const std::string& failure() const { return failure_; }
  const std::string& data_dir() const { return data_dir_; }
  const std::string& log_path() const { return log_path_; }
  int port() const { return port_; }
  const std::string& pipe_name() const { return pipe_name_; }
  const std::string& root() const { return root_; }

  // The requests the server received, each its message codes to the 12 (or
  // the 56, or the 81 of the properties) that ended it, from the request log.
  std::vector<std::vector<int16_t>> requests() const;
  std::vector<std::string> log_lines() const;
  // The next request holding message code is answered with bytes instead.
  void script(int16_t code, const qvs_bytes& bytes);
  // Sets an account's password in the private store.
  void add_account(const std::string& user, const std::string& password);
  // SIGTERM, and the exit status (-1 when it was not running).
  int stop();
  // SIGKILL: the server ends at once, in the middle of whatever it does.
  int kill();

 private:
  void start(const qvs_test_options& options);
  int end(int signal);
  RegSandbox registry_;
  std::unique_ptr<EnvGuard> server_env_, pipe_env_;
  bool security_started_ = false;
  std::string root_, data_dir_, log_path_, script_path_, pipe_name_;
  pid_t pid_ = -1;
  int port_ = -1;
  std::string failure_;
};

// One reply as the test reads it: the message codes and all its bytes.
struct qvs_reply {
  std::vector<int16_t> codes;
  std::vector<std::size_t> starts;  // where each message begins in bytes
  qvs_bytes bytes;
  bool complete = false;  // ended by 12, 56 or the properties
};
// The replies of a byte string, one after another (the last one possibly
// incomplete).
std::vector<qvs_reply> qvs_split_replies(const qvs_bytes& bytes);
// What a reply holds: the rows of its 14s; the code of its first 13 or 18
// (0 without); the rows processed of its last 15 or 18 (-1 without); the
// first row number of its 25 (-1 without).
std::vector<qvs_bytes> qvs_reply_rows(const qvs_reply& r);
int qvs_reply_error_code(const qvs_reply& r);
int32_t qvs_reply_done_rows(const qvs_reply& r);
int32_t qvs_reply_position(const qvs_reply& r);

// The client's side of an association, driven by the test.
class QvClient {
 public:
  QvClient();
  ~QvClient();
  QvClient(const QvClient&) = delete;
  QvClient& operator=(const QvClient&) = delete;

  // Opens "db@server", "@server" (kind 11) or an implicit connection (kind
  // 2 or 6); the status of the open request.
  int open(const std::string& name, const char* user = nullptr, const char* password = nullptr,
           int32_t kind = ASF_CK_CONNECT);
  const asf_connect_response* response() const;
  int32_t os_error() const { return ctl_.os_error; }
  int32_t init_status() const { return init_status_; }
  const char* message() const { return ctl_.message; }
  // Sends the bytes in pieces of at most piece bytes, one send request each.
  bool send(const qvs_bytes& bytes, int32_t piece = 0);
  // Reads one reply (to its 12, its 56 or the end of the properties).
  qvs_reply reply();
  // Reads exactly n bytes.
  qvs_bytes receive(std::size_t n);
  // Sends and reads the reply.
  qvs_reply exchange(const qvs_bytes& request) {
    send(request);
    return reply();
  }
  int release();
  int abort();

 private:
  bool get(unsigned char* out, std::size_t n);
  void reset_ctl();
  asf_ctl ctl_{};
  int32_t init_status_ = 0;
  uint8_t state_[2] = {0, 0};
  asf_assoc* assoc_ = nullptr;
  asf_connect_data* response_ = nullptr;
  const unsigned char* pos_ = nullptr;
  int32_t len_ = 0;
};

// Writes an sqlhosts entry into the private store.
bool qvs_write_entry(const char* name, const char* host, const std::string& service,
                     const std::string& protocol, const std::string& options = "");

// The reply to "53 12" for a version text.
qvs_bytes qvs_version_reply(const std::string& text);

// Runs statements through one connection to name ("@qvlocal"), each prepared
// and executed in requests of their own; false with what failed.
bool qvs_run_statements(const std::string& name, const std::vector<std::string>& statements,
                        std::string* failure);
// The statements of a script: split at the semicolons outside quotes and
// comments, blank ones left out.
std::vector<std::string> qvs_split_script(const std::string& text);
