// Numeric ids of accounts: the id table, its seed and the registry lock.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "oslib/ntsec_internal.h"
#include "oslib/oslib.h"
#include "oslib/reg_text.h"

namespace {

const char kLockClass[] = "Quorvane Registry Info";
enum : int { kLockAttempts = 51, kLockWaitMs = 100 };

uint32_t write_number(pw_hkey key, const char* name, uint32_t value) {
  unsigned char bytes[4];
  bo::put_le32(bytes, value);
  return pw_reg_set_value(key, name, PW_REG_DWORD, bytes, sizeof bytes);
}

uint32_t write_text(pw_hkey key, const char* name, const std::string& text) {
  return pw_reg_set_value(key, name, PW_REG_SZ, text.c_str(),
                          static_cast<uint32_t>(text.size() + 1));
}

// A lock whose holder (recorded by computer, process and boot id) is gone.
bool holder_is_gone(pw_hkey root, const std::string& lock_path) {
  pw_hkey lock = nullptr;
  if (pw_reg_open(root, lock_path.c_str(), PW_KEY_READ, &lock) != 0) return false;
  uint32_t pid = 0;
  std::string host, boot;
  bool known = ntsec_read_number(lock, "Pid", &pid) == 0;
  pw_reg_close(lock);
  known = known && reg_read_text(root, lock_path, "Host", 15, &host) == 0 &&
          reg_read_text(root, lock_path, "Boot", 64, &boot) == 0;
  if (!known || host != pw_computer_name()) return false;
  if (boot != pw_boot_id()) return true;
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Breakers on this machine take turns through a file lock, and each looks at
// the holder again in its turn: a lock made meanwhile names a live process (or
// no process yet), so no breaker removes a lock that is in use. The turns'
// file lies beside the id table, where every user of the tool may make it;
// locking it needs no more than reading.
bool break_stale_lock(pw_hkey root, const std::string& lock_path) {
  std::string table = pw_reg_file_of(("HKLM\\" + lock_path).c_str());
  if (table.empty()) return false;
  std::string file = table.substr(0, table.rfind('/') + 1) + "uid-lock-break.lock";
  int fd = open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool broken = false;
  if (flock(fd, LOCK_EX) == 0) {
    if (holder_is_gone(root, lock_path)) broken = pw_reg_delete_key(root, lock_path.c_str()) == 0;
    flock(fd, LOCK_UN);
  }
  close(fd);
  return broken;
}

bool take_lock(pw_hkey root, const std::string& lock_path) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    pw_hkey lock = nullptr;
    uint32_t disposition = 0;
    uint32_t rc = pw_reg_create(root, lock_path.c_str(), kLockClass, PW_REG_OPTION_VOLATILE,
                                PW_KEY_ALL_ACCESS, &lock, &disposition);
    if (rc == 0 && disposition == PW_REG_CREATED_NEW_KEY) {
      bool recorded = write_text(lock, "Host", pw_computer_name()) == 0 &&
                      write_number(lock, "Pid", static_cast<uint32_t>(getpid())) == 0 &&
                      write_text(lock, "Boot", pw_boot_id()) == 0;
      pw_reg_close(lock);
      if (recorded) return true;
      pw_reg_delete_key(root, lock_path.c_str());
      return false;
    }
    if (rc == 0) pw_reg_close(lock);
    if (rc == 0 && holder_is_gone(root, lock_path) && break_stale_lock(root, lock_path)) continue;
    pw_clock()->sleep_ms(kLockWaitMs);
  }
  return false;
}

}  // namespace

uint32_t ntsec_table_id(const std::string& qualified, uint16_t* id) {
  ntsec_state& s = ntsec_global();
  std::string path = ntsec_users_path(s.server) + "\\Usernames";
  pw_hkey table = nullptr;
  uint32_t rc = pw_reg_open(s.security_root, path.c_str(), PW_KEY_READ, &table);
  if (rc != 0) return rc;
  uint32_t value = 0;
  rc = ntsec_read_number(table, qualified.c_str(), &value);
  pw_reg_close(table);
  if (rc == 0) *id = static_cast<uint16_t>(value);
  return rc;
}

uint32_t ntsec_assign_uid(const std::string& qualified, uint16_t* id) {
  if (ntsec_table_id(qualified, id) == 0) return 0;
  ntsec_state& s = ntsec_global();
  std::string users = ntsec_users_path(s.server);
  std::string lock_path = users + "\\Lock";
  if (!take_lock(s.security_root, lock_path)) return NTSEC_LOCK_FAILED;
  uint32_t result = 0;
  // Another process may have added the name while we waited.
  if (ntsec_table_id(qualified, id) != 0) {
    pw_hkey users_key = nullptr;
    uint32_t seed = 0;
    if (pw_reg_open(s.security_root, users.c_str(), PW_KEY_ALL_ACCESS, &users_key) != 0) {
      result = NTSEC_SEED_UNUSABLE;
    } else {
      if (ntsec_read_number(users_key, "UIDSeed", &seed) != 0 || seed >= 65535) {
        result = NTSEC_SEED_UNUSABLE;
      } else if (write_number(users_key, "UIDSeed", seed + 1) != 0) {
        result = NTSEC_ROWS_UNWRITABLE;
      }
      pw_reg_close(users_key);
    }
    if (result == 0) {
      uint16_t new_id = static_cast<uint16_t>(seed + 1);
      pw_hkey table = nullptr;
      std::string path = users + "\\Usernames";
      if (pw_reg_create(s.security_root, path.c_str(), kLockClass, 0, PW_KEY_ALL_ACCESS, &table,
                        nullptr) != 0) {
        result = NTSEC_ROWS_UNWRITABLE;
      } else {
        char row[16];
        std::snprintf(row, sizeof row, "UID%u", static_cast<unsigned>(new_id));
        if (write_number(table, qualified.c_str(), new_id) != 0 ||
            write_text(table, row, qualified) != 0)
          result = NTSEC_ROWS_UNWRITABLE;
        pw_reg_close(table);
      }
      if (result == 0) *id = new_id;
    }
  }
  if (pw_reg_delete_key(s.security_root, lock_path.c_str()) != 0) result = NTSEC_LOCK_FAILED;
  return result;
}
