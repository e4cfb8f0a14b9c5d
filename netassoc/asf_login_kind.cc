// The connect arguments of the text request: the kind option and group
// options, written and parsed.
#include <cstdio>
#include <cstring>
#include <string>

#include "netassoc/asf_wire.h"

namespace {

// Converts between login arguments and the option text that names a connection kind.
// asf_login_parse_kind picks the kind from the letter in argv[4], then name_part and group_options
// fill in names and flags that depend on that kind, so the kind must be set before they run.
// asf_login_kind_option builds the text in the other direction. The two are not exact inverses:
// ASF_CK_CONNECT is written as -d or -p, which parse as ASF_CK_DATABASE or ASF_CK_NODB. Text
// fields are pool copies owned by the arguments and replaced through set_text.
bool starts(const char* s, const char* prefix) {
  return s != nullptr && std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

bool nonempty(const char* s) { return s != nullptr && *s != '\0'; }

// Replaces a text field with a copy of text (none for none or empty).
bool set_text(char** field, const char* text) {
  // The old value is freed before the copy is made, so text must not point into the field being
  // replaced. If the copy fails, the field stays null and the result is false.
  osl_free(OSL_POOL_ASSOC, *field);
  *field = nullptr;
  if (text == nullptr || *text == '\0') return true;
  *field = asf_strdup(OSL_POOL_ASSOC, text);
  return *field != nullptr;
}

// Takes the database from argv[4] after its two option characters and decides between name and
// path. For kinds C and S, argv[5] decides: a dash gives ASF_LF_NAME, a word with a slash gives
// ASF_LF_PATH, and a plain word becomes the location with ASF_LF_NAME. Without such an argument
// both bits are set, meaning undecided.
bool name_part(asf_login_args* a, int argc, char** argv) {
  bool ok = set_text(&a->database, argv[4] + 2);
  ok = set_text(&a->server, nullptr) && ok;
  a->flags &= ~(ASF_LF_NAME | ASF_LF_PATH);
  if ((a->kind == ASF_CK_C || a->kind == ASF_CK_S) && argc > 5) {
    const char* six = argv[5];
    if (six[0] == '-') {
      a->flags |= ASF_LF_NAME;
    } else if (std::strchr(six, '/') != nullptr) {
      a->flags |= ASF_LF_PATH;
    } else {
      ok = set_text(&a->location, six) && ok;
      a->flags |= ASF_LF_NAME;
    }
  }
  if (!(a->flags & (ASF_LF_NAME | ASF_LF_PATH))) a->flags |= ASF_LF_NAME | ASF_LF_PATH;
  return ok;
}

// The first argument that starts with -g ends the search. In "-gr one two", one becomes group and
// two becomes group2. For ASF_CK_T a second name is accepted only after -gr.
bool group_options(asf_login_args* a, int argc, char** argv) {
  for (int i = 5; i < argc; ++i) {
    if (!starts(argv[i], "-g")) continue;
    bool gr = starts(argv[i], "-gr");
    if (gr) a->flags |= ASF_LF_GR;
    bool ok = true;
    if (i + 1 < argc) ok = set_text(&a->group, argv[i + 1]);
    // The second group name is a plain word, never an environment pair or
    // the packet that follow the options.
    const char* second = i + 2 < argc ? argv[i + 2] : nullptr;
    if (second && second[0] != ':' && second[0] != '-' && !std::strchr(second, '=') &&
        (a->kind != ASF_CK_T || gr))
      ok = set_text(&a->group2, second) && ok;
    return ok;
  }
  return true;
}

}  // namespace

// Returns 0 with the arguments unchanged when there are fewer than five entries or argv[4] has no
// leading dash, so 0 does not prove that a kind was found. An unknown letter, or -s without
// argv[5], gives ASF_E_PROTOCOL, and a failed copy gives ASF_E_NOMEM.
int asf_login_parse_kind(asf_ctl* ctl, asf_login_args* a, int argc, char** argv) {
  if (a == nullptr || argv == nullptr) return -1;
  if (argc < 5 || argv[4][0] != '-') return 0;
  const char* opt = argv[4];
  bool ok = true;
  switch (opt[1]) {
    case 'c': {
      a->kind = ASF_CK_C;
      ok = name_part(a, argc, argv);
      if (argc > 6 && argv[6][0] == '-') {
        const char* seven = argv[6];
        char letter = seven[1];
        if (letter == 'a' || letter == 'l') {
          uint32_t bit = letter == 'a' ? ASF_LF_A : ASF_LF_L;
          // An attached value, as in -aXY, stores XY and selects ASF_LF_PATH. A bare -l after a
          // path argument clears the stored value and sets no access bit. Other bare letters
          // select ASF_LF_NAME and set their bit.
          if (seven[2] != '\0') {
            a->flags = (a->flags | ASF_LF_PATH) & ~ASF_LF_NAME;
            ok = set_text(&a->option_value, seven + 2) && ok;
            a->flags |= bit;
          } else if (letter == 'l' && (a->flags & ASF_LF_PATH)) {
            ok = set_text(&a->option_value, nullptr) && ok;
          } else {
            a->flags = (a->flags | ASF_LF_NAME) & ~ASF_LF_PATH;
            a->flags |= bit;
          }
        } else if (letter == 'b') {
          a->flags = (a->flags | ASF_LF_B | ASF_LF_NAME) & ~ASF_LF_PATH;
          ok = set_text(&a->option_value, seven + 2) && ok;
        }
      }
      break;
    }
    case 'd':
      a->kind = ASF_CK_DATABASE;
      // Setting this bit before name_part is fine because name_part clears only the name and path
      // bits.
      if (argc > 5 && starts(argv[5], "-e")) a->flags |= ASF_LF_E;
      ok = name_part(a, argc, argv);
      break;
    case 's':
      if (argc < 6) {
        if (ctl) ctl->status = ASF_E_PROTOCOL;
        return -1;
      }
      a->kind = ASF_CK_S;
      ok = name_part(a, argc, argv);
      // Overrides the choice name_part made from argv[5], so this kind ends up with ASF_LF_PATH
      // alone.
      a->flags = (a->flags | ASF_LF_PATH) & ~ASF_LF_NAME;
      if (argc > 6 && (starts(argv[6], "-a") || starts(argv[6], "-l"))) {
        a->flags |= argv[6][1] == 'a' ? ASF_LF_A : ASF_LF_L;
        ok = set_text(&a->option_value, argv[6] + 2) && ok;
      }
      break;
    case 'n':
      a->kind = ASF_CK_N;
      ok = name_part(a, argc, argv);
      // This kind has no location word, so its access letter is looked for at argv[5], one place
      // earlier than for -c and -s.
      if (argc > 5) {
        if (starts(argv[5], "-a"))
          a->flags |= ASF_LF_A;
        else if (starts(argv[5], "-l"))
          a->flags |= ASF_LF_L;
        else if (starts(argv[5], "-n"))
          a->flags |= ASF_LF_N;
      }
      break;
    case 'r':
      a->kind = ASF_CK_R;
      ok = name_part(a, argc, argv);
      break;
    case 'p':
      a->kind = ASF_CK_NODB;
      break;
    case 'l':
      a->kind = ASF_CK_LIST;
      ok = set_text(&a->location, opt + 2);
      break;
    case 't':
      a->kind = ASF_CK_T;
      break;
    case 'V':
      a->kind = ASF_CK_V;
      break;
    case 'x':
      a->kind = ASF_CK_X;
      break;
    case 'X':
      a->kind = ASF_CK_CONNECT;
      ok = set_text(&a->database, opt + 2);
      break;
    default:
      if (ctl) ctl->status = ASF_E_PROTOCOL;
      return -1;
  }
  // The call stands left of && so that the group options are parsed even after an earlier copy
  // failed.
  ok = group_options(a, argc, argv) && ok;
  if (!ok) {
    if (ctl) ctl->status = ASF_E_NOMEM;
    return -1;
  }
  return 0;
}

// The kind option and group options of the text request; -1 for a kind
// without a text option.
int asf_login_kind_option(const asf_login_args* a, std::string* out) {
  // Building a std::string from a null pointer is undefined, so null texts become empty here.
  auto s = [](const char* t) { return std::string(t ? t : ""); };
  std::string o;
  // Appends at most one letter, with -b before -a before -l. ASF_LF_A with the value XY gives "
  // -aXY".
  auto access = [&](bool with_b) {
    const char* letter = nullptr;
    if (with_b && (a->flags & ASF_LF_B))
      letter = " -b";
    else if (a->flags & ASF_LF_A)
      letter = " -a";
    else if (a->flags & ASF_LF_L)
      letter = " -l";
    if (letter) o += letter + s(a->option_value);
  };
  switch (a->kind) {
    case ASF_CK_C:
      o = "-c" + s(a->database);
      // The lone dash holds the location's place, so that the access letter stays at argv[6],
      // where the parser looks for it.
      o += nonempty(a->location) ? " " + s(a->location) : std::string(" -");
      access(true);
      break;
    case ASF_CK_DATABASE:
      o = "-d" + s(a->database);
      if (a->flags & ASF_LF_E) o += " -e";
      break;
    case ASF_CK_S:
      o = "-s" + s(a->database) + " -";
      access(false);
      break;
    case ASF_CK_N:
      o = "-n" + s(a->database);
      if (a->flags & ASF_LF_A)
        o += " -a";
      else if (a->flags & ASF_LF_L)
        o += " -l";
      else if (a->flags & ASF_LF_N)
        o += " -n";
      break;
    case ASF_CK_R:
      o = "-r" + s(a->database);
      break;
    case ASF_CK_NODB:
      o = "-p";
      break;
    case ASF_CK_LIST:
      o = "-l" + s(a->location);
      break;
    case ASF_CK_X:
      o = "-x";
      break;
    case ASF_CK_CONNECT:
      o = nonempty(a->database) ? "-d" + s(a->database) : std::string("-p");
      break;
    default:
      return -1;
  }
  // group2 is written only behind a first group, because alone it would be parsed as the first.
  // The default case above returns before *out is assigned.
  if (nonempty(a->group)) {
    o += (a->flags & ASF_LF_GR) ? " -gr " : " -g ";
    o += a->group;
    if (nonempty(a->group2)) o += " " + s(a->group2);
  }
  *out = o;
  return 0;
}
