// Every number the stand-in answers with has a text in the message files:
// the codes and ISAM codes of its error table, the ISAM codes of the moment
// and the OS errors its file work meets.
#include "server/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "values/values.h"

namespace {

TEST(ErrorTexts, HostErrorsBecomeTheSystemsNumbers) {
  struct Case {
    int host;
    int32_t want;
  } cases[] = {{ENOENT, 2}, {ENOSPC, 28}, {EPIPE, 32}, {ELOOP, 62}, {ENAMETOOLONG, 63},
               {ENOTEMPTY, 66}, {ECONNREFUSED, 61}, {0, 0}, {EHWPOISON, 0}};
  for (const Case& c : cases) EXPECT_EQ(qvs_os_error_number(c.host), c.want) << c.host;
}

TEST(ErrorTexts, EveryNumberTheStandInAnswersWithHasAText) {
  std::set<int32_t> numbers = {QVS_ISAM_LOCKED, QVS_ISAM_LOCK_TIMEOUT};
  for (int i = 0; i < QVS_E_COUNT; ++i) {
    const qvs_error_row& row = qvs_error(static_cast<qvs_error_id>(i));
    EXPECT_EQ(row.id, i) << "the rows follow the ids";
    numbers.insert(row.code);
    if (row.isam != 0) numbers.insert(row.isam);
  }
  for (int e : {EPERM, ENOENT, EIO, EACCES, EEXIST, ENOTDIR, EISDIR, ENFILE, EMFILE, EFBIG,
                ENOSPC, EROFS, ENAMETOOLONG, ENOTEMPTY, ELOOP, EDQUOT, ENOLCK, ENOSYS,
                ECONNRESET, ETIMEDOUT}) {
    int32_t n = qvs_os_error_number(e);
    EXPECT_GT(n, 0) << "host errno " << e;
    numbers.insert(-n);
  }
  for (int32_t n : numbers) {
    char text[512];
    EXPECT_EQ(msg_lookup(n, text, sizeof text, nullptr), 0) << n;
  }
}

}  // namespace
