// Shared between the statement readers.
#pragma once

// What routing a finished statement did with a procedure.
struct route_outcome {
  bool procedure_started = false;  // this piece began a CREATE PROCEDURE
  bool procedure_ran = false;      // the procedure was complete and ran (or was given up)
};
// Dispatches a statement, or gathers it as a piece of a procedure. The caller
// drops the procedure text after a run (procedure_ran).
int route_statement(const char* text, route_outcome* outcome);

// The gathering's tracking of comments and strings, one byte at p in state
// (0 text, 1 braces, 2 "--" comment, 3 single quotes, 4 double quotes): the
// next state; *in_text is set for a byte of the text outside them, where END
// PROCEDURE counts.
int procedure_text_state(const char* p, int state, bool* in_text);

// A signal handler asked to abandon the run; the readers stop and the run
// ends with -1.
int tool_jump_pending();

// The statement reader's memory of the previous character goes back to its
// start value (a newline).
void reset_input_memory();
