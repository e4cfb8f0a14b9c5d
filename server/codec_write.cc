// Writing the reply messages, field by field.
#include <cstring>

#include "platform/byteorder.h"
#include "server/codec.h"

namespace {

// Each writer here appends to the end of out->bytes and nothing is sent or cleared, so messages
// stand in the buffer in the order of the calls. A message opens with its code as a big-endian
// short, and its numbers follow as big-endian shorts and longs. Text and raw bytes go through
// qvs_put_padded, which adds a zero byte after an odd length so that the next field starts at an
// even distance. qvs_put_row alone sizes the buffer itself and fills the message in place.
void put_u16(qvs_out* out, uint16_t v) {
  unsigned char b[2];
  bo::put_be16(b, v);
  out->bytes.insert(out->bytes.end(), b, b + 2);
}

// The text of an error reply: its length as a short, the bytes, the pad.
void put_error_body(qvs_out* out, int16_t code, int16_t isam, int16_t offset,
                    const std::string& text) {
  qvs_put_s16(out, code);
  qvs_put_s16(out, isam);
  qvs_put_s16(out, offset);
  // The length short is left out too, so this body ends after its three shorts, six bytes in all.
  if (code == -368) return;  // this one carries no text
  // The length is sent as a signed short, so the text is cut at 32767 bytes: one of 40000 goes out
  // as length 32767, that many bytes and one pad byte.
  std::size_t n = text.size() > 0x7FFF ? 0x7FFF : text.size();
  qvs_put_s16(out, static_cast<int16_t>(n));
  qvs_put_padded(out, text.data(), n);
}

}  // namespace

void qvs_put_s16(qvs_out* out, int16_t v) { put_u16(out, static_cast<uint16_t>(v)); }

void qvs_put_s32(qvs_out* out, int32_t v) {
  unsigned char b[4];
  bo::put_be32(b, static_cast<uint32_t>(v));
  out->bytes.insert(out->bytes.end(), b, b + 4);
}

// The pad is not part of n, so a length written before the data must be n itself: 3 bytes take up
// 4 in the message but are announced as 3. With n at 0 nothing is added.
void qvs_put_padded(qvs_out* out, const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  out->bytes.insert(out->bytes.end(), p, p + n);
  if (n & 1) out->bytes.push_back(0);
}

void qvs_put_counted(qvs_out* out, const std::string& text) {
  // This count is unsigned, unlike the one in an error body, so the cut comes at 65535 bytes.
  std::size_t n = text.size() > 0xFFFF ? 0xFFFF : text.size();
  put_u16(out, static_cast<uint16_t>(n));
  qvs_put_padded(out, text.data(), n);
}

// Both counts go out ahead of the columns. The fixed part takes 16 bytes and a column 8, so two
// columns with 7 bytes of names make 16 + 16 + 8 = 40 bytes, pad included.
void qvs_put_description(qvs_out* out, const qvs_description& d) {
  qvs_put_s16(out, QVS_M_DESCRIPTION);
  qvs_put_s16(out, d.statement_type);
  qvs_put_s16(out, d.statement_id);
  qvs_put_s32(out, d.cost);
  qvs_put_s16(out, d.row_size);
  qvs_put_s16(out, static_cast<int16_t>(d.columns.size()));
  qvs_put_s16(out, static_cast<int16_t>(d.names.size()));
  for (const qvs_column& c : d.columns) {
    put_u16(out, c.name_offset);
    qvs_put_s16(out, c.row_offset);
    qvs_put_s16(out, c.type);
    qvs_put_s16(out, c.length);
  }
  qvs_put_padded(out, d.names.data(), d.names.size());
}

void qvs_put_closed(qvs_out* out) { qvs_put_s16(out, QVS_M_CLOSE); }

void qvs_put_end(qvs_out* out) { qvs_put_s16(out, QVS_M_END); }

void qvs_put_error(qvs_out* out, int16_t code, int16_t isam, int16_t offset,
                   const std::string& text) {
  qvs_put_s16(out, QVS_M_ERROR);
  put_error_body(out, code, isam, offset, text);
}

void qvs_put_row(qvs_out* out, int16_t warning, const std::string& row) {
  // One growth for the message: three shorts, the row, the pad.
  std::size_t at = out->bytes.size();
  // A row of 5 bytes grows the buffer by 6 + 5 + 1 = 12. resize fills the new bytes with zero, so
  // the pad needs no write of its own.
  out->bytes.resize(at + 6 + row.size() + (row.size() & 1));
  // Taken after the resize, which may move the buffer and leave an earlier pointer dangling.
  unsigned char* p = out->bytes.data() + at;
  bo::put_be16(p, static_cast<uint16_t>(QVS_M_ROW));
  bo::put_be16(p + 2, static_cast<uint16_t>(warning));
  bo::put_be16(p + 4, static_cast<uint16_t>(row.size()));
  if (!row.empty()) std::memcpy(p + 6, row.data(), row.size());
}

void qvs_put_done(qvs_out* out, int16_t warning, int32_t rows, int32_t serial, int32_t isam) {
  qvs_put_s16(out, QVS_M_DONE);
  qvs_put_s16(out, warning);
  qvs_put_s32(out, rows);
  qvs_put_s32(out, serial);
  qvs_put_s32(out, isam);
}

void qvs_put_error_rows(qvs_out* out, int32_t rows, int16_t code, int16_t isam, int16_t offset,
                        const std::string& text) {
  qvs_put_s16(out, QVS_M_ERROR_ROWS);
  qvs_put_s32(out, rows);
  put_error_body(out, code, isam, offset, text);
}

void qvs_put_row_position(qvs_out* out, int32_t first) {
  qvs_put_s16(out, QVS_M_ROW_POSITION);
  qvs_put_s32(out, first);
}

void qvs_put_dblist(qvs_out* out, const std::vector<std::string>& names) {
  qvs_put_s16(out, QVS_M_DBLIST);
  // A name of 0xFFFF bytes would read as the list's protocol error.
  for (const std::string& n : names)
    if (!n.empty() && n.size() < 0xFFFF) qvs_put_counted(out, n);
  // A zero count ends the list, which is why empty names are passed over above: one of them would
  // end it early.
  put_u16(out, 0);
}

void qvs_put_blob_piece(qvs_out* out, const std::string& piece) {
  qvs_put_s16(out, QVS_M_BLOB_PIECE);
  qvs_put_s16(out, static_cast<int16_t>(piece.size()));
  qvs_put_padded(out, piece.data(), piece.size());
}

void qvs_put_version(qvs_out* out, const std::string& text) {
  qvs_put_s16(out, QVS_M_VERSION);
  qvs_put_counted(out, text);
}

void qvs_put_cost(qvs_out* out, int32_t first, int32_t second) {
  qvs_put_s16(out, QVS_M_COST);
  qvs_put_s32(out, first);
  qvs_put_s32(out, second);
}

void qvs_put_exit(qvs_out* out) { qvs_put_s16(out, QVS_M_EXIT); }

// Tagged entries: 2 the version number and the name, 3 and 4 the flag words;
// a tag 0 ends them (the tag alone, which the client reads before a length).
void qvs_put_properties(qvs_out* out, int32_t version_number, const std::string& name,
                        int32_t flags1, int32_t flags2) {
  qvs_put_s16(out, QVS_M_INFO);
  std::size_t n = name.size() > 83 ? 83 : name.size();
  qvs_put_s16(out, 2);
  // The entry's length covers the four-byte number and the name but not the pad: a name of 5 bytes
  // gives 9, though 10 bytes follow.
  qvs_put_s16(out, static_cast<int16_t>(4 + n));
  qvs_put_s32(out, version_number);
  qvs_put_padded(out, name.data(), n);
  qvs_put_s16(out, 3);
  qvs_put_s16(out, 4);
  qvs_put_s32(out, flags1);
  // The first 4 is the tag, the second the length in bytes of the flag word.
  qvs_put_s16(out, 4);
  qvs_put_s16(out, 4);
  qvs_put_s32(out, flags2);
  qvs_put_s16(out, 0);
}

void qvs_put_xact(qvs_out* out, bool open) {
  qvs_put_s16(out, QVS_M_XACT);
  qvs_put_s16(out, open ? 1 : 0);
}
