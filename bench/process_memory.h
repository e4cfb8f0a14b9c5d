// Resident memory of this process and of its child processes, from /proc.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// A field of /proc/<pid>/status in kB ("VmHWM:", "VmRSS:"); pid "self" for
// this process; -1 when unknown.
inline long process_status_kb(const std::string& pid, const char* field) {
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  std::size_t n = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, n, field) == 0) return std::strtol(line.c_str() + n, nullptr, 10);
  return -1;
}

// Starts a new peak of resident memory from the present one.
inline void reset_process_peak(const std::string& pid) {
  int fd = open(("/proc/" + pid + "/clear_refs").c_str(), O_WRONLY);
  if (fd < 0) return;
  ssize_t ignored = write(fd, "5", 1);
  (void)ignored;
  close(fd);
}

// The pid of a child process of this one by its command name; empty when none.
inline std::string child_pid(const std::string& command) {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return "";
  std::string found;
  while (dirent* t = readdir(tasks)) {
    if (t->d_name[0] == '.') continue;
    std::ifstream children(std::string("/proc/self/task/") + t->d_name + "/children");
    std::string pid;
    while (children >> pid) {
      std::ifstream comm("/proc/" + pid + "/comm");
      std::string name;
      if (comm >> name && name == command) found = pid;
    }
  }
  closedir(tasks);
  return found;
}
