// The desktop saved-settings backend: one SQLite file with
//   prefs (key TEXT PRIMARY KEY, type INTEGER NOT NULL, value)
// where type is a PrefsType number and value holds an INTEGER, a REAL or TEXT,
// and the store's own metadata beside it:
//   store_meta (name TEXT PRIMARY KEY, value)  "store_id" (16 random bytes,
//              hex), "seq" (the newest change committed), "cleared_seq"
//              (the newest DeleteAll)
//   prefs_seq (key TEXT PRIMARY KEY, seq INTEGER NOT NULL)  the change that
//              last wrote or deleted each key
// Changes are numbered in one order across runs (seq): each run continues
// from the highest number the database and the logs it finds hold. The prefs
// table keeps the shape of the previous release, which still reads the file.
//
// Reads never touch the disk: the whole table is loaded at open into a map
// that every write updates first. Writes never wait for the disk either: the
// game thread appends the change to this process's change log (one write()
// into the kernel's cache, see change_log.h) and queues it; a writer thread
// commits what is queued to SQLite (WAL journal, synchronous=FULL) in
// transactions of at most kBatchBytes of whole changes, and, once the log is
// long and all of it committed, starts a new one. A change of several keys
// (PlayerPrefs::Change) is one log record and never split across
// transactions, so it is kept whole or not at all.
//
// What survives:
// - The process killed at any moment (crash, SIGKILL): every change whose
//   Set/Delete call had returned (or whose PlayerPrefs::Change had ended). It
//   is in the log, which the next open applies before reading; the database
//   itself is only changed by SQLite transactions, so it always opens.
// - Power loss or an operating-system crash: everything the writer had
//   committed (normally all but the last few milliseconds of changes; while
//   commits fail, the changes since then). The log is not synced, so its
//   unsynced tail is lost; the database stays whole.
// - A log left behind never brings an older value back: a logged change of a
//   key applies only over an older write of that key, and only to the
//   database the log extends (its store id), whatever the log's name.
//
// One writer: a process holds STORE + "-lock" (flock) from open to close. A
// second process that opens the store meanwhile waits briefly for it
// (SqliteStoreOptions), then loads the values the first has committed and
// plays from memory, saying so at the start and at Close; it never writes
// the file or a log, so it can neither roll the first one's progress back
// nor be rolled back by it.
//
// A commit that fails (disk full, the store locked by another program for
// more than 2 s, an I/O error) is retried, sooner at a Flush, until it
// succeeds; the changes stay in memory and in the log meanwhile. On a full
// disk each batch that fits is kept; when the log itself cannot grow it is
// emptied (freeing its space for the database) and the changes wait in
// memory. Close commits what it can and says exactly what was not kept and
// whether it is in a log for the next start. A lock or a full disk at open is
// such a failure too: the values are read (on a full disk with the file held
// by this process alone, since SQLite cannot make its shared-memory file)
// and saving is retried; only a lock that keeps even readers out for 2 s
// leaves the run in memory, said with that cause.
//
// Opening is careful not to destroy anything: a file is adopted only when it
// is an empty database or has our table, judged through a read-only
// connection that never writes to it; anything else (garbage, a truncated or
// damaged database, another program's database, a FIFO or device at its
// name) is renamed aside as it was, together with its -wal/-shm/-journal
// companions and change logs, before a fresh store is made. A zero-length
// file is set up as a new store with a warning (it held nothing, but the
// player should know). A read-only file is loaded and kept read-only.
#ifndef __EMSCRIPTEN__

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/core/log.h"
#include "engine/store/change_log.h"
#include "engine/store/prefs.h"
#include "engine/store/store_files.h"

namespace sf {

namespace {

using store_files::File;

constexpr int kApplicationId = 0x534C4246;  // "SLBF" in the database header
constexpr int kBusyTimeoutMs = 2000;
constexpr uint64_t kLogResetBytes = 64 * 1024;  // start a new log when all is committed and it is this long
constexpr size_t kBatchBytes = 8 * 1024;        // of whole changes per transaction (the last may exceed it)
constexpr size_t kBatchChanges = 512;
constexpr int kWalPages = 8;
constexpr std::chrono::milliseconds kGather{4};
constexpr std::chrono::milliseconds kFirstRetry{100};
constexpr std::chrono::milliseconds kLongestRetry{5000};

class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  bool Prepare(sqlite3* db, const char* sql, bool persistent = false) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    return sqlite3_prepare_v3(db, sql, -1, persistent ? SQLITE_PREPARE_PERSISTENT : 0, &stmt_, nullptr) ==
           SQLITE_OK;
  }
  void Reset() {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

enum class Verdict {
  kOk,
  kUnusable,  // the file is not a store we may use: move it aside
  kFailed,    // could not read the file (an I/O error): leave it alone
  kReadOnly,  // readable, but this process may not write it
  kLocked,    // another program holds a lock that keeps this one out
};

bool IsDamageCode(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

bool IsLockCode(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool IsIoCode(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN;
}

std::string FolderOf(const std::string& path) {
  std::filesystem::path p(path);
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

// Whether this process may change the file and make files beside it (SQLite
// needs its -wal, -shm or -journal there). Asked of the file system, never of
// a connection: a read-only connection says read-only whatever the file is.
bool CanWrite(const std::string& path) {
  const int flags = AT_EACCESS;
  if (::faccessat(AT_FDCWD, FolderOf(path).c_str(), W_OK | X_OK, flags) != 0) return false;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, flags) == 0 || errno == ENOENT;
}

// Classifies the connection's last error.
Verdict VerdictOf(sqlite3* db) {
  int rc = sqlite3_extended_errcode(db);
  if (IsDamageCode(rc)) return Verdict::kUnusable;
  if (IsLockCode(rc)) return Verdict::kLocked;
  return Verdict::kFailed;
}

std::string Describe(sqlite3* db) {
  return std::string(sqlite3_errmsg(db)) + ", code " + std::to_string(sqlite3_extended_errcode(db));
}

// A connection closed when it goes out of scope. Files go through the
// store's own VFS (store_files.h).
struct Connection {
  sqlite3* db = nullptr;
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { Close(); }
  void Close() {
    if (db) sqlite3_close_v2(db);
    db = nullptr;
  }
  bool Open(const std::string& path, int flags, std::string* reason) {
    Close();
    if (sqlite3_open_v2(path.c_str(), &db, flags, store_files::SqliteVfsName()) != SQLITE_OK) {
      *reason = db ? Describe(db) : "out of memory";
      return false;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return true;
  }
  bool Exec(const char* sql, std::string* reason) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    if (reason) *reason = Describe(db);
    return false;
  }
};

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string Unhex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    out += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
  }
  return out;
}

// ---- looking at a file --------------------------------------------------------

// A missing or empty file, or one that starts with the SQLite header. SQLite
// adopts whatever it opens, so files that are plainly not a database (or not
// a file) are refused before SQLite sees them. *zeroLength: a file of 0 bytes.
Verdict CheckHeader(const std::string& path, bool* hasContent, bool* zeroLength, std::string* reason) {
  *hasContent = false;
  *zeroLength = false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Verdict::kOk;  // new
  if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) {
    // A link to nothing: SQLite would create a file wherever it points.
    *reason = "a symbolic link to a missing file";
    return Verdict::kUnusable;
  }
  if (!S_ISREG(st.st_mode)) {
    *reason = store_files::NotARegularFile(path) + ", not a file";
    if (S_ISLNK(st.st_mode)) *reason = "a symbolic link to something that is not a file";
    return Verdict::kUnusable;
  }
  if (st.st_size == 0) {
    *zeroLength = true;
    return Verdict::kOk;
  }
  *hasContent = true;
  static constexpr char kMagic[] = "SQLite format 3";  // 16 bytes with the terminating NUL
  char header[sizeof kMagic] = {};
  std::string error;
  std::optional<File> in = File::OpenForReading(path, &error);
  if (!in) return Verdict::kOk;  // unreadable: SQLite's open gives the reason
  ssize_t n = ::pread(in->fd(), header, sizeof header, 0);
  if (n == static_cast<ssize_t>(sizeof header) && std::memcmp(header, kMagic, sizeof header) == 0)
    return Verdict::kOk;
  // A power cut while SQLite was writing the first page back from its WAL
  // may leave that page torn in the file while the WAL still holds it whole:
  // SQLite reads it from there, so the file is judged through SQLite then.
  if (std::optional<File> wal = File::OpenForReading(path + "-wal", &error)) {
    unsigned char walHeader[4] = {};
    if (wal->Size() > 32 && ::pread(wal->fd(), walHeader, sizeof walHeader, 0) == 4 && walHeader[0] == 0x37 &&
        walHeader[1] == 0x7f && walHeader[2] == 0x06 && (walHeader[3] == 0x82 || walHeader[3] == 0x83))
      return Verdict::kOk;
  }
  *reason = "not an SQLite database";
  return Verdict::kUnusable;
}

// Decides whether the database is a store we may adopt, reading only.
// *empty: a database with nothing in it yet, to be initialised.
Verdict Inspect(sqlite3* db, bool* empty, std::string* reason) {
  *empty = false;
  Statement st;
  // The first statement reads the header and schema: garbage fails here.
  if (!st.Prepare(db, "PRAGMA application_id") || sqlite3_step(st.get()) != SQLITE_ROW) {
    *reason = Describe(db);
    return VerdictOf(db);
  }
  int applicationId = sqlite3_column_int(st.get(), 0);

  if (!st.Prepare(db, "PRAGMA quick_check")) {
    *reason = Describe(db);
    return VerdictOf(db);
  }
  int rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW) {
    *reason = Describe(db);
    return VerdictOf(db);
  }
  std::string check = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
  if (check != "ok") {
    for (char& c : check) c = c == '\n' ? ' ' : c;  // one log line
    if (check.size() > 200) check = check.substr(0, 200) + "...";
    *reason = "integrity check failed: " + check;
    return Verdict::kUnusable;
  }

  if (!st.Prepare(db,
                  "SELECT count(*), sum(name = 'prefs') FROM sqlite_master WHERE type = 'table' AND name "
                  "NOT LIKE 'sqlite\\_%' ESCAPE '\\'") ||
      sqlite3_step(st.get()) != SQLITE_ROW) {
    *reason = Describe(db);
    return VerdictOf(db);
  }
  int tables = sqlite3_column_int(st.get(), 0);
  bool hasPrefs = sqlite3_column_int(st.get(), 1) > 0;

  if (applicationId != 0 && applicationId != kApplicationId) {
    *reason = "a database of another application (application_id " + std::to_string(applicationId) + ")";
    return Verdict::kUnusable;
  }
  if (tables == 0) {
    *empty = true;
    return Verdict::kOk;
  }
  if (!hasPrefs) {
    *reason = "a database without a prefs table";
    return Verdict::kUnusable;
  }

  // The table must be exactly ours: key (text primary key), type, value.
  if (!st.Prepare(db, "SELECT name, upper(type), pk FROM pragma_table_info('prefs') ORDER BY cid")) {
    *reason = Describe(db);
    return VerdictOf(db);
  }
  std::string shape;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    for (int c = 0; c < 3; ++c) {
      const unsigned char* t = sqlite3_column_text(st.get(), c);
      shape += t ? reinterpret_cast<const char*>(t) : "";
      shape += c < 2 ? "," : ";";
    }
  }
  if (rc != SQLITE_DONE) {
    *reason = Describe(db);
    return VerdictOf(db);
  }
  if (shape != "key,TEXT,1;type,INTEGER,0;value,,0;") {
    *reason = "the prefs table has another shape (" + shape + ")";
    return Verdict::kUnusable;
  }
  return Verdict::kOk;
}

// Reads every row whose value matches its type into add(key, value).
template <typename Add>
Verdict LoadRows(sqlite3* db, const std::string& path, Add add, std::string* reason) {
  Statement st;
  if (!st.Prepare(db, "SELECT key, type, value FROM prefs")) {
    *reason = Describe(db);
    return VerdictOf(db);
  }
  int skipped = 0;
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    sqlite3_stmt* s = st.get();
    const char* keyText = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    std::string key(keyText ? keyText : "", static_cast<size_t>(sqlite3_column_bytes(s, 0)));
    int type = sqlite3_column_int(s, 1);
    int storage = sqlite3_column_type(s, 2);
    std::optional<PrefsValue> value;
    if (type == static_cast<int>(PrefsType::Int) && storage == SQLITE_INTEGER) {
      sqlite3_int64 i = sqlite3_column_int64(s, 2);
      if (i >= INT32_MIN && i <= INT32_MAX) value = static_cast<int>(i);
    } else if (type == static_cast<int>(PrefsType::Float)) {
      if (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER) {
        value = static_cast<float>(sqlite3_column_double(s, 2));
      } else if (storage == SQLITE_NULL) {
        value = std::nanf("");
      }
    } else if (type == static_cast<int>(PrefsType::String) && storage != SQLITE_NULL) {
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
      value = std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(s, 2)));
    }
    if (value) {
      add(std::move(key), std::move(*value));
    } else {
      ++skipped;  // left in the file untouched; reads give the default
    }
  }
  if (rc != SQLITE_DONE) {
    *reason = Describe(db);
    return VerdictOf(db);
  }
  if (skipped > 0) {
    Log::Warning("Prefs store " + path + ": ignored " + std::to_string(skipped) +
                 " entries whose value does not match their type");
  }
  return Verdict::kOk;
}

// The order metadata of a database: empty for one of the previous release.
struct StoreMeta {
  std::string storeId;  // raw bytes; empty: none committed yet
  uint64_t seq = 0;
  uint64_t clearedSeq = 0;
  std::map<std::string, uint64_t, std::less<>> keySeq;
};

bool HasTable(sqlite3* db, const char* name) {
  Statement st;
  if (!st.Prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1")) return false;
  sqlite3_bind_text(st.get(), 1, name, -1, SQLITE_STATIC);
  return sqlite3_step(st.get()) == SQLITE_ROW;
}

Verdict LoadMeta(sqlite3* db, StoreMeta* meta, std::string* reason) {
  if (!HasTable(db, "store_meta") || !HasTable(db, "prefs_seq")) return Verdict::kOk;
  Statement st;
  if (!st.Prepare(db, "SELECT name, value FROM store_meta")) {
    *reason = Describe(db);
    return VerdictOf(db);
  }
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    std::string_view n = name ? name : "";
    if (n == "store_id" && sqlite3_column_type(st.get(), 1) == SQLITE_TEXT) {
      const char* hex = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1));
      std::string id = Unhex(hex ? hex : "");
      if (id.size() == kStoreIdBytes) meta->storeId = id;
    } else if (n == "seq") {
      meta->seq = static_cast<uint64_t>(std::max<sqlite3_int64>(0, sqlite3_column_int64(st.get(), 1)));
    } else if (n == "cleared_seq") {
      meta->clearedSeq = static_cast<uint64_t>(std::max<sqlite3_int64>(0, sqlite3_column_int64(st.get(), 1)));
    }
  }
  if (rc != SQLITE_DONE || !st.Prepare(db, "SELECT key, seq FROM prefs_seq")) {
    *reason = Describe(db);
    return VerdictOf(db);
  }
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    const char* key = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    std::string k(key ? key : "", static_cast<size_t>(sqlite3_column_bytes(st.get(), 0)));
    meta->keySeq[k] = static_cast<uint64_t>(std::max<sqlite3_int64>(0, sqlite3_column_int64(st.get(), 1)));
  }
  if (rc != SQLITE_DONE) {
    *reason = Describe(db);
    return VerdictOf(db);
  }
  return Verdict::kOk;
}

// ---- names beside the store -------------------------------------------------------

std::string Stamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return stamp;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// PATH.corrupt-YYYYMMDD-HHMMSS, with -2, -3 ... when that name is taken.
std::string AsidePath(const std::string& path) {
  std::string base = path + ".corrupt-" + Stamp();
  std::string candidate = base;
  for (int n = 2; Exists(candidate) || Exists(candidate + "-wal"); ++n)
    candidate = base + "-" + std::to_string(n);
  return candidate;
}

// A name for a file beside STORE (a log: STORE + "-changes-…") moved aside:
// STORE.corrupt-<stamp>[-n] + the rest of its name, which no later open takes
// for a live log or a store.
std::string AsideNameBeside(const std::string& storePath, const std::string& file) {
  std::string rest = file.substr(storePath.size());
  std::string base = storePath + ".corrupt-" + Stamp();
  std::string candidate = base + rest;
  for (int n = 2; Exists(candidate); ++n) candidate = base + "-" + std::to_string(n) + rest;
  return candidate;
}

// Renames the file with its journal companions and left change logs, so the
// set stays together at the new name and none of it can leak into the fresh
// store.
bool MoveAside(const std::string& path, const std::string& aside, std::string* error) {
  if (!store_files::Rename(path, aside, error)) return false;
  std::vector<std::pair<std::string, std::string>> companions;
  for (const char* suffix : {"-wal", "-shm", "-journal"})
    companions.push_back({path + suffix, aside + suffix});
  for (const std::string& log : LeftChangeLogs(path))
    companions.push_back({log, aside + log.substr(path.size())});
  for (const auto& [from, to] : companions) {
    if (!Exists(from)) continue;
    if (!store_files::Rename(from, to, error)) return false;
  }
  return true;
}

// ---- one writer ---------------------------------------------------------------

// STORE + "-lock", held with flock from open to close by the one process
// that writes the store. The file holds the holder's pid, for the message a
// second process gives. Deleted at a clean close; a lock taken on a file
// that has meanwhile been deleted or replaced is taken again.
class InstanceLock {
 public:
  enum class Result { kHeld, kBusy, kUnavailable };

  Result Acquire(const std::string& storePath, int waitMs, std::string* detail) {
    path_ = storePath + "-lock";
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (int attempt = 0;; ++attempt) {
      std::string kind = store_files::NotARegularFile(path_);
      if (!kind.empty() && kind != "a folder") {
        // Something planted at the lock's name: removing the name touches
        // nothing it points to.
        Log::Warning("Prefs store " + storePath + ": its lock file " + path_ + " was " + kind +
                     "; replaced it");
        store_files::Unlink(path_, nullptr);
      }
      std::string error;
      std::optional<File> file = File::Open(path_, O_CREAT | O_NOFOLLOW, &error);
      if (!file) {
        *detail = error;
        return Result::kUnavailable;
      }
      if (::flock(file->fd(), LOCK_EX | LOCK_NB) == 0) {
        struct stat held {
        }, named{};
        if (::fstat(file->fd(), &held) == 0 && held.st_nlink > 0 && ::lstat(path_.c_str(), &named) == 0 &&
            named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
          std::string pid = std::to_string(::getpid());
          file->Truncate(0, &error) && file->Write(0, pid, &error);
          file_ = std::move(file);
          return Result::kHeld;
        }
        continue;  // deleted or replaced while we took it
      }
      if (std::chrono::steady_clock::now() >= until) {
        char pid[24] = {};
        ssize_t n = ::pread(file->fd(), pid, sizeof pid - 1, 0);
        *detail = n > 0 ? std::string(pid, static_cast<size_t>(n)) : "";
        return Result::kBusy;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(attempt < 10 ? 2 : 10));
    }
  }

  bool held() const { return file_.has_value(); }
  // Killed or failed runs: the kernel drops the lock, the file stays.

  // Clean close: the name goes first, so a process waiting on this file
  // finds it deleted once it gets the lock and takes a new one.
  void Release() {
    if (!file_) return;
    store_files::Unlink(path_, nullptr);
    file_.reset();
  }

 private:
  std::string path_;
  std::optional<File> file_;
};

// ---- stores ---------------------------------------------------------------------

// Settings held for this run only, because the file could not be written.
// Close reports the changes that were therefore not kept.
class UnsavedPrefsStore final : public CachedPrefsStore {
 public:
  explicit UnsavedPrefsStore(std::string reason) : reason_(std::move(reason)) {}
  void Adopt(std::string key, PrefsValue value) { Load(std::move(key), std::move(value)); }
  size_t count() const { return size(); }

  bool Flush(std::string* error) override {
    if (!changed_) return true;
    if (error) *error = "settings changed in this run were not saved: " + reason_;
    return false;
  }

 protected:
  void PersistSet(std::string_view, const PrefsValue&) override { changed_ = true; }
  void PersistDelete(std::string_view) override { changed_ = true; }
  void PersistDeleteAll() override { changed_ = true; }

 private:
  std::string reason_;
  bool changed_ = false;
};

// "file:" URI of a path, for the URI-only open parameters.
std::string FileUri(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (c == '?' || c == '#' || c == '%' || c < 0x20) {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri;
}

// Loads the values of a file this process will not write: a read-only file,
// or one another process is writing. Reads through SQLite's locking; only a
// file nobody here may write, with no -wal beside it (so the file alone is
// its whole state), is read without SQLite's shared-memory file where SQLite
// cannot make one (a read-only folder).
std::unique_ptr<UnsavedPrefsStore> LoadUnsaved(const std::string& path, const std::string& unsavedReason,
                                               Verdict* verdict, std::string* reason) {
  bool empty = false;
  Connection c;
  bool opened = c.Open(path, SQLITE_OPEN_READONLY, reason);
  *verdict = opened ? Inspect(c.db, &empty, reason) : Verdict::kFailed;
  if (*verdict == Verdict::kFailed && opened && !CanWrite(path) && !Exists(path + "-wal")) {
    if (c.Open(FileUri(path) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, reason))
      *verdict = Inspect(c.db, &empty, reason);
  }
  if (*verdict != Verdict::kOk) return nullptr;
  auto store = std::make_unique<UnsavedPrefsStore>(unsavedReason);
  if (!empty) {
    *verdict = LoadRows(
        c.db, path, [&](std::string k, PrefsValue v) { store->Adopt(std::move(k), std::move(v)); }, reason);
    if (*verdict != Verdict::kOk) return nullptr;
  }
  return store;
}

std::unique_ptr<PrefsStore> OpenReadOnly(const std::string& path, Verdict* verdict, std::string* reason) {
  auto store = LoadUnsaved(path, path + " is read-only", verdict, reason);
  if (!store) return nullptr;
  Log::Warning("Prefs store " + path + " is read-only: its " + std::to_string(store->count()) +
               " saved settings are loaded, but changes will not be kept");
  return store;
}

class SqlitePrefsStore final : public CachedPrefsStore {
 public:
  ~SqlitePrefsStore() override {
    if (!closed_) {
      std::string error;
      if (!Close(&error)) Log::Error(error);
    }
    // Statements first: a connection with live statements does not close.
    set_.Reset();
    delete_.Reset();
    deleteAll_.Reset();
    setSeq_.Reset();
    clearSeqs_.Reset();
    setMeta_.Reset();
    db_.Close();
    lock_.Release();
  }

  // Opens a file that passed the read-only look, or returns nullptr with
  // *verdict and *reason. A read-only file gives an UnsavedPrefsStore.
  static std::unique_ptr<PrefsStore> Open(const std::string& path, InstanceLock lock, bool zeroLength,
                                          Verdict* verdict, std::string* reason) {
    auto store = std::unique_ptr<SqlitePrefsStore>(new SqlitePrefsStore(path, std::move(lock)));
    for (bool alone : {false, true}) {
      if (!store->db_.Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, reason)) {
        *verdict = IsLockCode(sqlite3_errcode(store->db_.db)) ? Verdict::kLocked : Verdict::kFailed;
        return nullptr;
      }
      *verdict = store->Init(alone, zeroLength, reason);
      // SQLite could not make or grow its shared-memory file (a full disk):
      // held by this process alone, it keeps that index in memory instead.
      if (*verdict == Verdict::kFailed && !alone && IsIoCode(sqlite3_extended_errcode(store->db_.db))) {
        Log::Warning("Prefs store " + path + " could not be read as usual (" + *reason +
                     "); opening it for this process alone");
        store->Discard();
        continue;
      }
      break;
    }
    if (*verdict == Verdict::kReadOnly) {
      store.reset();
      return OpenReadOnly(path, verdict, reason);
    }
    if (*verdict != Verdict::kOk) return nullptr;
    return store;
  }

  bool Flush(std::string* error) override {
    std::unique_lock<std::mutex> lock(mu_);
    uint64_t target = queued_;
    uint64_t request = ++flushRequests_;
    wake_.notify_one();
    done_.wait(lock, [&] { return committed_ >= target || flushAnswered_ >= request || writerDone_; });
    bool kept = committed_ >= target;
    if (!kept && error) {
      *error = "Prefs store " + path_ + ": " + std::to_string(target - committed_) +
               " changes are not saved (" + failure_ + ")" +
               (log_ && !logFailing_ ? "; they are kept in " + log_->path() + " and applied at the next start"
                                     : "; they are held in memory and saving is retried");
    }
    lock.unlock();
    EmitMessages();
    return kept;
  }

  bool Close(std::string* error) override {
    if (closed_) return true;
    closed_ = true;
    if (writer_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
      }
      wake_.notify_one();
      writer_.join();
    }
    EmitMessages();
    const uint64_t unsaved = queued_ - committed_;
    if (unsaved == 0) {
      if (log_) log_->Remove();
      for (auto& adopted : adoptedLogs_) DisposeAdopted(*adopted);
      adoptedLogs_.clear();
      return true;
    }
    std::string text = "Prefs store " + path_ + ": " + std::to_string(unsaved) +
                       " changes could not be saved (" + failure_ + ")";
    if (log_ && !logFailing_) {
      text += "; they are kept in " + log_->path() + " and applied at the next start";
    } else {
      // The log could not keep up (a full disk): whatever of them still fits
      // goes into a new one, oldest first, cut only between whole changes.
      KeepInNewLog(unsaved, &text);
    }
    if (error) *error = text;
    return false;
  }

 protected:
  void PersistSet(std::string_view key, const PrefsValue& value) override {
    if (recordOps_++ == 0) BeginRecord(&record_);
    AppendOp(ChangeOp::kSet, key, &value, &record_);
  }
  void PersistDelete(std::string_view key) override {
    if (recordOps_++ == 0) BeginRecord(&record_);
    AppendOp(ChangeOp::kDelete, key, nullptr, &record_);
  }
  void PersistDeleteAll() override {
    if (recordOps_++ == 0) BeginRecord(&record_);
    AppendOp(ChangeOp::kDeleteAll, "", nullptr, &record_);
  }
  void PersistEndChange() override {
    if (recordOps_ == 0) return;
    FinishRecord(nextSeq_++, recordOps_, &record_);
    recordOps_ = 0;
    Enqueue();
  }

 private:
  struct Message {
    bool error;
    std::string text;
  };
  // A log taken over at open, and what becomes of it once its changes are
  // kept elsewhere.
  struct Adopted {
    std::unique_ptr<LeftChangeLog> log;
    std::string aside;  // where a damaged log goes; empty: it is deleted
  };

  SqlitePrefsStore(std::string path, InstanceLock lock) : lock_(std::move(lock)), path_(std::move(path)) {}

  // Forgets what a failed Init read, before it is tried again.
  void Discard() {
    UnloadAll();
    db_.Close();
  }

  Verdict Init(bool alone, bool zeroLength, std::string* reason) {
    sqlite3* db = db_.db;
    if (alone && !db_.Exec("PRAGMA locking_mode=EXCLUSIVE", reason)) return VerdictOf(db);
    bool empty = false;
    if (Verdict v = Inspect(db, &empty, reason); v != Verdict::kOk) return v;
    // Known once the first read has opened the file.
    if (sqlite3_db_readonly(db, "main") == 1 || !CanWrite(path_)) return Verdict::kReadOnly;

    // Switching the journal needs the file to itself for a moment: another
    // program reading the same store may hold it, so wait a little.
    bool wal = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);;) {
      if ((wal = ExecText("PRAGMA journal_mode=WAL", "wal"))) break;
      if (!IsLockCode(sqlite3_extended_errcode(db))) break;
      if (std::chrono::steady_clock::now() > until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!wal) {
      // Still safe with the rollback journal; only slower for the writer.
      Log::Warning("Prefs store " + path_ + ": WAL journal unavailable (" + Describe(db) +
                   "), using the default journal");
    }
    if (!db_.Exec("PRAGMA synchronous=FULL", reason)) return VerdictOf(db);
    // A short WAL: folded into the database every kWalPages pages and cut
    // back after, so the store never needs much more room than its data (on
    // a nearly full disk a long WAL could not be folded in at all: that needs
    // room for the database to grow while the WAL still holds its pages).
    db_.Exec(("PRAGMA wal_autocheckpoint=" + std::to_string(kWalPages) +
              "; PRAGMA journal_size_limit=" + std::to_string(kWalPages * 4096))
                 .c_str(),
             nullptr);
    if (zeroLength) {
      Log::Warning("Prefs store " + path_ +
                   " is an empty file (0 bytes): it held no saved settings, so it is set up as a new store");
    }

    if (!empty) {
      Verdict v = LoadRows(
          db, path_, [this](std::string k, PrefsValue val) { Load(std::move(k), std::move(val)); }, reason);
      if (v != Verdict::kOk) return v;
    }
    StoreMeta meta;
    if (Verdict v = LoadMeta(db, &meta, reason); v != Verdict::kOk) return v;

    RemoveLeftStagingFiles(path_);
    std::vector<std::unique_ptr<LeftChangeLog>> left = TakeLeftChangeLogs(path_);
    storeId_ = meta.storeId;
    idCommitted_ = !storeId_.empty();
    if (storeId_.empty()) {
      // A log made while the database had no id yet names the id its run
      // was about to commit: keep it, so that log stays this store's.
      for (const auto& log : left)
        if (log->readable && log->log.header && !log->log.header->idCommitted) {
          storeId_ = log->log.header->storeId;
          break;
        }
      if (storeId_.empty()) {
        storeId_.resize(kStoreIdBytes);
        randombytes_buf(storeId_.data(), storeId_.size());
      }
    }
    // Set up the metadata now if nobody is in the way; otherwise the first
    // commit does it (a store locked or a disk full at start is not an error).
    sqlite3_busy_timeout(db, 0);
    std::string schemaError;
    schemaPending_ = !Apply("", &schemaError);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (schemaPending_) {
      Log::Warning("Prefs store " + path_ + ": cannot write it yet (" + schemaError +
                   "); changes are kept in memory and in its change log and saved once writing works");
      failure_ = schemaError;
    }

    AdoptLeftLogs(meta, std::move(left));
    writer_ = std::thread([this] { WriterLoop(); });
    return Verdict::kOk;
  }

  // Takes over the changes of runs that ended without closing the store.
  // A log applies only to the database it extends (the same store id, or one
  // made before this database had an id); its changes apply only over older
  // writes of the same keys, in the order of their numbers (changes of the
  // previous release, which have none, over keys no numbered change wrote).
  // The changes that apply are queued with their numbers, this run's log
  // starts with them, and the old logs are deleted (damaged ones moved aside)
  // once the writer has committed them.
  void AdoptLeftLogs(const StoreMeta& meta, std::vector<std::unique_ptr<LeftChangeLog>> left) {
    uint64_t clearedSeq = meta.clearedSeq;
    std::map<std::string, uint64_t, std::less<>> keySeq = meta.keySeq;
    auto seqOf = [&](std::string_view key) {
      auto it = keySeq.find(key);
      return std::max(clearedSeq, it == keySeq.end() ? 0 : it->second);
    };
    uint64_t highest = std::max(meta.seq, clearedSeq);
    for (const auto& [key, seq] : keySeq) highest = std::max(highest, seq);

    std::vector<Adopted> taken;
    std::vector<const ChangeRecord*> legacy, numbered;
    for (auto& log : left) {
      if (!log->readable) {
        if (log->notAFile) {
          MoveLogAside(log->path, log->problem);
        } else {
          Log::Error("Prefs store " + path_ + ": " + log->problem +
                     "; its changes are applied at a start that can read it");
        }
        continue;
      }
      const DecodedLog& d = log->log;
      bool ours =
          d.legacy || (d.header && (idCommitted_ ? d.header->storeId == storeId_ : !d.header->idCommitted));
      if (!ours) {
        log->file.reset();
        MoveLogAside(log->path, d.header ? "belongs to another store (it does not extend this database)"
                                         : "is damaged at its start (no header" +
                                               (log->problem.empty() ? "" : "; " + log->problem) + ")");
        continue;
      }
      for (const ChangeRecord& r : d.records) {
        (d.legacy ? legacy : numbered).push_back(&r);
        highest = std::max(highest, r.seq);
      }
      Adopted a;
      a.log = std::move(log);
      const DecodedLog& kept = a.log->log;
      if (kept.tail == DecodedLog::Tail::kDamaged || !a.log->problem.empty()) {
        a.aside = AsideNameBeside(path_, a.log->path);
        Log::Warning("Prefs store " + path_ + ": " + a.log->path + " is damaged at byte " +
                     std::to_string(kept.intactBytes) +
                     (a.log->problem.empty() ? "" : " (" + a.log->problem + ")") + ": applied what its " +
                     std::to_string(kept.records.size()) +
                     " intact changes before that still hold and dropped everything after it; it goes to " +
                     a.aside + " as it is once they are saved");
      } else if (kept.tail == DecodedLog::Tail::kTorn) {
        Log::Info("Prefs store " + path_ + ": change log " + a.log->path +
                  " ends in a change its run did not finish writing; dropped it");
      }
      taken.push_back(std::move(a));
    }
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const ChangeRecord* a, const ChangeRecord* b) { return a->seq < b->seq; });

    size_t applied = 0, skipped = 0;
    std::string record;
    auto applyRecord = [&](const ChangeRecord& r) {
      uint32_t ops = 0;
      for (const Change& c : r.ops) {
        bool newer = r.seq == 0 ? seqOf(c.key) == 0 : r.seq > seqOf(c.key);
        if (c.op == ChangeOp::kDeleteAll) newer = r.seq == 0 ? clearedSeq == 0 : r.seq > clearedSeq;
        if (!newer) continue;
        if (ops++ == 0) BeginRecord(&record);
        AppendOp(c.op, c.key, c.op == ChangeOp::kSet ? &c.value : nullptr, &record);
        switch (c.op) {
          case ChangeOp::kSet:
            Load(c.key, c.value);
            keySeq[c.key] = r.seq;
            break;
          case ChangeOp::kDelete:
            Unload(c.key);
            keySeq[c.key] = r.seq;
            break;
          case ChangeOp::kDeleteAll:
            for (const std::string& key : Keys())
              if (r.seq == 0 ? seqOf(key) == 0 : seqOf(key) < r.seq) Unload(key);
            clearedSeq = r.seq;
            break;
        }
      }
      if (ops == 0) {
        ++skipped;
        return;
      }
      FinishRecord(r.seq, ops, &record);
      queue_ += record;
      ++queued_;
      ++applied;
    };
    for (const ChangeRecord* r : legacy) applyRecord(*r);
    uint64_t last = 0;
    for (const ChangeRecord* r : numbered) {
      if (r->seq != 0 && r->seq == last) continue;  // the same change in a log and its copy
      last = r->seq;
      applyRecord(*r);
    }
    nextSeq_ = highest + 1;

    std::string error;
    log_ = ChangeLog::Create(path_, LogHeader{storeId_, !schemaPending_}, queue_, &error);
    if (!log_) {
      Log::Warning("Prefs store " + path_ + ": no change log (" + error +
                   "); a crash may lose the changes of its last moments");
    }
    // The old logs go only once their changes are committed: the copy in
    // this run's log is not synced, so after a power cut it may be gone while
    // the old log's deletion is not. Applying them again at a later open
    // changes nothing newer (the same numbers, or the same values in the same
    // order for the previous release's).
    if (queued_ == 0) {
      for (Adopted& a : taken) DisposeAdopted(a);
    } else {
      for (Adopted& a : taken) adoptedLogs_.push_back(std::make_unique<Adopted>(std::move(a)));
      adoptedUpTo_ = queued_;
    }
    if (applied > 0) {
      Log::Info("Prefs store " + path_ + ": applied " + std::to_string(applied) +
                " changes of a run that ended without closing the store");
    }
    if (skipped > 0) {
      Log::Info("Prefs store " + path_ + ": left out " + std::to_string(skipped) +
                " logged changes that the database already holds or has newer values for");
    }
  }

  void DisposeAdopted(Adopted& a) {
    if (!a.log) return;
    if (!a.aside.empty()) {
      a.log->file.reset();
      std::string error;
      if (!store_files::Rename(a.log->path, a.aside, &error))
        Log::Error("Prefs store " + path_ + ": the damaged change log could not be moved aside (" + error +
                   ")");
    } else {
      a.log->Remove();
    }
    a.log.reset();
  }

  // Renames a file found under a log's name aside, where no later open takes
  // it for a log, saying why (what is wrong with it).
  void MoveLogAside(const std::string& log, const std::string& why) {
    std::string aside = AsideNameBeside(path_, log);
    std::string error;
    if (!store_files::Rename(log, aside, &error)) {
      Log::Error("Prefs store " + path_ + ": " + log + " " + why + " and could not be moved aside (" + error +
                 ")");
      return;
    }
    Log::Warning("Prefs store " + path_ + ": " + log + " " + why + "; moved it to " + aside +
                 ", not applied");
  }

  // Game thread: log and queue record_.
  void Enqueue() {
    bool logFailedNow = false;
    bool wakeWriter = false;
    std::string logError;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (log_ && !logFailing_ &&
          (log_->size() + record_.size() > kMaxLogBytes || !log_->Append(record_, &logError))) {
        // The log must hold every change since it was last emptied, or
        // applying it could leave out one a later change depends on: empty
        // it (freeing its space, on a full disk for the database) until the
        // writer has caught up.
        if (logError.empty()) logError = log_->path() + " is full";
        logFailing_ = true;
        logFailedNow = true;
        std::string ignored;
        log_->Reset(&ignored);
      }
      wakeWriter = queue_.empty();  // otherwise it is awake or gathering already
      queue_ += record_;
      ++queued_;
      if (!messages_.empty()) outbox_.swap(messages_);
    }
    if (wakeWriter) wake_.notify_one();
    if (logFailedNow) {
      Log::Error("Prefs store " + path_ + ": " + logError +
                 "; changes are saved in the background only until it works again");
    }
    for (const Message& m : outbox_) m.error ? Log::Error(m.text) : Log::Info(m.text);
    outbox_.clear();
  }

  // Game thread: logs what the writer reported.
  void EmitMessages() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      outbox_.swap(messages_);
    }
    for (const Message& m : outbox_) m.error ? Log::Error(m.text) : Log::Info(m.text);
    outbox_.clear();
  }

  void WriterLoop() {
    // Records taken from the queue in one swap (so a game-thread write never
    // waits for the queue to be cut up), from pendingAt on not yet in a batch.
    std::string pending;
    size_t pendingAt = 0;
    std::string batch;  // whole records being committed
    size_t batchChanges = 0;
    std::chrono::milliseconds retryDelay = kFirstRetry;
    bool retryNow = false;
    bool diskFull = false;  // since a commit found the disk full, until the queue is empty
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      if (batch.empty()) {
        if (pendingAt == pending.size()) {
          pending.clear();
          pendingAt = 0;
          if (queue_.empty()) {
            diskFull = false;
            flushAnswered_ = flushRequests_;  // everything asked for is committed
            done_.notify_all();
            if (stop_) break;
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) continue;
            // Let the changes of a burst gather into one commit; a write that
            // lands while a commit syncs would wait longer in the kernel.
            wake_.wait_for(lock, kGather, [&] { return stop_ || flushRequests_ != flushAnswered_; });
          }
          pending.swap(queue_);
        }
        size_t bytes = WholeRecords(std::string_view(pending).substr(pendingAt), kBatchBytes, kBatchChanges,
                                    &batchChanges);
        batch.assign(pending, pendingAt, bytes);
        pendingAt += bytes;
      } else if (!stop_ && !retryNow) {
        // After a failure: retry later, or at once when asked to flush or stop.
        wake_.wait_for(lock, retryDelay, [&] { return stop_ || flushRequests_ != flushAnswered_; });
      }
      retryNow = false;
      const uint64_t flushAsked = flushRequests_;
      const bool stopping = stop_;
      lock.unlock();

      std::string error;
      bool ok = Apply(batch, &error);
      if (!ok && (lastRc_ & 0xff) == SQLITE_FULL) {
        // The disk is full: what the WAL holds moves into the database and the
        // WAL gives its space back, which may be all this batch needs. Until
        // the disk has room again every commit does the same, so the WAL never
        // holds more than one batch's pages.
        diskFull = true;
        if (Checkpoint()) ok = Apply(batch, &error);
      }
      if (ok && diskFull) Checkpoint();

      lock.lock();
      bool halved = false;
      bool rotate = false;
      std::vector<std::unique_ptr<Adopted>> committedLogs;
      if (ok) {
        committed_ += batchChanges;
        batch.clear();
        if (!adoptedLogs_.empty() && committed_ >= adoptedUpTo_) committedLogs.swap(adoptedLogs_);
        rotate = !stopping && log_ && committed_ == queued_ &&
                 (logFailing_ || log_->recordBytes() > kLogResetBytes || logWithoutId_);
        retryDelay = kFirstRetry;
        if (!failure_.empty()) {
          messages_.push_back(
              {false, "Prefs store " + path_ + ": saving works again; every change is saved"});
          failure_.clear();
        }
        failureReported_ = false;
      } else {
        if (!failureReported_) {
          messages_.push_back({true, "Prefs store " + path_ + ": could not save changes (" + error +
                                         "); they are kept and saving is retried"});
          failureReported_ = true;
        }
        failure_ = error;
        retryDelay = std::min(retryDelay * 2, kLongestRetry);
        if ((lastRc_ & 0xff) == SQLITE_FULL && log_ && !logFailing_ && log_->recordBytes() > 0) {
          // The disk is full and the log holds what the database cannot
          // take: the database is where changes last, so the log gives its
          // space up (the changes wait in memory until they are committed).
          std::string ignored;
          log_->Reset(&ignored);
          logFailing_ = true;
          messages_.push_back({true, "Prefs store " + path_ +
                                         ": the disk is full; the change log is emptied to make room and "
                                         "changes wait in memory until they are saved"});
          retryNow = halved = true;
        } else if ((lastRc_ & 0xff) == SQLITE_FULL && batchChanges > 1) {
          // Keep as much as fits: the first half of the batch on its own,
          // the rest back at the front of the queue, cut between changes.
          size_t count = 0;
          size_t bytes = WholeRecords(batch, SIZE_MAX, batchChanges / 2, &count);
          pendingAt -= batch.size() - bytes;  // the rest was taken from just before it
          batch.resize(bytes);
          batchChanges = count;
          retryNow = halved = true;
        }
        flushAnswered_ = std::max(flushAnswered_, flushAsked);  // this attempt answers them
      }
      done_.notify_all();
      if (!committedLogs.empty() || rotate) {
        // File work happens outside the lock, so a game-thread write never
        // waits for it.
        lock.unlock();
        for (auto& adopted : committedLogs) DisposeAdopted(*adopted);
        if (rotate) RotateLog();
        lock.lock();
      }
      if (stopping && !ok && !halved) {
        queue_ = batch + pending.substr(pendingAt) + queue_;  // what Close reports, oldest first
        break;
      }
    }
    writerDone_ = true;
    done_.notify_all();
  }

  // Writer thread, not holding mu_: replaces a long log whose changes are all
  // committed with an empty one. If a change came in meanwhile the old log
  // stays (it holds that change) and the new one is dropped.
  void RotateLog() {
    std::string error;
    std::unique_ptr<ChangeLog> other =
        ChangeLog::Create(path_, LogHeader{storeId_, !schemaPending_}, "", &error);
    if (!other) return;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (committed_ == queued_) {
        std::swap(log_, other);
        logFailing_ = false;
        logWithoutId_ = false;
      }
    }
    other->Remove();  // the old log, or the unused new one
  }

  // Close, after the writer stopped: what the database could not take goes
  // into a new log if the disk has room for it, as much of it as fits.
  void KeepInNewLog(uint64_t unsaved, std::string* text) {
    std::string rest = queue_;
    if (log_) {
      log_->Remove();
      log_.reset();
    }
    for (size_t records = unsaved; records > 0; records /= 2) {
      size_t count = 0;
      size_t bytes = WholeRecords(rest, SIZE_MAX, records, &count);
      std::string error;
      std::unique_ptr<ChangeLog> log = ChangeLog::Create(path_, LogHeader{storeId_, !schemaPending_},
                                                         std::string_view(rest).substr(0, bytes), &error);
      if (!log) continue;
      if (count == unsaved) {
        *text += "; they are kept in " + log->path() + " and applied at the next start";
      } else {
        *text += "; the oldest " + std::to_string(count) + " are kept in " + log->path() +
                 " and applied at the next start, the newest " + std::to_string(unsaved - count) +
                 " are lost";
      }
      return;  // the log stays for the next start
    }
    *text += " and are lost";
  }

  // Writer thread (or Init with no records): applies whole records in one
  // transaction, with the order metadata (made first if not yet there).
  bool Apply(std::string_view records, std::string* error) {
    changes_.clear();
    if (!DecodeRecords(records, &changes_)) {
      *error = "a queued change does not decode";
      return false;
    }
    lastRc_ = SQLITE_OK;
    if (!db_.Exec("BEGIN IMMEDIATE", error)) {
      lastRc_ = sqlite3_extended_errcode(db_.db);
      return false;
    }
    auto fail = [&] {
      *error = Describe(db_.db);
      lastRc_ = sqlite3_extended_errcode(db_.db);
      db_.Exec("ROLLBACK", nullptr);
      return false;
    };
    if (schemaPending_ || !set_.get()) {
      std::string create =
          "PRAGMA application_id=" + std::to_string(kApplicationId) +
          "; CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY, type INTEGER NOT NULL, value) WITHOUT "
          "ROWID; CREATE TABLE IF NOT EXISTS store_meta (name TEXT PRIMARY KEY, value) WITHOUT ROWID; "
          "CREATE TABLE IF NOT EXISTS prefs_seq (key TEXT PRIMARY KEY, seq INTEGER NOT NULL) WITHOUT ROWID; "
          "INSERT OR IGNORE INTO store_meta VALUES ('store_id', '" +
          Hex(storeId_) + "'), ('seq', 0), ('cleared_seq', 0);";
      if (!db_.Exec(create.c_str(), nullptr)) return fail();
      if (!set_.Prepare(db_.db, "INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?1, ?2, ?3)",
                        true) ||
          !delete_.Prepare(db_.db, "DELETE FROM prefs WHERE key = ?1", true) ||
          !deleteAll_.Prepare(db_.db, "DELETE FROM prefs", true) ||
          !setSeq_.Prepare(db_.db, "INSERT OR REPLACE INTO prefs_seq (key, seq) VALUES (?1, ?2)", true) ||
          !clearSeqs_.Prepare(db_.db, "DELETE FROM prefs_seq", true) ||
          !setMeta_.Prepare(db_.db, "UPDATE store_meta SET value = max(value, ?2) WHERE name = ?1", true)) {
        return fail();
      }
    }
    uint64_t lastSeq = 0;
    auto step = [&](sqlite3_stmt* s) {
      int rc = sqlite3_step(s);
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
      return rc == SQLITE_DONE;
    };
    auto setMeta = [&](const char* name, uint64_t value) {
      sqlite3_bind_text(setMeta_.get(), 1, name, -1, SQLITE_STATIC);
      sqlite3_bind_int64(setMeta_.get(), 2, static_cast<sqlite3_int64>(value));
      return step(setMeta_.get());
    };
    for (const ChangeRecord& record : changes_) {
      lastSeq = std::max(lastSeq, record.seq);
      for (const Change& change : record.ops) {
        bool ok = true;
        switch (change.op) {
          case ChangeOp::kSet:
            Bind(set_.get(), change.key, change.value);
            ok = step(set_.get());
            break;
          case ChangeOp::kDelete:
            sqlite3_bind_text(delete_.get(), 1, change.key.data(), static_cast<int>(change.key.size()),
                              SQLITE_STATIC);
            ok = step(delete_.get());
            break;
          case ChangeOp::kDeleteAll:
            ok = step(deleteAll_.get()) && step(clearSeqs_.get()) && setMeta("cleared_seq", record.seq);
            break;
        }
        if (ok && change.op != ChangeOp::kDeleteAll) {
          sqlite3_bind_text(setSeq_.get(), 1, change.key.data(), static_cast<int>(change.key.size()),
                            SQLITE_STATIC);
          sqlite3_bind_int64(setSeq_.get(), 2, static_cast<sqlite3_int64>(record.seq));
          ok = step(setSeq_.get());
        }
        if (!ok) return fail();
      }
    }
    if (lastSeq > 0 && !setMeta("seq", lastSeq)) return fail();
    if (!db_.Exec("COMMIT", error)) {
      lastRc_ = sqlite3_extended_errcode(db_.db);
      db_.Exec("ROLLBACK", nullptr);
      return false;
    }
    if (schemaPending_) {
      schemaPending_ = false;
      logWithoutId_ = true;  // its header says the id was not committed: start one that says it is
    }
    store_files::Mark("committed " + std::to_string(lastSeq));
    return true;
  }

  static void Bind(sqlite3_stmt* s, const std::string& key, const PrefsValue& value) {
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(s, 2, static_cast<int>(TypeOf(value)));
    if (const int* i = std::get_if<int>(&value)) {
      sqlite3_bind_int(s, 3, *i);
    } else if (const float* f = std::get_if<float>(&value)) {
      sqlite3_bind_double(s, 3, *f);  // NaN is stored as NULL and read back as NaN
    } else {
      const std::string& text = std::get<std::string>(value);
      sqlite3_bind_text(s, 3, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
  }

  // Folds the whole WAL into the database and empties it; false when it
  // could not (the database had no room to grow, or a reader is in the way).
  bool Checkpoint() {
    Statement st;
    if (!st.Prepare(db_.db, "PRAGMA wal_checkpoint(TRUNCATE)")) return false;
    int rc = sqlite3_step(st.get());
    return rc == SQLITE_ROW && sqlite3_column_int(st.get(), 0) == 0;
  }

  // Runs a one-row pragma and compares its text result.
  bool ExecText(const char* sql, const char* expected) {
    Statement st;
    if (!st.Prepare(db_.db, sql) || sqlite3_step(st.get()) != SQLITE_ROW) return false;
    const unsigned char* t = sqlite3_column_text(st.get(), 0);
    return t && std::string_view(reinterpret_cast<const char*>(t)) == expected;
  }

  InstanceLock lock_;  // first: released last, after the final commit
  std::string path_;
  Connection db_;  // the writer thread's once it runs
  Statement set_, delete_, deleteAll_, setSeq_, clearSeqs_, setMeta_;
  std::vector<ChangeRecord> changes_;  // writer thread
  int lastRc_ = SQLITE_OK;             // writer thread: how the last Apply failed
  std::string storeId_;                // raw bytes
  bool idCommitted_ = false;           // the database held storeId_ at open
  std::atomic<bool> schemaPending_{false};
  bool closed_ = false;

  std::string record_;  // game thread: the change being built
  uint32_t recordOps_ = 0;
  uint64_t nextSeq_ = 1;         // game thread, after Init
  std::vector<Message> outbox_;  // game thread: messages being logged

  std::mutex mu_;  // guards everything below
  std::condition_variable wake_, done_;
  std::unique_ptr<ChangeLog> log_;                     // appended by the game thread, emptied by the writer
  std::vector<std::unique_ptr<Adopted>> adoptedLogs_;  // taken over, their changes not yet committed
  uint64_t adoptedUpTo_ = 0;
  bool logFailing_ = false;
  bool logWithoutId_ = false;
  std::string queue_;  // whole records not yet taken by the writer
  uint64_t queued_ = 0, committed_ = 0, flushRequests_ = 0, flushAnswered_ = 0;
  std::string failure_;  // why the last commit failed; empty while commits succeed
  bool failureReported_ = false;
  std::vector<Message> messages_;
  bool stop_ = false, writerDone_ = false;
  std::thread writer_;
};

// Looks at an existing file through a read-only connection, which reads a
// -wal beside it but never writes anything back, so a file judged unusable
// is moved aside exactly as it was.
Verdict Probe(const std::string& path, bool* zeroLength, std::string* reason) {
  bool hasContent = false;
  if (Verdict v = CheckHeader(path, &hasContent, zeroLength, reason); v != Verdict::kOk || !hasContent)
    return v;
  Connection c;
  if (!c.Open(path, SQLITE_OPEN_READONLY, reason))
    return CanWrite(path) ? Verdict::kFailed : Verdict::kReadOnly;
  bool empty = false;
  Verdict v = Inspect(c.db, &empty, reason);
  if (v == Verdict::kOk || v == Verdict::kUnusable || v == Verdict::kLocked) return v;
  // A journal left by a killed writer needs a writing connection to be
  // rolled back or recovered, and SQLite may need to write its -shm; the
  // writing connection judges the file then. Only a file this process may
  // not write is read-only.
  return CanWrite(path) ? Verdict::kOk : Verdict::kReadOnly;
}

std::unique_ptr<PrefsStore> Unsaved(const std::string& path, const std::string& reason) {
  return std::make_unique<UnsavedPrefsStore>(path + " " + reason);
}

}  // namespace

std::unique_ptr<PrefsStore> OpenSqliteStore(const std::string& path, const SqliteStoreOptions& options) {
  // One writer at a time (see the top of this file).
  InstanceLock lock;
  std::string detail;
  InstanceLock::Result held = lock.Acquire(path, options.instanceWaitMs, &detail);
  if (held == InstanceLock::Result::kBusy) {
    std::string who = "another running Slabfall" + (detail.empty() ? "" : " (process " + detail + ")");
    Verdict verdict = Verdict::kOk;
    std::string reason;
    auto store = LoadUnsaved(path, path + " is in use by " + who, &verdict, &reason);
    if (!store) store = std::make_unique<UnsavedPrefsStore>(path + " is in use by " + who);
    Log::Warning("Prefs store " + path + " is in use by " + who + ": this run plays from its " +
                 std::to_string(store->count()) +
                 " saved settings as they are now, and nothing it changes is saved");
    return store;
  }
  if (held == InstanceLock::Result::kUnavailable && CanWrite(path)) {
    Log::Warning("Prefs store " + path + ": no lock file (" + detail +
                 "); another copy of the game started now could write the same store");
  }

  // SQLite opens its journal files without asking what they are: something
  // planted under their names is moved aside alone, the store stays.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    const std::string companion = path + suffix;
    std::string kind = store_files::NotARegularFile(companion);
    if (kind.empty()) continue;
    std::string aside = AsideNameBeside(path, companion), error;
    if (store_files::Rename(companion, aside, &error)) {
      Log::Warning("Prefs store " + path + ": its journal file " + companion + " is " + kind +
                   ", not a file; moved it to " + aside);
    } else {
      Log::Error("Prefs store " + path + ": its journal file " + companion + " is " + kind + " (" + error +
                 "); settings will not be saved this run");
      return Unsaved(path, "has " + kind + " as its journal file " + companion);
    }
  }

  // The read-only look may create an empty -wal and -shm; those are not part
  // of what is moved aside.
  std::vector<std::string> madeByProbe;
  for (const char* suffix : {"-wal", "-shm"})
    if (!Exists(path + suffix)) madeByProbe.push_back(path + suffix);
  std::string reason;
  bool zeroLength = false;
  Verdict verdict = Verdict::kFailed;
  // An I/O error at open may pass (a disk waking, a file system catching
  // up): it is tried again before the run gives up on saving.
  for (int attempt = 0; attempt < 3 && verdict == Verdict::kFailed; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
    verdict = Probe(path, &zeroLength, &reason);
    if (verdict == Verdict::kOk) {
      if (!lock.held()) lock.Acquire(path, options.instanceWaitMs, &detail);
      if (auto store = SqlitePrefsStore::Open(path, std::move(lock), zeroLength, &verdict, &reason))
        return store;
    } else if (verdict == Verdict::kReadOnly) {
      if (auto store = OpenReadOnly(path, &verdict, &reason)) return store;
    }
  }

  if (verdict == Verdict::kUnusable) {
    for (const std::string& made : madeByProbe)
      if (store_files::NotARegularFile(made).empty()) store_files::Unlink(made, nullptr);
    std::string aside = AsidePath(path);
    std::string error;
    if (!MoveAside(path, aside, &error)) {
      Log::Error("Prefs store " + path + " is not a usable store (" + reason +
                 ") and could not be moved to " + aside + " (" + error +
                 "); settings will not be saved this run");
      return Unsaved(path, "is not a usable store and could not be moved aside");
    }
    Log::Warning("Prefs store " + path + " is not a usable store (" + reason + "); moved it to " + aside +
                 " and started a fresh store");
    // The lock stays ours unless a failed open above let it go.
    if (!lock.held()) lock.Acquire(path, options.instanceWaitMs, &detail);
    if (auto store = SqlitePrefsStore::Open(path, std::move(lock), false, &verdict, &reason)) return store;
  }
  if (verdict == Verdict::kLocked) {
    Log::Error("Prefs store " + path + " is locked by another program that keeps even readers out (" +
               reason + "); this run starts from default settings and nothing it changes is saved");
    return Unsaved(path, "was locked by another program when the game started (" + reason + ")");
  }
  Log::Error("Prefs store " + path + " could not be opened (" + reason +
             "); settings will not be saved this run");
  return Unsaved(path, "could not be opened (" + reason + ")");
}

}  // namespace sf

#endif  // __EMSCRIPTEN__
