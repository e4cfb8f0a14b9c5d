// Exported netrc interface: per-host remote users and scrambled passwords
// under the current user's netrc key, and the protocol list.
#include <cstring>
#include <string>

#include "oslib/oslib.h"
#include "oslib/qvrn.h"
#include "oslib/qvrn_list.h"

namespace {

enum : uint32_t { kPassSize = 57, kHostChars = 18 };

// The order matters: the ask flag decides whether a password is returned at all, and the user name
// is needed to unscramble it.
int32_t read_entry(pw_hkey host, qvrn_netrc_entry* entry) {
  uint32_t size = sizeof entry->ask_password;
  int32_t rc = reg_value(host, REG_OP_READ, "AskPassword", entry->ask_password, &size);
  if (rc != 0) return rc;
  size = sizeof entry->user;
  rc = reg_value(host, REG_OP_READ, "USER", entry->user, &size);
  if (rc != 0) return rc;
  char pass[kPassSize] = {};
  size = kPassSize;
  rc = reg_value(host, REG_OP_READ, "PASS", pass, &size);
  if (rc != 0) return rc;
  // Cleared before the early return, so a password left in the caller's entry is not taken for the
  // stored one.
  entry->password[0] = '\0';
  // A flag of 'N' or an absent PASS is a success with an empty password.
  if (entry->ask_password[0] == 'N' || pass[0] == '\0') return 0;
  std::string user = qvrn_field(entry->user, sizeof entry->user);
  char plain[sizeof entry->password] = {};
  // Mode 2 reverses the mode 1 used when writing. The user name goes into both, so PASS fits only
  // the USER it was stored with.
  if (EnP(plain, pass, user.c_str(), 2) == nullptr) return PW_ERROR_INVALID_PARAMETER;
  std::memcpy(entry->password, plain, sizeof plain);
  // A plain memset on a buffer that is not read again could be optimised away; explicit_bzero is
  // not.
  explicit_bzero(plain, sizeof plain);
  return 0;
}

// Leaves PASS to the caller, which writes it only after these two have succeeded.
int32_t write_entry(pw_hkey host, qvrn_netrc_entry* entry) {
  std::string ask = qvrn_field(entry->ask_password, sizeof entry->ask_password);
  std::string user = qvrn_field(entry->user, sizeof entry->user);
  int32_t rc = reg_value(host, REG_OP_WRITE, "AskPassword", ask.data(), nullptr);
  if (rc == 0) rc = reg_value(host, REG_OP_WRITE, "USER", user.data(), nullptr);
  return rc;
}

}  // namespace

extern "C" int32_t QvrnRegNetrc(int32_t operation, qvrn_netrc_entry* entry) {
  if (entry == nullptr ||
      (operation != QVRN_OP_READ && operation != QVRN_OP_WRITE && operation != QVRN_OP_DELETE))
    return PW_ERROR_INVALID_PARAMETER;
  std::string host_name = qvrn_field(entry->host, sizeof entry->host);
  // The name becomes a subkey of the netrc key. A backslash would make it a path to a deeper key,
  // and an empty name would not select a host at all.
  if (host_name.empty() || host_name.find('\\') != std::string::npos)
    return PW_ERROR_INVALID_PARAMETER;
  pw_hkey netrc = nullptr;
  // Also true for a delete, which opens the netrc key in the same mode as a read and returns
  // before the host key is opened.
  bool reading = operation != QVRN_OP_WRITE;
  if (reg_open_by_type(PW_HKEY_CURRENT_USER, REG_ID_NETRC, reading ? 1 : 2, &netrc) != 0) return -2;
  int32_t rc = 0;
  if (operation == QVRN_OP_DELETE) {
    rc = static_cast<int32_t>(pw_reg_delete_key(netrc, host_name.c_str()));
    pw_reg_close(netrc);
    return rc;
  }
  // Filled only by a write, and used only by a write.
  char scrambled[kPassSize];
  if (operation == QVRN_OP_WRITE) {
    // Scrambled first, so that a password that cannot be kept whole changes nothing.
    if (entry->ask_password[0] == 'N') std::memset(entry->password, 0, sizeof entry->password);
    std::string user = qvrn_field(entry->user, sizeof entry->user);
    std::string password = qvrn_field(entry->password, sizeof entry->password);
    // The scrambled form must fit in kPassSize; a null result ends the call before the host key is
    // created.
    bool ok = EnP(scrambled, password.c_str(), user.c_str(), 1) != nullptr;
    // Wipes the local copy whether or not scrambling worked.
    explicit_bzero(password.data(), password.size());
    if (!ok) {
      pw_reg_close(netrc);
      return PW_ERROR_INVALID_PARAMETER;
    }
  }
  pw_hkey host = nullptr;
  // A read needs an existing host and gives -2 without one; a write creates the key when it is
  // missing.
  uint32_t opened =
      reading ? pw_reg_open(netrc, host_name.c_str(), PW_KEY_READ, &host)
              : pw_reg_create(netrc, host_name.c_str(), REG_QVRN_CLASS, PW_REG_OPTION_NON_VOLATILE,
                              PW_KEY_ALL_ACCESS, &host, nullptr);
  if (opened != 0) {
    pw_reg_close(netrc);
    return -2;
  }
  if (reading) {
    rc = read_entry(host, entry);
  } else {
    rc = write_entry(host, entry);
    // Values written before an error stay, so a failure here leaves the new flag and user beside
    // the old PASS.
    if (rc == 0) rc = reg_value(host, REG_OP_WRITE, "PASS", scrambled, nullptr);
  }
  pw_reg_close(host);
  pw_reg_close(netrc);
  return rc;
}

extern "C" int32_t QvrnRegNetrcEnum(char* buffer, uint32_t* size, uint32_t* count) {
  if (size == nullptr) return PW_ERROR_INVALID_PARAMETER;
  pw_hkey netrc = nullptr;
  if (reg_open_by_type(PW_HKEY_CURRENT_USER, REG_ID_NETRC, 1, &netrc) != 0) return -2;
  qvrn_list list{buffer, *size};
  int32_t rc = qvrn_each_subkey(netrc, kHostChars, [&](const std::string& name) {
    qvrn_list_add(&list, name);
    return 0;
  });
  pw_reg_close(netrc);
  int32_t listed = qvrn_list_finish(&list, size, count);
  // An error of the walk outranks a buffer that is too small, the reverse of QvrnRegGroupsEnum.
  // The size and count are filled in either way.
  return rc != 0 ? rc : listed;
}

extern "C" int32_t QvrnRegProtocolEnum(int32_t operation, char* buffer, uint32_t* size,
                                       uint32_t* count) {
  if (size == nullptr || (operation != QVRN_OP_READ && operation != QVRN_OP_WRITE))
    return PW_ERROR_INVALID_PARAMETER;
  if (operation == QVRN_OP_WRITE && (buffer == nullptr || count == nullptr))
    return PW_ERROR_INVALID_PARAMETER;
  pw_hkey netrc = nullptr;
  if (reg_open_by_type(PW_HKEY_CURRENT_USER, REG_ID_NETRC, operation == QVRN_OP_READ ? 1 : 2,
                       &netrc) != 0)
    return -2;
  int32_t rc;
  if (operation == QVRN_OP_READ) {
    // With a null buffer there is no text to split, so the count comes out as 0.
    rc = reg_value(netrc, REG_OP_READ, "PROTOCOLLIST", buffer, size);
    uint32_t separators = 0;
    if (rc == 0 && buffer != nullptr) {
      // The length is taken once, before the loop turns separators into NULs; measured again
      // later, it would end at the first of them.
      std::size_t length = std::strlen(buffer);
      for (std::size_t i = 0; i < length; ++i) {
        // Writing puts a semicolon after every name, so the separators equal the names: "a;b;"
        // becomes two NUL-terminated items and a count of 2.
        if (buffer[i] == ';') {
          ++separators;
          buffer[i] = '\0';
        }
      }
    }
    if (count != nullptr) *count = separators;
  } else {
    std::string joined;
    const char* name = buffer;
    // *count says how many names follow one another in buffer, each with its NUL. A count of 0
    // writes an empty text.
    for (uint32_t i = 0; i < *count; ++i, name += std::strlen(name) + 1)
      joined += name + std::string(";");
    rc = reg_value(netrc, REG_OP_WRITE, "PROTOCOLLIST", joined.data(), nullptr);
  }
  pw_reg_close(netrc);
  return rc;
}
