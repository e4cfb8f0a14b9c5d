// The files that decide whom a connection trusts without a password, on any
// bytes: hosts.equiv for the user "alice" on the host "lbhost", and $HOME's
// .netrc (mode 0600) for the machine "lbhost". Byte 0 chooses the file (bit
// 0); the rest is its text. A login and password found end inside their
// fields.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "netassoc/asf_resolve.h"
#include "netassoc/asf_testing.h"
#include "tests/fuzz_input.h"

namespace {

std::string home = fuzz_temp_pattern("trust_files_fuzz");

struct trust_setup {
  fuzz_file equiv{"trust_files_fuzz_equiv"};
  std::string netrc;
  trust_setup() {
    if (mkdtemp(home.data()) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(home); });
    setenv("HOME", home.c_str(), 1);
    netrc = home + "/.netrc";
    asf_test_hosts_equiv_set(equiv.path.c_str());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384) return 0;
  static trust_setup setup;
  if ((data[0] & 1) == 0) {
    setup.equiv.write(data + 1, size - 1);
    int r = asf_hosts_equiv_check("alice", "lbhost", nullptr);
    if (r != 0 && r != 1) std::abort();
    return 0;
  }
  std::FILE* f = std::fopen(setup.netrc.c_str(), "wb");
  if (f == nullptr || chmod(setup.netrc.c_str(), 0600) != 0) std::abort();
  if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  char login[33], password[65];
  std::memset(login, 'x', sizeof login);
  std::memset(password, 'x', sizeof password);
  if (asf_netrc_lookup("lbhost", "alice", login, sizeof login, password, sizeof password) == 0) {
    if (std::memchr(login, 0, sizeof login) == nullptr ||
        std::memchr(password, 0, sizeof password) == nullptr)
      std::abort();
  }
  return 0;
}
