// Server resolution: name forms, sqlhosts rows and groups, DBPATH, the
// options field, and the candidate entries of an open or a listen.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "netassoc/asf_layer.h"
#include "netassoc/asf_testing.h"
#include "oslib/oslib.h"

namespace {

// Longest server and database names, in characters without the terminating NUL. asf_resolve_server
// makes its buffers one byte larger, and 18 is also what the 19-byte server field of sqlh_row can
// hold, so a new limit has to be matched there.
constexpr std::size_t kServerMax = 18;
constexpr std::size_t kDatabaseMax = 128;
constexpr int kMaxTokens = 32;
constexpr int kMaxGroupMembers = 100;
constexpr int kDbpathElements = 100;

// One generator serves the whole process and starts from a fixed seed, so group rotations follow a
// repeatable sequence that asf_test_random_seed can restart.
std::minstd_rand& rng() {
  static std::minstd_rand r(1);
  return r;
}

struct sqlh_node {
  std::string server, nettype, prefix, protocol, host, service, options;
};

// The last six characters are the protocol and up to eight before them the prefix: "zesoctcp"
// gives "soctcp" and "ze". A nettype of six characters or fewer, such as "group", leaves both
// empty.
void split_nettype(sqlh_node* n) {
  const std::string& t = n->nettype;
  if (t.size() > 6) {
    n->protocol = t.substr(t.size() - 6);
    std::size_t plen = std::min<std::size_t>(t.size() - 6, 8);
    n->prefix = t.substr(t.size() - 6 - plen, plen);
  }
}

sqlh_node node_of(const sqlh_row& r) {
  sqlh_node n{r.server, r.nettype, "", "", r.host, r.service, r.options};
  split_nettype(&n);
  return n;
}

// A "-" in nettype, host or service accepts the row before the other fields are looked at.
// Otherwise no field but the options may be empty, and the prefix must be a known one; "zr", "ze"
// and "vq" are refused with protocol "applu6", so "zeapplu6" is a bad entry.
bool check_entry(const sqlh_node& n) {
  if (n.server.empty()) return false;
  if (n.nettype == "-" || n.host == "-" || n.service == "-") return true;
  if (n.nettype.empty() || n.prefix.empty() || n.protocol.empty() || n.host.empty() ||
      n.service.empty())
    return false;
  for (const char* p : {"raw", "rd", "rt", "dr", "d2", "sr"})
    if (n.prefix == p) return true;
  if (n.prefix == "zr" || n.prefix == "ze" || n.prefix == "vq") return n.protocol != "applu6";
  return false;
}

// A null or empty server means the default one from the environment. from_env lets get_entry
// report a missing default row differently from a missing named row. Only the environment value is
// length-checked here; asf_split_name checks names that come from the text.
int32_t default_name(const char* server, std::string* name, bool* from_env) {
  *from_env = server == nullptr || server[0] == 0;
  if (!*from_env) {
    *name = server;
    return 0;
  }
  const char* d = qvn_getenv("ZEZEVEVEZIZIVO");
  if (d == nullptr || d[0] == 0) return ASF_E_NODEFAULT;
  if (std::strlen(d) > kServerMax) return ASF_E_DEFAULT_LONG;
  *name = d;
  return 0;
}

int32_t get_entry(const char* server, sqlh_node* out) {
  std::string name;
  bool from_env = false;
  int32_t st = default_name(server, &name, &from_env);
  if (st != 0) return st;
  sqlh_row row{};
  if (sqlh_registry_row(name.c_str(), &row) != 0)
    return from_env ? ASF_E_NODEFAULT_ENTRY : ASF_E_NOENTRY;
  *out = node_of(row);
  // A group row is returned before check_entry, which would refuse it: "group" is too short to
  // yield a prefix or a protocol.
  if (out->nettype == "group") return 0;
  return check_entry(*out) ? 0 : ASF_E_BADENTRY;
}

// Replaces a group by its member rows, at most kMaxGroupMembers. A group without members is
// reported like a missing row. The parsed options are needed only for random_start, but they may
// own a csm string, so each exit after the parse frees it.
int32_t expand_group(const sqlh_node& group, std::vector<sqlh_node>* out) {
  sqlh_options go{};
  int32_t st = sqlh_parse_options("", group.options.c_str(), &go);
  if (st != 0) return st;
  std::vector<sqlh_row> rows(kMaxGroupMembers);
  int32_t count = kMaxGroupMembers;
  if (sqlh_registry_members(group.server.c_str(), rows.data(), &count) != 0 || count <= 0) {
    osl_free(OSL_POOL_ASSOC, go.csm);
    return ASF_E_NOENTRY;
  }
  for (int32_t i = 0; i < count; ++i) out->push_back(node_of(rows[static_cast<std::size_t>(i)]));
  if (go.random_start) {
    // Rotation changes the starting member and keeps the circular order: with m0, m1, m2 and n = 1
    // the result is m1, m2, m0. count is above zero here, so the modulo is defined.
    uint32_t n = static_cast<uint32_t>(rng()()) % static_cast<uint32_t>(count);
    if (n >= 1) std::rotate(out->begin(), out->begin() + n, out->end());
  }
  osl_free(OSL_POOL_ASSOC, go.csm);
  return 0;
}

// Gives the candidate nodes of a server: the row itself, or a group's members. first receives the
// row that was named, so for a group it is the group row and has an empty prefix.
int32_t nodes_of(const char* server, std::vector<sqlh_node>* out, sqlh_node* first) {
  sqlh_node n;
  int32_t st = get_entry(server, &n);
  if (st != 0) return st;
  *first = n;
  if (n.nettype == "group") return expand_group(n, out);
  out->push_back(n);
  return 0;
}

// The test looks at characters 3 to 5, so "soctcp" passes and "ipcnmp" does not; the length check
// keeps the comparison inside the string.
bool is_tcp(const char* protocol) {
  return protocol != nullptr && std::strlen(protocol) >= 6 &&
         std::strncmp(protocol + 3, "tcp", 3) == 0;
}

// Returns -1 for anything but plain decimal digits within int range. The ten-digit cap keeps atoll
// from overflowing, and the INT_MAX test then refuses ten-digit values such as 2147483648.
int parse_number(const std::string& v) {
  if (v.empty() || v.size() > 10) return -1;
  for (char c : v)
    if (c < '0' || c > '9') return -1;
  long long n = std::atoll(v.c_str());
  return n > INT_MAX ? -1 : static_cast<int>(n);
}

// Splits the options field into key=value tokens; -1 for a bad token.
int split_options(const char* text, std::vector<std::pair<std::string, std::string>>* out) {
  std::vector<std::string> tokens;
  std::string cur;
  int depth = 0;
  // A "#" ends the field, even inside parentheses. Blanks and commas separate tokens only outside
  // parentheses, so "csm=(SPW,x=1) m=1" gives two tokens, "csm=(SPW,x=1)" and "m=1".
  for (const char* p = text ? text : ""; *p && *p != '#'; ++p) {
    char c = *p;
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    if (depth == 0 && (std::isspace(static_cast<unsigned char>(c)) || c == ',')) {
      if (!cur.empty()) tokens.push_back(cur);
      cur.clear();
      continue;
    }
    cur.push_back(c);
  }
  if (!cur.empty()) tokens.push_back(cur);
  // Surplus tokens are dropped before the syntax check, so a malformed token after the 32nd causes
  // no error.
  if (tokens.size() > kMaxTokens) tokens.resize(kMaxTokens);
  for (const std::string& t : tokens) {
    // The split is at the first "=", which lets a value contain further ones. A missing "=", an
    // empty key or an empty value makes the whole field bad.
    std::size_t eq = t.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 >= t.size()) return -1;
    out->push_back({t.substr(0, eq), t.substr(eq + 1)});
  }
  return 0;
}

// Refuses a value that does not fit with its NUL instead of cutting it short.
bool copy_field(char* dst, std::size_t size, const std::string& v) {
  if (v.size() >= size) return false;
  std::snprintf(dst, size, "%s", v.c_str());
  return true;
}

// Only the last component is lowered, because the directories above it keep their case:
// "/tmp/A/Stores" becomes "/tmp/A/stores".
std::string lower_last_part(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string head = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string tail = slash == std::string::npos ? path : path.substr(slash + 1);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head + tail;
}

// A path ending in "/" names the directory itself and is tested as it stands; any other path is
// tested with its last part lowered and ".dbs" added.
bool local_db_exists(const std::string& path) {
  if (!path.empty() && path.back() == '/') return access(path.c_str(), F_OK) == 0;
  return access((lower_last_part(path) + ".dbs").c_str(), F_OK) == 0;
}

// An absolute directory path of a local database, without changing the
// process's directory.
std::string db_path_resolve(const std::string& name) {
  std::string dir = name;
  if (dir.empty() || dir.back() != '/') dir += ".dbs";
  char real[PATH_MAX];
  // realpath succeeds only for an existing path, so this branch serves databases already on disk.
  // The ".dbs" suffix is taken off again because callers carry the name without it.
  if (realpath(dir.c_str(), real) != nullptr) {
    std::string r = real;
    if (r.size() > 4 && r.compare(r.size() - 4, 4, ".dbs") == 0) r.resize(r.size() - 4);
    return r;
  }
  // With no such directory yet, the parent alone is resolved and the last part put back. If the
  // parent cannot be resolved either, the name is returned unchanged.
  std::size_t slash = name.rfind('/');
  std::string parent = slash == std::string::npos ? "." : name.substr(0, slash);
  std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  if (parent.empty()) parent = "/";
  if (realpath(parent.c_str(), real) != nullptr) return std::string(real) + "/" + last;
  return name;
}

struct builder {
  asf_ctl* ctl;
  asf_server_list* list;
  // The copy is shallow: its strings belong to the caller or to the user buffer in
  // asf_resolve_server, so a builder must not outlive that call. entry_identity duplicates what an
  // entry keeps.
  asf_identity identity;
  const char* server;  // given in the name, or none
};

// Fills the entry's identity from the builder's. -1 means that there is no user, which add turns
// into ASF_E_NOGLOBAL.
int32_t entry_identity(builder* b, asf_server_entry* e, const sqlh_node& n) {
  std::string user = b->identity.user ? b->identity.user : "";
  std::string password = b->identity.password ? b->identity.password : "";
  if (user.empty()) return -1;
  int32_t kind = b->identity.kind;
  // .netrc is consulted only for another host, when no password was given and the row's options
  // leave netrc on. A password found there turns kind 17 into kind 1, since the entry now carries
  // one.
  if (!asf_is_this_host(n.host.c_str()) && password.empty() && (kind == 1 || kind == 17) &&
      e->options.netrc) {
    char login[64], pw[64];
    if (asf_netrc_lookup(n.host.c_str(), user.c_str(), login, sizeof login, pw, sizeof pw) == 0 &&
        pw[0] != 0 && std::strcmp(login, user.c_str()) == 0) {
      // A login of .netrc never replaces the user; its password serves that user only.
      password = pw;
      kind = 1;
    }
    asf_wipe(pw);
  }
  e->identity.kind = kind;
  e->identity.user = asf_strdup(OSL_POOL_ASSOC, user.c_str());
  e->identity.password = password.empty() ? nullptr : asf_strdup(OSL_POOL_ASSOC, password.c_str());
  asf_wipe(password.data());
  e->identity.word1 = b->identity.word1;
  e->identity.word2 = kind == 16 ? b->identity.word2 : 0;
  return e->identity.user ? 0 : ASF_E_NOMEM;
}

// Appends one candidate. A nonzero status marks a server that is only reported, so such an entry
// gets names and options but no address or identity.
int32_t add(builder* b, const sqlh_node& n, const char* database, int32_t status) {
  if (b->list->count >= ASF_MAX_SERVERS) return ASF_E_NOGLOBAL;
  asf_server_entry* e = &b->list->entries[b->list->count];
  *e = asf_server_entry{};
  std::string db = database ? database : "";
  // Only a local "vq" database of an unnamed server is made absolute; a name sent to another host
  // must not be resolved against this machine's directories.
  if (b->server == nullptr && !db.empty() && n.prefix == "vq" && asf_is_this_host(n.host.c_str()))
    db = db_path_resolve(db);
  if (db.size() > 1 && db.back() == '/') db.pop_back();
  e->status = status;
  std::strncpy(e->server_type, n.prefix.c_str(), ASF_NAME8 - 1);
  std::strncpy(e->protocol, n.protocol.c_str(), ASF_NAME8 - 1);
  int32_t st = sqlh_parse_options(n.protocol.c_str(), n.options.c_str(), &e->options);
  if (st != 0) return st;
  e->server = asf_strdup(OSL_POOL_ASSOC, n.server.c_str());
  e->database = asf_strdup(OSL_POOL_ASSOC, db.c_str());
  // The entry is counted before its strings are checked, so that on a failure asf_resolve_server
  // frees a list that already includes it.
  ++b->list->count;
  if (e->server == nullptr || e->database == nullptr) return ASF_E_NOMEM;
  if (status != 0) return 0;
  std::string address = n.host + "|" + n.service + "|" + n.protocol;
  e->address.kind = 1;
  e->address.text = asf_strdup(OSL_POOL_ASSOC, address.c_str());
  if (e->address.text == nullptr) return ASF_E_NOMEM;
  st = entry_identity(b, e, n);
  return st < 0 && st != -1 ? st : (st == -1 ? ASF_E_NOGLOBAL : 0);
}

// Parses "host|service|protocol|options" without a registry lookup; the host also serves as the
// server name. The first three parts must be present and not empty, so "host||soctcp" fails.
int32_t add_explicit(builder* b, const char* text) {
  std::string t = text;
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Splitting stops after three parts, so the options text may itself contain "|". For
  // "*|9088|soctcp|b=100" the remainder is "b=100".
  for (int i = 0; i < 3; ++i) {
    std::size_t bar = t.find('|', start);
    parts.push_back(t.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) {
      start = t.size();
      break;
    }
    start = bar + 1;
  }
  std::string options = start < t.size() ? t.substr(start) : "";
  if (parts.size() < 3 || parts[0].empty() || parts[1].empty() || parts[2].empty())
    return ASF_E_NOGLOBAL;
  sqlh_node n{parts[0], "", "", parts[2], parts[0], parts[1], options};
  return add(b, n, nullptr, 0);
}

// Adds a candidate for each usable DBPATH element, in order, after those of the default server. An
// element is a directory, tried on the default nodes, or "//server" with an optional path. An
// unset DBPATH adds nothing.
int32_t dbpath_search(builder* b, const std::vector<sqlh_node>& defaults, const char* database) {
  const char* dbpath = qvn_getenv("DBPATH");
  if (dbpath == nullptr) return 0;
  std::string all = dbpath;
  std::size_t start = 0;
  for (int k = 0; k < kDbpathElements && start <= all.size() && b->list->count <= 100; ++k) {
    std::size_t colon = all.find(':', start);
    std::string el =
        all.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // Moving past the end after the last element stops the loop, while a start equal to the size
    // still yields one last empty element, which is skipped.
    start = colon == std::string::npos ? all.size() + 1 : colon + 1;
    if (el.empty()) continue;
    if (el.size() > kDatabaseMax) return ASF_E_DBPATH;
    std::string server, path = el;
    if (el.rfind("//", 0) == 0) {
      std::size_t slash = el.find('/', 2);
      server = el.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
      path = slash == std::string::npos ? "" : el.substr(slash);
    }
    // For database "stores", "//srv1" gives plain "stores" on srv1 and "//srv1/data" gives
    // "/data/stores". The joined name is measured again because it can exceed the limit when the
    // element alone does not.
    std::string db = path.empty() ? std::string(database) : path + "/" + database;
    if (db.size() > kDatabaseMax) return ASF_E_DBPATH;
    std::vector<sqlh_node> nodes;
    if (!server.empty()) {
      sqlh_node first;
      int32_t st = nodes_of(server.c_str(), &nodes, &first);
      // A server without a row does not end the search; it is listed as ASF_E_SKIPPED and the next
      // element is tried. Other lookup errors end the resolution.
      if (st == ASF_E_NOENTRY) {
        sqlh_node missing{server, "", "", "", "", "", ""};
        if ((st = add(b, missing, db.c_str(), ASF_E_SKIPPED)) != 0) return st;
        continue;
      }
      if (st != 0) return st;
    } else {
      nodes = defaults;
    }
    for (const sqlh_node& n : nodes) {
      // Existence can be tested only on this host, so a local "vq" candidate needs its database on
      // disk, while one on another host is added untested.
      if (n.prefix == "vq" && asf_is_this_host(n.host.c_str()) && !local_db_exists(db)) continue;
      // These server types get no candidate for a name with a directory: "/data/stores" is passed
      // over, plain "stores" is kept.
      if ((n.prefix == "ze" || n.prefix == "zr") && db.find('/') != std::string::npos &&
          db.rfind("//", 0) != 0)
        continue;
      int32_t st = add(b, n, db.c_str(), 0);
      if (st != 0) return st;
    }
  }
  return 0;
}

}  // namespace

void asf_test_random_seed(uint32_t seed) { rng().seed(seed); }

void sqlh_options_defaults(sqlh_options* o) {
  *o = sqlh_options{};
  o->security = 3;
  o->netrc = 1;
  o->keepalive = 1;
}

// Starts from the defaults and applies the tokens in order. On success the caller owns out->csm
// and must free it; on failure csm is null. Unknown keys are ignored, but a token without
// "key=value" form fails the whole field.
int sqlh_parse_options(const char* protocol, const char* text, sqlh_options* out) {
  sqlh_options_defaults(out);
  std::vector<std::pair<std::string, std::string>> kv;
  if (split_options(text, &kv) != 0) return ASF_E_OPTIONS;
  // A csm token may precede the faulty one, so its string is released before the error is
  // returned.
  auto bad = [&]() {
    osl_free(OSL_POOL_ASSOC, out->csm);
    out->csm = nullptr;
    return ASF_E_OPTIONS;
  };
  for (const auto& [key, value] : kv) {
    if (key == "csm") {
      // The first csm wins; taking a later one would leak the string already held.
      if (out->csm) continue;
      std::string v = value;
      if (!v.empty() && v.front() == '(') v.erase(0, 1);
      if (!v.empty() && v.back() == ')') v.pop_back();
      out->csm = asf_strdup(OSL_POOL_ASSOC, v.c_str());
      if (out->csm == nullptr) return ASF_E_NOMEM;
      continue;
    }
    if (key.size() != 1) continue;
    // Computed for text values too, where -1 is harmless because cases 'e' and 'g' do not look at
    // it.
    int n = parse_number(value);
    switch (key[0]) {
      case 'b':
        if (n < 1 || n > 32768) return bad();
        // The range is checked for every protocol but the size is kept only for TCP, with a floor
        // of 140: b=100 becomes 140.
        if (is_tcp(protocol)) out->bufsize = n < 140 ? 140 : n;
        break;
      case 'c':
        if (n != 0 && n != 1) return bad();
        out->random_start = static_cast<uint8_t>(n);
        break;
      case 'e':
        if (!copy_field(out->second, sizeof out->second, value)) return bad();
        break;
      case 'g':
        if (!copy_field(out->group, sizeof out->group, value)) return bad();
        break;
      case 'i':
        if (n < 0) return bad();
        out->number = n;
        break;
      case 'k':
        if (n != 0 && n != 1) return bad();
        if (n == 0) out->keepalive = 0;
        break;
      case 'm':
        if (n < 0) return bad();
        out->mux = static_cast<uint8_t>(n);
        break;
      case 'r':
        if (n != 0 && n != 1) return bad();
        if (n == 0) out->netrc = 0;
        break;
      case 's':
        if (n < 0 || n > 3) return bad();
        out->security = static_cast<uint8_t>(n);
        break;
      default:
        break;
    }
  }
  // Done after the loop so that csm turns mux off whichever of the two came first.
  if (out->csm) out->mux = 0;
  return 0;
}

// Accepts "db@server", "//server/db" and a plain "db". An empty server on return means the default
// one. In the "//" form db keeps its leading slash, so "//srv1/stores" gives "/stores", and
// slashed tells the caller so.
int asf_split_name(const char* text, char* db, std::size_t db_size, char* server,
                   std::size_t server_size, int* slashed) {
  db[0] = server[0] = '\0';
  *slashed = 0;
  std::string t = text;
  int st = 0;
  int at = asf_find_at(text, &st);
  if (st == 0) {
    std::string d = t.substr(0, static_cast<std::size_t>(at));
    std::string s = t.substr(static_cast<std::size_t>(at) + 1);
    // Text after the first blank is not part of the server: "stores@srv1 trailing" names srv1.
    std::size_t ws = s.find_first_of(" \t\n");
    if (ws != std::string::npos) s.resize(ws);
    if (d.size() > kDatabaseMax || s.size() > kServerMax) return ASF_E_NAME;
    std::snprintf(db, db_size, "%s", d.c_str());
    std::snprintf(server, server_size, "%s", s.c_str());
    return 0;
  }
  // -1 means that the text has no separator, and the other forms are tried; any other failure is a
  // bad name.
  if (st != -1) return ASF_E_NAME;
  if (t.rfind("//", 0) == 0) {
    *slashed = 1;
    std::size_t slash = t.find('/', 2);
    std::string s = t.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    if (s.size() > kServerMax) return ASF_E_SERVERNAME;
    std::string d = slash == std::string::npos ? "" : t.substr(slash);
    std::size_t ws = d.find_first_of(" \t\n");
    if (ws != std::string::npos) d.resize(ws);
    if (d.size() > kDatabaseMax) return ASF_E_NAME;
    std::snprintf(db, db_size, "%s", d.c_str());
    std::snprintf(server, server_size, "%s", s.c_str());
    return 0;
  }
  if (t.size() > kDatabaseMax) return ASF_E_NAME;
  std::snprintf(db, db_size, "%s", t.c_str());
  return 0;
}

// Builds the candidate list of one open or listen. The name is split, the server or default row is
// read and a group expanded, each node becomes an entry through add, and DBPATH may append more.
// On success the caller owns the list; on failure it is freed, *out stays null and ctl holds the
// status.
int asf_resolve_server(asf_ctl* ctl, int local_only, const asf_identity* identity,
                       const asf_name_spec* name, asf_server_list** out) {
  if (ctl == nullptr || identity == nullptr || name == nullptr || out == nullptr) {
    if (ctl) asf_set_status(ctl, ASF_E_BADARG, 0);
    return -1;
  }
  *out = nullptr;
  bool needs_text = name->kind == 1 || name->kind == 3;
  bool has_text = name->text != nullptr && name->text[0] != 0;
  // Kinds 1 and 3 need text, kinds 0 and 7 must have none. Identity kind 17 is not accepted from
  // callers; it is set below when the process's own user is taken.
  if ((needs_text && !has_text) || ((name->kind == 0 || name->kind == 7) && has_text) ||
      (name->kind != 0 && name->kind != 1 && name->kind != 3 && name->kind != 7) ||
      (identity->kind != 0 && identity->kind != 1 && identity->kind != 16)) {
    asf_set_status(ctl, ASF_E_BADARG, 0);
    return -1;
  }
  auto* list = static_cast<asf_server_list*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_server_list)));
  if (list == nullptr) {
    asf_set_status(ctl, ASF_E_NOMEM, 12);
    return -1;
  }
  builder b{ctl, list, *identity, nullptr};
  char user[128];
  if (identity->kind == 0 ||
      (identity->kind == 1 && (identity->user == nullptr || !identity->user[0]))) {
    if (asf_user_name(user, sizeof user) != 0) {
      osl_free(OSL_POOL_ASSOC, list);
      asf_set_status(ctl, ASF_E_USER, 0);
      return -1;
    }
    b.identity = asf_identity{17, user, nullptr, 0, 0};
  }
  char db[kDatabaseMax + 1] = {0};
  char server[kServerMax + 1] = {0};
  int slashed = 0;
  int32_t st = 0;
  if (name->kind == 3)
    st = asf_split_name(name->text, db, sizeof db, server, sizeof server, &slashed);
  if (st == 0 && name->kind == 1) {
    st = add_explicit(&b, name->text);
  } else if (st == 0) {
    // b.server stays null for the default server, which is what allows add to make a local
    // database path absolute.
    if (server[0]) b.server = server;
    std::vector<sqlh_node> nodes;
    sqlh_node first;
    st = nodes_of(server, &nodes, &first);
    // "//srv1/stores" left "/stores" in db; for these types a lone leading slash is only the
    // separator and goes. strlen(db) bytes moved from db + 1 include the NUL. A deeper path such
    // as "/a/b" is kept.
    if (st == 0 && (first.prefix == "ze" || first.prefix == "zr") && slashed && db[0] == '/' &&
        std::strchr(db + 1, '/') == nullptr)
      std::memmove(db, db + 1, std::strlen(db));
    if (st == 0) {
      // With a server but no database, or with a kind that has no text, the entries get an empty
      // database name.
      bool no_db = (server[0] && !db[0]) || name->kind == 7 || name->kind == 0;
      for (const sqlh_node& n : nodes) {
        st = add(&b, n, no_db ? nullptr : db, 0);
        if (st != 0) break;
      }
      // DBPATH applies only when a database was named without a server and the caller did not ask
      // for local_only.
      if (st == 0 && !no_db && !local_only && !server[0]) st = dbpath_search(&b, nodes, db);
    }
  }
  if (st != 0) {
    asf_server_list_free(OSL_POOL_ASSOC, list);
    asf_set_status(ctl, st == -1 ? ASF_E_NOGLOBAL : st, 0);
    // Written after asf_set_status so that the message names the server that has no row.
    if (st == ASF_E_NOENTRY) std::snprintf(ctl->message, ASF_MESSAGE_LEN, "%s", server);
    return -1;
  }
  ctl->status = 0;
  ctl->os_error = 0;
  *out = list;
  return 0;
}
