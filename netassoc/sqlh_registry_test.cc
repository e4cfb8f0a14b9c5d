// Server resolution over the registry store.
#include <gtest/gtest.h>

#include <string>

#include "netassoc/asf_resolve.h"
#include "netassoc/default_seed_testing.h"

namespace {

// These tests resolve server names against a seeded registry and compare the status, addresses and
// parsed options. The fixture holds the registry and the control block, and each test seeds extra
// rows before it calls resolve. A list from a successful call belongs to the test, which frees it
// to the association pool. This seed names three members, but gives a row only to qvwide;
// qvlocal's comes from the default rows and qvmissing has none.
const char kGroup[] =
    "QVREG 1\n\n"
    "[HKLM\\Software\\Quorvane\\SQLHOSTS\\qvgroup]\n"
    "\"PROTOCOL\"=\"group\"\n\"HOST\"=\"-\"\n\"SERVICE\"=\"-\"\n\"OPTIONS\"=\"\"\n\n"
    "[HKLM\\Software\\Quorvane\\SQLHOSTS\\qvgroup\\qvlocal]\n\n"
    "[HKLM\\Software\\Quorvane\\SQLHOSTS\\qvgroup\\qvmissing]\n\n"
    "[HKLM\\Software\\Quorvane\\SQLHOSTS\\qvgroup\\qvwide]\n\n"
    "[HKLM\\Software\\Quorvane\\SQLHOSTS\\qvwide]\n"
    "\"HOST\"=\"127.0.0.2\"\n\"SERVICE\"=\"9089\"\n\"PROTOCOL\"=\"zesoctcp\"\n"
    "\"OPTIONS\"=\"k=0,r=0,s=2,b=8192\"\n";

class RegistryResolve : public ::testing::Test {
 protected:
  // The control block is reset first, so the status and message a test reads afterwards come from
  // this call alone. The text is copied because the spec takes a writable pointer.
  int resolve(const char* text, asf_server_list** list) {
    ctl_ = asf_ctl{};
    asf_identity id{1, const_cast<char*>("alice"), nullptr, 0, 0};
    std::string t = text;
    asf_name_spec spec{3, t.data()};
    return asf_resolve_server(&ctl_, 1, &id, &spec, list);
  }
  // Seeding adds to what is there: the group seeded earlier must still resolve after this call.
  void set_rows_machine(const char* machine) {
    reg_.reg.seed(
        std::string("QVREG 1\n\n[HKLM\\Software\\Quorvane\\Zentor\\qvlocal\\Environment]\n") +
        "\"QUORVANESQLHOSTS\"=\"" + machine + "\"\n");
  }
  DefaultRegistry reg_;
  asf_ctl ctl_{};
};

}  // namespace

TEST_F(RegistryResolve, DefaultRowsGiveTheirAddresses) {
  struct {
    const char* name;
    const char* server;
    // The address text is host, service and network type. The protocol's leading "ze" is split off
    // as the server type, so "zesoctcp" gives "ze" and "soctcp".
    const char* address;
  } cases[] = {{"stores@qvlocal", "qvlocal", "127.0.0.1|9088|soctcp"},
               {"//qvlocal/stores", "qvlocal", "127.0.0.1|9088|soctcp"},
               {"stores@qvlocal_pipe", "qvlocal_pipe", "localhost|qvlocal|ipcnmp"}};
  for (const auto& c : cases) {
    asf_server_list* l = nullptr;
    ASSERT_EQ(resolve(c.name, &l), 0) << c.name << " " << ctl_.status;
    ASSERT_EQ(l->count, 1);
    EXPECT_STREQ(l->entries[0].server, c.server);
    EXPECT_STREQ(l->entries[0].database, "stores");
    EXPECT_STREQ(l->entries[0].server_type, "ze");
    EXPECT_STREQ(l->entries[0].address.text, c.address);
    asf_server_list_free(OSL_POOL_ASSOC, l);
  }
  // On failure the message carries the server part alone, without "stores@", and the list stays
  // null, so there is nothing to free.
  asf_server_list* l = nullptr;
  EXPECT_EQ(resolve("stores@qvnosuch", &l), -1);
  EXPECT_EQ(ctl_.status, ASF_E_NOENTRY);
  EXPECT_STREQ(ctl_.message, "qvnosuch");
  EXPECT_EQ(l, nullptr);
}

TEST_F(RegistryResolve, GroupRowGivesItsMembersWithTheirWholeOptions) {
  reg_.reg.seed(kGroup);
  asf_server_list* l = nullptr;
  ASSERT_EQ(resolve("stores@qvgroup", &l), 0) << ctl_.status;
  ASSERT_EQ(l->count, 2) << "a member without a row of its own is skipped";
  EXPECT_STREQ(l->entries[0].server, "qvlocal");
  EXPECT_STREQ(l->entries[0].address.text, "127.0.0.1|9088|soctcp");
  EXPECT_STREQ(l->entries[1].server, "qvwide");
  EXPECT_STREQ(l->entries[1].address.text, "127.0.0.2|9089|soctcp");
  // The options field is longer than the short row's: its last option counts.
  EXPECT_EQ(l->entries[1].options.keepalive, 0);
  // The options text is 18 characters, "k=0,r=0,s=2,b=8192"; a cut would lose the buffer size
  // first.
  EXPECT_EQ(l->entries[1].options.security, 2);
  EXPECT_EQ(l->entries[1].options.bufsize, 8192);
  asf_server_list_free(OSL_POOL_ASSOC, l);
}

TEST_F(RegistryResolve, UnreachableRowsMachineFallsBackToThisOne) {
  reg_.reg.seed(kGroup);
  reg_.reg.machine_state("QVDOWN", "down");
  reg_.reg.machine_state("QVDENY", "deny");
  for (const char* machine : {"QVNOWHERE", "QVDOWN", "QVDENY", "qvtesthost"}) {
    set_rows_machine(machine);
    // Both names are needed because the fallbacks differ: sqlh_registry_row reads again locally on
    // -2, while open_sqlhosts turns to the local root when connecting or opening the key fails.
    for (const char* name : {"stores@qvlocal", "stores@qvgroup"}) {
      asf_server_list* l = nullptr;
      ASSERT_EQ(resolve(name, &l), 0) << machine << " " << name << " " << ctl_.status;
      // One expected address serves both names, since qvlocal is also the group's first member.
      EXPECT_STREQ(l->entries[0].address.text, "127.0.0.1|9088|soctcp") << machine;
      asf_server_list_free(OSL_POOL_ASSOC, l);
    }
  }
}
