// What the catalog readers share: host values, and the work, statements and
// cursors of one reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sqlclient/sqlclient.h"

sqli_value kord_host_long(int32_t* data, int16_t* indicator = nullptr);
sqli_value kord_host_short(int16_t* data);
// size bytes with the terminator.
sqli_value kord_host_string(char* data, size_t size, int16_t* indicator = nullptr);
// The text without its trailing blanks.
std::string kord_trimmed(const char* text);
// "*" and the name without its trailing blanks: a catalog constraint's name.
std::string kord_catalog_name(const char* name);
// Index parts of the server kind: 16 on the full server, 8 on the standard engine.
int32_t kord_part_count();

// One reader's work: BEGIN WORK when no transaction is open, and the
// statements and cursors it made, released by end().
struct kord_reader {
  kord_reader();
  int prepare(const char* statement, const char* text);
  int declare(const char* cursor, const char* statement);
  int declare_text(const char* cursor, const char* text, int16_t count, sqli_value* in);
  int open(const char* cursor, int16_t count = 0, sqli_value* in = nullptr);
  // PREPARE, DECLARE and OPEN with the values.
  int start(const char* statement, const char* cursor, const char* text, int16_t count,
            sqli_value* in);
  int fetch(const char* cursor, int16_t count, sqli_value* out);
  int close(const char* cursor);
  // Closes and frees what is left; commits the work begun here when result
  // is 0, else rolls it back keeping the failure's SQL code. Returns result.
  int32_t end(int32_t result);
  // A failed call: rc shown (kord_sql_failure, else show_error), then end(-1).
  int32_t fail(int rc, bool sql_failure);

  struct name {
    const char* text;
    bool cursor;
    bool open;
  };
  bool began;
  std::vector<name> names;
};
