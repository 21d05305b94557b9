// The change log of a desktop saved-settings store: an append-only file that
// holds every change the game made and the database has not committed yet.
//
// Why: the game thread must not wait for a disk sync, yet a change it has made
// must survive the process being killed. Appending one record with write()
// costs microseconds and puts the bytes in the kernel, which keeps them when
// the process dies; a writer thread then commits them to SQLite (with syncs)
// and empties the log. At the next open, logs left by processes that did not
// close their store are applied to the database before it is read.
//
// Each process writes its own log, STORE + "-changes-" + creation time (20
// decimal digits of nanoseconds, so names sort by age) + "-" + pid, and holds
// an exclusive flock on it for as long as it lives, so another process can
// tell a live log (locked) from one left behind (unlocked). A process that
// opens the store takes over the logs left behind: it applies their changes
// oldest first and starts its own log with a copy of them, written before the
// log gets its name (a rename), and only then deletes them. A kill at any
// point of that leaves either the old logs or the whole copy, never a part of
// the copy after the old logs, and applying the logs oldest first always ends
// at the newest values.
//
// Record: u32 body length, u32 CRC-32 of the body, body; little-endian. Body:
// u8 op, u8 value type, u32 key length, key bytes, value bytes (int32, float
// bits, or the string's bytes). A torn or damaged record ends the log: what
// follows it is not trusted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/store/prefs.h"

namespace sf {

enum class ChangeOp : uint8_t { kSet = 1, kDelete = 2, kDeleteAll = 3 };

struct Change {
  ChangeOp op = ChangeOp::kSet;
  std::string key;
  PrefsValue value;  // kSet only
};

// Appends the record of one change to *out (value is used by kSet only).
void EncodeChange(ChangeOp op, std::string_view key, const PrefsValue* value, std::string* out);
// Appends the changes of every whole, intact record, in order, up to the end
// or the first torn or damaged one. Returns the number of bytes they cover.
size_t DecodeChanges(std::string_view bytes, std::vector<Change>* out);

class ChangeLog {
 public:
  // Creates and locks this process's log beside the store, holding
  // `records` from the start. nullptr with *error set when the file cannot be
  // made.
  static std::unique_ptr<ChangeLog> Create(const std::string& storePath, std::string_view records,
                                           std::string* error);
  ~ChangeLog();  // closes (unlocks) the file, leaving it in place
  ChangeLog(const ChangeLog&) = delete;
  ChangeLog& operator=(const ChangeLog&) = delete;

  // One write() of whole records. On failure (disk full, I/O error) the log is
  // cut back to its previous end, so later records still follow a whole one.
  bool Append(std::string_view records, std::string* error);
  // Empties the log (its records are all committed).
  bool Reset();
  // Deletes the file (clean close, everything committed).
  void Remove();

  const std::string& path() const { return path_; }
  uint64_t size() const { return size_; }

 private:
  ChangeLog(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_ = -1;
  uint64_t size_ = 0;
};

// A log left behind by a process that ended without closing its store,
// locked by this process while the object lives.
class LeftChangeLog {
 public:
  LeftChangeLog(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~LeftChangeLog();
  LeftChangeLog(const LeftChangeLog&) = delete;
  LeftChangeLog& operator=(const LeftChangeLog&) = delete;

  const std::string& path() const { return path_; }
  // Its intact records, oldest first.
  std::vector<Change> changes;
  // Deletes the file (its changes are kept elsewhere now).
  void Remove();

 private:
  std::string path_;
  int fd_ = -1;
};

// The logs beside STORE that no live process holds, oldest first, read and
// locked. A log that cannot be read is skipped with *error set.
std::vector<std::unique_ptr<LeftChangeLog>> TakeLeftChangeLogs(const std::string& storePath,
                                                               std::string* error);

// Deletes half-made logs of processes killed while making them.
void RemoveLeftStagingFiles(const std::string& storePath);

// The paths of logs beside STORE that no live process holds.
std::vector<std::string> LeftChangeLogs(const std::string& storePath);

}  // namespace sf
