// Key input: console key events to bytes, bytes to key codes through the key
// table, the keys the reader handles itself, and multibyte characters.
#include <csetjmp>
#include <cstring>

#include "oslib/oslib.h"
#include "platform/pw_console.h"
#include "screen/scr_internal.h"

// Each sequence is what con_read_key() builds: 0x01 with a virtual key code, or 0x11 with a
// control character. No byte may be zero, since key_table_match() measures with strlen().
const key_table_entry key_table[13] = {
    {"\x01\x25", SCR_KEY_LEFT, "left"},         {"\x01\x27", SCR_KEY_RIGHT, "right"},
    {"\x01\x28", SCR_KEY_DOWN, "down"},         {"\x01\x26", SCR_KEY_UP, "up"},
    {"\x01\x08", SCR_KEY_BACKSPACE, "backspace"}, {"\x01\x1b", SCR_KEY_ESCAPE, "escape"},
    {"\x11\x17", SCR_KEY_CTRL_W, "CTRL_W"},     {"\x11\x03", SCR_KEY_INTERRUPT, "CTRL_C"},
    {"\x11\x01", SCR_KEY_CTRL_A, "CTRL_A"},     {"\x11\x18", SCR_KEY_CTRL_X, "CTRL_X"},
    {"\x11\x04", SCR_KEY_CTRL_D, "CTRL_D"},     {"\x11\x12", SCR_KEY_CTRL_R, "CTRL_R"},
    {"\x11\x10", SCR_KEY_CTRL_P, "CTRL_P"},
};

// Off while scr_read_mbchar() gathers the later bytes of a character, so that they match no row.
bool scr_key_table_on = true;
unsigned char scr_pending[10];
int32_t scr_pending_count = 0;

namespace {

// The wait for the rest of an incomplete table sequence.
bool waiting = false;
jmp_buf wait_jump;

void interrupt_test() {
  if (os_intr_state() == OS_INTR_CAUGHT) os_intr_jump();
}

// Reads one key event onto the pending bytes.
void read_pending() {
  int32_t at = scr_pending_count;
  int32_t count = 0;
  os_set_protected(1);
  con_read_key(SCR_INPUT_HANDLE, scr_pending + at, &count);
  os_set_protected(0);
  interrupt_test();
  // con_read_key() reports one byte even for a pair, so the second is counted here. For 'a' it is
  // the 0 left by clear_pending(), and 'a' 0 matches no row.
  if (scr_pending[at] != 0x7f && scr_pending[at] != 0) ++count;
  scr_pending_count = at + count;
}

void clear_pending() {
  scr_pending_count = 0;
  std::memset(scr_pending, 0, sizeof scr_pending);
}

}  // namespace

// Waits until a pressed key gives input. The count is 1 even when two bytes are stored, and the
// buffer needs room for three.
int con_read_key(int, unsigned char* buffer, int32_t* count) {
  for (;;) {
    pw_key_event ev{};
    if (pw_console->read_event(&ev) < 0) {
      // The terminal is gone: nothing more can be read or shown.
      scr_end();
      os_exit(1);
    }
    *count = 1;
    if (!ev.key_down) continue;
    switch (ev.virtual_key) {
      case PW_VK_BACK:
      case PW_VK_ESCAPE:
      case PW_VK_LEFT:
      case PW_VK_UP:
      case PW_VK_RIGHT:
      case PW_VK_DOWN:
        buffer[0] = 0x01;
        buffer[1] = static_cast<unsigned char>(ev.virtual_key);
        buffer[2] = 0;
        return 1;
      case PW_VK_RETURN:
        buffer[0] = static_cast<unsigned char>(ev.character);
        return 1;
      case PW_VK_RESIZED:  // the whole screen is drawn again, as after CTRL-R
        buffer[0] = 0x11;
        buffer[1] = 0x12;
        return 1;
      default:
        break;
    }
    signed char c = static_cast<signed char>(ev.character);
    if (c == 0) continue;  // a key without a character
    if (c >= 1 && c <= 26) {
      buffer[0] = 0x11;
      buffer[1] = static_cast<unsigned char>(c);
    } else {
      buffer[0] = static_cast<unsigned char>(c);
    }
    return 1;
  }
}

// Returns the positive code of a whole sequence, 0 for the start of one, -1 for no match. 0x11
// 0x12 gives SCR_KEY_CTRL_R, 0x11 alone 0, 0x11 0x09 -1. Only a whole match uses up the pending
// bytes.
int32_t key_table_match() {
  if (!scr_key_table_on) return -1;
  std::size_t n = static_cast<std::size_t>(scr_pending_count);
  for (const key_table_entry& row : key_table) {
    std::size_t len = std::strlen(row.sequence);
    if (n > len || std::memcmp(scr_pending, row.sequence, n) != 0) continue;
    if (n < len) return 0;
    scr_pending_count = 0;
    return row.code;
  }
  return -1;
}

// Jumps back into scr_read_raw_key(), which then settles for the first pending byte. Outside a
// wait it must not jump, as wait_jump would name a frame that may be gone.
void key_timeout_handler(int) {
  if (!waiting) return;
  waiting = false;
  std::longjmp(wait_jump, 1);
}

// Without a matching row the first byte is returned and the rest dropped, so Tab, stored as 0x11
// 0x09, comes back as 17.
int32_t scr_read_raw_key() {
  interrupt_test();
  win_refresh(stdscr);
  if (scr_pending_count == 0) {
    clear_pending();
    while (scr_pending_count == 0) read_pending();
  }
  for (;;) {
    int32_t code = key_table_match();
    if (code > 0) return code;
    if (code < 0) break;
    // The start of a table sequence: wait for its rest, unless the wait ends.
    if (scr_pending_count + 3 > static_cast<int32_t>(sizeof scr_pending)) break;
    if (setjmp(wait_jump) != 0) break;
    waiting = true;
    read_pending();
    waiting = false;
  }
  waiting = false;
  int32_t byte = scr_pending[0];
  clear_pending();
  return byte;
}

// While a key is awaited, a caught interrupt lands here instead of at the caller's jump target.
// Each way out must put the caller's buffer back, or a later interrupt would jump into a finished
// call.
int32_t scr_getkey_special() {
  jmp_buf* intr = os_intr_jmpbuf();
  jmp_buf saved;
  if (intr != nullptr) {
    std::memcpy(saved, *intr, sizeof saved);
    if (setjmp(*intr) != 0) {
      scr_bell();
      std::memcpy(*intr, saved, sizeof saved);
      return SCR_KEY_INTERRUPT;
    }
  }
  int32_t k;
  for (;;) {
    k = scr_read_raw_key();
    if (k == 27) k = SCR_KEY_ESCAPE;
    if (k == 1) k = SCR_KEY_CTRL_A;
    if (k == 24) k = SCR_KEY_CTRL_X;
    if (k == SCR_KEY_CTRL_P) {
      scr_dump();
      break;
    }
    if (k == SCR_KEY_CTRL_R) {
      if (curscr != nullptr) curscr->clear = 1;
      continue;
    }
    if (k == SCR_KEY_CTRL_W) {
      help_show();
      continue;
    }
    break;
  }
  if (intr != nullptr) std::memcpy(*intr, saved, sizeof saved);
  return k;
}

int32_t scr_read_mbchar(key_record* record) {
  for (;;) {
    // Four dropped bytes leave the table off, so it is switched on for each pass.
    scr_key_table_on = true;
    int32_t k = scr_getkey_special();
    record->count = 1;
    record->value[0] = k;
    // Table codes such as 2000 lie above 0xff; only 0x80 to 0xff can begin a multibyte character.
    if (k < 0x80 || k > 0xff) return k;
    unsigned char b[4] = {static_cast<unsigned char>(k), 0, 0, 0};
    if (scr_char_length(b, 1) >= 0) return k;
    scr_key_table_on = false;
    for (int32_t n = 1; n < 4; ++n) {
      b[n] = static_cast<unsigned char>(scr_read_raw_key());
      record->value[n] = b[n];
      if (scr_char_length(b, n + 1) > 0) {
        scr_key_table_on = true;
        record->count = n + 1;
        return record->value[0];
      }
    }
    // Four bytes that are no character are dropped.
  }
}

int32_t scr_getkey(key_record* record) { return scr_read_mbchar(record); }

// Copies at most four bytes and adds no NUL. A count of 0 or less is returned with the destination
// untouched.
int32_t key_copy_bytes(const key_record* record, char* destination) {
  if (record->count <= 0) return record->count;
  for (int32_t i = 0; i < record->count && i < 4; ++i)
    destination[i] = static_cast<char>(record->value[i]);
  return record->count;
}

int32_t key_byte_count(const key_record* record) { return record->count; }
