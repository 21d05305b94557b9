// A power-loss simulator for the desktop store, in the manner of SQLite's own
// crash-testing file layer: a run of the store is recorded operation by
// operation through the store's file layer (store_files.h), then for many
// cut points the folder is rebuilt as a power cut there could leave it, the
// store is opened on it, and what it reads is checked against what was
// promised.
//
// What survives a cut, by the rules a file system gives:
// - a file's writes and size once a later sync of that file has begun
//   before the cut; a folder's entries (creations, renames, deletions) once
//   a later sync of that folder has;
// - of everything else, any subset, in any order, each write torn at 512-byte
//   sectors (some sectors of it land, others not).
// What the store must then show: it opens (the database is never moved
// aside), every change committed before the cut is there, nothing made after
// the cut is, multi-key changes are whole, and the values are those after
// some prefix of the run's changes (never a mix that no moment of the run
// had).
//
// The suite runs a bounded number of images (kCiImages, or what
// kCiSeconds allow); SLABFALL_CRASH_IMAGES=N runs N:
//   SLABFALL_CRASH_IMAGES=10000 build/release/slabfall_tests --gtest_filter='StorePowerLoss.*'
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/store/change_log.h"
#include "engine/store/prefs.h"
#include "engine/store/store_files.h"
#include "tests/support/child_process.h"
#include "tests/support/store_file_hooks.h"
#include "tests/support/temp_dir.h"

using namespace sf;
using namespace sf::testing_support;
namespace fs = std::filesystem;

namespace {

constexpr int kCiImages = 1000;
constexpr double kCiSeconds = 3.0;
constexpr size_t kSector = 512;

std::string Name(const std::string& path) { return fs::path(path).filename().string(); }
bool Beside(const std::string& path, const std::string& folder) {
  return fs::path(path).parent_path() == fs::path(folder);
}

// ---- the recording ------------------------------------------------------------------------

struct Op {
  FileOp op;
  uint64_t file = 0;
  std::string name, to;  // file names in the folder
  uint64_t offset = 0;
  std::string data;
  bool created = false;
};

// Records the store's operations on the files of one folder. A sync is
// recorded as it begins and a write once it has returned, so a write that
// overlaps a sync is never taken for covered by it.
class Recorder : public store_files::FileHook {
 public:
  explicit Recorder(std::string folder) : folder_(std::move(folder)) {}
  int Before(const FileEvent& e) override {
    if (e.op == FileOp::kSync) Add(e);
    return 0;
  }
  void After(const FileEvent& e) override {
    if (e.op != FileOp::kSync) Add(e);
  }
  std::vector<Op> Take() {
    std::lock_guard<std::mutex> lock(mu_);
    return std::move(ops_);
  }

 private:
  void Add(const FileEvent& e) {
    std::lock_guard<std::mutex> lock(mu_);
    Op op{e.op, e.file, "", "", e.offset, "", e.created};
    switch (e.op) {
      case FileOp::kOpen:
        if (!Beside(std::string(e.path), folder_) || Name(std::string(e.path)).ends_with("-shm")) return;
        open_.insert(e.file);
        op.name = Name(std::string(e.path));
        break;
      case FileOp::kWrite:
      case FileOp::kTruncate:
      case FileOp::kSync:
        if (!open_.count(e.file)) return;
        op.data = std::string(e.data);
        break;
      case FileOp::kClose:
        return;
      case FileOp::kRename:
        if (!Beside(std::string(e.path), folder_)) return;
        op.name = Name(std::string(e.path));
        op.to = Name(std::string(e.to));
        break;
      case FileOp::kUnlink:
        if (!Beside(std::string(e.path), folder_)) return;
        op.name = Name(std::string(e.path));
        break;
      case FileOp::kSyncFolder:
        if (fs::path(std::string(e.path)) != fs::path(folder_)) return;
        break;
      case FileOp::kMark:
        op.name = std::string(e.path);
        break;
    }
    ops_.push_back(std::move(op));
  }
  std::string folder_;
  std::mutex mu_;
  std::set<uint64_t> open_;
  std::vector<Op> ops_;
};

using Files = std::map<std::string, std::string>;  // name -> bytes

Files Snapshot(const std::string& folder) {
  Files files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && !name.ends_with("-shm")) files[name] = ReadBytes(entry.path().string());
  }
  return files;
}

// ---- what the run promised ---------------------------------------------------------------

// The values after each prefix of the run's changes: states[n] after n.
using State = std::map<std::string, std::string>;

struct Workload {
  std::vector<State> states;                        // states[0]: what the store held when the run began
  std::vector<std::vector<std::string>> groupKeys;  // the keys change n wrote (n >= 1)
};

std::string Text(const PrefsValue& v) {
  return std::string(PrefsTypeName(TypeOf(v))) + ":" + FormatPrefsValue(v);
}

State Read(PrefsStore& store) {
  State s;
  for (const std::string& key : store.Keys())
    if (auto v = store.Get(key)) s[key] = Text(*v);
  return s;
}

// The recorded run, from `before` (what the store holds at its start):
// changes of one and of several keys, deletes, long values (so the log is
// started afresh when all is committed), commits in the background and at
// flushes, and a clean close. Each change is noted ("made N") once it has
// returned, each flush ("flushed N") once it has.
Workload RunAndRecord(const std::string& path, const State& before, uint32_t seed) {
  Workload w;
  w.states.push_back(before);
  std::mt19937 random(seed);
  PlayerPrefs::SetStore(OpenSqliteStore(path));
  State state = w.states[0];
  w.groupKeys.push_back({});
  const int changes = 160;
  for (int n = 1; n <= changes; ++n) {
    std::vector<std::string> keys;
    {
      PlayerPrefs::Change change;
      int width = random() % 4 == 0 ? 2 + static_cast<int>(random() % 3) : 1;
      for (int i = 0; i < width; ++i) {
        std::string key = "k";  // appended: GCC 12 warns falsely on "k" + to_string here
        key += std::to_string(random() % 24);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(key);
        if (random() % 11 == 0 && state.count(key)) {
          PlayerPrefs::DeleteKey(key);
          state.erase(key);
        } else if (random() % 7 == 0) {
          std::string long_value = "n" + std::to_string(n) + std::string(1500 + random() % 1500, 'x');
          PlayerPrefs::SetString(key, long_value);
          state[key] = Text(PrefsValue(long_value));
        } else {
          PlayerPrefs::SetInt(key, n);
          state[key] = Text(PrefsValue(n));
        }
      }
    }
    store_files::Mark("made " + std::to_string(n));
    w.states.push_back(state);
    w.groupKeys.push_back(keys);
    if (n % 23 == 0) {
      std::string error;
      if (PlayerPrefs::Store().Flush(&error)) store_files::Mark("flushed " + std::to_string(n));
    } else if (random() % 5 == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 3000));
    }
  }
  std::string error;
  if (PlayerPrefs::Close(&error)) store_files::Mark("flushed " + std::to_string(changes));
  return w;
}

// ---- rebuilding the folder at a cut ---------------------------------------------------------

struct Inode {
  std::string bytes;
};

// The folder as a power cut before op `cut` could leave it: every operation
// before the cut made durable by a later sync (of its file, or of the
// folder) is there; each other one is there, or is not, or (a write) is
// there in part, sector by sector, as `random` decides.
Files Rebuild(const Files& start, const std::vector<Op>& ops, size_t cut, std::mt19937& random) {
  // Which inode each name and open file refers to, as the run saw it.
  std::map<std::string, int> liveNames;
  std::map<uint64_t, int> fileInode;
  std::vector<std::string> initial;
  int inodes = 0;
  for (const auto& [name, bytes] : start) liveNames[name] = inodes++, initial.push_back(bytes);
  std::map<int, size_t> lastSync;  // inode -> index of its last sync before the cut
  size_t lastFolderSync = 0;
  bool folderSynced = false;
  std::vector<int> opInode(cut, -1);
  for (size_t i = 0; i < cut; ++i) {
    const Op& op = ops[i];
    switch (op.op) {
      case FileOp::kOpen:
        if (op.created || !liveNames.count(op.name)) {
          liveNames[op.name] = inodes++;
          initial.emplace_back();
        }
        fileInode[op.file] = liveNames[op.name];
        opInode[i] = liveNames[op.name];
        break;
      case FileOp::kWrite:
      case FileOp::kTruncate:
        if (fileInode.count(op.file)) opInode[i] = fileInode[op.file];
        break;
      case FileOp::kSync:
        if (fileInode.count(op.file)) lastSync[fileInode[op.file]] = i;
        break;
      case FileOp::kRename:
        if (liveNames.count(op.name)) {
          opInode[i] = liveNames[op.name];
          liveNames[op.to] = liveNames[op.name];
          liveNames.erase(op.name);
        }
        break;
      case FileOp::kUnlink:
        if (liveNames.count(op.name)) opInode[i] = liveNames[op.name];
        liveNames.erase(op.name);
        break;
      case FileOp::kSyncFolder:
        lastFolderSync = i;
        folderSynced = true;
        break;
      default:
        break;
    }
  }
  auto folderDurable = [&](size_t i) { return folderSynced && i < lastFolderSync; };
  auto dataDurable = [&](size_t i, int inode) {
    auto it = lastSync.find(inode);
    return it != lastSync.end() && i < it->second;
  };
  std::bernoulli_distribution coin(0.5);

  std::vector<std::string> content = initial;
  std::map<std::string, int> names;  // the folder as the cut leaves it
  {
    int n = 0;
    for (const auto& [name, bytes] : start) names[name] = n++;
  }
  for (size_t i = 0; i < cut; ++i) {
    const Op& op = ops[i];
    const int inode = opInode[i];
    switch (op.op) {
      case FileOp::kOpen:
        // A new entry: there if the folder was synced after, or by chance.
        if (op.created && (folderDurable(i) || coin(random))) names[op.name] = inode;
        break;
      case FileOp::kWrite: {
        if (inode < 0) break;
        std::string& bytes = content[static_cast<size_t>(inode)];
        const bool durable = dataDurable(i, inode);
        const int choice = durable ? 0 : static_cast<int>(random() % 3);  // 0 all, 1 none, 2 torn
        if (choice == 1) break;
        if (bytes.size() < op.offset + op.data.size()) bytes.resize(op.offset + op.data.size(), '\0');
        for (size_t at = 0; at < op.data.size();) {
          size_t sectorEnd = std::min(op.data.size(), ((op.offset + at) / kSector + 1) * kSector - op.offset);
          if (choice == 0 || coin(random))
            bytes.replace(op.offset + at, sectorEnd - at, op.data, at, sectorEnd - at);
          at = sectorEnd;
        }
        break;
      }
      case FileOp::kTruncate:
        if (inode >= 0 && (dataDurable(i, inode) || coin(random)))
          content[static_cast<size_t>(inode)].resize(op.offset, '\0');
        break;
      case FileOp::kRename:
        if (inode >= 0 && names.count(op.name) && names[op.name] == inode &&
            (folderDurable(i) || coin(random))) {
          names.erase(op.name);
          names[op.to] = inode;
        }
        break;
      case FileOp::kUnlink:
        if (inode >= 0 && names.count(op.name) && names[op.name] == inode &&
            (folderDurable(i) || coin(random)))
          names.erase(op.name);
        break;
      default:
        break;
    }
  }
  Files files;
  for (const auto& [name, inode] : names) files[name] = content[static_cast<size_t>(inode)];
  return files;
}

// ---- checking an image --------------------------------------------------------------------

struct Figures {
  int images = 0, logsDamaged = 0, prefixes = 0, unfinishedCreations = 0, logsMade = 0;
};

// Where images are written: a memory file system when there is one (what
// is checked is what the files hold, not how fast they sync).
std::string ImageFolder() {
  std::error_code ec;
  return fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0
             ? "/dev/shm"
             : fs::temp_directory_path().string();
}

void CheckImage(const Files& files, const Workload& w, int made, int committed, bool storeDurable,
                const std::string& what, Figures* figures) {
  static const std::string folder = ImageFolder();
  TempDir dir(folder);
  for (const auto& [name, bytes] : files) WriteBytes(dir.File(name), bytes);
  Log::Drain();
  std::unique_ptr<PrefsStore> store = OpenSqliteStore(dir.File("prefs.db"));
  std::vector<std::string> lines = Log::Drain();
  for (const std::string& line : lines) {
    // A new store's first page is only on the disk once its creation is
    // synced: before that a cut may leave it torn, and it is moved aside as
    // not a store. Nothing was committed then; after, it never is.
    if (line.find("not a usable store") != std::string::npos && !storeDurable) {
      ++figures->unfinishedCreations;
      continue;
    }
    ASSERT_EQ(line.find("not a usable store"), std::string::npos) << what << ": " << line;
    ASSERT_EQ(line.find("could not be opened"), std::string::npos) << what << ": " << line;
    if (line.find(" is damaged at ") != std::string::npos) ++figures->logsDamaged;
  }
  State seen = Read(*store);
  // Some prefix of the run: at least everything committed, nothing after the
  // last change that had begun.
  const int last = std::min(made + 1, static_cast<int>(w.states.size()) - 1);
  int prefix = -1;
  for (int p = last; p >= committed; --p) {
    if (w.states[static_cast<size_t>(p)] == seen) {
      prefix = p;
      break;
    }
  }
  if (prefix < 0) {
    std::string diff;
    const State& floor = w.states[static_cast<size_t>(committed)];
    for (const auto& [key, value] : floor)
      if (!seen.count(key) || seen.at(key) != value)
        diff += " " + key + "=" + (seen.count(key) ? seen.at(key).substr(0, 20) : "(absent)") +
                " (committed " + value.substr(0, 20) + ")";
    FAIL() << what << ": the store shows no state of the run between change " << committed
           << " (committed) and " << last << " (the last begun);" << diff << "; "
           << testing::PrintToString(lines);
  }
  ++figures->images;
  figures->prefixes += prefix;
  std::string error;
  store->Close(&error);  // the image is scratch: what the close writes does not matter
}

int ImageBudget() {
  const char* n = std::getenv("SLABFALL_CRASH_IMAGES");
  return n && std::atoi(n) > 0 ? std::atoi(n) : 0;
}

// A store with values, and the log of a run killed while writing to it, so
// that the recorded run starts by taking that log over.
void MakeStoreWithALeftLog(const std::string& path) {
  {
    auto store = OpenSqliteStore(path);
    for (int i = 0; i < 12; ++i) store->SetInt("k" + std::to_string(i), -i);
  }
  Child child = Spawn([&](int fd) {
    auto store = OpenSqliteStore(path);
    for (int i = 0; i < 6; ++i) store->SetString("k" + std::to_string(i), "left" + std::to_string(i));
    Say(fd, "set");
    pause();
  });
  char c;
  if (read(child.out, &c, 1) != 1) ADD_FAILURE() << "the killed run never wrote";
  kill(child.pid, SIGKILL);
  Reap(child.pid);
  close(child.out);
}

TEST(StorePowerLoss, NoCrashImageLosesACommittedValueOrShowsOneNotYetMade) {
  const int budget = ImageBudget();
  const int target = budget > 0 ? budget : kCiImages;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kCiSeconds);
  Figures figures;
  size_t recordedOps = 0;

  const struct {
    const char* name;
    bool leftLog;
  } runs[] = {{"a new store", false}, {"a store with a log left by a killed run", true}};
  std::mt19937 random(4711);
  for (size_t r = 0; r < std::size(runs); ++r) {
    const auto& run = runs[r];
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    if (run.leftLog) MakeStoreWithALeftLog(path);
    const Files start = Snapshot(dir.path());
    // The state the run starts from is read on a copy, unrecorded.
    Workload w;
    {
      TempDir copy;
      for (const auto& [name, bytes] : start) WriteBytes(copy.File(name), bytes);
      auto store = OpenSqliteStore(copy.File("prefs.db"));
      w.states.push_back(Read(*store));
    }
    std::vector<Op> ops;
    {
      Recorder recorder(dir.path());
      ScopedFileHook installed(&recorder);
      w = RunAndRecord(path, w.states[0], 1000 + static_cast<uint32_t>(r));
      ops = recorder.Take();
    }
    recordedOps += ops.size();
    for (const Op& op : ops)
      figures.logsMade += op.op == FileOp::kRename && op.to.find("-changes-") != std::string::npos;
    // Where each cut lies against the run's notes.
    std::vector<int> madeBefore(ops.size() + 1, 0), committedBefore(ops.size() + 1, 0);
    std::vector<bool> storeDurable(ops.size() + 1, !start.empty());
    std::set<uint64_t> storeFiles;
    for (size_t i = 0; i < ops.size(); ++i) {
      madeBefore[i + 1] = madeBefore[i];
      committedBefore[i + 1] = committedBefore[i];
      storeDurable[i + 1] = storeDurable[i];
      if (ops[i].op == FileOp::kOpen && ops[i].name == "prefs.db") storeFiles.insert(ops[i].file);
      if (ops[i].op == FileOp::kSync && storeFiles.count(ops[i].file)) storeDurable[i + 1] = true;
      if (ops[i].op != FileOp::kMark) continue;
      if (ops[i].name.rfind("made ", 0) == 0) madeBefore[i + 1] = std::stoi(ops[i].name.substr(5));
      if (ops[i].name.rfind("flushed ", 0) == 0) committedBefore[i + 1] = std::stoi(ops[i].name.substr(8));
    }
    const int share = (target - figures.images) / static_cast<int>(std::size(runs) - r);
    for (int image = 0; image < share; ++image) {
      if (budget == 0 && std::chrono::steady_clock::now() > deadline) break;
      size_t cut = image < 8 ? ops.size() - static_cast<size_t>(image) : 1 + random() % ops.size();
      Files files = Rebuild(start, ops, cut, random);
      CheckImage(files, w, madeBefore[cut], committedBefore[cut], storeDurable[cut],
                 std::string(run.name) + ", cut before operation " + std::to_string(cut) + " of " +
                     std::to_string(ops.size()),
                 &figures);
      if (HasFatalFailure()) return;
    }
  }
  std::printf(
      "[ figures  ] %d crash images from %zu recorded operations (2 runs), none losing a committed value; "
      "%d with a damaged log, %d cut before a new store's first sync, %d logs started, mean prefix %.1f "
      "changes\n",
      figures.images, recordedOps, figures.logsDamaged, figures.unfinishedCreations, figures.logsMade,
      figures.images ? static_cast<double>(figures.prefixes) / figures.images : 0.0);
  EXPECT_GE(figures.images, budget > 0 ? budget : 100);
}

}  // namespace
