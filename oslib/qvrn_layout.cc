// The exported records are byte-exact 32-bit layouts.
#include <cstddef>

#include "oslib/qvrn.h"

// A moved field stops the build, and the message names the type and the field.
#define QVRN_AT(type, field, offset) \
  static_assert(offsetof(type, field) == (offset), #type "." #field)

QVRN_AT(qvrn_env_record, dbpath, 19);
QVRN_AT(qvrn_env_record, dbdate, 148);
QVRN_AT(qvrn_env_record, dbmoney, 154);
QVRN_AT(qvrn_env_record, dbtime, 173);
// dbtemp lies behind dbtime here although the environment table reads it first; the table works by
// offset, so the two orders are independent.
QVRN_AT(qvrn_env_record, dbtemp, 254);
QVRN_AT(qvrn_env_record, dblang, 335);
QVRN_AT(qvrn_env_record, dbansiwarn, 354);
QVRN_AT(qvrn_env_record, quorvanedir, 355);
// Both locale members hold offsets from the start of the record, not pointers, which keeps them at
// four bytes each whatever the pointer size.
QVRN_AT(qvrn_env_record, client_locale, 612);
QVRN_AT(qvrn_env_record, db_locale, 616);
QVRN_AT(qvrn_env_record, dbnls, 620);
QVRN_AT(qvrn_env_record, collchar, 623);
QVRN_AT(qvrn_env_record, lang, 626);
QVRN_AT(qvrn_env_record, lc_collate, 707);
QVRN_AT(qvrn_env_record, lc_ctype, 788);
QVRN_AT(qvrn_env_record, lc_monetary, 869);
QVRN_AT(qvrn_env_record, lc_numeric, 950);
QVRN_AT(qvrn_env_record, lc_time, 1031);
QVRN_AT(qvrn_env_record, conretry, 1112);
QVRN_AT(qvrn_env_record, contime, 1116);
QVRN_AT(qvrn_env_record, delimident, 1120);
// terminate_texts starts here and covers 97 bytes, up to 1221, so the gap before 1241 must not
// shrink below that.
QVRN_AT(qvrn_env_record, reserved2, 1125);
QVRN_AT(qvrn_env_record, quorvanesqlhosts, 1241);
QVRN_AT(qvrn_env_record, fet_buff_size, 1496);
QVRN_AT(qvrn_env_record, cc8bitlevel, 1502);
QVRN_AT(qvrn_env_record, krelva, 1504);
QVRN_AT(qvrn_env_record, zm_date, 1506);
QVRN_AT(qvrn_env_record, zm_datetime, 1635);
QVRN_AT(qvrn_env_record, dbalsbc, 1764);
QVRN_AT(qvrn_env_record, dbapicode, 1766);
QVRN_AT(qvrn_env_record, dbasciibc, 1790);
QVRN_AT(qvrn_env_record, dbcentury, 1792);
QVRN_AT(qvrn_env_record, dbcodeset, 1794);
QVRN_AT(qvrn_env_record, dbconnect, 1818);
QVRN_AT(qvrn_env_record, dbcsconv, 1820);
QVRN_AT(qvrn_env_record, dbcsoverride, 1829);
QVRN_AT(qvrn_env_record, dbcswidth, 1831);
QVRN_AT(qvrn_env_record, dbfltmsk, 1843);
QVRN_AT(qvrn_env_record, dbmoneyscale, 1847);
QVRN_AT(qvrn_env_record, dbss2, 1853);
QVRN_AT(qvrn_env_record, dbss3, 1858);
QVRN_AT(qvrn_env_record, reserved3, 1863);
// read_locales puts the first locale text at QVRN_ENV_RECORD_SIZE. Were the struct larger than the
// constant, that text would overwrite its last fields.
static_assert(sizeof(qvrn_env_record) == QVRN_ENV_RECORD_SIZE);

QVRN_AT(qvrn_netrc_entry, user, 19);
QVRN_AT(qvrn_netrc_entry, password, 38);
QVRN_AT(qvrn_netrc_entry, ask_password, 57);
static_assert(sizeof(qvrn_netrc_entry) == 59);

QVRN_AT(qvrn_sqlhosts_entry, host, 19);
QVRN_AT(qvrn_sqlhosts_entry, service, 38);
QVRN_AT(qvrn_sqlhosts_entry, protocol, 57);
QVRN_AT(qvrn_sqlhosts_entry, options, 76);
static_assert(sizeof(qvrn_sqlhosts_entry) == 332);
// The short row keeps options at the same offset as the full row; only the room behind it differs,
// 20 bytes against 256.
QVRN_AT(qvrn_sqlhosts_short, options, 76);
static_assert(sizeof(qvrn_sqlhosts_short) == 96);

QVRN_AT(qvrn_server_info, word3, 12);
QVRN_AT(qvrn_server_info, quorvanedir, 20);
QVRN_AT(qvrn_server_info, zeconfig, 275);
QVRN_AT(qvrn_server_info, quorvanesqlhosts, 530);
QVRN_AT(qvrn_server_info, spare, 785);
QVRN_AT(qvrn_server_info, host, 849);
static_assert(sizeof(qvrn_server_info) == 868);
// The checked fields sit four bytes later than in qvrn_server_info: 20 becomes 24, 849 becomes
// 853, and the total 868 becomes 872.
QVRN_AT(qv_qvrn_server_info, quorvanedir, 24);
QVRN_AT(qv_qvrn_server_info, host, 853);
static_assert(sizeof(qv_qvrn_server_info) == 872);
