// `cmake --install` of this build tree into a temporary prefix: the program,
// its content and its desktop files land in the usual places, and the
// installed program, started from elsewhere, reads the content of its own
// prefix (a label changed there shows) and plays a level. The icons and the
// manual page (made at install time) and the Debian package are
// scripts/package's to check.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using sf::testing_support::ReadBytes;

TEST(Install, TheInstalledGameReadsTheContentOfItsOwnPrefix) {
  sf::testing_support::TempDir tmp;
  const fs::path prefix = fs::path(tmp.path()) / "prefix";
  const fs::path build = fs::path(SLABFALL_BINARY).parent_path();
  const std::string install = "cmake --install " + build.string() + " --prefix " + prefix.string() +
                              " --component Unspecified > " + tmp.path() + "/install.txt 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << ReadBytes(fs::path(tmp.path()) / "install.txt");
  for (const char* file :
       {"bin/slabfall", "share/slabfall/content/scene.json",
        "share/applications/org.slabfall.Slabfall.desktop",
        "share/metainfo/org.slabfall.Slabfall.metainfo.xml",
        "share/icons/hicolor/scalable/apps/org.slabfall.Slabfall.svg", "share/doc/slabfall/copyright"})
    EXPECT_TRUE(fs::exists(prefix / file)) << file;

  const fs::path table = prefix / "share/slabfall/content/Localization/Localization_English.json";
  std::string text = ReadBytes(table);
  const std::string play = "\"value\": \"PLAY\"";
  ASSERT_NE(text.find(play), std::string::npos);
  text.replace(text.find(play), play.size(), "\"value\": \"PLAY FROM THE PREFIX\"");
  std::ofstream(table) << text;
  std::ofstream(fs::path(tmp.path()) / "label.txt") << "start\nwait 1\nget node:PlayBtn/Label.Text.text\n";
  const std::string run = "cd / && export HOME=" + tmp.path() + " XDG_DATA_HOME=" + tmp.path() + "/data && " +
                          (prefix / "bin/slabfall").string() +
                          " --headless --fresh --lang English --script " + tmp.path() + "/label.txt > " +
                          tmp.path() + "/out.txt 2>&1 && " + (prefix / "bin/slabfall").string() +
                          " --headless --autoplay 1 >> " + tmp.path() + "/out.txt 2>&1";
  const int status = std::system(run.c_str());
  const std::string out = ReadBytes(fs::path(tmp.path()) / "out.txt");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_NE(out.find("node:PlayBtn/Label.Text.text = \"PLAY FROM THE PREFIX\""), std::string::npos) << out;
  EXPECT_NE(out.find("level 1: cleared"), std::string::npos) << out;
}
