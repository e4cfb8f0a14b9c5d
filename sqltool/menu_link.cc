// The menu-link file loader: a header, a directory naming each menu's block,
// and the blocks with the title and items of each menu. Every count, offset,
// length and text of the file is checked against what was read before use.
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "platform/byteorder.h"
#include "screen/screen.h"
#include "sqltool/messages.h"
#include "sqltool/sqltool.h"

namespace {

// Loading opens the file and then reads the header, the directory and the blocks in that order,
// each step needing what the one before it found. The directory pass fills the offset and length
// of each block into the caller's descriptors, and the block pass reads from there. Labels, titles
// and descriptions are not copied: a menu points into its block, which menu_blocks owns until the
// same menu object is loaded again. The steps return negative message numbers, which the handle
// loader turns into reports and the single result MSG_MENU_FILE_ERROR.
enum : int32_t {
  MENU_MAGIC = 0x36C9,
  MENU_VERSION = 1,
  HEADER_SIZE = 16,
  ENTRY_ROOM = 36,  // bytes read per directory entry
  MENU_NAME_MAX = 19,
  // The 8-byte mark, 2 bytes that are not read and a 2-byte key.
  CONTROL_ITEM_SIZE = 12,
};
const char control_mark[] = "<CTRLKEY";

// The block of each loaded menu, whose texts the menu points into; a menu
// loaded again drops its old block.
std::map<const ring_menu*, std::unique_ptr<unsigned char[]>> menu_blocks;

void report(int32_t number, std::initializer_list<msg_arg> args = {}) {
  char text[2048];
  msg_lookup(number, text, sizeof text, nullptr);
  char line[2048];
  tool_format(line, sizeof line, text, args);
  write_standard(stderr, line);
}

bool read_exact(int file, void* buffer, int64_t count) {
  auto* p = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    // A short read only advances the loop; zero or a negative result before count is reached
    // fails. The request is capped because nt_read takes a 32-bit count.
    int32_t n = nt_read(file, p, static_cast<int32_t>(count > INT32_MAX ? INT32_MAX : count));
    if (n <= 0) return false;
    p += n;
    count -= n;
  }
  return true;
}

// The file's size, the position left where it was; -1 when it cannot be had.
int64_t file_size(int file) {
  int32_t here = nt_lseek(file, 0, 1);
  int32_t end = nt_lseek(file, 0, 2);
  if (here < 0 || end < 0 || nt_lseek(file, here, 0) != here) return -1;
  return end;
}

// Reads numbers and padded texts from a buffer; a read past its end fails
// every later one.
struct byte_reader {
  const unsigned char* data;
  std::size_t size;
  std::size_t at = 0;
  bool ok = true;

  // The subtraction cannot wrap: at moves only after a check against size, so it never passes it.
  // Once ok is false it stays false, which lets callers read several fields and test ok once.
  bool has(std::size_t n) {
    if (ok && size - at < n) ok = false;
    return ok;
  }
  int16_t i16() {
    if (!has(2)) return 0;
    at += 2;
    return static_cast<int16_t>(bo::get_be16(data + at - 2));
  }
  int32_t i32() {
    if (!has(4)) return 0;
    at += 4;
    return static_cast<int32_t>(bo::get_be32(data + at - 4));
  }
  void skip(std::size_t n) {
    if (has(n)) at += n;
  }
  // A NUL-terminated text and its pad byte when text and NUL are odd.
  const char* text() {
    if (!ok) return nullptr;
    const void* nul = std::memchr(data + at, 0, size - at);
    if (!nul) {
      ok = false;
      return nullptr;
    }
    const char* s = reinterpret_cast<const char*>(data + at);
    std::size_t taken = static_cast<const unsigned char*>(nul) - (data + at) + 1;
    at += taken;
    // A text that ends the buffer without its pad byte is still returned, but the reader fails, so
    // callers must check ok and not just the pointer.
    if (taken % 2) skip(1);
    return s;
  }
  // Fewer than 12 bytes left is no failure here; the item is then read as an ordinary one, which
  // does its own checks.
  bool at_control_mark() {
    return ok && size - at >= CONTROL_ITEM_SIZE &&
           std::memcmp(data + at, control_mark, sizeof control_mark - 1) == 0;
  }
};

// The items of a block; false when the block ends before them.
bool parse_block(const unsigned char* block, int32_t length, int16_t count, const char** title,
                 std::vector<menu_item>* items) {
  byte_reader r{block, static_cast<std::size_t>(length)};
  *title = r.text();
  int16_t previous = 0;
  for (int16_t i = 0; i < count && r.ok; ++i) {
    menu_item item{};
    if (r.at_control_mark()) {
      r.skip(CONTROL_ITEM_SIZE - 2);
      item.key = r.i16();
      // A control-key item stores no number and takes the one after its predecessor: after item 4
      // it is 5, and as the first item it is 1.
      item.number = static_cast<int16_t>(previous + 1);
    } else {
      item.label = r.text();
      item.number = r.i16();
      item.key = r.i16();
      item.description = r.text();
      item.help = r.i32();
    }
    previous = item.number;
    // An item cut short is added too, with zeros or nulls in its unread fields; the false result
    // tells the caller to discard the list.
    items->push_back(item);
  }
  // The end mark is not part of count, so the menu's item array needs count + 1 places.
  items->push_back(menu_item{-1, 0, nullptr, nullptr, 0});
  return r.ok;
}

}  // namespace

// Needs descriptors in ascending strcmp order without duplicates; in an unsorted table a name that
// is present can be missed. A count of 0 gives -1.
int menu_link_find(const char* name, const menu_descriptor* descriptors, int count) {
  int lower = 0, upper = count - 1;
  while (lower <= upper) {
    int middle = (lower + upper) / 2;
    int c = std::strcmp(name, descriptors[middle].name);
    if (c == 0) return middle;
    if (c > 0)
      lower = middle + 1;
    else
      upper = middle - 1;
  }
  return -1;
}

// Reads at the current position, so the file must stand at its start. The offset and count are
// passed on unchecked; the directory reader rejects negative ones.
int menu_link_read_header(int file, int32_t* entry_count, int32_t* directory_offset) {
  unsigned char header[HEADER_SIZE];
  if (!read_exact(file, header, sizeof header)) return -33334;
  if (bo::get_be32(header) != MENU_MAGIC) return -33335;
  if (bo::get_be32(header + 4) != MENU_VERSION) return -33336;
  *directory_offset = static_cast<int32_t>(bo::get_be32(header + 8));
  *entry_count = static_cast<int32_t>(bo::get_be32(header + 12));
  return 0;
}

int menu_link_read_directory(menu_descriptor* descriptors, int file, int32_t entry_count,
                             int32_t directory_offset, int count) {
  // Cleared first, since the flags serve below to find names that occur twice or not at all.
  for (int i = 0; i < count; ++i) descriptors[i].loaded = 0;
  int64_t size = file_size(file);
  // An upper bound, as entries vary in size: the longest takes 2 + 20 + 2 + 4 + 4 = 32 bytes. The
  // product is 64-bit because a large count times 36 overflows 32 bits.
  int64_t room = static_cast<int64_t>(entry_count) * ENTRY_ROOM;
  if (entry_count < 0 || directory_offset < 0 || size < 0 || room > size - directory_offset)
    return -33338;
  std::unique_ptr<unsigned char[]> buffer(
      new (std::nothrow) unsigned char[static_cast<std::size_t>(room) + 1]);
  if (!buffer) return -837;
  if (nt_lseek(file, directory_offset, 0) != directory_offset ||
      !read_exact(file, buffer.get(), room))
    return -33338;
  byte_reader r{buffer.get(), static_cast<std::size_t>(room)};
  for (int32_t e = 0; e < entry_count; ++e) {
    int16_t length = r.i16();
    if (!r.ok || length < 0 || length > MENU_NAME_MAX || !r.has(static_cast<std::size_t>(length)))
      return -33338;
    char name[MENU_NAME_MAX + 1];
    std::memcpy(name, r.data + r.at, static_cast<std::size_t>(length));
    name[length] = '\0';
    r.skip(static_cast<std::size_t>(length + length % 2));
    int16_t items = r.i16();
    int32_t offset = r.i32();
    int32_t block_length = r.i32();
    if (!r.ok) return -33338;
    // A name holding a NUL is treated as unknown; otherwise it would match a table name equal to
    // its first part.
    int i = std::strlen(name) == static_cast<std::size_t>(length)
                ? menu_link_find(name, descriptors, count)
                : -1;
    // The file may hold menus the table lacks.
    if (i < 0) continue;
    menu_descriptor& d = descriptors[i];
    if (d.loaded) {
      report(-33342);
      return MSG_MENU_FILE_ERROR;
    }
    d.loaded = 1;
    // The block reader parses and stores as many items as the table says, so the file must agree.
    if (items != d.item_count) {
      report(-33339, {msg_arg_text(d.name), msg_arg_int(d.item_count), msg_arg_int(items)});
      return MSG_MENU_FILE_ERROR;
    }
    d.block_offset = offset;
    d.block_length = block_length;
  }
  // Every missing menu is reported before the load fails.
  bool missing = false;
  for (int i = 0; i < count; ++i) {
    if (descriptors[i].loaded) continue;
    report(-33340, {msg_arg_text(descriptors[i].name)});
    missing = true;
  }
  return missing ? MSG_MENU_FILE_ERROR : 0;
}

// Uses the offset and length set by the directory pass, so that must have succeeded first.
int menu_link_read_block(ring_menu* object, int file, menu_descriptor* descriptors, int index,
                         int count) {
  int i = menu_link_find(descriptors[index].name, descriptors, count);
  if (i < 0) return -33343;
  const menu_descriptor& d = descriptors[i];
  int64_t size = file_size(file);
  // An offset past the end makes the difference negative, which any length from 0 up exceeds.
  if (d.block_offset < 0 || d.block_length < 0 || size < 0 ||
      d.block_length > size - d.block_offset)
    return -33341;
  std::unique_ptr<unsigned char[]> block(
      new (std::nothrow) unsigned char[static_cast<std::size_t>(d.block_length) + 1]);
  if (!block) return -837;
  if (nt_lseek(file, d.block_offset, 0) != d.block_offset ||
      !read_exact(file, block.get(), d.block_length))
    return -33341;
  const char* title = nullptr;
  std::vector<menu_item> items;
  // The menu is changed only after the whole block has parsed, so a failure leaves its former
  // texts in place.
  if (!parse_block(block.get(), d.block_length, d.item_count, &title, &items)) return -33341;
  object->title = title;
  std::copy(items.begin(), items.end(), object->items);
  // Comes last: it frees the old block, which the menu no longer points into. Moving the pointer
  // leaves the bytes where they are, so the new texts stay valid.
  menu_blocks[object] = std::move(block);
  return 0;
}

// Stops at the first null object or the first failure; menus read before a failure stay loaded.
int menu_link_read_blocks(ring_menu* const* objects, menu_descriptor* descriptors, int file,
                          int count) {
  for (int i = 0; i < count && objects[i]; ++i)
    if (int rc = menu_link_read_block(objects[i], file, descriptors, i, count); rc != 0) return rc;
  return 0;
}

int load_menu_link_handle(ring_menu* const* objects, menu_descriptor* descriptors, int count,
                          int file) {
  int32_t entry_count = 0, directory_offset = 0;
  if (int rc = menu_link_read_header(file, &entry_count, &directory_offset); rc != 0) {
    report(rc);
    return MSG_MENU_FILE_ERROR;
  }
  // The cause is dropped here; details such as missing menus were already reported, so this
  // general line follows them.
  if (menu_link_read_directory(descriptors, file, entry_count, directory_offset, count) != 0) {
    report(-33332);
    return MSG_MENU_FILE_ERROR;
  }
  if (menu_link_read_blocks(objects, descriptors, file, count) != 0) {
    report(-33333);
    return MSG_MENU_FILE_ERROR;
  }
  return 0;
}

int load_menu_link_file(ring_menu* const* objects, menu_descriptor* descriptors, int count,
                        const char* file_name) {
  const char* path = msg_find_file(file_name);
  int file = path && path[0] ? nt_open(path, QVN_O_RDONLY) : -1;
  if (file < 0) {
    report(-33331, {msg_arg_text(file_name)});
    return MSG_MENU_FILE_ERROR;
  }
  int result = load_menu_link_handle(objects, descriptors, count, file);
  nt_close(file);
  return result;
}
