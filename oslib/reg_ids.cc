// Key and value names by string-table id.
#include "oslib/oslib.h"

namespace {

// The ids have gaps (6 to 8, 28, 29, 49 and 50), so each entry carries its id and the table is
// searched, not indexed by position.
const struct {
  int32_t id;
  const char* text;
} ID_TEXTS[] = {
    {1, "Software"},       {2, "Quorvane"},
    {3, "QUORVANEDIR"},    {4, "ZEZEVEVEZIZIVO"},
    {5, "ENVIRONMENT"},    {9, "DBANSIWARN"},
    {10, "DBDATE"},        {11, "DBLANG"},
    {12, "DBMONEY"},       {13, "DBPATH"},
    {14, "DBTEMP"},        {15, "DB_LOCALE"},
    {16, "CLIENT_LOCALE"}, {17, "CONRETRY"},
    {18, "CONTIME"},       {19, "ZEZEVEVEZIZIVOLIST"},
    {20, "HOST"},          {21, "USER"},
    {22, "PASS"},          {23, "SERVICE"},
    {24, "PROTOCOL"},      {25, "PROTOCOLLIST"},
    {26, "DELIMIDENT"},    {27, "AskPassword"},
    {30, "DBNLS"},         {31, "COLLCHAR"},
    {32, "LANG"},          {33, "LC_COLLATE"},
    {34, "LC_CTYPE"},      {35, "LC_MONETARY"},
    {36, "LC_NUMERIC"},    {37, "LC_TIME"},
    {38, "DBTIME"},        {39, "QUORVANESQLHOSTS"},
    {40, "SqlHosts"},      {41, "netrc"},
    {42, "OPTIONS"},       {43, "FET_BUFF_SIZE"},
    {44, "CC8BITLEVEL"},   {45, "KRELVA"},
    {46, "OSAHosts"},      {47, "ZM_DATE"},
    {48, "ZM_DATETIME"},   {51, "DBALSBC"},
    {52, "DBAPICODE"},     {53, "DBASCIIBC"},
    {54, "DBCENTURY"},     {55, "DBCODESET"},
    {56, "DBCONNECT"},     {57, "DBCSCONV"},
    {58, "DBCSOVERRIDE"},  {59, "DBCSWIDTH"},
    {60, "DBFLTMSK"},      {61, "DBMONEYSCALE"},
    {62, "DBSS2"},         {63, "DBSS3"},
};

}  // namespace

// The class given to keys that reg_open_qvrn_key creates; it is stored with the key.
const char REG_QVRN_CLASS[] = "Quorvane Registry Info";

// The result points at a string literal: it stays valid for the whole run and must not be freed.
// An id without an entry gives null, which reg_key_path and reg_value_by_id turn into -1.
const char* reg_id_text(int32_t id) {
  for (const auto& e : ID_TEXTS)
    if (e.id == id) return e.text;
  return nullptr;
}
