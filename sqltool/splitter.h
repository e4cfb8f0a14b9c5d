// The statement splitter and the text of CREATE PROCEDURE.
#pragma once

enum : int { SPLIT_END = -1, SPLIT_END_OPEN = -2 };
int split_statement_state(int c, int state);
int is_create_procedure(const char* text);
// 0 while the procedure is pending, else the result of running it.
int collect_procedure_piece(const char* piece);
const char* procedure_text();
void drop_procedure_text();
