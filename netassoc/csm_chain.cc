// The chain of one association: its end markers and module instances, the
// token exchange with the peer's chain on both sides, the transfer of
// messages through the modules, close and abort.
#include <cctype>
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "netassoc/asf_layer.h"
#include "netassoc/csm.h"

namespace {

// The frame a module's status sets: {continue, idle, more}.
bool frame_of(int32_t status, csm_token_frame* f) {
  // Frames by status: 1 and 2 give {0,1,0}, nothing to send and finished; 3 gives {1,0,0}, send
  // and then wait for the peer; 4 gives {1,0,1}, send and call the module again at once; 5 gives
  // {1,1,0}, send nothing but wait for another token. Statuses 1 and 2 look alike here, so connect
  // and accept test for 2 themselves to set data_left.
  switch (status) {
    case 1:
    case 2:
      f->cont = 0, f->idle = 1, f->more = 0;
      return true;
    case 3:
      f->cont = 1, f->idle = 0, f->more = 0;
      return true;
    case 4:
      f->cont = 1, f->idle = 0, f->more = 1;
      return true;
    case 5:
      f->cont = 1, f->idle = 1, f->more = 0;
      return true;
    default:
      // The frame keeps its old values, so callers must stop on false and not read it.
      return false;
  }
}

// Sets no links and no options. csm_context_new walks next right after this, so the code counts on
// osl_alloc handing out zeroed memory.
csm_instance* new_marker(csm_context* c, int32_t kind) {
  auto* i = static_cast<csm_instance*>(osl_alloc(OSL_POOL_ASSOC, sizeof(csm_instance)));
  if (i == nullptr) return nullptr;
  i->kind = kind;
  i->context = c;
  i->frame = {0, 1, 0, 1, nullptr, nullptr, nullptr};
  return i;
}

// Options written with the module in the chain's entry replace the configured ones as a whole; the
// two are never merged. The result is null when neither was given.
const char* options_of(const csm_instance* i) {
  return i->conn_options ? i->conn_options : i->entry->conn_options;
}

// Gives a buffer back to whoever produced it: the module, or the transport
// for a received one. 0, or -1 with the error in e.
int release(csm_context* c, csm_instance* owner, csm_buffer* b, csm_error* e) {
  // A null buffer is a success, so the exchange loops can release their input without testing
  // whether there was one.
  if (b == nullptr) return 0;
  if (owner == nullptr) return csm_set_error(e, MSG_BUFFER_NO_OWNER);
  // A marker as owner means that the buffer came from the transport. The exchange loops pass
  // c->first for each token they received.
  if (owner->kind != CSM_KIND_CSM) {
    if (c->tops == nullptr || c->tops->free_buffer == nullptr)
      return csm_set_error(e, MSG_TRANSPORT_NO_FREE);
    int r = c->tops->free_buffer(c->tops->user, b);
    return r < 0 ? csm_set_error(e, MSG_TRANSPORT_FREE_FAILED, "d", r) : 0;
  }
  const csm_ops* ops = owner->entry->ops;
  csm_module_error m{};
  // The module's own answer is dropped: a release that fails there, or a module without
  // release_buffer, still counts as success.
  if (ops->release_buffer) ops->release_buffer(owner->conn_ctx, b, &m);
  return 0;
}

// A release on a path that fails already: the first error stands.
void release_quietly(csm_context* c, csm_instance* owner, csm_buffer* b) {
  csm_error ignored{};
  release(c, owner, b, &ignored);
}

// Takes over out on every path: whether the send works, falls short or has no function to go to,
// the buffer is released here. Callers must not touch it afterwards.
int send_token(csm_context* c, csm_instance* owner, csm_buffer* out, csm_error* e) {
  if (c->tops == nullptr || c->tops->send == nullptr) {
    release_quietly(c, owner, out);
    return csm_set_error(e, MSG_TRANSPORT_NO_SEND);
  }
  // With no buffer nothing goes out and the call succeeds, though the transport must still have a
  // send function.
  int n = out ? c->tops->send(c->tops->user, out) : 0;
  // Any count but the full size is a failure, which covers negative results as well as partial
  // sends.
  if (out != nullptr && n != out->size) {
    release_quietly(c, owner, out);
    return csm_set_error(e, MSG_TRANSPORT_SHORT_SEND);
  }
  return release(c, owner, out, e);
}

int recv_token(csm_context* c, csm_buffer** in, csm_error* e) {
  *in = nullptr;
  if (c->tops == nullptr || c->tops->recv == nullptr)
    return csm_set_error(e, MSG_TRANSPORT_NO_RECEIVE);
  // A receive that reports success but leaves no buffer also fails, so after a return of 0 the
  // token is never null. It belongs to the transport and goes back through release with c->first
  // as owner.
  if (c->tops->recv(c->tops->user, in) < 0 || *in == nullptr)
    return csm_set_error(e, MSG_TRANSPORT_RECEIVE_FAILED);
  return 0;
}

// The flags of an established instance joined into the chain's mode word.
void established(csm_instance* i, int32_t* mode) {
  i->state = CSM_INST_ESTABLISHED;
  // The value used when the module has no get_flags: both directions transform.
  int32_t flags = CSM_F_WRAP | CSM_F_UNWRAP;
  const csm_ops* ops = i->entry->ops;
  if (ops->get_flags) {
    csm_module_error m{};
    // Set again because a failing get_flags may already have written to flags.
    if (ops->get_flags(i->conn_ctx, &flags, &m) != 0) flags = CSM_F_WRAP | CSM_F_UNWRAP;
  }
  // The instance keeps the flags unfiltered; close_from, transfer and csm_chain_close decide by
  // them whether it takes part.
  i->flags = flags;
  // The bits 0x10000 and 0x20000 reach the mode word only if the module's word from csm_init has
  // them too. With 0x30000 in flags and 0x10000 in module_word, the first step clears both and the
  // second puts back 0x10000 alone.
  int32_t kept = flags & ~(0x10000 | 0x20000);
  kept |= flags & i->entry->module_word & (0x10000 | 0x20000);
  *mode |= kept;
}

// For a module call that returned nonzero: the input token still belongs to the transport and has
// to go back before the exchange is given up.
int module_failed(csm_context* c, csm_instance* i, csm_buffer* in, csm_error* e) {
  release_quietly(c, c->first, in);
  return csm_copy_error(e, &i->err);
}

// For a call that succeeded but left a status outside 1 to 5. The kinds "sd" put the module's name
// first and the status second in the message.
int bad_status(csm_context* c, csm_instance* i, csm_buffer* in, csm_error* e) {
  release_quietly(c, c->first, in);
  return csm_set_error(e, MSG_MODULE_STATUS, "sd", i->err.code, i->entry->name);
}

// The CSM instances from the transport end outward.
template <typename Fn>
int each_module(csm_context* c, Fn fn) {
  // Both markers are left out, since they have no entry and fn reads i->entry. The first nonzero
  // result ends the walk and becomes the result.
  for (csm_instance* i = c->first->next; i != nullptr && i != c->last; i = i->next)
    if (int r = fn(i)) return r;
  return 0;
}

// Closes i and the instances after it up to the end marker; -1 when one of
// those still transforms in this direction.
int close_from(csm_context* c, csm_instance* i, int32_t want) {
  int r = 0;
  for (csm_instance* k = i; k != nullptr && k != c->last; k = k->next) {
    const csm_ops* ops = k->entry->ops;
    bool transforms = (want == CSM_F_WRAP ? ops->wrap : ops->unwrap) != nullptr && (k->flags & want);
    // The instance that reported the end is exempt; only a later one that is still open and
    // transforms in this direction makes the call fail.
    if (k != i && k->state != CSM_INST_CLOSED && transforms) r = -1;
    // Marked even when the result is -1. There is one state for both directions, so an end met
    // while receiving also stops the wrapping of later sends.
    k->state = CSM_INST_CLOSED;
  }
  return r;
}

// Holds the mutex for a scope. When the lock failed, ok is false and the destructor leaves the
// mutex alone, so the early return in transfer unlocks nothing it does not hold.
struct locked {
  osl_mutex* m;
  bool ok;
  explicit locked(osl_mutex* mu) : m(mu), ok(osl_mutex_lock(mu) == 0) {}
  ~locked() {
    if (ok) osl_mutex_unlock(m);
  }
};

// One direction of the transfer (0 receive: unwrap, 1 send: wrap).
int transfer(csm_context* c, int direction, csm_buffer* msg, csm_buffer** out, int32_t* cont,
             csm_error* e) {
  if (c == nullptr) return csm_set_error(e, MSG_NO_MODULE_CONTEXT);
  locked guard(c->lock);
  if (!guard.ok) return csm_set_error(e, MSG_MODULE_LOCK);
  *out = msg;
  *cont = 0;
  // Forgets the output of the previous transfer in this direction. The caller must have returned
  // that buffer through csm_chain_token before, as its owner and address are lost here.
  c->ended[direction] = c->first;
  c->out[direction] = nullptr;
  int32_t want = direction == 1 ? CSM_F_WRAP : CSM_F_UNWRAP;
  // Only a receive can end in MSG_MODULE_CHAIN_CLOSED; for a send this starts as false and stays
  // so.
  bool closed_all = direction == 0;
  int r = each_module(c, [&](csm_instance* i) -> int {
    const csm_ops* ops = i->entry->ops;
    auto op = direction == 1 ? ops->wrap : ops->unwrap;
    // Looked at before the module is called. The receive in which a module closes therefore still
    // succeeds, with *cont 2 and no output, and the next receive reports the closed chain.
    if (i->state != CSM_INST_CLOSED) closed_all = false;
    // A skipped instance leaves *out as it is, so if no module takes part the caller gets its own
    // message back and has nothing to return through csm_chain_token.
    if (op == nullptr || !(i->flags & want) || i->state == CSM_INST_CLOSED) return 0;
    // More output of the last input, or more input to the same message.
    csm_buffer* in = c->continuation[direction] == 1 ? nullptr : *out;
    csm_buffer* o = nullptr;
    i->err = csm_module_error{};
    if (op(i->conn_ctx, in, &o, &i->err) != 0) {
      // MSG_MODULE_CLOSED is an orderly end, not an error; any other code stops the transfer.
      if (i->err.code != MSG_MODULE_CLOSED) return csm_copy_error(e, &i->err);
      // The module's side of the chain ended: it and the instances after it
      // are closed, and the input counts as taken.
      if (close_from(c, i, want) != 0) return csm_set_error(e, MSG_MODULE_STILL_TRANSFORMS);
      // Sends the closed case through the switch below as status 5: *cont becomes 2, and the
      // output is null.
      i->err.code = 5;
      o = nullptr;
    }
    // Status 1 completes the message (*cont 0). Status 2 means more output is waiting (*cont 1),
    // so the next call hands the module a null input. Status 5 means it needs more input for the
    // same message (*cont 2), and the next call passes the new buffer.
    switch (i->err.code) {
      case 1:
        *cont = 0;
        break;
      case 2:
        *cont = 1;
        break;
      case 5:
        *cont = 2;
        break;
      default:
        // A token exchange in the middle of the traffic: not offered.
        return csm_set_error(e, MSG_MODULE_STATUS, "sd", i->err.code, i->entry->name);
    }
    *out = o;
    // Remembers the producer with the buffer, so that csm_chain_token can give it back to the
    // right module.
    c->ended[direction] = i;
    c->out[direction] = o;
    return 0;
  });
  if (r != 0) return -1;
  // A chain without modules also leaves closed_all true on a receive, but it has nothing that
  // could close, hence the second test.
  if (closed_all && c->first->next != c->last) return csm_set_error(e, MSG_MODULE_CHAIN_CLOSED);
  // Stored only on success; after a failure the earlier continuation still applies to the next
  // call.
  c->continuation[direction] = *cont;
  return 0;
}

}  // namespace

// Parses one module or group name at *cursor, then loads it with its options. *cursor moves only
// on success, and *out stays null on failure.
int csm_context_new(csm_context** out, csm_config* config, csm_transport_ops* tops,
                    const char** cursor, int32_t side, csm_error* e) {
  *out = nullptr;
  if (config == nullptr) return csm_set_error(e, MSG_NO_MODULE_CONFIG);
  if (side == 1 && tops == nullptr) return csm_set_error(e, MSG_TRANSPORT_NO_FUNCTIONS);
  const char* p = *cursor;
  while (*p == ' ' || *p == '\t') ++p;
  std::string name;
  while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_') {
    // A longer name is cut to CSM_NAME_MAX characters but read to its end, so the cursor does not
    // stop inside it.
    if (name.size() < CSM_NAME_MAX) name += *p;
    ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (name.empty())
    return csm_set_error(e, *p == '\0' ? MSG_MODULE_ENTRY_EMPTY : MSG_MODULE_MEMORY);
  // Takes the comma between name and options: in mod,"opt" csm_load then starts at the quote.
  if (*p == ',') ++p;
  auto* c = static_cast<csm_context*>(osl_alloc(OSL_POOL_ASSOC, sizeof(csm_context)));
  if (c == nullptr) return csm_set_error(e, MSG_MODULE_MEMORY);
  c->config = config;
  c->tops = tops;
  c->side = side;
  c->first = new_marker(c, CSM_KIND_FIRST);
  c->last = new_marker(c, CSM_KIND_LAST);
  if (c->first == nullptr || c->last == nullptr || osl_mutex_create(&c->lock, "csm_context", 0) != 0) {
    csm_context_free(c);
    return csm_set_error(e, MSG_MODULE_MEMORY);
  }
  // Counts the first marker. csm_load adds one for the module and refuses at 2, and the end marker
  // makes it 3. A group with two members thus fails at the second one.
  c->count = 1;
  csm_config_entry* entry = csm_config_find(config, name.c_str());
  if (entry == nullptr) {
    csm_context_free(c);
    return csm_set_error(e, MSG_MODULE_UNKNOWN, "s", 0, name.c_str());
  }
  if (csm_load(entry, c, &p, e) != 0) {
    csm_context_free(c);
    return -1;
  }
  // The end marker joins the list only now, after the modules are in place, because csm_load links
  // its instance straight behind the first marker.
  csm_instance* tail = c->first;
  while (tail->next) tail = tail->next;
  tail->next = c->last;
  c->last->prev = tail;
  ++c->count;
  *cursor = p;
  *out = c;
  return 0;
}

// Frees memory only and calls no module. Closing or aborting the chain has to come before.
void csm_context_free(csm_context* c) {
  if (c == nullptr) return;
  // Tells whether the walk met the end marker. After a failed load that marker is not linked yet
  // and needs its own free below; without the flag it would leak or be freed twice.
  bool last_freed = false;
  for (csm_instance* i = c->first; i != nullptr;) {
    csm_instance* next = i->next;
    last_freed |= i == c->last;
    osl_free(OSL_POOL_ASSOC, i->conn_options);
    osl_free(OSL_POOL_ASSOC, i);
    i = next;
  }
  if (!last_freed) osl_free(OSL_POOL_ASSOC, c->last);
  if (c->lock) osl_mutex_destroy(c->lock);
  osl_free(OSL_POOL_ASSOC, c);
}

int csm_chain_connect(csm_context* c, csm_conn_info* info, int32_t flags, int32_t* mode,
                      int32_t* data_left, csm_error* e) {
  *mode = 0;
  *data_left = 0;
  // A module finishes its whole exchange before the next one begins. Each round calls the module,
  // returns the token it has read, sends its output and waits for an answer. With statuses 3 and
  // then 1 that is one token out, one in, done.
  return each_module(c, [&](csm_instance* i) -> int {
    const csm_ops* ops = i->entry->ops;
    if (ops->connect == nullptr) return csm_set_error(e, MSG_MODULE_MUST_SEND_FIRST);
    csm_buffer* in = nullptr;
    bool sent = false;
    for (;;) {
      csm_buffer* out = nullptr;
      i->err = csm_module_error{};
      if (ops->connect(&i->conn_ctx, i->entry->global, info, in, &out, flags, options_of(i),
                       &i->err) != 0)
        return module_failed(c, i, in, e);
      if (!frame_of(i->err.code, &i->frame)) return bad_status(c, i, in, e);
      if (i->err.code == 2) *data_left = 1;
      // The input goes back before the output is sent; if that fails, the output must still be
      // returned to the module.
      if (release(c, c->first, in, e) != 0) {
        release_quietly(c, i, out);
        return -1;
      }
      in = nullptr;
      if (!i->frame.idle) {
        if (send_token(c, i, out, e) != 0) return -1;
        sent = true;
        // Status 4: the next call gets a null input, and nothing is received in between.
        if (i->frame.more) continue;
      } else {
        if (release(c, i, out, e) != 0) return -1;
        // csm_chain_accept begins by receiving. A connecting module that asks for a token before
        // it has sent one would leave both sides waiting.
        if (i->frame.cont && !sent) return csm_set_error(e, MSG_MODULE_MUST_SEND_FIRST);
      }
      if (!i->frame.cont) break;
      if (recv_token(c, &in, e) != 0) return -1;
    }
    established(i, mode);
    return 0;
  });
}

int csm_chain_accept(csm_context* c, csm_conn_info* info, int32_t* mode, int32_t* data_left,
                     csm_error* e) {
  *mode = 0;
  *data_left = 0;
  return each_module(c, [&](csm_instance* i) -> int {
    const csm_ops* ops = i->entry->ops;
    csm_buffer* in = nullptr;
    bool more = false;
    for (;;) {
      // The accepting side starts with a receive; only after status 4 is the module called again
      // without a new token.
      if (!more && recv_token(c, &in, e) != 0) return -1;
      // A module without accept uses up one token unread and counts as established.
      if (ops->accept == nullptr) {
        if (release(c, c->first, in, e) != 0) return -1;
        break;
      }
      csm_buffer* out = nullptr;
      i->err = csm_module_error{};
      if (ops->accept(&i->conn_ctx, i->entry->global, info, in, &out, options_of(i), &i->err) != 0)
        return module_failed(c, i, in, e);
      if (!frame_of(i->err.code, &i->frame)) return bad_status(c, i, in, e);
      if (i->err.code == 2) *data_left = 1;
      if (release(c, c->first, in, e) != 0) {
        release_quietly(c, i, out);
        return -1;
      }
      in = nullptr;
      more = false;
      if (i->frame.idle) {
        if (release(c, i, out, e) != 0) return -1;
        // Status 5 goes round to the next receive; 1 and 2 end the exchange.
        if (!i->frame.cont) break;
        continue;
      }
      if (send_token(c, i, out, e) != 0) return -1;
      more = i->frame.more != 0;
    }
    established(i, mode);
    return 0;
  });
}

int csm_chain_send(csm_context* c, csm_buffer* msg, csm_buffer** out, int32_t* cont, csm_error* e) {
  return transfer(c, 1, msg, out, cont, e);
}

int csm_chain_recv(csm_context* c, csm_buffer* in, csm_buffer** out, int32_t* cont, csm_error* e) {
  return transfer(c, 0, in, out, cont, e);
}

int csm_chain_token(csm_context* c, int32_t direction, csm_error* e) {
  if (c == nullptr) return csm_set_error(e, MSG_NO_MODULE_CONTEXT);
  if (direction != 0 && direction != 1) return csm_set_error(e, MSG_MODULE_LOCK);
  if (c->out[direction] == nullptr) return csm_set_error(e, MSG_NO_BUFFER_TO_RELEASE);
  csm_buffer* b = c->out[direction];
  // Cleared before the release, so a second call gets MSG_NO_BUFFER_TO_RELEASE instead of freeing
  // the buffer twice.
  c->out[direction] = nullptr;
  return release(c, c->ended[direction], b, e);
}

int csm_chain_close(csm_context* c, csm_error* e) {
  // From the application end inward.
  for (csm_instance* i = c->last->prev; i != nullptr && i != c->first; i = i->prev) {
    const csm_ops* ops = i->entry->ops;
    // Flags are filled in by established, so a module whose exchange never completed is passed
    // over, like one that is closed already.
    if (ops->close == nullptr || !(i->flags & (CSM_F_WRAP | CSM_F_UNWRAP)) ||
        i->state == CSM_INST_CLOSED)
      continue;
    csm_buffer* in = nullptr;
    for (;;) {
      csm_buffer* out = nullptr;
      i->err = csm_module_error{};
      if (ops->close(&i->conn_ctx, in, &out, &i->err) != 0) return module_failed(c, i, in, e);
      int32_t st = i->err.code == 2 ? 1 : i->err.code;
      if (!frame_of(st, &i->frame)) return bad_status(c, i, in, e);
      if (release(c, c->first, in, e) != 0) {
        release_quietly(c, i, out);
        return -1;
      }
      in = nullptr;
      if (i->frame.idle) {
        if (release(c, i, out, e) != 0) return -1;
        if (!i->frame.cont) break;
      } else {
        if (send_token(c, i, out, e) != 0) return -1;
        if (i->frame.more) continue;
        if (!i->frame.cont) break;
      }
      // Reached with statuses 3 and 5, which both wait for the peer's token.
      if (recv_token(c, &in, e) != 0) return -1;
    }
    // Set only after a complete exchange. A failure returns earlier and leaves this instance and
    // those nearer the transport as they were.
    i->state = CSM_INST_CLOSED;
  }
  return 0;
}

int csm_chain_abort(csm_context* c, csm_error* e) {
  static const csm_reason kReason = {0, "ASF_ASSOCABORT service request.\n"};
  // Same direction as the close, but without tokens and without a look at flags or state: each
  // module that has an abort function is told, until one fails.
  for (csm_instance* i = c->last->prev; i != nullptr && i != c->first; i = i->prev) {
    const csm_ops* ops = i->entry->ops;
    if (ops->abort == nullptr) continue;
    i->err = csm_module_error{};
    if (ops->abort(&i->conn_ctx, &kReason, &i->err) != 0) return csm_copy_error(e, &i->err);
  }
  return 0;
}
