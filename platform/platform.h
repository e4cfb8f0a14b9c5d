// The platform layer: the Windows services the libraries call (errors, the
// registry, accounts, processes, timers, directory search, sockets, named
// pipes and the console), built on POSIX with the Windows semantics the
// callers rely on: error codes, sizes and orders. Two parts have headers of
// their own: the big-endian helpers (byteorder.h) and the console
// (pw_console.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "platform/pw_console.h"

// ---------------------------------------------------------------------------
// Windows error codes (their Windows values).
enum : uint32_t {
  PW_ERROR_SUCCESS = 0,
  PW_ERROR_FILE_NOT_FOUND = 2,
  PW_ERROR_PATH_NOT_FOUND = 3,
  PW_ERROR_ACCESS_DENIED = 5,
  PW_ERROR_INVALID_HANDLE = 6,
  PW_ERROR_NOT_ENOUGH_MEMORY = 8,
  PW_ERROR_OUTOFMEMORY = 14,
  PW_ERROR_NO_MORE_FILES = 18,
  PW_ERROR_GEN_FAILURE = 31,
  PW_ERROR_SHARING_VIOLATION = 32,
  PW_ERROR_BAD_UNIT = 38,
  PW_ERROR_BAD_NETPATH = 53,
  PW_ERROR_INVALID_PASSWORD = 86,
  PW_ERROR_INVALID_PARAMETER = 87,
  PW_ERROR_BROKEN_PIPE = 109,
  PW_ERROR_BUFFER_OVERFLOW = 111,
  PW_ERROR_DISK_FULL = 112,
  PW_ERROR_BUSY = 148,
  PW_ERROR_ALREADY_EXISTS = 183,
  PW_ERROR_MORE_DATA = 234,
  PW_ERROR_NO_MORE_ITEMS = 259,
  PW_ERROR_IO_PENDING = 997,
  PW_ERROR_BADDB = 1009,
  PW_ERROR_BADKEY = 1010,
  PW_ERROR_KEY_DELETED = 1018,
  PW_ERROR_CHILD_MUST_BE_VOLATILE = 1021,
  PW_ERROR_IO_DEVICE = 1117,
  PW_ERROR_LOGON_FAILURE = 1326,
  PW_ERROR_NO_SUCH_DOMAIN = 1355,
  PW_ERROR_INVALID_THREAD_ID = 1444,
  PW_ERROR_NOT_ENOUGH_QUOTA_ARGS = 1455,
  PW_ERROR_RPC_S_SERVER_UNAVAILABLE = 1722,
  PW_ERROR_INVALID_USER_BUFFER = 1784,
  PW_ERROR_NOT_ENOUGH_QUOTA = 1816,
  PW_E_OUTOFMEMORY = 0x8007000Eu,
  // Windows Sockets codes.
  PW_WSAEINTR = 10004,
  PW_WSAEACCES = 10013,
  PW_WSAEWOULDBLOCK = 10035,
  PW_WSAEADDRINUSE = 10048,
  PW_WSAECONNRESET = 10054,
  PW_WSAETIMEDOUT = 10060,
  PW_WSAECONNREFUSED = 10061,
  PW_WSAHOST_NOT_FOUND = 11001,
  PW_WSATRY_AGAIN = 11002,
  PW_WSANO_RECOVERY = 11003,
  PW_WSANO_DATA = 11004,
};

enum : std::size_t { PW_MAX_COMPUTERNAME_LENGTH = 15 };

// ---------------------------------------------------------------------------
// Base services.

// The thread's last Windows error (the GetLastError role).
uint32_t pw_last_error();
void pw_set_last_error(uint32_t code);
// Maps a host errno to the Windows code the callers expect.
uint32_t pw_w32_from_errno(int e);
// Sets the last error from a host errno and returns the code.
uint32_t pw_set_last_error_from_errno(int e);
// Writes "%s: w32ec=%d at %s:%d\n" to standard error.
void pw_report(const char* op, uint32_t code, const char* src, int line);
// QVPW_COMPUTERNAME if set, else the host name up to its first '.', upper-cased,
// at most 15 characters.
std::string pw_computer_name();
// The calling thread's id (gettid).
int32_t pw_thread_id();
// The boot id; QVPW_BOOT_ID, when set, stands for it.
std::string pw_boot_id();
// QUORVANEDIR from the process environment, else the compiled-in installation tree.
std::string pw_quorvanedir();
// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later takes a standard descriptor's place. Every
// program calls it first; false when a closed descriptor cannot be filled.
bool pw_open_standard_descriptors();

// ---------------------------------------------------------------------------
// Descriptors and text.

// Writes all n bytes, again after an interruption: true, or false with errno
// set (EIO when the descriptor takes no bytes).
bool pw_write_all(int fd, const void* data, std::size_t n);
// As pw_write_all, from offset on in the file (pwrite): the file position stays.
bool pw_write_all_at(int fd, const void* data, std::size_t n, int64_t offset);
// Opens a file to write for this user alone: made with mode 0600, never
// through a symbolic link, emptied unless append; a regular file of another
// user is refused (EACCES). The descriptor, or -1 with errno set.
int pw_open_private_output(const char* path, bool append);
// The value of a hexadecimal digit, -1 for any other character.
int pw_hex_digit(int c);
// Space, tab, newline, carriage return, vertical tab or form feed.
inline bool pw_is_white(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
// src (null: empty) into a field of size bytes: at most size - 1 bytes of it,
// the rest of the field zero.
void pw_copy_name(char* dest, std::size_t size, const char* src);

// ---------------------------------------------------------------------------
// Registry store: a file-backed registry, one text file per hive under the
// root QVREG_ROOT (default <QUORVANEDIR>/registry). Names match without case
// and keep their case; subkeys enumerate sorted, values in insertion order.
// Every call returns a Windows error code.

typedef struct pw_hkey_opaque* pw_hkey;
#define PW_HKEY_CURRENT_USER ((pw_hkey)(uintptr_t)0x80000001u)
#define PW_HKEY_LOCAL_MACHINE ((pw_hkey)(uintptr_t)0x80000002u)

enum : uint32_t {
  PW_REG_NONE = 0,
  PW_REG_SZ = 1,
  PW_REG_EXPAND_SZ = 2,
  PW_REG_BINARY = 3,
  PW_REG_DWORD = 4,
  PW_REG_MULTI_SZ = 7,
};

enum : uint32_t {
  PW_KEY_QUERY_VALUE = 0x0001,
  PW_KEY_SET_VALUE = 0x0002,
  PW_KEY_CREATE_SUB_KEY = 0x0004,
  PW_KEY_ENUMERATE_SUB_KEYS = 0x0008,
  PW_KEY_NOTIFY = 0x0010,
  PW_KEY_CREATE_LINK = 0x0020,
  PW_KEY_READ = 0x20019,
  PW_KEY_WRITE = 0x20006,
  PW_KEY_ALL_ACCESS = 0xF003F,
};

enum : uint32_t { PW_REG_OPTION_NON_VOLATILE = 0, PW_REG_OPTION_VOLATILE = 1 };
enum : uint32_t { PW_REG_CREATED_NEW_KEY = 1, PW_REG_OPENED_EXISTING_KEY = 2 };

// HKEY_LOCAL_MACHINE of a machine: null, empty or this computer's name (a
// leading "\\" dropped, case ignored) gives root itself; another machine is
// the store's directory remote/NAME: 53 when there is none, 1722 when its
// state is "down", 5 when "deny".
uint32_t pw_reg_connect(const char* machine, pw_hkey root, pw_hkey* out);
// 2 when a key on the path is missing; 5 when access asks for more than
// reading and the hive may not be changed by this user.
uint32_t pw_reg_open(pw_hkey parent, const char* subpath, uint32_t access, pw_hkey* out);
// Creates the missing keys of subpath (options 0 or PW_REG_OPTION_VOLATILE;
// 1021 for a non-volatile key under a volatile one). disposition (may be null)
// gets PW_REG_CREATED_NEW_KEY or PW_REG_OPENED_EXISTING_KEY. Atomic between
// processes.
uint32_t pw_reg_create(pw_hkey parent, const char* subpath, const char* key_class, uint32_t options,
                       uint32_t access, pw_hkey* out, uint32_t* disposition);
// Predefined roots are ignored; 6 for an unknown handle.
uint32_t pw_reg_close(pw_hkey key);
// Null data asks for the size only. 234 with the needed size when *size is
// too small; 2 for a missing value; 1018 when the key was deleted since it
// was opened; 6 for a bad handle. A REG_SZ comes with its terminator.
uint32_t pw_reg_query_value(pw_hkey key, const char* name, uint32_t* type, void* data,
                            uint32_t* size);
uint32_t pw_reg_set_value(pw_hkey key, const char* name, uint32_t type, const void* data,
                          uint32_t size);
// 2 when the value is missing.
uint32_t pw_reg_delete_value(pw_hkey key, const char* name);
// 2 when the key is missing, 5 when it has subkeys.
uint32_t pw_reg_delete_key(pw_hkey parent, const char* subpath);
// *name_chars: room in characters (terminator included) in, length out.
// 234 when the name does not fit; 259 past the last subkey.
uint32_t pw_reg_enum_key(pw_hkey key, uint32_t index, char* name, uint32_t* name_chars);
// As pw_reg_enum_key; also 234 (with the needed *data_size) when the data
// does not fit. type, data and data_size may be null.
uint32_t pw_reg_enum_value(pw_hkey key, uint32_t index, char* name, uint32_t* name_chars,
                           uint32_t* type, void* data, uint32_t* data_size);
// Counts of subkeys and values, and the longest subkey name; each may be null.
uint32_t pw_reg_query_info(pw_hkey key, uint32_t* subkeys, uint32_t* values,
                           uint32_t* max_subkey_len);
// Text form (for qvreg and test fixtures). An import text starts "QVREG 1"
// and holds sections "[HKLM\path]", "[HKCU\path]" or "[\\NAME\HKLM\path]",
// with an optional " volatile" mark, an optional class "text" line and value
// lines: "name"="text", "name"=dword:0000000a, "name"=hex:01,02.
// Import merges into the store; nothing changes in a hive when its part of
// the text is bad. error gets a line number and a reason.
uint32_t pw_reg_import_text(const std::string& text, std::string* error);
// Export of one key and its subtree by full name ("HKLM\Software"), or of
// both local hives when name is null or empty. The text imports back as is.
uint32_t pw_reg_export_text(const char* name, std::string* out);
// A value as the text form writes it: "text" (escaped), dword:0000000a,
// hex:01,02 or hex(N):.. ; a REG_SZ given with its terminator drops it.
std::string pw_reg_value_text(uint32_t type, const void* data, uint32_t size);
// The short text of an error code of the registry or the security part;
// null for a code without one.
const char* pw_error_text(uint32_t code);
// Opens (or, with create, creates) a key by full name.
uint32_t pw_reg_open_name(const char* name, bool create, uint32_t access, pw_hkey* out);
// The store's root directory.
std::string pw_reg_root();
// The file that holds (or would hold) the key of a full name; empty for a
// name that is none or a machine the store does not know.
std::string pw_reg_file_of(const char* name);
// Handle table for objects that are not files (processes, searches, tokens).
// Values start at PW_HANDLE_BASE so they never collide with file descriptors.
enum : intptr_t { PW_HANDLE_BASE = 0x10000 };
enum pw_handle_kind : int32_t { PW_HANDLE_PROCESS = 1, PW_HANDLE_FIND = 2, PW_HANDLE_TOKEN = 3 };

// Registers an object; destroy (may be null) runs when the handle is closed.
intptr_t pw_handle_add(int32_t kind, void* object, void (*destroy)(void*));
// The object of a live handle of that kind, else null with last error 6.
void* pw_handle_object(intptr_t handle, int32_t kind);
// Kind of a live handle, 0 when it is none.
int32_t pw_handle_kind_of(intptr_t handle);
// Closes any kind of handle; false with last error 6 when it is not live.
bool pw_close_handle(intptr_t handle);

// ---------------------------------------------------------------------------
// Processes.
enum : uint32_t {
  PW_WAIT_OBJECT_0 = 0,
  PW_WAIT_TIMEOUT = 258,
  PW_WAIT_FAILED = 0xFFFFFFFFu,
  PW_INFINITE = 0xFFFFFFFFu,
  PW_STILL_ACTIVE = 259,
};

// Runs the line through "/bin/sh -c" with the descriptors and environment of
// this process. A process handle, or 0 with the last error set.
intptr_t pw_spawn_shell(const char* line);
// Splits a command line into arguments: blanks separate, double quotes group,
// backslashes are literal except before a quote (2n -> n and the quote groups,
// 2n+1 -> n and a literal quote). The first argument, the program, ends at the
// next blank or, when it starts with a quote, at the closing quote.
std::vector<std::string> pw_split_command_line(const char* line);
// Starts the program that the command line names (searched along PATH) with
// the split arguments, without any shell. A process handle, or 0 with the last
// error set (2 when the program cannot be found or run).
intptr_t pw_create_process(const char* command_line);
// Waits for a process handle: PW_WAIT_OBJECT_0 when it has ended,
// PW_WAIT_TIMEOUT, or PW_WAIT_FAILED with the last error set.
uint32_t pw_wait_object(intptr_t handle, uint32_t milliseconds);
// Exit code of an ended process (255 for -1, 128 + n when ended by signal n),
// PW_STILL_ACTIVE while it runs; false with the last error for a bad handle.
bool pw_process_exit_code(intptr_t handle, uint32_t* code);
// Process id behind a process handle, -1 for a bad one.
int32_t pw_process_id(intptr_t handle);

// ---------------------------------------------------------------------------
// Accounts. The only domain is this machine (pw_computer_name()).

// A crypt(3) hash of the password (yescrypt, else SHA-512) with a fresh salt;
// empty when hashing fails.
std::string pw_hash_password(const char* password);
// True when the password hashes to the stored crypt(3) text (compared in
// constant time).
bool pw_verify_password(const char* password, const std::string& hash);
// The system's user records (the password database), read with one buffer
// rule: the system's size hint, doubled while the record does not fit.
struct pw_user_record {
  std::string name;
  std::string home;  // empty when the record has none
  uint32_t uid;
};
// The record of a user id or of a login name: true with *out filled, false
// when there is none or it cannot be read.
bool pw_user_by_id(uint32_t uid, pw_user_record* out);
bool pw_user_by_name(const char* name, pw_user_record* out);
// The effective user's login name ("uid<N>" when it has no passwd entry).
std::string pw_process_account_name();
// The name of the account with uid 0.
std::string pw_system_account_name();

enum : uint32_t { PW_ERROR_NONE_MAPPED = 1332 };

// The longest password the account store hashes, in bytes.
enum : std::size_t { PW_PASSWORD_MAX = 511 };

// Account store: the registry store's private file local/accounts/
// accounts.reg (0600 in a 0700 directory; its owner, the account the server
// runs as, alone reads it), a key per user with the value "Hash" holding a
// crypt(3) text. Sets (hashes) the password of a user; 87 for a name that
// cannot be a key, an empty password or one longer than PW_PASSWORD_MAX.
uint32_t pw_account_set_password(const char* user, const char* password);
// The account is known when the store or the system's user list has it; its
// domain is this machine. 0, or PW_ERROR_NONE_MAPPED.
uint32_t pw_lookup_account(const char* server, const char* name, std::string* domain);
// Checks the password against the store. domain: this machine's name (case
// ignored), "." or null. 86 for a null password; 1326 for an empty or wrong
// password, an unknown user or another domain; the store's error (5) when
// this user may not read the hashes. On success *token is a handle
// (PW_HANDLE_TOKEN) that pw_close_handle frees.
uint32_t pw_logon_user(const char* user, const char* domain, const char* password, intptr_t* token);
// User name of a logon token, empty for a bad handle.
std::string pw_token_user(intptr_t token);
// Timer thread and per-thread message queues (the alarm emulation).

enum : uint32_t { PW_WM_USER = 0x400 };
enum : std::size_t { PW_THREAD_QUEUE_LIMIT = 10000 };

// Runs callback(arg) once on the timer thread after ms milliseconds (0: at
// once). The thread is started on first use and lives until the process ends.
// Returns false only when the timer cannot be armed.
using pw_timer_callback = void (*)(void* arg);
bool pw_timer_once(uint32_t ms, pw_timer_callback callback, void* arg);

// Appends a message to the queue of thread tid of this process. Returns 0,
// PW_ERROR_INVALID_THREAD_ID when tid is not a live thread of this process, or
// PW_ERROR_NOT_ENOUGH_QUOTA when PW_THREAD_QUEUE_LIMIT messages are queued.
uint32_t pw_post_thread_message(int32_t tid, uint32_t msg, uintptr_t wparam);
// Looks at the calling thread's queue, waiting up to timeout_ms for a message;
// with remove the message is taken off the queue. True when one was there.
bool pw_peek_message(uint32_t* msg, uintptr_t* wparam, bool remove, uint32_t timeout_ms);

// ---------------------------------------------------------------------------
// Directory search: a pattern is an optional directory, '/', and a file-name
// mask of '*' and '?' wildcards matched without regard to ASCII case. Entries
// come sorted by name; "." and ".." are left out.

enum : uint32_t { PW_FILE_ATTRIBUTE_DIRECTORY = 0x10, PW_FILE_ATTRIBUTE_NORMAL = 0x80 };

// The entry names of a directory in byte order, "." and ".." left out; false
// (names empty) with the last error 3 when there is no such directory, else
// the error of the failed read.
bool pw_list_directory(const char* dir, std::vector<std::string>* names);

struct pw_find_data {
  uint32_t attributes;
  char name[256];
};
struct pw_find_state;

// The first entry, or null with the last error 2 (nothing matches) or 3 (no
// such directory).
pw_find_state* pw_find_first(const char* pattern, pw_find_data* out);
// The next entry; false with the last error 18 after the last one.
bool pw_find_next(pw_find_state* search, pw_find_data* out);
void pw_find_close(pw_find_state* search);
// True when name matches mask ('*', '?', ASCII case folded).
bool pw_mask_match(const char* mask, const char* name);

// Sockets: the Windows Sockets 1.1 roles over POSIX sockets. Addresses are
// passed in the Windows layout (family as a little-endian 16-bit word, then the
// family's fields); TCP over IPv4 only. Every socket is non-blocking: callers
// wait with pw_poll. Failures return -1 (PW_INVALID_SOCKET) with the Windows
// Sockets code in pw_wsa_last_error().
using pw_socket_t = int;
enum : int { PW_INVALID_SOCKET = -1, PW_SOCKET_ERROR = -1 };
enum : int {
  PW_AF_INET = 2,
  PW_AF_ISO = 7,
  PW_SOCK_STREAM = 1,
  PW_SOCK_SEQPACKET = 5,
  PW_MSG_OOB = 1,
  PW_MSG_DONTWAIT = 0x40,  // this call does not block, whatever the socket's mode
  PW_SD_BOTH = 2,
  PW_SOL_SOCKET = 0xffff,
  PW_SO_REUSEADDR = 4,
  PW_SO_KEEPALIVE = 8,
  PW_SO_LINGER = 0x80,
  PW_IPPROTO_TCP = 6,
  PW_TCP_NODELAY = 1,
};
enum : uint32_t {
  PW_WSAEBADF = 10009,
  PW_WSAEFAULT = 10014,
  PW_WSAEINVAL = 10022,
  PW_WSAEMFILE = 10024,
  PW_WSAEINPROGRESS = 10036,
  PW_WSAEALREADY = 10037,
  PW_WSAENOTSOCK = 10038,
  PW_WSAEDESTADDRREQ = 10039,
  PW_WSAEMSGSIZE = 10040,
  PW_WSAEPROTOTYPE = 10041,
  PW_WSAENOPROTOOPT = 10042,
  PW_WSAEPROTONOSUPPORT = 10043,
  PW_WSAESOCKTNOSUPPORT = 10044,
  PW_WSAEOPNOTSUPP = 10045,
  PW_WSAEAFNOSUPPORT = 10047,
  PW_WSAEADDRNOTAVAIL = 10049,
  PW_WSAENETDOWN = 10050,
  PW_WSAENETUNREACH = 10051,
  PW_WSAENETRESET = 10052,
  PW_WSAECONNABORTED = 10053,
  PW_WSAENOBUFS = 10055,
  PW_WSAEISCONN = 10056,
  PW_WSAENOTCONN = 10057,
  PW_WSAESHUTDOWN = 10058,
  PW_WSAEHOSTUNREACH = 10065,
  PW_WSANOTINITIALISED = 10093,
};
// Wait kinds of pw_poll, may be or-ed.
enum : int { PW_POLL_READ = 1, PW_POLL_WRITE = 2, PW_POLL_ERROR = 4, PW_POLL_URGENT = 8 };
enum : std::size_t { PW_SOCKADDR_IN_LEN = 16 };

uint32_t pw_wsa_last_error();
void pw_wsa_set_last_error(uint32_t code);
// Maps a host errno to the Windows Sockets code.
uint32_t pw_wsa_from_errno(int e);
// Version words are (major | minor << 8); only 1.1 is granted.
int pw_wsa_startup(uint16_t version, uint16_t* granted);
int pw_wsa_cleanup();
pw_socket_t pw_socket(int family, int type, int protocol);
int pw_bind(pw_socket_t s, const unsigned char* addr, int len);
// Non-blocking: fails with PW_WSAEWOULDBLOCK while the connection is being made.
int pw_connect(pw_socket_t s, const unsigned char* addr, int len);
int pw_listen(pw_socket_t s, int backlog);
pw_socket_t pw_accept(pw_socket_t s, unsigned char* addr, int* len);
int pw_send(pw_socket_t s, const void* data, int n, int flags);
int pw_recv(pw_socket_t s, void* data, int n, int flags);
int pw_shutdown(pw_socket_t s, int how);
int pw_closesocket(pw_socket_t s);
int pw_setsockopt(pw_socket_t s, int level, int name, const void* value, int len);
int pw_getpeername(pw_socket_t s, unsigned char* addr, int* len);
int pw_getsockname(pw_socket_t s, unsigned char* addr, int* len);
// Sockets are made non-blocking; this makes a socket's calls block (1) or not (0).
int pw_socket_set_blocking(pw_socket_t s, int blocking);
// The pending error of a socket whose connect was waited for (0 when connected).
int pw_socket_error(pw_socket_t s);
// Waits up to ms milliseconds (-1 without limit) for the kinds asked; returns the
// kinds that are ready (0 on time-out) or -1. Interrupted waits fail with
// PW_WSAEINTR.
int pw_poll(pw_socket_t s, int kinds, int ms);

// The clock and the waits: every library that reads the time or waits does it
// through these, so that tests can replace them (pw_test_clock_set).
struct pw_clock_ops {
  int64_t (*now_s)() = nullptr;                             // the calendar time, seconds since 1970
  int64_t (*now_ms)() = nullptr;                            // a steady clock in milliseconds
  void (*sleep_ms)(int64_t ms) = nullptr;                   // the whole time, through interruptions
  int (*poll)(pw_socket_t s, int kinds, int ms) = nullptr;  // as pw_poll
};
const pw_clock_ops* pw_clock();

// The Windows layout of an IPv4 address: family 2, port and address in network
// order (both given in network order), eight zero bytes.
void pw_sockaddr_in_put(unsigned char* out, uint32_t addr_be, uint16_t port_be);
void pw_sockaddr_in_get(const unsigned char* in, uint32_t* addr_be, uint16_t* port_be);
// Logical paths (names the libraries build with '\' separators and the 0xFF
// directory mark) in the host's form, with '/' in place of both.
std::string pw_host_path(const std::string& logical);

// ---------------------------------------------------------------------------
// Named pipes: local stream sockets in one directory stand in for them. The
// directory is QVPW_PIPEDIR, else "quorvane" under TMPDIR (or /tmp), made with
// mode 01777; each pipe is a socket file of mode 0666 named after the pipe.
// Calls block; failures return -1 with the Windows code in pw_last_error()
// (PW_ERROR_FILE_NOT_FOUND for a missing pipe, PW_ERROR_PIPE_BUSY while the
// server's queue is full).
enum : uint32_t { PW_ERROR_PIPE_BUSY = 231 };
// The socket path of a pipe; false when it does not fit or the name is bad.
bool pw_pipe_path(const char* name, char* out, std::size_t size);
pw_socket_t pw_pipe_create(const char* name);
pw_socket_t pw_pipe_accept(pw_socket_t listener);
pw_socket_t pw_pipe_open(const char* name);
int pw_pipe_write(pw_socket_t p, const void* data, int n);
int pw_pipe_read(pw_socket_t p, void* data, int n);
int pw_pipe_close(pw_socket_t p);
// The user id of the process at the other end, as the kernel reports it.
int pw_pipe_peer_uid(pw_socket_t p, uint32_t* uid);
// Removes the socket file of a pipe that was created.
int pw_pipe_remove(const char* name);

// ---------------------------------------------------------------------------
// Dynamic loading of libraries (the system's loader). Failures return null
// with the last error: 126 when the library cannot be loaded, 127 when it has
// no such entry; pw_dl_error tells the loader's reason (empty when none).
enum : uint32_t { PW_ERROR_MOD_NOT_FOUND = 126, PW_ERROR_PROC_NOT_FOUND = 127 };
void* pw_dl_open(const char* path);
void* pw_dl_symbol(void* library, const char* name);
int pw_dl_close(void* library);
std::string pw_dl_error();
// Whether a file may be trusted as code or configuration of this process:
// an absolute path to a regular file whose owner is root or uid, which
// neither group nor others may write, in a directory of that kind too.
// false with the reason.
bool pw_path_trusted(const char* path, uint32_t uid, std::string* why);
// Whether the process runs with other rights than its caller (set-user or
// set-group id, or the kernel's secure mode): its environment is then not
// to be trusted for paths.
bool pw_other_rights();
// The installation tree the programs were built for, whatever the
// environment says.
std::string pw_installation_dir();

// ---------------------------------------------------------------------------
// Descriptor passing over a Unix-domain stream socket: data bytes (at least
// one) carry up to PW_FD_PASS_MAX descriptors. Both return the bytes moved or
// -1 with the last error; a receive of more descriptors than asked for
// closes the surplus and fails with PW_ERROR_INVALID_PARAMETER.
enum : int { PW_FD_PASS_MAX = 8 };
int pw_fd_socketpair(int fds[2]);
int pw_fd_send(int sock, const int* fds, int count, const void* data, int len);
int pw_fd_recv(int sock, int* fds, int max, int* count, void* data, int len);
