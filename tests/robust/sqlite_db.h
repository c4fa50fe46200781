// A throwaway SQLite database under a short temporary path (a CONNECT value
// holds at most 50 characters), reached DSN-less through the SQLite3 driver.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "robust/host.h"

namespace robust {

class sqlite_db {
 public:
  sqlite_db() {
    char pattern[] = "/tmp/zrXXXXXX";
    dir_ = mkdtemp(pattern);
    path_ = dir_ + "/d";
  }
  ~sqlite_db() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& dir() const { return dir_; }
  const std::string& path() const { return path_; }
  // The CONNECT command; extra options (";Timeout=1") still fit in 50.
  std::string connect_command(const std::string& options = "") const {
    return "CONNECT STRING=Driver=SQLite3;Database=" + path_ + options;
  }

 private:
  std::string dir_;
  std::string path_;
};

}  // namespace robust
