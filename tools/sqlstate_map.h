// sqlstate_map: the SQLSTATE map compiler. It reads the source (lines "code
// value SQLSTATE", '#' starts a comment) and encodes the binary map: "qtox00",
// a big-endian record count, then 13-byte records (code, value, SQLSTATE) in
// descending order of code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlstate_map_row {
  int32_t code;
  int32_t value;
  std::string sqlstate;
};

// The rows of the source at path, one per line that is not blank or a
// comment. false with the error "PATH: ..." or "PATH:LINE: ..." otherwise.
bool sqlstate_map_read(const std::string& path, std::vector<sqlstate_map_row>* rows,
                       std::string* error);

// The binary map of the rows. false with the error "PATH: ..." when a code is
// mapped twice.
bool sqlstate_map_encode(const std::string& path, std::vector<sqlstate_map_row> rows,
                         std::vector<unsigned char>* out, std::string* error);
