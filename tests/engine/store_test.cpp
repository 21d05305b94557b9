/*
 * Exercises the preference stores from the raw backend up to the digest-checked layer. One
 * parameterised suite holds the memory and SQLite backends to the same typed behaviour; the SQLite
 * tests then go on to reopening, a killed writer, and files that are damaged or belong to
 * something else. PlayerPrefs is a process-wide front over one active store, and IntegrityPrefs
 * writes its value, digest and key index through it, so those tests install a store and keys first
 * and drop the store afterwards. Log lines are shared too: Log::Drain() is called before a checked
 * step to discard older lines, then again to read what that step said.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "engine/content/json.h"
#include "engine/core/log.h"
#include "engine/store/integrity_prefs.h"
#include "engine/store/prefs.h"
#include "tests/support/temp_dir.h"

using namespace sf;
using namespace sf::testing_support;
namespace fs = std::filesystem;

namespace {

// Runs SQL on a connection of its own, so a test can shape or edit a file without going through
// the store. The ASSERTs return from this helper only; the calling test carries on after a
// failure.
void Sql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  // sqlite3_open creates a missing file, which the cases that build a foreign database at a new
  // path depend on.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // The text is copied because sqlite3_free releases it before the assertion prints it. The result
  // is checked after the close, since a failing ASSERT returns at once.
  std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Mixes two-, three- and four-byte UTF-8 sequences. A hex escape swallows all hex digits that
// follow it, so putting a letter from a to f straight after one would change the byte.
const std::string kUtf8Key =
    "gemme_\xC3\xA9t\xC3\xA9_\xE5\xAE\x9D\xE7\x9F\xB3_\xF0\x9F\x92\x8E";  // é, 宝石, 💎
// Too large for a 32-bit int, so it is stored as a string and has to come back digit for digit.
const std::string kBigScore = "9223372036854775807";                      // INT64_MAX

// ---- behaviour shared by every backend ------------------------------------

struct Backend {
  const char* name;
  // The directory is passed in because the SQLite backend needs a place for its file; the memory
  // backend ignores it.
  std::function<std::unique_ptr<PrefsStore>(const TempDir&)> open;
};

// gtest finds this by overload lookup and prints the name instead of the raw bytes of the struct.
void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }

// The directory belongs to the fixture while the store is a local of the test body, so the store
// closes before its directory is destroyed.
class PrefsBackendTest : public testing::TestWithParam<Backend> {
 protected:
  std::unique_ptr<PrefsStore> Open() { return GetParam().open(dir_); }
  TempDir dir_;
};

TEST_P(PrefsBackendTest, TypedValuesRoundTripAndMismatchedTypesReadTheDefault) {
  auto store = Open();
  // Written as a subtraction because 2147483648 does not fit an int, so the negated literal would
  // have a wider type.
  store->SetInt("Gem", -2147483647 - 1);
  store->SetFloat("Volume", 0.1f);
  store->SetString("BestScore", kBigScore);
  store->SetString(kUtf8Key, "\xE5\x80\xBC");
  store->SetString("Empty", "");

  EXPECT_EQ(store->GetInt("Gem", 7), std::numeric_limits<int>::min());
  // Exact equality is intended: 0.1f has no exact binary form, so a backend that rounded it
  // through short text would fail here.
  EXPECT_EQ(store->GetFloat("Volume"), 0.1f);
  EXPECT_EQ(store->GetString("BestScore"), kBigScore);
  EXPECT_EQ(store->GetString(kUtf8Key), "\xE5\x80\xBC");
  // A stored empty string is a value, not an absence: the key exists and the default "x" is not
  // used.
  EXPECT_TRUE(store->HasKey("Empty"));
  EXPECT_EQ(store->GetString("Empty", "x"), "");

  // Each typed read of a key holding another type gives the caller's default.
  EXPECT_EQ(store->GetFloat("Gem", 2.5f), 2.5f);
  EXPECT_EQ(store->GetString("Gem", "none"), "none");
  EXPECT_EQ(store->GetInt("Volume", 3), 3);
  // The text is all digits, yet an int read does not parse it; the type stored with the key
  // decides.
  EXPECT_EQ(store->GetInt("BestScore", 4), 4);
  EXPECT_EQ(store->GetInt("Absent", 5), 5);

  // Overwriting with another type replaces the type too.
  store->SetString("Gem", "12");
  EXPECT_EQ(store->GetInt("Gem", -1), -1);
  EXPECT_EQ(store->GetString("Gem"), "12");
}

TEST_P(PrefsBackendTest, DeleteHasAndSortedKeys) {
  auto store = Open();
  for (const char* key : {"b", "a", "c", "B"}) store->SetInt(key, 1);
  // Order is by byte value, not alphabetical without case: 'B' is 0x42 and 'a' is 0x61, so "B"
  // comes first.
  EXPECT_EQ(store->Keys(), (std::vector<std::string>{"B", "a", "b", "c"}));

  store->DeleteKey("a");
  // Deleting an absent key must be accepted and must leave the other keys alone.
  store->DeleteKey("never-there");
  EXPECT_FALSE(store->HasKey("a"));
  EXPECT_EQ(store->GetInt("a", 9), 9);
  EXPECT_TRUE(store->HasKey("b"));

  store->DeleteAll();
  EXPECT_TRUE(store->Keys().empty());
  store->SetInt("a", 2);  // usable after clearing
  EXPECT_EQ(store->GetInt("a"), 2);
}

// Runs each PrefsBackendTest once per backend. The last argument turns the backend name into the
// test name suffix, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Store, PrefsBackendTest,
                         testing::Values(Backend{"Memory", [](const TempDir&) { return MakeMemoryStore(); }},
                                         Backend{"Sqlite",
                                                 [](const TempDir& dir) {
                                                   return OpenSqliteStore(dir.File("prefs.db"));
                                                 }}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- SQLite persistence -----------------------------------------------------

std::vector<std::string> Dump(PrefsStore& store) {
  std::vector<std::string> lines;
  // Two dumps can be compared line by line because Keys() comes back sorted. The type is part of
  // the line, so a value returning with the same text but another type still shows as a
  // difference.
  for (const std::string& key : store.Keys()) {
    auto value = store.Get(key);
    lines.push_back(key + " " + PrefsTypeName(TypeOf(*value)) + " " + FormatPrefsValue(*value));
  }
  return lines;
}

TEST(StoreSqlite, EverythingSurvivesReopen) {
  TempDir dir;
  std::string path = dir.File("prefs.db");
  std::vector<std::string> before;
  {
    auto store = OpenSqliteStore(path);
    store->SetInt("CurrentLevel", 12);
    store->SetInt("CurrentLevel", 13);  // overwrite
    store->SetFloat("Pitch", -0.0f);
    store->SetFloat("Tiny", 1e-40f);  // subnormal
    store->SetFloat("Huge", std::numeric_limits<float>::max());
    store->SetString("BestScore", kBigScore);
    // At 100000 bytes the value is larger than the largest SQLite page (65536), so it has to be
    // spread over several pages.
    store->SetString(kUtf8Key, std::string(100000, 'z'));
    // The explicit length keeps the byte after the NUL; building from the literal alone would stop
    // at "a".
    store->SetString("Nul", std::string("a\0b", 3));
    store->SetInt("Doomed", 1);
    store->DeleteKey("Doomed");
    before = Dump(*store);
  }
  auto store = OpenSqliteStore(path);
  EXPECT_EQ(Dump(*store), before);
  EXPECT_EQ(store->GetInt("CurrentLevel"), 13);
  // -0.0f equals 0.0f, so only the sign bit tells them apart. The positive default makes a missing
  // key fail as well.
  EXPECT_TRUE(std::signbit(store->GetFloat("Pitch", 1.0f)));
  EXPECT_EQ(store->GetFloat("Tiny"), 1e-40f);
  EXPECT_EQ(std::stoll(store->GetString("BestScore")), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(store->GetString(kUtf8Key).size(), 100000u);
  EXPECT_EQ(store->GetString("Nul"), std::string("a\0b", 3));
  EXPECT_FALSE(store->HasKey("Doomed"));

  store->DeleteAll();
  store.reset();
  // The temporary store is destroyed at the end of this statement, so the file is closed again
  // before the directory is listed.
  EXPECT_TRUE(OpenSqliteStore(path)->Keys().empty());
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"prefs.db"});  // WAL checkpointed and removed on close
}

// Used by both the writer process and the check after the kill, so the two sides agree on the
// keys.
std::string WriterKey(int i) {
  std::string key = "k";  // built by append: GCC 12 warns falsely on "k" + to_string in this loop
  key += std::to_string(i);
  return key;
}

// A writer process reports each write after the call returns; killed without
// warning, every reported write must be in the file.
TEST(StoreSqlite, KilledWriterLosesNoReportedWrite) {
  TempDir dir;
  std::string path = dir.File("prefs.db");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // With its own read end closed, the child's write fails or raises SIGPIPE once the parent is
    // gone, which ends its otherwise endless loop.
    close(fds[0]);
    // Opened after the fork because an SQLite connection must not be carried into a child process.
    auto store = OpenSqliteStore(path);
    for (int i = 0;; ++i) {
      store->SetInt(WriterKey(i), i);
      if (i % 8 == 0) store->SetString("last8", std::to_string(i));  // overwrites too
      // The number is sent only after the store calls for i have returned, which is what makes it
      // a promise to check. _exit leaves without running the exit handlers inherited from the test
      // process.
      if (write(fds[1], &i, sizeof i) != sizeof i) _exit(1);
    }
  }
  // The parent must give up its write end, or read() would not report end of file after the child
  // dies and the loop below would end in the poll timeout.
  close(fds[1]);

  constexpr int kReportsBeforeKill = 120;
  int last = -1;
  bool killed = false;
  for (;;) {
    // Waits at most 20 seconds per report, so a stuck writer fails the test instead of hanging it.
    pollfd p{fds[0], POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 20000), 0) << "writer stalled";
    int i = 0;
    ssize_t n = read(fds[0], &i, sizeof i);
    if (n == 0) break;  // writer gone and pipe drained
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof i));
    ASSERT_EQ(i, last + 1);
    last = i;
    // Reports count from 0, so the kill goes out when last reaches 119. Reading continues
    // afterwards because reports already in the pipe are promises too, and last may end higher.
    if (!killed && last + 1 >= kReportsBeforeKill) {
      kill(pid, SIGKILL);
      killed = true;
    }
  }
  close(fds[0]);
  int status = 0;
  // Waiting ensures the writer is gone before the file is opened here. The status then shows that
  // the signal ended it, not a failed write and _exit(1).
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  auto store = OpenSqliteStore(path);
  for (int i = 0; i <= last; ++i) ASSERT_EQ(store->GetInt(WriterKey(i), -1), i) << "write " << i;
  // Rounds down to the last reported multiple of 8: if last is 127, "last8" must be at least 120.
  // It may be 128 if the kill fell between that write and its report, hence the >= test.
  EXPECT_GE(std::stoi(store->GetString("last8", "-1")), last / 8 * 8);
}

// ---- files that are not a usable store ---------------------------------------

// A store file with enough rows to span many pages, closed cleanly.
void MakeStore(const std::string& path, int rows) {
  auto store = OpenSqliteStore(path);
  // With 300 rows the values alone take 60000 bytes, more than 14 pages of 4096 bytes, so the
  // cases below have room to cut or overwrite past the header.
  for (int i = 0; i < rows; ++i) store->SetString("key" + std::to_string(i), std::string(200, 'a' + i % 26));
}

struct BadFile {
  const char* name;
  // Must leave a non-empty file at the path; the test asserts this before it opens the store.
  std::function<void(const std::string& path)> make;
};

void PrintTo(const BadFile& b, std::ostream* os) { *os << b.name; }

class StoreBadFileTest : public testing::TestWithParam<BadFile> {};

TEST_P(StoreBadFileTest, IsMovedAsideIntactAndAFreshStoreWorks) {
  TempDir dir;
  std::string path = dir.File("prefs.db");
  GetParam().make(path);
  std::string original = ReadBytes(path);
  ASSERT_FALSE(original.empty());

  // Discards what earlier tests or make() logged, so the next drain holds just the lines from
  // opening the bad file.
  Log::Drain();
  auto store = OpenSqliteStore(path);
  std::vector<std::string> lines = Log::Drain();
  EXPECT_TRUE(store->Keys().empty());
  store->SetInt("CurrentLevel", 3);
  // Closing the store lets SQLite remove its journal files, which would otherwise add to the two
  // names expected below.
  store.reset();

  std::vector<std::string> names = dir.Names();
  ASSERT_EQ(names.size(), 2u) << testing::PrintToString(names);
  EXPECT_EQ(names[0], "prefs.db");
  // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
  // rest of the name is left open.
  ASSERT_EQ(names[1].rfind("prefs.db.corrupt-", 0), 0u) << names[1];
  std::string aside = dir.File(names[1]);
  EXPECT_EQ(ReadBytes(aside), original);

  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
  // The trailing space matters: the moved file's path begins with the same text, so without it
  // this check would pass on that path alone.
  EXPECT_NE(lines[0].find(path + " "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(aside), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find('\n'), std::string::npos) << lines[0];

  EXPECT_EQ(OpenSqliteStore(path)->GetInt("CurrentLevel"), 3);
  EXPECT_TRUE(Log::Drain().empty());  // the fresh store is adopted silently
}

INSTANTIATE_TEST_SUITE_P(
    Store, StoreBadFileTest,
    testing::Values(
        BadFile{"Garbage",
                [](const std::string& path) {
                  std::string bytes;
                  // A repeatable byte pattern: the first byte is 13, not the 'S' that opens an
                  // SQLite header, and the product stays under 40 million, well within an int.
                  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>((i * 7919 + 13) % 251);
                  WriteBytes(path, bytes);
                }},
        BadFile{"TextFile", [](const std::string& path) { WriteBytes(path, "CurrentLevel=4\nGem=100\n"); }},
        BadFile{"Truncated",
                [](const std::string& path) {
                  MakeStore(path, 300);
                  std::string bytes = ReadBytes(path);
                  // Half of a whole number of pages plus 123 bytes falls inside a page, while the
                  // header at the front stays intact. The damage shows only beyond the header.
                  WriteBytes(path, bytes.substr(0, bytes.size() / 2 + 123));
                }},
        BadFile{"DamagedPage",
                [](const std::string& path) {
                  MakeStore(path, 300);
                  std::string bytes = ReadBytes(path);
                  // Overwrites 600 bytes from offset 12288, the start of the fourth page at 4096
                  // bytes a page. File size and header are unchanged, so neither gives the damage
                  // away.
                  for (size_t i = 4096 * 3; i < 4096 * 3 + 600; ++i) bytes[i] = static_cast<char>(i * 31);
                  WriteBytes(path, bytes);
                }},
        BadFile{"OtherShape",
                [](const std::string& path) { Sql(path, "CREATE TABLE prefs (name TEXT, data BLOB)"); }},
        BadFile{"OtherDatabase",
                [](const std::string& path) {
                  Sql(path,
                      "CREATE TABLE scores (who TEXT, points INTEGER); INSERT INTO scores VALUES ('x', 1)");
                }},
        BadFile{
            "OtherApplication",
            [](const std::string& path) {
              // SQLite keeps application_id in the database header, so the file is marked as
              // another program's although its table is called prefs.
              Sql(path,
                  "PRAGMA application_id = 1234; CREATE TABLE prefs (key TEXT PRIMARY KEY, type INTEGER NOT "
                  "NULL, value)");
            }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoreSqlite, JournalFilesOfABadStoreMoveWithIt) {
  TempDir dir;
  std::string path = dir.File("prefs.db");
  WriteBytes(path, std::string(3000, '\x5a'));
  WriteBytes(path + "-wal", "stale journal");
  // The store is a temporary, closed at the end of the statement, so the fresh database has no
  // journal of its own in the count of three.
  OpenSqliteStore(path)->SetInt("a", 1);
  std::vector<std::string> names = dir.Names();
  ASSERT_EQ(names.size(), 3u) << testing::PrintToString(names);  // fresh db, old db and its wal
  std::string aside;
  for (const std::string& n : names) {
    // Picks the moved database and not its journal, as both names contain ".corrupt-".
    if (n.find(".corrupt-") != std::string::npos && n.find("-wal") == std::string::npos) aside = dir.File(n);
  }
  ASSERT_FALSE(aside.empty());
  // SQLite finds a journal by adding "-wal" to the database name, so the pair stays usable only if
  // both get the same new name. Left behind, the old journal would sit beside the fresh database.
  EXPECT_EQ(ReadBytes(aside + "-wal"), "stale journal");
}

// A zero-length file holds nothing to lose, but it is said: a save that was
// emptied is something the player should hear about.
TEST(StoreSqlite, EmptyFileIsAdoptedAndUnopenablePathFallsBackToMemory) {
  TempDir dir;
  std::string empty = dir.File("empty.db");
  WriteBytes(empty, "");
  Log::Drain();
  OpenSqliteStore(empty)->SetInt("a", 1);
  std::vector<std::string> said = Log::Drain();
  ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
  EXPECT_NE(said[0].find(empty + " is an empty file (0 bytes)"), std::string::npos) << said[0];
  EXPECT_EQ(OpenSqliteStore(empty)->GetInt("a"), 1);
  EXPECT_TRUE(Log::Drain().empty());

  // SQLite does not create directories, so this path cannot be opened. The store must still accept
  // and return values, log one line naming the path, and leave the directory uncreated.
  std::string unreachable = dir.File("missing-dir/prefs.db");
  auto store = OpenSqliteStore(unreachable);
  store->SetInt("a", 2);
  EXPECT_EQ(store->GetInt("a"), 2);
  std::vector<std::string> lines = Log::Drain();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(unreachable), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.File("missing-dir")));
}

// ---- facade -------------------------------------------------------------------

TEST(StorePlayerPrefs, ForwardsToTheActiveStoreAndListsEntries) {
  // Null gives the facade an empty, working store, which also clears whatever an earlier test left
  // in this process-wide state.
  PlayerPrefs::SetStore(nullptr);
  PlayerPrefs::SetInt("Lives", 2);
  PlayerPrefs::SetFloat("Speed", 1.5f);
  PlayerPrefs::SetFloat("Third", 1.0f / 3.0f);
  PlayerPrefs::SetString("BestScore", kBigScore);
  EXPECT_EQ(PlayerPrefs::GetInt("Lives"), 2);
  EXPECT_EQ(PlayerPrefs::GetString("SelectedCannon", "DefaultSkin"), "DefaultSkin");

  std::vector<std::string> printed;
  for (const PrefsEntry& e : PlayerPrefs::Entries()) {
    printed.push_back(e.key + " " + PrefsTypeName(e.type) + " " + e.value);
  }
  // Entries come in key order, not in the order written. One third needs eight digits to read back
  // as the same float; 0.3333333 would give its neighbour.
  EXPECT_EQ(printed, (std::vector<std::string>{"BestScore string " + kBigScore, "Lives int 2",
                                               "Speed float 1.5", "Third float 0.33333334"}));

  auto replacement = MakeMemoryStore();
  replacement->SetInt("Lives", 9);
  PlayerPrefs::SetStore(std::move(replacement));
  EXPECT_EQ(PlayerPrefs::GetInt("Lives"), 9);
  EXPECT_FALSE(PlayerPrefs::HasKey("Speed"));
  PlayerPrefs::DeleteAll();
  EXPECT_TRUE(PlayerPrefs::Entries().empty());
  PlayerPrefs::SetStore(nullptr);
}

TEST(StorePaths, DataDirFollowsXdgThenHome) {
  TempDir dir;
  // Copied into strings because the pointer from getenv may not survive the setenv calls below. An
  // unset variable is held as "" and is unset again at the end.
  std::string savedXdg = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
  std::string savedHome = getenv("HOME") ? getenv("HOME") : "";

  setenv("XDG_DATA_HOME", dir.File("xdg").c_str(), 1);
  EXPECT_EQ(DefaultPrefsPath(), dir.File("xdg/slabfall/prefs.db"));
  EXPECT_TRUE(fs::is_directory(dir.File("xdg/slabfall")));

  // A relative XDG_DATA_HOME does not count, so the path must come from HOME. The calls also
  // create the directories, as the is_directory checks require.
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  setenv("HOME", dir.File("home").c_str(), 1);
  EXPECT_EQ(DefaultUserDataDir(), dir.File("home/.local/share/slabfall"));
  EXPECT_TRUE(fs::is_directory(dir.File("home/.local/share/slabfall")));

  savedXdg.empty() ? unsetenv("XDG_DATA_HOME") : setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  savedHome.empty() ? unsetenv("HOME") : setenv("HOME", savedHome.c_str(), 1);
}

// ---- integrity-checked store ----------------------------------------------------

const std::string kPrivate = "TestPrivateKey0123456789";
// There are five because the tests use 5 as the bound for the key index, and the key file loader
// asks for the same number.
const std::vector<std::string> kSecrets = {"aaaa1111", "bbbb2222", "cccc3333", "dddd4444", "eeee5555"};

// Store and keys outlive a test, so SetUp puts both in a known state. TearDown drops only the
// store; a test that changes the keys relies on the next SetUp to replace them.
class StoreIntegrityTest : public testing::Test {
 protected:
  void SetUp() override {
    PlayerPrefs::SetStore(nullptr);
    IntegrityPrefs::SetKeys(kPrivate, kSecrets);
  }
  void TearDown() override { PlayerPrefs::SetStore(nullptr); }
};

// Computes the expected digest separately from the store. The init, update and final calls accept
// a key of any length; "private_secret" here is 24 + 1 + 8 = 33 bytes, while libsodium's one-shot
// call takes exactly 32.
std::string Hmac(const std::string& key, const std::string& message) {
  unsigned char out[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state st;
  crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  crypto_auth_hmacsha256_final(&st, out);
  // Two lowercase hex digits per byte plus the terminating NUL: 65 characters for a 32-byte
  // digest.
  char hex[2 * sizeof out + 1];
  sodium_bin2hex(hex, sizeof hex, out, sizeof out);
  return hex;
}

TEST_F(StoreIntegrityTest, RoundTripWritesValueDigestAndKeyIndex) {
  IntegrityPrefs::SetInt("game_count_for_ad", 42);
  EXPECT_EQ(IntegrityPrefs::GetInt("game_count_for_ad", 100), 42);
  EXPECT_TRUE(IntegrityPrefs::HasKey("game_count_for_ad"));
  EXPECT_FALSE(IntegrityPrefs::HasKey("is_add"));
  EXPECT_EQ(IntegrityPrefs::GetInt("is_add", 1), 1);

  // The stored layout is a persistence format: pin it.
  EXPECT_EQ(PlayerPrefs::GetInt("game_count_for_ad"), 42);
  // The default -1 makes a missing index row fail the range check instead of passing as index 0.
  int index = PlayerPrefs::GetInt("game_count_for_ad_used_key", -1);
  ASSERT_GE(index, 0);
  ASSERT_LT(index, 5);
  // The key is the private key, "_" and the secret chosen by the index; the message joins type,
  // value and key name. Changing either layout would make existing saves fail their check.
  EXPECT_EQ(PlayerPrefs::GetString("game_count_for_ad_encryption_check"),
            Hmac(kPrivate + "_" + kSecrets[index], "int_42_game_count_for_ad"));

  IntegrityPrefs::SetInt("neg", -7);
  EXPECT_EQ(IntegrityPrefs::GetInt("neg"), -7);

  std::set<int> used;
  // If the five indexes were equally likely, drawing the same one 60 times would have a chance of
  // 5^-59, so the test for two different values does not flicker.
  for (int i = 0; i < 60; ++i) {
    IntegrityPrefs::SetInt("achievement", i);
    used.insert(PlayerPrefs::GetInt("achievement_used_key"));
    ASSERT_EQ(IntegrityPrefs::GetInt("achievement", -1), i);
  }
  EXPECT_GE(used.size(), 2u);  // the key index is drawn, not fixed
  EXPECT_LE(*used.rbegin(), 4);

  // Deleting has to remove all three rows, or a stray digest or index would stay in the store.
  IntegrityPrefs::DeleteKey("neg");
  EXPECT_FALSE(PlayerPrefs::HasKey("neg") || PlayerPrefs::HasKey("neg_encryption_check") ||
               PlayerPrefs::HasKey("neg_used_key"));
}

TEST_F(StoreIntegrityTest, AnyTamperingReadsTheDefault) {
  struct Tamper {
    const char* what;
    std::function<void()> apply;
  };
  // Each entry spoils one part of a good record. The "index of another key" case wraps with % 5,
  // so 4 becomes 0 and the index stays in range: the digest has to catch it, not the range check.
  const std::vector<Tamper> cases = {
      {"value edited", [] { PlayerPrefs::SetInt("k", 1000); }},
      {"value retyped", [] { PlayerPrefs::SetString("k", "42"); }},
      {"digest edited",
       [] {
         std::string d = PlayerPrefs::GetString("k_encryption_check");
         // Swaps the digit for one that is sure to differ, whatever the digest holds at that
         // place.
         d[10] = d[10] == '0' ? '1' : '0';
         PlayerPrefs::SetString("k_encryption_check", d);
       }},
      {"digest uppercased",
       [] {
         std::string d = PlayerPrefs::GetString("k_encryption_check");
         for (char& c : d) c = static_cast<char>(std::toupper(c));
         PlayerPrefs::SetString("k_encryption_check", d + "0");  // and one digit too long
       }},
      {"digest missing", [] { PlayerPrefs::DeleteKey("k_encryption_check"); }},
      {"index missing", [] { PlayerPrefs::DeleteKey("k_used_key"); }},
      {"index past the end", [] { PlayerPrefs::SetInt("k_used_key", 5); }},
      {"index negative", [] { PlayerPrefs::SetInt("k_used_key", -1); }},
      {"index of another key",
       [] { PlayerPrefs::SetInt("k_used_key", (PlayerPrefs::GetInt("k_used_key") + 1) % 5); }},
      {"other keys installed", [] { IntegrityPrefs::SetKeys(kPrivate + "x", kSecrets); }},
  };
  for (const Tamper& t : cases) {
    SCOPED_TRACE(t.what);
    // The last case installs other keys, and the write that follows replaces all three rows, so no
    // case inherits the damage of the one before.
    IntegrityPrefs::SetKeys(kPrivate, kSecrets);
    IntegrityPrefs::SetInt("k", 42);
    ASSERT_EQ(IntegrityPrefs::GetInt("k", 100), 42);
    t.apply();
    Log::Drain();
    EXPECT_EQ(IntegrityPrefs::GetInt("k", 100), 100);
    // The second rejected read of the key in this case; together with GetInt it must yield one log
    // line. The next case expects a line for "k" again, so the suppression cannot last for the
    // whole run.
    EXPECT_FALSE(IntegrityPrefs::HasKey("k"));
    // One line for the key, however often it is read, and no key material.
    std::vector<std::string> lines = Log::Drain();
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("\"k\""), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find(kPrivate), std::string::npos);
    for (const std::string& secret : kSecrets) EXPECT_EQ(lines[0].find(secret), std::string::npos);
  }
  // An absent key is not a rejection.
  Log::Drain();
  EXPECT_EQ(IntegrityPrefs::GetInt("never_written", 7), 7);
  EXPECT_TRUE(Log::Drain().empty());
}

// Copies KEY's value, digest and key index to another key.
void CopyRecord(const std::string& from, const std::string& to) {
  // Copies through PlayerPrefs, so no new digest is computed and the target gets the source's
  // digest unchanged.
  PlayerPrefs::SetInt(to, PlayerPrefs::GetInt(from));
  PlayerPrefs::SetString(to + "_encryption_check", PlayerPrefs::GetString(from + "_encryption_check"));
  PlayerPrefs::SetInt(to + "_used_key", PlayerPrefs::GetInt(from + "_used_key"));
}

TEST_F(StoreIntegrityTest, ARecordCopiedToAnotherKeyDoesNotCheck) {
  IntegrityPrefs::SetInt("is_ad_based_on_time", 0);
  CopyRecord("is_ad_based_on_time", "is_add");
  // The copied digest covers "int_0_is_ad_based_on_time", while this key needs "int_0_is_add". The
  // default 1 differs from the copied 0, so the result shows which one was returned.
  EXPECT_EQ(IntegrityPrefs::GetInt("is_add", 1), 1);
  EXPECT_EQ(IntegrityPrefs::GetInt("is_ad_based_on_time", 1), 0);
}

// Writes KEY as builds before the key binding did: the digest over "int_" value.
void WriteUnbound(const std::string& key, int value, int index) {
  PlayerPrefs::SetInt(key, value);
  // For the value 7 the message is "int_7", where the bound form would add "_" and the key name.
  PlayerPrefs::SetString(key + "_encryption_check",
                         Hmac(kPrivate + "_" + kSecrets[index], "int_" + std::to_string(value)));
  PlayerPrefs::SetInt(key + "_used_key", index);
}

TEST_F(StoreIntegrityTest, SavesOfTheUnboundFormLoadOnceAndAreRewritten) {
  TempDir dir;
  std::string path = dir.File("prefs.db");
  struct Saved {
    const char* key;
    int value;
  };
  const Saved saved[] = {{"is_add", 0},
                         {"is_ad_based_on_time", 0},
                         {"game_count_for_ad", 7},
                         {"game_time_for_ad", 90},
                         {"Achievement_Level10", 1}};
  {
    PlayerPrefs::SetStore(OpenSqliteStore(path));
    // Five records and i % 5 use each of the five secrets once.
    for (size_t i = 0; i < std::size(saved); ++i) WriteUnbound(saved[i].key, saved[i].value, int(i % 5));
    // Replacing the store releases the SQLite one, so the file is closed before the next run opens
    // it.
    PlayerPrefs::SetStore(nullptr);
  }

  // First run of this build: every old record reads its value and is rewritten.
  PlayerPrefs::SetStore(OpenSqliteStore(path));
  IntegrityPrefs::SetKeys(kPrivate, kSecrets);
  for (const Saved& s : saved) {
    SCOPED_TRACE(s.key);
    EXPECT_EQ(IntegrityPrefs::GetInt(s.key, -1), s.value);
    // The index is read back instead of assumed, because the rewrite may have drawn a different
    // secret.
    int index = PlayerPrefs::GetInt(std::string(s.key) + "_used_key");
    EXPECT_EQ(PlayerPrefs::GetString(std::string(s.key) + "_encryption_check"),
              Hmac(kPrivate + "_" + kSecrets[index], "int_" + std::to_string(s.value) + "_" + s.key));
  }
  PlayerPrefs::SetStore(nullptr);

  // Later runs keep the values, and an old-form record made up now (an old
  // pair copied to another key) no longer passes.
  PlayerPrefs::SetStore(OpenSqliteStore(path));
  IntegrityPrefs::SetKeys(kPrivate, kSecrets);
  for (const Saved& s : saved) EXPECT_EQ(IntegrityPrefs::GetInt(s.key, -1), s.value) << s.key;
  // Goes in after the store was converted. Its digest is correct for the old form, so the read
  // below can return the default only if that form is no longer accepted.
  WriteUnbound("is_add_copy", 0, 2);
  EXPECT_EQ(IntegrityPrefs::GetInt("is_add_copy", 1), 1);
  PlayerPrefs::SetStore(nullptr);

  // Deleting the marker's rows by hand does not bring the old form back:
  // the bound records left say this build has written here.
  Sql(path, "DELETE FROM prefs WHERE key LIKE 'integrity_key_bound%'");
  PlayerPrefs::SetStore(OpenSqliteStore(path));
  IntegrityPrefs::SetKeys(kPrivate, kSecrets);
  WriteUnbound("game_count_for_ad_copy", 3, 1);
  EXPECT_EQ(IntegrityPrefs::GetInt("game_count_for_ad_copy", 100), 100);
  EXPECT_EQ(IntegrityPrefs::GetInt("game_count_for_ad", -1), 7);
}

TEST_F(StoreIntegrityTest, WithoutKeysNothingIsWrittenOrTrusted) {
  IntegrityPrefs::SetInt("k", 42);
  IntegrityPrefs::SetKeys("", {});
  // The row for "k" is still there, but without keys it cannot be checked, so the read gives the
  // default.
  EXPECT_EQ(IntegrityPrefs::GetInt("k", 100), 100);
  Log::Drain();
  IntegrityPrefs::SetInt("j", 1);
  EXPECT_FALSE(PlayerPrefs::HasKey("j"));
  EXPECT_EQ(Log::Drain().size(), 1u);
}

TEST_F(StoreIntegrityTest, ShippedKeysLoad) {
  std::string error;
  // Replaces the test keys from SetUp, so the write and read below run on the loaded ones.
  ASSERT_TRUE(LoadIntegrityKeys(ContentPath("config/integrity.json"), &error)) << error;
  IntegrityPrefs::SetInt("is_add", 0);
  EXPECT_EQ(IntegrityPrefs::GetInt("is_add", 1), 0);
}

TEST_F(StoreIntegrityTest, BadKeyFilesAreRejectedWithoutShowingKeys) {
  struct Case {
    const char* text;
    const char* message;  // after "FILE: "
  };
  // The private key is judged first: two cases also have an empty secretKeys list, yet the message
  // names privateKey. In the last case column 37 is the closing quote of "SECRETa2", the string
  // found where a comma or bracket was due.
  const Case cases[] = {
      {R"({"privateKey": "SECRETprivate0123456", "secretKeys": ["SECRETa1", "SECRETa2", "SECRETa3", "SECRETa4"]})",
       "/secretKeys: expected 5 keys, found 4"},
      {R"({"privateKey": "SECRETprivate0123456", "secretKeys": ["SECRETa1", "SECRETa2", "SECRET_3", "SECRETa4", "SECRETa5"]})",
       "/secretKeys/2: expected 8 ASCII letters or digits"},
      {R"({"privateKey": "SECRETprivate0123456", "secretKeys": ["SECRETa1", "SECRETa2", "SECRETa3", "SECRETa4", "SECRET"]})",
       "/secretKeys/4: expected 8 ASCII letters or digits"},
      {R"({"privateKey": "SECRETprivate0123456", "secretKeys": ["SECRETa1", 2, "SECRETa3", "SECRETa4", "SECRETa5"]})",
       "/secretKeys/1: expected a string, found number"},
      {R"({"privateKey": "SECRETshort", "secretKeys": []})", "/privateKey: expected at least 16 characters"},
      {R"({"secretKeys": []})", "/privateKey: missing, expected a string"},
      {R"({"privateKey": "SECRETprivate0123456", "secretkeys": []})",
       "/secretkeys: unknown field (expected one of: privateKey, secretKeys)"},
      {"{\"privateKey\": \"SECRETprivate0123456\",\n \"secretKeys\": [\"SECRETa1\" \"SECRETa2\"]}",
       "line 2, column 37: not valid JSON"},
  };
  TempDir dir;
  std::string path = dir.File("integrity.json");
  // Written with the keys from SetUp. It can be read at the end only if no failed load replaced
  // them, even in part.
  IntegrityPrefs::SetInt("k", 42);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    WriteBytes(path, c.text);
    std::string error;
    EXPECT_FALSE(LoadIntegrityKeys(path, &error));
    EXPECT_EQ(error, path + ": " + c.message);
    // All the sample key strings contain "SECRET", so this one search catches any of them quoted
    // in a message.
    EXPECT_EQ(error.find("SECRET"), std::string::npos);
  }
  EXPECT_EQ(IntegrityPrefs::GetInt("k", 100), 42);  // the installed keys were kept
}

}  // namespace
