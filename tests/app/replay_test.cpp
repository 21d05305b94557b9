// Replays through the real binary: sessions recorded headless at three
// display rates and in a window replay to every checkpoint; the committed
// fixtures (a fail and a continue, a boss with the slot machine, a hidden
// window and back presses) still do; an input moved by one step is found at
// that step; a run killed mid-level leaves a replay of its play so far; a
// crash names the replay; another build is refused unless forced; a replay
// becomes a driver script that reaches the same hashes; the data folder
// keeps the last 20 sessions. And the file format itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/replay_format.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using sf::testing_support::ReadBytes;

namespace {

// Recordings are read in place from the source tree named at compile time. Tests that alter one
// write the edited text into their own temp directory, so these files stay as committed.
const fs::path kFixtures = fs::path(SLABFALL_SOURCE_DIR) / "tests/fixtures/replays";

// gtest builds a new fixture object for each test, so no test sees another's temp directory, data
// folder or captured output. Run is the usual way to the binary; tests that need a different
// environment or a process id put their own command together.
class ReplayCli : public ::testing::Test {
 protected:
  // Exit status (-signal when killed by one); stdout and stderr in out / err.
  int Run(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
    // The data home points into the temp directory, so a run that keeps its session puts it there
    // and not in the user's real folder. The arguments are pasted in unquoted: one string can
    // carry several options, but a path in it must not contain spaces.
    const std::string cmd = "XDG_DATA_HOME=" + (dir_ / "data").string() + " " + SLABFALL_BINARY + " " + args +
                            " > " + (dir_ / "out.txt").string() + " 2> " + (dir_ / "err.txt").string();
    const int raw = std::system(cmd.c_str());
    // Both streams go to fixed file names that the next run overwrites, so they are read here
    // before Run returns. A caller that passes null just skips that stream.
    if (out) *out = ReadBytes(dir_ / "out.txt");
    if (err) *err = ReadBytes(dir_ / "err.txt");
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  // Binary mode keeps line ends exactly as given. The unnamed stream is closed at the end of its
  // statement, so the text is on disk before the returned path is handed to another process.
  std::string Write(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  // "replay matches, N steps" and status 0, or a failure naming what came out.
  void ExpectMatches(const std::string& replay, const std::string& extra = "") {
    std::string out, err;
    // The extra text is joined straight onto the path, so it must bring its own leading space, as
    // in " --force".
    const int status = Run("--headless --replay " + replay + extra, &out, &err);
    EXPECT_EQ(status, 0) << out << err;
    EXPECT_TRUE(IsMatch(out)) << out << err;
  }
  static bool IsMatch(const std::string& out) {
    const std::string head = "replay matches, ", tail = " steps\n";
    // The size test comes first because the subtraction below it would wrap on a short output.
    // Head and tail are 16 and 7 characters, so at least 24 are needed, which guarantees something
    // between them. "replay matches, 12 steps\n" has 25 and leaves "12".
    if (out.size() <= head.size() + tail.size() || out.compare(0, head.size(), head) != 0 ||
        out.compare(out.size() - tail.size(), tail.size(), tail) != 0)
      return false;
    const std::string n = out.substr(head.size(), out.size() - head.size() - tail.size());
    return n.find_first_not_of("0123456789") == std::string::npos;
  }
  // Must stay declared before dir_: members are initialised in declaration order, and dir_ takes
  // its path from this one.
  sf::testing_support::TempDir tmp_;
  const fs::path dir_{tmp_.path()};
};

// A level played with a fail on the way, a back press on the menu and the
// window hidden for a moment.
const char* kSession = R"(prefs set CurrentLevel int 4
start
wait 1
call Menu.SettingsBtn
wait 0.3
back
wait 0.3
press PlayBtn
wait 2
touch down 540 1140
wait 0.8
visibility hidden
wait 0.5
visibility visible
until GameManager.canAcceptCall == false 10
touch up
wait 2.5
press CountinueBtn
wait 1
call RingsManager.ClearRings
hold 240 540 1140
wait 1
)";

// The first line of the text that has `word` as its second word ("1234 down 0 ...").
size_t LineWith(const std::string& text, const std::string& word) {
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    const size_t space = line.find(' ');
    // For "1234 down 0 ..." the first space is at 4, and five characters from 5 on must be "down
    // ". The first non-digit must also be at 4, which keeps header lines out. Because the space
    // after the word is compared too, a record with nothing after its kind, such as "12 back", is
    // not found.
    if (space != std::string::npos && space > 0 &&
        line.compare(space + 1, word.size() + 1, word + " ") == 0 &&
        line.find_first_not_of("0123456789") == space)
      return at;
    // Without this stop, a last line with no newline would set the position to npos + 1, which
    // wraps to 0, and the search would start over forever.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return std::string::npos;
}

// The text with the line at `at` replaced.
std::string ReplaceLine(std::string text, size_t at, const std::string& line) {
  // The newline is left in place, so the new line must come without one. If the old line is the
  // last and has none, everything to the end of the text is replaced.
  return text.replace(at, text.find('\n', at) - at, line);
}

// The 16-hex-digit hashes on lines that start with `prefix`.
std::vector<std::string> HexLines(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = line.substr(prefix.size());
    // Anything that is not exactly 16 lowercase hex digits is passed over. That makes an empty
    // prefix usable: it picks the bare hash lines out of a run's mixed output. The order of the
    // text is kept, so two results can be compared as lists.
    if (rest.size() == 16 && rest.find_first_not_of("0123456789abcdef") == std::string::npos)
      found.push_back(rest);
  }
  return found;
}

}  // namespace

TEST_F(ReplayCli, SessionsRecordedAtThirtySixtyAndOneFortyFourFpsReplayToEveryCheckpoint) {
  // With game steps of 1/120 s these frames owe about four steps, two steps and 0.83 of a step.
  // The last case therefore has displayed frames in which no step falls due.
  for (const char* dt : {"0.0333333", "0.0166667", "0.00694444"}) {
    SCOPED_TRACE(dt);
    const std::string script = Write("session.txt", std::string("dt ") + dt + "\n" + kSession);
    const std::string replay = (dir_ / "session.replay").string();
    ASSERT_EQ(Run("--headless --fresh --script " + script + " --record " + replay), 0);
    const std::string text = ReadBytes(replay);
    // A recording that had lost its checkpoints or inputs could still replay without a difference,
    // so the records that matter are looked for before the replay is judged.
    EXPECT_NE(text.find(" check "), std::string::npos);
    EXPECT_NE(text.find(" hidden\n"), std::string::npos);
    EXPECT_NE(text.find(" back\n"), std::string::npos);
    EXPECT_NE(text.find(" line press CountinueBtn\n"), std::string::npos);
    ExpectMatches(replay);
  }
}

TEST_F(ReplayCli, CommittedFixturesReplayToTheirCheckpoints) {
  for (const char* name : {"fail_continue", "boss_slot_machine", "hidden_back"}) {
    SCOPED_TRACE(name);
    const fs::path replay = kFixtures / (std::string(name) + ".replay");
    ASSERT_TRUE(fs::exists(replay));
    // The limit applies to each file by itself and is checked before the replay runs; going over
    // it fails the test but still lets the replay be tried.
    EXPECT_LT(fs::file_size(replay), 8192u) << "keep fixtures small";
    std::string out, err;
    const int status = Run("--headless --replay " + replay.string(), &out, &err);
    EXPECT_EQ(status, 0) << out << err
                         << "(after a meant change of content or behaviour: scripts/record-replay-fixtures)";
    EXPECT_TRUE(IsMatch(out)) << out << err;
  }
}

TEST_F(ReplayCli, AnInputMovedOneStepIsReportedAtItsStep) {
  const std::string fixture = ReadBytes(kFixtures / "fail_continue.replay");
  const size_t down = LineWith(fixture, "down");
  ASSERT_NE(down, std::string::npos);
  // stol stops at the first character that is not a digit, so it can be pointed at the start of
  // the record and yields just the step.
  const long step = std::stol(fixture.substr(down));
  const size_t space = fixture.find(' ', down);
  // Starts at the space, so a new step number put in front gives a whole record again, with finger
  // and position untouched.
  const std::string rest = fixture.substr(space, fixture.find('\n', down) - space);
  struct Case {
    long moveTo;
    long reportedAt;
  };
  // The first step that plays differently is the earlier of the old and new places. For a press
  // recorded at step 500, moving it to 501 shows at 500, where it is now missing; moving it to 499
  // shows at 499, where it comes too soon.
  for (const Case c : {Case{step + 1, step}, Case{step - 1, step - 1}}) {
    SCOPED_TRACE(c.moveTo);
    const std::string edited = ReplaceLine(fixture, down, std::to_string(c.moveTo) + rest);
    std::string out, err;
    // Status 1 stands for a replay that ran and differed. A file that is refused before it plays
    // gives 2, as the refusal test expects.
    EXPECT_EQ(Run("--headless --replay " + Write("edited.replay", edited), &out, &err), 1) << out << err;
    EXPECT_EQ(out.rfind("replay differs at step " + std::to_string(c.reportedAt) + ": ", 0), 0u) << out;
  }
  // A planted state change between checkpoints is found at the next one.
  const size_t check = LineWith(fixture, "check");
  ASSERT_NE(check, std::string::npos);
  std::string planted = fixture;
  // The planted record takes the checkpoint's own step number and goes in just before it, so the
  // steps in the file stay in order and the change is in force when the state is compared.
  planted.insert(check, std::to_string(std::stol(fixture.substr(check))) + " line set GameManager.score 7\n");
  std::string out;
  EXPECT_EQ(Run("--headless --replay " + Write("planted.replay", planted), &out), 1);
  EXPECT_NE(out.find("at the checkpoint"), std::string::npos) << out;
}

TEST_F(ReplayCli, AnotherBuildOrOtherContentIsRefusedUnlessForced) {
  const std::string fixture = ReadBytes(kFixtures / "boss_slot_machine.replay");
  struct Case {
    const char* field;
    const char* value;
    const char* says;
  };
  for (const Case c : {Case{"build", "slabfall 0.0.9 web-wasm32", "another build"},
                       Case{"content", "0123456789abcdef", "other content"}}) {
    SCOPED_TRACE(c.field);
    // The newline in the search ties the field name to the start of a line, so the same word
    // inside a value is not hit. Adding one steps over that newline to the line itself.
    const size_t at = fixture.find(std::string("\n") + c.field + " ") + 1;
    const std::string other = ReplaceLine(fixture, at, std::string(c.field) + " " + c.value);
    const std::string file = Write("other.replay", other);
    std::string out, err;
    // A refusal happens before any play: status 2, the reason and the way round it on stderr,
    // nothing on stdout. Only a header line was changed, so the same file must still match to the
    // end once forced.
    EXPECT_EQ(Run("--headless --replay " + file, &out, &err), 2);
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_NE(err.find("--force"), std::string::npos) << err;
    EXPECT_EQ(out, "");
    ExpectMatches(file, " --force");
  }
  std::string out, err;
  EXPECT_EQ(Run("--headless --replay " + Write("junk.replay", "hello\n"), &out, &err), 2);
  EXPECT_NE(err.find("line 1: not a slabfall replay"), std::string::npos) << err;
}

TEST_F(ReplayCli, AReplayBecomesADriverScriptThatReachesTheSameHashes) {
  const std::string script = Write("session.txt", kSession);
  const std::string replay = (dir_ / "session.replay").string();
  ASSERT_EQ(Run("--headless --fresh --clock-seed 5 --script " + script + " --record " + replay), 0);
  std::string converted;
  ASSERT_EQ(Run("--headless --replay " + replay + " --to-script", &converted), 0);
  // The converted script carries the recorded hashes as comment lines, which gives the expected
  // values. Running the script prints the hashes it reaches as bare lines, and both lists must
  // agree in number and order.
  const std::vector<std::string> recorded = HexLines(converted, "# recorded hash ");
  // Two empty lists would compare equal, so the conversion must first be shown to hold a fair
  // number of hashes.
  ASSERT_GT(recorded.size(), 5u);
  std::string out, err;
  ASSERT_EQ(Run("--headless --fresh --script " + Write("converted.txt", converted), &out, &err), 0) << err;
  EXPECT_EQ(HexLines(out, ""), recorded);
}

TEST_F(ReplayCli, AKilledRunLeavesAReplayOfItsPlaySoFar) {
  // The bot plays with the store on disk: the session goes to the data folder.
  const std::string cmd = "exec env XDG_DATA_HOME=" + (dir_ / "data").string() + " " + SLABFALL_BINARY +
                          " --headless --prefs " + (dir_ / "prefs.db").string() +
                          " --autoplay 40 > /dev/null";
  const fs::path folder = dir_ / "data/slabfall/replays";
  // SIGKILL cannot be caught, so whatever was already written must do as a replay. SIGSEGV can be
  // handled, which is why only that round also looks for a message on stderr.
  for (int sig : {SIGKILL, SIGSEGV}) {
    SCOPED_TRACE(sig);
    // Clears the previous round's session, or the wait below would find that file at once and
    // signal the new process too early.
    fs::remove_all(folder);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const std::string withErr = cmd + " 2> " + (dir_ / "crash.txt").string();
      // The shell runs a command that begins with exec, and env in turn replaces itself with the
      // game. The process id from fork is thus the game's own, and the signal reaches it and not a
      // shell around it.
      execl("/bin/sh", "sh", "-c", withErr.c_str(), static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit leaves without running the parent's exit handlers or
      // flushing its copied output buffers from the child.
      _exit(127);
    }
    // Mid-level: once a few checkpoints are in the file.
    std::string file;
    for (int i = 0; i < 3000 && file.empty(); ++i) {  // up to 30 s on a loaded machine
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // The folder does not exist until the game makes it, and files may change while they are
      // listed. With an error code the iterator reports this instead of throwing, and the next
      // round tries again.
      std::error_code ec;
      for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (ReadBytes(it->path()).find("2401 check") != std::string::npos) file = it->path().string();
    }
    // The signal and the wait come before the check that a file was found, so a failed search
    // leaves no game running. Waiting also makes sure that the process has ended before its files
    // are read.
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_FALSE(file.empty()) << "no session file with checkpoints appeared";
    slabfall::Replay replay;
    std::string error;
    ASSERT_TRUE(slabfall::ParseReplay(ReadBytes(file), &replay, &error)) << error;
    EXPECT_FALSE(replay.ended);
    EXPECT_GT(replay.lastStep, 2400);
    if (sig == SIGSEGV) {
      const std::string said = ReadBytes(dir_ / "crash.txt");
      EXPECT_NE(said.find("crashed (segmentation fault)"), std::string::npos) << said;
      EXPECT_NE(said.find("this play session's replay is " + file), std::string::npos) << said;
    }
    // A file that was cut off still counts as a match, with status 0, and the remark about the cut
    // goes to stderr so that stdout can be compared whole. If the last record is at step 2521,
    // stdout must say 2520 steps.
    std::string out, err;
    EXPECT_EQ(Run("--headless --replay " + file, &out, &err), 0) << out << err;
    // Up to the step before the last record's: that step's records may have
    // been cut in two.
    EXPECT_EQ(out, "replay matches, " + std::to_string(replay.lastStep - 1) + " steps\n");
    EXPECT_NE(err.find("cut off"), std::string::npos) << err;
  }
}

TEST_F(ReplayCli, AnErrorInTheLogNamesTheReplay) {
  // Content with one broken pattern file: the game logs the error and goes on.
  const fs::path content = dir_ / "content";
  // Works on a full copy because one file is about to be overwritten; the source tree's content
  // must not change.
  fs::copy(fs::path(SLABFALL_SOURCE_DIR) / "content", content, fs::copy_options::recursive);
  std::ofstream(content / "patterns/easy.json") << "{ not json";
  const std::string replay = (dir_ / "session.replay").string();
  const std::string script = Write("s.txt", "start\nwait 1\n");
  const std::string cmd = "SLABFALL_CONTENT_DIR=" + content.string() +
                          " XDG_DATA_HOME=" + (dir_ / "data").string() + " " + SLABFALL_BINARY +
                          " --headless --fresh --record " + replay + " --script " + script +
                          " > /dev/null 2> " + (dir_ / "err.txt").string();
  // Status 0 is part of what is tested: a pattern file that cannot be parsed is logged and does
  // not end the run.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string err = ReadBytes(dir_ / "err.txt");
  EXPECT_NE(err.find("an error was logged. This play session's replay is " + replay), std::string::npos)
      << err;
}

TEST_F(ReplayCli, TheDataFolderKeepsTheLastTwentySessions) {
  const fs::path folder = dir_ / "data/slabfall/replays";
  const std::string prefs = (dir_ / "prefs.db").string();
  // Two runs more than are kept, so old sessions have to be dropped. All share one store on disk,
  // so each run starts from what the one before it left.
  for (int i = 0; i < 22; ++i) ASSERT_EQ(Run("--headless --prefs " + prefs), 0);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // Directory order is unspecified. Sorting by name puts the newest session last, which relies on
  // the file names sorting in the order the sessions were made.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names.size(), 20u);
  // The newest replays: the store it starts from is the one the previous run left.
  ExpectMatches((folder / names.back()).string());
  // A --fresh run records nothing unless asked.
  ASSERT_EQ(Run("--headless --fresh"), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 20);
}

// A window that runs at whatever rate it gets under a virtual X server, with
// mouse input when xdotool is there to give it.
TEST_F(ReplayCli, ASessionRecordedInAWindowReplaysHeadless) {
  if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
  const bool mouse = std::system("command -v xdotool > /dev/null 2>&1") == 0;
  const std::string replay = (dir_ / "window.replay").string();
  const std::string play = std::string(SLABFALL_BINARY) + " --fresh --frames 1000 --record " + replay;
  // The search with --sync waits for the window to appear. A click is followed by a press that is
  // held, moved a little and released, and then Escape, which must turn up in the recording as a
  // back record.
  const std::string input =
      "sleep 2; w=$(xdotool search --sync --name '^Slabfall$' | head -1); "
      "xdotool mousemove --window $w 270 585 click 1; sleep 2.5; "
      "xdotool mousemove --window $w 270 570 mousedown 1; sleep 1; xdotool mousemove --window $w 280 580; "
      "sleep 0.5; xdotool mouseup 1; sleep 0.3; xdotool key --window $w Escape; ";
  // With mouse input the game runs in the background while the input is sent, and the final wait
  // keeps the script alive until the game has shown its 1000 frames. Otherwise the virtual screen
  // would close under it.
  const std::string inner = play + (mouse ? " & " + input + "wait" : "");
  Write("window.sh", inner + "\n");
  std::string out, err;
  const std::string cmd = "xvfb-run -a -s '-screen 0 1280x1280x24' sh " + (dir_ / "window.sh").string() +
                          " > " + (dir_ / "w.txt").string() + " 2>&1";
  // A window that cannot be opened here skips the test with the captured output as its reason; the
  // assertions below count only once a recording exists.
  if (std::system(cmd.c_str()) != 0 || !fs::exists(replay)) GTEST_SKIP() << ReadBytes(dir_ / "w.txt");
  const std::string text = ReadBytes(replay);
  EXPECT_NE(text.find("recorded-by window"), std::string::npos);
  if (mouse) {
    EXPECT_NE(text.find(" down 0 "), std::string::npos) << text;
    EXPECT_NE(text.find(" back\n"), std::string::npos);
  }
  ExpectMatches(replay);
}

// ---- the format ------------------------------------------------------------------------------

TEST(ReplayFormat, RecordsReadBackAsWritten) {
  slabfall::ReplayHeader h;
  h.build = "slabfall 0.1.0 linux-x86_64";
  h.content = "0011223344556677";
  h.commit = "abc";
  h.recordedBy = "window";
  h.clockSeed = 81234;
  h.clockStartMs = 1767268800123;
  h.language = "Japanese";
  h.width = 540;
  h.height = 1170;
  h.sdk = {"rewarded fail", "cohort B"};
  h.storeDigest = "ffffffffffffffff";
  // The entries cover the three value types, and the odd key and value hold quotes, a newline and
  // backslashes, which must be escaped to fit a format read line by line.
  h.store = {{"CurrentLevel", sf::PrefsType::Int, "7"},
             {"Odd \"key\"", sf::PrefsType::String, "two\nlines \\ and \"quotes\""},
             {"Volume", sf::PrefsType::Float, "0.1"}};
  std::string text = slabfall::FormatReplayHeader(h);
  std::vector<slabfall::ReplayEvent> events(5);
  events[0] = {.step = 12,
               .kind = slabfall::ReplayKind::kDown,
               .finger = 1,
               .x = 540.25f,
               .y = 1e-7f,
               .hash = 0,
               .text = {}};
  events[1] = {.step = 12, .kind = slabfall::ReplayKind::kQuick, .hash = 0x0123456789abcdefull, .text = {}};
  events[2] = {.step = 13, .kind = slabfall::ReplayKind::kLine, .text = "press \"Play Btn\""};
  events[3] = {.step = 14, .kind = slabfall::ReplayKind::kFrame, .x = 1.0f / 144, .text = {}};
  events[4] = {.step = 15, .kind = slabfall::ReplayKind::kEnd, .text = {}};
  for (const auto& e : events) {
    char buf[256];
    const size_t n = slabfall::FormatReplayEvent(e, buf, sizeof buf);
    // The return value is the number of characters written, and exactly that many are appended;
    // zero means that the record did not fit.
    ASSERT_GT(n, 0u);
    text.append(buf, n);
  }
  slabfall::Replay r;
  std::string error;
  ASSERT_TRUE(slabfall::ParseReplay(text, &r, &error)) << error << "\n" << text;
  EXPECT_EQ(r.header.clockStartMs, h.clockStartMs);
  EXPECT_EQ(r.header.language, "Japanese");
  EXPECT_EQ(r.header.sdk, h.sdk);
  ASSERT_EQ(r.header.store.size(), 3u);
  EXPECT_EQ(r.header.store[1].key, "Odd \"key\"");
  EXPECT_EQ(r.header.store[1].value, "two\nlines \\ and \"quotes\"");
  ASSERT_EQ(r.events.size(), 5u);
  // Compared exactly and not within a tolerance: the written text must carry enough digits to give
  // back the same float, since a rounded position could change the play. 1e-7f and 1/144 have no
  // exact short decimal form.
  EXPECT_EQ(r.events[0].x, 540.25f);
  EXPECT_EQ(r.events[0].y, 1e-7f);
  EXPECT_EQ(r.events[0].finger, 1);
  EXPECT_EQ(r.events[1].hash, 0x0123456789abcdefull);
  EXPECT_EQ(r.events[2].text, "press \"Play Btn\"");
  EXPECT_EQ(r.events[3].x, 1.0f / 144);
  EXPECT_TRUE(r.ended);
  // A record too long for its buffer is not written at all.
  char small[8];
  // The text of this record alone is 16 characters, twice the buffer. Zero instead of a shortened
  // record keeps half a line out of a replay file.
  EXPECT_EQ(slabfall::FormatReplayEvent(events[2], small, sizeof small), 0u);
}

TEST(ReplayFormat, BrokenFilesAreRefusedWithTheirLine) {
  const std::string head = "slabfall-replay 1\nbuild b\nsize 100 200\nplay\n";
  struct Case {
    std::string text;
    std::string error;  // empty: reads
  };
  const Case cases[] = {
      {"", "empty file"},
      {"<html>\n", "line 1: not a slabfall replay"},
      {"slabfall-replay 2\nplay\n", "line 1: replay format version 2"},
      {"slabfall-replay 1\nbuild b\nsize 10", "before its 'play' line"},
      {"slabfall-replay 1\nwho knows\nplay\n", "line 2: unknown header line 'who'"},
      {"slabfall-replay 1\nsize 4 4\nplay\n", "line 2: expected size W H"},
      {head + "12 jump 1 2\n", "line 5: unknown record 'jump'"},
      {head + "12 down 0 nan 3\n", "line 5: bad down record"},
      {head + "0 back\n", "line 5: expected STEP KIND"},
      {head + "12 check 12ab\n", "line 5: bad check record"},
      {head + "12 back\n13 down 0 1 2", ""},  // a torn last line (a killed run) is left out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    slabfall::Replay r;
    std::string error;
    const bool ok = slabfall::ParseReplay(c.text, &r, &error);
    if (c.error.empty()) {
      EXPECT_TRUE(ok) << error;
      // The torn case holds two records, but only the first ends in a newline, so one event is
      // left. With no end record the replay also reads as not ended.
      EXPECT_EQ(r.events.size(), 1u);
      EXPECT_FALSE(r.ended);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}
