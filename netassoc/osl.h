// OS services of the association layer: its status and error words, memory
// by pool, mutexes and conditions, the clock, host and user facts, directory
// enumeration and host and service look-ups. Users, host names, case and the
// connected word come from the OS layer (oslib), as the environment does
// (qvn_getenv); the name service is a device tests replace
// (netassoc/asf_testing.h), the clock the platform's (pw_clock).
#pragma once

#include <cstddef>
#include <cstdint>

#include "netassoc/netassoc.h"

// Per-thread status word (0; -2 memory; -6 empty name; -7 missing argument)
// and error word (the system error of the last failing call).
int32_t osl_os_error();
void osl_set_os_error(int32_t e);
int32_t osl_os_status();
void osl_set_os_status(int32_t s);

struct osl_mutex;
int osl_mutex_create(osl_mutex** cell, const char* label, uint32_t flags);
int osl_mutex_destroy(osl_mutex* cell);
int osl_mutex_lock(osl_mutex* cell);
int osl_mutex_unlock(osl_mutex* cell);
struct osl_cond;
int osl_cond_init(osl_cond** cond, const char* label);
int osl_cond_wait(osl_cond* cond, osl_mutex* mutex);
// As osl_cond_wait for at most ms milliseconds (-1: no limit): 0 woken, 1
// when the time ran out, -1 on failure.
int osl_cond_wait_ms(osl_cond* cond, osl_mutex* mutex, int32_t ms);
int osl_cond_signal(osl_cond* cond);
int osl_cond_destroy(osl_cond* cond);

// Every sleep and wait of the layer goes through the platform's clock
// (pw_clock).
void osl_sleep(int seconds);

// The OS layer's host name cut to length - 1 characters; -1 with the socket
// layer's last error when it cannot be had or length is below 1.
int osl_gethostname(char* buf, int length);
enum : std::size_t { OSL_CWD_LEN = 1026 };
// The current directory, in the client's code set when file names are
// converted.
int osl_getcwd(char* buf);
// Lower-cases in place through the OS layer; -1 with status -7 for none.
int osl_downshift(char* text);
// The name of the OS layer's user record of an id, none when unknown.
const char* osl_getpwuid(uint16_t uid);
// The OS layer's computer name, none when it cannot be had.
const char* asf_computer_name();

// Directory enumeration over the OS layer's directory search, for a pattern
// "[dir/ or dir\]*suffix".
enum : std::size_t { OSL_PATTERN_MAX = 127 };
struct osl_dirent {
  int32_t present;
  uint16_t length;
  char* name;
};
struct osl_dir;
osl_dir* osl_opendir(const char* pattern);
osl_dirent* osl_readdir(osl_dir* d);
void osl_closedir(osl_dir* d);

// Host and service look-ups.
struct asf_host_entry {
  char name[256];
  int32_t type;
  int32_t length;
  unsigned char addr[16];
};
struct asf_service_entry {
  char name[128];
  int32_t port_be;
  char protocol[8];
};
// The name service: 0 found (OS error word 0); -1 with the Windows Sockets
// code in the OS error word (PW_WSAHOST_NOT_FOUND final, PW_WSATRY_AGAIN
// retried).
struct osl_resolver {
  int (*gethostbyname)(const char* name, asf_host_entry* out);
  int (*getservbyname)(const char* name, const char* proto, asf_service_entry* out);
  int (*gethostbyaddr)(const unsigned char* addr, int len, int type, asf_host_entry* out);
};
const osl_resolver* osl_resolver_get();
// The OS layer's look-ups, the resolver unless a test replaces it.
const osl_resolver* osl_resolver_os();
// Look-ups with the retry rules of the layer.
int osl_gethostbyname(const char* name, asf_host_entry* out, void* spare);
int osl_gethostbyaddr(const unsigned char* addr, int len, int type, asf_host_entry* out,
                      void* spare);
int osl_getservbyname(const char* name, const char* proto, asf_service_entry* out, void* spare);
