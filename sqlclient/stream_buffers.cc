// The stream's network requests: buffer, send, receive, flush and reset.
#include <cstring>

#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/trace.h"
#include "sqlclient/wire.h"

namespace {

void report(sqli_stream* s) { sqli_set_assoc_error(s->ctl); }

// Requests other than a receive lift recv_failed, so a reply that broke off stays closed until the
// client next sends or asks for a send buffer. The status fields are cleared first, so what they
// hold afterwards belongs to this request.
int request(sqli_stream* s, asf_req* req) {
  if (req->type != ASF_REQ_RECV) s->recv_failed = 0;
  s->ctl.status = 0;
  s->ctl.os_error = 0;
  s->ctl.message[0] = 0;
  return sqli_assoc.request(&s->ctl, req);
}

// With writable at 0 and send_desc null, the next non-empty write goes through sqli_write_bytes,
// which asks for a buffer before copying.
void drop_send_buffer(sqli_stream* s) {
  s->send_desc = nullptr;
  s->send_data = nullptr;
  s->write_cursor = nullptr;
  s->unsent = nullptr;
  s->writable = 0;
}

}  // namespace

int sqli_get_send_buffer(sqli_stream* s) {
  asf_req req{};
  req.type = ASF_REQ_SEND_BUFFER;
  if (request(s, &req) != 0 || !req.p.send.buf) {
    report(s);
    drop_send_buffer(s);
    return -1;
  }
  asf_buf* buf = req.p.send.buf;
  s->send_desc = buf;
  s->send_data = buf->pos;
  s->writable = buf->len;
  return 0;
}

// Needs a send_desc. After a would-block, unsent moves up to pos, so the next call's length covers
// just the remainder: 16 bytes with 3 taken leaves 13.
int sqli_send_buffer(sqli_stream* s) {
  asf_req req{};
  req.type = ASF_REQ_SEND;
  req.p.send.marker = -1;
  req.p.send.buf = s->send_desc;
  s->send_desc->len = static_cast<int32_t>(s->write_cursor - s->unsent);
  if (request(s, &req) == 0) return 0;
  if (s->ctl.status == ASF_WOULDBLOCK)
    s->unsent = s->send_desc->pos;  // the layer took the bytes before pos
  else
    report(s);
  return -1;
}

int sqli_recv_buffer(sqli_stream* s) {
  // The rest of a reply whose receive failed is not asked for again: its
  // counts may announce any number of fields.
  if (s->recv_failed) return -1;
  // The consumed bytes must be saved before read_cursor moves to the new buffer.
  sqli_stream_tap_take(s);
  asf_req req{};
  req.type = ASF_REQ_RECV;
  req.p.send.marker = -1;
  if (request(s, &req) != 0 || !req.p.send.buf) {
    if (s->ctl.status != ASF_WOULDBLOCK) {
      s->recv_failed = 1;
      report(s);
    }
    return -1;
  }
  asf_buf* buf = req.p.send.buf;
  s->recv_desc = buf;
  s->recv_data = buf->pos;
  s->read_cursor = buf->pos;
  s->readable = buf->len;
  if (s->tap) s->tap_from = s->read_cursor;
  if (sqli_trace_mode != SQLI_TRACE_OFF) sqli_trace_recv(s->readable, s->recv_data, s->context, s);
  return 0;
}

// Appends what was read since tap_from, then moves the mark up so that no byte is appended twice.
void sqli_stream_tap_take(sqli_stream* s) {
  if (!s->tap) return;
  if (s->tap_from && s->read_cursor > s->tap_from)
    s->tap->append(reinterpret_cast<const char*>(s->tap_from),
                   static_cast<size_t>(s->read_cursor - s->tap_from));
  s->tap_from = s->read_cursor;
}

// On success the stream has a buffer with its cursors at the start. Would-block is retried here;
// another send failure keeps the buffer and cursors for a later flush.
int sqli_flush(sqli_stream* s) {
  if (!s->send_desc) {
    if (sqli_get_send_buffer(s) != 0) return -1;
    s->unsent = s->write_cursor = s->send_data;
    return 0;
  }
  if (sqli_trace_mode != SQLI_TRACE_OFF)
    sqli_trace_send(s->unsent, static_cast<int32_t>(s->write_cursor - s->unsent), s->context, s);
  while (sqli_send_buffer(s) != 0) {
    if (s->ctl.status != ASF_WOULDBLOCK) {
      s->ctl.timeout = -1;
      return -1;
    }
    s->ctl.status = 0;
  }
  int rc = sqli_get_send_buffer(s);
  if (rc == 0) s->unsent = s->write_cursor = s->send_data;
  s->ctl.timeout = -1;
  return rc;
}

int sqli_stream_reset(sqli_stream* s) {
  s->recv_failed = 0;
  s->recv_desc = nullptr;
  s->recv_data = nullptr;
  s->read_cursor = nullptr;
  s->readable = 0;
  s->ctl.mode = 1;
  s->ctl.timeout = -1;
  if (!s->send_desc) {
    if (sqli_get_send_buffer(s) != 0) return -1;
  } else {
    // Gives back the room taken by discarded bytes: 4086 left plus 4 written is 4090 again.
    s->writable += static_cast<int32_t>(s->write_cursor - s->send_data);
  }
  s->unsent = s->write_cursor = s->send_data;
  return 0;
}
