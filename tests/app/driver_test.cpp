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

namespace {

struct RunResult {
  int status = -1;
  std::string out, err;
};

// Runs slabfall with args, feeding script on stdin.
RunResult RunSlabfall(const std::string& args, const std::string& script) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("slabfall_driver_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path in = dir / "in.txt", out = dir / "out.txt", err = dir / "err.txt";
  std::ofstream(in) << script;
  std::string cmd = std::string(SLABFALL_BINARY) + " " + args + " < " + in.string() + " > " + out.string() +
                    " 2> " + err.string();
  RunResult r;
  int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  auto slurp = [](const fs::path& p) {
    std::ifstream f(p);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  r.out = slurp(out);
  r.err = slurp(err);
  fs::remove_all(dir);
  return r;
}

}  // namespace

TEST(Driver, StepsAndReportsFrameCount) {
  RunResult r = RunSlabfall("--headless --fresh --script -", "start\nstep 120\nget Time.frameCount\n");
  EXPECT_EQ(r.status, 0) << r.err;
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
  fs::path db = fs::temp_directory_path() / ("slabfall_prefs_" + std::to_string(::getpid()) + ".db");
  fs::remove(db);
  std::string args = "--headless --prefs " + db.string() + " --script -";
  RunResult w = RunSlabfall(args, "prefs set BestScore string 9000000000\nprefs set Gem int 42\n");
  ASSERT_EQ(w.status, 0) << w.err;
  RunResult r =
      RunSlabfall(args, "prefs get Gem int 0\nprefs get BestScore string 0\nprefs get Missing int 7\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Gem = 42\nBestScore = \"9000000000\"\nMissing = 7\n");
  fs::remove(db);
  fs::remove(db.string() + "-wal");
  fs::remove(db.string() + "-shm");
}

TEST(Driver, SameScriptGivesSameHash) {
  const char* script = "start\nstep 200\nhash\n";
  RunResult a = RunSlabfall("--headless --fresh --clock-seed 5 --script -", script);
  ::sleep(1);  // a second later on the wall clock: nothing may depend on it
  RunResult b = RunSlabfall("--headless --fresh --clock-seed 5 --script -", script);
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.out.size(), 17u);
}

TEST(Driver, PathsReachListsLengthsAndDottedFieldNames) {
  RunResult r = RunSlabfall(
      "--headless --fresh --script -",
      "start\nstep 30\nget LevelManager.HitValuesArray.length\nget StackManager.stackList.length\n"
      "get LevelManager.HitValuesArray[0]\nget ColorManager.CurrentColorObj.FogColor\n");
  ASSERT_EQ(r.status, 0) << r.err;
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
  fs::path db = fs::temp_directory_path() / ("slabfall_skin_" + std::to_string(::getpid()) + ".db");
  fs::remove(db);
  std::string args = "--headless --prefs " + db.string() + " --script -";
  RunResult buy = RunSlabfall(args,
                              "start\nwait 1\ncall CannonSelectionScreen.ActivateCannonSelection true\nwait 0.1\n"
                              "call CannonSelectionScreen.CenterOn 2\npress SelectBtn\npress SelectBtn\n"
                              "prefs get Gem int 0\nget TankAnimation.CurrentTank\n");
  ASSERT_EQ(buy.status, 0) << buy.err;
  EXPECT_EQ(buy.out, "Gem = 0\nTankAnimation.CurrentTank = TankAnimation/Skin_Whale.TankElement\n");
  RunResult again = RunSlabfall(args, "start\nwait 1\nget TankAnimation.CurrentTank\nprefs get Gem int 0\n");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "TankAnimation.CurrentTank = TankAnimation/Skin_Whale.TankElement\nGem = 0\n");
  fs::remove(db);
  fs::remove(db.string() + "-wal");
  fs::remove(db.string() + "-shm");
}
