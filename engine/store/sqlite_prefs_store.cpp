// The desktop saved-settings backend: one SQLite file, one table
//   prefs (key TEXT PRIMARY KEY, type INTEGER NOT NULL, value)
// where type is a PrefsType number and value holds an INTEGER, a REAL or TEXT.
//
// Durability: WAL journal with synchronous=FULL, and every Set/Delete is one
// autocommit statement, so a write has been committed (and synced) by the
// time the call returns; a process killed at any point loses nothing that was
// reported as written. Reads never touch the disk: the whole table is loaded
// at open into a map that every write updates first.
//
// Opening is careful not to destroy anything: a file is adopted only when it
// is an empty database or has our table; anything else (garbage, a truncated
// or damaged database, another program's database) is renamed aside together
// with its -wal/-shm/-journal companions before a fresh store is made.
// Errors that say nothing about the file itself (no permission, locked) leave
// it alone and fall back to an in-memory store for the run.
#ifndef __EMSCRIPTEN__

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "engine/core/log.h"
#include "engine/store/prefs.h"

namespace sf {

namespace {

constexpr int kApplicationId = 0x534C4246;  // "SLBF" in the database header
constexpr int kBusyTimeoutMs = 2000;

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
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

enum class Verdict {
  kOk,
  kUnusable,  // the file is not a store we may use: move it aside
  kFailed,    // could not look at the file at all: leave it alone
};

bool IsDamageCode(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

// Classifies the connection's last error.
Verdict VerdictOf(sqlite3* db) {
  return IsDamageCode(sqlite3_extended_errcode(db)) ? Verdict::kUnusable : Verdict::kFailed;
}

std::string Describe(sqlite3* db) {
  return std::string(sqlite3_errmsg(db)) + ", code " + std::to_string(sqlite3_extended_errcode(db));
}

class SqlitePrefsStore final : public CachedPrefsStore {
 public:
  ~SqlitePrefsStore() override {
    // Statements first: a connection with live statements does not close.
    set_.reset();
    delete_.reset();
    deleteAll_.reset();
    if (db_) sqlite3_close_v2(db_);
  }

  // Returns nullptr with *verdict/*reason set when the file is not usable.
  static std::unique_ptr<SqlitePrefsStore> Open(const std::string& path, Verdict* verdict,
                                                std::string* reason) {
    auto store = std::unique_ptr<SqlitePrefsStore>(new SqlitePrefsStore(path));
    *verdict = store->Init(reason);
    if (*verdict != Verdict::kOk) return nullptr;
    return store;
  }

  // Every change is its own committed statement before the call returns.
  void PersistSet(std::string_view key, const PrefsValue& value) override {
    sqlite3_stmt* s = set_->get();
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
    Run(s, key);
  }

  void PersistDelete(std::string_view key) override {
    sqlite3_stmt* s = delete_->get();
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    Run(s, key);
  }

  void PersistDeleteAll() override { Run(deleteAll_->get(), ""); }

 private:
  explicit SqlitePrefsStore(std::string path) : path_(std::move(path)) {}

  Verdict Init(std::string* reason) {
    // SQLite adopts whatever it opens: on close it checkpoints or deletes a
    // -wal file it found beside the database. Files that are plainly not a
    // database are therefore refused before SQLite sees them.
    if (Verdict v = CheckHeader(reason); v != Verdict::kOk) return v;
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      *reason = db_ ? Describe(db_) : "out of memory";
      return Verdict::kFailed;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    if (sqlite3_db_readonly(db_, "main") == 1) {
      *reason = "the file is read-only";
      return Verdict::kFailed;
    }

    // Look before writing anything: this may be someone else's file.
    bool empty = false;
    if (Verdict v = Inspect(&empty, reason); v != Verdict::kOk) return v;

    if (!ExecText("PRAGMA journal_mode=WAL", "wal")) {
      // Still durable with the rollback journal; only slower.
      Log::Warning("Prefs store " + path_ + ": WAL journal unavailable, using the default journal");
    }
    if (!Exec("PRAGMA synchronous=FULL", reason)) return VerdictOf(db_);
    if (empty) {
      std::string create =
          "BEGIN IMMEDIATE; PRAGMA application_id=" + std::to_string(kApplicationId) +
          "; CREATE TABLE prefs (key TEXT PRIMARY KEY, type INTEGER NOT NULL, value); COMMIT;";
      if (!Exec(create.c_str(), reason)) {
        Exec("ROLLBACK", nullptr);
        return VerdictOf(db_);
      }
    }

    set_ = std::make_unique<Statement>();
    delete_ = std::make_unique<Statement>();
    deleteAll_ = std::make_unique<Statement>();
    if (!set_->Prepare(db_, "INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?1, ?2, ?3)", true) ||
        !delete_->Prepare(db_, "DELETE FROM prefs WHERE key = ?1", true) ||
        !deleteAll_->Prepare(db_, "DELETE FROM prefs", true)) {
      *reason = Describe(db_);
      return VerdictOf(db_);
    }
    return Load(reason);
  }

  // A missing or empty file, or one that starts with the SQLite header.
  Verdict CheckHeader(std::string* reason) const {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path_, ec)) return Verdict::kOk;  // new, or let SQLite report it
    std::uintmax_t size = std::filesystem::file_size(path_, ec);
    if (ec || size == 0) return Verdict::kOk;
    static constexpr char kMagic[] = "SQLite format 3";  // 16 bytes with the terminating NUL
    char header[sizeof kMagic] = {};
    std::ifstream in(path_, std::ios::binary);
    if (!in) return Verdict::kOk;  // unreadable: SQLite's open gives the reason
    in.read(header, sizeof header);
    if (in.gcount() == sizeof header && std::memcmp(header, kMagic, sizeof header) == 0) return Verdict::kOk;
    *reason = "not an SQLite database";
    return Verdict::kUnusable;
  }

  // Decides whether the file is a store we may adopt. *empty: a database
  // with nothing in it yet (a new or zero-length file), to be initialised.
  Verdict Inspect(bool* empty, std::string* reason) {
    Statement st;
    // The first statement reads the header and schema: garbage fails here.
    if (!st.Prepare(db_, "PRAGMA application_id") || sqlite3_step(st.get()) != SQLITE_ROW) {
      *reason = Describe(db_);
      return VerdictOf(db_);
    }
    int applicationId = sqlite3_column_int(st.get(), 0);

    if (!st.Prepare(db_, "PRAGMA quick_check")) {
      *reason = Describe(db_);
      return VerdictOf(db_);
    }
    int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW) {
      *reason = Describe(db_);
      return VerdictOf(db_);
    }
    std::string check = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    if (check != "ok") {
      for (char& c : check) c = c == '\n' ? ' ' : c;  // one log line
      if (check.size() > 200) check = check.substr(0, 200) + "...";
      *reason = "integrity check failed: " + check;
      return Verdict::kUnusable;
    }

    if (!st.Prepare(db_,
                    "SELECT count(*), sum(name = 'prefs') FROM sqlite_master WHERE type = 'table' AND name "
                    "NOT LIKE 'sqlite\\_%' ESCAPE '\\'") ||
        sqlite3_step(st.get()) != SQLITE_ROW) {
      *reason = Describe(db_);
      return VerdictOf(db_);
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
    if (!st.Prepare(db_, "SELECT name, upper(type), pk FROM pragma_table_info('prefs') ORDER BY cid")) {
      *reason = Describe(db_);
      return VerdictOf(db_);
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
      *reason = Describe(db_);
      return VerdictOf(db_);
    }
    if (shape != "key,TEXT,1;type,INTEGER,0;value,,0;") {
      *reason = "the prefs table has another shape (" + shape + ")";
      return Verdict::kUnusable;
    }
    return Verdict::kOk;
  }

  Verdict Load(std::string* reason) {
    Statement st;
    if (!st.Prepare(db_, "SELECT key, type, value FROM prefs")) {
      *reason = Describe(db_);
      return VerdictOf(db_);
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
        CachedPrefsStore::Load(std::move(key), std::move(*value));
      } else {
        ++skipped;  // left in the file untouched; reads give the default
      }
    }
    if (rc != SQLITE_DONE) {
      *reason = Describe(db_);
      return VerdictOf(db_);
    }
    if (skipped > 0) {
      Log::Warning("Prefs store " + path_ + ": ignored " + std::to_string(skipped) +
                   " entries whose value does not match their type");
    }
    return Verdict::kOk;
  }

  // Steps a write statement to completion and resets it. Failures are logged
  // once per run of failures, not once per write.
  void Run(sqlite3_stmt* s, std::string_view key) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE) {
      if (!writeFailing_) {
        Log::Error("Prefs store " + path_ + ": could not save \"" + std::string(key) + "\" (" +
                   Describe(db_) + "); changes are kept for this run only until writes succeed again");
      }
      writeFailing_ = true;
    } else if (writeFailing_) {
      Log::Info("Prefs store " + path_ + ": writes succeed again");
      writeFailing_ = false;
    }
  }

  bool Exec(const char* sql, std::string* reason) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    if (reason) *reason = Describe(db_);
    return false;
  }

  // Runs a one-row pragma and compares its text result.
  bool ExecText(const char* sql, const char* expected) {
    Statement st;
    if (!st.Prepare(db_, sql) || sqlite3_step(st.get()) != SQLITE_ROW) return false;
    const unsigned char* t = sqlite3_column_text(st.get(), 0);
    return t && std::string_view(reinterpret_cast<const char*>(t)) == expected;
  }

  std::string path_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<Statement> set_, delete_, deleteAll_;
  bool writeFailing_ = false;
};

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

// Renames the file and its journal companions, so the set stays openable
// together at the new name and none of it can leak into the fresh store.
bool MoveAside(const std::string& path, const std::string& aside, std::string* error) {
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  if (ec) {
    *error = ec.message();
    return false;
  }
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::string from = path + suffix;
    if (!std::filesystem::exists(from, ec)) continue;
    std::filesystem::rename(from, aside + suffix, ec);
    if (ec) {
      *error = "moving " + from + ": " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<PrefsStore> OpenSqliteStore(const std::string& path) {
  Verdict verdict = Verdict::kOk;
  std::string reason;
  if (auto store = SqlitePrefsStore::Open(path, &verdict, &reason)) return store;

  if (verdict == Verdict::kUnusable) {
    std::string aside = AsidePath(path);
    std::string error;
    if (!MoveAside(path, aside, &error)) {
      Log::Error("Prefs store " + path + " is not a usable store (" + reason +
                 ") and could not be moved to " + aside + " (" + error +
                 "); settings will not be saved this run");
      return MakeMemoryStore();
    }
    Log::Warning("Prefs store " + path + " is not a usable store (" + reason + "); moved it to " + aside +
                 " and started a fresh store");
    if (auto store = SqlitePrefsStore::Open(path, &verdict, &reason)) return store;
  }
  Log::Error("Prefs store " + path + " could not be opened (" + reason +
             "); settings will not be saved this run");
  return MakeMemoryStore();
}

}  // namespace sf

#endif  // __EMSCRIPTEN__
