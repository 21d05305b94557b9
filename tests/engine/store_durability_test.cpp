// What the desktop store keeps when things go wrong: processes killed while
// writing, commits that fail for a while, two processes at once, files that
// are damaged or read-only. Several cases run the store in a child process
// (fork) so that it can be killed or given other limits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/core/log.h"
#include "engine/store/change_log.h"
#include "engine/store/prefs.h"
#include "tests/support/temp_dir.h"

using namespace sf;
using namespace sf::testing_support;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Runs body in a child process; what it writes to its pipe end comes back as
// the child's report. The child never returns into the test.
struct Child {
  pid_t pid = -1;
  int out = -1;  // read end
};

Child Spawn(const std::function<void(int fd)>& body) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    body(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  return {pid, fds[0]};
}

std::string ReadAllFrom(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

// Waits for the child; its exit status (-signal when killed).
int Reap(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

void Say(int fd, const std::string& line) {
  std::string text = line + "\n";
  if (write(fd, text.data(), text.size()) < 0) _exit(3);
}

bool HasLine(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

bool AnyCorruptAside(const TempDir& dir) {
  for (const std::string& name : dir.Names())
    if (name.find(".corrupt-") != std::string::npos) return true;
  return false;
}

// ---- the change log's records -------------------------------------------------------

TEST(StoreChangeLog, RecordsRoundTripAndADamagedTailIsDropped) {
  const std::vector<Change> changes = {
      {ChangeOp::kSet, "Gem", PrefsValue(-2147483647 - 1)},
      {ChangeOp::kSet, "", PrefsValue(std::string("a\0b", 3))},
      {ChangeOp::kSet, "Pitch", PrefsValue(-0.0f)},
      {ChangeOp::kDelete, "SelectedCannon", PrefsValue()},
      {ChangeOp::kDeleteAll, "", PrefsValue()},
      {ChangeOp::kSet, "BestScore", PrefsValue(std::string(70000, '9'))},
  };
  std::string bytes;
  std::vector<size_t> ends;
  for (const Change& c : changes) {
    EncodeChange(c.op, c.key, c.op == ChangeOp::kSet ? &c.value : nullptr, &bytes);
    ends.push_back(bytes.size());
  }
  std::vector<Change> decoded;
  EXPECT_EQ(DecodeChanges(bytes, &decoded), bytes.size());
  ASSERT_EQ(decoded.size(), changes.size());
  for (size_t i = 0; i < changes.size(); ++i) {
    EXPECT_EQ(decoded[i].op, changes[i].op) << i;
    EXPECT_EQ(decoded[i].key, changes[i].key) << i;
    if (changes[i].op == ChangeOp::kSet) {
      EXPECT_EQ(FormatPrefsValue(decoded[i].value), FormatPrefsValue(changes[i].value)) << i;
    }
  }
  EXPECT_TRUE(std::signbit(std::get<float>(decoded[2].value)));

  // A log cut anywhere keeps exactly the whole records before the cut.
  for (size_t cut = 0; cut < ends[3] + 3; ++cut) {
    decoded.clear();
    size_t whole = DecodeChanges(std::string_view(bytes).substr(0, cut), &decoded);
    size_t expected = static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin());
    ASSERT_EQ(decoded.size(), expected) << "cut at " << cut;
    EXPECT_EQ(whole, expected ? ends[expected - 1] : 0u);
  }
  // A changed byte ends the log at the record it is in.
  for (size_t at : {size_t{0}, size_t{5}, ends[0] + 9, ends[2] - 1}) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x40);
    decoded.clear();
    DecodeChanges(damaged, &decoded);
    size_t record = static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), at) - ends.begin());
    EXPECT_EQ(decoded.size(), record) << "byte " << at;
  }
}

// ---- killed writers --------------------------------------------------------------------

constexpr int kSlots = 16;
constexpr int kStoreFailed = -100;  // a writer's report that its store did not open
constexpr int kStoreOpen = -1;      // a writer's report that its store is open

std::string SlotKey(int n) {
  std::string key = "slot";  // appended: GCC 12 warns falsely on "slot" + to_string here
  key += std::to_string(n % kSlots);
  return key;
}

// A child opens the store, continues the sequence from what it finds and
// reports each number on the pipe once both of its writes have returned: a
// reported number is an acknowledged write. The parent kills it at a random
// moment (while it opens, takes over the last child's log, or writes) and
// checks that nothing acknowledged is missing and the store opens cleanly.
// Most rounds leave the log to the next child; every third round the test
// itself opens the store in between.
TEST(StoreDurability, KillLoopLosesNoAcknowledgedWrite) {
  TempDir dir;
  const std::string path = dir.File("prefs.db");
  std::mt19937 random(20261225);  // fixed: a failure repeats
  std::uniform_int_distribution<int> delayUs(0, 3000);
  constexpr int kKills = 320;
  int lastAcked = -1;
  std::vector<int> lastAckedInSlot(kSlots, -1);
  int acked = 0, roundsWithWrites = 0;

  auto check = [&](const char* when) {
    Log::Drain();
    auto store = OpenSqliteStore(path);
    std::vector<std::string> lines = Log::Drain();
    ASSERT_FALSE(HasLine(lines, "not a usable") || HasLine(lines, "could not") || HasLine(lines, "cannot"))
        << when << ": " << testing::PrintToString(lines);
    ASSERT_FALSE(AnyCorruptAside(dir)) << when;
    int seq = store->GetInt("seq", -1);
    ASSERT_GE(seq, lastAcked) << when;
    for (int slot = 0; slot < kSlots; ++slot) {
      int v = store->GetInt(SlotKey(slot), -1);
      ASSERT_GE(v, lastAckedInSlot[slot]) << when << ", slot " << slot;
      if (v >= 0) {
        ASSERT_EQ(v % kSlots, slot);
        ASSERT_LE(v, seq);
      }
    }
    std::string error;
    ASSERT_TRUE(store->Flush(&error)) << error;
  };

  for (int round = 0; round < kKills; ++round) {
    Child child = Spawn([&](int fd) {
      auto store = OpenSqliteStore(path);
      // A store that fell back to memory acknowledges nothing: say so.
      for (const std::string& line : Log::Drain()) {
        if (line.find("not be saved") != std::string::npos ||
            line.find("not a usable") != std::string::npos) {
          int failed = kStoreFailed;
          if (write(fd, &failed, sizeof failed) != sizeof failed) _exit(4);
          _exit(6);
        }
      }
      int open = kStoreOpen;
      if (write(fd, &open, sizeof open) != sizeof open) _exit(4);
      for (int n = store->GetInt("seq", -1) + 1;; ++n) {
        store->SetInt("seq", n);
        store->SetInt(SlotKey(n), n);
        if (write(fd, &n, sizeof n) != sizeof n) _exit(4);
      }
    });
    ASSERT_GT(child.pid, 0);
    fcntl(child.out, F_SETFL, O_NONBLOCK);
    int got = 0;
    bool opened = false;
    auto drain = [&] {
      int n = 0;
      while (read(child.out, &n, sizeof n) == sizeof n) {
        ASSERT_NE(n, kStoreFailed) << "round " << round << ": the store did not open";
        if (n == kStoreOpen) {
          opened = true;
          continue;
        }
        // A child goes on from the stored sequence, which may be past the
        // last report (a write that returned but was not reported), never
        // before it.
        if (got == 0) {
          ASSERT_GT(n, lastAcked) << "a new writer saw every acknowledged write";
        } else {
          ASSERT_EQ(n, lastAcked + 1) << "reports arrive in order";
        }
        lastAcked = n;
        lastAckedInSlot[n % kSlots] = n;
        ++got;
      }
    };
    // Even rounds kill at any moment from the start (often while the store
    // opens and takes over the last log), odd rounds while it writes.
    auto start = Clock::now();
    if (round % 2 == 1) {
      while (!opened && Clock::now() - start < std::chrono::seconds(20)) {
        pollfd p{child.out, POLLIN, 0};
        poll(&p, 1, 100);
        drain();
        if (HasFatalFailure()) return;
      }
      ASSERT_TRUE(opened) << "round " << round << ": the writer never opened its store";
      start = Clock::now();
    }
    auto deadline = start + std::chrono::microseconds(delayUs(random));
    while (Clock::now() < deadline) {
      drain();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    kill(child.pid, SIGKILL);
    ASSERT_EQ(Reap(child.pid), -SIGKILL);
    drain();  // reports already in the pipe were acknowledged before the kill
    close(child.out);
    acked += got;
    roundsWithWrites += got > 0;
    if (round % 3 == 2 || round == kKills - 1) check(("round " + std::to_string(round)).c_str());
    if (HasFatalFailure()) return;
  }
  // The kills landed at every stage: some before a first write, many after many.
  EXPECT_GT(roundsWithWrites, kKills / 3);
  EXPECT_LT(roundsWithWrites, kKills);
  EXPECT_GT(acked, 10 * kKills);
}

// A store as the previous release left it: the prefs table alone, no order
// metadata. Its values are (key, type, SQL literal).
void MakePreviousReleaseStore(const std::string& path,
                              const std::vector<std::tuple<std::string, int, std::string>>& rows) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  std::string sql =
      "PRAGMA journal_mode=WAL; PRAGMA application_id=1397506630; CREATE TABLE prefs (key TEXT PRIMARY KEY, "
      "type INTEGER NOT NULL, value);";
  for (const auto& [key, type, literal] : rows)
    sql += "INSERT INTO prefs VALUES ('" + key + "', " + std::to_string(type) + ", " + literal + ");";
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Two runs of the previous release killed one after the other left two logs
// with changes of the same keys: they apply oldest first, over what the
// database holds, and are gone once the changes are taken over.
TEST(StoreDurability, LogsLeftBehindApplyOldestFirst) {
  TempDir dir;
  const std::string path = dir.File("prefs.db");
  MakePreviousReleaseStore(path, {{"Gem", 1, "1"}, {"Lives", 1, "1"}, {"SelectedCannon", 3, "'Pony'"}});
  auto writeLog = [&](const std::string& stamp, const std::vector<Change>& changes) {
    std::string bytes;
    for (const Change& c : changes)
      EncodeChange(c.op, c.key, c.op == ChangeOp::kSet ? &c.value : nullptr, &bytes);
    WriteBytes(path + "-changes-" + stamp + "-4242", bytes);
  };
  // Written in the opposite order of their age, so directory order is no help.
  writeLog("00000000000000000002",
           {{ChangeOp::kSet, "Gem", PrefsValue(30)}, {ChangeOp::kDelete, "Lives", {}}});
  writeLog("00000000000000000001", {{ChangeOp::kSet, "Gem", PrefsValue(20)},
                                    {ChangeOp::kSet, "Lives", PrefsValue(5)},
                                    {ChangeOp::kSet, "BestScore", PrefsValue(std::string("77"))}});

  auto store = OpenSqliteStore(path);
  EXPECT_EQ(store->GetInt("Gem"), 30);
  EXPECT_FALSE(store->HasKey("Lives"));
  EXPECT_EQ(store->GetString("BestScore"), "77");
  EXPECT_EQ(store->GetString("SelectedCannon"), "Pony");
  std::string error;
  ASSERT_TRUE(store->Flush(&error)) << error;
  store.reset();
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"prefs.db"});
  auto reopened = OpenSqliteStore(path);
  EXPECT_EQ(reopened->GetInt("Gem"), 30);
  EXPECT_FALSE(reopened->HasKey("Lives"));
}

// ---- commits that fail for a while ----------------------------------------------------------

TEST(StoreDurability, CommitsBlockedByAnotherProcessAreRetriedAndSaved) {
  TempDir dir;
  const std::string path = dir.File("prefs.db");
  auto store = OpenSqliteStore(path);
  store->SetInt("warm", 1);
  std::string error;
  ASSERT_TRUE(store->Flush(&error)) << error;

  // Another connection holds the write lock for longer than the store waits.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  Log::Drain();
  auto before = Clock::now();
  store->SetInt("Gem", 5);
  store->SetString("BestScore", "9000000000");
  EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500))
      << "the game thread does not wait for the lock";
  std::this_thread::sleep_for(std::chrono::milliseconds(2400));  // the first commit gives up after 2 s
  store->SetInt("Lives", 2);
  EXPECT_TRUE(HasLine(Log::Drain(), "could not save changes")) << "the failure is logged";

  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_TRUE(store->Flush(&error)) << error;
  EXPECT_TRUE(HasLine(Log::Drain(), "saving works again"));
  store.reset();

  auto reopened = OpenSqliteStore(path);
  EXPECT_EQ(reopened->GetInt("Gem"), 5);
  EXPECT_EQ(reopened->GetString("BestScore"), "9000000000");
  EXPECT_EQ(reopened->GetInt("Lives"), 2);
}

// The file size limit stands in for a full disk: writes past it fail.
TEST(StoreDurability, ChangesMadeWhileTheDiskIsFullAreSavedWhenSpaceReturns) {
  TempDir dir;
  const std::string path = dir.File("prefs.db");
  Child child = Spawn([&](int fd) {
    signal(SIGXFSZ, SIG_IGN);
    auto store = OpenSqliteStore(path);
    store->SetInt("warm", 1);
    std::string error;
    if (!store->Flush(&error)) Say(fd, "warm-up failed: " + error);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit full = saved;
    full.rlim_cur = 1;  // no file may grow
    setrlimit(RLIMIT_FSIZE, &full);
    store->SetInt("Gem", 7);
    store->SetString("SelectedCannon", "Pony");
    bool keptWhileFull = store->Flush(&error);
    Say(fd, std::string("while full: ") + (keptWhileFull ? "kept" : "not kept: " + error));
    setrlimit(RLIMIT_FSIZE, &saved);
    bool keptAfter = store->Flush(&error);
    Say(fd, std::string("after: ") + (keptAfter ? "kept" : "not kept: " + error));
  });
  ASSERT_GT(child.pid, 0);
  std::string report = ReadAllFrom(child.out);
  EXPECT_EQ(Reap(child.pid), 0) << report;
  EXPECT_NE(report.find("while full: not kept: Prefs store " + path + ": 2 changes are not saved ("),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("after: kept"), std::string::npos) << report;

  auto store = OpenSqliteStore(path);
  EXPECT_EQ(store->GetInt("Gem"), 7);
  EXPECT_EQ(store->GetString("SelectedCannon"), "Pony");
}

// ---- two processes at once ------------------------------------------------------------------------

TEST(StoreDurability, TwoProcessesCreatingANewStoreAtOnceBothKeepTheirWrites) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<Child> children;
    for (int id = 0; id < 2; ++id) {
      children.push_back(Spawn([&, id](int fd) {
        close(gate[1]);
        char go;
        if (read(gate[0], &go, 1) != 1) _exit(5);  // both start together
        auto store = OpenSqliteStore(path);
        store->SetInt("writer" + std::to_string(id), id + 10);
        std::string error;
        if (!store->Flush(&error)) Say(fd, error);
        for (const std::string& line : Log::Drain()) Say(fd, line);
      }));
    }
    close(gate[0]);
    ASSERT_EQ(write(gate[1], "gg", 2), 2);
    close(gate[1]);
    for (Child& c : children) {
      std::string report = ReadAllFrom(c.out);
      EXPECT_EQ(Reap(c.pid), 0);
      EXPECT_EQ(report, "");
    }
    auto store = OpenSqliteStore(path);
    EXPECT_EQ(store->GetInt("writer0"), 10);
    EXPECT_EQ(store->GetInt("writer1"), 11);
    EXPECT_FALSE(AnyCorruptAside(dir));
  }
}

// ---- damaged and read-only files ------------------------------------------------------------------

// A -wal from another database beside a damaged store: the store is moved
// aside as it was, not with the other database's pages written into it.
TEST(StoreDurability, AForeignWalBesideADamagedStoreIsMovedAsideUnapplied) {
  TempDir dir;
  const std::string path = dir.File("prefs.db");
  {
    auto store = OpenSqliteStore(path);
    for (int i = 0; i < 300; ++i) store->SetString("key" + std::to_string(i), std::string(200, 'a' + i % 26));
  }
  std::string bytes = ReadBytes(path);
  ASSERT_GT(bytes.size(), 4096u * 5);
  for (size_t i = 4096 * 3; i < 4096 * 3 + 600; ++i) bytes[i] = static_cast<char>(i * 31);
  WriteBytes(path, bytes);

  // The other database's -wal, taken while it is open (as a crash leaves it).
  const std::string other = dir.File("other.db");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db,
                   "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE scores (who TEXT); "
                   "INSERT INTO scores VALUES ('someone else')",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  std::string foreignWal = ReadBytes(other + "-wal");
  ASSERT_FALSE(foreignWal.empty());
  WriteBytes(path + "-wal", foreignWal);
  sqlite3_close(db);
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(other + suffix);

  auto store = OpenSqliteStore(path);
  EXPECT_TRUE(store->Keys().empty());
  store.reset();
  std::string aside;
  for (const std::string& name : dir.Names())
    if (name.find(".corrupt-") != std::string::npos && name.find("-wal") == std::string::npos &&
        name.find("-shm") == std::string::npos)
      aside = dir.File(name);
  ASSERT_FALSE(aside.empty()) << testing::PrintToString(dir.Names());
  EXPECT_TRUE(ReadBytes(aside) == bytes) << "the moved file is the original bytes";
  EXPECT_TRUE(ReadBytes(aside + "-wal") == foreignWal) << "its -wal went with it, unapplied";
}

// Runs the check as an unprivileged user when the suite runs as root, for
// whom no file is read-only. The file is read-only in a directory the user
// may write (SQLite can make its -shm there) and in one it may not.
TEST(StoreDurability, AReadOnlyStoreLoadsItsValuesAndSaysChangesAreNotKept) {
  for (mode_t dirMode : {0777, 0755}) {
    SCOPED_TRACE("directory mode " + std::to_string(dirMode));
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    {
      auto store = OpenSqliteStore(path);
      store->SetInt("CurrentLevel", 12);
      store->SetString("SelectedCannon", "Pony");
    }
    chmod(dir.path().c_str(), dirMode);
    chmod(path.c_str(), 0444);
    std::string original = ReadBytes(path);

    Child child = Spawn([&](int fd) {
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) Say(fd, "cannot drop privileges");
      Log::Drain();
      auto store = OpenSqliteStore(path);
      for (const std::string& line : Log::Drain()) Say(fd, "log " + line);
      Say(fd, "CurrentLevel " + std::to_string(store->GetInt("CurrentLevel", 1)));
      Say(fd, "SelectedCannon " + store->GetString("SelectedCannon", "DefaultSkin"));
      store->SetInt("CurrentLevel", 13);
      Say(fd, "after set " + std::to_string(store->GetInt("CurrentLevel", 1)));
      std::string error;
      Say(fd, store->Flush(&error) ? "flush kept" : "flush: " + error);
    });
    ASSERT_GT(child.pid, 0);
    std::string report = ReadAllFrom(child.out);
    ASSERT_EQ(Reap(child.pid), 0) << report;
    EXPECT_NE(report.find("CurrentLevel 12\nSelectedCannon Pony\nafter set 13\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("log Prefs store " + path +
                          " is read-only: its 2 saved settings are loaded, but changes will not be kept"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("flush: settings changed in this run were not saved: " + path + " is read-only"),
              std::string::npos)
        << report;
    EXPECT_TRUE(ReadBytes(path) == original);
  }
}

}  // namespace
