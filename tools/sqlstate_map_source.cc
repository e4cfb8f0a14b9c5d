// Reading the SQLSTATE map source and encoding the binary map.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/byteorder.h"
#include "tools/sqlstate_map.h"

namespace {

// The head is 6 bytes of tag and a 4-byte count; a record is two 4-byte numbers and 5 characters.
enum : size_t { HEAD_SIZE = 10, RECORD_SIZE = 13 };

bool valid_sqlstate(const std::string& s) {
  return s.size() == 5 && std::all_of(s.begin(), s.end(), [](unsigned char c) {
           return std::isdigit(c) || std::isupper(c);
         });
}

// True for an empty line too. The CR of a CRLF line end counts as space.
bool blank(const std::string& line) {
  return std::all_of(line.begin(), line.end(), [](unsigned char c) { return std::isspace(c); });
}

}  // namespace

// Rows are appended as they are read, so after a false return those before the bad line are still
// in rows.
bool sqlstate_map_read(const std::string& path, std::vector<sqlstate_map_row>* rows,
                       std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot open";
    return false;
  }
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    // Without a '#', find gives npos and substr keeps the whole line. Skipped lines still count in
    // n.
    line = line.substr(0, line.find('#'));
    if (blank(line)) continue;
    std::istringstream fields(line);
    long long code, value;
    std::string state, extra;
    // The order matters: code and value are compared only after they were read. A fourth field
    // that can be read is an error.
    if (!(fields >> code >> value >> state) || (fields >> extra) || !valid_sqlstate(state) ||
        code < INT32_MIN || code > INT32_MAX || value < INT32_MIN || value > INT32_MAX) {
      *error = path + ":" + std::to_string(n) + ": expected \"code value SQLSTATE\"";
      return false;
    }
    rows->push_back({static_cast<int32_t>(code), static_cast<int32_t>(value), state});
  }
  return true;
}

// Sorts its own copy of the rows. path serves only the error text, and out is untouched on
// failure.
bool sqlstate_map_encode(const std::string& path, std::vector<sqlstate_map_row> rows,
                         std::vector<unsigned char>* out, std::string* error) {
  std::sort(rows.begin(), rows.end(),
            [](const sqlstate_map_row& a, const sqlstate_map_row& b) { return a.code > b.code; });
  // Sorting put equal codes side by side, so comparing neighbours finds every duplicate.
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i].code == rows[i - 1].code) {
      *error = path + ": code " + std::to_string(rows[i].code) + " mapped twice";
      return false;
    }
  out->assign(HEAD_SIZE + RECORD_SIZE * rows.size(), 0);
  std::copy_n("qtox00", 6, out->begin());
  bo::put_be32(out->data() + 6, static_cast<uint32_t>(rows.size()));
  unsigned char* p = out->data() + HEAD_SIZE;
  for (const sqlstate_map_row& r : rows) {
    // The cast keeps the bit pattern: -1 is written as ff ff ff ff.
    bo::put_be32(p, static_cast<uint32_t>(r.code));
    bo::put_be32(p + 4, static_cast<uint32_t>(r.value));
    // Five characters without a terminator; the length was checked on reading, not here.
    std::copy_n(r.sqlstate.begin(), 5, p + 8);
    p += RECORD_SIZE;
  }
  return true;
}
