// The in-memory console of the tests.
#include "platform/pw_testing.h"

#include <cstdio>
#include <cstring>

namespace {

// Stands in for the terminal by keeping a screen of cells, a queue of scripted keys and a text log
// of the operations. FakeConsole puts the operation table into pw_console and restores the earlier
// one when it ends. The state is one global shared by all instances, and constructing a
// FakeConsole resets it, so a nested one wipes what the outer one recorded.
fake_console_state fake;

void log_token(const std::string& token) {
  if (!fake.log.empty()) fake.log += ' ';
  fake.log += token;
}

// Quotes among the written bytes are logged as \x27, so a final quote can only close a run of
// bytes.
bool log_ends_in_bytes() { return !fake.log.empty() && fake.log.back() == '\''; }

void reset_screen() {
  std::memset(fake.text, ' ', sizeof fake.text);
  for (auto& row : fake.attributes)
    for (uint16_t& a : row) a = PW_ATTR_NORMAL;
}

int fake_open(char* why, std::size_t size) {
  log_token("open");
  if (!fake.open_failure.empty()) {
    // "-" gives a failure with an empty reason, the way open reports that there is no terminal.
    std::snprintf(why, size, "%s", fake.open_failure == "-" ? "" : fake.open_failure.c_str());
    return 0;
  }
  if (size > 0) why[0] = '\0';
  return 1;
}

void fake_raw() {
  log_token("raw");
  fake.raw = true;
}

void fake_cooked() {
  log_token("cooked");
  fake.raw = false;
}

void fake_set_title(const char* title) {
  fake.title = title;
  log_token("title(" + fake.title + ")");
}

void fake_set_attribute(uint16_t attribute) {
  fake.attribute = attribute;
  log_token(attribute == PW_ATTR_STANDOUT ? "SO"
            : attribute == PW_ATTR_NORMAL ? "SE"
                                          : "attr(" + std::to_string(attribute) + ")");
}

void fake_clear() {
  reset_screen();
  log_token("CL");
}

void fake_goto(int x, int y) {
  fake.x = x;
  fake.y = y;
  // The log puts the row first although x comes first in the call: fake_goto(5, 2) logs "@2,5".
  log_token("@" + std::to_string(y) + "," + std::to_string(x));
}

void fake_put_byte(unsigned char byte) {
  ++fake.bytes_written;
  char shown[8];
  if (byte >= 0x20 && byte < 0x7f && byte != '\'' && byte != '\\')
    std::snprintf(shown, sizeof shown, "%c", byte);
  else
    std::snprintf(shown, sizeof shown, "\\x%02x", byte);
  if (log_ends_in_bytes()) {
    // Inserts before the closing quote, so 'A' followed by a B becomes 'AB' instead of two tokens.
    fake.log.insert(fake.log.size() - 1, shown);
  } else {
    log_token(std::string("'") + shown + "'");
  }
  // Below the last row the byte is still counted and logged, but no cell is written, since the row
  // index would lie outside the arrays.
  if (fake.y >= PW_CONSOLE_ROWS) {
    fake.scrolled = true;
    return;
  }
  fake.text[fake.y][fake.x] = byte;
  fake.attributes[fake.y][fake.x] = fake.attribute;
  // Wraps as a terminal does: after column 79 comes column 0 of the next row. Filling row 24,
  // column 79 moves y to 25 and already sets scrolled.
  if (++fake.x == PW_CONSOLE_COLUMNS) {
    fake.x = 0;
    if (++fake.y == PW_CONSOLE_ROWS) fake.scrolled = true;
  }
}

void fake_bell() { log_token("BEL"); }

void fake_flush() { log_token("flush"); }

int fake_read_event(pw_key_event* event) {
  log_token("key");
  // An empty queue answers as a lost terminal would, so a test that reads past its script gets -1
  // instead of waiting forever. The "key" token is logged in that case too.
  if (fake.keys.empty()) return -1;
  *event = fake.keys.front();
  fake.keys.pop_front();
  return 1;
}

// Changes the state without a log token, so tests read the flag from state().
void fake_watch_interrupt_key(int on) { fake.interrupt_key_watched = on != 0; }

const pw_console_ops fake_ops = {
    fake_open,  fake_raw,      fake_cooked, fake_set_title,  fake_set_attribute,    fake_clear,
    fake_goto,  fake_put_byte, fake_bell,   fake_flush,      fake_read_event, fake_watch_interrupt_key,
};

}  // namespace

FakeConsole::FakeConsole() : saved_(pw_console) {
  fake = fake_console_state{};
  reset_screen();
  pw_console = &fake_ops;
}

FakeConsole::~FakeConsole() { pw_console = saved_; }

fake_console_state& FakeConsole::state() { return fake; }

void FakeConsole::keys(std::initializer_list<pw_key_event> events) {
  for (const pw_key_event& e : events) fake.keys.push_back(e);
}

std::string FakeConsole::log() const { return fake.log; }

std::string FakeConsole::take_log() {
  std::string log = fake.log;
  fake.log.clear();
  return log;
}

// y must lie in 0 to 24; it is not checked. The length is given because the row has no terminator.
std::string FakeConsole::row(int y) const {
  return std::string(reinterpret_cast<const char*>(fake.text[y]), PW_CONSOLE_COLUMNS);
}

bool FakeConsole::standout(int y, int x) const {
  return fake.attributes[y][x] == PW_ATTR_STANDOUT;
}

pw_key_event fake_char(char c) { return pw_key_event{1, PW_VK_NONE, c}; }

pw_key_event fake_vk(uint16_t virtual_key) {
  // Backspace, Enter and Escape carry the same characters as the key decoder gives them; the other
  // keys carry 0.
  char c = virtual_key == PW_VK_BACK     ? 8
           : virtual_key == PW_VK_RETURN ? 13
           : virtual_key == PW_VK_ESCAPE ? 27
                                         : 0;
  return pw_key_event{1, virtual_key, c};
}

pw_key_event fake_key_up(char c) { return pw_key_event{0, PW_VK_NONE, c}; }
