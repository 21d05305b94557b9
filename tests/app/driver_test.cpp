// Runs the real binary through its script protocol.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/game_app.h"
#include "engine/store/prefs.h"
#include "tests/support/temp_dir.h"

namespace {

// Feeds short scripts to the built binary on stdin and checks what comes back as exit status,
// stdout and stderr. RunSlabfall writes the script to a file, runs the binary through the shell
// and returns the captured streams in a RunResult. Tests about persistence launch it several times
// with the same --prefs file, so the order of their runs matters; most others use --fresh. Across
// the tests, status 2 marks a refused flag or script line and status 1 a run whose settings could
// not be saved.
struct RunResult {
  int status = -1;
  std::string out, err;
};

// Runs slabfall with args, feeding script on stdin.
RunResult RunSlabfall(const std::string& args, const std::string& script) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run side by side apart. Within one process every call
  // uses this same folder, so calls must follow one another and not overlap.
  fs::path dir = fs::temp_directory_path() / ("slabfall_driver_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path in = dir / "in.txt", out = dir / "out.txt", err = dir / "err.txt";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the shell opens it for reading.
  std::ofstream(in) << script;
  std::string cmd = std::string(SLABFALL_BINARY) + " " + args + " < " + in.string() + " > " + out.string() +
                    " 2> " + err.string();
  RunResult r;
  int raw = std::system(cmd.c_str());
  // A process that did not exit normally is reported as -1, so it cannot be mistaken for one of
  // the statuses the tests expect.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  // A file that cannot be opened reads as an empty string, not as an error.
  auto slurp = [](const fs::path& p) {
    std::ifstream f(p);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  r.out = slurp(out);
  r.err = slurp(err);
  // Must come after both reads. It also leaves nothing behind for the next call, which creates the
  // folder again.
  fs::remove_all(dir);
  return r;
}

}  // namespace

TEST(Driver, StepsAndReportsFrameCount) {
  RunResult r = RunSlabfall("--headless --fresh --script -", "start\nstep 120\nget Time.frameCount\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // The count is exactly the 120 steps asked for, so start adds no frame of its own. Only get
  // prints; start and step leave stdout empty.
  EXPECT_EQ(r.out, "Time.frameCount = 120\n");
}

TEST(Driver, BadLinesExitWithStatusTwoNamingTheLine) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"start\nfrobnicate\n", "error: line 2: unknown command 'frobnicate'"},
      {"start\n# comment\n\nstep x\n", "error: line 4: bad frame count 'x'"},
      {"start\nget Nobody.field\n", "error: line 2: no Nobody in the scene"},
      {"start\nget node:NoSuchNode.position\n", "error: line 2: no node named 'NoSuchNode'"},
      {"step 3\n", "error: line 1: 'step' needs 'start' first"},
  };
  for (const Case& c : cases) {
    // The get appended to each script would print if the run went on past the bad line; its
    // absence from stdout shows that the script stopped there.
    RunResult r =
        RunSlabfall("--headless --fresh --script -", std::string(c.script) + "get Time.frameCount\n");
    EXPECT_EQ(r.status, 2) << c.script;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Time.frameCount"), std::string::npos) << "nothing after the bad line runs";
  }
}

TEST(Driver, UnknownFlagIsAnError) {
  RunResult r = RunSlabfall("--no-such-flag", "");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("unknown option '--no-such-flag'"), std::string::npos);
  RunResult help = RunSlabfall("--help", "");
  EXPECT_EQ(help.status, 0);
  for (const char* flag : {"--headless", "--script", "--prefs", "--fresh", "--lang", "--size", "--clock-seed",
                           "--autoplay", "--screenshot"})
    EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
}

TEST(Driver, PrefsPersistAcrossRunsWithTheSameFile) {
  namespace fs = std::filesystem;
  sf::testing_support::TempDir tmp;
  const fs::path db = tmp.File("prefs.db");
  std::string args = "--headless --prefs " + db.string() + " --script -";
  // 9000000000 is beyond a 32-bit int, so it is stored as a string. These scripts have no start:
  // the prefs commands work without a launched game.
  RunResult w = RunSlabfall(args, "prefs set BestScore string 9000000000\nprefs set Gem int 42\n");
  ASSERT_EQ(w.status, 0) << w.err;
  // The last word of prefs get is the default for an absent key, which is why Missing prints 7
  // while the stored keys ignore their 0.
  RunResult r =
      RunSlabfall(args, "prefs get Gem int 0\nprefs get BestScore string 0\nprefs get Missing int 7\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Gem = 42\nBestScore = \"9000000000\"\nMissing = 7\n");
}

TEST(Driver, PrefsRefusesNumbersTheSavedTypeCannotHold) {
  namespace fs = std::filesystem;
  sf::testing_support::TempDir tmp;
  const fs::path db = tmp.File("prefs.db");
  std::string args = "--headless --prefs " + db.string() + " --script -";
  // The two ends of the 32-bit range are accepted and stay in the file as the values the final
  // read must still find.
  RunResult edges = RunSlabfall(args, "prefs set Gem int 2147483647\nprefs set Lives int -2147483648\n");
  ASSERT_EQ(edges.status, 0) << edges.err;
  // Each number lies outside its type: 4294967297 is 2^32 + 1 and would wrap to 1, 2147483648 and
  // -2147483649 are one step past either end, and 1e39 exceeds the largest float, about 3.4e38.
  // The last line shows that the default given to prefs get is checked as well.
  for (const char* line :
       {"prefs set Gem int 4294967297", "prefs set Gem int 2147483648", "prefs set Gem int -2147483649",
        "prefs set Gem float 1e39", "prefs get Gem int 99999999999"}) {
    RunResult r = RunSlabfall(args, std::string(line) + "\n");
    EXPECT_EQ(r.status, 2) << line;
    EXPECT_NE(r.err.find("error: line 1: bad "), std::string::npos) << line << ": " << r.err;
  }
  // A fresh process reads the store, so this shows that none of the refused lines changed what the
  // first run saved.
  RunResult r = RunSlabfall(args, "prefs get Gem int 0\nprefs get Lives int 0\n");
  EXPECT_EQ(r.out, "Gem = 2147483647\nLives = -2147483648\n") << r.err;
}

TEST(Driver, ARunWhoseSettingsCannotBeKeptDoesNotEndWithStatusZero) {
  namespace fs = std::filesystem;
  // The parent folder is not created here, so the store file inside it cannot be opened.
  fs::path db = fs::temp_directory_path() / ("slabfall_no_dir_" + std::to_string(::getpid())) / "prefs.db";
  std::string args = "--headless --prefs " + db.string() + " --script -";
  RunResult reading = RunSlabfall(args, "prefs get Gem int 0\n");
  EXPECT_EQ(reading.status, 0) << "nothing changed, nothing lost: " << reading.err;
  RunResult writing = RunSlabfall(args, "prefs set Gem int 5\n");
  // Status 1 sets this apart from a script error, which gives 2: the line itself was accepted, but
  // its effect could not be kept.
  EXPECT_EQ(writing.status, 1);
  EXPECT_NE(writing.err.find("slabfall: settings changed in this run were not saved: " + db.string() +
                             " could not be opened"),
            std::string::npos)
      << writing.err;
}

TEST(Driver, SameScriptGivesSameHash) {
  const char* script = "start\nstep 200\nhash\n";
  RunResult a = RunSlabfall("--headless --fresh --clock-seed 5 --script -", script);
  ::sleep(1);  // a second later on the wall clock: nothing may depend on it
  RunResult b = RunSlabfall("--headless --fresh --clock-seed 5 --script -", script);
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  // Sixteen characters of hash and a newline. This also rules out two runs that agree merely
  // because both printed nothing.
  EXPECT_EQ(a.out.size(), 17u);
}

TEST(Driver, PathsReachListsLengthsAndDottedFieldNames) {
  RunResult r = RunSlabfall(
      "--headless --fresh --script -",
      "start\nstep 30\nget LevelManager.HitValuesArray.length\nget StackManager.stackList.length\n"
      "get LevelManager.HitValuesArray[0]\nget ColorManager.CurrentColorObj.FogColor\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The output has one line per get, in script order, so the four reads below must follow the
  // order of the gets above.
  std::istringstream lines(r.out);
  std::string count, slabs, hits, fog;
  std::getline(lines, count);
  std::getline(lines, slabs);
  std::getline(lines, hits);
  std::getline(lines, fog);
  EXPECT_EQ(count.rfind("LevelManager.HitValuesArray.length = ", 0), 0u);
  // The first sub-level's tower has as many slabs as its hit value.
  EXPECT_EQ(slabs.substr(slabs.find(" = ")), hits.substr(hits.find(" = ")));
  EXPECT_EQ(fog.rfind("ColorManager.CurrentColorObj.FogColor = (", 0), 0u) << fog;
}

// A skin bought and selected in the carousel is the cannon of the next run.
TEST(Driver, TheSelectedCannonSurvivesARestart) {
  namespace fs = std::filesystem;
  sf::testing_support::TempDir tmp;
  const fs::path db = tmp.File("prefs.db");
  std::string args = "--headless --prefs " + db.string() + " --script -";
  // The two presses of SelectBtn are separate steps, the first to buy the skin and the second to
  // select it. The gem count is read afterwards, once the purchase has gone through.
  RunResult buy =
      RunSlabfall(args,
                  "start\nwait 1\ncall CannonSelectionScreen.ActivateCannonSelection true\nwait 0.1\n"
                  "call CannonSelectionScreen.CenterOn 2\npress SelectBtn\npress SelectBtn\n"
                  "prefs get Gem int 0\nget TankAnimation.CurrentTank\n");
  ASSERT_EQ(buy.status, 0) << buy.err;
  EXPECT_EQ(buy.out, "Gem = 0\nTankAnimation.CurrentTank = TankAnimation/Skin_Whale.TankElement\n");
  // Nothing is selected in this script, so the cannon it prints can come only from what the first
  // run saved in the file.
  RunResult again = RunSlabfall(args, "start\nwait 1\nget TankAnimation.CurrentTank\nprefs get Gem int 0\n");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "TankAnimation.CurrentTank = TankAnimation/Skin_Whale.TankElement\nGem = 0\n");
}

// `restart` relaunches from the same store: what was saved is there, game
// time starts again, and the store file is closed and reopened.
TEST(Driver, RestartRelaunchesFromTheSavedStore) {
  // The skip press leaves a rewarded video unanswered, and restart drops it; the last line then
  // has no video to answer and ends the run with status 2. The lines before it have already
  // printed, which is why stdout is still checked in full. Gems stay at 77 even under --fresh,
  // because restart keeps the store of the run.
  RunResult fresh =
      RunSlabfall("--headless --fresh --clock-seed 1 --script -",
                  "start\nwait 1\nprefs set Gem int 77\nsdk rewarded late\npress PlayBtn\n"
                  "press SkipLevelBtn\nrestart\nget Time.frameCount\nprefs get Gem int 0\nwait 1\n"
                  "get HUD_Manager.gemText.text\nsdk rewarded answer success\n");
  EXPECT_EQ(fresh.status, 2) << "the open video was lost with the old launch";
  EXPECT_EQ(fresh.out, "Time.frameCount = 0\nGem = 77\nHUD_Manager.gemText.text = \"77\"\n");
  EXPECT_NE(fresh.err.find("no rewarded video is open"), std::string::npos) << fresh.err;

  sf::testing_support::TempDir tmp;
  const std::string args = "--headless --prefs " + tmp.File("prefs.db") + " --script -";
  // The same restart with a store on disk, where the label shows that the relaunched game read the
  // value back. The later run then checks that the file still holds it after the process has
  // ended.
  RunResult file = RunSlabfall(
      args, "start\nwait 1\nprefs set Gem int 55\nrestart\nwait 1\nget HUD_Manager.gemText.text\n");
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_EQ(file.out, "HUD_Manager.gemText.text = \"55\"\n");
  RunResult later = RunSlabfall(args, "prefs get Gem int 0\n");
  EXPECT_EQ(later.out, "Gem = 55\n");
  RunResult early = RunSlabfall("--headless --fresh --script -", "restart\n");
  EXPECT_EQ(early.status, 2);
  EXPECT_NE(early.err.find("'restart' needs 'start' first"), std::string::npos) << early.err;
}

// Values a field or parameter cannot hold stop the script with status 2
// before they reach the game.
TEST(Driver, ValuesTheTypeCannotHoldAreRejected) {
  // Some of these would turn into plausible values if they were converted blindly: 4294967297
  // would wrap to 1 in a 32-bit counter and 4294967296 to 0 in the enum.
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"set BallsManager.counter 4294967297", "does not fit BallsManager.counter"},
      {"set BallsManager.counter 1.5", "does not fit BallsManager.counter"},
      {"set BallsManager.barCounter nan", "does not fit BallsManager.barCounter"},
      {"set BallsManager.barCounter inf", "does not fit BallsManager.barCounter"},
      {"set BallsManager.barCounter 1e39", "does not fit BallsManager.barCounter"},
      {"call HUD_Manager.BallHit 1e10", "argument 1 '1e10' is not a 32-bit integer"},
      {"call HUD_Manager.BallHit nan", "argument 1 'nan' is not a 32-bit integer"},
      {"call StackManager.GenerateStack 2.5", "argument 1 '2.5' is not a 32-bit integer"},
      {"call GameManager.SetDevicePerformance -nan", "argument 1 '-nan' is not a finite float"},
      {"set Popup.popUpEnum 4294967296", "does not fit Popup.popUpEnum"},
  };
  for (const Case& c : cases) {
    RunResult r = RunSlabfall("--headless --fresh --script -",
                              std::string("start\nwait 0.3\n") + c.line + "\nget Time.frameCount\n");
    EXPECT_EQ(r.status, 2) << c.line;
    // The tested line is the third, after start and wait. The get that follows it must not run, so
    // stdout stays empty.
    EXPECT_NE(r.err.find("error: line 3: "), std::string::npos) << c.line << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.line << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.line;
  }
}

// Values that fit their field but no game state reaches: the game keeps its
// indices in range (the sanitizer build turns any slip into a failure here).
TEST(Driver, OutsideValuesThatFitTheFieldKeepTheGameInBounds) {
  const std::string play = "start\nwait 0.3\ncall GameManager.StartInput\n";
  // With the counter at -1, holding fire for 240 frames must leave it unchanged: a shot would have
  // moved the counter and indexed the list before its first element.
  RunResult negative =
      RunSlabfall("--headless --fresh --script -",
                  play + "set BallsManager.counter -1\nhold 240\nget BallsManager.counter\n");
  EXPECT_EQ(negative.status, 0) << negative.err;
  EXPECT_EQ(negative.out, "BallsManager.counter = -1\n") << "no ball is fired from before the list";

  // The lowest int has no room for a decrement. Failing and then continuing the level has to bring
  // the counter back to 0, whatever it held before.
  RunResult lowest =
      RunSlabfall("--headless --fresh --script -",
                  play +
                      "set BallsManager.counter -2147483648\nhold 240\ncall GameManager.LevelFail\n"
                      "wait 3\ncall GameManager.ContinueGame\nget BallsManager.counter\n");
  EXPECT_EQ(lowest.status, 0) << lowest.err;
  EXPECT_EQ(lowest.out, "BallsManager.counter = 0\n");

  // BallHit takes its argument off hitCount, and the result stops at the ends of the int range
  // instead of overflowing. Taking -2147483648 from a count of 0 or more passes the top and gives
  // 2147483647; -2147483647 less 2147483647 is -4294967294 and gives -2147483648.
  RunResult hits =
      RunSlabfall("--headless --fresh --script -",
                  play +
                      "call HUD_Manager.BallHit -2147483648\nget HUD_Manager.hitCount\n"
                      "set HUD_Manager.hitCount -2147483647\ncall HUD_Manager.BallHit 2147483647\n"
                      "get HUD_Manager.hitCount\n");
  EXPECT_EQ(hits.status, 0) << hits.err;
  EXPECT_EQ(hits.out, "HUD_Manager.hitCount = 2147483647\nHUD_Manager.hitCount = -2147483648\n");
}

// Content beyond what the loaders accept (a number no double holds, nesting
// far deeper than any content needs) is reported with its file and place;
// the game starts on its defaults.
TEST(Driver, OutsizedContentIsAnErrorNotAnAbort) {
  namespace fs = std::filesystem;
  struct Case {
    const char* file;
    std::string text;
    const char* message;
  };
  // The columns can be checked by hand. In the array case the 65th bracket is the first one too
  // deep. In colors.json the outer brace is level 1 and the text before the run takes 10 columns,
  // so level 65 is the 64th brace of the run, at column 74.
  const Case cases[] = {
      {"scene.json", "{\"MainCamera\": {\"fieldOfView\": 1e400}}",
       "scene.json: line 1, column 32: number 1e400 is too large"},
      {"scene.json", std::string(100000, '['), "scene.json: line 1, column 65: nested deeper than 64 levels"},
      {"colors.json", "{\"boost\": " + std::string(100000, '{'),
       "colors.json: line 1, column 74: nested deeper"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const fs::path dir = fs::temp_directory_path() / ("slabfall_content_" + std::to_string(::getpid()));
    // Clears what an interrupted run may have left, because a plain fs::copy fails on files that
    // already exist.
    fs::remove_all(dir);
    // The broken file goes into a copy of the whole content folder, so the source tree stays
    // untouched and every other file loads as usual.
    fs::copy(fs::path(SLABFALL_SOURCE_DIR) / "content", dir, fs::copy_options::recursive);
    std::ofstream(dir / c.file) << c.text;
    ::setenv("SLABFALL_CONTENT_DIR", dir.c_str(), 1);
    // The child process inherits SLABFALL_CONTENT_DIR from this one, so it must be set before the
    // launch; it is unset afterwards to keep later runs on the normal content.
    RunResult r =
        RunSlabfall("--headless --fresh --script -", "start\nwait 0.3\nlog\nget GameManager.canAcceptCall\n");
    ::unsetenv("SLABFALL_CONTENT_DIR");
    fs::remove_all(dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // The log command prints the message to stdout, so it is looked for there and again on stderr.
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    // A user who broke the file sees it without --verbose.
    EXPECT_NE(r.err.find("[error] "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("GameManager.canAcceptCall = true"), std::string::npos);
  }
}

TEST(Driver, DisplayedFramesRunFixedStepsAndAHiddenWindowStopsGameTime) {
  RunResult r = RunSlabfall("--headless --fresh --script -",
                            "start\nstep 10\nvisibility hidden\nstep 30\nwait 0.5\nget Time.frameCount\n"
                            "visibility visible\ndt 0.0333333333\nstep 3\nget Time.frameCount\n"
                            "get Time.displayedFrames\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // Frames are 1/120 s by default. While hidden, step 30 and wait 0.5 (60 frames) are displayed
  // but leave game time at 10. Three displayed frames of 1/30 s then cover 0.1 s, or 12 fixed
  // steps, which gives 22. Displayed frames add up to 10 + 30 + 60 + 3 = 103.
  EXPECT_EQ(r.out, "Time.frameCount = 10\nTime.frameCount = 22\nTime.displayedFrames = 103\n");
  r = RunSlabfall("--headless --fresh --script -", "start\nvisibility gone\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("line 2: visibility must be hidden or visible"), std::string::npos) << r.err;
}

// Analytics are kept beside the store the run uses: --prefs FILE's folder,
// else the user data folder.
TEST(Driver, AnalyticsGoBesideThePrefsFile) {
  namespace fs = std::filesystem;
  EXPECT_EQ(slabfall::AnalyticsPathFor("/data/x/p.db"), "/data/x/analytics.jsonl");
  // A bare file name has no folder part, so the result stays relative to the working directory and
  // gains no leading slash.
  EXPECT_EQ(slabfall::AnalyticsPathFor("p.db"), "analytics.jsonl");
  EXPECT_EQ(slabfall::AnalyticsPathFor(""), sf::DefaultUserDataDir() + "/analytics.jsonl");
  const fs::path dir = fs::temp_directory_path() / ("slabfall_analytics_" + std::to_string(::getpid()));
  // An analytics file left by an earlier run would satisfy the existence check below, so the
  // folder has to start out empty.
  fs::remove_all(dir);
  fs::create_directories(dir);
  RunResult r = RunSlabfall("--headless --prefs " + (dir / "p.db").string() + " --script -",
                            "start\nwait 0.5\ncall Menu.PlayBtn\nwait 0.5\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "analytics.jsonl")) << "analytics went elsewhere";
  fs::remove_all(dir);
}
