// Exported environment interface: the server's Environment key as one record
// or one value at a time.
#include <cctype>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "oslib/oslib.h"
#include "oslib/qvrn.h"
#include "oslib/qvrn_list.h"

namespace {

// Ties one registry value to a byte range of the record, so that read_field and write_field can
// serve every fixed text with the same code. size is the whole member, including the byte for a
// terminator where the member has one.
struct env_field {
  const char* name;
  std::size_t offset;
  std::size_t size;
};

// Offset and size both come from the member itself, so a table row cannot drift from the record's
// layout.
#define QVRN_FIELD(name, member) \
  { name, offsetof(qvrn_env_record, member), sizeof(qvrn_env_record::member) }

// Read and written in this order, the locale texts between the two groups.
const env_field kFirst[] = {
    QVRN_FIELD("ZEZEVEVEZIZIVO", server),   QVRN_FIELD("DBPATH", dbpath),
    QVRN_FIELD("DBDATE", dbdate),           QVRN_FIELD("DBMONEY", dbmoney),
    QVRN_FIELD("DBTEMP", dbtemp),           QVRN_FIELD("DBTIME", dbtime),
    QVRN_FIELD("DBLANG", dblang),           QVRN_FIELD("DBANSIWARN", dbansiwarn),
    QVRN_FIELD("DELIMIDENT", delimident),   QVRN_FIELD("ZM_DATE", zm_date),
    QVRN_FIELD("ZM_DATETIME", zm_datetime), QVRN_FIELD("QUORVANEDIR", quorvanedir),
};
// A read or write ends at its first error, so the position here decides which fields have been
// handled by then. The order need not follow the offsets.
const env_field kSecond[] = {
    QVRN_FIELD("DBNLS", dbnls),
    QVRN_FIELD("COLLCHAR", collchar),
    QVRN_FIELD("LC_COLLATE", lc_collate),
    QVRN_FIELD("LANG", lang),
    QVRN_FIELD("LC_CTYPE", lc_ctype),
    QVRN_FIELD("LC_MONETARY", lc_monetary),
    QVRN_FIELD("LC_NUMERIC", lc_numeric),
    QVRN_FIELD("LC_TIME", lc_time),
    QVRN_FIELD("CONRETRY", conretry),
    QVRN_FIELD("CONTIME", contime),
    QVRN_FIELD("QUORVANESQLHOSTS", quorvanesqlhosts),
    QVRN_FIELD("FET_BUFF_SIZE", fet_buff_size),
    QVRN_FIELD("CC8BITLEVEL", cc8bitlevel),
    QVRN_FIELD("KRELVA", krelva),
    QVRN_FIELD("DBALSBC", dbalsbc),
    QVRN_FIELD("DBAPICODE", dbapicode),
    QVRN_FIELD("DBASCIIBC", dbasciibc),
    QVRN_FIELD("DBCENTURY", dbcentury),
    QVRN_FIELD("DBCODESET", dbcodeset),
    QVRN_FIELD("DBCONNECT", dbconnect),
    QVRN_FIELD("DBCSCONV", dbcsconv),
    QVRN_FIELD("DBCSOVERRIDE", dbcsoverride),
    QVRN_FIELD("DBCSWIDTH", dbcswidth),
    QVRN_FIELD("DBFLTMSK", dbfltmsk),
    QVRN_FIELD("DBMONEYSCALE", dbmoneyscale),
    QVRN_FIELD("DBSS2", dbss2),
    QVRN_FIELD("DBSS3", dbss3),
};

// The one-character fields go through a buffer of their own.
std::size_t buffer_size(const env_field& f) {
  // The record keeps one byte for this field (354, with the next field at 355), but reading "y" as
  // text needs two. read_field then copies back f.size bytes, here one, which drops the NUL.
  if (std::strcmp(f.name, "DBANSIWARN") == 0) return 2;
  return f.size;
}

// Applies to writing only: DELIMIDENT "Yes" is stored as "y", while a stored "yes" is read back
// whole.
bool first_character_only(const env_field& f) {
  return std::strcmp(f.name, "DBANSIWARN") == 0 || std::strcmp(f.name, "DELIMIDENT") == 0;
}

// Reads through a zeroed local buffer, so the whole field is replaced and no old bytes survive
// behind a shorter text. The copy is made before the caller sees rc, so a value that fails to read
// overwrites its field too. Each field must fit in the 256 bytes, because the memcpy does not
// check.
int32_t read_field(pw_hkey key, char* record, const env_field& f) {
  char buffer[256] = {};
  uint32_t size = static_cast<uint32_t>(buffer_size(f));
  int32_t rc = reg_value(key, REG_OP_READ, f.name, buffer, &size);
  std::memcpy(record + f.offset, buffer, f.size);
  return rc;
}

// The field may fill its array without a terminator, so its text is taken with a bound first. An
// empty field is passed on as an empty text, which deletes the value.
int32_t write_field(pw_hkey key, const char* record, const env_field& f) {
  std::string text = qvrn_field(record + f.offset, f.size);
  if (first_character_only(f) && !text.empty())
    text = std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(text[0]))));
  return reg_value(key, REG_OP_WRITE, f.name, text.data(), nullptr);
}

// Texts of the reserved area after DELIMIDENT: 19, 19, 19, 2, 19 and 19 bytes.
void terminate_texts(char* record) {
  // DELIMIDENT and the reserved texts are closed by force at their last byte, whatever they hold.
  record[offsetof(qvrn_env_record, delimident) + sizeof(qvrn_env_record::delimident) - 1] = '\0';
  static const std::size_t sizes[] = {19, 19, 19, 2, 19, 19};
  std::size_t at = offsetof(qvrn_env_record, reserved2);
  // at is the end of the current text: from 1125 the NULs land on 1143, 1162, 1181, 1183, 1202 and
  // 1221, which stays below the next field at 1241.
  for (std::size_t n : sizes) {
    at += n;
    record[at - 1] = '\0';
  }
}

// Measures both texts, grows the record once for the two, then reads them in behind the fixed
// part. The record stores offsets instead of pointers, so they stay valid when the block moves.
// Each offset is set only after its text was read and is otherwise 0.
int32_t read_locales(pw_hkey key, qvrn_env_record** record, qvrn_realloc_fn grow) {
  (*record)->client_locale = 0;
  (*record)->db_locale = 0;
  uint32_t client = 0, db = 0;
  int32_t rc = reg_value(key, REG_OP_READ, "CLIENT_LOCALE", nullptr, &client);
  if (rc == 0) rc = reg_value(key, REG_OP_READ, "DB_LOCALE", nullptr, &db);
  // A missing value reads as success with size 0. With neither locale present the record keeps its
  // size, and grow may be null.
  if (rc != 0 || (client == 0 && db == 0)) return rc;
  if (grow == nullptr) return PW_ERROR_INVALID_PARAMETER;
  // The sizes include the terminators. "en_US.8859-1" gives client = 13 and db = 0, so 2120 + 2 +
  // 13 = 2135 bytes are requested. One of the two extra bytes separates the texts, the other stays
  // behind the second.
  void* grown = grow(*record, QVRN_ENV_RECORD_SIZE + 2 + client + db);
  // *record still points to the old block here, so the caller does not lose it.
  if (grown == nullptr) return PW_ERROR_OUTOFMEMORY;
  *record = static_cast<qvrn_env_record*>(grown);
  // Taken only after growing, since the block may have moved.
  char* base = reinterpret_cast<char*>(*record);
  uint32_t client_at = QVRN_ENV_RECORD_SIZE, db_at = QVRN_ENV_RECORD_SIZE + client + 1;
  if (client > 0) {
    rc = reg_value(key, REG_OP_READ, "CLIENT_LOCALE", base + client_at, &client);
    if (rc != 0) return rc;
    (*record)->client_locale = static_cast<int32_t>(client_at);
  }
  if (db > 0) {
    rc = reg_value(key, REG_OP_READ, "DB_LOCALE", base + db_at, &db);
    if (rc != 0) return rc;
    (*record)->db_locale = static_cast<int32_t>(db_at);
  }
  return 0;
}

// Takes the address of the record pointer because read_locales may replace the block; the second
// loop therefore fetches *record anew for every field.
int32_t read_record(pw_hkey key, qvrn_env_record** record, qvrn_realloc_fn grow) {
  for (const env_field& f : kFirst) {
    int32_t rc = read_field(key, reinterpret_cast<char*>(*record), f);
    if (rc != 0) return rc;
  }
  int32_t rc = read_locales(key, record, grow);
  if (rc != 0) return rc;
  for (const env_field& f : kSecond) {
    rc = read_field(key, reinterpret_cast<char*>(*record), f);
    if (rc != 0) return rc;
  }
  return 0;
}

// An offset of 0 or below means the record carries no such text, and null is passed on. A positive
// offset counts from the start of the record and must lead to a NUL-terminated text, as no length
// goes with it.
int32_t write_locale(pw_hkey key, const char* name, const qvrn_env_record* record, int32_t at) {
  const char* text = at > 0 ? reinterpret_cast<const char*>(record) + at : nullptr;
  return reg_value(key, REG_OP_WRITE, name, const_cast<char*>(text), nullptr);
}

// Ends at the first error without undoing anything: values written before it stay changed.
int32_t write_record(pw_hkey key, const qvrn_env_record* record) {
  const char* base = reinterpret_cast<const char*>(record);
  for (const env_field& f : kFirst) {
    int32_t rc = write_field(key, base, f);
    if (rc != 0) return rc;
  }
  int32_t rc = write_locale(key, "CLIENT_LOCALE", record, record->client_locale);
  if (rc == 0) rc = write_locale(key, "DB_LOCALE", record, record->db_locale);
  if (rc != 0) return rc;
  for (const env_field& f : kSecond) {
    rc = write_field(key, base, f);
    if (rc != 0) return rc;
  }
  return 0;
}

// Name and text of a value for the "NAME=value" list.
int32_t value_at(pw_hkey key, uint32_t index, std::string* item) {
  std::vector<char> name(16384);
  std::vector<char> data(256);
  // chars and size are set again on every pass because the call overwrites them.
  for (;;) {
    uint32_t chars = static_cast<uint32_t>(name.size());
    uint32_t type = 0;
    uint32_t size = static_cast<uint32_t>(data.size());
    uint32_t rc = pw_reg_enum_value(key, index, name.data(), &chars, &type, data.data(), &size);
    // Only the data buffer grows. Requiring a reported size above the present one makes each retry
    // use a larger buffer; without that test, an overlong name giving the same code would loop
    // forever.
    if (rc == PW_ERROR_MORE_DATA && size > data.size()) {
      data.resize(size);
      continue;
    }
    // The end of the values also leaves here, as PW_ERROR_NO_MORE_ITEMS, which QvrnRegGetEnvEnum
    // takes as its normal end.
    if (rc != 0) return static_cast<int32_t>(rc);
    *item = std::string(name.data()) + "=" + std::string(data.data(), strnlen(data.data(), size));
    return 0;
  }
}

}  // namespace

// A read can replace *record even when it returns an error, for instance when a field after the
// locales fails. The caller must go on with *record and drop any older copy of the pointer.
extern "C" int32_t QvrnRegEnv(qvrn_hkey root, int32_t operation, qvrn_env_record** record,
                              qvrn_realloc_fn grow) {
  if ((operation != REG_OP_READ && operation != REG_OP_WRITE) || record == nullptr ||
      *record == nullptr)
    return PW_ERROR_INVALID_PARAMETER;
  pw_hkey key = nullptr;
  if (reg_open_by_type(root, REG_ID_ENVIRONMENT, operation == REG_OP_READ ? 1 : 2, &key) != 0)
    return -2;
  int32_t rc;
  if (operation == REG_OP_READ) {
    rc = read_record(key, record, grow);
    // Runs after a failed read as well, and on *record as read_record left it, which may be a new
    // block.
    terminate_texts(reinterpret_cast<char*>(*record));
  } else {
    rc = write_record(key, *record);
  }
  pw_reg_close(key);
  return rc;
}

extern "C" int32_t QvrnRegGetEnv(qvrn_hkey root, const char* name, char* buffer, uint32_t* size) {
  if (name == nullptr || size == nullptr) return PW_ERROR_INVALID_PARAMETER;
  pw_hkey key = nullptr;
  if (reg_open_by_type(root, REG_ID_ENVIRONMENT, 1, &key) != 0) return -2;
  // A null buffer asks for the size only, so the caller's number must not count as room: 99 goes
  // in, and 6 comes out for "DMY4/".
  if (buffer == nullptr) *size = 0;
  int32_t rc = reg_value(key, REG_OP_READ, name, buffer, size);
  pw_reg_close(key);
  return rc;
}

extern "C" int32_t QvrnRegGetEnvEnum(qvrn_hkey root, char* buffer, uint32_t* size,
                                     uint32_t* count) {
  if (size == nullptr) return PW_ERROR_INVALID_PARAMETER;
  pw_hkey key = nullptr;
  if (reg_open_by_type(root, REG_ID_ENVIRONMENT, 1, &key) != 0) return -2;
  qvrn_list list{buffer, *size};
  int32_t rc = 0;
  // Building the items can throw, and an exception must not leave a C interface or skip closing
  // the key.
  try {
    for (uint32_t i = 0;; ++i) {
      std::string item;
      rc = value_at(key, i, &item);
      if (rc != 0) break;
      qvrn_list_add(&list, item);
    }
  } catch (const std::bad_alloc&) {
    pw_reg_close(key);
    return static_cast<int32_t>(PW_E_OUTOFMEMORY);
  }
  pw_reg_close(key);
  // Any other code is a real failure; it returns before *size and *count are touched.
  if (rc != static_cast<int32_t>(PW_ERROR_NO_MORE_ITEMS)) return rc;
  return qvrn_list_finish(&list, size, count);
}

extern "C" int32_t QvrnRegSetEnv(qvrn_hkey root, const char* list, uint32_t count) {
  if (count == 0) return 0;
  if (list == nullptr) return PW_ERROR_INVALID_PARAMETER;
  pw_hkey key = nullptr;
  if (reg_open_by_type(root, REG_ID_ENVIRONMENT, 2, &key) != 0) return -2;
  int32_t rc = 0;
  const char* text = list;
  // count alone ends the walk, so the list needs no final NUL. "DBDATE=DMY4/" has 12 characters,
  // which puts the next text 13 bytes on.
  for (uint32_t i = 0; i < count && rc == 0; ++i, text += std::strlen(text) + 1) {
    // The first equals sign splits the text, so a value may contain more of them. An entry without
    // one ends the call with -1, and the entries before it stay written.
    const char* equals = std::strchr(text, '=');
    if (equals == nullptr) {
      rc = -1;
      break;
    }
    std::string name(text, static_cast<std::size_t>(equals - text));
    std::string value = equals + 1;
    rc = reg_value(key, REG_OP_WRITE, name.c_str(), value.data(), nullptr);
  }
  pw_reg_close(key);
  return rc;
}
