// The request log and the scripted replies.
#include "server/recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>

#include "platform/platform.h"

// Sessions share one log: mu keeps their writes apart, while each block belongs to its caller.
struct qvs_request_log {
  int fd;
  std::mutex mu;
};

// mu covers the read position, the half line and the queue together, since sessions share the
// script. Entries keep file order.
struct qvs_script {
  std::string path;
  std::streamoff offset = 0;  // of the first line not read yet
  std::string partial;        // a last line without its newline yet
  struct entry {
    int16_t code;
    std::vector<unsigned char> bytes;
  };
  std::deque<entry> entries;
  std::mutex mu;
};

namespace {

constexpr std::size_t kLogBlock = 64 * 1024;

// Bytes are compared as unsigned char, so those from 0x80 up are not taken for control characters
// where char is signed; they pass unchanged. Doubling the backslash tells an escaped newline from
// a backslash and an n in the text.
std::string escaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      out += b;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Reads the lines appended since the last read.
void read_new_lines(qvs_script* s) {
  std::ifstream in(s->path, std::ios::binary);
  if (!in) return;
  in.seekg(s->offset);
  std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The offset counts every byte read, a half line included, because partial keeps that half. With
  // "53 00" read and "0c" and a newline appended later, the next read fetches only the new bytes
  // and the joined line is "53 000c".
  s->offset += static_cast<std::streamoff>(chunk.size());
  s->partial += chunk;
  std::size_t nl;
  while ((nl = s->partial.find('\n')) != std::string::npos) {
    std::string line = s->partial.substr(0, nl);
    s->partial.erase(0, nl + 1);
    qvs_script::entry e{};
    if (qvs_script_parse_line(line, &e.code, &e.bytes)) {
      s->entries.push_back(std::move(e));
    } else if (!line.empty() && line[0] != '#') {
      std::fprintf(stderr, "qvserver: %s: a script line is not \"CODE HEX\": %s\n",
                   s->path.c_str(), line.c_str());
    }
  }
}

}  // namespace

qvs_request_log* qvs_log_open(const std::string& path, std::string* error) {
  int fd = pw_open_private_output(path.c_str(), true);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  auto* log = new qvs_request_log;
  log->fd = fd;
  return log;
}

// Takes no lock, so no session may still be writing to the log.
void qvs_log_close(qvs_request_log* log) {
  if (log == nullptr) return;
  ::close(log->fd);
  delete log;
}

std::string qvs_log_line(int session, const qvs_message& m) {
  std::string line = std::to_string(session) + " " + std::to_string(m.code);
  if (m.code == QVS_M_TEXT || m.code == QVS_M_PREPARE) line += " " + escaped(m.text);
  if (m.code == QVS_M_INFO) line += " " + std::to_string(m.number);
  return line + "\n";
}

void qvs_log_add(qvs_request_log* log, std::string* block, int session, const qvs_message& m) {
  if (log == nullptr) return;
  *block += qvs_log_line(session, m);
  if (block->size() >= kLogBlock) qvs_log_write(log, block);
}

void qvs_log_write(qvs_request_log* log, std::string* block) {
  if (log == nullptr || block->empty()) return;
  {
    std::lock_guard<std::mutex> g(log->mu);
    if (!pw_write_all(log->fd, block->data(), block->size()))
      std::fprintf(stderr, "qvserver: the request log cannot be written: %s\n",
                   std::strerror(errno));
  }
  // Emptied after a failed write too, so the block does not keep growing; those lines are not
  // tried again.
  block->clear();
}

// Hex digits are paired across blanks, so "0 0" is one byte. On failure *code is unchanged, but
// *bytes may already be cleared or partly filled.
bool qvs_script_parse_line(const std::string& line, int16_t* code,
                           std::vector<unsigned char>* bytes) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  std::size_t start = i;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
  // At most five digits keep strtol from overflowing; the check below then refuses 32768 to 99999,
  // which an int16_t cannot hold.
  if (i == start || i - start > 5 || i >= line.size() || line[i] != ' ') return false;
  long c = std::strtol(line.substr(start, i - start).c_str(), nullptr, 10);
  if (c > 32767) return false;
  bytes->clear();
  int high = -1;
  for (; i < line.size(); ++i) {
    if (line[i] == ' ') continue;
    int d = pw_hex_digit(line[i]);
    if (d < 0) return false;
    if (high < 0) {
      high = d;
    } else {
      bytes->push_back(static_cast<unsigned char>(high * 16 + d));
      high = -1;
    }
  }
  if (high >= 0 || bytes->empty()) return false;
  *code = static_cast<int16_t>(c);
  return true;
}

qvs_script* qvs_script_open(const std::string& path, std::string* error) {
  // Opened only to see that it can be read; the lines are read at the first take or waiting call.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot be read";
    return nullptr;
  }
  auto* s = new qvs_script;
  s->path = path;
  return s;
}

void qvs_script_close(qvs_script* script) { delete script; }

namespace {

// The first entry for one of the codes (entries.end() when none); s->mu held.
auto waiting_entry(qvs_script* s, const std::vector<int16_t>& codes) {
  read_new_lines(s);
  // Entries form the outer loop, so file order decides: with 84 queued before 53, the codes {53,
  // 84} find 84.
  for (auto it = s->entries.begin(); it != s->entries.end(); ++it)
    for (int16_t c : codes)
      if (c == it->code) return it;
  return s->entries.end();
}

}  // namespace

bool qvs_script_take(qvs_script* s, const std::vector<int16_t>& codes,
                     std::vector<unsigned char>* reply) {
  if (s == nullptr) return false;
  // Held from the search to the erase, so two sessions cannot take the same entry.
  std::lock_guard<std::mutex> g(s->mu);
  auto it = waiting_entry(s, codes);
  if (it == s->entries.end()) return false;
  *reply = std::move(it->bytes);
  s->entries.erase(it);
  return true;
}

// Leaves the entry queued: qvs_session_flush asks here whether to hold back a long reply, and the
// take at the request's end removes it.
bool qvs_script_waiting(qvs_script* s, const std::vector<int16_t>& codes) {
  if (s == nullptr) return false;
  std::lock_guard<std::mutex> g(s->mu);
  return waiting_entry(s, codes) != s->entries.end();
}
