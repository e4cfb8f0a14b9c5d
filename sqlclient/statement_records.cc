// Statement records: reset, clearing, sharing a description, dropping a
// connection's records.
#include <cstdlib>

#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"

// The name is taken out before the clear, which would free it, and put back into the emptied
// record. An id of -1 marks the statement as not prepared, which sqli_execute tests.
void sqli_statement_reset(sqli_statement* stmt) {
  char* name = stmt->name;  // the record stays findable by it
  stmt->name = nullptr;
  sqli_statement_clear(stmt);
  stmt->type = -1;
  stmt->id = -1;
  stmt->name = name;
}

// Two linked records may hold the same buffers. A buffer the link also holds is left to it, and
// the others are freed; the pointers here become null either way.
void sqli_statement_drop_description(sqli_statement* stmt) {
  const sqli_statement* l = stmt->link;
  if (!l || l->columns != stmt->columns) std::free(stmt->columns);
  if (!l || l->names != stmt->names) std::free(stmt->names);
  if (!l || l->converted_names != stmt->converted_names) std::free(stmt->converted_names);
  if (!l || l->row_buffer != stmt->row_buffer) std::free(stmt->row_buffer);
  stmt->columns = nullptr;
  stmt->names = nullptr;
  stmt->converted_names = nullptr;
  stmt->row_buffer = nullptr;
  stmt->position = nullptr;
}

// Copies pointers, not contents, so both records then share the buffers. The link is not set here,
// though freeing depends on it.
void sqli_description_copy(const sqli_statement* from, sqli_statement* to) {
  if (from == to) return;
  sqli_statement_drop_description(to);
  to->type = from->type;
  to->id = from->id;
  to->row_size = from->row_size;
  to->column_count = from->column_count;
  to->columns = from->columns;
  to->buffer_size = from->buffer_size;
  to->rows = from->rows;
  to->row_buffer = from->row_buffer;
  to->position = from->position;
  to->names = from->names;
  to->converted_names = from->converted_names;
}

void sqli_statement_clear(sqli_statement* stmt) {
  if (stmt->text) {
    for (char** piece = stmt->text; *piece; ++piece) std::free(*piece);
    std::free(stmt->text);
  }
  // Must come before the link is cut and the record emptied, because it compares buffers with the
  // link's.
  sqli_statement_drop_description(stmt);
  std::free(stmt->name);
  std::free(stmt->saved_descriptor_name);
  sqli_using_free(stmt->saved_values);
  delete[] stmt->kept_reply;
  // Once the partner no longer points back, it counts as sole owner and frees the shared buffers
  // at its own clear.
  if (stmt->link && stmt->link->link == stmt) stmt->link->link = nullptr;
  *stmt = sqli_statement{};
}

void sqli_drop_statements(sqli_connection* conn) {
  sqli_statement_node* node = conn->statements;
  // The connection lets go of the list before the first record is freed.
  conn->statements = nullptr;
  conn->read_ahead = nullptr;
  conn->put_behind = nullptr;
  while (node) {
    // Read before the node is deleted. A node may have no record.
    sqli_statement_node* next = node->next;
    if (node->record) {
      sqli_statement_clear(node->record);
      delete node->record;
    }
    delete node;
    node = next;
  }
}
