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
