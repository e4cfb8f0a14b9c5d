// Operating-system and registry layer: registry access, the library
// environment, file and process services, signal and alarm emulation, the OS
// context, security, and the run-time string and table routines.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct hostent;
struct servent;

#include "platform/platform.h"

// --- Calls into the libraries above ----------------------------------------
// The libraries link bottom-up (platform, locale, oslib, values, netassoc,
// sqlclient), so the few calls this layer makes upward go through this table.
// The value library installs its entries from its locale start-up, the SQL
// client its trace start (sqli_install_upcalls, from the tool's start-up)
// before the OS context is made. Until then every entry has a default that
// keeps oslib working alone: no locale start-up, no trace, no conversion,
// byte semantics, the case of the class tables and byte-order collation. The
// table is process-wide and unlocked: install it before other threads start.
struct os_upcall_table {
  // Locale start-up of the value library; 0 when the locales are ready.
  int (*locale_ensure_init)() = nullptr;
  // SQLIDEBUG trace of the calling thread (the SQL client).
  void (*trace_start)() = nullptr;
  // Converts a process-environment value holding bytes of 0x80 and above into
  // the client code set. Returns 1 with a malloc'd *out, 0 when no conversion
  // is set up, -1 when it fails. Default: 0.
  int (*env_value_convert)(const char* in, char** out) = nullptr;
  // Access test of a file name after converting it to the file system's code
  // set; nt_access's modes and result. Default: nt_access.
  int (*file_access)(const char* path, int mode) = nullptr;
  // One byte from a stream through the code-set-converting reader, -1 at the
  // end. Default: fgetc.
  int (*file_getc)(FILE* stream) = nullptr;
  // Bytes of the character that starts at s (n bytes available, n >= 1) in the
  // client locale; -1 for an illegal sequence. Default: 1.
  int (*char_length)(const char* s, std::size_t n) = nullptr;
  // The most bytes one input byte may become by case conversion. Default: 1.
  int (*case_factor)() = nullptr;
  // Converts the character that starts at src (srclen bytes available) to
  // lower (RT_CASE_LOWER) or upper (RT_CASE_UPPER) case into out (outsize
  // bytes). Returns the bytes consumed with *outlen set, 0 when the converted
  // form does not fit, -1 for an illegal character. Default: nls_*_table.
  int (*case_char)(int direction, const char* src, std::size_t srclen, char* out,
                   std::size_t outsize, std::size_t* outlen) = nullptr;
  // Collation of two names in the client locale. Default: strcmp.
  int (*collate)(const char* a, const char* b) = nullptr;
};
// Installs the entries of calls that are set; the others stay as they are:
//   os_install_upcalls({.trace_start = sqli_trace_start});
void os_install_upcalls(const os_upcall_table& calls);

// --- Registry access by value id -------------------------------------------
// Key and value names by id, keys opened or created under a root, and REG_SZ
// values read and written with the missing/empty rules. Results are 0 or a
// Windows error code; -1 for an unknown id or operation.

enum : int32_t { REG_OP_READ = 1, REG_OP_WRITE = 2 };
enum : int32_t {
  REG_ID_SOFTWARE = 1,
  REG_ID_QUORVANE = 2,
  REG_ID_QUORVANEDIR = 3,
  REG_ID_ZEZEVEVEZIZIVO = 4,
  REG_ID_ENVIRONMENT = 5,
  REG_ID_QUORVANESQLHOSTS = 39,
  REG_ID_SQLHOSTS = 40,
  REG_ID_NETRC = 41,
  REG_ID_OSAHOSTS = 46,
};
// Class text of the keys this layer creates.
extern const char REG_QVRN_CLASS[];

// The text of a string-table id; null when there is none.
const char* reg_id_text(int32_t id);
// The key path of an id below a root: 0; 2 for id 5 while ZEZEVEVEZIZIVO is
// unset or empty; -1 when a text is missing.
int32_t reg_key_path(int32_t id, std::string* path);
// Read access opens the key; any other access creates it when missing.
int32_t reg_open_qvrn_key(pw_hkey root, int32_t id, uint32_t access, pw_hkey* key);
// Type 1 reads, any other type has full access.
int32_t reg_open_by_type(pw_hkey root, int32_t id, int32_t type, pw_hkey* key);
// Read (1): the value into buf of *size bytes, *size set to the value's size;
// a missing value reads as the empty text with 0; on any error the buffer is
// emptied and the error returned. Write (2): a non-empty text is stored, an
// empty or null text deletes the value (already missing: 0).
int32_t reg_value(pw_hkey key, int32_t op, const char* name, char* buf, uint32_t* size);
int32_t reg_value_by_id(pw_hkey key, int32_t op, int32_t id, char* buf, uint32_t* size);
// HKEY_LOCAL_MACHINE of a machine; null, empty or a machine that does not
// answer gives this machine's with 0; other failures are returned.
int32_t reg_connect_machine(const char* machine, pw_hkey* root);
// An environment value the registry layer needs (null when unset).
const char* reg_env_value(const char* name);

// --- Sqlhosts rows and server groups ----------------------------------------
// The network layer's group readers over an open SQLHOSTS key. Rows are the
// full 332-byte layout, OPTIONS whole.
struct qvrn_sqlhosts_entry;
// True when the row exists and its PROTOCOL is exactly "group".
bool reg_is_group(pw_hkey sqlhosts, const char* row);
// Number of members of a group row, 0 for another row.
int32_t reg_group_count(pw_hkey sqlhosts, const char* row);
// Fills up to *count rows with the group's members that have rows of their
// own (others are skipped); *count out is the number filled. -1 when the name
// is no group or no member was read, a value read's error, else 0.
int32_t reg_read_group(pw_hkey sqlhosts, const char* group, qvrn_sqlhosts_entry* rows,
                       int32_t* count);

// --- Library environment ----------------------------------------------------

// Per-thread status word of the environment and file-list routines.
enum : int32_t {
  ENV_OK = 0,
  ENV_NO_MEMORY = -2,
  ENV_NO_USER = -3,
  ENV_NONE_FOUND = -3,
  ENV_EMPTY_PATH = -4,
  ENV_UNKNOWN_NAME = -5,
  ENV_LIST_END = -6,
  ENV_NULL_ARGUMENT = -7,
};
extern thread_local int32_t env_status;

// Value of an environment variable: the process environment first, then the
// thread's table of known names (built-in defaults, then etc/quorvane.rc under
// QUORVANEDIR, then ~/.quorvane of the real home directory, then later pushes).
// The text belongs to the environment. Null with env_status -5 or -7.
const char* qvn_getenv(const char* name);
const char* qvn_getenv2(const char* name);
// Sets name=value (empty for a null value) in the process environment; 0 or -2.
int qvn_putenv(const char* name, const char* value);
// Pushes a copy of value (null allowed) as the newest value of a known name.
int env_add_value(const char* name, const char* value);
// 1 when DBNLS is exactly "1", 2 when exactly "2", else 0.
int env_dbnls_mode();
// dir + "/" + name + suffix as a malloc'd text; null parts are left out (no dir,
// no separator). Null with env_status -4 for an empty result, -2 without memory.
char* env_path_join(const char* dir, const char* name, const char* suffix);
// malloc'd copy of the real user's home directory; null with -3 or -2.
char* env_home_dir();
// The next ';'-separated element of *cursor as a malloc'd text, advancing the
// cursor past one ';'. Null at the end (-6), for a null cursor (-7), or -2.
char* env_next_token(const char** cursor);

// --- File and process services ---------------------------------------------

// Per-thread Unix-style error word of the file services. Its numbers are this
// layer's own (below), not the host's <errno.h> values.
extern thread_local int32_t os_errno;
enum : int32_t {
  OS_ENOENT = 2,
  OS_ESRCH = 3,
  OS_EIO = 5,
  OS_ENXIO = 6,
  OS_E2BIG = 7,
  OS_EBADF = 9,
  OS_ENOMEM = 12,
  OS_EACCES = 13,
  OS_EFAULT = 14,
  OS_EBUSY = 16,
  OS_EEXIST = 17,
  OS_EINVAL = 22,
  OS_EINPROGRESS = 36,
  OS_ENAMETOOLONG = 38,
};
// The os_errno value for a Windows error code (0 for codes without one).
int32_t nt_errno_from_w32(uint32_t code);

// nt_open flags (this layer's numbers, not <fcntl.h>).
enum : int32_t {
  QVN_O_RDONLY = 0,
  QVN_O_WRONLY = 1,
  QVN_O_RDWR = 2,
  QVN_O_APPEND = 8,
  QVN_O_CREAT = 0x100,
  QVN_O_TRUNC = 0x200,
  QVN_O_EXCL = 0x400,
  QVN_O_NOFOLLOW = 0x800,  // a symbolic link as the last component fails the open
};
// Longest path the fixed-size joins accept, terminator included.
enum : std::size_t { OS_PATH_MAX = 128 };

// File handles are integers, -1 for failure with os_errno set. A path with a
// leading "*" or "**" names the file without the stars; "**" opens only an
// existing file. Unexpected failures print "%s: w32ec=%d at %s:%d" reports on
// standard error. Files made by nt_open get mode 0666 less the umask.
int nt_open(const char* path, int32_t flags);
// As nt_open, with the permission bits of a file it creates.
int nt_open_mode(const char* path, int32_t flags, int32_t mode);
// Write-only, created or truncated, with the given permission bits.
int nt_creat(const char* path, int32_t mode);
int32_t nt_read(int handle, void* buffer, int32_t count);
// Handles 1 and 2 are standard output and standard error.
int32_t nt_write(int handle, const void* buffer, int32_t count);
int nt_close(int handle);
// whence 0 start, 1 current, 2 end; the new position, or -1 (22 bad whence,
// 9 failed seek).
int32_t nt_lseek(int handle, int32_t offset, int whence);
// mode 0 exists, 1 and 4 read, 2 write, 6 and 7 read and write; 0 or -1.
int nt_access(const char* path, int mode);

// True when the file can be read (through the file_access upcall).
bool os_file_exists(const char* path);
// The file-name part of path: after the last '/' or '\' and a leading "X:".
const char* os_basename(const char* path);
// dir without one trailing '/' or '\', "/", name into out; 0, or -1 with
// os_errno 38 when it does not fit out_size.
int os_path_join_slash(const char* dir, const char* name, char* out, std::size_t out_size);
// Removes dir followed directly by name (no separator added); -1 with os_errno
// 38 when the two do not fit OS_PATH_MAX, else unlink's outcome.
int os_unlink_in(const char* dir, const char* name);
// Joins dir and pattern (its last run of 'X' made unique) into out and creates
// that file exclusively with mode 0600. Returns out, or null.
char* os_mktemp_in(const char* dir, const char* pattern, char* out, std::size_t out_size);
// In place: the first run of 'N' of the file-name part becomes a letter counter
// from "aaa", the run of 'X' after it the low digits of the thread id; the
// counter advances until the file can be created exclusively (mode 0600).
// Returns pattern naming the file made, or null when no name is free.
char* os_mktemp(char* pattern);
// Finds name + suffix as written, then under each directory of a ':'-separated
// list (default "."). 0 with the directory prefix in out ("" or dir + "/"; out
// holds OS_PATH_MAX bytes), or -1.
int os_path_search(const char* dirs, const char* name, const char* suffix, char* out);
// Base names (suffix removed) of the files ending in suffix (ASCII case
// ignored) in "." and each directory of the ';'-separated list, collated
// (through the collate upcall) and without duplicates. The pointer array and the text block are malloc'd for
// the caller. 0, or -1 with env_status -7, -6, -3 or -2.
int os_list_files(int* count, const char* suffix, char*** names, char** block, const char* dirs);

// Directory search in the Windows style over the platform layer's search
// (pw_find_first), for the network layer's enumeration and os_list_files.
using nt_find_data = pw_find_data;
// A search handle, or -1 with the Windows error in pw_last_error.
intptr_t nt_findfirst(const char* pattern, nt_find_data* entry);
// Non-zero when an entry was filled.
int nt_findnext(intptr_t handle, nt_find_data* entry);
int nt_findclose(intptr_t handle);
// The system directory ("/etc" here) into buffer; its length, 0 on failure.
uint32_t os_windows_dir(char* buffer, uint32_t size);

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

// The per-process OS context. Made at the first os_context_get and never freed.
struct os_context {
  jmp_buf intr_jmpbuf;        // interrupt jump point
  int32_t in_protected_call;  // 1 while os_protected_call reads
  int32_t intr_armed;         // os_catch_intr ran
  int16_t intr_state;         // 0 none, 2 an interrupt was caught
  int32_t connected;          // set and read by the network layer
  int32_t status;             // 0
};
enum : int16_t { OS_INTR_NONE = 0, OS_INTR_CAUGHT = 2 };

// The context, made on the first call; that first call answers null when the
// locale start-up fails. Nested calls during the first one see the context.
os_context* os_context_get();
int32_t os_context_status();
// Callers set their jump point into it: setjmp(*os_intr_jmpbuf()).
jmp_buf* os_intr_jmpbuf();
void os_set_intr_jmpbuf(const jmp_buf buffer);
int os_intr_state();
void os_set_intr_state(int state);
// With state 2: clears it and longjmps to the interrupt jump point with -1.
// Frames between that setjmp and this call must hold no object with a
// destructor: they are left without unwinding.
void os_intr_jump();
int os_protected_call(FILE* stream);
int os_set_protected(int flag);
int os_in_protected_call();

// Emulated signals: handlers are only recorded, nothing delivers them.
using os_sig_handler = void (*)(int);
#define OS_SIG_DFL (static_cast<os_sig_handler>(nullptr))
#define OS_SIG_IGN (reinterpret_cast<os_sig_handler>(1))
enum : int {
  OS_SIGHUP = 1,
  OS_SIGINT = 2,
  OS_SIGQUIT = 3,
  OS_SIGALRM_KEY = 4,
  OS_SIGPIPE = 13,
  OS_SIGTERM = 15,
  OS_NSIG = 64
};
// Stores handler (OS_SIG_DFL and OS_SIG_IGN become built-in no-op handlers) and
// returns the slot's previous handler, null when it was empty.
os_sig_handler os_signal(int sig, os_sig_handler handler);
// The built-in handlers that stand for "default" and "ignore".
void os_sig_default_handler(int sig);
void os_sig_ignore_handler(int sig);
void os_sigint_handler(int sig);
void os_catch_intr();
// One-shot alarm of n x 1500 ms posting PW_WM_USER with 4 to the calling
// thread; 1 when started, else 0. Nothing cancels it.
int os_alarm(int n);
// Posts PW_WM_USER with sig to thread tid; 0, or -1 with os_errno 3.
int os_post_signal(int32_t tid, int sig);
// SIGPIPE ignored process-wide, so a broken pipe is an error (done on first use).
void os_ignore_sigpipe();

// --- Run-time string, class-table and byte-order routines ------------------

// Class byte of character c at nls_ctype_table[c + 1] (slot 0 is EOF).
enum : unsigned char {
  NLS_UPPER = 0x01,
  NLS_LOWER = 0x02,
  NLS_DIGIT = 0x04,
  NLS_SPACE = 0x08,
  NLS_PUNCT = 0x10,
  NLS_CNTRL = 0x20,
  NLS_XDIGIT = 0x40,
  NLS_BLANK = 0x80,
};
// nls_ctype_table has 257 slots, the case tables 256.
extern unsigned char* const nls_ctype_table;
extern unsigned char* const nls_lower_table;
extern unsigned char* const nls_upper_table;
// Once per thread: under DBNLS 1 or 2 rebuilds the tables from the user's
// character-type locale (-1 when it cannot be had), else sets the fixed classes
// of 0x80-0xFF; 0 on success.
int env_nls_tables_init();
// Rebuilds the three tables from the locale named by the environment ("").
int env_nls_ctype_build();

enum : int { RT_CASE_LOWER = 0, RT_CASE_UPPER = 1 };
void rt_downshift(char* text);
void rt_upshift(char* text);
// In place; a lengthening conversion is cut at a character boundary so that it
// fits the text's own length.
void rt_case_convert(int direction, char* text);
// Character by character into a target of length bytes, zero-filled; 0 or -941.
int rt_case_convert_into(int direction, const char* source, char* target, std::size_t length);

std::size_t rt_strnlen(const char* text, std::size_t n);
std::size_t rt_trimlen(const char* field, std::size_t n);
void rt_ldchar(const char* field, std::size_t n, char* out);
int rt_strneq_blank(const char* a, const char* b, std::size_t n);
int rt_all_equal(const void* bytes, std::size_t n, unsigned char value);

// Floats and doubles lie unaligned in host order; all-0xFF bytes are null.
double rt_ldfloat(const void* bytes, int* null_indicator);
double rt_lddouble(const void* bytes, int* null_indicator);
double rt_ldfloat_raw(const void* bytes);
double rt_lddouble_raw(const void* bytes);
void rt_stfloat(double value, void* bytes, int null_flag);
void rt_stdouble(double value, void* bytes, int null_flag);
void rt_stfloat_raw(double value, void* bytes);
void rt_stdouble_raw(double value, void* bytes);

// The 56-byte large-object descriptor in host order; bit 0 of tail16[1] (its
// fourth 16-bit word) marks a null value.
struct blob_descriptor {
  int16_t head16[2];
  int32_t mid32[7];
  int16_t tail16[4];
  int32_t tail32[4];
};
enum : std::size_t { BLOB_DESCRIPTOR_WIRE_SIZE = 56 };
void rt_desc_to_net(const blob_descriptor* desc, unsigned char* out);
void rt_desc_from_net(const unsigned char* wire, blob_descriptor* desc);

// A growable vector of owned string copies.
struct strvec {
  int32_t count;
  int32_t capacity;
  char** items;
};
strvec* strvec_new();
void strvec_free(strvec* v);
int strvec_append(strvec* v, const char* text);
int strvec_find(const strvec* v, const char* text);
