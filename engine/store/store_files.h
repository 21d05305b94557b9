// The desktop saved-settings store's own file layer. Every file operation
// the store makes goes through here: its change logs and lock file through
// File and the free functions, SQLite's own writes, syncs and deletes through
// the SQLite VFS named by SqliteVfsName(), which wraps the system's.
//
// Why a layer of its own: a test can watch every operation (and rebuild the
// files as a power cut at any point would leave them) or step in at any one
// (fail it with an errno value, or end the process there) without root,
// ptrace or a special file system. With no hook installed each call costs one
// atomic load over the system call.
//
// Opening is also where hostile files are refused: File::Open never blocks
// on a FIFO, never follows a link when asked not to, and refuses anything
// that is not a regular file, so a planted FIFO, device or folder gives an
// error that names it instead of a hang.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sf::store_files {

enum class FileOp : uint8_t {
  kOpen,        // path; created: the file did not exist before
  kWrite,       // file, offset, data
  kTruncate,    // file, offset = the new size
  kSync,        // file: its data and size are on the disk once this returns
  kClose,       // file
  kRename,      // path -> to
  kUnlink,      // path
  kSyncFolder,  // path = the folder: its entries (creations, renames, unlinks) are on the disk
  kMark,        // path = a note of the store's own ("committed 42"), no file is touched
};

struct FileEvent {
  FileOp op = FileOp::kMark;
  uint64_t file = 0;  // id of the open file (unique in the process), for the ops that have one
  std::string_view path;
  std::string_view to;
  uint64_t offset = 0;
  std::string_view data;
  bool created = false;
};

class FileHook {
 public:
  virtual ~FileHook() = default;
  // Before the operation runs: 0 lets it run, an errno value fails it with
  // that error instead. May end the process. Called from any thread.
  virtual int Before(const FileEvent& /*event*/) { return 0; }
  // After the operation succeeded.
  virtual void After(const FileEvent& /*event*/) {}
};

// Installs the hook every later operation reports to; nullptr removes it.
// For tests; the hook must outlive every store that runs while it is set.
void SetFileHook(FileHook* hook);

class File {
 public:
  // Opens PATH for reading and writing (O_RDWR; with O_CREAT, O_EXCL,
  // O_NOFOLLOW as given in extraFlags, files made with mode 0644). Never
  // blocks: a FIFO, device, folder or socket is refused, as is a link when
  // O_NOFOLLOW is given. nullopt with *error (naming the path) otherwise.
  static std::optional<File> Open(const std::string& path, int extraFlags, std::string* error);
  // The same for reading only (no hook event: reading changes nothing).
  static std::optional<File> OpenForReading(const std::string& path, std::string* error);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // All of data at offset, or false with *error.
  bool Write(uint64_t offset, std::string_view data, std::string* error);
  bool Truncate(uint64_t size, std::string* error);
  bool Sync(std::string* error);
  // The whole file into *out; false (with *error) when it is longer than
  // limit bytes or cannot be read. *out holds the first limit bytes then.
  bool ReadAll(uint64_t limit, std::string* out, std::string* error);
  uint64_t Size() const;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  void Close();

 private:
  File(int fd, uint64_t id, std::string path) : fd_(fd), id_(id), path_(std::move(path)) {}
  int fd_ = -1;
  uint64_t id_ = 0;
  std::string path_;
};

bool Rename(const std::string& from, const std::string& to, std::string* error);
bool Unlink(const std::string& path, std::string* error);
bool SyncFolder(const std::string& folder, std::string* error);
// Tells the hook something the store knows (what is committed), for tests
// that compare the files with what the store promised at that moment.
void Mark(std::string_view note);

// What kind of thing PATH is, without following a final link and without
// opening it: "" for a regular file or nothing there, else "a folder",
// "a FIFO", "a device", "a socket" or "a symbolic link".
std::string NotARegularFile(const std::string& path);

#ifndef __EMSCRIPTEN__
// The VFS to open the store's database with (sqlite3_open_v2's last
// argument); registered on first use.
const char* SqliteVfsName();
#endif

}  // namespace sf::store_files
