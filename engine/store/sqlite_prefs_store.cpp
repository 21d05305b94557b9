// The desktop saved-settings backend: one SQLite file, one table
//   prefs (key TEXT PRIMARY KEY, type INTEGER NOT NULL, value)
// where type is a PrefsType number and value holds an INTEGER, a REAL or TEXT.
//
// Reads never touch the disk: the whole table is loaded at open into a map
// that every write updates first. Writes never wait for the disk either: the
// game thread appends the change to this process's change log (one write()
// into the kernel's cache, see change_log.h) and queues it; a writer thread
// commits what is queued to SQLite (WAL journal, synchronous=FULL, one
// transaction per batch) and then empties the log.
//
// What survives:
// - The process killed at any moment (crash, SIGKILL): every change whose
//   Set/Delete call had returned. It is in the log, which the next open
//   applies before reading; the database itself is only changed by SQLite
//   transactions, so it always opens.
// - Power loss or an operating-system crash: everything the writer had
//   committed (normally all but the last few milliseconds of changes; while
//   the store is locked or the disk is full, the changes since then). The log
//   is not synced, so its unsynced tail is lost; the database stays whole.
//
// A commit that fails (disk full, the store locked by another process for
// more than 2 s, an I/O error) is retried, sooner at a Flush, until it
// succeeds; the changes stay in memory and in the log meanwhile. Clean
// shutdown (Flush, destruction) commits everything and deletes the log; what
// still cannot be committed then stays in the log for the next start and
// Flush says so.
//
// Opening is careful not to destroy anything: a file is adopted only when it
// is an empty database or has our table, judged through a read-only
// connection that never writes to it; anything else (garbage, a truncated or
// damaged database, another program's database) is renamed aside as it was,
// together with its -wal/-shm/-journal companions and change logs, before a
// fresh store is made. Creating the table is race-free: two processes may
// create the same new store at once. Errors that say nothing about the file
// itself (no permission, locked) leave it alone and fall back to an
// in-memory store for the run; a read-only file is loaded and kept read-only.
#ifndef __EMSCRIPTEN__

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/core/log.h"
#include "engine/store/change_log.h"
#include "engine/store/prefs.h"

namespace sf {

namespace {

constexpr int kApplicationId = 0x534C4246;  // "SLBF" in the database header
constexpr int kBusyTimeoutMs = 2000;
constexpr uint64_t kLogResetBytes = 64 * 1024;  // empty the log when all is committed and it is this long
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
  kFailed,    // could not look at the file at all: leave it alone
  kReadOnly,  // readable, but this process may not write it
};

bool IsDamageCode(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

// The file (or its directory) cannot be written by this process.
bool IsReadOnly(sqlite3* db) {
  return sqlite3_db_readonly(db, "main") == 1 || (sqlite3_extended_errcode(db) & 0xff) == SQLITE_READONLY;
}

// Classifies the connection's last error.
Verdict VerdictOf(sqlite3* db) {
  return IsDamageCode(sqlite3_extended_errcode(db)) ? Verdict::kUnusable : Verdict::kFailed;
}

std::string Describe(sqlite3* db) {
  return std::string(sqlite3_errmsg(db)) + ", code " + std::to_string(sqlite3_extended_errcode(db));
}

// A connection closed when it goes out of scope.
struct Connection {
  sqlite3* db = nullptr;
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (db) sqlite3_close_v2(db);
  }
  bool Open(const std::string& path, int flags, std::string* reason) {
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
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

// ---- looking at a file --------------------------------------------------------

// A missing or empty file, or one that starts with the SQLite header. SQLite
// adopts whatever it opens, so files that are plainly not a database are
// refused before SQLite sees them.
Verdict CheckHeader(const std::string& path, bool* hasContent, std::string* reason) {
  std::error_code ec;
  *hasContent = false;
  if (!std::filesystem::is_regular_file(path, ec)) return Verdict::kOk;  // new, or let SQLite report it
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size == 0) return Verdict::kOk;
  *hasContent = true;
  static constexpr char kMagic[] = "SQLite format 3";  // 16 bytes with the terminating NUL
  char header[sizeof kMagic] = {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return Verdict::kOk;  // unreadable: SQLite's open gives the reason
  in.read(header, sizeof header);
  if (in.gcount() == sizeof header && std::memcmp(header, kMagic, sizeof header) == 0) return Verdict::kOk;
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

// ---- stores ---------------------------------------------------------------------

// Settings held for this run only, because the file could not be written.
// Flush reports the changes that were therefore not kept.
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

// Loads a file this process may read but not write. Where SQLite cannot even
// make its shared-memory file (a read-only directory), the file is read as it
// is on disk, without a -wal beside it.
std::unique_ptr<PrefsStore> OpenReadOnly(const std::string& path, Verdict* verdict, std::string* reason) {
  bool empty = false;
  Connection c;
  bool opened = c.Open(path, SQLITE_OPEN_READONLY, reason);
  *verdict = opened ? Inspect(c.db, &empty, reason) : Verdict::kFailed;
  if (*verdict == Verdict::kFailed && opened && IsReadOnly(c.db)) {
    Connection immutable;
    if (immutable.Open(FileUri(path) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, reason)) {
      std::swap(c.db, immutable.db);
      *verdict = Inspect(c.db, &empty, reason);
    }
  }
  if (*verdict != Verdict::kOk) return nullptr;
  auto store = std::make_unique<UnsavedPrefsStore>(path + " is read-only");
  if (!empty) {
    *verdict = LoadRows(
        c.db, path, [&](std::string k, PrefsValue v) { store->Adopt(std::move(k), std::move(v)); }, reason);
    if (*verdict != Verdict::kOk) return nullptr;
  }
  Log::Warning("Prefs store " + path + " is read-only: its " + std::to_string(store->count()) +
               " saved settings are loaded, but changes will not be kept");
  return store;
}

class SqlitePrefsStore final : public CachedPrefsStore {
 public:
  ~SqlitePrefsStore() override {
    if (writer_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
      }
      wake_.notify_one();
      writer_.join();
    }
    EmitMessages();
    if (log_) {
      if (committed_ == queued_) {
        log_->Remove();
      } else {
        Log::Error("Prefs store " + path_ + ": " + std::to_string(queued_ - committed_) +
                   " changes could not be saved; they are kept in " + log_->path() +
                   " and applied at the next start");
      }
    }
    // Statements first: a connection with live statements does not close.
    set_.Reset();
    delete_.Reset();
    deleteAll_.Reset();
  }

  // Opens a file that passed the read-only look, or returns nullptr with
  // *verdict and *reason. A read-only file gives an UnsavedPrefsStore.
  static std::unique_ptr<PrefsStore> Open(const std::string& path, Verdict* verdict, std::string* reason) {
    auto store = std::unique_ptr<SqlitePrefsStore>(new SqlitePrefsStore(path));
    Connection& c = store->db_;
    if (!c.Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, reason)) {
      *verdict = Verdict::kFailed;
      return nullptr;
    }
    *verdict = store->Init(reason);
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
    uint64_t attemptsBefore = attempts_;
    ++flushRequests_;
    wake_.notify_one();
    done_.wait(
        lock, [&] { return committed_ >= target || (attempts_ > attemptsBefore && attemptedTo_ >= target); });
    bool kept = committed_ >= target;
    if (!kept && error) {
      *error = "Prefs store " + path_ + ": " + std::to_string(target - committed_) +
               " changes are not saved (" + failure_ + ")" +
               (log_ && !logFailing_ ? "; they are kept in " + log_->path() + " and applied at the next start"
                                     : "; they will be lost when the game ends");
    }
    lock.unlock();
    EmitMessages();
    return kept;
  }

 protected:
  void PersistSet(std::string_view key, const PrefsValue& value) override {
    record_.clear();
    EncodeChange(ChangeOp::kSet, key, &value, &record_);
    Enqueue();
  }
  void PersistDelete(std::string_view key) override {
    record_.clear();
    EncodeChange(ChangeOp::kDelete, key, nullptr, &record_);
    Enqueue();
  }
  void PersistDeleteAll() override {
    record_.clear();
    EncodeChange(ChangeOp::kDeleteAll, "", nullptr, &record_);
    Enqueue();
  }

 private:
  struct Message {
    bool error;
    std::string text;
  };

  explicit SqlitePrefsStore(std::string path) : path_(std::move(path)) {}

  Verdict Init(std::string* reason) {
    sqlite3* db = db_.db;
    bool empty = false;
    if (Verdict v = Inspect(db, &empty, reason); v != Verdict::kOk) return v;
    // Known once the first read has opened the file.
    if (sqlite3_db_readonly(db, "main") == 1) return Verdict::kReadOnly;

    // Switching the journal needs the file to itself for a moment: another
    // process opening the same store may hold it, so wait a little.
    bool wal = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);;) {
      if ((wal = ExecText("PRAGMA journal_mode=WAL", "wal"))) break;
      if (IsReadOnly(db)) return Verdict::kReadOnly;
      if (std::chrono::steady_clock::now() > until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!wal) {
      // Still safe with the rollback journal; only slower for the writer.
      Log::Warning("Prefs store " + path_ + ": WAL journal unavailable, using the default journal");
    }
    if (!db_.Exec("PRAGMA synchronous=FULL", reason)) return VerdictOf(db);
    if (empty) {
      // IF NOT EXISTS: another process may be creating the same new store.
      std::string create = "BEGIN IMMEDIATE; PRAGMA application_id=" + std::to_string(kApplicationId) +
                           "; CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY, type INTEGER NOT NULL, "
                           "value); COMMIT;";
      if (!db_.Exec(create.c_str(), reason)) {
        Verdict v = IsReadOnly(db) ? Verdict::kReadOnly : VerdictOf(db);
        db_.Exec("ROLLBACK", nullptr);
        return v;
      }
      // Whoever made it, it must be ours now.
      if (Verdict v = Inspect(db, &empty, reason); v != Verdict::kOk) return v;
    }

    if (!set_.Prepare(db, "INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?1, ?2, ?3)", true) ||
        !delete_.Prepare(db, "DELETE FROM prefs WHERE key = ?1", true) ||
        !deleteAll_.Prepare(db, "DELETE FROM prefs", true)) {
      *reason = Describe(db);
      return VerdictOf(db);
    }

    Verdict v = LoadRows(
        db, path_, [this](std::string k, PrefsValue val) { Load(std::move(k), std::move(val)); }, reason);
    if (v != Verdict::kOk) return v;

    AdoptLeftLogs();
    writer_ = std::thread([this] { WriterLoop(); });
    return Verdict::kOk;
  }

  // Takes over the changes of runs that ended without closing the store:
  // they apply over what the database holds and are queued, this run's log
  // starts with them, and their own logs are deleted once it does (else once
  // the writer has committed them). Then creates this run's log.
  void AdoptLeftLogs() {
    std::string error;
    RemoveLeftStagingFiles(path_);
    std::vector<std::unique_ptr<LeftChangeLog>> left = TakeLeftChangeLogs(path_, &error);
    if (!error.empty()) Log::Error("Prefs store " + path_ + ": " + error + "; its changes are not applied");
    size_t count = 0;
    for (const auto& log : left) {
      for (const Change& change : log->changes) {
        switch (change.op) {
          case ChangeOp::kSet:
            Load(change.key, change.value);
            break;
          case ChangeOp::kDelete:
            Unload(change.key);
            break;
          case ChangeOp::kDeleteAll:
            UnloadAll();
            break;
        }
        EncodeChange(change.op, change.key, change.op == ChangeOp::kSet ? &change.value : nullptr, &queue_);
        ++queued_;
        ++count;
      }
    }
    log_ = ChangeLog::Create(path_, queue_, &error);
    if (log_) {
      for (const auto& log : left) log->Remove();
    } else {
      Log::Warning("Prefs store " + path_ + ": no change log (" + error +
                   "); a crash may lose the changes of its last moments");
      // Applying them again at a later open changes nothing newer: they come
      // first in the writer's first batch.
      adoptedLogs_ = std::move(left);
      adoptedUpTo_ = queued_;
    }
    if (count > 0) {
      Log::Info("Prefs store " + path_ + ": applied " + std::to_string(count) +
                " changes of a run that ended without closing the store");
    }
  }

  // Game thread: log and queue record_.
  void Enqueue() {
    bool logFailedNow = false;
    std::string logError;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (log_ && !logFailing_ && !log_->Append(record_, &logError)) {
        // The log must hold every change since it was last emptied, or
        // applying it could bring back older values: empty it until the
        // writer has caught up.
        logFailing_ = true;
        logFailedNow = true;
        log_->Reset();
      }
      queue_ += record_;
      ++queued_;
      if (!messages_.empty()) outbox_.swap(messages_);
    }
    wake_.notify_one();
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
    std::string batch;  // records taken from the queue and not committed yet
    uint64_t batchEnd = 0;
    uint64_t flushSeen = 0;
    std::chrono::milliseconds retryDelay = kFirstRetry;
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      if (batch.empty()) {
        wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      } else {
        // After a failure: retry later, or at once when asked to flush or stop.
        wake_.wait_for(lock, retryDelay, [&] { return stop_ || flushRequests_ != flushSeen; });
      }
      if (batch.empty() && queue_.empty()) break;  // stopping with nothing left
      flushSeen = flushRequests_;
      batch += queue_;
      queue_.clear();
      batchEnd = queued_;
      bool stopping = stop_;
      lock.unlock();

      std::string error;
      changes_.clear();
      DecodeChanges(batch, &changes_);
      bool ok = Apply(changes_, &error);

      lock.lock();
      ++attempts_;
      attemptedTo_ = batchEnd;
      if (ok) {
        committed_ = batchEnd;
        batch.clear();
        if (!adoptedLogs_.empty() && committed_ >= adoptedUpTo_) {
          for (const auto& log : adoptedLogs_) log->Remove();
          adoptedLogs_.clear();
        }
        retryDelay = kFirstRetry;
        if (!failure_.empty()) {
          messages_.push_back(
              {false, "Prefs store " + path_ + ": saving works again; every change is saved"});
          failure_.clear();
        }
        if (log_ && committed_ == queued_ && (logFailing_ || log_->size() > kLogResetBytes) &&
            log_->Reset()) {
          logFailing_ = false;
        }
      } else {
        if (failure_.empty()) {
          messages_.push_back({true, "Prefs store " + path_ + ": could not save changes (" + error +
                                         "); they are kept and saving is retried"});
        }
        failure_ = error;
        retryDelay = std::min(retryDelay * 2, kLongestRetry);
      }
      done_.notify_all();
      if (stopping && (!ok || queue_.empty())) break;
    }
  }

  // Writer thread (or Init): applies changes in one transaction.
  bool Apply(const std::vector<Change>& changes, std::string* error) {
    if (!db_.Exec("BEGIN IMMEDIATE", error)) return false;
    for (const Change& change : changes) {
      sqlite3_stmt* s = nullptr;
      switch (change.op) {
        case ChangeOp::kSet:
          s = set_.get();
          Bind(s, change.key, change.value);
          break;
        case ChangeOp::kDelete:
          s = delete_.get();
          sqlite3_bind_text(s, 1, change.key.data(), static_cast<int>(change.key.size()), SQLITE_STATIC);
          break;
        case ChangeOp::kDeleteAll:
          s = deleteAll_.get();
          break;
      }
      int rc = sqlite3_step(s);
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
      if (rc != SQLITE_DONE) {
        *error = Describe(db_.db);
        db_.Exec("ROLLBACK", nullptr);
        return false;
      }
    }
    if (!db_.Exec("COMMIT", error)) {
      db_.Exec("ROLLBACK", nullptr);
      return false;
    }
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

  // Runs a one-row pragma and compares its text result.
  bool ExecText(const char* sql, const char* expected) {
    Statement st;
    if (!st.Prepare(db_.db, sql) || sqlite3_step(st.get()) != SQLITE_ROW) return false;
    const unsigned char* t = sqlite3_column_text(st.get(), 0);
    return t && std::string_view(reinterpret_cast<const char*>(t)) == expected;
  }

  std::string path_;
  Connection db_;  // the writer thread's once it runs
  Statement set_, delete_, deleteAll_;
  std::vector<Change> changes_;  // writer thread

  std::string record_;           // game thread: the record being queued
  std::vector<Message> outbox_;  // game thread: messages being logged

  std::mutex mu_;  // guards everything below
  std::condition_variable wake_, done_;
  std::unique_ptr<ChangeLog> log_;  // appended by the game thread, emptied by the writer
  std::vector<std::unique_ptr<LeftChangeLog>> adoptedLogs_;  // taken over, not yet in log_ or committed
  uint64_t adoptedUpTo_ = 0;
  bool logFailing_ = false;
  std::string queue_;  // records not yet taken by the writer
  uint64_t queued_ = 0, committed_ = 0, attemptedTo_ = 0, attempts_ = 0, flushRequests_ = 0;
  std::string failure_;  // why the last commit failed; empty while commits succeed
  std::vector<Message> messages_;
  bool stop_ = false;
  std::thread writer_;
};

// Looks at an existing file through a read-only connection, which reads a
// -wal beside it but never writes anything back, so a file judged unusable
// is moved aside exactly as it was.
Verdict Probe(const std::string& path, std::string* reason) {
  bool hasContent = false;
  if (Verdict v = CheckHeader(path, &hasContent, reason); v != Verdict::kOk || !hasContent) return v;
  Connection c;
  if (!c.Open(path, SQLITE_OPEN_READONLY, reason)) return Verdict::kFailed;
  bool empty = false;
  Verdict v = Inspect(c.db, &empty, reason);
  // A journal left by a killed writer needs a writing connection to be
  // rolled back or recovered; that connection judges the file instead.
  int rc = sqlite3_extended_errcode(c.db);
  if (v == Verdict::kFailed && (rc == SQLITE_READONLY_ROLLBACK || rc == SQLITE_READONLY_RECOVERY ||
                                rc == SQLITE_READONLY_CANTINIT || rc == SQLITE_READONLY_CANTLOCK)) {
    return Verdict::kOk;
  }
  if (v == Verdict::kFailed && IsReadOnly(c.db)) return Verdict::kReadOnly;
  return v;
}

// PATH.corrupt-YYYYMMDD-HHMMSS, with -2, -3 ... when that name is taken.
std::string AsidePath(const std::string& path) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string base = path + ".corrupt-" + stamp;
  std::string candidate = base;
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(candidate, ec) || std::filesystem::exists(candidate + "-wal", ec);
       ++n) {
    candidate = base + "-" + std::to_string(n);
  }
  return candidate;
}

// Renames the file with its journal companions and left change logs, so the
// set stays together at the new name and none of it can leak into the fresh
// store.
bool MoveAside(const std::string& path, const std::string& aside, std::string* error) {
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  if (ec) {
    *error = ec.message();
    return false;
  }
  std::vector<std::pair<std::string, std::string>> companions;
  for (const char* suffix : {"-wal", "-shm", "-journal"})
    companions.push_back({path + suffix, aside + suffix});
  for (const std::string& log : LeftChangeLogs(path)) {
    companions.push_back({log, aside + log.substr(path.size())});
  }
  for (const auto& [from, to] : companions) {
    if (!std::filesystem::exists(from, ec)) continue;
    std::filesystem::rename(from, to, ec);
    if (ec) {
      *error = "moving " + from + ": " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<PrefsStore> OpenSqliteStore(const std::string& path) {
  // The read-only look may create an empty -wal and -shm; those are not part
  // of what is moved aside.
  std::vector<std::string> madeByProbe;
  std::error_code ec;
  for (const char* suffix : {"-wal", "-shm"}) {
    if (!std::filesystem::exists(path + suffix, ec)) madeByProbe.push_back(path + suffix);
  }
  std::string reason;
  Verdict verdict = Probe(path, &reason);
  if (verdict == Verdict::kOk) {
    if (auto store = SqlitePrefsStore::Open(path, &verdict, &reason)) return store;
  } else if (verdict == Verdict::kReadOnly) {
    if (auto store = OpenReadOnly(path, &verdict, &reason)) return store;
  }

  if (verdict == Verdict::kUnusable) {
    for (const std::string& made : madeByProbe) std::filesystem::remove(made, ec);
    std::string aside = AsidePath(path);
    std::string error;
    if (!MoveAside(path, aside, &error)) {
      Log::Error("Prefs store " + path + " is not a usable store (" + reason +
                 ") and could not be moved to " + aside + " (" + error +
                 "); settings will not be saved this run");
      return std::make_unique<UnsavedPrefsStore>(path +
                                                 " is not a usable store and could not be moved aside");
    }
    Log::Warning("Prefs store " + path + " is not a usable store (" + reason + "); moved it to " + aside +
                 " and started a fresh store");
    if (auto store = SqlitePrefsStore::Open(path, &verdict, &reason)) return store;
  }
  Log::Error("Prefs store " + path + " could not be opened (" + reason +
             "); settings will not be saved this run");
  return std::make_unique<UnsavedPrefsStore>(path + " could not be opened (" + reason + ")");
}

}  // namespace sf

#endif  // __EMSCRIPTEN__
