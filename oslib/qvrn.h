/* The exported registry and environment interface (libqvrn.so). A C header:
   its records are the exported 32-bit layouts, byte for byte. */
#ifndef OSLIB_QVRN_H
#define OSLIB_QVRN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A registry root or key as the callers pass it. */
typedef struct pw_hkey_opaque* qvrn_hkey;
#define QVRN_HKEY_CURRENT_USER ((qvrn_hkey)(uintptr_t)0x80000001u)
#define QVRN_HKEY_LOCAL_MACHINE ((qvrn_hkey)(uintptr_t)0x80000002u)

/* The environment record of QvrnRegEnv. The two locale slots hold the offset
   of their text from the record's start, 0 for none. */
typedef struct qvrn_env_record {
  char server[19]; /* ZEZEVEVEZIZIVO */
  char dbpath[129];
  char dbdate[6];
  char dbmoney[19];
  char dbtime[81];
  char dbtemp[81];
  char dblang[19];
  char dbansiwarn[1];
  char quorvanedir[255];
  char reserved1[2];
  int32_t client_locale; /* offset of the CLIENT_LOCALE text */
  int32_t db_locale;     /* offset of the DB_LOCALE text */
  char dbnls[3];
  char collchar[3];
  char lang[81];
  char lc_collate[81];
  char lc_ctype[81];
  char lc_monetary[81];
  char lc_numeric[81];
  char lc_time[81];
  char conretry[4];
  char contime[4];
  char delimident[5];
  char reserved2[116];
  char quorvanesqlhosts[255];
  char fet_buff_size[6];
  char cc8bitlevel[2];
  char krelva[2];
  char zm_date[129];
  char zm_datetime[129];
  char dbalsbc[2];
  char dbapicode[24];
  char dbasciibc[2];
  char dbcentury[2];
  char dbcodeset[24];
  char dbconnect[2];
  char dbcsconv[9];
  char dbcsoverride[2];
  char dbcswidth[12];
  char dbfltmsk[4];
  char dbmoneyscale[6];
  char dbss2[5];
  char dbss3[5];
  char reserved3[257];
} qvrn_env_record;

enum { QVRN_ENV_RECORD_SIZE = 2120 };

/* Grows the record to new_size bytes, keeping its content (realloc-like). */
typedef void* (*qvrn_realloc_fn)(void* record, size_t new_size);

typedef struct qvrn_netrc_entry {
  char host[19];
  char user[19];
  char password[19];
  char ask_password[2];
} qvrn_netrc_entry;

typedef struct qvrn_sqlhosts_entry {
  char name[19];
  char host[19];
  char service[19];
  char protocol[19];
  char options[256];
} qvrn_sqlhosts_entry;

typedef struct qvrn_sqlhosts_short {
  char name[19];
  char host[19];
  char service[19];
  char protocol[19];
  char options[20];
} qvrn_sqlhosts_short;

typedef struct qvrn_server_info {
  int32_t word0;
  int32_t word1;
  int32_t word2;
  int32_t word3; /* left as the caller had it */
  int32_t word4;
  char quorvanedir[255];
  char zeconfig[255];
  char quorvanesqlhosts[255];
  char spare[64];
  char host[19];
} qvrn_server_info;

/* The variant of qvQvrnGetServerInfo: one more leading word. */
typedef struct qv_qvrn_server_info {
  int32_t word0;
  int32_t word1;
  int32_t word2;
  int32_t word3;
  int32_t word4;
  int32_t word5;
  char quorvanedir[255];
  char zeconfig[255];
  char quorvanesqlhosts[255];
  char spare[64];
  char host[19];
} qv_qvrn_server_info;

enum { QVRN_OP_READ = 1, QVRN_OP_WRITE = 2, QVRN_OP_DELETE = 4 };
enum { QVRN_KEY_SQLHOSTS = 40, QVRN_KEY_OSAHOSTS = 46 };
enum { QVRN_LANGINFO_DATE_ORDER = 1, QVRN_LANGINFO_LANGUAGE = 100 };

int32_t QvrnRegEnv(qvrn_hkey root, int32_t operation, qvrn_env_record** record,
                   qvrn_realloc_fn grow);
int32_t QvrnRegGetEnv(qvrn_hkey root, const char* name, char* buffer, uint32_t* size);
int32_t QvrnRegGetEnvEnum(qvrn_hkey root, char* buffer, uint32_t* size, uint32_t* count);
int32_t QvrnRegSetEnv(qvrn_hkey root, const char* list, uint32_t count);
int32_t QvrnRegNetrc(int32_t operation, qvrn_netrc_entry* entry);
int32_t QvrnRegNetrcEnum(char* buffer, uint32_t* size, uint32_t* count);
int32_t QvrnRegProtocolEnum(int32_t operation, char* buffer, uint32_t* size, uint32_t* count);
/* Obfuscation, not protection: anyone who knows the user name can undo it.
   Mode 1 scrambles a password of at most 18 printable ASCII characters into
   "EP" and eighteen "%3d" fields (57 bytes with the terminator); mode 2 undoes
   it. Returns out, or null (last error 87) for a password it cannot keep whole
   or a text it did not make. */
char* EnP(char* out, const char* password, const char* user, int32_t mode);
int32_t QvrnRegSqlHostsEx(const char* machine, int32_t operation, int32_t key_id, int32_t count,
                          qvrn_sqlhosts_entry* rows);
int32_t QvrnRegSqlHosts(const char* machine, int32_t operation, int32_t key_id, int32_t count,
                        qvrn_sqlhosts_short* rows);
int32_t QvrnRegSqlHostsEnum(const char* machine, int32_t key_id, char* buffer, uint32_t* size,
                            uint32_t* count);
int32_t QvrnRegNoGroups(const char* machine, uint32_t* count);
int32_t QvrnRegGroupsEnum(const char* machine, char* buffer, uint32_t* size, uint32_t* count);
int32_t QvrnGetInstalledServerNames(char* buffer, uint32_t size, uint32_t* count);
int32_t QvrnGetQvrnDirForServer(const char* server, char* buffer, uint32_t size);
int32_t QvrnGetServerInfo(const char* server, qvrn_server_info* info);
int32_t qvQvrnGetServerInfo(const char* server, qv_qvrn_server_info* info);
/* The small nl_langinfo of this interface, under its own name so that the C
   library's is left alone. Item 1: the date order ("/M/D/Y" form or ""); item
   100: the abbreviated default language name; others "". One static buffer. */
const char* QvrnNlLanginfo(int32_t item);

#ifdef __cplusplus
}
#endif

#endif
