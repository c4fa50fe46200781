// What a host does, for the robustness tests: variables placed at the very
// end of a mapping whose next page is inaccessible, so that the library
// touching a single byte past a variable faults at once, in any build; and
// commands run through the shipped library's entry points.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/hostvar_build.h"
#include "zoltsql.h"

namespace robust {

// One variable's bytes, ending right before a PROT_NONE page.
class guarded {
 public:
  explicit guarded(const hv::bytes& b) : size_(b.size()) {
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    map_size_ = (size_ + page - 1) / page * page + page;
    base_ = static_cast<unsigned char*>(
        mmap(nullptr, map_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_ + map_size_ - page, page, PROT_NONE);
    data_ = base_ + map_size_ - page - size_;
    if (size_ != 0) std::memcpy(data_, b.data(), size_);
  }
  ~guarded() { munmap(base_, map_size_); }
  guarded(const guarded&) = delete;
  guarded& operator=(const guarded&) = delete;

  unsigned char* data() { return data_; }
  hv::bytes bytes() const { return hv::bytes(data_, data_ + size_); }

 private:
  size_t size_;
  size_t map_size_;
  unsigned char* base_;
  unsigned char* data_;
};

// A null-terminated list of guarded variables.
struct guarded_list {
  std::vector<unsigned char*> ptrs{nullptr};
  explicit guarded_list(std::initializer_list<guarded*> vars = {}) {
    ptrs.clear();
    for (guarded* g : vars) ptrs.push_back(g->data());
    ptrs.push_back(nullptr);
  }
  unsigned char** get() { return ptrs.data(); }
};

// Runs a command held in a guarded large character variable.
inline int run(const std::string& command, unsigned char** inputs = nullptr, unsigned char** outputs = nullptr) {
  guarded cmd(hv::large_char(command, unsigned(command.size())));
  unsigned char* none[1] = {nullptr};
  return zoltsqlx(cmd.data(), inputs ? inputs : none, outputs ? outputs : none);
}

inline std::string message() { return zoltsqlm(0); }

}  // namespace robust
