// The makers' tools through the real binary. The designer's loop: a headless
// editor script makes and saves a pattern, the game's loader accepts the
// file, the bot plays it with --play-pattern, and the shipped pattern files
// are unchanged. And the performance monitor under the driver's frame time.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "engine/content/json.h"
#include "tests/support/temp_dir.h"
#include "tower/pattern_loader.h"

namespace fs = std::filesystem;

namespace {

using sf::testing_support::ReadBytes;

// Runs the binary: (args, standard input, &out, &err) -> exit status.
using ToolsCliRunner = std::function<int(const std::string&, const std::string&, std::string*, std::string*)>;

class ToolsCli : public ::testing::Test {
 protected:
  ToolsCliRunner Runner() {
    return [this](const std::string& args, const std::string& script, std::string* out, std::string* err) {
      return Run(args, script, out, err);
    };
  }
  // Exit status; standard output and error in out / err.
  // args may start with VAR=value words for the environment of the run.
  int Run(const std::string& args, const std::string& script, std::string* out, std::string* err) {
    std::ofstream(dir_ / "script.txt") << script;
    std::string env, rest = args;
    while (rest.find('=') != std::string::npos && rest.find('=') < rest.find(' ') &&
           rest.rfind("--", 0) != 0) {
      env += rest.substr(0, rest.find(' ') + 1);
      rest = rest.substr(rest.find(' ') + 1);
    }
    const std::string cmd = env + std::string(SLABFALL_BINARY) + " " + rest + " < " +
                            (dir_ / "script.txt").string() + " > " + (dir_ / "out.txt").string() + " 2> " +
                            (dir_ / "err.txt").string();
    const int raw = std::system(cmd.c_str());
    *out = ReadBytes(dir_ / "out.txt");
    *err = ReadBytes(dir_ / "err.txt");
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  sf::testing_support::TempDir tmp_;
  const fs::path dir_{tmp_.path()};
};

}  // namespace

TEST_F(ToolsCli, EditorScriptSavesAPatternTheBotThenPlays) {
  std::map<std::string, std::string> shipped;
  for (const char* tier : {"easy", "medium", "hard", "expert"})
    shipped[tier] = ReadBytes(PatternFilePath(tier));
  const fs::path out = dir_ / "patterns";
  const std::string script =
      "start\n"
      "set node:RingInputField.InputField.text 2\n"
      "press GenerateRingsBtn\n"
      "call CircleGenerator_Editor.ClickCell 0 0\ncall CircleGenerator_Editor.ClickCell 0 1\n"
      "call CircleGenerator_Editor.ClickCell 0 2\ncall CircleGenerator_Editor.ClickCell 1 18\n"
      "call CircleGenerator_Editor.ClickCell 1 19\n"
      "press SaveRingsBtn\n"
      "get CircleGenerator_Editor.presetsDesignArray.length\n"
      "press RotationTabBtn\n"
      // Pattern numbers: the shipped ones first, then the save.
      "set node:RotLoadPatternInput.InputField.text 45\n"
      "press RotLoadRingBtn\n"
      "set node:RotateInput_0/TierInput.InputField.text 2\n"
      "set node:RotateInput_0/DurationInput.InputField.text 300\n"
      "set node:RotateInput_1/TierInput.InputField.text 1\n"
      "set node:RotateInput_1/DurationInput.InputField.text 700\n"
      "press RotateBtn\n"
      "step 60\n"
      "press SaveToPresetBtn\n"
      "get CircleRotatetor_Editor.lastSavedPath\n";
  std::string stdoutText, stderrText;
  ASSERT_EQ(Run("--headless --editor --fresh --editor-out " + out.string() + " --script -", script,
                &stdoutText, &stderrText),
            0)
      << stderrText;
  EXPECT_NE(stdoutText.find("presetsDesignArray.length = 46"), std::string::npos) << stdoutText;
  const fs::path saved = out / "Double_1.json";
  EXPECT_NE(stdoutText.find(saved.string()), std::string::npos) << stdoutText;
  EXPECT_TRUE(fs::exists(out / "Double_0.json"));

  std::vector<PatternSpec> specs;
  std::string error;
  ASSERT_TRUE(LoadPatternFile(saved.string(), &specs, &error)) << error;
  ASSERT_EQ(specs.size(), 1u);
  ASSERT_EQ(specs[0].RingList.size(), 2u);
  EXPECT_EQ(specs[0].RingList[0].CellsText(), "111000000000000000000000000000000000");
  EXPECT_EQ(specs[0].RingList[1].CellsText(), "000000000000000000110000000000000000");
  EXPECT_EQ(specs[0].RingList[0].rotationType, 2);
  EXPECT_EQ(specs[0].RingList[1].rotationDuration, 700);

  ASSERT_EQ(Run("--headless --fresh --clock-seed 1 --play-pattern " + saved.string() + " --autoplay 1", "",
                &stdoutText, &stderrText),
            0)
      << stdoutText << stderrText;
  EXPECT_NE(stdoutText.find("level 1: cleared"), std::string::npos) << stdoutText;
  EXPECT_NE(stdoutText.find("pattern Double_1: cleared by the bot at level 1, "), std::string::npos)
      << stdoutText;

  for (const auto& [tier, text] : shipped) EXPECT_EQ(ReadBytes(PatternFilePath(tier)), text) << tier;
}

TEST_F(ToolsCli, BadPatternFlagsExitWithAClearMessage) {
  // This is well-formed JSON, so the failure has to come from the check of the pattern's content,
  // and the message must point at the field.
  std::ofstream(dir_ / "broken.json")
      << "{\"patterns\": [{\"name\": \"X\", \"RingList\": [{\"partArray\": \"11\"}]}]}";
  struct Case {
    std::string args, message;
  };
  const Case cases[] = {
      {"--headless --fresh --play-pattern " + (dir_ / "missing.json").string() + " --autoplay 1",
       "missing.json"},
      {"--headless --fresh --play-pattern " + (dir_ / "broken.json").string() + " --autoplay 1",
       "/patterns/0/RingList/0/partArray"},
      {"--headless --fresh --play-pattern " + PatternFilePath("easy") + "#NoSuch --autoplay 1",
       "no pattern named \"NoSuch\""},
      {"--headless --editor --fresh --editor-out " + sf::ContentPath("patterns"),
       "inside the shipped content"},
      {"--headless --fresh --editor-out " + (dir_ / "x").string(), "--editor-out needs --editor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out, err;
    // Status 2 tells a refused command line or file from a normal end (0) and from a crash.
    EXPECT_EQ(Run(c.args, "", &out, &err), 2);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

TEST_F(ToolsCli, DriverFrameTimeDecidesTheQualityLevel) {
  struct Case {
    const char* dt;
    const char* quality;
  };
  // The frame times are 120, 40 and about 30 frames a second: the first must give level 2, the
  // other two level 1.
  const Case cases[] = {
      {"0.008333", "QualityControl = 2"}, {"0.025", "QualityControl = 1"}, {"0.0333", "QualityControl = 1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    std::string out, err;
    // The setting is read at 4.9 and at about 5.4 seconds. It must still be 0 at the first read
    // and hold the level at the second, so the decision has to fall between them.
    ASSERT_EQ(Run("--headless --fresh --script -",
                  std::string("dt ") + c.dt +
                      "\nstart\nwait 4.9\nprefs get QualityControl int 0\nwait 0.5\n"
                      "prefs get QualityControl int 0\n",
                  &out, &err),
              0)
        << err;
    // Compares the whole output, so one extra printed line fails the test too.
    EXPECT_EQ(out, std::string("QualityControl = 0\n") + c.quality + "\n");
  }
}

namespace {

// A player's store holding level 57 and 123 gems, made by the game itself.
void MakePlayerStore(ToolsCliRunner& run, const std::string& path) {
  std::string out, err;
  ASSERT_EQ(run("--headless --prefs " + path + " --script -",
                "prefs set CurrentLevel int 57\nprefs set Gem int 123\nquit\n", &out, &err),
            0)
      << err;
}

std::string PrefsInt(ToolsCliRunner& run, const std::string& path, const std::string& key) {
  std::string out, err;
  EXPECT_EQ(
      run("--headless --prefs " + path + " --script -", "prefs get " + key + " int -1\nquit\n", &out, &err),
      0)
      << err;
  return out;
}

}  // namespace

// The designer's tools never write the player's store: the editor's preview
// stores no level whatever store it is given, the editor's own store keeps
// its running number from run to run, and a pattern played without --fresh
// goes to that store too, with no analytics on disk.
TEST_F(ToolsCli, DesignerRunsKeepToTheirOwnStore) {
  ToolsCliRunner run = Runner();
  const std::string home = (dir_ / "home").string();
  const std::string player = home + "/slabfall/prefs.db";
  fs::create_directories(home + "/slabfall");
  MakePlayerStore(run, player);
  const std::string env = "XDG_DATA_HOME=" + home + " ";

  // --editor --prefs PLAYER.db: a preview leaves level 57 alone.
  std::string out, err;
  ASSERT_EQ(run(env + "--headless --editor --prefs " + player + " --editor-out " + (dir_ / "a").string() +
                    " --script -",
                "start\npress RotationTabBtn\nset node:RotLoadPatternInput.InputField.text 20\n"
                "press RotLoadRingBtn\nset node:RotateInput_0/TierInput.InputField.text 4\npress RotateBtn\n"
                "step 30\n",
                &out, &err),
            0)
      << err;
  EXPECT_EQ(PrefsInt(run, player, "CurrentLevel"), "CurrentLevel = 57\n");

  // The editor's own store: the running number goes on across runs.
  const std::string save =
      "start\nset node:RingInputField.InputField.text 1\npress GenerateRingsBtn\n"
      "call CircleGenerator_Editor.ClickCell 0 0\npress SaveRingsBtn\nget "
      "CircleGenerator_Editor.lastSavedPath\n";
  for (const char* folder : {"first", "second"}) {
    ASSERT_EQ(run(env + "--headless --editor --editor-out " + (dir_ / folder).string() + " --script -", save,
                  &out, &err),
              0)
        << err;
  }
  EXPECT_TRUE(fs::exists(dir_ / "first" / "Single_0.json"));
  EXPECT_TRUE(fs::exists(dir_ / "second" / "Single_1.json")) << "the number carried on: " << out;

  // A pattern played without --fresh: the designer's store moves, the player's does not,
  // and no analytics are kept (the player's runs above keep theirs beside their store).
  fs::remove(home + "/slabfall/analytics.jsonl");
  ASSERT_EQ(run(env + "--headless --clock-seed 1 --play-pattern " + PatternFilePath("easy") +
                    "#Single_1 --autoplay 1",
                "", &out, &err),
            0)
      << out << err;
  EXPECT_FALSE(fs::exists(home + "/slabfall/analytics.jsonl"));
  EXPECT_NE(out.find("pattern Single_1: cleared by the bot at level 1, 0 fails"), std::string::npos) << out;
  EXPECT_EQ(PrefsInt(run, player, "CurrentLevel"), "CurrentLevel = 57\n");
  EXPECT_EQ(PrefsInt(run, player, "Gem"), "Gem = 123\n");
  EXPECT_EQ(PrefsInt(run, home + "/slabfall/editor.db", "CurrentLevel"), "CurrentLevel = 2\n");
  // --level judges another level, in the same store.
  ASSERT_EQ(run(env + "--headless --clock-seed 1 --play-pattern " + PatternFilePath("hard") +
                    "#Double_201 --autoplay 1 --level 35",
                "", &out, &err),
            0)
      << out << err;
  EXPECT_NE(out.find("pattern Double_201 at level 35:"), std::string::npos) << out;
  EXPECT_NE(out.find("sub-level 3 of"), std::string::npos) << "past level 30, a hard slot: " << out;
  EXPECT_NE(out.find("tier 3 (hard)"), std::string::npos) << out;
  EXPECT_NE(out.find("the level composer plays every ring at tier"), std::string::npos) << out;
  EXPECT_EQ(PrefsInt(run, player, "CurrentLevel"), "CurrentLevel = 57\n");
}

// --analyse-pattern gives each sub-level's figures without playing; a
// pattern no ball can pass says so.
TEST_F(ToolsCli, AnalysisPrintsFiguresAndCallsAWallUnclearable) {
  ToolsCliRunner run = Runner();
  std::string out, err;
  ASSERT_EQ(run("--analyse-pattern " + PatternFilePath("medium") + " --level 15", "", &out, &err), 0) << err;
  EXPECT_NE(out.find("at level 15, in every sub-level:"), std::string::npos) << out;
  EXPECT_NE(out.find("exact (these draws): open lane "), std::string::npos) << out;
  EXPECT_NE(out.find("spread (the tier's motions, both directions): spread over "), std::string::npos) << out;
  std::ofstream(dir_ / "wall.json")
      << "{\"patterns\": [{\"name\": \"Wall#1\", \"RingList\": [{\"partArray\": \"" << std::string(36, '1')
      << "\", \"rotationType\": 0, \"rotationDuration\": 0}]}]}";
  ASSERT_EQ(run("--analyse-pattern " + (dir_ / "wall.json").string() + "#Wall#1", "", &out, &err), 0) << err;
  EXPECT_NE(out.find("pattern Wall#1 (1 ring)"), std::string::npos) << "a name may hold '#': " << out;
  EXPECT_NE(out.find("no open instant over 0.01 s (nothing turns): unclearable"), std::string::npos) << out;
}

// The model against the balls, through the driver: shots it calls open pass,
// shots it calls closed hit an arc.
TEST_F(ToolsCli, DriverShotsAgreeWithTheLaneModel) {
  ToolsCliRunner run = Runner();
  std::string script = "start\nwait 1\ncall Menu.PlayBtn\nwait 2\n";
  for (int i = 0; i < 4; ++i) script += "lane shoot open 30\nlane shoot closed 30\nlane shoot open 30\n";
  std::string out, err;
  ASSERT_EQ(run("--headless --fresh --clock-seed 1 --play-pattern " + PatternFilePath("hard") +
                    "#Tripple_203 --level 35 --script -",
                script, &out, &err),
            0)
      << err;
  int openPassed = 0, closedHit = 0, other = 0;
  for (size_t at = 0; (at = out.find("lane shoot: ", at)) != std::string::npos; ++at) {
    const std::string line = out.substr(at, out.find('\n', at) - at);
    if (line == "lane shoot: model open, ball passed")
      ++openPassed;
    else if (line == "lane shoot: model closed, ball hit an arc")
      ++closedHit;
    else
      ++other;
  }
  EXPECT_EQ(openPassed, 8) << out;
  EXPECT_EQ(closedHit, 4) << out;
  EXPECT_EQ(other, 0) << out;
}
