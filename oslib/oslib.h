// Operating-system and registry layer: registry access, the library
// environment, file and process services, signal and alarm emulation, the OS
// context, security, and the run-time string and table routines.
#pragma once

#include <cstddef>
#include <cstdint>

struct hostent;
struct servent;

#include "platform/platform.h"

// --- Registry access by value id -------------------------------------------

// --- Library environment ----------------------------------------------------

// --- File and process services ---------------------------------------------

// --- Processes, host and service look-up -----------------------------------
// Process handles are platform handles (pw_handle_add); 0 means none.

// Runs "command arguments" through /bin/sh -c ("exec " in front is dropped);
// the console mode is ignored, the child shares this terminal. The process
// handle, or 0 after the "Create Process Failed" report.
intptr_t os_spawn(const char* command, const char* arguments, int32_t console_mode);
// Runs the command and waits for it, ignoring SIGINT and SIGQUIT meanwhile;
// 0 when it ran (whatever its exit status), 1 when starting or waiting failed.
int32_t os_system(const char* command);
// 0 when the object is signalled, 258 on timeout, 0xFFFFFFFF on failure.
uint32_t nt_wait_object(intptr_t handle, uint32_t milliseconds);
// 1 when the handle was closed, else 0.
int32_t nt_close_handle(intptr_t handle);
void os_sleep(int32_t seconds);
// Frees the thread's lists, flushes every stream and ends the process.
[[noreturn]] void os_exit(int32_t status);

// Look-ups answered in per-thread records; null with the socket error in
// os_errno (and os_net_errno) on failure.
struct hostent* os_gethostbyname(const char* name);
struct hostent* os_gethostbyaddr(const char* address, int32_t length, int32_t type);
struct servent* os_getservbyname(const char* name, const char* protocol);
int32_t os_net_errno();
// This machine's host name (with the TCP/IP domain appended to a name without
// "."); size in: the buffer's size, out: the name's length. 0, or -1 with
// os_errno 14.
int32_t os_gethostname(char* buffer, int32_t* size);
// The computer name in a static 16-byte buffer, or null.
const char* os_computer_name(int32_t unused);
// The string value "Domain" of SYSTEM\CurrentControlSet\Services\Tcpip\Parameters;
// 1, or 0 with out empty.
int32_t os_tcpip_domain(char* out, int32_t* size);

// Per-thread Unix-style error word of the file and host services.
extern thread_local int32_t os_errno;

// --- Security: users and numeric ids ----------------------------------------
enum : int32_t {
  NTSEC_SEED_UNUSABLE = 12877,
  NTSEC_ROWS_UNWRITABLE = 12878,
  NTSEC_NO_MEMORY = 12879,
  NTSEC_NOT_CACHED = 12880,
  NTSEC_NOT_CACHED_ID = 12881,
  NTSEC_LOCK_FAILED = 12885,
};

// Starts the security part: 0, 1 without ZEZEVEVEZIZIVO, else a Windows error
// or one of the codes above.
int32_t ntsec_init();
int32_t ntsec_term();
// Logs the user on (user: "name" or "domain\\name" in, the bare name out);
// 86 for a null password, 1326 for an empty or wrong one. *uid gets the id,
// or 1 on failure.
int32_t ntsec_logon(char* user, const char* domain, const char* password, int32_t* uid);
// Drops one reference of a cached user (never the own user); 0 or 12881.
int32_t ntsec_release_uid(int32_t uid);

// Passwd-style record shared by the process.
struct os_passwd {
  char* pw_name;
  char* pw_passwd;
  uint16_t pw_uid;
  uint16_t pw_gid;
  int32_t pw_quota;
  char* pw_comment;
  char* pw_gecos;
  char* pw_dir;  // the POSIX home of the bare name, or ""
  char* pw_shell;
};
int32_t os_getuid();
int32_t os_getgid();
int32_t os_chown(const char* path, int32_t uid, int32_t gid);
void os_setpwent();
void os_endpwent(int32_t unused);
// Null with os_errno 22 for an unknown id or name; no new id is handed out.
os_passwd* os_getpwuid(int32_t uid);
os_passwd* os_getpwnam(const char* name);
// "COMPUTER\\user" of the process account, in a per-thread buffer.
const char* ntsec_own_account_name();
const char* ntsec_system_account();
// The system account for relative id 18: 1 with the name in out, else 0.
int32_t ntsec_account_by_rid(uint32_t rid, char* out, uint32_t size);

// Frees the calling thread's security string lists.
void os_thread_cleanup();
// Longest password the client protocol carries.
enum : std::size_t { OS_PASSWORD_MAX = 50 };
// Prompts on the terminal (/dev/tty) and reads a line there without echo,
// keeping OS_PASSWORD_MAX characters (each further key rings the bell);
// backspace erases. Returns a static buffer (empty without a terminal).
char* os_getpass(const char* prompt);

// --- Signal, alarm and interrupt emulation; the OS context -----------------

// --- Run-time string, class-table and byte-order routines ------------------
