// Loading a communication support module: its library (from a trusted path
// only), csm_init with the support table, the version check; the layer's
// error records of the module code.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "netassoc/asf_layer.h"
#include "netassoc/csm.h"
#include "values/messages.h"

namespace {

// Memory and buffers of the support table, all from the layer's pool.
void* s_alloc(int32_t size) {
  // A negative size would turn into a huge one in the cast.
  return size < 0 ? nullptr : osl_alloc(OSL_POOL_ASSOC, static_cast<std::size_t>(size));
}
void s_free(void* p) {
  if (p) osl_free(OSL_POOL_ASSOC, p);
}
// These two fill slots of the support table, so a module that calls them gets a harmless return
// and not a null pointer.
int32_t s_spare1() { return 0; }
void s_spare2() {}
csm_buffer* b_new() { return static_cast<csm_buffer*>(s_alloc(sizeof(csm_buffer))); }
// Does not free data that b already holds; the module has to do that first. Size 0 succeeds and
// leaves b unchanged.
csm_buffer* b_alloc(csm_buffer* b, int32_t size) {
  if (b == nullptr || size < 0) return nullptr;
  if (size == 0) return b;
  void* d = s_alloc(size);
  if (d == nullptr) return nullptr;
  b->data = d;
  b->size = size;
  return b;
}
csm_buffer* b_new_size(int32_t size) {
  csm_buffer* b = b_new();
  if (b == nullptr) return nullptr;
  if (b_alloc(b, size) == nullptr) {
    s_free(b);
    return nullptr;
  }
  return b;
}
// Forgets the data without freeing it, for a buffer whose data belongs to someone else;
// b_free_data is the one that frees.
void b_reset(csm_buffer* b) {
  if (b) *b = csm_buffer{};
}
void b_free_data(csm_buffer* b) {
  if (b == nullptr) return;
  // b_alloc never attaches data with size 0, so a zero size is taken to mean that nothing is
  // owned.
  if (b->size != 0) s_free(b->data);
  *b = csm_buffer{};
}
void b_delete(csm_buffer* b) {
  if (b == nullptr) return;
  s_free(b->data);
  s_free(b);
}

// The order must match the fields of csm_support, through which modules call these functions. The
// table is static, so a pointer to it stays valid after csm_init.
const csm_support kSupport = {1,     s_alloc,    s_free,  s_spare1,    s_spare2, b_new,
                              b_new_size, b_alloc, b_reset, b_free_data, b_delete};

// The message text of a status, formatted when its directives take the
// arguments' kinds.
void status_text(csm_error* e, int32_t status, const char* kinds, int64_t n, const char* s,
                 int64_t n2) {
  char text[400] = {0};
  if (msg_lookup(status, text, sizeof text, nullptr) != 0) {
    char fallback[400] = {0};
    // A status without a text of its own is shown as a number within another message, or as the
    // bare number if even that cannot be formatted.
    msg_lookup(MSG_MODULE_CHAIN_LONG, fallback, sizeof fallback, nullptr);
    msg_arg a = msg_arg_int(status);
    if (msg_format(e->text, sizeof e->text, fallback, &a, 1) < 0)
      std::snprintf(e->text, sizeof e->text, "%d", status);
    return;
  }
  msg_arg args[3];
  int count = 0;
  bool second = false;
  // Letters pick arguments in order: "sd" gives s and then n, "ds" gives n and then s. A second
  // number comes from n2, and anything after three letters is ignored.
  for (const char* k = kinds; *k && count < 3; ++k) {
    if (*k == 's') args[count++] = msg_arg_text(s ? s : "");
    else args[count++] = msg_arg_int(second ? n2 : n), second = true;
  }
  msg_format_or_show(e->text, sizeof e->text, status, text, args, count);
  std::size_t len = std::strlen(e->text);
  while (len > 0 && e->text[len - 1] == '\n') e->text[--len] = '\0';
}

// The instance is not linked yet; csm_load does that once its options have been read.
csm_instance* new_instance(csm_context* c, csm_config_entry* entry, int32_t kind) {
  auto* i = static_cast<csm_instance*>(osl_alloc(OSL_POOL_ASSOC, sizeof(csm_instance)));
  if (i == nullptr) return nullptr;
  i->entry = entry;
  i->kind = kind;
  i->context = c;
  i->frame = {0, 1, 0, 1, nullptr, nullptr, nullptr};
  return i;
}

// The instance's own options at the cursor: an optional quoted string and
// an optional ",". -1 for anything else.
int read_options(const char** cursor, std::string* out, bool* given) {
  // Works on a copy, so the caller's cursor moves only on success. From "a\"b" , x the option is
  // a"b and the cursor ends just after the comma.
  const char* p = *cursor;
  *given = false;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '"') {
    *given = true;
    for (++p; *p && *p != '"'; ++p) {
      if (*p == '\\' && p[1]) ++p;
      *out += *p;
    }
    // Unlike the configuration file, an unclosed quote is an error here.
    if (*p != '"') return -1;
    ++p;
    while (*p == ' ' || *p == '\t') ++p;
  }
  if (*p == ',') ++p;
  else if (*p != '\0') return -1;
  *cursor = p;
  return 0;
}

}  // namespace

const csm_support* csm_support_table() { return &kSupport; }

int csm_set_error(csm_error* e, int32_t status, const char* kinds, int64_t n, const char* s,
                  int64_t n2) {
  // A null record is allowed. The result is -1 in every case, so callers can return this call
  // directly.
  if (e == nullptr) return -1;
  *e = csm_error{};
  e->status = status;
  status_text(e, status, kinds ? kinds : "", n, s, n2);
  return -1;
}

int csm_copy_error(csm_error* e, const csm_module_error* m) {
  // Codes from -5009 to -5001 have texts in the layer's own messages. Any other code is reported
  // as MSG_MODULE_ERROR, with the module's code, system error and text carried along.
  if (m->code >= -5009 && m->code <= -5001) return csm_set_error(e, m->code);
  *e = csm_error{};
  e->status = MSG_MODULE_ERROR;
  e->module_code = m->code;
  e->os_error = m->second;
  std::memcpy(e->text, m->text, sizeof e->text);
  // The module may have filled the whole array without a terminator.
  e->text[sizeof e->text - 1] = '\0';
  return -1;
}

void csm_error_to_ctl(asf_ctl* ctl, const csm_error* e) {
  ctl->status = e->status;
  ctl->os_error = e->os_error;
  std::memset(ctl->message, 0, sizeof ctl->message);
  // Needs ctl->message to be at least as large as e->text. The rest was cleared above.
  std::memcpy(ctl->message, e->text, sizeof e->text);
}

int csm_builtin_find(csm_config_entry*) { return -1; }

int csm_dll_load(const char* path, csm_init_fn* entry, csm_error* e) {
  // Code is loaded only from a file that nobody but root or this user can
  // have put there.
  std::string why;
  if (!pw_path_trusted(path, static_cast<uint32_t>(geteuid()), &why))
    return csm_set_error(e, MSG_MODULE_LOAD, "s", 0, path);
  void* lib = pw_dl_open(path);
  if (lib == nullptr) return csm_set_error(e, MSG_MODULE_LOAD, "s", 0, path);
  void* init = pw_dl_symbol(lib, "csm_init");
  if (init == nullptr) {
    // The library is closed only when it has no csm_init. On success it stays mapped, because the
    // returned function lies inside it.
    pw_dl_close(lib);
    return csm_set_error(e, MSG_MODULE_NO_START, "s", 0, path);
  }
  *entry = reinterpret_cast<csm_init_fn>(init);
  return 0;
}

namespace {

// Loads one entry under the global lock, so that csm_init runs once.
int load_entry(csm_config_entry* entry, csm_error* e) {
  asf_global* g = asf_global_get();
  bool locked = g != nullptr && osl_mutex_lock(g->lock) == 0;
  // Every return goes through this, so the lock is released on each path, and only if it was
  // taken. The error record is filled before that.
  auto done = [&](int r) {
    if (locked) osl_mutex_unlock(g->lock);
    return r;
  };
  // Failure is final: the library is not tried again, and e is left untouched because the first
  // attempt has reported the reason.
  if (entry->state == CSM_FAILED) return done(-1);
  if (entry->state == CSM_LOADED) return done(0);
  if (entry->init == nullptr) {
    if (entry->library == nullptr) {
      entry->state = CSM_FAILED;
      return done(csm_set_error(e, MSG_MODULE_NO_PATH));
    }
    if (csm_dll_load(entry->library, &entry->init, e) != 0) {
      entry->state = CSM_FAILED;
      return done(-1);
    }
  }
  auto* ops = static_cast<csm_ops*>(osl_alloc(OSL_POOL_ASSOC, sizeof(csm_ops)));
  // Lack of memory does not mark the entry as failed. A later attempt finds init already set and
  // does not load the library again.
  if (ops == nullptr) return done(csm_set_error(e, MSG_MODULE_MEMORY));
  csm_module_error m{};
  void* global = nullptr;
  if (entry->init(&global, &kSupport, ops, entry->global_options, &entry->module_word, &m) != 0) {
    osl_free(OSL_POOL_ASSOC, ops);
    entry->state = CSM_FAILED;
    return done(csm_copy_error(e, &m));
  }
  // Known only after csm_init has filled ops. Versions 0 and 1 are accepted; 2 or -1 fails the
  // entry for good.
  if (ops->version < 0 || ops->version > 1) {
    int32_t v = ops->version;
    osl_free(OSL_POOL_ASSOC, ops);
    entry->state = CSM_FAILED;
    return done(csm_set_error(e, MSG_MODULE_VERSION, "ds", v, entry->name));
  }
  // Nothing is stored in the entry before all checks have passed, so CSM_LOADED always comes with
  // ops in place.
  entry->ops = ops;
  entry->global = global;
  entry->state = CSM_LOADED;
  return done(0);
}

}  // namespace

int csm_load(csm_config_entry* entry, csm_context* chain, const char** cursor, csm_error* e) {
  // A group loads its members in order, nested groups included. They share the cursor, so each
  // member reads its own options where the previous one stopped.
  if (entry->member_count > 0) {
    for (int32_t i = 0; i < entry->member_count; ++i)
      if (csm_load(entry->members[i], chain, cursor, e) != 0) return -1;
    return 0;
  }
  if (entry->state == CSM_FAILED) return -1;
  // The count is 1 with only the first marker and 2 after one module, so a second module is
  // refused before its library is touched.
  if (chain->count >= 2) return csm_set_error(e, MSG_MODULE_CHAIN_LONG, "d", 1);
  if (load_entry(entry, e) != 0) return -1;
  csm_instance* inst = new_instance(chain, entry, CSM_KIND_CSM);
  if (inst == nullptr) return csm_set_error(e, MSG_MODULE_MEMORY);
  std::string options;
  bool given = false;
  if (read_options(cursor, &options, &given) != 0) {
    osl_free(OSL_POOL_ASSOC, inst);
    return csm_set_error(e, MSG_MODULE_OPTIONS);
  }
  // Kept even when the quotes are empty, so "" overrides the configured options while a missing
  // string leaves them in force.
  if (given) inst->conn_options = asf_strdup(OSL_POOL_ASSOC, options.c_str());
  // Linking directly behind the first marker is enough, as the chain holds one module at most;
  // csm_context_new adds the end marker afterwards.
  inst->prev = chain->first;
  chain->first->next = inst;
  chain->count += 1;
  return 0;
}
