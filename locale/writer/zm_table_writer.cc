// Byte-table writer: builds the 256-way tree of a character set and writes it
// as kind rows and element rows.
#include "locale/writer/zm_table_writer.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {
// Turns a set of characters and their elements into a tree with one node per prefix and 256
// entries per node, then appends it to a string as text. build fills the tree from single
// characters and build_runs from ranges of last bytes. The tree layout writes each node with its
// own rows; the shared layout first collects the distinct kind arrays and element blocks, writes
// each once, and then lists the nodes with indexes into them. Source checks and building come
// before any output.
struct writer_node {
  uint8_t kinds[256] = {};
  std::vector<uint8_t> elements;  // 256 elements, default-filled
  // Stays false while every element equals the default, so that the writers can leave the block
  // out.
  bool has_elements = false;
  // Ordered by byte, which fixes the order in which child nodes are written.
  std::map<int, std::unique_ptr<writer_node>> children;
};

struct writer_state {
  const zm_table_source& source;
  zm_element_writer writer;
  std::string& out;
  std::map<std::vector<uint8_t>, int> kind_index;
  std::map<std::vector<uint8_t>, int> block_index;
  // These two lists point into the tree nodes, so the tree must outlive the state and stay
  // unchanged while it is written.
  std::vector<const uint8_t*> kind_order;
  std::vector<const std::vector<uint8_t>*> block_order;
  int nodes_written = 0;
};

// Shared nodes go sixteen to a line, so that large tables have few lines for
// the readers that look for a section title line by line.
const int kNodesPerLine = 16;

void put_hex(std::string& out, uint32_t v, int digits) {
  char buf[16];
  snprintf(buf, sizeof buf, "%0*x", digits, v);
  out += buf;
}

std::unique_ptr<writer_node> new_node(const zm_table_source& s) {
  auto node = std::make_unique<writer_node>();
  node->elements.resize(256 * static_cast<size_t>(s.element_size));
  for (int i = 0; i < 256; ++i)
    memcpy(&node->elements[i * s.element_size], s.default_element.data(), s.element_size);
  return node;
}

bool fail(std::string* reason, const std::string& text) {
  if (reason != nullptr) *reason = text;
  return false;
}

// The node that the bytes of a prefix lead to, made if need be; null when a
// byte of the prefix already ends a character.
writer_node* descend(const zm_table_source& s, writer_node* node, const std::string& prefix) {
  for (unsigned char b : prefix) {
    // Kind 4 means that a shorter character ends here. In build the map order puts "a" before
    // "ab", so such a clash is found at this point.
    if (node->kinds[b] == 4) return nullptr;
    node->kinds[b] = 1;
    auto& child = node->children[b];
    if (!child) child = new_node(s);
    node = child.get();
  }
  return node;
}

bool build(const zm_table_source& s, writer_node* root, int* max_len, int* min_len,
           std::string* reason) {
  *max_len = 1;
  *min_len = 4;
  for (const auto& [bytes, element] : s.chars) {
    int n = static_cast<int>(bytes.size());
    if (n < 1 || n > 4) return fail(reason, "character of " + std::to_string(n) + " bytes");
    if (static_cast<int32_t>(element.size()) != s.element_size)
      return fail(reason, "element of the wrong size");
    writer_node* node = descend(s, root, bytes.substr(0, n - 1));
    if (node == nullptr) return fail(reason, "a character is the prefix of another");
    int b = static_cast<unsigned char>(bytes[n - 1]);
    if (node->kinds[b] != 0) return fail(reason, "a character is the prefix of another");
    node->kinds[b] = 4;
    // A default element still gets its kind 4 above, so the character is valid although no element
    // row is written for it.
    if (element != s.default_element) {
      memcpy(&node->elements[b * s.element_size], element.data(), s.element_size);
      node->has_elements = true;
    }
    if (n > *max_len) *max_len = n;
    if (n < *min_len) *min_len = n;
  }
  // Without characters min_len would keep its starting value of 4 and exceed max_len, which is 1.
  if (s.chars.empty()) *min_len = 1;
  return true;
}

bool has_kinds(const writer_node* node) {
  for (uint8_t k : node->kinds)
    if (k != 0) return true;
  return false;
}

// Rows of runs of equal non-zero kinds, then the end row.
void write_kind_rows(writer_state& w, const uint8_t* kinds) {
  // Each row holds the start byte, a fixed 1, the run length and the kind. Kind 4 for bytes 00 to
  // 7f gives "0000108004". The length needs three digits because a full run is 256, hex 100.
  for (int i = 0; i < 256;) {
    if (kinds[i] == 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 256 && kinds[j] == kinds[i]) ++j;
    put_hex(w.out, i, 2);
    put_hex(w.out, 1, 3);
    put_hex(w.out, j - i, 3);
    put_hex(w.out, kinds[i], 2);
    w.out += ' ';
    i = j;
  }
  // The end row has 000 where real rows have 001, so it differs even from a row that starts at
  // byte 0.
  w.out += "00000000";
}

// Rows of runs of equal elements that differ from the default, then the end row.
void write_element_rows(writer_state& w, const std::vector<uint8_t>& block) {
  const int32_t size = w.source.element_size;
  auto at = [&](int i) { return &block[static_cast<size_t>(i) * size]; };
  const uint8_t* def = w.source.default_element.data();
  for (int i = 0; i < 256;) {
    if (memcmp(at(i), def, size) == 0) {
      ++i;
      continue;
    }
    // A run joins equal elements only, not rising ones. With the 16-bit writer, element 5 for
    // bytes 41 to 43 becomes the single row "410010030005", while 5, 6, 7 would take three rows.
    int j = i;
    while (j < 256 && memcmp(at(j), at(i), size) == 0) ++j;
    put_hex(w.out, i, 2);
    put_hex(w.out, 1, 3);
    put_hex(w.out, j - i, 3);
    w.writer(w.out, at(i), size);
    w.out += ' ';
    i = j;
  }
  w.out += "00000000";
}

// Writes a node before its children, depth first: a line with two flags, then only the rows that
// the flags announce.
void write_tree_node(writer_state& w, const writer_node* node) {
  bool kinds = has_kinds(node);
  w.out += kinds ? "1 " : "0 ";
  w.out += node->has_elements ? "1\n" : "0\n";
  if (kinds) write_kind_rows(w, node->kinds);
  if (node->has_elements) write_element_rows(w, node->elements);
  w.out += '\n';
  for (const auto& [b, child] : node->children) write_tree_node(w, child.get());
}

void collect_shared(writer_state& w, const writer_node* node) {
  if (has_kinds(node)) {
    std::vector<uint8_t> key(node->kinds, node->kinds + 256);
    // emplace fails for an array already seen, so each index equals the position in kind_order,
    // the order in which write_shared writes the rows.
    if (w.kind_index.emplace(key, static_cast<int>(w.kind_order.size())).second)
      w.kind_order.push_back(node->kinds);
  }
  if (node->has_elements) {
    if (w.block_index.emplace(node->elements, static_cast<int>(w.block_order.size())).second)
      w.block_order.push_back(&node->elements);
  }
  for (const auto& [b, child] : node->children) collect_shared(w, child.get());
}

void write_shared_node(writer_state& w, const writer_node* node) {
  bool kinds = has_kinds(node);
  // A node without kinds or elements also gets index 0; only the flags tell this from a real
  // reference to entry 0.
  int ki = kinds ? w.kind_index.at(std::vector<uint8_t>(node->kinds, node->kinds + 256)) : 0;
  int bi = node->has_elements ? w.block_index.at(node->elements) : 0;
  w.out += (kinds ? "1 " : "0 ") + std::string(node->has_elements ? "1 " : "0 ") +
           std::to_string(ki) + " " + std::to_string(bi);
  w.out += ++w.nodes_written % kNodesPerLine == 0 ? '\n' : ' ';
  for (const auto& [b, child] : node->children) write_shared_node(w, child.get());
}
bool build_runs(const zm_table_source& s, const std::vector<zm_table_run>& runs,
                zm_element_of element_of, const void* arg, writer_node* root, int* max_len,
                int* min_len, std::string* reason) {
  *max_len = 1;
  *min_len = runs.empty() ? 1 : 4;
  std::vector<uint8_t> element(static_cast<size_t>(s.element_size));
  for (const zm_table_run& run : runs) {
    int n = static_cast<int>(run.prefix.size()) + 1;
    if (n > 4) return fail(reason, "character of " + std::to_string(n) + " bytes");
    if (run.hi < run.lo) return fail(reason, "a run ends before it starts");
    writer_node* node = descend(s, root, run.prefix);
    if (node == nullptr) return fail(reason, "a character is the prefix of another");
    // b is an int so that the loop ends for a run up to 255, where a uint8_t would wrap to 0.
    for (int b = run.lo; b <= run.hi; ++b) {
      // Runs may come in any order, so both clashes can show here: kind 1 is a longer character
      // passing through this byte, kind 4 one that an earlier run already ended here.
      if (node->kinds[b] != 0) return fail(reason, "a character is the prefix of another");
      node->kinds[b] = 4;
      // The buffer is reused between characters, so element_of must set all its bytes or values of
      // the previous one remain. With lo 41 and first_value 100 (hex), byte 43 gets value 102.
      element_of(arg, run.first_value + static_cast<uint32_t>(b - run.lo), element.data());
      if (element != s.default_element) {
        memcpy(&node->elements[b * s.element_size], element.data(), s.element_size);
        node->has_elements = true;
      }
    }
    if (n > *max_len) *max_len = n;
    if (n < *min_len) *min_len = n;
  }
  return true;
}

// Has to pass before new_node, which copies element_size bytes out of default_element for every
// entry.
bool valid_element_size(const zm_table_source& s, std::string* reason) {
  if (s.element_size < 1 || s.element_size > 8 ||
      static_cast<int32_t>(s.default_element.size()) != s.element_size)
    return fail(reason, "bad element size");
  return true;
}

void write_head(writer_state& w, int max_len, int min_len, bool shared) {
  // The third number is 1 or 3, the values of ZM_TABLE_CREATED alone and together with
  // ZM_TABLE_SHARED.
  w.out += std::to_string(max_len) + " " + std::to_string(min_len) + " " +
           std::to_string(shared ? 3 : 1) + "\n";
  w.writer(w.out, w.source.default_element.data(), w.source.element_size);
  w.out += '\n';
}

void write_shared(writer_state& w, const writer_node* root) {
  // Fills the index maps that write_shared_node looks up with at(), which throws for a missing
  // key.
  collect_shared(w, root);
  w.out += std::to_string(w.kind_order.size()) + " " + std::to_string(w.block_order.size()) + "\n";
  for (const uint8_t* kinds : w.kind_order) write_kind_rows(w, kinds);
  for (const std::vector<uint8_t>* block : w.block_order) write_element_rows(w, *block);
  w.out += '\n';
  write_shared_node(w, root);
  // The last line ends in a space unless the node count is a multiple of 16; this makes the table
  // end in a newline either way.
  if (w.out.back() == ' ') w.out.back() = '\n';
}
}  // namespace

std::vector<uint8_t> zm_element16(uint16_t v) {
  std::vector<uint8_t> e(2);
  memcpy(e.data(), &v, sizeof v);
  return e;
}

void zm_write_hex16(std::string& out, const uint8_t* element, int32_t size) {
  uint16_t v = 0;
  // An element shorter than two bytes is written as 0000. The copy uses the machine's byte order,
  // as zm_element16 does.
  if (size >= 2) memcpy(&v, element, sizeof v);
  put_hex(out, v, 4);
}

void zm_write_cv_element(std::string& out, const uint8_t* element, int32_t size) {
  int32_t n = element[0] & 7;
  // i <= n counts the flag byte too: flag 12 (hex) has a count of 2, so three bytes are written,
  // or fewer if the element is shorter.
  for (int32_t i = 0; i <= n && i < size; ++i) put_hex(out, element[i], 2);
}

bool zm_table_write_runs(std::string& out, const std::vector<zm_table_run>& runs,
                         int32_t element_size, const std::vector<uint8_t>& default_element,
                         zm_element_of element_of, const void* arg, zm_element_writer writer,
                         std::string* reason) {
  zm_table_source source{element_size, default_element, {}};
  if (!valid_element_size(source, reason)) return false;
  auto root = new_node(source);
  int max_len, min_len;
  if (!build_runs(source, runs, element_of, arg, root.get(), &max_len, &min_len, reason))
    return false;
  writer_state w{source, writer, out, {}, {}, {}, {}};
  write_head(w, max_len, min_len, true);
  write_shared(w, root.get());
  return true;
}

bool zm_table_write(std::string& out, const zm_table_source& source, bool shared,
                    zm_element_writer writer, std::string* reason) {
  if (!valid_element_size(source, reason)) return false;
  auto root = new_node(source);
  int max_len, min_len;
  // Nothing has been appended yet, so a source that fails leaves out unchanged.
  if (!build(source, root.get(), &max_len, &min_len, reason)) return false;
  writer_state w{source, writer, out, {}, {}, {}, {}};
  write_head(w, max_len, min_len, shared);
  if (!shared) {
    write_tree_node(w, root.get());
    return true;
  }
  write_shared(w, root.get());
  return true;
}
