/* Calls each function of libqvrn.so from C against a private registry store. */
#define _GNU_SOURCE
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "oslib/qvrn.h"

/* Runs the exported functions in one pass against a registry store in a fresh temporary directory,
   mostly writing values and reading them back. Order matters: later steps rely on the environment
   values and the srv1 row stored earlier. A failed check is printed and counted while the run goes
   on; the exit status is 0 without failures, 1 with some, 2 when the directory cannot be made. */
static int failures = 0;

#define CHECK(cond)                                                      \
  do {                                                                   \
    if (!(cond)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                        \
    }                                                                    \
  } while (0)

static void* grow(void* record, size_t size) { return realloc(record, size); }

/* A non-zero result from remove stops the walk and becomes nftw's own result, which main counts as
   a failure. */
static int remove_entry(const char* path, const struct stat* st, int type, struct FTW* ftw) {
  (void)st;
  (void)type;
  (void)ftw;
  return remove(path);
}

int main(void) {
  const char* tmp = getenv("TMPDIR");
  char root[4096];
  snprintf(root, sizeof root, "%s/qvrn-c-XXXXXX", tmp != NULL && *tmp != '\0' ? tmp : "/tmp");
  if (mkdtemp(root) == NULL) return 2;
  /* Set ahead of the first library call, so the library finds these values whenever it reads them. */
  setenv("QVREG_ROOT", root, 1);
  setenv("ZEZEVEVEZIZIVO", "srv1", 1);
  setenv("QVPW_COMPUTERNAME", "CHECKHOST", 1);
  qvrn_hkey lm = QVRN_HKEY_LOCAL_MACHINE;

  /* Three name=value texts, each ended by a null byte, the last by the literal's own terminator;
     the count of 3 passed below must match. */
  static const char env[] = "DBDATE=DMY4/\0CLIENT_LOCALE=en_US.8859-1\0QUORVANEDIR=/opt/qv";
  CHECK(QvrnRegSetEnv(lm, env, 3) == 0);
  char buf[512];
  uint32_t size = sizeof buf, count = 0;
  CHECK(QvrnRegGetEnv(lm, "DBDATE", buf, &size) == 0 && strcmp(buf, "DMY4/") == 0);
  CHECK(QvrnRegGetEnvEnum(lm, NULL, &size, &count) == 0 && count == 3);

  /* On the heap because grow is realloc; the call takes the pointer's address since the record may
     move. */
  qvrn_env_record* record = calloc(1, sizeof *record);
  CHECK(QvrnRegEnv(lm, 1, &record, grow) == 0);
  CHECK(strcmp(record->dbdate, "DMY4/") == 0);
  /* The text starts right behind the 2120-byte fixed part, so the slot holds 2120. */
  CHECK(record->client_locale == 2120 &&
        strcmp((char*)record + record->client_locale, "en_US.8859-1") == 0);
  free(record);

  qvrn_netrc_entry entry = {"dbhost", "alice", "pw1", "Y"};
  CHECK(QvrnRegNetrc(2, &entry) == 0);
  /* Just the host is filled in, as the key of the look-up. */
  qvrn_netrc_entry back = {"dbhost", "", "", ""};
  CHECK(QvrnRegNetrc(1, &back) == 0 && strcmp(back.password, "pw1") == 0);
  /* size is input and output, so the full capacity is restored before the next fill. */
  size = sizeof buf;
  CHECK(QvrnRegNetrcEnum(buf, &size, &count) == 0 && count == 1 && strcmp(buf, "dbhost") == 0);
  char protocols[] = "a\0b";
  size = sizeof protocols;
  count = 2;
  CHECK(QvrnRegProtocolEnum(2, protocols, &size, &count) == 0);
  size = sizeof buf;
  CHECK(QvrnRegProtocolEnum(1, buf, &size, &count) == 0 && count == 2);
  /* Two letters and eighteen 3-character fields make 56, plus the terminator. */
  char scrambled[57], plain[57];
  CHECK(EnP(scrambled, "secret", "alice", 1) == scrambled && strlen(scrambled) == 56);
  CHECK(EnP(plain, scrambled, "alice", 2) == plain && strcmp(plain, "secret") == 0);

  qvrn_sqlhosts_entry row = {"srv1", "127.0.0.1", "9088", "zesoctcp", "k=1"};
  CHECK(QvrnRegSqlHostsEx(NULL, 2, QVRN_KEY_SQLHOSTS, 1, &row) == 0);
  qvrn_sqlhosts_entry full;
  memset(&full, 0, sizeof full);
  strcpy(full.name, "srv1");
  CHECK(QvrnRegSqlHostsEx(NULL, 1, QVRN_KEY_SQLHOSTS, 1, &full) == 0 &&
        strcmp(full.options, "k=1") == 0);
  qvrn_sqlhosts_short brief;
  memset(&brief, 0, sizeof brief);
  strcpy(brief.name, "srv1");
  CHECK(QvrnRegSqlHosts(NULL, 1, QVRN_KEY_SQLHOSTS, 1, &brief) == 0 &&
        strcmp(brief.host, "127.0.0.1") == 0);
  size = sizeof buf;
  CHECK(QvrnRegSqlHostsEnum(NULL, QVRN_KEY_SQLHOSTS, buf, &size, &count) == 0 && count == 1);
  /* The single row has protocol zesoctcp, not "group", so no group is counted. */
  CHECK(QvrnRegNoGroups(NULL, &count) == 0 && count == 0);
  size = sizeof buf;
  CHECK(QvrnRegGroupsEnum(NULL, buf, &size, &count) == 0 && count == 0);

  /* Success is 1 here and in the directory look-up, unlike the 0 of the calls above. */
  CHECK(QvrnGetInstalledServerNames(buf, sizeof buf, &count) == 1 && count == 1 &&
        strcmp(buf, "srv1\n") == 0);
  CHECK(QvrnGetQvrnDirForServer("srv1", buf, sizeof buf) == 1 && strcmp(buf, "/opt/qv") == 0);
  qvrn_server_info info;
  CHECK(QvrnGetServerInfo("srv1", &info) == 0 && strcmp(info.quorvanedir, "/opt/qv") == 0 &&
        strcmp(info.host, "127.0.0.1") == 0);
  qv_qvrn_server_info wide;
  CHECK(qvQvrnGetServerInfo("srv1", &wide) == 0 && wide.word1 == 1);
  CHECK(strcmp(QvrnNlLanginfo(QVRN_LANGINFO_DATE_ORDER), "/M/D/Y") == 0);

  /* FTW_DEPTH visits a directory after its contents, as remove needs it empty; FTW_PHYS keeps the
     walk from following symbolic links out of the tree. */
  if (nftw(root, remove_entry, 16, FTW_DEPTH | FTW_PHYS) != 0) ++failures;
  return failures == 0 ? 0 : 1;
}
