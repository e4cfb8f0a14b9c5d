/*
 * Tests reading, writing, deleting and listing sqlhosts rows, on this machine and on simulated
 * others, and the handling of groups. A row is addressed by the name in its struct, and operation
 * 1 reads, 2 writes and 4 deletes. The tests seed a RegSandbox or write rows through the
 * interface, then check the structs, the return codes and the dumped store. Codes differ by cause:
 * 87 for bad arguments, -2 when the rows' key cannot be reached, 2 when a row or value is missing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "oslib/oslib.h"
#include "oslib/qvrn.h"
#include "platform/platform.h"
#include "platform/pw_testing.h"

namespace {

// The group grp names three members, but srv2 has no row of its own. The group loud differs only
// in writing its protocol in capitals, which must not count as a group.
const char kSeed[] =
    "QVREG 1\n\n"
    "[HKLM\\Software\\Quorvane\\SQLHOSTS\\srv1]\n"
    "\"HOST\"=\"127.0.0.1\"\n\"SERVICE\"=\"9088\"\n\"PROTOCOL\"=\"zesoctcp\"\n"
    "\"OPTIONS\"=\"b=8192,k=1,r=1,s=0,c=1,x=12345678\"\n\n"
    "[HKLM\\Software\\Quorvane\\SQLHOSTS\\srv3]\n"
    "\"HOST\"=\"h3\"\n\"SERVICE\"=\"9090\"\n\"PROTOCOL\"=\"zesoctcp\"\n\n"
    "[HKLM\\Software\\Quorvane\\SQLHOSTS\\grp]\n"
    "\"PROTOCOL\"=\"group\"\n\n"
    "[HKLM\\Software\\Quorvane\\SQLHOSTS\\grp\\srv1]\n\n"
    "[HKLM\\Software\\Quorvane\\SQLHOSTS\\grp\\srv2]\n\n"
    "[HKLM\\Software\\Quorvane\\SQLHOSTS\\grp\\srv3]\n\n"
    "[HKLM\\Software\\Quorvane\\SQLHOSTS\\loud]\n"
    "\"PROTOCOL\"=\"GROUP\"\n\n"
    "[HKLM\\Software\\Quorvane\\SQLHOSTS\\loud\\srv1]\n";

// Service and protocol are fixed, since the tests vary only the name, host and options.
qvrn_sqlhosts_entry row(const char* name, const char* host = "", const char* options = "") {
  qvrn_sqlhosts_entry r{};
  std::strcpy(r.name, name);
  std::strcpy(r.host, host);
  std::strcpy(r.service, "svc");
  std::strcpy(r.protocol, "zesoctcp");
  std::strcpy(r.options, options);
  return r;
}

}  // namespace

TEST(QvrnSqlhosts, ReadsFullAndShortRows) {
  RegSandbox reg;
  reg.seed(kSeed);
  qvrn_sqlhosts_entry full{};
  std::strcpy(full.name, "srv1");
  ASSERT_EQ(QvrnRegSqlHostsEx(nullptr, 1, 40, 1, &full), 0);
  EXPECT_STREQ(full.host, "127.0.0.1");
  EXPECT_STREQ(full.service, "9088");
  EXPECT_STREQ(full.options, "b=8192,k=1,r=1,s=0,c=1,x=12345678");
  qvrn_sqlhosts_short brief{};
  std::strcpy(brief.name, "srv1");
  ASSERT_EQ(QvrnRegSqlHosts("", 1, 40, 1, &brief), 0);
  // The short row has room for 19 characters of options, so the text ends after "s=0,".
  EXPECT_STREQ(brief.options, "b=8192,k=1,r=1,s=0,");
  EXPECT_STREQ(brief.protocol, "zesoctcp");
  qvrn_sqlhosts_entry missing{};
  std::strcpy(missing.name, "nosuch");
  EXPECT_EQ(QvrnRegSqlHostsEx(nullptr, 1, 40, 1, &missing), 2);
}

TEST(QvrnSqlhosts, BadArguments) {
  RegSandbox reg;
  qvrn_sqlhosts_entry r = row("a");
  // Each case breaks one argument and leaves the other three valid, so 87 can have only that
  // cause.
  struct Case {
    int32_t op, key, count;
    qvrn_sqlhosts_entry* rows;
  } cases[] = {{3, 40, 1, &r}, {1, 41, 1, &r}, {1, 40, 0, &r}, {1, 40, 1, nullptr}};
  for (const Case& c : cases)
    EXPECT_EQ(QvrnRegSqlHostsEx(nullptr, c.op, c.key, c.count, c.rows), 87);
  // Key 46 is accepted as an argument, unlike 41 above, and the call fails only later when the key
  // is opened.
  EXPECT_EQ(QvrnRegSqlHostsEx(nullptr, 1, 46, 1, &r), -2) << "no OSAHOSTS key";
}

TEST(QvrnSqlhosts, WriteDeleteAndEnumerate) {
  RegSandbox reg;
  qvrn_sqlhosts_entry rows[2] = {row("b1", "hb", "o=1"), row("a1", "ha")};
  ASSERT_EQ(QvrnRegSqlHostsEx(nullptr, 2, 40, 2, rows), 0);
  uint32_t size = 0, count = 0;
  // A null buffer with size 0 asks for the count alone and still succeeds.
  ASSERT_EQ(QvrnRegSqlHostsEnum(nullptr, 40, nullptr, &size, &count), 0);
  EXPECT_EQ(count, 2u);
  char names[8];
  size = sizeof names;
  ASSERT_EQ(QvrnRegSqlHostsEnum(nullptr, 40, names, &size, &count), 0);
  // The rows were written as b1, a1 but are listed with a1 first. Two names of 3 bytes with their
  // NULs and the closing NUL make 7 bytes.
  EXPECT_EQ(std::string(names, 7), std::string("a1\0b1\0\0", 7));
  EXPECT_EQ(QvrnRegSqlHostsEnum(nullptr, 47, names, &size, &count), 87);
  ASSERT_EQ(QvrnRegSqlHostsEx(nullptr, 4, 40, 1, &rows[0]), 0);
  ASSERT_EQ(QvrnRegSqlHostsEx(nullptr, 4, 40, 1, &rows[0]), 0) << "a missing row is deleted";
  ASSERT_EQ(QvrnRegSqlHostsEnum(nullptr, 40, names, &size, &count), 0);
  EXPECT_EQ(count, 1u);
}

TEST(QvrnSqlhosts, DeletingAGroupRemovesItsMembersKeys) {
  RegSandbox reg;
  reg.seed(kSeed);
  qvrn_sqlhosts_entry g = row("grp");
  ASSERT_EQ(QvrnRegSqlHostsEx(nullptr, 4, 40, 1, &g), 0);
  std::string dump = reg.dump("HKLM");
  // The search text covers both the group's key and the member keys below it.
  EXPECT_EQ(dump.find("\\grp"), std::string::npos) << dump;
  EXPECT_NE(dump.find("SQLHOSTS\\srv1]"), std::string::npos) << "member rows stay";
}

TEST(QvrnSqlhosts, OtherMachines) {
  RegSandbox reg;
  reg.seed(kSeed);
  // The two states part the failures: a machine that is down lets reads fall back to this one,
  // while one that denies access fails even for reads.
  reg.machine_state("FAR", "down");
  reg.machine_state("SHUT", "deny");
  qvrn_sqlhosts_entry r{};
  std::strcpy(r.name, "srv1");
  EXPECT_EQ(QvrnRegSqlHostsEx("FAR", 1, 40, 1, &r), 0) << "a silent machine reads as this one";
  EXPECT_STREQ(r.host, "127.0.0.1");
  EXPECT_EQ(QvrnRegSqlHostsEx("SHUT", 1, 40, 1, &r), -2);
  EXPECT_EQ(QvrnRegSqlHostsEx("NOWHERE", 1, 40, 1, &r), -2);
  qvrn_sqlhosts_entry w = row("newrow", "x");
  EXPECT_EQ(QvrnRegSqlHostsEx("FAR", 2, 40, 1, &w), -2) << "writes never land here instead";
  // The row named here exists locally, so the check below that srv1 is still in the dump shows
  // that the delete did not fall back.
  EXPECT_EQ(QvrnRegSqlHostsEx("FAR", 4, 40, 1, &r), -2);
  EXPECT_EQ(reg.dump("HKLM").find("newrow"), std::string::npos);
  EXPECT_NE(reg.dump("HKLM").find("SQLHOSTS\\srv1]"), std::string::npos);
  reg.machine_state("NEAR", "");
  // The write succeeds on a machine that had no rows before, so the SQLHOSTS key is made there on
  // the way.
  ASSERT_EQ(QvrnRegSqlHostsEx("NEAR", 2, 40, 1, &w), 0);
  EXPECT_NE(reg.dump("\\\\NEAR\\HKLM").find("newrow"), std::string::npos);
  qvrn_sqlhosts_entry back{};
  std::strcpy(back.name, "srv1");
  // srv1 exists on this machine, so the 2 shows that the fallback depends on a missing key and not
  // on a missing row.
  EXPECT_EQ(QvrnRegSqlHostsEx("NEAR", 1, 40, 1, &back), 2)
      << "the key exists there, the row does not";
}

TEST(QvrnSqlhosts, GroupsCountOnlyExactProtocolAndSkipMissingMembers) {
  RegSandbox reg;
  reg.seed(kSeed);
  pw_hkey sqlhosts = nullptr;
  ASSERT_EQ(reg_open_by_type(PW_HKEY_LOCAL_MACHINE, 40, 1, &sqlhosts), 0);
  EXPECT_TRUE(reg_is_group(sqlhosts, "grp"));
  EXPECT_FALSE(reg_is_group(sqlhosts, "loud"));
  EXPECT_FALSE(reg_is_group(sqlhosts, "srv1"));
  EXPECT_FALSE(reg_is_group(sqlhosts, "nosuch"));
  // The count is taken from the member keys, so srv2 is included although it has no row.
  EXPECT_EQ(reg_group_count(sqlhosts, "grp"), 3);
  EXPECT_EQ(reg_group_count(sqlhosts, "loud"), 0);
  qvrn_sqlhosts_entry members[4];
  // The count goes in as the capacity of the array and comes back as the number of members read:
  // srv2 is skipped, so 3 members give 2 rows.
  int32_t count = 4;
  ASSERT_EQ(reg_read_group(sqlhosts, "grp", members, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(members[0].name, "srv1");
  EXPECT_STREQ(members[0].options, "b=8192,k=1,r=1,s=0,c=1,x=12345678") << "options kept whole";
  EXPECT_STREQ(members[1].name, "srv3");
  EXPECT_STREQ(members[1].host, "h3");
  // With room for one, the read stops after the first member and still reports success.
  count = 1;
  ASSERT_EQ(reg_read_group(sqlhosts, "grp", members, &count), 0);
  EXPECT_EQ(count, 1);
  count = 4;
  EXPECT_EQ(reg_read_group(sqlhosts, "srv1", members, &count), -1);
  pw_reg_close(sqlhosts);

  uint32_t n = 0;
  ASSERT_EQ(QvrnRegNoGroups(nullptr, &n), 0);
  EXPECT_EQ(n, 1u);
  uint32_t size = 0;
  ASSERT_EQ(QvrnRegGroupsEnum(nullptr, nullptr, &size, &n), 0);
  // "grp" with its NUL takes 4 bytes and the list's closing NUL one more, so a size of 4 must fail
  // below.
  EXPECT_EQ(size, 5u);
  char buf[5];
  ASSERT_EQ(QvrnRegGroupsEnum(nullptr, buf, &size, &n), 0);
  EXPECT_EQ(std::string(buf, 5), std::string("grp\0\0", 5));
  size = 4;
  EXPECT_EQ(QvrnRegGroupsEnum(nullptr, buf, &size, &n), 234);
  EXPECT_EQ(QvrnRegGroupsEnum(nullptr, buf, nullptr, &n), 87);
}

TEST(QvrnSqlhosts, ARowWithoutProtocolEndsTheGroupWalk) {
  RegSandbox reg;
  reg.seed(kSeed);
  reg.seed("QVREG 1\n\n[HKLM\\Software\\Quorvane\\SQLHOSTS\\bare]\n\"HOST\"=\"x\"\n");
  uint32_t n = 0;
  // The walk reports the missing value instead of passing over the row, even though grp is there
  // to be counted.
  EXPECT_EQ(QvrnRegNoGroups(nullptr, &n), 2);
}
