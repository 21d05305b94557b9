/*
 * Records a play session as a stream of step-numbered text records, and plays such a stream back
 * to see whether the game reaches the same state. While the game runs, records go into a byte ring
 * that a worker thread empties into a locked session file; in the browser the same thread empties
 * it into memory, and after a fatal signal the handler writes what is left. Playback feeds each
 * record to the engine just before the step it is numbered for, then compares state hashes at
 * checkpoints and fingerprints at the end of steps that took a press or release. The first
 * difference ends the run and becomes the verdict. A replay can also be printed as a driver
 * script, and the command at the end chooses between script, window and headless run.
 */
#include "app/replay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "app/build_info.h"
#include "app/driver.h"
#include "app/inspect.h"
#include "engine/core/engine.h"
#include "engine/core/frame_clock.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/store/prefs.h"
#include "platform/services/services.h"
#include "services/fps_checker.h"

#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "engine/store/change_log.h"
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
#define SLABFALL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
// Clang answers through __has_feature, which needs this nested #if: a compiler without it would
// fail to parse the call even behind a defined() test on the same line.
#define SLABFALL_SANITIZED 1
#endif
#endif
#ifdef SLABFALL_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

using namespace sf;

namespace slabfall {

// ---- fingerprint -------------------------------------------------------------------------

namespace {

// Running FNV-1a hash: each call continues from h, so the order of the calls is part of the
// result. Recorder and player must feed the same things in the same order, and a change here makes
// the fingerprints in existing recordings differ.
struct Fingerprint {
  uint64_t h = kFnv1aOffset;
  void Bytes(const void* p, size_t n) { h = Fnv1a({static_cast<const char*>(p), n}, h); }
  // With four decimals kept, 1.00004 becomes 10000 and equals 1.0, while 1.00006 becomes 10001 and
  // counts as a change.
  void F(float v) {
    // Quantised as the driver's hash is, so last-bit noise does not count.
    const long q = std::lround(static_cast<double>(v) * 1e4);
    Bytes(&q, sizeof q);
  }
  // Walks the whole subtree depth first, inactive nodes included. The child count goes in before
  // the children, so moving a node from one parent to another changes the hash even when the names
  // and transforms stay the same.
  void Node(const sf::Node* n) {
    Bytes(n->name().data(), n->name().size());
    const bool active = n->activeSelf();
    Bytes(&active, 1);
    const Vector3 p = n->localPosition(), s = n->localScale();
    const Quaternion q = n->localRotation();
    for (float v : {p.x, p.y, p.z, s.x, s.y, s.z, q.x, q.y, q.z, q.w}) F(v);
    const size_t children = n->children().size();
    Bytes(&children, sizeof children);
    for (const auto& c : n->children()) Node(c.get());
  }
};

}  // namespace

// Cheaper companion to the full StateHash: frame count, node tree, current touches and random
// sequence. It must leave the game as it found it, because it runs in the middle of both recording
// and playback.
uint64_t QuickStateHash() {
  Fingerprint f;
  Engine& e = Engine::Get();
  f.Bytes(&e.time.frameCount, sizeof e.time.frameCount);
  for (const auto& r : e.roots()) f.Node(r.get());
  for (const Touch& t : e.Module<InputModule>().touches()) {
    f.Bytes(&t.fingerId, sizeof t.fingerId);
    f.Bytes(&t.phase, sizeof t.phase);
    f.F(t.position.x);
    f.F(t.position.y);
  }
  RandomGenerator next = Random::Shared();  // a copy: where the shared sequence stands
  // Drawing from the copy shows the position of the shared sequence through its next value, while
  // the shared generator itself does not advance. Drawing from the shared one would make a
  // recorded game differ from an unrecorded one.
  const uint32_t draw = next.NextU32();
  f.Bytes(&draw, sizeof draw);
  return f.h;
}

// Tells whether a driver line is one to record as text. Of the prefs lines only set and delete
// count: "prefs set volume int 3" leaves "set volume int 3" as the rest and passes, while a bare
// "prefs" does not. A size line answers false, since Size() has a record kind of its own.
bool ReplayRecordsLine(std::string_view line) {
  const std::string_view cmd = line.substr(0, line.find(' '));
  if (cmd == "call" || cmd == "set" || cmd == "press" || cmd == "sdk") return true;
  if (cmd == "prefs") {
    // The min keeps substr in range for a line with no space: for "prefs" the start is 5, the
    // line's length, and the rest is empty instead of an exception.
    const std::string_view rest = line.substr(std::min(line.size(), cmd.size() + 1));
    return rest.substr(0, 4) == "set " || rest.substr(0, 7) == "delete ";
  }
  return false;
}

// ---- recorder ----------------------------------------------------------------------------

std::atomic<ReplayRecorder*> ReplayRecorder::instance{nullptr};

#ifndef __EMSCRIPTEN__
namespace {

// A session's file: made new (exclusively, never through a link) and locked
// while this game writes it, so the clean-up of old sessions (which takes only
// files no running game holds, as left change logs are taken) passes it by.
class SessionFile {
 public:
  // The header is written before the file is handed out, so a SessionFile that a caller holds
  // starts with a complete header. On failure the result is null and *error says why; once a
  // descriptor is open, the unique_ptr closes it.
  static std::unique_ptr<SessionFile> Create(const std::string& path, std::string_view header,
                                             std::string* error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      *error = path + ": cannot be made (" + std::strerror(errno) + ")";
      return nullptr;
    }
    ::flock(fd, LOCK_EX | LOCK_NB);
    std::unique_ptr<SessionFile> file(new SessionFile(path, fd));
    if (!file->Append(header, error)) return nullptr;
    return file;
  }
  // Closing the descriptor also lets go of the lock, so from here on the clean-up of a later
  // session may take the file.
  ~SessionFile() { ::close(fd_); }
  SessionFile(const SessionFile&) = delete;
  SessionFile& operator=(const SessionFile&) = delete;

  // write may take only part of the bytes or be interrupted by a signal, so the loop goes on with
  // the remainder until nothing is left. On false, some of the bytes may already be in the file.
  bool Append(std::string_view bytes, std::string* error) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        *error = path_ + ": cannot be written (" + std::strerror(errno) + ")";
        return false;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  const std::string& path() const { return path_; }

 private:
  SessionFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_;
};

// PREFIX-changes-<ns>-<pid>: the change logs' naming, which the clean-up lists.
std::string NewSessionName(const std::string& prefix) {
  // Nanoseconds since 1970 have 19 digits from 2001 until 2286, so sorting the names as text also
  // sorts them by time; OpenFile relies on that to drop the oldest.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return prefix + "-changes-" + std::to_string(ns) + "-" + std::to_string(::getpid());
}

}  // namespace

// Keeps the file type out of the header. It has to be complete before the recorder's destructor
// below, which destroys it.
struct ReplayRecorder::Writer {
  std::unique_ptr<SessionFile> log;
};
#else
struct ReplayRecorder::Writer {};
#endif

namespace {
// A logged error asks the running recorder to write now and names its file.
void OnErrorLogged(std::string_view) {
  if (ReplayRecorder* r = ReplayRecorder::instance.load()) r->RequestFlush();
}

// Room for one formatted record (a driver line is the longest).
constexpr size_t kMaxRecord = 1024;
}  // namespace

// The first recorder alive holds the instance slot; a later one leaves it alone. The ring and the
// scratch buffer must exist before the worker starts, which is why the thread comes last.
ReplayRecorder::ReplayRecorder(ReplayHeader header, std::string file, std::string folder)
    : header_(std::move(header)), file_(std::move(file)), folder_(std::move(folder)) {
  ring_ = std::make_unique<char[]>(kRingBytes);
  scratch_.reserve(kRingBytes);
  ReplayRecorder* none = nullptr;
  instance.compare_exchange_strong(none, this);
  Log::SetErrorHook(&OnErrorLogged);
#ifdef __EMSCRIPTEN__
  // There is no worker in the browser, so the digest is taken here and the header opens the text
  // at once. On the desktop OpenFile does this on the worker thread, and the constructor does not
  // wait for it.
  header_.content = ContentDigest();
  memory_ = FormatReplayHeader(header_);
  memory_.reserve(4 << 20);
#else
  InstallCrashReporting();
  worker_ = std::thread([this] { Worker(); });
#endif
}

// Stops and joins the worker first, since it uses the ring and the file. After Finish the thread
// is already joined and that part does nothing.
ReplayRecorder::~ReplayRecorder() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  ReplayRecorder* self = this;
  // Only the recorder that holds the slot clears it and removes the hook; on a mismatch,
  // compare_exchange leaves the other recorder in place.
  if (instance.compare_exchange_strong(self, nullptr)) Log::SetErrorHook(nullptr);
#ifndef __EMSCRIPTEN__
  if (const int fd = fd_.exchange(-1); fd >= 0) ::close(fd);
#endif
}

// Adds one record to the ring without a lock or a wait. It relies on a single producing thread:
// head_ is read, used and stored again with nothing to stop a second caller from claiming the same
// bytes. Once overflowed_ is set nothing more is accepted, so the recording is an unbroken
// beginning of the session and never has a gap in the middle.
void ReplayRecorder::Put(const ReplayEvent& e) {
  if (overflowed_.load(std::memory_order_relaxed)) return;
  char line[kMaxRecord];
  const size_t n = FormatReplayEvent(e, line, sizeof line);
  if (n == 0) return;  // a driver line too long to keep: never one the game makes
  const uint64_t head = head_.load(std::memory_order_relaxed);
  // head_ and flushed_ count bytes since the start and never wrap to the ring's size; their
  // difference is what is still unwritten. With head 5000, flushed 4000 and a record of 40, the
  // ring would hold 1040 bytes. The acquire pairs with the release in Drain, so the space is
  // reused only after it has been copied out.
  if (head + n - flushed_.load(std::memory_order_acquire) > kRingBytes) {
    // The worker has fallen a whole ring behind (a stalled disk): the
    // session ends here rather than the game waiting for it.
    overflowed_ = true;
    return;
  }
  const size_t at = static_cast<size_t>(head % kRingBytes);
  // A record may run over the end of the ring. With 10 bytes left and a record of 30, the first
  // copy takes 10 and the second puts the other 20 at the start; when it fits, the second copy has
  // length zero.
  const size_t first = std::min(n, kRingBytes - at);
  std::memcpy(ring_.get() + at, line, first);
  std::memcpy(ring_.get(), line + first, n - first);
  // Published last, with release: a reader that sees the new head also sees the bytes below it.
  head_.store(head + n, std::memory_order_release);
}

namespace {
// For things that happen between steps. They take effect before the next step, so they carry its
// number: after step 41 a line is stamped 42, and the player applies it before running step 42.
ReplayEvent At(ReplayKind kind) {
  ReplayEvent e;
  e.kind = kind;
  e.step = Engine::Get().time.frameCount + 1;
  return e;
}
}  // namespace

void ReplayRecorder::Line(std::string_view text) {
  ReplayEvent e = At(ReplayKind::kLine);
  e.text = text;  // driver and bot lines only: never a steady frame
  Put(e);
}

void ReplayRecorder::Size(int width, int height) {
  ReplayEvent e = At(ReplayKind::kSize);
  e.x = static_cast<float>(width);
  e.y = static_cast<float>(height);
  Put(e);
}

void ReplayRecorder::Reload() { Put(At(ReplayKind::kReload)); }
void ReplayRecorder::Visibility(bool hidden) { Put(At(hidden ? ReplayKind::kHidden : ReplayKind::kVisible)); }

void ReplayRecorder::MonitorFrame(float seconds) {
  ReplayEvent e = At(ReplayKind::kFrame);
  e.x = seconds;
  Put(e);
}

void ReplayRecorder::MonitorVerdict(float fps) {
  ReplayEvent e = At(ReplayKind::kFps);
  e.x = fps;
  Put(e);
}

// The hash describes the state after the steps already run, yet the record is numbered for the
// step to come. That is why the player counts a match here as one for the step before.
void ReplayRecorder::Check(uint64_t hash) {
  ReplayEvent e = At(ReplayKind::kCheck);
  e.hash = hash;
  Put(e);
}

// Ends the recording in order: last hash, end record, and only then the stop flag. The worker
// reads the flag before its drain, so the pass that sees it still writes these two records.
void ReplayRecorder::Finish(uint64_t finalHash) {
  Check(finalHash);
  Put(At(ReplayKind::kEnd));
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
#ifdef __EMSCRIPTEN__
  Drain();
#endif
}

// Called while a step is taking its input, when frameCount already names that step, so no one is
// added as in At(). A finger taken during step 42 is stamped 42 and queued again before step 42 on
// playback.
void ReplayRecorder::Took(const PointerInput& in) {
  ReplayEvent e;
  e.step = Engine::Get().time.frameCount;
  e.kind = in.kind == PointerInput::Kind::Down   ? ReplayKind::kDown
           : in.kind == PointerInput::Kind::Move ? ReplayKind::kMove
           : in.kind == PointerInput::Kind::Up   ? ReplayKind::kUp
                                                 : ReplayKind::kCancel;
  e.finger = in.fingerId;
  e.x = in.position.x;
  e.y = in.position.y;
  Put(e);
}

void ReplayRecorder::TookBack() {
  ReplayEvent e;
  e.step = Engine::Get().time.frameCount;
  e.kind = ReplayKind::kBack;
  Put(e);
}

// Walking the whole tree is kept for steps that took a finger going down or up, or a back press.
// The player uses the same condition, so a missing fingerprint is itself information.
void ReplayRecorder::StepEnded(bool tookEdge) {
  if (!tookEdge) return;
  ReplayEvent e;
  e.step = Engine::Get().time.frameCount;
  e.kind = ReplayKind::kQuick;
  e.hash = QuickStateHash();
  Put(e);
}

void ReplayRecorder::Pump() {
#ifdef __EMSCRIPTEN__
  // Empties the ring once more than an eighth is in use, which batches the copying and leaves
  // ample room before Put would give up.
  if (head_.load() - flushed_.load() > kRingBytes / 8) Drain();
#endif
}

std::string ReplayRecorder::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

// Asks for a write soon instead of doing it here. If the lock is busy, flushAsked_ stays unset and
// the worker's 250 ms timeout does the flush a little later.
void ReplayRecorder::RequestFlush() {
  errorLogged_ = true;
  {
    std::unique_lock lock(mutex_, std::try_to_lock);  // never wait here: a log line may come from anywhere
    if (lock.owns_lock()) flushAsked_ = true;
  }
  wake_.notify_all();
#ifdef __EMSCRIPTEN__
  Drain();
#endif
}

// On the desktop this is what has reached the file so far, or empty text before the file is open;
// after Finish it is the whole recording. In the browser the ring is emptied first, so the text is
// current.
std::string ReplayRecorder::ReplayText() {
#ifndef __EMSCRIPTEN__
  std::lock_guard lock(mutex_);
  if (!path_.empty()) {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  return {};
#else
  Drain();
  return memory_;
#endif
}

// Moves everything unwritten from the ring to the file or to memory. owner_ is 0 when free, 1
// during a drain and 2 once the crash path has taken over. False means the ring could not be taken
// or the write failed, and the worker ends on it.
bool ReplayRecorder::Drain() {
  int idle = 0;
  if (!owner_.compare_exchange_strong(idle, 1)) return false;
  const uint64_t head = head_.load(std::memory_order_acquire);
  const uint64_t from = flushed_.load(std::memory_order_relaxed);
  bool ok = true;
  if (head > from) {
    scratch_.clear();
    // Takes at most two pieces, up to the end of the ring and then from its start, joined so that
    // the file gets one append. The reserved size covers a full ring, so scratch_ does not grow.
    for (uint64_t p = from; p < head;) {
      const size_t at = static_cast<size_t>(p % kRingBytes);
      const size_t n = static_cast<size_t>(std::min<uint64_t>(head - p, kRingBytes - at));
      scratch_.append(ring_.get() + at, n);
      p += n;
    }
#ifndef __EMSCRIPTEN__
    std::string error;
    if (writer_ && writer_->log && !writer_->log->Append(scratch_, &error)) {
      Log::Warning("Replay: " + error + "; the recording stops here");
      overflowed_ = true;
      ok = false;
    }
#else
    memory_ += scratch_;
#endif
    // Gives the copied space back to Put, so it must come after the copy.
    flushed_.store(head, std::memory_order_release);
  }
  owner_.store(0);
  return ok;
}

#ifndef __EMSCRIPTEN__
// Runs on the worker thread. It creates the file, prepares what a crash will need and publishes
// the path last. If no file can be made, overflowed_ makes Put drop everything and the game plays
// on unrecorded.
void ReplayRecorder::OpenFile() {
  header_.content = ContentDigest();
  const std::string text = FormatReplayHeader(header_);
  std::string error, path;
  std::unique_ptr<SessionFile> log;
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!file_.empty()) {
    // Made as a change log is (staged, locked, renamed into place), then
    // given the name asked for.
    log = SessionFile::Create(file_ + ".staging-" + std::to_string(::getpid()), text, &error);
    if (log) {
      // The lock belongs to the open file, not to its name, so it survives the rename. If the
      // rename fails, the recording goes on under the staging name and that name is reported.
      fs::rename(log->path(), file_, ec);
      path = ec ? log->path() : file_;
    }
  } else {
    fs::create_directories(folder_, ec);
    const std::string prefix = folder_ + "/session";
    RemoveLeftStagingFiles(prefix);
    std::vector<std::string> old = LeftChangeLogs(prefix);  // sessions no running game holds
    std::sort(old.begin(), old.end());                      // oldest first: the names begin with the time
    // Leaves room for the session about to start. If kKeptSessions were 5 and 7 old files were
    // found, i = 0, 1 and 2 are removed; the 4 left and the new one make 5.
    for (size_t i = 0; i + kKeptSessions <= old.size(); ++i) fs::remove(old[i], ec);
    log = SessionFile::Create(NewSessionName(prefix), text, &error);
    if (log) path = log->path();
  }
  if (!log) {
    Log::Warning("Replay: this play session is not recorded: " + error);
    overflowed_ = true;
    return;
  }
  writer_ = std::make_unique<Writer>();
  writer_->log = std::move(log);
  // A second descriptor for the crash path, which cannot go through the writer. O_APPEND puts its
  // bytes after whatever the worker has written. If it cannot be opened it stays negative and
  // CrashFlush only prints.
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  // The text is formatted now because a signal handler must not call snprintf or touch a
  // std::string.
  const int n = std::snprintf(crashMessage_, sizeof crashMessage_,
                              "slabfall: this play session's replay is %s\n"
                              "slabfall: please attach it to your bug report\n",
                              path.c_str());
  // snprintf returns the length it wanted, not the length it wrote, so a long path is cut to what
  // the buffer holds without its final zero.
  crashMessageLength_ = n > 0 ? std::min(static_cast<size_t>(n), sizeof crashMessage_ - 1) : 0;
  std::lock_guard lock(mutex_);
  // A path that is not empty tells the other threads that the file exists with its header in it.
  path_ = path;
}

// Writes at least every 250 ms, sooner when asked, and once more after the stop flag. The flags
// are copied under the lock, and the work is done after it is released: path() takes the same
// mutex, which is not recursive, and the disk must not hold up Finish.
void ReplayRecorder::Worker() {
  // A fatal signal sent to the process is handled on the game's threads,
  // never this one while it holds the file.
  sigset_t fatal;
  sigemptyset(&fatal);
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaddset(&fatal, sig);
  pthread_sigmask(SIG_BLOCK, &fatal, nullptr);
  OpenFile();
  for (;;) {
    bool stop = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stop_ || flushAsked_; });
      stop = stop_;
      flushAsked_ = false;
    }
    if (writer_ && !Drain()) return;
    // Reached only for a full ring: when the file could not be opened writer_ is null, and a
    // failed write has already ended the loop above.
    if (overflowed_ && writer_ && !overflowNamed_) {
      overflowNamed_ = true;
      Log::Warning("Replay: the recording fell a whole buffer behind the game and stops here (" + path() +
                   ")");
    }
    // An error logged before the file is open keeps errorLogged_ set, so the file is named on a
    // later pass, and only once per session.
    if (errorLogged_ && !namedInLog_ && !path().empty()) {
      namedInLog_ = true;
      const std::string line = "This play session's replay is " + path() + " (attach it to a bug report)";
      Log::Info(line);
      std::fprintf(stderr, "slabfall: an error was logged. %s\n", line.c_str());
    }
    if (stop) return;
  }
}

// Runs inside a signal handler, so it keeps to atomics and direct system calls and takes no lock
// and no memory: the interrupted thread may hold either. owner_ stays 2 afterwards, so a later
// Drain is refused and the worker stops.
void ReplayRecorder::CrashFlush(const char* why) {
  // Take the file from the worker: wait a little while it finishes a write,
  // so the lines land in order; after 200 ms write anyway.
  for (int i = 0; i < 200; ++i) {
    int idle = 0;
    if (owner_.compare_exchange_strong(idle, 2)) break;
    if (idle == 2) return;  // flushed already (a second signal)
    ::poll(nullptr, 0, 1);
  }
  owner_.store(2);
  const int fd = fd_.load();
  const uint64_t head = head_.load(std::memory_order_acquire);
  // Repeats Drain's walk over the ring, but writes straight from it. A short write just moves p on
  // by what was taken; an error ends the flush, and the messages below are still printed.
  for (uint64_t p = flushed_.load(); fd >= 0 && p < head;) {
    const size_t at = static_cast<size_t>(p % kRingBytes);
    const size_t n = static_cast<size_t>(std::min<uint64_t>(head - p, kRingBytes - at));
    const ssize_t w = ::write(fd, ring_.get() + at, n);
    if (w <= 0) break;
    p += static_cast<uint64_t>(w);
  }
  (void)!::write(2, "slabfall: ", 10);
  (void)!::write(2, why, std::strlen(why));
  (void)!::write(2, "\n", 1);
  if (crashMessageLength_ > 0) (void)!::write(2, crashMessage_, crashMessageLength_);
}

namespace {
// Indexed by signal number; the five signals handled here are all below 32.
struct sigaction gPrevious[32];  // the handlers found, chained to after the flush

// Saves the recording, then puts back the handler found at the start and raises the signal again,
// so a debugger, a core dump or an earlier handler still gets its turn.
void OnFatalSignal(int sig) {
  if (ReplayRecorder* r = ReplayRecorder::instance.load()) {
    const char* why = sig == SIGABRT   ? "aborted"
                      : sig == SIGSEGV ? "crashed (segmentation fault)"
                      : sig == SIGBUS  ? "crashed (bus error)"
                      : sig == SIGFPE  ? "crashed (arithmetic fault)"
                                       : "crashed (illegal instruction)";
    r->CrashFlush(why);
  }
  sigaction(sig, &gPrevious[sig], nullptr);
  raise(sig);
}

#ifdef SLABFALL_SANITIZED
void OnSanitizerDeath() {
  if (ReplayRecorder* r = ReplayRecorder::instance.load()) r->CrashFlush("a sanitizer stopped the game");
}
#endif
}  // namespace

void InstallCrashReporting() {
  // A second installation would find OnFatalSignal itself as the previous handler and chain to it
  // for ever.
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
      struct sigaction sa {};
      sa.sa_handler = OnFatalSignal;
      sigemptyset(&sa.sa_mask);
      // SA_RESETHAND makes a second fault of the same kind inside the handler end the process
      // instead of looping. SA_NODEFER leaves the signal unblocked, so the raise takes effect at
      // once.
      sa.sa_flags = SA_RESETHAND | SA_NODEFER;
      sigaction(sig, &sa, &gPrevious[sig]);
    }
#ifdef SLABFALL_SANITIZED
    __sanitizer_set_death_callback(OnSanitizerDeath);
#endif
  });
}
#else
void ReplayRecorder::OpenFile() {}
void ReplayRecorder::Worker() {}
void ReplayRecorder::CrashFlush(const char*) {}
void InstallCrashReporting() {}
#endif

// ---- player ------------------------------------------------------------------------------

Node* PressTarget(const std::string& name) {
  // Depth-first search in hierarchy order with an explicit stack. Nodes go on in reverse, so
  // children A, B, C are pushed as C, B, A and A comes off first; with several matches the first
  // in that order wins.
  std::vector<Node*> stack;
  const auto& roots = Engine::Get().roots();
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    // Skipping the node here skips its children too, so nothing under an inactive or dying parent
    // is found.
    if (!n->activeSelf() || n->destroyQueued()) continue;
    if (n->name() == name) {
      Component* b = n->GetComponentByName("Button");
      if (!b) b = n->GetComponentByName("Toggle");
      Method click;
      // A node of the right name without a usable button does not end the search; its children and
      // later nodes are still tried.
      if (b && b->isActiveAndEnabled() && FindMethod(*b, "Click", &click)) return n;
    }
    for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) stack.push_back(it->get());
  }
  return nullptr;
}

namespace {

// PressTarget returns only nodes with a Button or a Toggle, and the same order of lookup here
// finds the component it approved, so b is not null.
bool Press(const std::string& name) {
  Node* n = PressTarget(name);
  if (!n) return false;
  Component* b = n->GetComponentByName("Button");
  if (!b) b = n->GetComponentByName("Toggle");
  return b->CallMethod("Click");
}

// Carries out a recorded driver line; false with *error when it cannot be.
bool RunLine(GameApp& app, const std::string& line, std::string* error) {
  const std::vector<std::string> t = ScriptWords(line);
  if (t.empty()) return true;
  // The text after the first word, spaces kept, so "press Play Again" looks for the node "Play
  // Again".
  const std::string rest = line.size() > t[0].size() ? line.substr(t[0].size() + 1) : "";
  if (t[0] == "call" && t.size() >= 2) {
    CallArgs args;
    for (size_t i = 2; i < t.size(); ++i) args.values.push_back(ScriptUnquote(t[i]));
    return CallOperation(t[1], args, error);
  }
  if (t[0] == "set" && t.size() >= 3) {
    std::string path;
    // The last word is the value and the words between form the path, joined by single spaces:
    // "set Main Camera/depth 5" gives the path "Main Camera/depth" and the value "5".
    for (size_t i = 1; i + 1 < t.size(); ++i) path += (i > 1 ? " " : "") + t[i];
    return SetPath(path, t.back(), error);
  }
  if (t[0] == "press" && t.size() >= 2) {
    if (Press(rest)) return true;
    *error = "no active button or switch named '" + rest + "' is shown";
    return false;
  }
  if (t[0] == "sdk" && t.size() >= 3) return Services::Configure(t[1], t[2], error);
  if (t[0] == "size" && t.size() >= 2) {
    int w = 0, h = 0;
    if (std::sscanf(t[1].c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) {
      *error = "bad size '" + t[1] + "'";
      return false;
    }
    app.engine().device.screenWidth = w;
    app.engine().device.screenHeight = h;
    return true;
  }
  if (t[0] == "prefs" && t.size() >= 3 && t[1] == "delete") {
    PlayerPrefs::DeleteKey(t[2]);
    return true;
  }
  if (t[0] == "prefs" && t.size() >= 5 && t[1] == "set") {
    const std::string value = ScriptUnquote(t[4]);
    if (t[3] == "int") {
      // strtol yields 0 for text that is not a number, so such a value is stored as 0 and not
      // reported.
      PlayerPrefs::SetInt(t[2], static_cast<int>(std::strtol(value.c_str(), nullptr, 10)));
    } else if (t[3] == "float") {
      PlayerPrefs::SetFloat(t[2], std::strtof(value.c_str(), nullptr));
    } else {
      // Every type word other than int and float lands here and is stored as a string.
      PlayerPrefs::SetString(t[2], value);
    }
    return true;
  }
  *error = "not a line a replay carries out: '" + line + "'";
  return false;
}

std::string Hex(uint64_t v) {
  // Sixteen digits and the final zero; 255 prints as 00000000000000ff.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

ReplayPlayer::ReplayPlayer(GameApp& app, const Replay& replay) : app_(app), replay_(replay) {
  // As the tap, the player hears about the end of every step, which is where fingerprints are
  // compared. The app must outlive the player, whose destructor takes the tap away again.
  app_.engine().Module<InputModule>().SetTap(this);
}

ReplayPlayer::~ReplayPlayer() { app_.engine().Module<InputModule>().SetTap(nullptr); }

int64_t ReplayPlayer::steps() const { return app_.engine().time.frameCount; }

// Keeps the first difference only, since later ones mostly follow from it, and stops the playback.
void ReplayPlayer::Differs(int64_t step, const std::string& what) {
  if (!differs_.empty()) return;
  differsAt_ = step;
  differs_ = what;
  done_ = true;
}

// Hands one record to the game. Touches and back presses are only queued, for the coming step to
// take; lines, sizes and reloads act at once, so the order of the records matters.
void ReplayPlayer::Apply(const ReplayEvent& e) {
  Engine& engine = app_.engine();
  switch (e.kind) {
    case ReplayKind::kDown:
    case ReplayKind::kMove:
    case ReplayKind::kUp:
    case ReplayKind::kCancel: {
      const PointerInput::Kind kind = e.kind == ReplayKind::kDown   ? PointerInput::Kind::Down
                                      : e.kind == ReplayKind::kMove ? PointerInput::Kind::Move
                                      : e.kind == ReplayKind::kUp   ? PointerInput::Kind::Up
                                                                    : PointerInput::Kind::Cancel;
      Input::Queue({kind, e.finger, {e.x, e.y}});
      break;
    }
    case ReplayKind::kBack:
      Input::QueueBack();
      break;
    case ReplayKind::kQuick:
      // Kept until the step has run; StepEnded then looks it up by number.
      quick_[e.step] = e.hash;
      break;
    case ReplayKind::kLine: {
      std::string error;
      if (!RunLine(app_, e.text, &error))
        Differs(e.step, "the recorded line '" + e.text + "' fails: " + error);
      break;
    }
    case ReplayKind::kSize:
      engine.device.screenWidth = static_cast<int>(e.x);
      engine.device.screenHeight = static_cast<int>(e.y);
      break;
    case ReplayKind::kReload:
      app_.ReloadScene();
      break;
    case ReplayKind::kFrame:
      // The monitor is given the recorded frame length, not the pace of the replay.
      if (FPSChecker* monitor = FPSChecker::_instance) monitor->AddFrames(1, e.x);
      break;
    case ReplayKind::kCheck: {
      const uint64_t h = StateHash();
      if (h != e.hash)
        Differs(e.step, "state hash " + Hex(h) + " at the checkpoint before step " + std::to_string(e.step) +
                            ", recorded " + Hex(e.hash));
      else
        lastMatch_ = e.step - 1;
      break;
    }
    default:  // hidden, visible, fps: what the recording saw, nothing to hand on
      break;
  }
}

// Three cases: no fingerprint and no edge is an ordinary step, passed unchecked; an edge without a
// fingerprint means the replay took input the recording did not; and with a fingerprint the states
// must agree, whether or not this run saw an edge.
void ReplayPlayer::StepEnded(bool tookEdge) {
  const int64_t step = app_.engine().time.frameCount;
  const auto it = quick_.find(step);
  if (it == quick_.end()) {
    if (tookEdge)
      Differs(step, "the step took a finger going down or up, or a back press, that the recording did not");
    return;
  }
  const uint64_t h = QuickStateHash();
  if (h != it->second)
    Differs(step, "state fingerprint " + Hex(h) + " at the end of the step, recorded " + Hex(it->second));
  else
    lastMatch_ = step;
  quick_.erase(it);
}

// Applies the records due, runs one step, and returns whether there is more to play. With
// frameCount at 9 it hands on everything up to step 10, including that step's fingerprint, and
// then runs step 10. A record that fails ends the loop before the step.
bool ReplayPlayer::RunStep() {
  if (done_) return false;
  const int64_t step = app_.engine().time.frameCount + 1;
  const auto& events = replay_.events;
  bool ending = false;
  while (next_ < events.size() && events[next_].step <= step && !done_) {
    const ReplayEvent& e = events[next_++];
    if (e.kind == ReplayKind::kEnd) ending = true;
    Apply(e);
  }
  if (done_) return false;
  // The end record, or the last record of a run cut off. A cut-off run's last
  // step is not replayed: the kill may have fallen between two of its records
  // (a finger down kept, the press it made lost), so only the steps before it
  // are known whole.
  if (ending || next_ >= events.size()) {
    done_ = true;
    return false;
  }
  app_.Frame(FrameClock::kStep);
  if (next_ >= events.size()) done_ = true;
  return !done_;
}

// Turns display time into whole steps and keeps the remainder: with 2.5 steps owed it runs two and
// carries half a step to the next call.
void ReplayPlayer::Advance(double seconds) {
  owed_ += seconds;
  int n = 0;
  while (owed_ >= FrameClock::kStep && n < FrameClock::kMaxStepsPerDisplay && RunStep()) {
    owed_ -= FrameClock::kStep;
    ++n;
  }
  if (n == FrameClock::kMaxStepsPerDisplay) owed_ = 0;  // a stall: drop its surplus, as the window does
}

// Says the replay matches as long as no difference has been found, so it is meaningful only once
// RunStep has returned false.
std::string ReplayPlayer::Verdict() const {
  if (!differs_.empty())
    return "replay differs at step " + std::to_string(differsAt_) + ": " + differs_ +
           " (the last match was at step " + std::to_string(lastMatch_) + ")";
  return "replay matches, " + std::to_string(steps()) + " steps";
}

// ---- driver script -----------------------------------------------------------------------

std::string ReplayToScript(const Replay& replay, const std::string& source) {
  // Writes the header's settings first, then "start", then the records in order with "step" lines
  // between them. What no driver line can express becomes a script comment, so the gap stays
  // visible.
  const ReplayHeader& h = replay.header;
  std::ostringstream s;
  s << "# " << source << " as a driver script: slabfall --headless --fresh --script FILE\n";
  s << "# recorded by " << h.recordedBy << ", " << h.build << ", content " << h.content << "\n";
  s << "clock " << h.clockSeed << " " << (h.clockSeedFixed ? "fixed" : FormatUtcMillis(h.clockStartMs))
    << "\n";
  s << "lang " << h.language << "\n";
  s << "size " << h.width << "x" << h.height << "\n";
  for (const std::string& sdk : h.sdk) s << "sdk " << sdk << "\n";
  for (const PrefsEntry& e : h.store) {
    // A bare value must be one word and not empty. Others are put in quotes, so a string a b
    // becomes "a b"; a string with a quote or a line break in it has no written form here and
    // becomes a comment.
    const bool plain = e.value.find_first_of(" \"\n\t") == std::string::npos && !e.value.empty();
    if (e.key.find_first_of(" \"\n\t") != std::string::npos ||
        (e.type == PrefsType::String && e.value.find_first_of("\"\n") != std::string::npos)) {
      s << "# not expressible as a driver line: store " << PrefsTypeName(e.type) << " " << QuoteText(e.key)
        << "\n";
      continue;
    }
    s << "prefs set " << e.key << " " << PrefsTypeName(e.type) << " "
      << (e.type == PrefsType::String && !plain ? "\"" + e.value + "\"" : e.value) << "\n";
  }
  s << "start\n";

  // The script's frames as the driver will run them: 1/120 s each, except
  // for the frame-rate monitor's window, whose displayed frames are played as
  // recorded (their steps may then fall a frame apart from the recording's).
  FrameClock clock;
  const float stepDt = 1.0f / 120.0f;
  float dt = stepDt;
  int64_t ran = 0;  // steps the script has run
  auto advanceTo = [&](int64_t steps) {
    // Several records of one step, or a monitor frame that ran past the target, leave nothing to
    // catch up on.
    if (steps <= ran) return;
    // A monitor frame leaves its own length set in the driver, so the normal length is put back
    // before ordinary steps.
    if (dt != stepDt) {
      dt = stepDt;
      char buf[32];
      auto r = std::to_chars(buf, buf + sizeof buf, dt);
      s << "dt " << std::string_view(buf, static_cast<size_t>(r.ptr - buf)) << "\n";
    }
    s << "step " << (steps - ran) << "\n";
    // Keeps this clock in step with the driver's, including the fraction of a step left over,
    // because the next monitor frame depends on it.
    for (int64_t i = ran; i < steps; ++i) clock.Advance(dt);
    ran = steps;
  };
  bool sawVisible = false;
  int64_t group = -1;
  for (const ReplayEvent& e : replay.events) {
    if (e.step != group) {
      group = e.step;
      sawVisible = false;
    }
    if (e.kind == ReplayKind::kFrame) {
      // The recorded frame ran the steps up to this record's; the script's
      // frame of the same length runs as many as the driver's clock owes.
      FrameClock ahead = clock;
      advanceTo(e.step - 1 - ahead.Advance(e.x));
    } else {
      // A record belongs before its step, so one stamped 60 follows 59 finished steps; from the
      // start of the script that gives "step 59".
      advanceTo(e.step - 1);
    }
    char num[64];
    switch (e.kind) {
      case ReplayKind::kDown:
      case ReplayKind::kMove:
      case ReplayKind::kUp: {
        // The touch line carries no finger number, so only finger 0 can be written.
        if (e.finger != 0) {
          s << "# finger " << e.finger << " is not expressible as a driver line\n";
          break;
        }
        // The buffer is split in two halves for x and y. to_chars gives the shortest text that
        // reads back as the same float, and adds no final zero, so the end pointer marks the
        // length.
        auto r1 = std::to_chars(num, num + 30, e.x);
        auto r2 = std::to_chars(num + 32, num + 62, e.y);
        const std::string x(num, r1.ptr), y(num + 32, r2.ptr);
        const char* what = e.kind == ReplayKind::kDown ? "down" : e.kind == ReplayKind::kMove ? "move" : "up";
        s << "touch " << what << " " << x << " " << y << "\n";
        break;
      }
      case ReplayKind::kCancel:
        // A cancel that follows a visible record of the same step gets no note of its own.
        if (!sawVisible) s << "# a cancelled touch (finger " << e.finger << ") is not expressible\n";
        break;
      case ReplayKind::kBack:
        s << "back\n";
        break;
      case ReplayKind::kLine:
        s << e.text << "\n";
        break;
      case ReplayKind::kSize:
        s << "size " << static_cast<int>(e.x) << "x" << static_cast<int>(e.y) << "\n";
        break;
      case ReplayKind::kReload:
        s << "# the window rebuilt the scene here (no driver line does)\n";
        break;
      case ReplayKind::kFrame: {
        auto r = std::to_chars(num, num + sizeof num, e.x);
        s << "dt " << std::string_view(num, static_cast<size_t>(r.ptr - num)) << "\nstep 1\n";
        dt = e.x;
        // Counts what the clock says the frame ran, which need not be one step although the script
        // line says "step 1".
        ran += clock.Advance(e.x);
        break;
      }
      case ReplayKind::kCheck:
        // The recorded hash goes out as a script comment: the script shows it but does not compare
        // it.
        s << "# recorded hash " << Hex(e.hash) << "\nhash\n";
        break;
      case ReplayKind::kHidden:
        s << "visibility hidden\n";
        break;
      case ReplayKind::kVisible:
        s << "visibility visible\n";
        sawVisible = true;
        break;
      case ReplayKind::kFps: {
        auto r = std::to_chars(num, num + sizeof num, e.x);
        s << "# the frame-rate monitor measured " << std::string_view(num, static_cast<size_t>(r.ptr - num))
          << " fps\n";
        break;
      }
      case ReplayKind::kEnd:
        // Written only when the recording has an end record; the script of a cut-off run has no
        // "quit".
        s << "quit\n";
        break;
      case ReplayKind::kQuick:
        break;
    }
  }
  return s.str();
}

// ---- the command --------------------------------------------------------------------------

namespace {
#ifndef __EMSCRIPTEN__
// Declared here for RunReplay and defined at the end, where the desktop loop's header is included.
int ReplayInWindow(const Replay& replay, const ReplayRun& run);
#endif
}  // namespace

RunConfig ReplayConfig(const Replay& replay, bool headless) {
  RunConfig cfg;
  cfg.headless = headless;
  cfg.fresh = true;
  // A pointer, not a copy: the replay must stay alive as long as the config and the app made from
  // it.
  cfg.replay = &replay;
  cfg.language = replay.header.language;
  cfg.width = replay.header.width;
  cfg.height = replay.header.height;
  cfg.clockSeedSet = replay.header.clockSeedFixed;
  cfg.clockSeed = replay.header.clockSeed;
  return cfg;
}

// Returns the complaint, or empty text when the options go together. If both --force and
// --to-script lack a replay, only --force is named.
std::string ReplayClash(const std::string& replay, bool force, bool toScript, const RunConfig& cfg) {
  if (replay.empty() && (force || toScript))
    return std::string(force ? "--force" : "--to-script") + " needs --replay";
  if (replay.empty()) return {};
  if (!cfg.recordPath.empty()) return "--replay and --record exclude each other";
  if (cfg.editor || !cfg.playPattern.empty() || !cfg.prefsPath.empty())
    return "--replay takes its store, pattern and screen from the replay";
  return {};
}

// Returns 2 when the replay cannot be used, 1 when it differs and 0 when it matches; a run in a
// window returns what the desktop loop gives.
int RunReplay(const ReplayRun& run) {
  std::ifstream in(run.file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "slabfall: cannot open replay '%s'\n", run.file.c_str());
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  Replay replay;
  std::string error;
  if (!ParseReplay(text.str(), &replay, &error)) {
    std::fprintf(stderr, "slabfall: %s: %s\n", run.file.c_str(), error.c_str());
    return 2;
  }
  // Comes before the build check, so a recording from another build can be turned into a script
  // without --force.
  if (run.toScript) {
    std::fputs(ReplayToScript(replay, run.file).c_str(), stdout);
    return 0;
  }
  const std::string build = BuildStamp(), content = ContentDigest();
  const bool otherBuild = replay.header.build != build, otherContent = replay.header.content != content;
  if (otherBuild || otherContent) {
    // When build and content both differ, only the build is named.
    const std::string what =
        otherBuild ? "another build (" + replay.header.build + "; this is " + build + ")"
                   : "other content (digest " + replay.header.content + "; this build's is " + content + ")";
    if (!run.force) {
      std::fprintf(stderr, "slabfall: %s was recorded with %s; --force plays it anyway\n", run.file.c_str(),
                   what.c_str());
      return 2;
    }
    std::fprintf(stderr, "slabfall: %s was recorded with %s; playing it anyway (--force)\n", run.file.c_str(),
                 what.c_str());
  }
#ifndef __EMSCRIPTEN__
  if (!run.headless) return ReplayInWindow(replay, run);
#endif
  RunConfig cfg = ReplayConfig(replay, true);
  cfg.verbose = run.verbose;
  // The inner block destroys the player, then the app, before the prefs store is closed below.
  bool matched = false;
  {
    GameApp app(cfg);
    app.Start();
    ReplayPlayer player(app, replay);
    while (player.RunStep()) {
    }
    std::printf("%s\n", player.Verdict().c_str());
    matched = player.matched();
  }
  PlayerPrefs::Close(&error);
  // A cut-off recording that matches as far as it goes still returns 0; this note says that it was
  // not replayed to the very end.
  if (matched && !replay.ended)
    std::fprintf(stderr,
                 "slabfall: %s has no end record (the run was cut off); it was replayed to the step before "
                 "its last record\n",
                 run.file.c_str());
  return matched ? 0 : 1;
}

}  // namespace slabfall

#ifndef __EMSCRIPTEN__
#include "app/desktop_loop.h"
namespace slabfall {
namespace {
int ReplayInWindow(const Replay& replay, const ReplayRun& run) {
  RunConfig cfg = ReplayConfig(replay, false);
  cfg.verbose = run.verbose;
  return RunDesktop(cfg);
}
}  // namespace
}  // namespace slabfall
#endif
