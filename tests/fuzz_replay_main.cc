// Replays fuzz inputs through a target's entry: each argument is a file, or
// a folder whose files are fed in name order. An input that allocates more
// than the fuzz campaigns allow is a finding here too: under the sanitizers a
// malloc hook stops the run, in the plain build the address space is bounded.
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocator hooks.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr std::size_t kAllocLimit = std::size_t{1024} << 20;

#if defined(__SANITIZE_ADDRESS__)
void on_malloc(const volatile void*, size_t size) {
  if (size > kAllocLimit || __sanitizer_get_current_allocated_bytes() > kAllocLimit) {
    std::fprintf(stderr, "fuzz replay: allocation of %zu bytes passes the limit\n", size);
    std::abort();
  }
}
void on_free(const volatile void*) {}
#endif

void limit_memory() {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
#else
  rlimit r{kAllocLimit + (std::size_t{512} << 20), kAllocLimit + (std::size_t{512} << 20)};
  setrlimit(RLIMIT_AS, &r);
#endif
}

bool replay(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "fuzz replay: cannot read %s\n", file.c_str());
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An exact-size copy, so that a read past the input shows.
  auto* exact = static_cast<uint8_t*>(std::malloc(bytes.size() ? bytes.size() : 1));
  std::copy(bytes.begin(), bytes.end(), exact);
  LLVMFuzzerTestOneInput(exact, bytes.size());
  std::free(exact);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  limit_memory();
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
    } else {
      files.push_back(p);
    }
  }
  std::sort(files.begin(), files.end());
  int failed = 0;
  for (const auto& f : files) {
    std::fprintf(stderr, "fuzz replay: %s\n", f.c_str());
    if (!replay(f)) ++failed;
  }
  std::fprintf(stderr, "fuzz replay: %zu inputs, %d unreadable\n", files.size(), failed);
  return failed ? 1 : 0;
}
