// Hooks into the saved-settings store's own file layer (store_files.h) for
// tests: one that ends the process or fails an operation at the Nth one, a
// disk of a given size, and the bookkeeping both need (which path an open
// file has now, after renames).
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "engine/store/store_files.h"

namespace sf::testing_support {

using store_files::FileEvent;
using store_files::FileOp;

// The operations a fault can land on: everything that changes a file or
// its folder (notes and closes change nothing).
inline bool ChangesFiles(const FileEvent& e) { return e.op != FileOp::kMark && e.op != FileOp::kClose; }

// Installs a hook for the lifetime of the object.
class ScopedFileHook {
 public:
  explicit ScopedFileHook(store_files::FileHook* hook) { store_files::SetFileHook(hook); }
  ~ScopedFileHook() { store_files::SetFileHook(nullptr); }
  ScopedFileHook(const ScopedFileHook&) = delete;
  ScopedFileHook& operator=(const ScopedFileHook&) = delete;
};

// Counts the operations that change files; at number `at` (1-based) it ends
// the process with SIGKILL before the operation runs, or fails it with
// `error` and lets the rest run. at = 0: only counts.
class FaultAt : public store_files::FileHook {
 public:
  FaultAt(uint64_t at, int error) : at_(at), error_(error) {}
  int Before(const FileEvent& e) override {
    if (!ChangesFiles(e)) return 0;
    uint64_t n = ++count_;
    if (n != at_) return 0;
    if (error_ == 0) ::raise(SIGKILL);
    return error_;
  }
  uint64_t count() const { return count_; }

 private:
  uint64_t at_;
  int error_;  // 0: kill
  std::atomic<uint64_t> count_{0};
};

// Where each open file is now: its path at open, followed through renames.
class OpenFilePaths {
 public:
  void Track(const FileEvent& e) {
    std::lock_guard<std::mutex> lock(mu_);
    if (e.op == FileOp::kOpen) paths_[e.file] = std::string(e.path);
    if (e.op == FileOp::kRename)
      for (auto& [id, path] : paths_)
        if (path == e.path) path = std::string(e.to);
    if (e.op == FileOp::kClose) paths_.erase(e.file);
  }
  std::string PathOf(const FileEvent& e) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = paths_.find(e.file);
    return it == paths_.end() ? std::string(e.path) : it->second;
  }

 private:
  std::mutex mu_;
  std::map<uint64_t, std::string> paths_;
};

// A disk of `bytes` for the files of one folder: a write or truncation that
// would make them larger in total fails with ENOSPC. (SQLite's shared-memory
// file is not written through the layer and is not counted.)
class SmallDisk : public store_files::FileHook {
 public:
  SmallDisk(std::string folder, uint64_t bytes) : folder_(std::move(folder)), bytes_(bytes) {}
  int Before(const FileEvent& e) override {
    if (e.op != FileOp::kWrite && e.op != FileOp::kTruncate) return 0;
    std::lock_guard<std::mutex> lock(mu_);
    const std::string path = paths_.PathOf(e);
    struct stat st {};
    uint64_t size = ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    uint64_t after = e.op == FileOp::kWrite ? std::max<uint64_t>(size, e.offset + e.data.size()) : e.offset;
    if (after > size && Used() + (after - size) > bytes_) return ENOSPC;
    return 0;
  }
  void After(const FileEvent& e) override { paths_.Track(e); }
  void set_bytes(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mu_);
    bytes_ = bytes;
  }

 private:
  uint64_t Used() const {
    uint64_t used = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
      struct stat st {};
      if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          entry.path().string().find("-shm") == std::string::npos)
        used += static_cast<uint64_t>(st.st_size);
    }
    return used;
  }
  std::string folder_;
  uint64_t bytes_;
  std::mutex mu_;
  OpenFilePaths paths_;
};

}  // namespace sf::testing_support
