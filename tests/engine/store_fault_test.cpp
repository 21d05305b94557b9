// The desktop store when things around it go wrong, driven through its own
// file layer (store_files.h) and real processes: the writer killed or failed
// at every file operation of changes of several keys, two copies of the game
// on one store, logs left beside a newer or a replaced database, a lock or a
// full disk at start, a small disk, damaged and planted log files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/store/change_log.h"
#include "engine/store/prefs.h"
#include "tests/support/child_process.h"
#include "tests/support/store_file_hooks.h"
#include "tests/support/temp_dir.h"

using namespace sf;
using namespace sf::testing_support;
namespace fs = std::filesystem;

namespace {

bool HasLine(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

std::vector<std::string> NamesWith(const TempDir& dir, const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& name : dir.Names())
    if (name.find(part) != std::string::npos) found.push_back(name);
  return found;
}

std::string Query(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, sql.c_str(),
        [](void* o, int n, char** v, char**) {
          for (int i = 0; i < n; ++i)
            *static_cast<std::string*>(o) += (v[i] ? v[i] : "NULL") + std::string("|");
          return 0;
        },
        &out, nullptr);
  }
  sqlite3_close(db);
  return out;
}

// ---- every multi-key change is all or nothing -----------------------------------------

// The saved state after 0, 1, 2 or 3 of the changes below.
struct Purchases {
  int gem;
  std::string selected;
  int whale, pony, ponySelected, lives;
  std::string best;
  bool operator==(const Purchases&) const = default;
};
const Purchases kStates[] = {
    {500, "DefaultSkin", 0, 0, 0, 0, "0"},
    {400, "Whale", 1, 0, 0, 0, "0"},            // a purchase: gems, unlock, selection
    {400, "Pony", 1, 1, 1, 0, "0"},             // an unlock with its selection and its mark
    {400, "Pony", 1, 1, 0, 3, "123456789012"},  // a delete among sets
};

void MakeChange(int n) {
  PlayerPrefs::Change change;
  switch (n) {
    case 1:
      PlayerPrefs::SetInt("Gem", 400);
      PlayerPrefs::SetString("SelectedCannon", "Whale");
      PlayerPrefs::SetInt("Unlock_Cannon_Whale", 1);
      break;
    case 2:
      PlayerPrefs::SetString("SelectedCannon", "Pony");
      PlayerPrefs::SetInt("Unlock_Cannon_Pony", 1);
      PlayerPrefs::SetInt("SelectedOnce_Pony", 1);
      break;
    case 3:
      PlayerPrefs::DeleteKey("SelectedOnce_Pony");
      PlayerPrefs::SetString("BestScore", "123456789012");
      PlayerPrefs::SetInt("Lives", 3);
      break;
  }
}

// Which of kStates the store holds; -1 for anything between.
int StateOf(PrefsStore& s) {
  Purchases p{s.GetInt("Gem"),
              s.GetString("SelectedCannon", "DefaultSkin"),
              s.GetInt("Unlock_Cannon_Whale"),
              s.GetInt("Unlock_Cannon_Pony"),
              s.GetInt("SelectedOnce_Pony"),
              s.GetInt("Lives"),
              s.GetString("BestScore", "0")};
  for (int i = 0; i < 4; ++i)
    if (p == kStates[i]) return i;
  return -1;
}

// In a child: opens the store, makes the three changes (each acknowledged on
// the pipe once its PlayerPrefs::Change has ended, then committed by a
// Flush), and closes it.
void PlayPurchases(const std::string& path, store_files::FileHook* hook, int fd) {
  ScopedFileHook installed(hook);
  PlayerPrefs::SetStore(OpenSqliteStore(path));
  for (int n = 1; n <= 3; ++n) {
    MakeChange(n);
    Say(fd, "acked " + std::to_string(n));
    std::string ignored;
    PlayerPrefs::Store().Flush(&ignored);
  }
  std::string error;
  Say(fd, PlayerPrefs::Close(&error) ? "closed" : "not kept: " + error);
}

TEST(StoreFaults, EveryMultiKeyChangeIsAllOrNothingWhereverTheWriterIsKilledOrFailed) {
  TempDir model;
  {
    auto store = OpenSqliteStore(model.File("prefs.db"));
    store->SetInt("Gem", 500);
    store->SetString("SelectedCannon", "DefaultSkin");
  }
  const std::string before = ReadBytes(model.File("prefs.db"));

  // How many file operations the three changes take, open to close.
  uint64_t operations = 0;
  {
    TempDir dir;
    WriteBytes(dir.File("prefs.db"), before);
    Child child = Spawn([&](int fd) {
      FaultAt counter(0, 0);
      PlayPurchases(dir.File("prefs.db"), &counter, fd);
      Say(fd, "operations " + std::to_string(counter.count()));
    });
    std::string report = ReadReport(child.out);
    ASSERT_EQ(Reap(child.pid), 0) << report;
    size_t at = report.find("operations ");
    ASSERT_NE(at, std::string::npos) << report;
    operations = std::stoull(report.substr(at + 11));
  }
  ASSERT_GT(operations, 20u);

  const struct {
    const char* name;
    int error;  // 0: the writer is killed at the operation
  } faults[] = {{"killed", 0}, {"I/O error", EIO}, {"disk full", ENOSPC}};
  int cuts = 0;
  for (const auto& fault : faults) {
    for (uint64_t at = 1; at <= operations; ++at) {
      SCOPED_TRACE(std::string(fault.name) + " at operation " + std::to_string(at) + " of " +
                   std::to_string(operations));
      TempDir dir;
      const std::string path = dir.File("prefs.db");
      WriteBytes(path, before);
      Child child = Spawn([&](int fd) {
        FaultAt injector(at, fault.error);
        PlayPurchases(path, &injector, fd);
      });
      std::string report = ReadReport(child.out);
      int status = Reap(child.pid);
      ASSERT_EQ(status, fault.error == 0 ? -SIGKILL : 0) << report;
      int acked = 0;
      for (int n = 1; n <= 3; ++n)
        if (report.find("acked " + std::to_string(n)) != std::string::npos) acked = n;

      Log::Drain();
      auto store = OpenSqliteStore(path);
      std::vector<std::string> lines = Log::Drain();
      int state = StateOf(*store);
      ASSERT_GE(state, 0) << "a change was kept in part; " << report;
      ASSERT_GE(state, acked) << "an acknowledged change was lost; " << report;
      EXPECT_FALSE(HasLine(lines, "not a usable")) << testing::PrintToString(lines);
      EXPECT_TRUE(NamesWith(dir, ".corrupt-").empty()) << testing::PrintToString(dir.Names());
      // A failed operation is retried or kept in the log: the run ends with
      // everything, and says so when it had to leave it in the log.
      if (fault.error != 0) {
        EXPECT_EQ(state, 3) << report;
        EXPECT_TRUE(report.find("closed") != std::string::npos ||
                    report.find("applied at the next start") != std::string::npos)
            << report;
      }
      ++cuts;
    }
  }
  std::printf("[ figures  ] %d cuts: %llu file operations per run, killed / I/O error / disk full at each\n",
              cuts, static_cast<unsigned long long>(operations));
}

// ---- two copies of the game on one store ---------------------------------------------------

// The first copy holds the store; the second loads what is committed, plays
// from memory, is told, and writes nothing: gone (killed) after the first has
// closed at level 12, it has rolled nothing back.
TEST(StoreFaults, ASecondCopyOfTheGamePlaysFromMemoryAndCannotRollTheFirstBack) {
  TempDir dir;
  const std::string path = dir.File("prefs.db");
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  Child first = Spawn([&](int fd) {
    close(go[1]);
    auto store = OpenSqliteStore(path);
    store->SetInt("CurrentLevel", 5);
    std::string error;
    store->Flush(&error);
    Say(fd, "playing");
    char wait;
    if (read(go[0], &wait, 1) != 1) _exit(5);
    store->SetInt("CurrentLevel", 12);
    Say(fd, store->Close(&error) ? "closed" : "close: " + error);
  });
  close(go[0]);
  char c;
  ASSERT_EQ(read(first.out, &c, 1), 1);  // "playing"

  Log::Drain();
  auto second = OpenSqliteStore(path, {.instanceWaitMs = 50});
  std::vector<std::string> lines = Log::Drain();
  EXPECT_TRUE(
      HasLine(lines, "Prefs store " + path + " is in use by another running Slabfall (process " +
                         std::to_string(first.pid) +
                         "): this run plays from its 1 saved settings as they are now, and nothing it "
                         "changes is saved"))
      << testing::PrintToString(lines);
  EXPECT_EQ(second->GetInt("CurrentLevel", 1), 5);
  second->SetInt("CurrentLevel", 4);  // the menu's previous-level button
  second->SetInt("Gem", 77);
  ASSERT_EQ(write(go[1], "x", 1), 1);
  std::string report = ReadReport(first.out);
  EXPECT_EQ(Reap(first.pid), 0);
  EXPECT_NE(report.find("closed"), std::string::npos) << report;
  std::string error;
  EXPECT_FALSE(second->Flush(&error));
  EXPECT_NE(error.find("settings changed in this run were not saved: " + path + " is in use by"),
            std::string::npos)
      << error;
  second.reset();  // as if killed: a second copy writes nothing, at its end or ever
  close(go[1]);

  auto store = OpenSqliteStore(path);
  EXPECT_EQ(store->GetInt("CurrentLevel"), 12);
  EXPECT_FALSE(store->HasKey("Gem"));
  store.reset();
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"prefs.db"});
}

// ---- logs beside a newer or another database ------------------------------------------------

// A run killed right after setting CurrentLevel: its log, as the kill left it.
std::string KilledRunLog(const std::string& path, int level) {
  Child child = Spawn([&](int fd) {
    auto store = OpenSqliteStore(path);
    store->SetInt("CurrentLevel", level);
    Say(fd, "set");
    pause();
  });
  std::string said;
  for (char c; said.empty() && read(child.out, &c, 1) == 1;) said += c;
  kill(child.pid, SIGKILL);
  Reap(child.pid);
  close(child.out);
  std::string bytes;
  for (const std::string& log : LeftChangeLogs(path)) {
    bytes = ReadBytes(log);
    fs::remove(log);
  }
  OpenSqliteStore(path).reset();  // a clean close, so no -wal of this database stays behind
  return bytes;
}

void Progress(const std::string& path, int from, int to) {
  auto store = OpenSqliteStore(path);
  for (int level = from; level <= to; ++level) store->SetInt("CurrentLevel", level);
}

TEST(StoreFaults, ALogLeftBehindNeverWinsOverNewerProgressWhateverItsName) {
  const struct {
    const char* name;
    const char* logName;
  } cases[] = {
      {"found again later (it could not be read before)", "00000000000000000001-4242"},
      {"named with a time in the future", "99999999999999999999-4242"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    std::string stale = KilledRunLog(path, 3);
    ASSERT_FALSE(stale.empty());
    Progress(path, 4, 50);
    WriteBytes(path + "-changes-" + c.logName, stale);
    Log::Drain();
    auto store = OpenSqliteStore(path);
    EXPECT_EQ(store->GetInt("CurrentLevel"), 50);
    EXPECT_TRUE(
        HasLine(Log::Drain(), "left out 1 logged changes that the database already holds or has newer"));
    store.reset();
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"prefs.db"}) << "the stale log is taken over and deleted";
  }
}

TEST(StoreFaults, ARestoredSaveIsNotOverwrittenByTheLogOfTheStoreItReplaced) {
  TempDir other;
  Progress(other.File("prefs.db"), 1, 50);  // the save being restored, from another store
  TempDir dir;
  const std::string path = dir.File("prefs.db");
  std::string crashed = KilledRunLog(path, 3);
  WriteBytes(path + "-changes-00000000000000000007-4242", crashed);
  WriteBytes(path, ReadBytes(other.File("prefs.db")));  // the player restores the backup

  Log::Drain();
  auto store = OpenSqliteStore(path);
  EXPECT_EQ(store->GetInt("CurrentLevel"), 50);
  std::vector<std::string> lines = Log::Drain();
  EXPECT_TRUE(HasLine(lines,
                      "-changes-00000000000000000007-4242 belongs to another store (it does not extend "
                      "this database); moved it to "))
      << testing::PrintToString(lines);
  store.reset();
  std::vector<std::string> aside = NamesWith(dir, ".corrupt-");
  ASSERT_EQ(aside.size(), 1u) << testing::PrintToString(dir.Names());
  EXPECT_EQ(ReadBytes(dir.File(aside[0])), crashed) << "kept as it was";

  // An older backup of the same store beside a newer crash log: the log
  // extends it and wins.
  TempDir same;
  const std::string samePath = same.File("prefs.db");
  Progress(samePath, 1, 10);
  std::string backup = ReadBytes(samePath);
  Progress(samePath, 11, 19);
  std::string newer = KilledRunLog(samePath, 20);
  WriteBytes(samePath, backup);
  WriteBytes(samePath + "-changes-00000000000000000009-4242", newer);
  EXPECT_EQ(OpenSqliteStore(samePath)->GetInt("CurrentLevel"), 20);
}

// ---- a lock or a full disk at start ---------------------------------------------------------

// Another program holds the write lock while the game starts (here on a
// store of the previous release, whose metadata the game must add): the
// values load, the play goes on, and once the lock clears everything is
// committed, the metadata too.
TEST(StoreFaults, AStartUnderAWriteLockKeepsThePlaysChangesOnceItClears) {
  TempDir dir;
  const std::string path = dir.File("prefs.db");
  {
    auto store = OpenSqliteStore(path);
    store->SetInt("CurrentLevel", 8);
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "DROP TABLE store_meta; DROP TABLE prefs_seq; BEGIN IMMEDIATE", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);

  Log::Drain();
  auto store = OpenSqliteStore(path);
  EXPECT_EQ(store->GetInt("CurrentLevel", 1), 8);
  EXPECT_TRUE(HasLine(Log::Drain(), "cannot write it yet"));
  store->SetInt("CurrentLevel", 9);
  store->SetInt("Gem", 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  std::string error;
  EXPECT_TRUE(store->Flush(&error)) << error;
  EXPECT_TRUE(HasLine(Log::Drain(), "saving works again"));
  store.reset();
  EXPECT_EQ(OpenSqliteStore(path)->GetInt("CurrentLevel"), 9);
  EXPECT_NE(Query(path, "SELECT count(*) FROM store_meta"), "");
}

// A lock that keeps even readers out (another program's lock on the whole
// file): the file is never read with the locking bypassed; the run plays from
// the defaults, says why, and the file is untouched.
TEST(StoreFaults, AStartUnderALockThatKeepsReadersOutSaysSoAndLeavesTheFile) {
  TempDir dir;
  const std::string path = dir.File("prefs.db");
  {
    auto store = OpenSqliteStore(path);
    store->SetInt("CurrentLevel", 8);
  }
  const std::string original = ReadBytes(path);
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  Child locker = Spawn([&](int) {
    int fd = open(path.c_str(), O_RDWR);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_SETLK, &whole) != 0) _exit(4);
    if (write(ready[1], "x", 1) != 1) _exit(4);
    char c;
    if (read(done[0], &c, 1) < 0) _exit(4);
  });
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);

  Log::Drain();
  auto store = OpenSqliteStore(path);
  std::vector<std::string> lines = Log::Drain();
  EXPECT_EQ(store->GetInt("CurrentLevel", 1), 1);
  EXPECT_TRUE(HasLine(lines, path + " is locked by another program that keeps even readers out (database is "
                                    "locked"))
      << testing::PrintToString(lines);
  EXPECT_FALSE(HasLine(lines, "read-only"));
  store->SetInt("CurrentLevel", 2);
  std::string error;
  EXPECT_FALSE(store->Close(&error));
  EXPECT_NE(error.find(path + " was locked by another program when the game started"), std::string::npos)
      << error;
  store.reset();
  ASSERT_EQ(write(done[1], "x", 1), 1);
  EXPECT_EQ(Reap(locker.pid), 0);
  for (int fd : {ready[0], ready[1], done[0], done[1], locker.out}) close(fd);
  EXPECT_TRUE(ReadBytes(path) == original);
  EXPECT_EQ(OpenSqliteStore(path)->GetInt("CurrentLevel"), 8);
}

// No file may grow at start (the file size limit stands in for a full
// disk): the values load, the play's changes wait, and once space returns
// they are saved.
TEST(StoreFaults, AStartOnAFullDiskKeepsThePlaysChangesOnceSpaceReturns) {
  TempDir dir;
  const std::string path = dir.File("prefs.db");
  {
    auto store = OpenSqliteStore(path);
    store->SetInt("CurrentLevel", 8);
    store->SetString("SelectedCannon", "Pony");
  }
  Child child = Spawn([&](int fd) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit full = saved;
    full.rlim_cur = 1;
    setrlimit(RLIMIT_FSIZE, &full);
    Log::Drain();
    auto store = OpenSqliteStore(path);
    for (const std::string& line : Log::Drain()) Say(fd, "log " + line);
    Say(fd, "level " + std::to_string(store->GetInt("CurrentLevel", 1)) + " " +
                store->GetString("SelectedCannon"));
    store->SetInt("CurrentLevel", 9);
    store->SetInt("Gem", 4);
    std::string error;
    Say(fd, store->Flush(&error) ? "while full: kept" : "while full: " + error);
    setrlimit(RLIMIT_FSIZE, &saved);
    Say(fd, store->Flush(&error) ? "after: kept" : "after: " + error);
    Say(fd, store->Close(&error) ? "closed" : "close: " + error);
  });
  std::string report = ReadReport(child.out);
  ASSERT_EQ(Reap(child.pid), 0) << report;
  EXPECT_NE(report.find("level 8 Pony"), std::string::npos) << report;
  EXPECT_EQ(report.find("read-only"), std::string::npos) << report;
  EXPECT_NE(report.find("while full: Prefs store " + path + ": 2 changes are not saved"), std::string::npos)
      << report;
  EXPECT_NE(report.find("after: kept"), std::string::npos) << report;
  auto store = OpenSqliteStore(path);
  EXPECT_EQ(store->GetInt("CurrentLevel"), 9);
  EXPECT_EQ(store->GetInt("Gem"), 4);
}

// ---- a small disk ---------------------------------------------------------------------

// A 256 KB disk for the store's folder: as many writes as fit are kept, cut
// only between whole changes, and what the run says at the end is what the
// next start finds.
TEST(StoreFaults, ASmallDiskKeepsWhatFitsAndSaysSoTruly) {
  for (int writes : {600, 800, 1000, 1400}) {
    SCOPED_TRACE(std::to_string(writes) + " writes of 200 bytes");
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    std::string said;
    {
      SmallDisk disk(dir.path(), 256 * 1024);
      ScopedFileHook installed(&disk);
      auto store = OpenSqliteStore(path);
      for (int i = 0; i < writes; ++i)
        store->SetString("key" + std::to_string(i), std::string(200, 'a' + i % 26));
      std::string error;
      if (!store->Close(&error)) said = error;
    }

    auto store = OpenSqliteStore(path);
    int kept = 0;
    for (int i = 0; i < writes; ++i) {
      std::string v = store->GetString("key" + std::to_string(i), "");
      if (v.empty()) continue;
      ASSERT_EQ(v, std::string(200, 'a' + i % 26));
      ASSERT_EQ(kept, i) << "kept in order: the oldest first";
      ++kept;
    }
    if (said.empty()) {
      EXPECT_EQ(kept, writes);
    } else if (size_t lost = said.find(" are lost"); said.find("the newest ") != std::string::npos) {
      size_t at = said.find("the newest ") + 11;
      EXPECT_EQ(kept, writes - std::stoi(said.substr(at))) << said;
    } else if (lost != std::string::npos) {
      size_t at = said.find(": ", said.find(path)) + 2;
      EXPECT_EQ(kept, writes - std::stoi(said.substr(at))) << said;
    } else {
      EXPECT_NE(said.find("applied at the next start"), std::string::npos) << said;
      EXPECT_EQ(kept, writes) << said;
    }
    // About 800 rows of 200 bytes fit beside the room the WAL needs to be
    // folded in; fewer means space was wasted (a long WAL, a stale log).
    EXPECT_GE(kept, std::min(writes, 700)) << said;
    std::printf("[ figures  ] 256 KB disk, %d writes of 200 bytes: %d kept; %s\n", writes, kept,
                said.empty() ? "all saved" : said.c_str());
  }
}

// ---- damaged and planted logs -------------------------------------------------------------

std::string StoreIdOf(const std::string& path) {
  std::string hex = Query(path, "SELECT value FROM store_meta WHERE name = 'store_id'");
  std::string id;
  for (size_t i = 0; i + 1 < hex.size() && hex[i] != '|'; i += 2)
    id += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return id;
}

// A log of three changes of CurrentLevel (to 11, 12, 13) numbered after
// everything in the store.
std::string ThreeChangeLog(const std::string& path, std::vector<size_t>* ends) {
  std::string bytes;
  EncodeLogHeader({StoreIdOf(path), true}, &bytes);
  ends->push_back(bytes.size());
  for (int n = 1; n <= 3; ++n) {
    EncodeRecord({1000u + n, {{ChangeOp::kSet, "CurrentLevel", PrefsValue(10 + n)}}}, &bytes);
    ends->push_back(bytes.size());
  }
  return bytes;
}

TEST(StoreFaults, ADamagedLogAppliesItsIntactHeadIsReportedAndMovedAside) {
  const struct {
    const char* name;
    std::function<std::string(std::string, const std::vector<size_t>&)> damage;
    int level;        // what the start reads
    bool movedAside;  // reported and kept aside, or (a torn end) dropped quietly
  } cases[] = {
      {"a bad checksum in record 2 of 3",
       [](std::string b, const std::vector<size_t>& e) {
         b[e[1] + 10] ^= 0x20;
         return b;
       },
       11, true},
      {"garbage after record 1",
       [](std::string b, const std::vector<size_t>& e) {
         return b.substr(0, e[1]) + std::string(40, '\x7f');
       },
       11, true},
      {"zeros where record 3 was",
       [](std::string b, const std::vector<size_t>& e) {
         return b.substr(0, e[2]) + std::string(e[3] - e[2], '\0');
       },
       12, true},
      {"no header, only garbage",
       [](std::string, const std::vector<size_t>&) { return std::string(300, '\x55'); }, 8, true},
      {"record 3 cut short (the run was killed writing it)",
       [](std::string b, const std::vector<size_t>& e) { return b.substr(0, e[3] - 5); }, 12, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    Progress(path, 8, 8);
    std::vector<size_t> ends;
    std::string bytes = c.damage(ThreeChangeLog(path, &ends), ends);
    const std::string log = path + "-changes-00000000000000000005-4242";
    WriteBytes(log, bytes);
    Log::Drain();
    auto store = OpenSqliteStore(path);
    std::vector<std::string> lines = Log::Drain();
    EXPECT_EQ(store->GetInt("CurrentLevel"), c.level);
    store.reset();
    std::vector<std::string> aside = NamesWith(dir, ".corrupt-");
    if (c.movedAside) {
      EXPECT_TRUE(HasLine(lines, log + " is damaged at ")) << testing::PrintToString(lines);
      ASSERT_EQ(aside.size(), 1u) << testing::PrintToString(dir.Names());
      EXPECT_TRUE(ReadBytes(dir.File(aside[0])) == bytes) << "moved aside as it was";
      EXPECT_TRUE(HasLine(lines, " to " + dir.File(aside[0]))) << testing::PrintToString(lines);
    } else {
      EXPECT_TRUE(aside.empty()) << testing::PrintToString(dir.Names());
      EXPECT_FALSE(HasLine(lines, "damaged")) << testing::PrintToString(lines);
    }
    EXPECT_EQ(OpenSqliteStore(path)->GetInt("CurrentLevel"), c.level) << "what was applied is saved";
  }
}

// Files planted beside (or at) the store: each start finishes at once, names
// the file, follows no link, reads no more than a log's limit, and plays on.
TEST(StoreFaults, PlantedFilesNeverHangAStartOrGetFollowed) {
  const struct {
    const char* name;
    std::function<void(const std::string& path, const std::string& outside)> plant;
    const char* said;  // part of a log line
    bool storeReplaced = false;
  } cases[] = {
      {"a FIFO named like a change log",
       [](const std::string& p, const std::string&) {
         mkfifo((p + "-changes-00000000000000000001-1").c_str(), 0644);
       },
       "is a FIFO, not a change log"},
      {"a change log linked to /dev/zero",
       [](const std::string& p, const std::string&) {
         symlink("/dev/zero", (p + "-changes-00000000000000000001-1").c_str());
       },
       "is a symbolic link, not a change log"},
      {"a change log linked to a file outside",
       [](const std::string& p, const std::string& outside) {
         symlink(outside.c_str(), (p + "-changes-00000000000000000001-1").c_str());
       },
       "is a symbolic link, not a change log"},
      {"a folder named like a change log",
       [](const std::string& p, const std::string&) {
         fs::create_directory(p + "-changes-00000000000000000001-1");
       },
       "is a folder, not a change log"},
      {"a change log longer than the limit",
       [](const std::string& p, const std::string&) {
         std::string log = p + "-changes-00000000000000000001-1";
         WriteBytes(log, "");
         fs::resize_file(log, kMaxLogBytes + 4096);
       },
       "is longer than"},
      {"a FIFO as the store",
       [](const std::string& p, const std::string&) {
         fs::remove(p);
         mkfifo(p.c_str(), 0644);
       },
       "a FIFO, not a file", true},
      {"the store linked to /dev/zero",
       [](const std::string& p, const std::string&) {
         fs::remove(p);
         symlink("/dev/zero", p.c_str());
       },
       "not a file", true},
      {"a FIFO as its -wal",
       [](const std::string& p, const std::string&) { mkfifo((p + "-wal").c_str(), 0644); },
       "-wal is a FIFO, not a file; moved it to "},
      {"a FIFO as its lock file",
       [](const std::string& p, const std::string&) { mkfifo((p + "-lock").c_str(), 0644); },
       "its lock file " /* replaced */},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TempDir elsewhere;
    const std::string path = dir.File("prefs.db");
    const std::string outside = elsewhere.File("notes.txt");
    WriteBytes(outside, "the player's own file");
    Progress(path, 8, 8);
    c.plant(path, outside);
    Child child = Spawn([&](int fd) {
      alarm(20);  // a hang fails the case instead of the suite
      Log::Drain();
      auto store = OpenSqliteStore(path);
      for (const std::string& line : Log::Drain()) Say(fd, "log " + line);
      store->SetInt("Gem", 5);
      std::string error;
      Say(fd, store->Close(&error) ? "closed" : "close: " + error);
    });
    std::string report = ReadReport(child.out);
    ASSERT_EQ(Reap(child.pid), 0) << report;
    EXPECT_NE(report.find(c.said), std::string::npos) << report;
    EXPECT_NE(report.find("closed"), std::string::npos) << report;
    EXPECT_EQ(ReadBytes(outside), "the player's own file");
    auto store = OpenSqliteStore(path);
    EXPECT_EQ(store->GetInt("Gem"), 5);
    if (!c.storeReplaced) {
      EXPECT_EQ(store->GetInt("CurrentLevel"), 8) << "the store itself is kept";
    }
  }
}

}  // namespace
