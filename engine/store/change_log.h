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
// Order: every change carries its place in one order across runs (seq, kept
// by the database in its own metadata and continued by each run), and a log
// names the database it extends (its store id). A log of another database is
// never applied, and a logged change of a key applies only over an older
// write of that key, so neither a log's name nor the order logs are found in
// can bring an older value back over a newer one.
//
// Each process writes its own log, STORE + "-changes-" + creation time (20
// decimal digits of nanoseconds) + "-" + pid, and holds an exclusive flock on
// it for as long as it lives, so another process can tell a live log (locked)
// from one left behind (unlocked). A process that opens the store takes over
// the logs left behind: it applies their newer changes and starts its own log
// with a copy of them, written before the log gets its name (a rename), and
// only then deletes them (or, when damaged, moves them aside).
//
// Record: u32 body length, u32 CRC-32 of the body, body; little-endian.
//   header body: u8 kLogHeader, u8 version 2, u8 flags (bit 0: the store id
//                was already in the database), 16 bytes store id
//   change body: u8 kLogChange, u64 seq, u32 operation count, operations:
//                u8 op, u8 value type, u32 key length, key, u32 value length,
//                value (int32, float bits, or the string's bytes)
// A log starts with one header. The previous release wrote no header and one
// record per operation: u8 op, u8 value type, u32 key length, key, value
// bytes; those logs still apply (see LegacyRecord) and are never written now.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/store/prefs.h"
#include "engine/store/store_files.h"

namespace sf {

enum class ChangeOp : uint8_t { kSet = 1, kDelete = 2, kDeleteAll = 3 };

struct Change {
  ChangeOp op = ChangeOp::kSet;
  std::string key;
  PrefsValue value;  // kSet only
};

// One change of one or several keys, kept as a whole.
struct ChangeRecord {
  uint64_t seq = 0;  // 0: written by the previous release, older than every numbered change
  std::vector<Change> ops;
};

struct LogHeader {
  std::string storeId;  // 16 bytes
  bool idCommitted = false;
};

inline constexpr size_t kStoreIdBytes = 16;
// A log longer than this is not read whole: its first part is applied and it
// is moved aside. Far above any run's changes (the log is emptied once
// committed), and a bound on what a planted file can make a start read.
inline constexpr uint64_t kMaxLogBytes = 64ull << 20;

void EncodeLogHeader(const LogHeader& header, std::string* out);
// A change record, built in place without allocating once *out has grown:
// BeginRecord, then AppendOp per operation, then FinishRecord.
void BeginRecord(std::string* out);
void AppendOp(ChangeOp op, std::string_view key, const PrefsValue* value, std::string* out);
void FinishRecord(uint64_t seq, uint32_t opCount, std::string* out);
void EncodeRecord(const ChangeRecord& record, std::string* out);
// The change records in bytes that hold nothing else (a queue of whole
// records, no header); false at the first that does not decode.
bool DecodeRecords(std::string_view bytes, std::vector<ChangeRecord>* out);
// The length of the longest run of whole records at the start of bytes that
// stays within maxBytes and maxRecords, but at least one record; *count is
// set to the number of records in it.
size_t WholeRecords(std::string_view bytes, size_t maxBytes, size_t maxRecords, size_t* count);

// Appends one operation as a record of the previous release (for tests and
// fixtures of that format).
void EncodeChange(ChangeOp op, std::string_view key, const PrefsValue* value, std::string* out);
// The operations of every whole, intact record of the previous release's
// format, in order, up to the first torn or damaged one. Returns the bytes
// they cover.
size_t DecodeChanges(std::string_view bytes, std::vector<Change>* out);

struct DecodedLog {
  enum class Tail {
    kClean,    // every byte is in an intact record
    kTorn,     // a last record cut short (a write the process did not finish)
    kDamaged,  // bytes that are not a record: a bad checksum, garbage, a gap
  };
  bool legacy = false;              // the previous release's format
  std::optional<LogHeader> header;  // always set for a readable log of this release
  std::vector<ChangeRecord> records;
  size_t intactBytes = 0;
  Tail tail = Tail::kClean;
};
// The intact records up to the first that is not; a later record may depend
// on a dropped one, so nothing after a damaged record is used.
DecodedLog DecodeLog(std::string_view bytes);

class ChangeLog {
 public:
  // Creates and locks this process's log beside the store, holding the
  // header and then `records`. nullptr with *error when it cannot be made.
  static std::unique_ptr<ChangeLog> Create(const std::string& storePath, const LogHeader& header,
                                           std::string_view records, std::string* error);
  ~ChangeLog();  // closes (unlocks) the file, leaving it in place
  ChangeLog(const ChangeLog&) = delete;
  ChangeLog& operator=(const ChangeLog&) = delete;

  // Whole records at the end. On failure (disk full, I/O error) the log is
  // cut back to its previous end, so later records still follow a whole one.
  bool Append(std::string_view records, std::string* error);
  // Keeps only the header (every record is committed).
  bool Reset(std::string* error);
  // Deletes the file (clean close, everything committed).
  void Remove();

  const std::string& path() const { return path_; }
  uint64_t size() const { return size_; }
  uint64_t recordBytes() const { return size_ - headerBytes_; }

 private:
  ChangeLog(std::string path, store_files::File file) : path_(std::move(path)), file_(std::move(file)) {}
  std::string path_;
  store_files::File file_;
  uint64_t size_ = 0;
  uint64_t headerBytes_ = 0;
};

// A file beside the store named like a change log that no live process
// holds, read and locked by this process while the object lives.
struct LeftChangeLog {
  std::string path;
  std::optional<store_files::File> file;
  DecodedLog log;
  // Why the file cannot be used as a log as it is (not a regular file, too
  // long, not readable); empty when it could be read.
  std::string problem;
  bool readable = false;  // false: left where it is for a later start
  bool notAFile = false;  // a folder, FIFO, device or link at a log's name: moved aside

  // Deletes the file (its changes are kept elsewhere now).
  void Remove();
};

// The logs beside STORE that no live process holds, in name order.
std::vector<std::unique_ptr<LeftChangeLog>> TakeLeftChangeLogs(const std::string& storePath);

// Deletes half-made logs of processes killed while making them.
void RemoveLeftStagingFiles(const std::string& storePath);

// The paths of logs beside STORE that no live process holds.
std::vector<std::string> LeftChangeLogs(const std::string& storePath);

}  // namespace sf
