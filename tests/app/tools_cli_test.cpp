// The makers' tools through the real binary. The designer's loop: a headless
// editor script makes and saves a pattern, the game's loader accepts the
// file, the bot plays it with --play-pattern, and the shipped pattern files
// are unchanged. And the performance monitor under the driver's frame time.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "engine/content/json.h"
#include "tests/support/temp_dir.h"
#include "tower/pattern_loader.h"

namespace fs = std::filesystem;

namespace {

using sf::testing_support::ReadBytes;

class ToolsCli : public ::testing::Test {
 protected:
  // Exit status; standard output and error in out / err.
  int Run(const std::string& args, const std::string& script, std::string* out, std::string* err) {
    std::ofstream(dir_ / "script.txt") << script;
    const std::string cmd = std::string(SLABFALL_BINARY) + " " + args + " < " +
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
    EXPECT_EQ(Run(c.args, "", &out, &err), 2);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

TEST_F(ToolsCli, DriverFrameTimeDecidesTheQualityLevel) {
  struct Case {
    const char* dt;
    const char* quality;
  };
  const Case cases[] = {
      {"0.008333", "QualityControl = 2"}, {"0.025", "QualityControl = 1"}, {"0.0333", "QualityControl = 1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    std::string out, err;
    ASSERT_EQ(Run("--headless --fresh --script -",
                  std::string("dt ") + c.dt +
                      "\nstart\nwait 4.9\nprefs get QualityControl int 0\nwait 0.5\n"
                      "prefs get QualityControl int 0\n",
                  &out, &err),
              0)
        << err;
    EXPECT_EQ(out, std::string("QualityControl = 0\n") + c.quality + "\n");
  }
}
