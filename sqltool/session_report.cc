// The session-information report of the main menu: the current
// connection's server, its features and the client locale.
#include <string>
#include <vector>

#include "locale/zm.h"
#include "messages/message_numbers.h"
#include "screen/screen.h"
#include "sqlclient/sqlclient.h"
#include "sqltool/execution.h"
#include "sqltool/sqltool.h"
#include "values/locale_startup.h"

namespace {

// The lines of the session report, each indented by three blanks.
std::vector<std::string> session_report() {
  const char* server = nullptr;
  const char* host = nullptr;
  char kind = 0;
  // Without names the report takes its short form: server is null, so just the heading, text 32373
  // and an empty line are returned.
  if (sqli_server_names(&server, &host, &kind) != 0) {
    close_if_connected();
    server = nullptr;
  }
  // Zeroed, and cleared again when the request fails, so features that were not read stay out of
  // the list.
  sqli_server_props_record props{};
  if ((session.connection_state == CONNECTION_EXPLICIT ||
       session.connection_state == CONNECTION_IMPLICIT) &&
      server)
    if (sqli_server_props(&props) != 0) props = {};
  const std::string indent = "   ";
  std::vector<std::string> lines = {ui_text(32371)};
  if (!server || !server[0]) {
    lines.push_back(indent + ui_text(32373));
    lines.emplace_back();
    return lines;
  }
  lines.push_back(indent + server);
  lines.push_back(indent + ui_text(props.flags1 & 0x1 ? 32369 : 32370));
  if (host && host[0]) lines.push_back(indent + ui_text(32374) + host);
  // An entry with a null word is a heading; the others are shown when their bit is set. With
  // flags1 = 0x6, texts 32372 and 32377 appear and 32428 does not, while headings 32429 and 32378
  // appear whatever the flags.
  const struct {
    int32_t* word;
    int32_t bit;
    int32_t text;
  } features[] = {{&props.flags1, 0x2, 32372}, {&props.flags1, 0x4, 32377},
                  {&props.flags1, 0x8, 32428}, {nullptr, 0, 32429},
                  {&props.flags2, 0x20, 32430}, {&props.flags2, 0x40, 32431},
                  {nullptr, 0, 32378},          {&props.flags2, 0x4, 32379},
                  {&props.flags2, 0x8, 32383},  {&props.flags2, 0x10, 32384}};
  for (const auto& f : features) {
    if (!f.word) {
      lines.emplace_back();
      lines.push_back(ui_text(f.text));
    } else if (*f.word & f.bit) {
      lines.push_back(indent + ui_text(f.text));
    }
  }
  if (client_locale) {
    const struct {
      int32_t category;
      int32_t text;
    } categories[] = {{ZM_LC_COLLATE, MSG_COLLATION}, {ZM_LC_CTYPE, MSG_CHARACTER_CLASSES}};
    for (const auto& c : categories) {
      char* name = _zm_setlocale_4(client_locale, c.category, nullptr);
      char spec[LOCALE_SPEC_MAX + 1] = "";
      int from_pieces = 0;
      locale_fname_to_spec(name, spec, &from_pieces);
      // The returned name is this code's to destroy, which has to wait until spec has been written
      // from it.
      if (name) _zm_destroystring(name);
      lines.push_back(indent + spec + " " + ui_text(c.text));
    }
  }
  return lines;
}
}  // namespace

// The report on the work area, paged; Restart shows it again from the top.
void show_session_info() {
  // Gathered once, so Restart prints the same lines without asking the server again.
  std::vector<std::string> lines = session_report();
  tool_output.page_length = LINES - 6;
  do {
    tool_output.paging_state = 0;
    reset_page();
    new_lines(1);  // a fresh page: the work area cleared
    for (const std::string& line : lines) {
      // Stop and Restart both leave the lines here; the outer loop then repeats for Restart alone.
      if (tool_output.paging_state != 0) break;
      put_text(line.c_str());
      new_lines(1);
    }
    flush_output();
  } while (tool_output.paging_state == 1);
  // A Stop would otherwise still be set when the next output starts.
  tool_output.paging_state = 0;
}
