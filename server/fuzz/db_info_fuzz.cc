// A database's description file (qvdb.info) on any text: what it reads is
// written and read back to the same description.
#include <cstdlib>
#include <string>

#include "server/databases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  qvs_db_info info;
  if (!qvs_db_info_parse(std::string(reinterpret_cast<const char*>(data), size), &info)) return 0;
  qvs_db_info again;
  if (!qvs_db_info_parse(qvs_db_info_text(info), &again)) std::abort();
  if (again.logging != info.logging || again.owner != info.owner || again.created != info.created ||
      again.dbspace != info.dbspace || again.log_file != info.log_file)
    std::abort();
  return 0;
}
