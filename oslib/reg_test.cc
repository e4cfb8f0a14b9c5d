/*
 * Checks the registry layer from id texts and key paths up to reading, writing, opening and
 * connecting. Tests that touch the registry set up a RegSandbox first, and most of them seed it
 * with SEED before opening a key. The expected return codes are registry errors, such as 2 for not
 * found and 234 for more data, or -1 for an id or operation the layer itself does not know.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "oslib/oslib.h"
#include "platform/pw_testing.h"

namespace {

// Needs SEED loaded first, since pw_reg_open does not create the key. The caller closes the
// handle.
pw_hkey open_test_key() {
  pw_hkey h = nullptr;
  EXPECT_EQ(pw_reg_open(PW_HKEY_LOCAL_MACHINE, "Software\\Quorvane\\netrc", PW_KEY_ALL_ACCESS, &h),
            0u);
  return h;
}

// "Long" has 30 characters and "Fits" has 18, which with a terminator exactly fills the 19 bytes
// the read cases offer.
const char SEED[] =
    "QVREG 1\n"
    "\n[HKLM\\Software\\Quorvane\\netrc]\n"
    "\"Short\"=\"abc\"\n"
    "\"Long\"=\"123456789012345678901234567890\"\n"
    "\"Fits\"=\"123456789012345678\"\n"
    "\"Number\"=dword:00000001\n"
    "\n[HKLM\\Software\\Quorvane\\Zentor\\srv1\\Environment]\n"
    "\"DBDATE\"=\"DMY4/\"\n";

}  // namespace

// Besides known ids this tries a gap (6, 28), both sides of the table (0, 64) and a negative id,
// all of which must give null.
TEST(RegIds, TextsById) {
  struct Case {
    int32_t id;
    const char* text;
  } cases[] = {{1, "Software"},  {2, "Quorvane"},  {5, "ENVIRONMENT"}, {27, "AskPassword"},
               {40, "SqlHosts"}, {46, "OSAHosts"}, {63, "DBSS3"},      {6, nullptr},
               {0, nullptr},     {28, nullptr},    {64, nullptr},      {-1, nullptr}};
  for (const Case& c : cases) {
    const char* t = reg_id_text(c.id);
    if (c.text == nullptr) {
      EXPECT_EQ(t, nullptr) << c.id;
    } else {
      EXPECT_STREQ(t, c.text) << c.id;
    }
  }
}

// Id 5 depends on the server variable, and unset and empty both give 2. Ids 40 and 46 have fixed
// paths, 41 and 3 are built from the table, and 7 has no text and gives -1.
TEST(RegIds, KeyPaths) {
  struct Case {
    const char* server;  // ZEZEVEVEZIZIVO, null: unset
    int32_t id;
    int32_t rc;
    const char* path;
  } cases[] = {
      {"srv1", 5, 0, "Software\\Quorvane\\Zentor\\srv1\\Environment"},
      {nullptr, 5, 2, ""},
      {"", 5, 2, ""},
      {nullptr, 40, 0, "Software\\Quorvane\\SQLHOSTS"},
      {nullptr, 46, 0, "Software\\Quorvane\\OSAHOSTS"},
      {nullptr, 41, 0, "Software\\Quorvane\\netrc"},
      {nullptr, 3, 0, "Software\\Quorvane\\QUORVANEDIR"},
      {nullptr, 7, -1, ""},
  };
  for (const Case& c : cases) {
    // Set anew for each case, so the machine's own setting cannot leak into the result.
    EnvGuard env("ZEZEVEVEZIZIVO", c.server);
    std::string path;
    EXPECT_EQ(reg_key_path(c.id, &path), c.rc) << c.id;
    if (c.rc == 0) {
      EXPECT_EQ(path, c.path);
    }
  }
}

TEST(RegValues, ReadAndWriteRules) {
  RegSandbox reg;
  reg.seed(SEED);
  pw_hkey h = open_test_key();
  // The cases run in order on one key and build on each other: "New" is written, read back as
  // "NEW" because names ignore case, deleted by a null text and then read as missing.
  struct Case {
    int32_t op;
    const char* name;
    const char* text;  // written, or expected after a read
    // For "Long" the size comes back as 31, the bytes needed with the terminator; for a missing
    // value it stays at the 19 passed in.
    uint32_t size_in;
    int32_t rc;
    uint32_t size_out;
  } cases[] = {
      {1, "Short", "abc", 19, 0, 4},  {1, "Missing", "", 19, 0, 19},
      {1, "Long", "", 19, 234, 31},   {1, "Fits", "123456789012345678", 19, 0, 19},
      {1, "Number", "", 4, 234, 4},  // no room for a terminator
      {2, "Missing", "", 19, 0, 19},  {1, "Missing", "", 19, 0, 19},
      {2, "New", "value", 19, 0, 19}, {1, "NEW", "value", 19, 0, 6},
      {2, "New", nullptr, 19, 0, 19}, {1, "New", "", 19, 0, 19},
      {3, "Short", "", 19, -1, 19},
  };
  for (const Case& c : cases) {
    char buf[64];
    // Filled with 'x' so that an expected empty text proves the read wrote a terminator.
    std::memset(buf, 'x', sizeof buf);
    if (c.op == 2 && c.text != nullptr) std::strcpy(buf, c.text);
    uint32_t size = c.size_in;
    // A write case with a null text passes a null buffer, which write_value takes as a request to
    // delete.
    int32_t rc = reg_value(h, c.op, c.name, c.op == 2 && c.text == nullptr ? nullptr : buf, &size);
    EXPECT_EQ(rc, c.rc) << c.op << " " << c.name;
    // The buffer and size are results only for a read; a write takes its length from the text
    // itself.
    if (c.op == 1) {
      EXPECT_STREQ(buf, c.text) << c.name;
      EXPECT_EQ(size, c.size_out) << c.name;
    }
  }
  // Writing the empty text leaves no value behind.
  EXPECT_EQ(reg.dump("HKLM\\Software\\Quorvane\\netrc").find("\"New\""), std::string::npos);
  // A zero-size buffer is left alone.
  char keep = 'k';
  // With a size of 0 there is no room even for a terminator, so read_value must not write buf[0].
  uint32_t size = 0;
  EXPECT_EQ(reg_value(h, 1, "Missing", &keep, &size), 0);
  EXPECT_EQ(keep, 'k');
  pw_reg_close(h);
}

// Only a missing value reads as empty text. A closed handle or a deleted key must come back as an
// error, with the buffer emptied all the same.
TEST(RegValues, BadKeyIsAnError) {
  RegSandbox reg;
  reg.seed(SEED);
  pw_hkey h = open_test_key();
  ASSERT_EQ(pw_reg_close(h), 0u);
  char buf[19] = "stale";
  uint32_t size = sizeof buf;
  EXPECT_EQ(reg_value(h, 1, "Short", buf, &size), static_cast<int32_t>(PW_ERROR_INVALID_HANDLE));
  EXPECT_STREQ(buf, "");
  // A key deleted under an open handle.
  pw_hkey k = nullptr;
  // Id 21 is "USER", which SEED lacks; full access creates it, so there is something to delete
  // below.
  ASSERT_EQ(reg_open_qvrn_key(PW_HKEY_LOCAL_MACHINE, 21, PW_KEY_ALL_ACCESS, &k), 0);
  ASSERT_EQ(pw_reg_delete_key(PW_HKEY_LOCAL_MACHINE, "Software\\Quorvane\\USER"), 0u);
  size = sizeof buf;
  EXPECT_EQ(reg_value_by_id(k, 1, 20, buf, &size), static_cast<int32_t>(PW_ERROR_KEY_DELETED));
  // Id 6 has no text, so this ends with -1 before the registry is asked, even though the key is
  // bad.
  EXPECT_EQ(reg_value_by_id(k, 1, 6, buf, &size), -1);
  pw_reg_close(k);
}

TEST(RegKeys, OpenAndCreateById) {
  RegSandbox reg;
  reg.seed(SEED);
  pw_hkey h = nullptr;
  {
    // The seed spells the server "srv1"; opening it as "SRV1" shows that key names ignore case.
    EnvGuard env("ZEZEVEVEZIZIVO", "SRV1");
    ASSERT_EQ(reg_open_qvrn_key(PW_HKEY_LOCAL_MACHINE, 5, PW_KEY_READ, &h), 0);
    char buf[19];
    uint32_t size = sizeof buf;
    EXPECT_EQ(reg_value_by_id(h, 1, 10, buf, &size), 0);
    EXPECT_STREQ(buf, "DMY4/");
    pw_reg_close(h);
  }
  {
    EnvGuard env("ZEZEVEVEZIZIVO", nullptr);
    // Even full access creates nothing here, because without a server there is no path to create.
    EXPECT_EQ(reg_open_qvrn_key(PW_HKEY_LOCAL_MACHINE, 5, PW_KEY_ALL_ACCESS, &h), 2);
  }
  // The order matters: type 1 must fail with 2 while the key is missing, type 2 then creates it,
  // and only after that can type 1 open it.
  EXPECT_EQ(reg_open_by_type(PW_HKEY_LOCAL_MACHINE, 40, 1, &h), 2);
  EXPECT_EQ(reg_open_qvrn_key(PW_HKEY_LOCAL_MACHINE, 7, PW_KEY_ALL_ACCESS, &h), -1);
  ASSERT_EQ(reg_open_by_type(PW_HKEY_LOCAL_MACHINE, 40, 2, &h), 0);
  pw_reg_close(h);
  // The dump shows the class that was passed at creation and no values.
  EXPECT_EQ(reg.dump("HKLM\\Software\\Quorvane\\SQLHOSTS"),
            "QVREG 1\n\n[HKLM\\Software\\Quorvane\\SQLHOSTS]\nclass \"Quorvane Registry Info\"\n");
  ASSERT_EQ(reg_open_by_type(PW_HKEY_LOCAL_MACHINE, 40, 1, &h), 0);
  pw_reg_close(h);
}

// Null, the empty name, the machine's own name and a machine that is down all end at the local
// root. A machine that denies access or is unknown gives its error instead.
TEST(RegKeys, ConnectMachine) {
  RegSandbox reg("HOMEBOX");
  reg.machine_state("off", "down");
  reg.machine_state("locked", "deny");
  // Seeds only the remote machine, so opening SQLHOSTS tells the two roots apart.
  reg.seed("QVREG 1\n\n[\\\\far\\HKLM\\Software\\Quorvane\\SQLHOSTS\\srv9]\n\"HOST\"=\"far\"\n");
  struct Case {
    const char* machine;
    int32_t rc;
    bool local;
  } cases[] = {{nullptr, 0, true},       {"", 0, true},        {"off", 0, true},
               {"\\\\homebox", 0, true}, {"locked", 5, false}, {"nosuch", 53, false},
               {"FAR", 0, false}};
  for (const Case& c : cases) {
    pw_hkey root = nullptr;
    EXPECT_EQ(reg_connect_machine(c.machine, &root), c.rc) << (c.machine ? c.machine : "null");
    if (c.rc != 0) continue;
    EXPECT_EQ(root == PW_HKEY_LOCAL_MACHINE, c.local);
    pw_hkey rows = nullptr;
    int32_t rc = reg_open_by_type(root, 40, 1, &rows);
    // The local registry holds no SQLHOSTS key, hence 2; on "far" it exists as the parent of srv9.
    EXPECT_EQ(rc, c.local ? 2 : 0);
    if (rc == 0) pw_reg_close(rows);
    pw_reg_close(root);
  }
}
