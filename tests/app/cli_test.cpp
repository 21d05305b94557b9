// The command line of the real binary: every flag it refuses, refused in the
// same words and with status 2 before anything runs, and --help ending the
// parse wherever it stands.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using sf::testing_support::ReadBytes;

// Launches the built binary once per command line and compares its exit status, stdout and stderr
// with literal expectations. RunSlabfall does the launch through the shell and hands back a
// Result; the first test walks a table of refusals, while the second takes the output of a plain
// --help as the reference for the other spellings. Launches share no capture files, since each one
// writes into its own temporary folder.
struct Result {
  int status = -1;
  std::string out, err;
};

Result RunSlabfall(const std::string& args) {
  sf::testing_support::TempDir tmp;
  const std::string out = tmp.File("out.txt"), err = tmp.File("err.txt");
  // The shell splits args, so a case can hold several flags and its own quoting: --frames ''
  // passes an empty value, not a missing one. Stdin is /dev/null, so a launch that reads it meets
  // end of file instead of waiting.
  const std::string cmd = std::string(SLABFALL_BINARY) + " " + args + " < /dev/null > " + out + " 2> " + err;
  const int raw = std::system(cmd.c_str());
  // system() returns an encoded wait status that WEXITSTATUS has to unpack; anything but a normal
  // exit becomes -1, which no test here accepts. Both files are read before tmp goes out of scope.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadBytes(out), ReadBytes(err)};
}

}  // namespace

TEST(Cli, RefusedFlagsExitWithStatusTwoAndOneMessage) {
  struct Case {
    std::string args, refusal;
  };
  // Order matters in some rows: --bogus --help is refused because the parse meets the unknown flag
  // first, the reverse of a row in the help test below.
  std::vector<Case> cases = {
      {"--no-such-flag", "unknown option '--no-such-flag'"},
      {"-x", "unknown option '-x'"},
      {"--headless --fresh --bogus", "unknown option '--bogus'"},
      {"--bogus --help", "unknown option '--bogus'"},
      {"--size 15x100", "bad --size '15x100' (expected WxH, e.g. 1080x2280)"},
      {"--size 100x8193", "bad --size '100x8193' (expected WxH, e.g. 1080x2280)"},
      {"--size 100x100x", "bad --size '100x100x' (expected WxH, e.g. 1080x2280)"},
      {"--size 100", "bad --size '100' (expected WxH, e.g. 1080x2280)"},
      // A value is taken as it stands, even one that looks like a flag.
      {"--size --help", "bad --size '--help' (expected WxH, e.g. 1080x2280)"},
      {"--clock-seed -1", "bad --clock-seed '-1'"},
      {"--clock-seed 7x", "bad --clock-seed '7x'"},
      {"--autoplay 1.5", "bad --autoplay '1.5'"},
      {"--frames ''", "bad --frames ''"},
      {"--fresh --prefs p.db", "--fresh and --prefs exclude each other"},
      {"--prefs p.db --fresh", "--fresh and --prefs exclude each other"},
      {"--editor --play-pattern p.json", "--editor and --play-pattern exclude each other"},
      {"--editor-out out", "--editor-out needs --editor"},
      {"--editor --autoplay 1", "--editor and --autoplay exclude each other (the bot plays the game)"},
      {"--headless --editor --autoplay 3 --fresh",
       "--editor and --autoplay exclude each other (the bot plays the game)"},
      {"--play-pattern p.json --autoplay 0",
       "--play-pattern with --autoplay 0 judges nothing; give the bot 1 level or more"},
      {"--level 3", "--level needs --play-pattern or --analyse-pattern"},
      {"--level 0 --play-pattern p.json", "bad --level '0' (expected a level, 1 or more)"},
      {"--analyse-levels 0", "bad --analyse-levels '0' (expected a number of levels, 1 or more)"},
      {"--analyse-pattern p.json --autoplay 1",
       "--analyse-pattern and --analyse-levels run on their own (no --editor, --play-pattern, --script, "
       "--autoplay or --prefs): they play nothing and store nothing"},
      {"--analyse-pattern p.json --analyse-levels 3",
       "--analyse-pattern and --analyse-levels exclude each other"},
      // What the refusal quotes is valid UTF-8 whatever was typed.
      {"--bad\xff", "unknown option '--bad\\xff'"},
      {"--editor --editor-out '" SLABFALL_SOURCE_DIR "/content/patterns'",
       "--editor-out '" SLABFALL_SOURCE_DIR
       "/content/patterns' is inside the shipped content; choose a folder of your own"},
  };
  // Each flag stands last on its line, so there is no following word it could take as its value.
  for (const char* flag : {"--script", "--prefs", "--lang", "--size", "--clock-seed", "--autoplay",
                           "--screenshot", "--shapes-sheet", "--test-scene", "--editor-out", "--play-pattern",
                           "--frames", "--analyse-pattern", "--analyse-levels", "--level"})
    cases.push_back({std::string("--headless ") + flag, std::string(flag) + " needs a value"});

  for (const Case& c : cases) {
    const Result r = RunSlabfall(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    // Whole-string equality, so a second message or a changed hint fails too.
    EXPECT_EQ(r.err, "slabfall: " + c.refusal + "\nTry 'slabfall --help'.\n") << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
}

TEST(Cli, HelpEndsTheParseWhereverItStands) {
  const Result help = RunSlabfall("--help");
  // Fatal on failure, because help.out is the reference for the loop below.
  ASSERT_EQ(help.status, 0);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(help.out.rfind("slabfall — hold to fire", 0), 0u) << help.out;
  for (const char* args : {"-h", "--help --bogus", "--fresh -h --size 1x1", "--headless --help --frames"}) {
    const Result r = RunSlabfall(args);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_EQ(r.out, help.out) << args;
    EXPECT_EQ(r.err, "") << args;
  }
}
