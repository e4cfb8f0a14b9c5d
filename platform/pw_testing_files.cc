// Test support: temporary directories, captured descriptors, whole files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/pw_testing.h"

namespace {

// A mkdtemp/mkstemp pattern under $TMPDIR (else /tmp).
std::string temp_pattern(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the pattern would begin at the file system's root.
  return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/" + name;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = temp_pattern("qvtest-XXXXXX");
  // mkdtemp replaces the X's in place, so the pattern is the real path afterwards. root is set
  // only on success, and an empty root tells the destructor to remove nothing.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary directory " << pattern << ": "
                  << std::strerror(errno);
    return;
  }
  root = pattern;
}

TempDir::~TempDir() {
  if (root.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

std::string TempDir::path(const std::string& relative) const { return root + "/" + relative; }

std::string TempDir::write(const std::string& relative, const std::string& bytes) const {
  std::string p = path(relative);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(p).parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Flushing here brings a write error to light while it can still be reported; the stream's
  // destructor would swallow it.
  if (!out.flush()) ADD_FAILURE() << "cannot write " << p;
  return p;
}

CapturedFd::CapturedFd(int fd) : fd_(fd) {
  std::string pattern = temp_pattern("qvcapture-XXXXXX");
  file_ = mkstemp(pattern.data());
  if (file_ < 0) {
    ADD_FAILURE() << "cannot make a capture file " << pattern << ": " << std::strerror(errno);
    return;
  }
  unlink(pattern.c_str());  // nothing is left behind, whatever happens
  // Text already buffered in the C streams must go to the old destination, not into the capture.
  std::fflush(nullptr);
  saved_ = dup(fd_);
  if (saved_ < 0 || dup2(file_, fd_) < 0)
    ADD_FAILURE() << "cannot capture descriptor " << fd_ << ": " << std::strerror(errno);
}

CapturedFd::~CapturedFd() { finish(); }

std::string CapturedFd::finish() {
  // file_ is negative once the text has been collected, or when no capture file was made, so the
  // destructor may call this again after an explicit finish.
  if (file_ < 0) return text_;
  // This flush must come before the descriptor is put back, or buffered text would miss the
  // capture.
  std::fflush(nullptr);
  if (saved_ >= 0) {
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
  }
  char buf[4096];
  off_t at = 0;
  for (;;) {
    // The captured descriptor shares its file position with file_, and writing has moved it to the
    // end; pread with an own offset reads from the start regardless.
    ssize_t n = pread(file_, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text_.append(buf, static_cast<std::size_t>(n));
    at += n;
  }
  close(file_);
  file_ = -1;
  return text_;
}

namespace pwtest {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace pwtest
