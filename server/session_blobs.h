// BYTE and TEXT values of the rows a statement sent last. Each value is kept
// in an unlinked file of the session, so that memory does not grow with the
// values; the descriptor of a value in its row carries the stand-in's handle
// of it, which message 38 sends back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The fields of a descriptor (big-endian): the client reads the size and the
// flags, and sends the whole descriptor back when it asks for the value.
enum : std::size_t {
  QVS_DESC_STATEMENT = 0,  // s16: the statement id
  QVS_DESC_COLUMN = 2,     // s16: the value's place among the row's BYTE and TEXT columns
  QVS_DESC_BATCH = 4,      // s32: the batch of rows
  QVS_DESC_ROW = 8,        // s32: the row within the batch
  QVS_DESC_SIZE = 12,      // s32: bytes of the value
  QVS_DESC_FLAGS = 34,     // s16: QVS_DESC_NULL
};
enum : int16_t { QVS_DESC_NULL = 1 };

struct qvs_blob_spot {
  int64_t offset = 0;
  int64_t size = 0;
};

struct qvs_blob_batch {
  int fd = -1;      // the values, one after another; made at the first value
  int64_t end = 0;  // bytes of the file in use
  int32_t number = 0;
  std::vector<std::vector<qvs_blob_spot>> rows;  // per row, per BYTE or TEXT column

  qvs_blob_batch() = default;
  qvs_blob_batch(const qvs_blob_batch&) = delete;
  qvs_blob_batch& operator=(const qvs_blob_batch&) = delete;
  qvs_blob_batch(qvs_blob_batch&& other) noexcept;
  qvs_blob_batch& operator=(qvs_blob_batch&& other) noexcept;
  ~qvs_blob_batch();
};
