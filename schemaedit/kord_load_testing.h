// Test support of the catalog load: a text dump of the model, and a log of
// the catalog calls that can make one of them fail.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "schemaedit/kord_catalog.h"
#include "schemaedit/kord_model.h"
#include "sqlclient/sqlclient.h"
#include "schemaedit/kord_testing.h"

namespace kord_testing {

// Turns the loaded model into text that a test can compare as one string, and puts a recording
// layer in front of the client's catalog calls. dump_model walks the edited rows of each screen,
// prints them with row_text and marks those whose catalog counterpart is absent or different. A
// logged_calls object installs logging_calls, whose entries write to the log that log_in_use
// points to and then either fail or go on to the client. The recorded lines can then be filtered
// with statements, and client_records counts what the connection still holds.
inline std::string quoted(const char* text) { return text ? "\"" + std::string(text) + "\"" : "-"; }

inline std::string column_name(const kord_list_node* column) {
  return column && column->payload ? static_cast<const kord_column*>(column->payload)->name : "?";
}

// Counts from 1; 0 means the node is not in the list. A group head printed as a position compares
// equal between the edited and the catalog list, where the pointers differ.
inline int32_t position(const kord_list_node* first, const kord_list_node* node) {
  int32_t i = 1;
  for (const kord_list_node* n = first; n; n = n->next, ++i)
    if (n == node) return i;
  return 0;
}

// One row of a kind; catalog rows name catalog columns and heads alike.
inline std::string row_text(int32_t kind, const kord_list_node* first, const kord_list_node* n) {
  // snprintf cuts a longer row at 511 characters, so expected texts have to stay below that to be
  // compared whole.
  char line[512];
  switch (kind) {
    case KORD_COLUMNS:
    case KORD_DEFAULTS: {
      auto* c = static_cast<const kord_column*>(n->payload);
      // Both kinds hold a kord_column; a default row prints just the name, the kind and the text.
      if (kind == KORD_DEFAULTS) {
        std::snprintf(line, sizeof line, "%s %c %s", c->name, c->default_kind,
                      quoted(c->default_text).c_str());
        break;
      }
      std::snprintf(line, sizeof line, "%d %s type %d len %d scale %d nulls %c", c->number,
                    c->name, c->type, c->length, c->scale, c->nulls);
      std::string s = line;
      // Optional parts are added only when set, so a plain column stays short. A blob column in
      // the table has location 0 and no space name, and prints no blob part.
      if (c->index_name[0]) s += std::string(" index ") + c->index_name + " " + c->index_kind;
      if (c->blob_location || c->blob_space[0])
        s += " blob " + std::to_string(c->blob_location) + " " + quoted(c->blob_space);
      // A blank kind means no default. A kind without text prints a dash, as in "default T -".
      if (c->default_kind != ' ')
        s += std::string(" default ") + c->default_kind + " " + quoted(c->default_text);
      return s;
    }
    case KORD_UNIQUE:
    case KORD_PRIMARY: {
      auto* k = static_cast<const kord_key_part*>(n->payload);
      std::snprintf(line, sizeof line, "%s named %d column %s head %d", k->name, k->named,
                    column_name(k->column).c_str(), position(first, k->group_head));
      break;
    }
    case KORD_CHECKS: {
      auto* k = static_cast<const kord_check*>(n->payload);
      std::snprintf(line, sizeof line, "%s named %d %s", k->name, k->named,
                    quoted(k->text).c_str());
      break;
    }
    case KORD_REFERENCES: {
      auto* k = static_cast<const kord_reference_part*>(n->payload);
      std::snprintf(line, sizeof line, "%s named %d column %s head %d -> %s.%s cascade %d",
                    k->name, k->named, column_name(k->column).c_str(),
                    position(first, k->group_head), k->ref_table, k->ref_column, k->cascade);
      break;
    }
    case KORD_RR_FRAGMENTS:
      std::snprintf(line, sizeof line, "%s", static_cast<const kord_rr_fragment*>(n->payload)->dbspace);
      break;
    case KORD_EXPR_FRAGMENTS: {
      auto* f = static_cast<const kord_expr_fragment*>(n->payload);
      std::snprintf(line, sizeof line, "%s %s", f->dbspace, quoted(f->expression).c_str());
      break;
    }
    default: return "?";
  }
  return line;
}

// Kinds 0 to 7, a line per edited row; a row whose catalog counterpart is
// missing or differs is marked, and so are catalog rows without a pair.
inline std::string dump_model() {
  static const char* const names[] = {"columns", "unique", "checks", "defaults",
                                      "primary", "references", "round robin", "expression"};
  std::string out;
  for (int32_t kind = 0; kind < 8; ++kind) {
    const kord_screen& s = kord_screens[kind];
    // A kind is left out when both lists are empty; catalog rows alone still print the heading, so
    // they cannot go unnoticed.
    if (!s.first && !s.catalog_first) continue;
    out += std::string(names[kind]) + ":\n";
    for (const kord_list_node* n = s.first; n; n = n->next) {
      std::string e = row_text(kind, s.first, n);
      out += "  " + e;
      // The pair must point at each other. Apart from the defaults, the two rows must also own
      // separate payloads, or an edit would change the catalog's copy with it.
      const kord_list_node* c = n->counterpart;
      if (!c || c->counterpart != n) out += "  [no pair]";
      else if (kind != KORD_DEFAULTS && c->payload == n->payload) out += "  [shared payload]";
      else if (row_text(kind, s.catalog_first, c) != e) out += "  [catalog: " + row_text(kind, s.catalog_first, c) + "]";
      out += "\n";
    }
    // Catalog rows that no edited row is paired with would not show in the loop above.
    for (const kord_list_node* c = s.catalog_first; c; c = c->next)
      if (!c->counterpart) out += "  [catalog only] " + row_text(kind, s.catalog_first, c) + "\n";
  }
  return out;
}

// The catalog calls as lines ("prepare dstmt: text", "open dcur", ...);
// the call numbered fail_at (from 1, counting all but release calls) fails
// with fail_status instead of running.
struct call_log {
  std::vector<std::string> lines;
  int32_t calls = 0;
  int32_t fail_at = 0;
  int32_t fail_status = -243;
};
// The entries of logging_calls are plain functions without captures, so they reach the log through
// this pointer. It must be set whenever they are installed.
inline call_log* log_in_use = nullptr;

inline bool failing(const std::string& line) {
  call_log& l = *log_in_use;
  // The count is raised first, so the first call is number 1 and a fail_at of 0 matches none.
  bool fail = ++l.calls == l.fail_at;
  l.lines.push_back(line + (fail ? "  <failed>" : ""));
  if (fail) {
    *sqli_thread_sqlcode() = l.fail_status;
    // The code is set in both places because the reader saves and restores both.
    sqli_ca.code = l.fail_status;
  }
  return fail;
}
inline void note(const std::string& line) { log_in_use->lines.push_back(line); }

// The entries are matched to the members of kord_catalog_calls by position, so their order must
// follow that struct. failing() comes first, and a call chosen to fail does not reach the client.
inline const kord_catalog_calls logging_calls = {
    [](const char* s, const char* t) {
      return failing(std::string("prepare ") + s + ": " + t) ? *sqli_thread_sqlcode()
                                                              : kord_client_calls.prepare(s, t);
    },
    [](const char* c, const char* s) {
      return failing(std::string("declare ") + c + " " + s) ? *sqli_thread_sqlcode()
                                                             : kord_client_calls.declare(c, s);
    },
    [](const char* c, const char* t, int16_t n, sqli_value* in) {
      return failing(std::string("declare ") + c + ": " + t)
                 ? *sqli_thread_sqlcode()
                 : kord_client_calls.declare_text(c, t, n, in);
    },
    [](const char* c, int16_t n, sqli_value* in) {
      return failing(std::string("open ") + c) ? *sqli_thread_sqlcode()
                                               : kord_client_calls.open(c, n, in);
    },
    [](const char* c, int16_t n, sqli_value* out) {
      return failing(std::string("fetch ") + c) ? *sqli_thread_sqlcode()
                                                : kord_client_calls.fetch(c, n, out);
    },
    [](const char* c) {
      // Releases are noted but not counted, so fail_at cannot land on one.
      note(std::string("close ") + c);
      return kord_client_calls.close(c);
    },
    [](const char* s) {
      note(std::string("free ") + s);
      return kord_client_calls.free_statement(s);
    },
    [](const char* c) {
      note(std::string("free ") + c);
      return kord_client_calls.free_cursor(c);
    },
    [](const char* t, int16_t n, sqli_value* in, int16_t m, sqli_value* out) {
      return failing(std::string("execute: ") + t)
                 ? *sqli_thread_sqlcode()
                 : kord_client_calls.execute_into(t, n, in, m, out);
    },
    []() {
      // Runs before it is noted, since the answer decides which line is written.
      int rc = kord_client_calls.begin_work();
      note(rc == 0 ? "begin" : "begin refused");
      return rc;
    },
    []() {
      note("commit");
      return kord_client_calls.commit();
    },
    []() {
      note("rollback");
      return kord_client_calls.rollback();
    },
};

// Puts the log in place of the client calls for its lifetime.
struct logged_calls {
  call_log log;
  explicit logged_calls(int32_t fail_at = 0) {
    log.fail_at = fail_at;
    // Set before the table is installed, and cleared after it is taken out. There is a single
    // pointer, so two of these objects must not live at the same time.
    log_in_use = &log;
    kord_test_set_catalog(&logging_calls);
  }
  ~logged_calls() {
    kord_test_set_catalog(nullptr);
    log_in_use = nullptr;
  }
  // log_in_use points into this object, and a copy would clear it when destroyed.
  logged_calls(const logged_calls&) = delete;
  logged_calls& operator=(const logged_calls&) = delete;
};

// The lines that carry a statement text or a transaction.
inline std::vector<std::string> statements(const std::vector<std::string>& lines) {
  // A declare with a colon carries its own text and is kept; "declare c1 s1" repeats a prepared
  // one and is dropped. The prefix begin also keeps "begin refused".
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind("prepare ", 0) == 0 || l.rfind("execute:", 0) == 0 || l.rfind("begin", 0) == 0 ||
        l == "commit" || l == "rollback" ||
        (l.rfind("declare ", 0) == 0 && l.find(':') != std::string::npos))
      out.push_back(l);
  return out;
}

// Records of the current connection (statements and cursors).
inline int32_t client_records() {
  sqli_client_state* state = sqli_client_state_get();
  // Stays 0 when there is no client state or no current connection.
  int32_t n = 0;
  if (state && state->current)
    for (const sqli_statement_node* s = state->current->statements; s; s = s->next) ++n;
  return n;
}

}  // namespace kord_testing
