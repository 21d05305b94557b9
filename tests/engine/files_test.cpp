// Files planted where the game reads and writes its own (content, the program
// cache, analytics, the editor's patterns): FIFOs, devices, links, folders and
// huge files give a clear message and never a hang, a link followed or a read
// without bound; writes replace files through new ones, never through links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/content/json.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/render/program_cache.h"
#include "platform/services/analytics_sdk.h"
#include "platform/services/event_log.h"
#include "tests/support/temp_dir.h"

using namespace sf;
using namespace sf::testing_support;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct Planted {
  const char* name;
  std::function<void(const std::string& path)> plant;
  const char* said;  // part of the message
};

const Planted kPlanted[] = {
    {"a FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0644); }, "is a FIFO, not a file"},
    {"a link to /dev/zero", [](const std::string& p) { symlink("/dev/zero", p.c_str()); },
     "is a device, not a file"},
    {"a folder", [](const std::string& p) { fs::create_directory(p); }, "is a folder, not a file"},
    {"a file of 1 GiB (sparse)",
     [](const std::string& p) {
       WriteBytes(p, "");
       fs::resize_file(p, 1ull << 30);
     },
     "is 1073741824 bytes, more than the "},
};

TEST(Files, PlantedFilesAreRefusedAtOnceWhereverTheGameReads) {
  for (const Planted& planted : kPlanted) {
    SCOPED_TRACE(planted.name);
    TempDir dir;
    const auto start = Clock::now();

    // Content.
    const std::string content = dir.File("patterns.json");
    planted.plant(content);
    try {
      LoadJsonFile(content);
      ADD_FAILURE() << "read";
    } catch (const ContentError& e) {
      EXPECT_NE(std::string(e.what()).find(content + ": " + planted.said), std::string::npos) << e.what();
    }

    // The program cache: not used, rebuilt, said once.
    const std::string cache = dir.File("programs.bin");
    planted.plant(cache);
    Log::Drain();
    ProgramCache programs;
    LoadProgramCacheFile(programs, cache);
    std::vector<std::string> lines = Log::Drain();
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("'" + cache + "' not used: it " + planted.said), std::string::npos) << lines[0];

    // Analytics: events stay in memory, said once.
    const std::string analytics = dir.File("analytics.jsonl");
    planted.plant(analytics);
    if (std::string(planted.name).find("1 GiB") == std::string::npos) {
      ServiceEventLog log;
      LocalAnalytics sdk(log);
      Log::Drain();
      EXPECT_FALSE(sdk.SetOutputPath(analytics));
      sdk.DesignEvent("a");
      lines = Log::Drain();
      ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
      EXPECT_NE(lines[0].find(analytics), std::string::npos) << lines[0];
      EXPECT_EQ(sdk.Events().size(), 1u);
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << "nothing was read whole or waited on";
  }
}

TEST(Files, ReplacingAFileNeverWritesThroughALinkOrIntoAPlantedFile) {
  TempDir dir, elsewhere;
  const std::string victim = elsewhere.File("easy.json");
  WriteBytes(victim, "14 patterns");
  // Links at the names writers used to use for their temporary files, and
  // one at the target itself.
  const std::string target = dir.File("Double_7.json");
  for (const std::string& name : {target + ".tmp", dir.File(".Double_7.json.tmp"), target})
    ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
  std::string error;
  ASSERT_TRUE(files::Replace(target, "new pattern", /*sync=*/true, &error)) << error;
  EXPECT_EQ(ReadBytes(victim), "14 patterns");
  EXPECT_EQ(ReadBytes(target), "new pattern");
  struct stat st {};
  ASSERT_EQ(lstat(target.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link at the target was replaced, not followed";

  // Through the program cache's writer too; no temporary file is left.
  const std::string cache = dir.File("programs.bin");
  ASSERT_EQ(symlink(victim.c_str(), (cache + ".tmp").c_str()), 0);
  ASSERT_TRUE(WriteProgramCacheFile(cache, "bytes", &error)) << error;
  EXPECT_EQ(ReadBytes(victim), "14 patterns");
  EXPECT_EQ(ReadBytes(cache), "bytes");
  int names = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++names;
  EXPECT_EQ(names, 5) << "the three links at temporary names, the pattern (where the fourth was), the cache";
}

TEST(Files, AnalyticsStepsAsideAtItsBound) {
  TempDir dir;
  const std::string path = dir.File("analytics.jsonl");
  ServiceEventLog log;
  LocalAnalytics sdk(log);
  ASSERT_TRUE(sdk.SetOutputPath(path));
  const std::string name(1000, 'e');
  const uint64_t lines = 3 * LocalAnalytics::kMaxFileBytes / 1000;
  for (uint64_t i = 0; i < lines; ++i) sdk.DesignEvent(name);
  ASSERT_TRUE(sdk.SetOutputPath(""));
  EXPECT_LE(fs::file_size(path), LocalAnalytics::kMaxFileBytes);
  EXPECT_LE(fs::file_size(path + ".1"), LocalAnalytics::kMaxFileBytes);
  EXPECT_GT(fs::file_size(path + ".1"), LocalAnalytics::kMaxFileBytes * 9 / 10);
  EXPECT_FALSE(fs::exists(path + ".2"));
}

}  // namespace
