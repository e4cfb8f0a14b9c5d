// The tool's own statements: OUTPUT, CONNECT, CHECK and REPAIR.
#pragma once

#include <string>
#include <vector>

// Shows -809, the statement's syntax error.
int show_syntax_error();
// The object name at source (letters, digits, '_', '.', ':', '@', lowered,
// at most 68 bytes) into destination (69 bytes); the position after it.
const char* read_object_name(char* destination, const char* source);
// The same, where a part may also be a delimited identifier ("q'x", a
// doubled quote within it), kept as written with its quotes.
const char* read_delimited_object_name(char* destination, const char* source);
// The arguments of the table utility for CHECK (repair 0) or REPAIR.
std::vector<std::string> check_utility_arguments(int repair, const std::string& table_path);
// The table path of a directory path from the catalog: itself when it is
// absolute, else under the current database's directory. Empty when it
// holds a ".." component or a control character.
std::string check_table_path(const char* dirpath);
int check_repair_table(int repair, const char* name);
