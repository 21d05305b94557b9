// Recording and replaying play sessions (the file format is in
// replay_format.h).
//
// ReplayRecorder: the running game tells it, on the game thread, what it
// consumed (through the input module's tap and GameApp's frame); it formats
// each record into a preallocated ring of bytes (no allocation, no lock, no
// system call) and a worker thread appends whole lines to the file every
// quarter second through the saved settings' change-log writer, whose single
// write() puts them in the kernel: a killed game leaves the play up to its
// last quarter second or so. Session files live in the data folder's
// replays/ (the last kKeptSessions launches); --record FILE names one.
// When the game crashes (a fatal signal or a sanitizer's report) the handler
// writes what the ring still holds with write(2) and names the file on
// stderr; a logged error asks for a flush and names the file in the log.
//
// ReplayPlayer: runs a recorded session again, one game step at a time,
// handing each step the inputs it took and checking every checkpoint and
// fingerprint; the first difference ends it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "app/game_app.h"
#include "app/replay_format.h"
#include "engine/input/input.h"

namespace slabfall {

// A fingerprint of the live state that costs a walk over the scene's nodes
// and nothing else (no allocation): transforms, names, active flags, the
// touches, the shared generator and the step number.
uint64_t QuickStateHash();

// True for the driver commands whose lines change the game (recorded as
// `line` records): call, set, press, prefs set / delete, sdk.
bool ReplayRecordsLine(std::string_view line);

// The node the driver's `press NAME` clicks: the first active node of that
// name (depth first) whose button or switch is active and enabled.
sf::Node* PressTarget(const std::string& name);

class ReplayRecorder final : public sf::InputTap {
 public:
  static constexpr int kKeptSessions = 20;
  static constexpr size_t kRingBytes = 1 << 20;  // ~1 min of dense dragging before the worker must drain
  static constexpr int kCheckSteps = 240;        // a checkpoint every 2 s of game time
  // The recorder of the running game (crash and log handlers read it).
  static std::atomic<ReplayRecorder*> instance;

  // Begins a session: into `file` when given, else a new session file in
  // `folder` (the oldest beyond kKeptSessions are deleted). The header is
  // taken now (store snapshot, device, SDK); the file is made by the worker.
  // Web: kept in memory only (ReplayText).
  ReplayRecorder(ReplayHeader header, std::string file, std::string folder);
  ~ReplayRecorder() override;
  ReplayRecorder(const ReplayRecorder&) = delete;
  ReplayRecorder& operator=(const ReplayRecorder&) = delete;

  // Game thread: what happened before the next step (step = frameCount + 1).
  void Line(std::string_view text);
  void Size(int width, int height);
  void Reload();
  void Visibility(bool hidden);
  void MonitorFrame(float seconds);
  void MonitorVerdict(float fps);
  void Check(uint64_t hash);
  // The end of the run: a last checkpoint and the end record, then every
  // byte is written and the file closed (waits for the worker).
  void Finish(uint64_t finalHash);

  // sf::InputTap (inside the step that takes them).
  void Took(const sf::PointerInput& e) override;
  void TookBack() override;
  void StepEnded(bool tookEdge) override;

  // The file once it exists (empty before, and on the web).
  std::string path() const;
  // Asks the worker to write what is buffered now (any thread).
  void RequestFlush();
  // Everything recorded so far, as a file would hold it (web; tests).
  std::string ReplayText();
  // Web: moves what the ring holds into memory now and then (call once a frame).
  void Pump();
  // Async-signal-safe: writes what the ring holds and the message naming the
  // file to stderr. Used by the crash handlers.
  void CrashFlush(const char* why);

 private:
  void Put(const ReplayEvent& e);
  void Worker();
  bool Drain();  // false when the crash handler owns the file
  void OpenFile();

  ReplayHeader header_;
  std::string file_, folder_;
  std::unique_ptr<char[]> ring_;
  std::atomic<uint64_t> head_{0};     // bytes put (game thread)
  std::atomic<uint64_t> flushed_{0};  // bytes handed to the file
  std::atomic<int> owner_{0};         // 0 idle, 1 the worker writes, 2 the crash handler took over
  std::atomic<bool> overflowed_{false};
  std::atomic<int> fd_{-1};                        // a second descriptor on the file, for the crash handler
  [[maybe_unused]] char crashMessage_[1200] = {};  // desktop: written before any crash
  [[maybe_unused]] size_t crashMessageLength_ = 0;
  std::string memory_;  // web / before the file: the header and the records drained so far

  mutable std::mutex mutex_;  // guards path_, stop_, flushAsked_ with the worker
  std::condition_variable wake_;
  std::string path_;
  bool stop_ = false, flushAsked_ = false;
  [[maybe_unused]] bool namedInLog_ = false;     // the worker named the file after an error
  [[maybe_unused]] bool overflowNamed_ = false;  // and said the recording stopped
  std::atomic<bool> errorLogged_{false};
  std::thread worker_;
  struct Writer;  // the file (desktop: the change-log writer)
  std::unique_ptr<Writer> writer_;
  std::string scratch_;  // the worker's copy of the ring's bytes
};

class ReplayPlayer final : public sf::InputTap {
 public:
  // The app is built from the replay's header (GameApp does it for a run
  // config whose `replay` is set) and started.
  ReplayPlayer(GameApp& app, const Replay& replay);
  ~ReplayPlayer() override;

  // Hands the next step its records and runs it; false once the replay is
  // over (its end, its last record, or the first difference).
  bool RunStep();
  // Window play: runs the steps `seconds` of real time owe.
  void Advance(double seconds);
  bool done() const { return done_; }
  bool matched() const { return differs_.empty(); }
  int64_t steps() const;
  // "replay matches, N steps" or "replay differs at step S: …".
  std::string Verdict() const;

  void Took(const sf::PointerInput&) override {}
  void TookBack() override {}
  void StepEnded(bool tookEdge) override;

 private:
  void Apply(const ReplayEvent& e);
  void Differs(int64_t step, const std::string& what);

  GameApp& app_;
  const Replay& replay_;
  size_t next_ = 0;
  bool done_ = false;
  double owed_ = 0;  // window play: real seconds not yet stepped
  std::map<int64_t, uint64_t> quick_;
  int64_t lastMatch_ = 0;  // the last step whose fingerprint or checkpoint matched
  int64_t differsAt_ = 0;
  std::string differs_;
};

// --replay FILE [--headless] [--force] [--to-script]: the process status (0
// matches, 1 differs, 2 unreadable or refused).
struct ReplayRun {
  std::string file;
  bool headless = true;
  bool force = false;
  bool toScript = false;
  bool verbose = false;
};
int RunReplay(const ReplayRun& run);
// What --replay, --force, --to-script and --record refuse together; empty when fine.
std::string ReplayClash(const std::string& replay, bool force, bool toScript, const RunConfig& cfg);
// The run that replays it: in-memory store, the recorded device and clock.
RunConfig ReplayConfig(const Replay& replay, bool headless);

// The replay as a driver script for `slabfall --headless --fresh --script`.
std::string ReplayToScript(const Replay& replay, const std::string& source);

// Installs the fatal-signal handlers and the sanitizer death callback once
// per process; they act only while a recorder runs.
void InstallCrashReporting();

}  // namespace slabfall
