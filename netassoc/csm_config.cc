// The CSM configuration file: lines of definitions (a name and up to three
// quoted arguments: library path, global options, connection options) and
// groups (a name followed by its members), read into the list of entries.
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "netassoc/asf_layer.h"
#include "netassoc/csm.h"
#include "oslib/oslib.h"

namespace {

// TOK_NONE covers a delimiter, a comment and the end of the line; the caller tells them apart by
// the character under the cursor.
enum : int { TOK_NONE = 0, TOK_NAME = 1, TOK_STRING = 2 };

struct token {
  int kind;
  std::string text;
};

// The cast keeps characters above 127 from reaching isalnum as negative numbers, for which its
// behaviour is undefined.
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

void skip_space(const char** p) {
  while (**p && std::isspace(static_cast<unsigned char>(**p))) ++*p;
}

// One token; the cursor is left on the delimiter that follows it (after
// white space), at the end of the line for a comment. -1 for a character
// that starts no token.
int next_token(const char** p, token* t) {
  t->kind = TOK_NONE;
  t->text.clear();
  skip_space(p);
  char c = **p;
  if (c == '#') {
    *p += std::strlen(*p);
  } else if (c == '"') {
    t->kind = TOK_STRING;
    ++*p;
    while (**p && **p != '"') {
      // A backslash takes the next character as it stands, so "a\"b" yields a"b. At the end of the
      // line it ends the string.
      if (**p == '\\') {
        ++*p;
        if (**p == '\0') break;
      }
      // Text beyond CSM_TEXT_MAX is read but dropped, so the cursor still reaches the closing
      // quote.
      if (t->text.size() < CSM_TEXT_MAX) t->text += **p;
      ++*p;
    }
    // A missing closing quote is accepted: the string then runs to the end of the line.
    if (**p == '"') ++*p;
  } else if (name_char(c)) {
    t->kind = TOK_NAME;
    while (name_char(**p)) {
      if (t->text.size() < CSM_NAME_MAX) t->text += **p;
      ++*p;
    }
  } else if (c != '\0' && c != '(' && c != ')' && c != ',') {
    return -1;
  }
  skip_space(p);
  // With a trailing comment skipped too, callers need only test for '\0' to find the end of the
  // line.
  if (**p == '#') *p += std::strlen(*p);
  return 0;
}

// An empty argument is stored as null, so define treats "" and a left out library alike.
char* dup_text(const std::string& s) { return s.empty() ? nullptr : asf_strdup(OSL_POOL_ASSOC, s.c_str()); }

// Appends in file order. The entry belongs to the config from here on, even if its definition
// fails later; csm_config_release frees it.
csm_config_entry* new_entry(csm_config* config, const std::string& name) {
  auto* e = static_cast<csm_config_entry*>(osl_alloc(OSL_POOL_ASSOC, sizeof(csm_config_entry)));
  if (e == nullptr) return nullptr;
  std::snprintf(e->name, sizeof e->name, "%s", name.c_str());
  if (config->last) config->last->next = e;
  else config->first = e;
  config->last = e;
  ++config->count;
  return e;
}

int add_member(csm_config_entry* group, csm_config_entry* member) {
  auto** m = static_cast<csm_config_entry**>(
      osl_alloc(OSL_POOL_ASSOC, sizeof(csm_config_entry*) * static_cast<std::size_t>(group->member_count + 1)));
  if (m == nullptr) return MSG_MODULE_MEMORY;
  // The first member has no old array to copy from.
  if (group->member_count) std::memcpy(m, group->members, sizeof(csm_config_entry*) * static_cast<std::size_t>(group->member_count));
  osl_free(OSL_POOL_ASSOC, group->members);
  // The group owns this array but not the entries in it, which are freed through the config's
  // list.
  group->members = m;
  group->members[group->member_count++] = member;
  return 0;
}

// The argument list after "(": up to three quoted strings, any left empty.
int parse_args(const char** p, std::string args[3]) {
  ++*p;  // "("
  int n = 0;
  for (;;) {
    token t;
    // Like define and add_member, this returns a message number or 0 and not -1;
    // csm_config_parse_line turns it into an error record.
    if (next_token(p, &t) != 0) return MSG_MODULE_CONFIG_SYNTAX;
    if (t.kind == TOK_NAME) return MSG_MODULE_CONFIG_SYNTAX;
    // An argument counts if it is quoted or followed by a comma. In ("lib",,"x") args[0] is lib,
    // the second comma leaves args[1] empty, and args[2] is x.
    if (t.kind == TOK_STRING || **p == ',' || **p == ')') {
      if (n >= 3 && (t.kind == TOK_STRING || **p == ',')) return MSG_MODULE_CONFIG_SYNTAX;
      // A comma after the third string, as in ("a","b","c",), arrives here with n at 3 and is
      // accepted; the test keeps it from writing past the array.
      if (n < 3) args[n] = t.text;
      if (t.kind == TOK_STRING || **p == ',') ++n;
    }
    if (**p == ')') {
      ++*p;
      skip_space(p);
      return 0;
    }
    if (**p != ',') return MSG_MODULE_CONFIG_SYNTAX;
    ++*p;
  }
}

// A definition written at the cursor, which stands on its "(".
int define(csm_config* config, const std::string& name, const char** p, csm_config_entry** out) {
  std::string args[3];
  int r = parse_args(p, args);
  if (r != 0) return r;
  // Created after the arguments have been read, so a syntax error in them adds no entry.
  csm_config_entry* e = new_entry(config, name);
  if (e == nullptr) return MSG_MODULE_MEMORY;
  e->library = dup_text(args[0]);
  e->global_options = dup_text(args[1]);
  e->conn_options = dup_text(args[2]);
  // csm_builtin_find finds nothing, so a definition has to name a library.
  if (e->library == nullptr && csm_builtin_find(e) != 0) return MSG_MODULE_NO_LIBRARY;
  *out = e;
  return 0;
}

void free_entry(csm_config_entry* e, csm_error* err) {
  osl_free(OSL_POOL_ASSOC, e->library);
  osl_free(OSL_POOL_ASSOC, e->global_options);
  osl_free(OSL_POOL_ASSOC, e->conn_options);
  // The module's terminate must run while ops still exists, hence before the free below. An entry
  // that was never loaded has no global data and is passed over.
  if (e->global && e->ops && e->ops->terminate) {
    csm_module_error m{};
    e->ops->terminate(&e->global, &m);
  }
  (void)err;
  // load_entry sets ops only together with CSM_LOADED.
  if (e->state == CSM_LOADED) osl_free(OSL_POOL_ASSOC, e->ops);
  osl_free(OSL_POOL_ASSOC, e->members);
  osl_free(OSL_POOL_ASSOC, e);
}

// The configuration of the whole process, null until a load has succeeded. csm_config_ensure sets
// it under the global lock.
csm_config* global_config = nullptr;

}  // namespace

// Names match without regard to case, so Abc and ABC are the same entry. A null config finds
// nothing.
csm_config_entry* csm_config_find(csm_config* config, const char* name) {
  for (csm_config_entry* e = config ? config->first : nullptr; e != nullptr; e = e->next)
    if (strcasecmp(e->name, name) == 0) return e;
  return nullptr;
}

int csm_config_parse_line(csm_config* config, const char* line, csm_error* err) {
  const char* p = line;
  for (;;) {
    token t;
    if (next_token(&p, &t) != 0) return csm_set_error(err, MSG_MODULE_CONFIG_SYNTAX);
    // An empty line, a comment, or the end after the last definition.
    if (t.kind == TOK_NONE && *p == '\0') return 0;
    if (t.kind != TOK_NAME) return csm_set_error(err, MSG_MODULE_CONFIG_SYNTAX);
    // Holds for definitions and groups alike: a name can open only one of them in the whole file.
    if (csm_config_find(config, t.text.c_str()) != nullptr)
      return csm_set_error(err, MSG_MODULE_TWICE);
    if (*p == '(') {
      csm_config_entry* e = nullptr;
      if (int r = define(config, t.text, &p, &e)) return csm_set_error(err, r);
      // The comma between two definitions is optional; A("x") B("y") defines both.
      if (*p == ',') ++p;
      continue;
    }
    // A name that stands alone or before a comma is neither a definition nor the start of a group.
    if (*p == ',' || *p == '\0') return csm_set_error(err, MSG_MODULE_UNDEFINED);
    if (*p == ')') return csm_set_error(err, MSG_MODULE_CONFIG_SYNTAX);
    // A group: its members follow up to the end of the line.
    csm_config_entry* group = new_entry(config, t.text);
    if (group == nullptr) return csm_set_error(err, MSG_MODULE_MEMORY);
    for (;;) {
      token m;
      if (next_token(&p, &m) != 0 || m.kind != TOK_NAME)
        return csm_set_error(err, MSG_MODULE_CONFIG_SYNTAX);
      // The group is in the list already, so a group that names itself is found here and is turned
      // down later by csm_config_check.
      csm_config_entry* member = csm_config_find(config, m.text.c_str());
      if (member == nullptr) {
        // A member must be defined earlier in the file or right here in the group; later
        // definitions are not looked for.
        if (*p != '(') return csm_set_error(err, MSG_MODULE_UNDEFINED);
        if (int r = define(config, m.text, &p, &member)) return csm_set_error(err, r);
      } else if (*p != ',' && *p != '\0') {
        // A known name followed by "(" would be a second definition.
        return csm_set_error(err, MSG_MODULE_TWICE);
      }
      if (int r = add_member(group, member)) return csm_set_error(err, r);
      if (*p == '\0') return 0;
      if (*p != ',') return csm_set_error(err, MSG_MODULE_TWICE);
      ++p;
    }
  }
}

int csm_config_check(csm_config* config, csm_error* err) {
  for (csm_config_entry* e = config->first; e != nullptr; e = e->next) {
    // Looking for the group itself is enough to rule out loops. Members are resolved while their
    // line is read, so a group can name only itself or what already exists, and csm_load can
    // follow groups without end checks.
    for (int32_t i = 0; i < e->member_count; ++i)
      if (e->members[i] == e) return csm_set_error(err, MSG_MODULE_GROUP_SELF, "s", 0, e->name);
    if (e->member_count == 0 && e->library == nullptr && e->init == nullptr)
      return csm_set_error(err, MSG_MODULE_EMPTY, "s", 0, e->name);
  }
  return 0;
}

int csm_config_release(csm_config* config, csm_error* err) {
  csm_config_entry* e = config ? config->first : nullptr;
  while (e != nullptr) {
    csm_config_entry* next = e->next;
    free_entry(e, err);
    e = next;
  }
  // Leaves an empty config that can be filled again; the structure itself stays with the caller.
  if (config) *config = csm_config{};
  return 0;
}

int csm_config_read(csm_config* config, const char* path, csm_error* err) {
  *config = csm_config{};
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) return csm_set_error(err, MSG_MODULE_CONFIG_OPEN, "s", 0, path);
  char line[CSM_LINE_MAX];
  int r = 0;
  // Stops at the first line with an error, whose message is the one reported.
  while (r == 0 && std::fgets(line, sizeof line, f) != nullptr) {
    std::size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    if (n == 0) continue;
    r = csm_config_parse_line(config, line, err);
  }
  std::fclose(f);
  if (r == 0) r = csm_config_check(config, err);
  if (r != 0) {
    // A separate record, so that the release cannot overwrite the error that caused it.
    csm_error ignored{};
    csm_config_release(config, &ignored);
    return -1;
  }
  return 0;
}

int csm_config_loaded() { return global_config != nullptr ? 1 : 0; }

csm_config* csm_config_get() { return global_config; }

namespace {

// The file's path: the environment's choice only in a process that runs
// with its caller's rights.
std::string config_path(bool* none) {
  *none = false;
  // With rights other than its caller's, the process ignores both variables and takes the file of
  // the installation directory.
  if (!pw_other_rights()) {
    // This variable holds the complete file path and is used unchanged, whereas the next one holds
    // a directory to which /etc/concsm.cfg is added.
    const char* own = std::getenv("ZOVEDIDADIVAVUREV");
    if (own != nullptr && own[0] != '\0') return own;
    const char* dir = qvn_getenv("QUORVANEDIR");
    if (dir == nullptr || dir[0] == '\0') {
      *none = true;
      return "";
    }
    return std::string(dir) + "/etc/concsm.cfg";
  }
  return pw_installation_dir() + "/etc/concsm.cfg";
}

int config_load(asf_ctl* ctl) {
  bool none = false;
  std::string path = config_path(&none);
  if (none) {
    // No place for a file is known: the result is -1 but the status is 0, so the caller can tell
    // this from a file that failed.
    asf_set_status(ctl, 0, 0);
    return -1;
  }
  auto* c = static_cast<csm_config*>(osl_alloc(OSL_POOL_GLOBAL, sizeof(csm_config)));
  if (c == nullptr) {
    asf_set_status(ctl, ASF_E_NOMEM, 0);
    return -1;
  }
  csm_error e{};
  // A program with other rights than its caller reads only a file that
  // nobody but root or its own user can have written.
  if (pw_other_rights() && !pw_path_trusted(path.c_str(), static_cast<uint32_t>(geteuid()), nullptr)) {
    osl_free(OSL_POOL_GLOBAL, c);
    csm_set_error(&e, MSG_MODULE_CONFIG_OPEN, "s", 0, path.c_str());
    csm_error_to_ctl(ctl, &e);
    return -1;
  }
  if (csm_config_read(c, path.c_str(), &e) != 0) {
    // csm_config_read has already freed the entries, so only the structure is left.
    osl_free(OSL_POOL_GLOBAL, c);
    csm_error_to_ctl(ctl, &e);
    return -1;
  }
  // Published only once complete. After a failure it stays null, and the next csm_config_ensure
  // tries again.
  global_config = c;
  return 0;
}

}  // namespace

int csm_config_ensure(asf_ctl* ctl) {
  asf_global* g = asf_global_get();
  if (g == nullptr || osl_mutex_lock(g->lock) != 0) return -1;
  // Test and load share one lock, so threads that arrive together read the file once and later
  // calls return 0 at once.
  int r = global_config != nullptr ? 0 : config_load(ctl);
  osl_mutex_unlock(g->lock);
  return r;
}

// Chain instances point into these entries for their functions and options, so all chains must be
// freed before this is called. ctl may be null.
int csm_config_unload(asf_ctl* ctl) {
  if (global_config == nullptr) return 0;
  csm_error e{};
  csm_config_release(global_config, &e);
  osl_free(OSL_POOL_GLOBAL, global_config);
  global_config = nullptr;
  if (ctl && e.status != 0) csm_error_to_ctl(ctl, &e);
  return 0;
}
