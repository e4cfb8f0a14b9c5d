// Every number the stand-in answers with has a text in the message files:
// the codes and ISAM codes of its error table, the ISAM codes of the moment
// and the OS errors its file work meets.
#include "server/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "values/values.h"

namespace {

TEST(ErrorTexts, EveryNumberTheStandInAnswersWithHasAText) {
  std::set<int32_t> numbers = {QVS_ISAM_LOCKED, QVS_ISAM_LOCK_TIMEOUT};
  for (int i = 0; i < QVS_E_COUNT; ++i) {
    const qvs_error_row& row = qvs_error(static_cast<qvs_error_id>(i));
    EXPECT_EQ(row.id, i) << "the rows follow the ids";
    numbers.insert(row.code);
    if (row.isam != 0) numbers.insert(row.isam);
  }
  for (int e : {EPERM, ENOENT, EIO, EACCES, EEXIST, ENOTDIR, EISDIR, ENFILE, EMFILE, EFBIG,
                ENOSPC, EROFS, ENAMETOOLONG, ENOTEMPTY, ELOOP})
    numbers.insert(-e);
  for (int32_t n : numbers) {
    char text[512];
    EXPECT_EQ(msg_lookup(n, text, sizeof text, nullptr), 0) << n;
  }
}

}  // namespace
