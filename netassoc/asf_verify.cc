// User verification of the accepting side (password logon, the peer's user as
// the kernel reports it, hosts.equiv) and the .netrc look-up of the
// connecting side.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "netassoc/asf_layer.h"
#include "netassoc/asf_testing.h"
#include "oslib/oslib.h"

namespace {

// Decides whether a connecting user may be let in, and finds login data for an outgoing
// connection. On the accepting side asf_check_trusted_user tries a password, then the kernel's
// word on a local peer, then the hosts.equiv file, and the first of these that applies settles the
// matter. On the connecting side asf_netrc_lookup reads .netrc word by word. The small readers at
// the top serve these two file formats, one by lines and one by words.
constexpr std::size_t kLineMax = 128;
constexpr std::size_t kHostField = 256;
constexpr std::size_t kUserField = 32;
constexpr std::size_t kWordMax = 40;

std::string hosts_equiv_path = "/etc/hosts.equiv";

bool same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// The next line, without leading white space; false at the end. An over-long
// line is marked so that it never matches.
bool read_line(std::FILE* f, std::string* line, bool* too_long) {
  line->clear();
  *too_long = false;
  int c;
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line->empty() && std::isspace(c)) continue;
    // A line of more than 128 characters is still read up to its newline, so that its tail cannot
    // come up as an entry of its own.
    if (line->size() >= kLineMax)
      *too_long = true;
    else
      line->push_back(static_cast<char>(c));
  }
  return any;
}

// 1 trusted, 0 not trusted, -1 no decision.
int user_field(const std::string& field, const char* user) {
  // An empty field, from a line that names only a host, admits every user of that host, just as
  // "+" does.
  if (field.empty() || field == "+" || same(field.c_str(), user)) return 1;
  if (field[0] == '-' && same(field.c_str() + 1, user)) return 0;
  return -1;
}

// The first line that decides wins, and a missing file or no deciding line gives 0. Take the lines
// "alpha -bob" and "+": from host alpha, bob gets 0 at the first line, while carol gets no
// decision there and 1 at the second.
int scan(const char* path, const char* host, const char* user) {
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) return 0;
  std::string line;
  bool too_long = false;
  int result = 0;
  while (read_line(f, &line, &too_long)) {
    if (too_long || line.empty() || line[0] == '#') continue;
    char hf[kHostField + 1] = {0};
    char uf[kUserField + 1] = {0};
    // The widths 256 and 32 must agree with kHostField and kUserField, whose buffers hold one byte
    // more for the NUL.
    std::sscanf(line.c_str(), "%256s %32s", hf, uf);
    if (std::strcmp(hf, "+") == 0 || same(hf, host)) {
      int d = user_field(uf, user);
      if (d >= 0) {
        result = d;
        break;
      }
    } else if (hf[0] == '-' && same(hf + 1, host)) {
      result = 0;
      break;
    }
  }
  std::fclose(f);
  return result;
}

bool next_word(std::FILE* f, std::string* w) {
  w->clear();
  int c;
  while ((c = std::fgetc(f)) != EOF && std::isspace(c)) {
  }
  if (c == EOF) return false;
  do {
    // Characters past the 40th are read but dropped, so the rest of a long word is not taken for
    // the next word.
    if (w->size() < kWordMax) w->push_back(static_cast<char>(c));
  } while ((c = std::fgetc(f)) != EOF && !std::isspace(c));
  return true;
}

// Skips a macro's text: up to an empty line or the end.
void skip_macro(std::FILE* f) {
  int prev = 0, c;
  while ((c = std::fgetc(f)) != EOF) {
    if (c == '\n' && prev == '\n') return;
    prev = c;
  }
}

void put(char* out, std::size_t size, const std::string& v) {
  if (out && size) std::snprintf(out, size, "%s", v.c_str());
}

// The system's name of a user id the kernel reports; false when it has none.
bool kernel_user_name(int32_t uid, std::string* name) {
  pw_user_record user;
  // A negative id means that no owner is known, and it must be caught before the cast turns it
  // into a large valid-looking number.
  if (uid < 0 || !pw_user_by_id(static_cast<uint32_t>(uid), &user)) return false;
  *name = user.name;
  return true;
}

// Only a file of the user's own that nobody else may read or write.
std::FILE* open_netrc() {
  const char* home = qvn_getenv("HOME");
  if (home == nullptr || home[0] == 0) return nullptr;
  std::string path = std::string(home) + "/.netrc";
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return nullptr;
  struct stat st {};
  // The check runs on the open file, not on the path, so it concerns the very file that will be
  // read. Mode 0600 passes; 0640 leaves 040 under the mask and is refused.
  if (fstat(fileno(f), &st) != 0 || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    std::fprintf(stderr, "%s: ignored, others may read or write it or it is not yours\n",
                 path.c_str());
    std::fclose(f);
    return nullptr;
  }
  return f;
}

}  // namespace

std::size_t asf_rtrim(char* text) {
  if (text == nullptr) return 0;
  std::size_t n = std::strlen(text);
  while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1]))) text[--n] = '\0';
  return n;
}

// The returned text lives in a static string that the next call overwrites, so copy it if it is
// needed longer. A null path brings back the usual file.
const char* asf_test_hosts_equiv_set(const char* path) {
  static std::string previous;
  previous = hosts_equiv_path;
  hosts_equiv_path = path ? path : "/etc/hosts.equiv";
  return previous.c_str();
}

int asf_hosts_equiv_check(const char* user, const char* host, const sqlh_options* options) {
  if (user == nullptr || host == nullptr) return 0;
  // Without options the value 3 applies, whose lowest bit lets the file be used. A security of 2
  // has that bit clear and gives 0 without opening the file.
  uint8_t security = options ? options->security : 3;
  if (!(security & 1)) return 0;
  char h[kHostField + 1];
  std::snprintf(h, sizeof h, "%s", host);
  asf_rtrim(h);
  return scan(hosts_equiv_path.c_str(), h, user);
}

// Returns 0 for an accepted user and otherwise an ASF_E_ code. Without a host *uid and *gid are
// left unwritten; past that check both start at 1, and only a password logon or a verified peer
// changes *uid. The spare argument carries the peer's marks, and when it is null only a password
// can succeed.
int asf_check_trusted_user(char* user, const char* password, const char* host,
                           const sqlh_options* options, int32_t* uid, int32_t* gid, char* text,
                           void* spare) {
  if (host == nullptr || host[0] == 0) return ASF_E_NOHOST;
  *uid = 1;
  *gid = 1;
  if (text) text[0] = '\0';
  if (user == nullptr || user[0] == 0) return ASF_E_NOIDENT;
  // A password that is given decides alone: a failed logon does not fall through to the kernel's
  // word or to hosts.equiv.
  if (password != nullptr && password[0] != 0) {
    int32_t id = 1;
    if (ntsec_logon(user, nullptr, password, &id) != 0) return ASF_E_LOGON;
    *uid = id;
    return 0;
  }
  const auto* cred = static_cast<const asf_peer_cred*>(spare);
  if (cred != nullptr && cred->verified) {
    // A local peer is who the kernel says it is, whatever it claims.
    std::string name;
    // A mismatch is final here, and hosts.equiv is not asked. The names must agree exactly,
    // including case.
    if (!kernel_user_name(cred->uid, &name) || name != user) return ASF_E_UNTRUSTED;
    *uid = cred->uid;
    return 0;
  }
  // The file is consulted only for a confirmed host name, because its entries go by that name.
  if (cred != nullptr && cred->confirmed && asf_hosts_equiv_check(user, host, options)) return 0;
  return ASF_E_UNTRUSTED;
}

// Returns 0 if the machine has an entry and -1 if not, but fills the outputs either way: login
// falls back to default_user, or to empty text when that is null, and password to empty text. An
// entry without a login thus returns 0 with the default user.
int asf_netrc_lookup(const char* machine, const char* default_user, char* login,
                     std::size_t login_size, char* password, std::size_t password_size) {
  if (login && login_size) login[0] = '\0';
  if (password && password_size) password[0] = '\0';
  std::string lg, pw;
  int result = -1;
  std::FILE* f = machine ? open_netrc() : nullptr;
  if (f != nullptr) {
    std::string w;
    bool found = false;
    while (!found && next_word(f, &w)) {
      if (w == "machine" && next_word(f, &w) && w == machine) found = true;
      // A macro's text may hold words such as "machine" or "login", so it is skipped lest they be
      // read as entries.
      if (w == "macdef" && next_word(f, &w)) skip_macro(f);
    }
    if (found) {
      result = 0;
      while (next_word(f, &w) && w != "machine") {
        if (w == "login" || w == "password") {
          std::string v;
          if (!next_word(f, &v)) break;
          std::string& field = w == "login" ? lg : pw;
          // The first value wins: "login a login b" yields "a".
          if (field.empty()) field = v;
        } else if (w == "account") {
          next_word(f, &w);
        } else if (w == "macdef") {
          next_word(f, &w);
          skip_macro(f);
        }
      }
    }
    std::fclose(f);
  }
  put(login, login_size, lg.empty() ? (default_user ? default_user : "") : lg);
  put(password, password_size, pw);
  asf_wipe(pw.data());
  return result;
}
