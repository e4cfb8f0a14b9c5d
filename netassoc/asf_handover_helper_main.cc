// The tests' two processes of a hand-over. "serve": listens on the
// loopback, writes "port N", accepts one association, answers it, hands it
// over at terminate and starts "take", whose exit status it returns.
// With "serve without-global" the child gets no global record.
// "take": takes the server association over and echoes each line ("echo:"
// in front) until the client ends the association; writes "served N".
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "netassoc/asf_layer.h"
#include "oslib/oslib.h"

namespace {

// Plays parent and child of a hand-over between real processes. serve drives the layer through
// init, listen, accept, respond and terminate, then runs the same program again as take, which
// finds the association through the inherited environment and descriptors. Both build their
// requests with asf_req_init and a synchronous control block from sync_ctl. Failures in serve end
// in 2 to 8 and those in take in 10 to 13, so the exit status names the step that failed.
asf_ctl sync_ctl(asf_assoc* a) {
  asf_ctl c{};
  c.mode = ASF_SYNC;
  c.timeout = -1;
  c.assoc = a;
  return c;
}

int init(uint32_t flags, asf_inherited* server) {
  char empty[1] = {0};
  char* protocols[1] = {empty};
  asf_req req{};
  asf_req_init(ASF_REQ_INIT, &req);
  req.p.init.flags = flags;
  req.p.init.numbers[0] = 10;
  req.p.init.numbers[2] = 100;
  req.p.init.proto_count = 1;
  req.p.init.protocols = protocols;
  // The copied record still points at the caller's variables, which is how the association reaches
  // take's local a.
  if (server) req.p.init.server = *server;
  asf_ctl c = sync_ctl(nullptr);
  int r = asf_request(&c, &req);
  if (r != 0) std::fprintf(stderr, "init: %d %d\n", c.status, c.os_error);
  return r;
}

int serve(const char* self, bool global) {
  if (init(ASF_F_FIRST_INIT, nullptr) != 0) return 2;
  uint8_t lstate[2] = {0, 0};
  // Port 0 lets the system choose a free port; the socket's name is asked for below to learn which
  // one.
  std::string address = "127.0.0.1|0|soctcp";
  asf_req req{};
  asf_req_init(ASF_REQ_LISTEN, &req);
  req.p.listen.state = lstate;
  req.p.listen.verify_mode = 1;
  req.p.listen.address = {1, address.data()};
  req.p.listen.bufsize = ASF_DEFAULT_BUFSIZE;
  asf_ctl c = sync_ctl(nullptr);
  if (asf_request(&c, &req) != 0) return 3;
  asf_assoc* listener = req.p.listen.assoc;
  unsigned char sa[PW_SOCKADDR_IN_LEN];
  int len = sizeof sa;
  uint32_t ip = 0;
  uint16_t port_be = 0;
  pw_getsockname(listener->drv->handle->sock, sa, &len);
  pw_sockaddr_in_get(sa, &ip, &port_be);
  unsigned char pb[2];
  std::memcpy(pb, &port_be, 2);
  // The port is in network byte order: bytes 31 and 144 give 31 * 256 + 144 = 8080.
  std::printf("port %d\n", bo::get_be16(pb));
  // Output to a pipe is buffered, and a reader waiting for the port before connecting would
  // otherwise hang, as the accept below waits for that client.
  std::fflush(stdout);

  uint8_t state[2] = {0, 0};
  asf_req_init(ASF_REQ_ACCEPT, &req);
  req.p.accept.state = state;
  req.p.accept.bufsize = ASF_DEFAULT_BUFSIZE;
  c = sync_ctl(listener);
  if (asf_request(&c, &req) != 0) return 4;
  asf_assoc* a = req.p.accept.assoc;
  asf_connect_response resp{};
  resp.kind = ASF_RESP_STATUS;
  asf_connect_data cd{ASF_CD_RESPONSE, &resp};
  asf_req_init(ASF_REQ_RESPOND, &req);
  req.p.respond.data = &cd;
  c = sync_ctl(a);
  if (asf_request(&c, &req) != 0) return 5;

  asf_req_init(ASF_REQ_TERM, &req);
  req.p.flags.flags = 1;
  c = sync_ctl(nullptr);
  if (asf_request(&c, &req) != 0) {
    std::fprintf(stderr, "hand-over: %d %d\n", c.status, c.os_error);
    return 6;
  }
  if (!global) {
    const char* fd = std::getenv("ASF_G");
    // The read end was made to survive exec, so unsetting the variable alone would leave it open
    // in the child.
    if (fd) close(std::atoi(fd));
    unsetenv("ASF_G");
  }
  pid_t child = fork();
  if (child == 0) {
    // execl does not search PATH, so the program has to be started by a path that argv[0] repeats.
    execl(self, self, "take", static_cast<char*>(nullptr));
    // Leaves without running exit handlers or flushing the stdio buffers copied from the parent.
    _exit(127);
  }
  int st = 0;
  if (child < 0 || waitpid(child, &st, 0) != child) return 7;
  // A child ended by a signal has no exit status and gives 8.
  return WIFEXITED(st) ? WEXITSTATUS(st) : 8;
}

int take() {
  uint8_t state[2] = {0, 0};
  asf_assoc* a = nullptr;
  asf_inherited server{state, &a};
  // Init can succeed without an association having been handed over; a is then still null.
  if (init(ASF_F_FIRST_INIT | ASF_F_TAKEOVER, &server) != 0 || a == nullptr) return 10;
  int served = 0;
  std::string pending;
  for (;;) {
    asf_req req{};
    asf_req_init(ASF_REQ_RECV, &req);
    req.p.send.marker = -1;
    asf_ctl c = sync_ctl(a);
    if (asf_request(&c, &req) != 0) break;
    // A received buffer need not end at a line end. With "ab\ncd" pending, nl is 2, the reply is
    // "echo:ab\n" and "cd" waits for the next receive.
    pending.append(reinterpret_cast<char*>(req.p.send.buf->pos),
                   static_cast<std::size_t>(req.p.send.buf->len));
    std::size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string reply = "echo:" + pending.substr(0, nl + 1);
      pending.erase(0, nl + 1);
      asf_req_init(ASF_REQ_SEND_BUFFER, &req);
      c = sync_ctl(a);
      if (asf_request(&c, &req) != 0) return 11;
      asf_buf* b = req.p.send.buf;
      std::memcpy(b->pos, reply.data(), reply.size());
      b->len = static_cast<int32_t>(reply.size());
      asf_req_init(ASF_REQ_SEND, &req);
      req.p.send.marker = -1;
      req.p.send.buf = b;
      if (asf_request(&c, &req) != 0) return 12;
      ++served;
    }
  }
  asf_req req{};
  asf_req_init(ASF_REQ_TERM, &req);
  asf_ctl c = sync_ctl(nullptr);
  asf_request(&c, &req);
  std::printf("served %d\n", served);
  // The result of terminate is not looked at; the status depends on at least one line having been
  // echoed.
  return served > 0 ? 0 : 13;
}

}  // namespace

int main(int argc, char** argv) {
  if (!pw_open_standard_descriptors() || ntsec_init() != 0) return 1;
  if (argc >= 2 && std::strcmp(argv[1], "serve") == 0)
    return serve(argv[0], argc == 2 || std::strcmp(argv[2], "without-global") != 0);
  if (argc == 2 && std::strcmp(argv[1], "take") == 0) return take();
  std::fprintf(stderr, "usage: %s serve|take\n", argv[0]);
  return 1;
}
