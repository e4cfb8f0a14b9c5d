// An association's CSM record: establishment of its chain, the states of
// sending and receiving a message through the chain, close and abort, and
// the transport callbacks through which the chain uses the driver.
#include <cstring>

#include "messages/message_numbers.h"
#include "netassoc/asf_layer.h"
#include "netassoc/csm.h"

namespace {

// Runs an association's messages through its module chain. Establishing hangs a record on the
// association and builds the chain; csm_send and csm_recv then step that record through its
// states, and close or abort frees it. The chain reaches the driver through the assoc_* callbacks,
// which find the record through the control block in the transport state, so public calls store
// the current block there first. Sending and receiving share one state field, so an unfinished
// operation in one direction blocks the other.
int fail(asf_ctl* ctl, int32_t status) {
  asf_set_status(ctl, status, 0);
  return -1;
}

// Null covers a null control block, an invalid association and one without a record alike;
// csm_close treats all three as nothing to do.
csm_assoc_record* record(asf_ctl* ctl) {
  return ctl && asf_assoc_valid(ctl->assoc) ? static_cast<csm_assoc_record*>(ctl->assoc->csm)
                                            : nullptr;
}

csm_assoc_record* of_user(void* user) {
  auto* ts = static_cast<csm_transport_state*>(user);
  return static_cast<csm_assoc_record*>(ts->ctl->assoc->csm);
}

// Returns how many bytes of the buffer have gone out, counted from its start, or -1. On a blocked
// send that is a partial count, so csm_send looks at ts->mode rather than at the result alone.
int assoc_send(void* user, csm_buffer* b) {
  auto* ts = static_cast<csm_transport_state*>(user);
  asf_ctl* ctl = ts->ctl;
  if (b == nullptr || b->size == 0) return 0;
  auto* data = static_cast<unsigned char*>(b->data);
  unsigned char* pos = data;
  int32_t len = b->size;
  if (ts->mode == CSM_TR_WOULD_BLOCK) {
    // The same buffer again: its unsent rest goes on.
    if (ts->held_pos < data || ts->held_pos + ts->held_len != data + b->size) {
      ctl->status = MSG_CSM_UNEXPECTED_MESSAGE;
      return -1;
    }
    pos = ts->held_pos;
    len = ts->held_len;
  }
  asf_buf sb{pos, len, ASF_CALLER_BUF, data, b->size, 0};
  int r = asf_transport_send(ctl, &sb);
  if (r == 0) {
    ts->mode = CSM_TR_COMPLETE;
    return b->size;
  }
  if (ctl->status == ASF_WOULDBLOCK) {
    ts->mode = CSM_TR_WOULD_BLOCK;
    // The position and length left in sb after the blocked send mark where the retry resumes.
    ts->held_pos = sb.pos;
    ts->held_len = sb.len;
    return static_cast<int>(sb.pos - data);
  }
  ts->mode = CSM_TR_FAILED;
  return -1;
}

int assoc_recv(void* user, csm_buffer** out) {
  auto* ts = static_cast<csm_transport_state*>(user);
  csm_assoc_record* rec = of_user(user);
  // Only one receive buffer may be out at a time; assoc_recv_done clears the flag and so allows
  // the next receive.
  if (ts->flags & 1) {
    ts->ctl->status = MSG_CSM_RECEIVE_HELD;
    return -1;
  }
  asf_buf* b = nullptr;
  if (asf_transport_recv(ts->ctl, &b) != 0 || b == nullptr) return -1;
  rec->received = b;
  ts->received = {b->pos, b->len};
  ts->flags |= 1;
  *out = &ts->received;
  return b->len;
}

// Serves both as the chain's free_buffer callback and as a direct call from csm_recv and
// free_record. A second call does no harm, since rec->received is null by then.
int assoc_recv_done(void* user, csm_buffer*) {
  auto* ts = static_cast<csm_transport_state*>(user);
  csm_assoc_record* rec = of_user(user);
  asf_buf* b = rec->received;
  if (b != nullptr) {
    // The buffer goes back to the pool empty, rewound to its base.
    b->pos = b->base;
    b->len = 0;
    asf_buf_put(ts->ctl->assoc, ASF_BUF_RECV, b);
    rec->received = nullptr;
  }
  ts->flags &= ~1u;
  return 1;
}

// The buffers the chain still holds go back to the modules.
void release_outputs(csm_assoc_record* rec) {
  if (rec->context == nullptr) return;
  csm_error ignored{};
  if (rec->context->out[0]) csm_chain_token(rec->context, 0, &ignored);
  if (rec->context->out[1]) csm_chain_token(rec->context, 1, &ignored);
}

// The order matters: assoc_recv_done finds the record through assoc->csm, and releasing outputs
// needs the context, so both come before the context is freed and the pointer cleared.
void free_record(asf_ctl* ctl, csm_assoc_record* rec) {
  rec->ts.ctl = ctl;
  if (rec->received) assoc_recv_done(&rec->ts, nullptr);
  release_outputs(rec);
  csm_context_free(rec->context);
  ctl->assoc->csm = nullptr;
  osl_free(OSL_POOL_ASSOC, rec);
}

// Side 0 connects and needs v[0] to be nonzero; side 1 accepts and needs v[3]. On failure the
// association is left without a record.
int establish(asf_ctl* ctl, const uintptr_t v[9], const char* csm_text, int32_t flags, int32_t side) {
  if (ctl == nullptr) return -1;
  asf_assoc* a = ctl->assoc;
  if (!asf_assoc_valid(a)) return fail(ctl, ASF_E_BADASSOC);
  if (v == nullptr || (side == 0 ? v[0] : v[3]) == 0) return fail(ctl, ASF_E_BADARG);
  if (csm_text == nullptr) return fail(ctl, MSG_CSM_NO_SETTING);
  if (a->csm != nullptr) return fail(ctl, MSG_CSM_ALREADY_SET);
  auto* rec = static_cast<csm_assoc_record*>(osl_alloc(OSL_POOL_ASSOC, sizeof(csm_assoc_record)));
  if (rec == nullptr) return fail(ctl, ASF_E_NOMEM);
  // Attached before the chain starts, because a receive during the handshake looks the record up
  // through the association.
  a->csm = rec;
  rec->tops = {&rec->ts, assoc_recv_done, assoc_recv, assoc_send};
  rec->ts.ctl = ctl;
  rec->ts.mode = CSM_TR_COMPLETE;
  // The order differs from v: words 2 and 6 stay 0, v[5] goes to word 5 and v[4] to word 7.
  csm_conn_info info{{v[0], v[1], 0, v[2], v[3], v[5], 0, v[4], v[6], v[7], v[8]}};
  rec->state = CSM_ST_ESTABLISHING;
  csm_error e{};
  const char* cursor = csm_text;
  int32_t left = 0;
  int r = csm_context_new(&rec->context, csm_config_get(), &rec->tops, &cursor, side, &e);
  if (r == 0)
    r = side == 0 ? csm_chain_connect(rec->context, &info, flags, &rec->mode, &left, &e)
                  : csm_chain_accept(rec->context, &info, &rec->mode, &left, &e);
  if (r != 0) {
    csm_error_to_ctl(ctl, &e);
    // The abort gets an error block of its own, so that the first failure is the one reported.
    csm_error ignored{};
    if (rec->context) csm_chain_abort(rec->context, &ignored);
    free_record(ctl, rec);
    return -1;
  }
  // Data left over from the handshake makes the first csm_recv unwrap before it reads from the
  // transport.
  if (left) rec->rflags |= 1;
  rec->state = CSM_ST_READY;
  return 0;
}

}  // namespace

int csm_client_establish(asf_ctl* ctl, const uintptr_t values[9], const char* csm_text,
                         int32_t flags) {
  return establish(ctl, values, csm_text, flags, 0);
}

int csm_server_establish(asf_ctl* ctl, const uintptr_t values[9], const char* csm_text) {
  return establish(ctl, values, csm_text, 0, 1);
}

// Loops until the whole message is out or a step fails. After ASF_WOULDBLOCK the caller must
// repeat the call with the same pointer and length; anything else breaks the record.
int csm_send(asf_ctl* ctl, asf_buf* buf) {
  if (buf == nullptr || buf->pos == nullptr) return fail(ctl, ASF_E_BADARG);
  csm_assoc_record* rec = record(ctl);
  if (rec == nullptr) return fail(ctl, MSG_CSM_NO_RECORD);
  rec->ts.ctl = ctl;
  csm_error e{};
  for (;;) {
    switch (rec->state) {
      case CSM_ST_READY:
        rec->msg_data = buf->pos;
        rec->msg_size = buf->len;
        rec->state = CSM_ST_WRAP;
        break;
      case CSM_ST_WRAP: {
        csm_buffer m{buf->pos, buf->len};
        csm_buffer* out = nullptr;
        int32_t cont = 0;
        // When the module has more output for this message, the loop comes back here with the same
        // buffer until cont is 0.
        if (csm_chain_send(rec->context, &m, &out, &cont, &e) != 0) {
          rec->state = CSM_ST_READY;
          rec->substate = CSM_SUB_NONE;
          csm_error_to_ctl(ctl, &e);
          return -1;
        }
        if (cont != 0 && cont != 1) return fail(ctl, MSG_CSM_BAD_CONTINUATION);
        rec->substate = cont == 1 ? CSM_SUB_MORE : CSM_SUB_NONE;
        rec->wrapped = out;
        rec->state = CSM_ST_SEND;
        break;
      }
      case CSM_ST_SEND: {
        int n = assoc_send(&rec->ts, rec->wrapped);
        if (rec->ts.mode == CSM_TR_WOULD_BLOCK) {
          ctl->status = ASF_WOULDBLOCK;
          // The wrapped buffer is kept, not released, since the retry still has to send its rest.
          rec->state = CSM_ST_SEND_BLOCKED;
          return -1;
        }
        csm_error ignored{};
        if (rec->context->out[1]) csm_chain_token(rec->context, 1, &ignored);
        rec->wrapped = nullptr;
        if (n < 0) {
          // If further parts were still to come, the message is cut off in the middle and the
          // record is unusable; otherwise a new message may follow.
          rec->state = rec->substate == CSM_SUB_MORE ? CSM_ST_BROKEN : CSM_ST_READY;
          return -1;
        }
        if (rec->substate == CSM_SUB_MORE) {
          rec->state = CSM_ST_WRAP;
          break;
        }
        rec->state = CSM_ST_READY;
        return 0;
      }
      case CSM_ST_WRAP_BLOCKED:
      case CSM_ST_SEND_BLOCKED:
        if (buf->pos != rec->msg_data || buf->len != rec->msg_size) {
          rec->state = CSM_ST_BROKEN;
          return fail(ctl, MSG_CSM_UNEXPECTED_MESSAGE);
        }
        rec->state = rec->state == CSM_ST_WRAP_BLOCKED ? CSM_ST_WRAP : CSM_ST_SEND;
        break;
      default:
        return fail(ctl, MSG_CSM_BAD_STATE);
    }
  }
}

// The view handed out points into the chain's own output, so it holds only until the next
// csm_recv, close or abort releases that output.
int csm_recv(asf_ctl* ctl, asf_buf** out) {
  if (out == nullptr) return fail(ctl, ASF_E_BADARG);
  csm_assoc_record* rec = record(ctl);
  if (rec == nullptr) return fail(ctl, MSG_CSM_NO_RECORD);
  rec->ts.ctl = ctl;
  csm_error e{};
  csm_buffer* input = nullptr;
  for (;;) {
    switch (rec->state) {
      case CSM_ST_READY:
        if (rec->rflags & 1) {
          rec->rflags &= ~1u;
          rec->state = CSM_ST_UNWRAP;
          break;
        }
        // Releases the output of the previous message, which the caller could read until now.
        if (rec->context->out[0]) csm_chain_token(rec->context, 0, &e);
        rec->state = CSM_ST_RECEIVE;
        break;
      case CSM_ST_RECEIVE:
        if (assoc_recv(&rec->ts, &input) < 0) {
          rec->state = CSM_ST_READY;
          return -1;
        }
        rec->state = CSM_ST_UNWRAP;
        break;
      case CSM_ST_UNWRAP: {
        // Within one message, the earlier part or the output left by an incomplete unwrap is
        // released before the next unwrap.
        if (rec->substate != CSM_SUB_NONE && rec->context->out[0])
          csm_chain_token(rec->context, 0, &e);
        csm_buffer* o = nullptr;
        int32_t cont = 0;
        // Input is null when the data is already in the chain: handshake leftovers or a further
        // part of the last message.
        int r = csm_chain_recv(rec->context, input, &o, &cont, &e);
        input = nullptr;
        // Gives the receive buffer back on success and failure alike, or the next assoc_recv would
        // be refused.
        assoc_recv_done(&rec->ts, nullptr);
        if (r != 0) {
          csm_error_to_ctl(ctl, &e);
          // Once the chain reports itself closed, further sends and receives fail and csm_close is
          // the way out.
          rec->state = e.status == MSG_MODULE_CHAIN_CLOSED ? CSM_ST_PEER_CLOSED : CSM_ST_READY;
          return -1;
        }
        // The module needs more input before it can produce anything, so the loop receives again
        // without returning to the caller.
        if (cont == 2) {
          rec->substate = CSM_SUB_RELEASE;
          rec->state = CSM_ST_RECEIVE;
          break;
        }
        if (cont != 0 && cont != 1) return fail(ctl, MSG_CSM_BAD_CONTINUATION);
        rec->unwrapped = o;
        auto* d = static_cast<unsigned char*>(o ? o->data : nullptr);
        int32_t n = o ? o->size : 0;
        rec->view = {d, n, -1, d, n, 0};
        *out = &rec->view;
        rec->substate = cont == 1 ? CSM_SUB_MORE : CSM_SUB_NONE;
        // With more parts to come the state stays at unwrap, so the next call skips the transport;
        // csm_recv_pending reports this case.
        rec->state = cont == 1 ? CSM_ST_UNWRAP : CSM_ST_READY;
        return 0;
      }
      default:
        rec->state = CSM_ST_BROKEN;
        return fail(ctl, MSG_CSM_BAD_STATE);
    }
  }
}

// Allowed only between messages or after the peer has closed. On failure the record stays attached
// as broken, and csm_abort is then what frees it.
int csm_close(asf_ctl* ctl) {
  csm_assoc_record* rec = record(ctl);
  if (rec == nullptr) return 0;
  if (rec->state != CSM_ST_READY && rec->state != CSM_ST_PEER_CLOSED) {
    rec->state = CSM_ST_BROKEN;
    return fail(ctl, MSG_CSM_BAD_STATE);
  }
  rec->ts.ctl = ctl;
  csm_error e{};
  release_outputs(rec);
  if (rec->context && csm_chain_close(rec->context, &e) != 0) {
    csm_error_to_ctl(ctl, &e);
    rec->state = CSM_ST_BROKEN;
    return -1;
  }
  free_record(ctl, rec);
  return 0;
}

// Works from any state and frees the record even if the chain's abort fails; that error reaches
// only the control block, and the result is still 0.
int csm_abort(asf_ctl* ctl) {
  if (ctl == nullptr || !asf_assoc_valid(ctl->assoc)) return ASF_E_BADARG;
  csm_assoc_record* rec = record(ctl);
  if (rec == nullptr) return 0;
  rec->state = CSM_ST_BROKEN;
  rec->ts.ctl = ctl;
  csm_error e{};
  release_outputs(rec);
  if (rec->context && csm_chain_abort(rec->context, &e) != 0) csm_error_to_ctl(ctl, &e);
  free_record(ctl, rec);
  return 0;
}

int csm_assoc_has_csm(asf_ctl* ctl) { return record(ctl) != nullptr ? 1 : 0; }

int csm_wraps_sends(asf_ctl* ctl) {
  csm_assoc_record* rec = record(ctl);
  return rec && (rec->mode & CSM_F_WRAP) ? 1 : 0;
}

int csm_unwraps_recvs(asf_ctl* ctl) {
  csm_assoc_record* rec = record(ctl);
  return rec && (rec->mode & CSM_F_UNWRAP) ? 1 : 0;
}

int csm_recv_pending(asf_ctl* ctl) {
  csm_assoc_record* rec = record(ctl);
  return rec && rec->state == CSM_ST_UNWRAP && rec->substate == CSM_SUB_MORE ? 1 : 0;
}

// Answers 1 only in the ready state, so a blocked send or a half-read message gives 0 even for a
// verified peer.
int csm_peer_verified(asf_ctl* ctl) {
  csm_assoc_record* rec = record(ctl);
  return rec && rec->state == CSM_ST_READY && (rec->mode & CSM_F_PEER_VERIFIED) ? 1 : 0;
}
