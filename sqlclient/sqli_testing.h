// Test support of the client: an in-process loopback association that stands
// for the server behind the association request entry, and the test controls
// of the client and of the neighbouring libraries' services it uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sqlclient/sqlclient.h"

using byte_vector = std::vector<unsigned char>;

struct loopback_config {
  int32_t buffer_size = 4096;  // data area of each buffer
  int32_t header_room = 6;     // kept free in front of the send data
  // Open: status 0 accepts, 7 refuses; the response carries these.
  int32_t open_status = 0;
  int32_t response_error = 0;
  int32_t response_isam = 0;
  int32_t response_warning = 0;
  std::string response_message;
  int32_t response_message_code = 0;
  // The chosen server entry of an open.
  std::string server_name = "lbserver";
  std::string type_prefix = "vq";
  std::string address = "lbhost|lbservice|soctcp";
  std::string server_info = "vqloopback";
  // Candidates answered by the server-list request: {server, database}.
  std::vector<std::pair<std::string, std::string>> candidates;
};

// One request as the loopback saw it.
struct loopback_record {
  uint32_t type = 0;
  uint32_t flags = 0;
  int32_t mode = 0;
  int32_t timeout = 0;
  int32_t marker = 0;
  int32_t item = 0;    // info
  int32_t status = 0;  // the status the request ended with
  byte_vector sent;    // send: the bytes the layer took
  // init
  int32_t app_word = 0;
  int32_t numbers[3] = {0, 0, 0};
  int32_t proto_count = 0;
  // open
  uint32_t name_kind = 0;
  std::string name_text;
  int32_t retries = 0;
  std::string service;
  std::string version;
  std::string protocol;
  std::string user;
  bool password_given = false;
  int32_t login_kind = 0;
  int32_t login_flags = 0;
  std::string login_server;
  std::string login_database;
};

// Resets the loopback and points the client's association entries at it.
void loopback_install(const loopback_config& config = loopback_config{});
// The configuration in force, to change for the next requests.
loopback_config& loopback_configure();
// Frees what the loopback holds and points the client back at the network layer.
void loopback_uninstall();
int loopback_request(asf_ctl* ctl, asf_req* req);

// Scripted replies: bytes the server sends, available at once, or released at
// the next successful send request.
void loopback_reply(const byte_vector& bytes);
void loopback_reply_on_send(const byte_vector& bytes);

// Injections.
void loopback_inject_partial_send(int32_t bytes_taken);  // next send: status 6
void loopback_inject_recv_would_block(int32_t times);    // next receives: status 6
// The request of the type after `after` further ones of that type fails.
void loopback_inject_failure(uint32_t type, int32_t status, int32_t os_error,
                             const std::string& message = "", int32_t after = 0);

// The recorder.
const std::vector<loopback_record>& loopback_requests();
const byte_vector& loopback_sent();   // every byte the client sent, in order
int32_t loopback_recv_count();        // successful receives
asf_assoc* loopback_last_assoc();     // the association of the last open
unsigned char loopback_state_byte();  // first state byte of the last open
// The modes the client passed to the layer's mode hook, in order.
const std::vector<int>& loopback_modes();

// Opens a loopback association on the stream and resets the stream.
int loopback_open_stream(sqli_stream* s);

// --- Test controls ---------------------------------------------------------
// Points the client at other association entries; null entries: the network
// layer's.
void sqli_test_set_assoc(int (*request)(asf_ctl* ctl, asf_req* req), int (*mode_hook)(int mode));
// The read of a chained request's replies before a code is stored (null: none).
void sqli_test_set_deferred_reply(int (*read)(sqli_client_state* state));
// Makes the locale start-up report the status (0: success).
void sqli_test_force_locale_status(int status);
// The connected flag of the OS context that the trace reads.
void sqli_test_set_connected(int32_t connected);
// Makes the thread's next connect start the network layer again, as after
// another user of the layer in the process ended it.
void sqli_test_forget_first_use();
