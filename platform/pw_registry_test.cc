#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/pw_registry_internal.h"
#include "platform/pw_testing.h"

namespace {

pw_hkey create_key(const char* path, uint32_t options = 0, uint32_t* disp = nullptr) {
  pw_hkey h = nullptr;
  EXPECT_EQ(
      pw_reg_create(PW_HKEY_LOCAL_MACHINE, path, nullptr, options, PW_KEY_ALL_ACCESS, &h, disp), 0u)
      << path;
  return h;
}

void set_sz(pw_hkey h, const char* name, const std::string& text) {
  EXPECT_EQ(
      pw_reg_set_value(h, name, PW_REG_SZ, text.c_str(), static_cast<uint32_t>(text.size() + 1)),
      0u);
}

std::string get_sz(pw_hkey h, const char* name) {
  char buf[256];
  uint32_t size = sizeof buf;
  uint32_t rc = pw_reg_query_value(h, name, nullptr, buf, &size);
  return rc == 0 ? std::string(buf) : "<" + std::to_string(rc) + ">";
}

std::vector<std::string> subkey_names(pw_hkey h) {
  std::vector<std::string> names;
  char name[256];
  for (uint32_t i = 0;; ++i) {
    uint32_t chars = sizeof name;
    uint32_t rc = pw_reg_enum_key(h, i, name, &chars);
    if (rc == PW_ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(rc, 0u);
    if (rc != 0) break;
    EXPECT_EQ(chars, std::strlen(name));
    names.push_back(name);
  }
  return names;
}

// Runs fn in a child process and returns its exit status.
template <typename Fn>
int in_child(Fn fn) {
  pid_t pid = fork();
  if (pid == 0) _exit(fn());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(PwRegistry, StringQuerySizes) {
  RegSandbox reg;
  pw_hkey h = create_key("Software\\Test");
  set_sz(h, "Name", "abcde");
  struct Case {
    bool with_buffer;
    uint32_t size_in;
    uint32_t rc, size_out;
  } cases[] = {
      {false, 0, 0, 6}, {true, 0, 234, 6}, {true, 5, 234, 6}, {true, 6, 0, 6}, {true, 100, 0, 6}};
  for (const Case& c : cases) {
    char buf[100];
    std::memset(buf, 'x', sizeof buf);
    uint32_t size = c.size_in, type = 99;
    EXPECT_EQ(pw_reg_query_value(h, "name", &type, c.with_buffer ? buf : nullptr, &size), c.rc)
        << c.size_in;
    EXPECT_EQ(size, c.size_out) << c.size_in;
    EXPECT_EQ(type, PW_REG_SZ);
    if (c.rc == 0 && c.with_buffer) {
      EXPECT_STREQ(buf, "abcde");
    }
  }
  // Data without a terminator is stored the same way.
  EXPECT_EQ(pw_reg_set_value(h, "Bare", PW_REG_SZ, "xyz", 3), 0u);
  EXPECT_EQ(get_sz(h, "Bare"), "xyz");
  uint32_t size = 0;
  EXPECT_EQ(pw_reg_query_value(h, "Missing", nullptr, nullptr, &size), PW_ERROR_FILE_NOT_FOUND);
  pw_reg_close(h);
}

TEST(PwRegistry, DwordAndBinaryValues) {
  RegSandbox reg;
  pw_hkey h = create_key("Software\\Test");
  unsigned char four[4];
  bo::put_le32(four, 100);
  ASSERT_EQ(pw_reg_set_value(h, "Seed", PW_REG_DWORD, four, 4), 0u);
  unsigned char out[4] = {};
  uint32_t size = 4, type = 0;
  ASSERT_EQ(pw_reg_query_value(h, "SEED", &type, out, &size), 0u);
  EXPECT_EQ(type, PW_REG_DWORD);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(bo::get_le32(out), 100u);
  size = 3;
  EXPECT_EQ(pw_reg_query_value(h, "Seed", &type, out, &size), PW_ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(pw_reg_set_value(h, "Blob", PW_REG_BINARY, "\0\1\377", 3), 0u);
  EXPECT_NE(reg.dump().find("\"Blob\"=hex:00,01,ff\n"), std::string::npos);
  pw_reg_close(h);
}

TEST(PwRegistry, ErrorsOfKeysAndHandles) {
  RegSandbox reg;
  pw_hkey parent = create_key("Software\\A");
  pw_hkey child = create_key("Software\\A\\B");
  pw_hkey out = nullptr;
  EXPECT_EQ(pw_reg_open(PW_HKEY_LOCAL_MACHINE, "Software\\Nope\\B", PW_KEY_READ, &out),
            PW_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(pw_reg_delete_key(PW_HKEY_LOCAL_MACHINE, "Software\\A"), PW_ERROR_ACCESS_DENIED);
  EXPECT_EQ(pw_reg_delete_key(PW_HKEY_LOCAL_MACHINE, "Software\\A\\Z"), PW_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(pw_reg_delete_value(child, "none"), PW_ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(pw_reg_delete_key(parent, "b"), 0u);
  uint32_t size = 0;
  EXPECT_EQ(pw_reg_query_value(child, "x", nullptr, nullptr, &size), PW_ERROR_KEY_DELETED);
  EXPECT_EQ(pw_reg_set_value(child, "x", PW_REG_SZ, "1", 2), PW_ERROR_KEY_DELETED);
  EXPECT_EQ(pw_reg_close(child), 0u);
  EXPECT_EQ(pw_reg_close(child), PW_ERROR_INVALID_HANDLE);
  EXPECT_EQ(pw_reg_query_value(child, "x", nullptr, nullptr, &size), PW_ERROR_INVALID_HANDLE);
  EXPECT_EQ(pw_reg_query_value(nullptr, "x", nullptr, nullptr, &size), PW_ERROR_INVALID_HANDLE);
  EXPECT_EQ(pw_reg_close(PW_HKEY_LOCAL_MACHINE), 0u);
  EXPECT_EQ(pw_reg_open(PW_HKEY_LOCAL_MACHINE, "Software\\\\A", PW_KEY_READ, &out),
            PW_ERROR_INVALID_PARAMETER);
  // A read-only handle cannot change anything.
  ASSERT_EQ(pw_reg_open(PW_HKEY_LOCAL_MACHINE, "Software\\A", PW_KEY_READ, &out), 0u);
  EXPECT_EQ(pw_reg_set_value(out, "x", PW_REG_SZ, "1", 2), PW_ERROR_ACCESS_DENIED);
  EXPECT_EQ(pw_reg_create(out, "New", nullptr, 0, PW_KEY_ALL_ACCESS, &child, nullptr),
            PW_ERROR_ACCESS_DENIED);
  pw_reg_close(out);
  pw_reg_close(parent);
}

TEST(PwRegistry, CreateDispositionAndCaseKept) {
  RegSandbox reg;
  uint32_t disp = 0;
  pw_hkey h = create_key("Software\\Quorvane\\SqlHosts", 0, &disp);
  EXPECT_EQ(disp, PW_REG_CREATED_NEW_KEY);
  pw_reg_close(h);
  h = create_key("SOFTWARE\\QUORVANE\\SQLHOSTS", 0, &disp);
  EXPECT_EQ(disp, PW_REG_OPENED_EXISTING_KEY);
  pw_reg_close(h);
  pw_hkey sw = nullptr;
  ASSERT_EQ(pw_reg_open(PW_HKEY_LOCAL_MACHINE, "software", PW_KEY_READ, &sw), 0u);
  EXPECT_EQ(subkey_names(sw), std::vector<std::string>{"Quorvane"});
  pw_reg_close(sw);
  EXPECT_EQ(reg.dump(), "QVREG 1\n\n[HKLM\\Software\\Quorvane\\SqlHosts]\n");
}

TEST(PwRegistry, EnumerationOrder) {
  RegSandbox reg;
  pw_hkey h = create_key("K");
  for (const char* n : {"beta", "Alpha", "gamma", "ALPHA2", "_x"}) {
    pw_hkey c = nullptr;
    ASSERT_EQ(pw_reg_create(h, n, nullptr, 0, PW_KEY_ALL_ACCESS, &c, nullptr), 0u);
    pw_reg_close(c);
  }
  EXPECT_EQ(subkey_names(h), (std::vector<std::string>{"_x", "Alpha", "ALPHA2", "beta", "gamma"}));
  set_sz(h, "Zed", "1");
  set_sz(h, "Able", "2");
  set_sz(h, "zED", "3");  // rewritten in place, first spelling kept
  char name[8], data[8];
  uint32_t chars = sizeof name, size = sizeof data, type = 0;
  ASSERT_EQ(pw_reg_enum_value(h, 0, name, &chars, &type, data, &size), 0u);
  EXPECT_STREQ(name, "Zed");
  EXPECT_STREQ(data, "3");
  EXPECT_EQ(size, 2u);
  chars = 4;  // "Able" needs 5 with its terminator
  EXPECT_EQ(pw_reg_enum_value(h, 1, name, &chars, &type, data, &size), PW_ERROR_MORE_DATA);
  chars = sizeof name;
  size = 1;
  EXPECT_EQ(pw_reg_enum_value(h, 1, name, &chars, &type, data, &size), PW_ERROR_MORE_DATA);
  EXPECT_EQ(size, 2u);
  chars = sizeof name;
  EXPECT_EQ(pw_reg_enum_value(h, 2, name, &chars, nullptr, nullptr, nullptr),
            PW_ERROR_NO_MORE_ITEMS);
  chars = 5;  // "ALPHA2" does not fit
  EXPECT_EQ(pw_reg_enum_key(h, 2, name, &chars), PW_ERROR_MORE_DATA);
  uint32_t subkeys = 0, values = 0, longest = 0;
  ASSERT_EQ(pw_reg_query_info(h, &subkeys, &values, &longest), 0u);
  EXPECT_EQ(subkeys, 5u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(longest, 6u);
  pw_reg_close(h);
}

TEST(PwRegistry, VolatileKeys) {
  RegSandbox reg;
  EnvGuard boot("QVPW_BOOT_ID", "boot-one");
  pw_hkey lock = create_key("Users\\Lock", PW_REG_OPTION_VOLATILE);
  pw_hkey keep = create_key("Users\\Keep");
  pw_hkey out = nullptr;
  EXPECT_EQ(pw_reg_create(lock, "Inner", nullptr, 0, PW_KEY_ALL_ACCESS, &out, nullptr),
            PW_ERROR_CHILD_MUST_BE_VOLATILE);
  EXPECT_NE(reg.dump().find("[HKLM\\Users\\Lock] volatile\n"), std::string::npos);
  // Another process in the same boot sees the key.
  EXPECT_EQ(
      in_child([] {
        pw_test_reg_flush_cache();
        pw_hkey h = nullptr;
        return static_cast<int>(pw_reg_open(PW_HKEY_LOCAL_MACHINE, "Users\\Lock", PW_KEY_READ, &h));
      }),
      0);
  setenv("QVPW_BOOT_ID", "boot-two", 1);
  EXPECT_EQ(pw_reg_open(PW_HKEY_LOCAL_MACHINE, "Users\\Lock", PW_KEY_READ, &out),
            PW_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(pw_reg_open(PW_HKEY_LOCAL_MACHINE, "Users\\Keep", PW_KEY_READ, &out), 0u);
  pw_reg_close(out);
  pw_reg_close(lock);
  pw_reg_close(keep);
}

TEST(PwRegistry, RacingProcessesCreateOneVolatileKey) {
  RegSandbox reg;
  const int children = 6, rounds = 15;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::vector<pid_t> pids;
  for (int c = 0; c < children; ++c) {
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      for (int r = 0; r < rounds; ++r) {
        std::string path = "Lock" + std::to_string(r);
        pw_hkey h = nullptr;
        uint32_t disp = 0;
        uint32_t rc = pw_reg_create(PW_HKEY_LOCAL_MACHINE, path.c_str(), nullptr,
                                    PW_REG_OPTION_VOLATILE, PW_KEY_ALL_ACCESS, &h, &disp);
        char mark = rc != 0 ? '!' : disp == PW_REG_CREATED_NEW_KEY ? 'A' + r : 'o';
        if (write(fds[1], &mark, 1) != 1) _exit(2);
      }
      _exit(0);
    }
    pids.push_back(pid);
  }
  close(fds[1]);
  std::string marks;
  char buf[64];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) marks.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  for (pid_t p : pids) {
    int status = 0;
    waitpid(p, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_EQ(marks.size(), static_cast<size_t>(children * rounds));
  EXPECT_EQ(marks.find('!'), std::string::npos);
  for (int r = 0; r < rounds; ++r)
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 'A' + r), 1) << "round " << r;
}

TEST(PwRegistry, ChangesOfOtherProcessesAreSeen) {
  RegSandbox reg;
  pw_hkey h = create_key("Shared");
  set_sz(h, "V", "parent");
  EXPECT_EQ(get_sz(h, "V"), "parent");
  EXPECT_EQ(in_child([] {
              pw_hkey k = nullptr;
              if (pw_reg_open(PW_HKEY_LOCAL_MACHINE, "Shared", PW_KEY_ALL_ACCESS, &k) != 0)
                return 1;
              return pw_reg_set_value(k, "V", PW_REG_SZ, "child", 6) == 0 ? 0 : 2;
            }),
            0);
  EXPECT_EQ(get_sz(h, "V"), "child");
  pw_reg_close(h);
}

TEST(PwRegistry, RemoteMachines) {
  RegSandbox reg("HOMEBOX");
  reg.machine_state("srvdown", "down");
  reg.machine_state("srvdeny", "deny");
  reg.machine_state("Srv2", "");
  struct Case {
    const char* machine;
    uint32_t rc;
    bool local;
  } cases[] = {{nullptr, 0, true},        {"", 0, true},          {"homebox", 0, true},
               {"\\\\HomeBox", 0, true},  {"nosuch", 53, false},  {"srvdown", 1722, false},
               {"\\\\srvdeny", 5, false}, {"\\\\srv2", 0, false}, {"../local", 53, false},
               {"..", 53, false}};
  for (const Case& c : cases) {
    pw_hkey h = nullptr;
    EXPECT_EQ(pw_reg_connect(c.machine, PW_HKEY_LOCAL_MACHINE, &h), c.rc)
        << (c.machine ? c.machine : "null");
    if (c.rc == 0) {
      EXPECT_EQ(h == PW_HKEY_LOCAL_MACHINE, c.local);
      pw_reg_close(h);
    }
  }
  pw_hkey remote = nullptr;
  ASSERT_EQ(pw_reg_connect("SRV2", PW_HKEY_LOCAL_MACHINE, &remote), 0u);
  pw_hkey k = nullptr;
  ASSERT_EQ(pw_reg_create(remote, "Software\\R", nullptr, 0, PW_KEY_ALL_ACCESS, &k, nullptr), 0u);
  set_sz(k, "Where", "remote");
  pw_reg_close(k);
  pw_reg_close(remote);
  EXPECT_TRUE(std::filesystem::exists(reg.root() + "/remote/Srv2/HKLM.reg"));
  EXPECT_EQ(reg.dump("\\\\srv2\\HKLM"),
            "QVREG 1\n\n[\\\\Srv2\\HKLM\\Software\\R]\n\"Where\"=\"remote\"\n");
  EXPECT_EQ(reg.dump("HKLM"), "QVREG 1\n");
}

TEST(PwRegistry, TextRoundTrip) {
  RegSandbox reg;
  const std::string text =
      "QVREG 1\n"
      "\n[HKLM\\Software\\Quorvane\\SQLHOSTS\\srv1]\n"
      "class \"Quorvane Registry Info\"\n"
      "\"HOST\"=\"127.0.0.1\"\n"
      "\"Quote\"=\"say \\\"hi\\\" \\\\ back\\n\\r\\t\\x01\\x7f\"\n"
      "\"Raw\"=\"caf\xe9\"\n"
      "\"VM\\\\alice\"=dword:00000065\n"
      "\"\"=\"default\"\n"
      "\"Blob\"=hex:01,02,ff\n"
      "\"Empty\"=hex:\n"
      "\"Multi\"=hex(7):61,00,62,00,00\n"
      "\"Odd\"=hex(4):01,02\n"
      "\n[HKLM\\Software\\Quorvane\\Zentor\\srv1\\Security\\Users\\Lock] volatile\n"
      "\n[HKLM\\Software\\Quorvane\\Zentor\\srv1\\Security\\Users\\Usernames]\n"
      "\"UID101\"=\"VM\\\\alice\"\n"
      "\n[HKCU\\Software\\Quorvane\\netrc\\host1]\n"
      "\"USER\"=\"bob\"\n";
  ASSERT_EQ(reg.seed(text), 0u);
  std::string out;
  ASSERT_EQ(pw_reg_export_text(nullptr, &out), 0u);
  EXPECT_EQ(out, text);
  pw_hkey h = nullptr;
  ASSERT_EQ(
      pw_reg_open(PW_HKEY_LOCAL_MACHINE, "Software\\Quorvane\\SQLHOSTS\\srv1", PW_KEY_READ, &h),
      0u);
  EXPECT_EQ(get_sz(h, "quote"), "say \"hi\" \\ back\n\r\t\x01\x7f");
  EXPECT_EQ(get_sz(h, nullptr), "default");
  unsigned char n4[4];
  uint32_t size = 4;
  ASSERT_EQ(pw_reg_query_value(h, "vm\\ALICE", nullptr, n4, &size), 0u);
  EXPECT_EQ(bo::get_le32(n4), 101u);
  pw_reg_close(h);
  // Exporting one key gives its subtree only.
  ASSERT_EQ(pw_reg_export_text("HKLM\\software\\quorvane\\zentor", &out), 0u);
  EXPECT_EQ(out.find("SQLHOSTS"), std::string::npos);
  EXPECT_EQ(out.rfind("QVREG 1\n\n[HKLM\\Software\\Quorvane\\Zentor\\srv1\\Security\\Users\\Lock] "
                      "volatile\n",
                      0),
            0u);
}

TEST(PwRegistry, BadImportChangesNothing) {
  RegSandbox reg;
  reg.seed("QVREG 1\n\n[HKLM\\A]\n\"x\"=\"1\"\n");
  const char* bad[] = {
      "",
      "QVREG 2\n",
      "QVREG 1\n\"x\"=\"2\"\n",
      "QVREG 1\n[HKLM\\A]\n\"x\"=\"2\"\n\"y\"=dword:1\n",
      "QVREG 1\n[HKLM\\A]\n\"x\"=\"unterminated\n",
      "QVREG 1\n[HKLM\\A]\n\"x\"=\"\\q\"\n",
      "QVREG 1\n[HKLM\\A]\n\"x\"=hex:1,2\n",
      "QVREG 1\n[HKXX\\A]\n",
      "QVREG 1\n[HKLM\\A\\\\B]\n",
      "QVREG 1\n[HKLM]\n",
      "QVREG 1\n[HKLM\\V] volatile\n[HKLM\\V\\B]\n",
  };
  for (const char* text : bad) {
    std::string error;
    EXPECT_NE(pw_reg_import_text(text, &error), 0u) << text;
    EXPECT_EQ(reg.dump(), "QVREG 1\n\n[HKLM\\A]\n\"x\"=\"1\"\n") << text;
  }
}

TEST(PwRegistry, HiveFilesAndPermissions) {
  RegSandbox reg;
  pw_hkey h = nullptr;
  ASSERT_EQ(pw_reg_create(PW_HKEY_CURRENT_USER, "Software\\Mine", nullptr, 0, PW_KEY_ALL_ACCESS, &h,
                          nullptr),
            0u);
  pw_reg_close(h);
  struct stat st;
  ASSERT_EQ(stat((reg.root() + "/local/HKCU").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const auto& e : std::filesystem::directory_iterator(reg.root() + "/local/HKCU")) {
    if (e.path().extension() != ".reg") continue;
    ASSERT_EQ(stat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  h = create_key("Software\\Shared");
  pw_reg_close(h);
  chmod(reg.root().c_str(), 0755);
  // Another user may read this machine's hive but not change it; without root
  // rights a read-only hive file stands in for that.
  std::string hive = reg.root() + "/local/HKLM.reg";
  int rc = in_child([&hive] {
    if (geteuid() == 0 ? setuid(65534) != 0 : chmod(hive.c_str(), 0444) != 0) return 99;
    pw_test_reg_flush_cache();
    pw_hkey k = nullptr;
    if (pw_reg_open(PW_HKEY_LOCAL_MACHINE, "Software\\Shared", PW_KEY_READ, &k) != 0) return 1;
    pw_reg_close(k);
    if (pw_reg_open(PW_HKEY_LOCAL_MACHINE, "Software\\Shared", PW_KEY_ALL_ACCESS, &k) !=
        PW_ERROR_ACCESS_DENIED)
      return 2;
    if (pw_reg_create(PW_HKEY_LOCAL_MACHINE, "Software\\Other", nullptr, 0, PW_KEY_ALL_ACCESS, &k,
                      nullptr) != PW_ERROR_ACCESS_DENIED)
      return 3;
    return 0;
  });
  if (rc == 99) GTEST_SKIP() << "cannot drop root rights";
  EXPECT_EQ(rc, 0);
}

TEST(PwRegistry, DamagedHiveIsReportedAndKept) {
  RegSandbox reg;
  pw_reg_close(create_key("Software\\A"));
  const std::string file = reg.root() + "/local/HKLM.reg";
  const std::string damaged = "QVREG 1\nboot x\n\n[Software\\A]\nnot a value\n";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << damaged;
  }
  pw_hkey h = nullptr;
  EXPECT_EQ(pw_reg_open(PW_HKEY_LOCAL_MACHINE, "Software\\A", PW_KEY_READ, &h), PW_ERROR_BADDB);
  EXPECT_EQ(pw_reg_create(PW_HKEY_LOCAL_MACHINE, "Software\\B", nullptr, 0, PW_KEY_ALL_ACCESS, &h,
                          nullptr),
            PW_ERROR_BADDB);
  std::string error;
  EXPECT_EQ(pw_reg_import_text("QVREG 1\n\n[HKLM\\C]\n", &error), PW_ERROR_BADDB);
  std::ifstream in(file, std::ios::binary);
  std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(now, damaged);
}

TEST(PwRegistry, ThreadsShareTheStore) {
  RegSandbox reg;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 20; ++i) {
        std::string path = "T" + std::to_string(t) + "\\K" + std::to_string(i);
        pw_hkey h = nullptr;
        if (pw_reg_create(PW_HKEY_LOCAL_MACHINE, path.c_str(), nullptr, 0, PW_KEY_ALL_ACCESS, &h,
                          nullptr) != 0)
          continue;
        pw_reg_set_value(h, "V", PW_REG_SZ, path.c_str(), static_cast<uint32_t>(path.size() + 1));
        pw_reg_close(h);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 20; ++i) {
      std::string path = "T" + std::to_string(t) + "\\K" + std::to_string(i);
      pw_hkey h = nullptr;
      ASSERT_EQ(pw_reg_open(PW_HKEY_LOCAL_MACHINE, path.c_str(), PW_KEY_READ, &h), 0u) << path;
      EXPECT_EQ(get_sz(h, "V"), path);
      pw_reg_close(h);
    }
  }
}

namespace {

const char ID_TABLE_SEED[] =
    "QVREG 1\n"
    "\n[HKLM\\Software\\Quorvane\\Zentor\\srv1\\Environment]\n"
    "\"ZEZEVEVEZIZIVO\"=\"srv1\"\n"
    "\n[HKLM\\Software\\Quorvane\\Zentor\\srv1\\Security\\QVUSERS Group]\n"
    "\"Name\"=\"qvusers\"\n"
    "\n[HKLM\\Software\\Quorvane\\Zentor\\srv1\\Security\\Users]\n"
    "\"UIDSeed\"=dword:00000064\n"
    "\n[HKLM\\Software\\Quorvane\\Zentor\\srv1\\Security\\Users\\Usernames]\n"
    "\n[HKLM\\Software\\Quorvane\\Zentor\\srv2\\Security\\Users]\n"
    "\"UIDSeed\"=dword:00000001\n";

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// The id table of every server lives in a file of its own; the hive reads,
// enumerates and exports as one tree.
TEST(PwRegistry, IdTableLivesInItsOwnFile) {
  RegSandbox reg;
  reg.seed(ID_TABLE_SEED);
  EXPECT_EQ(reg.dump(), ID_TABLE_SEED);
  std::string main_file = file_text(reg.root() + "/local/HKLM.reg");
  std::string shared = file_text(reg.root() + "/local/shared/HKLM.reg");
  EXPECT_EQ(main_file.find("Users"), std::string::npos) << main_file;
  EXPECT_NE(main_file.find("\n[Software\\Quorvane\\Zentor\\srv2\\Security]\n"), std::string::npos)
      << main_file;
  EXPECT_EQ(shared.substr(shared.find('\n', 8)),
            "\n\n[Software\\Quorvane\\Zentor\\srv1\\Security\\Users]\n"
            "\"UIDSeed\"=dword:00000064\n"
            "\n[Software\\Quorvane\\Zentor\\srv1\\Security\\Users\\Usernames]\n"
            "\n[Software\\Quorvane\\Zentor\\srv2\\Security\\Users]\n"
            "\"UIDSeed\"=dword:00000001\n");
  pw_hkey h = nullptr;
  ASSERT_EQ(pw_reg_open(PW_HKEY_LOCAL_MACHINE, "software\\quorvane\\zentor\\srv1\\security",
                        PW_KEY_READ, &h),
            0u);
  EXPECT_EQ(subkey_names(h), (std::vector<std::string>{"QVUSERS Group", "Users"}));
  pw_reg_close(h);
  // A change of the table rewrites only its file.
  h = create_key("Software\\Quorvane\\Zentor\\srv1\\Security\\Users\\Usernames");
  set_sz(h, "UID101", "VM\\alice");
  pw_reg_close(h);
  EXPECT_EQ(file_text(reg.root() + "/local/HKLM.reg"), main_file);
  EXPECT_NE(file_text(reg.root() + "/local/shared/HKLM.reg").find("\"UID101\"=\"VM\\\\alice\""),
            std::string::npos);
  EXPECT_EQ(pw_reg_file_of("HKLM\\Software\\Quorvane\\Zentor\\srv1\\Security\\Users\\Lock"),
            reg.root() + "/local/shared/HKLM.reg");
  EXPECT_EQ(pw_reg_file_of("HKLM\\Software\\Quorvane\\Zentor\\srv1\\Security"),
            reg.root() + "/local/HKLM.reg");
  EXPECT_EQ(pw_reg_file_of("HKXX\\a"), "");
}

// Keys of the id table's file outside the table would let its writers change
// the rest of the machine's hive: such a file is damaged.
TEST(PwRegistry, IdTableFileHoldsOnlyTheTable) {
  RegSandbox reg;
  reg.seed(ID_TABLE_SEED);
  const std::string shared = reg.root() + "/local/shared/HKLM.reg";
  const std::string good = file_text(shared);
  for (const char* extra : {"\n[Software\\Quorvane\\SQLHOSTS\\evil]\n\"HOST\"=\"x\"\n",
                            "\n[Software\\Quorvane\\Zentor\\srv3]\n",
                            "\n[Software\\Quorvane]\n\"A\"=\"1\"\n[Software\\Quorvane\\Zentor\\s\\"
                            "Security\\Users]\n"}) {
    std::ofstream(shared, std::ios::binary | std::ios::trunc) << good << extra;
    pw_hkey h = nullptr;
    EXPECT_EQ(pw_reg_open(PW_HKEY_LOCAL_MACHINE, "Software", PW_KEY_READ, &h), PW_ERROR_BADDB)
        << extra;
  }
  std::ofstream(shared, std::ios::binary | std::ios::trunc) << good;
  EXPECT_EQ(reg.dump(), ID_TABLE_SEED);
}

// Another user of the tool writes the id table but nothing else of the
// machine's hive. Without root rights a read-only main hive stands in for
// the administrator's.
TEST(PwRegistry, OtherUsersWriteOnlyTheIdTable) {
  RegSandbox reg;
  reg.seed(ID_TABLE_SEED);
  const std::string main_file = reg.root() + "/local/HKLM.reg";
  const std::string before = file_text(main_file);
  int rc = reg.as_other_user([] {
    const char* users = "Software\\Quorvane\\Zentor\\srv1\\Security\\Users";
    pw_hkey k = nullptr, lock = nullptr;
    if (pw_reg_open(PW_HKEY_LOCAL_MACHINE, users, PW_KEY_ALL_ACCESS, &k) != 0) return 1;
    unsigned char seed[4] = {101, 0, 0, 0};
    if (pw_reg_set_value(k, "UIDSeed", PW_REG_DWORD, seed, 4) != 0) return 2;
    if (pw_reg_create(k, "Lock", "x", PW_REG_OPTION_VOLATILE, PW_KEY_ALL_ACCESS, &lock, nullptr) !=
        0)
      return 3;
    pw_reg_close(lock);
    if (pw_reg_delete_key(k, "Lock") != 0) return 4;
    pw_reg_close(k);
    if (pw_reg_create(PW_HKEY_LOCAL_MACHINE, "Software\\Quorvane\\Zentor\\srv9\\Security\\Users",
                      nullptr, 0, PW_KEY_ALL_ACCESS, &k, nullptr) != PW_ERROR_ACCESS_DENIED)
      return 5;  // would make keys of the main hive
    if (pw_reg_open(PW_HKEY_LOCAL_MACHINE, "Software\\Quorvane\\Zentor\\srv1\\Environment",
                    PW_KEY_ALL_ACCESS, &k) != PW_ERROR_ACCESS_DENIED)
      return 6;
    std::string error;
    if (pw_reg_import_text("QVREG 1\n[HKLM\\Software\\X]\n", &error) != PW_ERROR_ACCESS_DENIED)
      return 7;
    return 0;
  });
  if (rc == 99) GTEST_SKIP() << "cannot run as another user";
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(file_text(main_file), before);
  std::string dump = reg.dump();
  EXPECT_NE(dump.find("\"UIDSeed\"=dword:00000065\n"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("Lock"), std::string::npos) << dump;
}

// Keys deeper than a hive allows are refused, in hive files, imports and
// calls alike, and a deep tree is freed without running out of stack.
TEST(PwRegistry, KeyDepthIsLimited) {
  RegSandbox reg;
  auto path_of = [](std::size_t depth) {
    std::string path = "k";
    for (std::size_t i = 1; i < depth; ++i) path += "\\k";
    return path;
  };
  std::string error;
  EXPECT_EQ(pw_reg_import_text("QVREG 1\n[HKLM\\" + path_of(512) + "]\n", &error), 0u) << error;
  EXPECT_EQ(pw_reg_import_text("QVREG 1\n[HKLM\\" + path_of(513) + "]\n", &error),
            PW_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(error, "line 2: bad key path");
  pw_hkey h = nullptr;
  ASSERT_EQ(pw_reg_open(PW_HKEY_LOCAL_MACHINE, path_of(500).c_str(), PW_KEY_ALL_ACCESS, &h), 0u);
  pw_hkey deeper = nullptr;
  EXPECT_EQ(pw_reg_create(h, path_of(12).c_str(), nullptr, 0, PW_KEY_ALL_ACCESS, &deeper, nullptr),
            0u);
  pw_reg_close(deeper);
  EXPECT_EQ(pw_reg_create(h, path_of(13).c_str(), nullptr, 0, PW_KEY_ALL_ACCESS, &deeper, nullptr),
            PW_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(pw_reg_open(h, path_of(13).c_str(), PW_KEY_READ, &deeper), PW_ERROR_INVALID_PARAMETER);
  pw_reg_close(h);
  EXPECT_EQ(pw_reg_import_text("QVREG 1\n[HKLM\\" + path_of(100000) + "]\n", &error),
            PW_ERROR_INVALID_PARAMETER);
  // A hive file holding such a key is damaged.
  std::ofstream(reg.root() + "/local/HKLM.reg", std::ios::binary | std::ios::trunc)
      << "QVREG 1\nboot x\n\n[" << path_of(100000) << "]\n";
  pw_test_reg_flush_cache();
  EXPECT_EQ(pw_reg_open(PW_HKEY_LOCAL_MACHINE, "k", PW_KEY_READ, &h), PW_ERROR_BADDB);
  std::ofstream(reg.root() + "/local/HKLM.reg", std::ios::binary | std::ios::trunc)
      << "QVREG 1\nboot x\n\n[" << std::string(256, 'n') << "]\n";
  EXPECT_EQ(pw_reg_open(PW_HKEY_LOCAL_MACHINE, "k", PW_KEY_READ, &h), PW_ERROR_BADDB);
}

TEST(PwRegistryTree, DeepTreeIsFreedWithoutRecursion) {
  auto root = std::make_unique<pwreg::Key>();
  pwreg::Key* key = root.get();
  for (int i = 0; i < 200000; ++i) key = pwreg::add_subkey(key, "k");
  root.reset();
}
