/*
 * Exercises a cache that stores linked GL program binaries in one checksummed file so a later
 * start can skip compiling shaders. Most tests follow the same path: one cache gets Load with the
 * file bytes and a driver tag, programs are built through it, and its Contents go to a fresh cache
 * whose loaded and compiled counts show where each program came from. Load comes before the first
 * Build, and Contents is taken after the last one. The fixture supplies the GL context, the driver
 * tag and the clean-up of built programs.
 */
#include "engine/render/program_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/render/shaders.h"
#include "platform/headless/headless_gl.h"
#include "tests/support/temp_dir.h"

using namespace sf;
using sf::testing_support::ReadBytes;
using sf::testing_support::TempDir;
using sf::testing_support::WriteBytes;

namespace {

const std::string kVs = R"(#version 300 es
layout(location = 0) in vec2 aPos;
uniform vec2 uOffset;
void main() { gl_Position = vec4(aPos + uOffset, 0.0, 1.0); }
)";
const std::string kFs = R"(#version 300 es
precision mediump float;
uniform vec4 uColor;
out vec4 oColor;
void main() { oColor = uColor; }
)";
// Differs from kFs only in the swizzle, so it is a different source for the cache while Linked can
// check the same two uniforms.
const std::string kFs2 = R"(#version 300 es
precision mediump float;
uniform vec4 uColor;
out vec4 oColor;
void main() { oColor = uColor.bgra; }
)";

// The file's trailing checksum, recomputed over everything before it, so a
// test can hand the cache a well-formed file with a bad binary inside.
std::string Reseal(std::string bytes) {
  // The last 8 bytes are the old checksum and are cut off first, so the input must hold at least 8
  // bytes.
  bytes.resize(bytes.size() - 8);
  uint64_t h = 1469598103934665603ull;
  // The unsigned type matters: a byte such as 0xff taken as a negative char would sign-extend and
  // flip the upper bits of h.
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  // Stored lowest byte first, whatever the byte order of the host.
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((h >> (8 * i)) & 0xff));
  return bytes;
}

// Program 0 leaves ok at GL_FALSE and returns before the uniform lookups. An inactive or unknown
// uniform has location -1, so both lookups must give 0 or more.
bool Linked(GLuint prog) {
  GLint ok = GL_FALSE;
  if (prog) glGetProgramiv(prog, GL_LINK_STATUS, &ok);
  return ok == GL_TRUE && glGetUniformLocation(prog, "uColor") >= 0 &&
         glGetUniformLocation(prog, "uOffset") >= 0;
}

class ProgramCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    gl_ = HeadlessGl::Create(8, 8, &why, 0);
    if (!gl_) GTEST_SKIP() << "no offscreen GL: " << why;
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    // GL ES 3.0 allows a driver to offer no binary formats. Nothing could be reloaded then, and
    // the loaded counts below would fail.
    if (formats == 0) GTEST_SKIP() << "this driver gives no program binaries";
    tag_ = ProgramCache::CurrentDriverTag();
  }
  void TearDown() override {
    // gl_ is a member and is destroyed after TearDown, so the context still exists while the
    // programs are deleted.
    for (GLuint p : programs_) glDeleteProgram(p);
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  GLuint Build(ProgramCache& cache, const std::string& fs = kFs) {
    std::string error;
    GLuint p = cache.Build(kVs, fs, "test", &error);
    EXPECT_NE(p, 0u) << error;
    // Recorded even when the build failed, since glDeleteProgram ignores 0.
    programs_.push_back(p);
    return p;
  }
  // The file a first run leaves: both test programs compiled.
  std::string FirstRunFile() {
    ProgramCache cache;
    // Empty bytes stand for a start without a file, so both builds below must compile.
    cache.Load({}, tag_);
    Build(cache);
    Build(cache, kFs2);
    EXPECT_EQ(cache.compiled(), 2);
    EXPECT_TRUE(cache.NeedsSave());
    return cache.Contents();
  }

  std::unique_ptr<HeadlessGl> gl_;
  std::string tag_;
  std::vector<GLuint> programs_;
};

TEST_F(ProgramCacheTest, ASavedFileGivesBackWorkingProgramsWithoutCompiling) {
  const std::string file = FirstRunFile();
  ASSERT_FALSE(file.empty());

  ProgramCache cache;
  cache.Load(file, tag_);
  EXPECT_TRUE(cache.problem().empty()) << cache.problem();
  EXPECT_TRUE(Linked(Build(cache)));
  EXPECT_TRUE(Linked(Build(cache, kFs2)));
  EXPECT_EQ(cache.loaded(), 2);
  EXPECT_EQ(cache.compiled(), 0);
  EXPECT_FALSE(cache.NeedsSave()) << "nothing new: the file stays as it is";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Whatever is wrong with the file, every program still builds (compiled),
// the cache asks to be saved, and what it saves then loads cleanly.
TEST_F(ProgramCacheTest, AnUnusableFileIsIgnoredAndRebuilt) {
  const std::string good = FirstRunFile();
  ASSERT_GT(good.size(), 64u);
  std::string flipped = good;
  // XOR with a non-zero value is certain to change the byte, whatever it was.
  flipped[good.size() / 2] ^= 0x5a;
  std::string badBinary = good;  // a binary's bytes scrambled, the file resealed
  // The range ends 100 bytes before the end, clear of the 8 checksum bytes that Reseal replaces.
  for (size_t i = good.size() - 200; i < good.size() - 100; ++i) badBinary[i] = static_cast<char>(i * 7);
  badBinary = Reseal(badBinary);

  struct Case {
    const char* what;
    std::string bytes;
    std::string tag;
    bool problem;  // the whole file is refused (else the driver refuses a binary)
  };
  // In the "cut mid-entry" case Reseal strips the eight added zeros again, so the checksum matches
  // the first half exactly and the cut has to be noticed by reading the entries.
  const std::vector<Case> cases = {
      {"not a cache", "PNG\r\n\x1a\n and more bytes of something else", tag_, true},
      {"truncated", good.substr(0, good.size() - 1), tag_, true},
      {"cut mid-entry", Reseal(good.substr(0, good.size() / 2) + std::string(8, '\0')), tag_, true},
      {"a flipped byte", flipped, tag_, true},
      {"another driver", good, tag_ + " (an update)", true},
      {"a binary the driver refuses", badBinary, tag_, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramCache cache;
    cache.Load(c.bytes, c.tag);
    // Checked before any Build: a binary the driver refuses comes to light only when its program
    // is built, so problem() is still empty in that case.
    EXPECT_EQ(!cache.problem().empty(), c.problem) << cache.problem();
    EXPECT_TRUE(Linked(Build(cache)));
    EXPECT_TRUE(Linked(Build(cache, kFs2)));
    // At least 1 rather than 2, because with one scrambled binary the other program may still
    // load.
    EXPECT_GE(cache.compiled(), 1);
    EXPECT_TRUE(cache.NeedsSave());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "a refused binary leaves no GL error behind";

    ProgramCache next;
    // Uses c.tag, not tag_: in the "another driver" case the rebuilt file carries the changed tag
    // and would be refused under the old one.
    next.Load(cache.Contents(), c.tag);
    EXPECT_TRUE(next.problem().empty()) << next.problem();
    Build(next);
    Build(next, kFs2);
    EXPECT_EQ(next.loaded(), 2);
    EXPECT_FALSE(next.NeedsSave());
  }
}

TEST_F(ProgramCacheTest, AChangedShaderIsCompiledAndTheStaleEntryDropped) {
  ProgramCache first;
  first.Load({}, tag_);
  Build(first);
  const std::string file = first.Contents();

  ProgramCache cache;
  cache.Load(file, tag_);
  EXPECT_TRUE(Linked(Build(cache, kFs2)));
  EXPECT_EQ(cache.loaded(), 0);
  EXPECT_EQ(cache.compiled(), 1);
  EXPECT_TRUE(cache.NeedsSave());

  ProgramCache next;
  // The previous run never asked for the kFs program, so its entry was not carried into Contents.
  // A caller therefore has to build all the programs it wants kept before saving.
  next.Load(cache.Contents(), tag_);
  Build(next);  // the old shader is no longer in the file
  EXPECT_EQ(next.loaded(), 0);
  EXPECT_EQ(next.compiled(), 1);
}

TEST_F(ProgramCacheTest, FilesAreReadNamedInTheLogAndReplacedWhole) {
  TempDir dir;
  const std::string path = dir.File("programs.bin");
  // Discards earlier log lines so that the checks below see only what this test causes.
  Log::Drain();
  {
    ProgramCache cache;
    LoadProgramCacheFile(cache, path);  // no file yet: quietly empty
    EXPECT_TRUE(cache.problem().empty());
    EXPECT_TRUE(Log::Drain().empty());
    Build(cache);
    std::string error;
    ASSERT_TRUE(WriteProgramCacheFile(path, cache.Contents(), &error)) << error;
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"programs.bin"}) << "no temporary file is left";
  {
    ProgramCache cache;
    LoadProgramCacheFile(cache, path);
    Build(cache);
    EXPECT_EQ(cache.loaded(), 1);
  }
  // Keeps only the first 40 bytes, so the file exists but cannot be used. Unlike a missing file,
  // this must be logged, in one line that names the path.
  WriteBytes(path, ReadBytes(path).substr(0, 40));
  {
    ProgramCache cache;
    LoadProgramCacheFile(cache, path);
    const std::vector<std::string> lines = Log::Drain();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];
    EXPECT_TRUE(Linked(Build(cache)));
  }
  std::string error;
  // Missing parent folders make the write fail instead of being created.
  EXPECT_FALSE(WriteProgramCacheFile(dir.File("no/such/folder/programs.bin"), "x", &error));
  EXPECT_NE(error.find("no/such/folder"), std::string::npos) << error;
}

// The renderer through a cache: the second start compiles nothing and still
// has every program (a renderer whose Init succeeds has them all).
TEST_F(ProgramCacheTest, TheRendererBuildsEveryProgramFromASavedCache) {
  std::string file;
  int programs = 0;
  {
    ProgramCache cache;
    cache.Load({}, tag_);
    Renderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.Init(&error, &cache)) << error;
    // The count is taken from the first run, so adding a shader to the renderer needs no change
    // here.
    programs = cache.compiled();
    EXPECT_GT(programs, 0);
    file = cache.Contents();
  }
  // Only the file bytes and the count outlive the block above, so the second renderer can get its
  // programs from nowhere but the saved contents.
  ProgramCache cache;
  cache.Load(file, tag_);
  Renderer renderer;
  std::string error;
  ASSERT_TRUE(renderer.Init(&error, &cache)) << error;
  EXPECT_EQ(cache.loaded(), programs);
  EXPECT_EQ(cache.compiled(), 0);
}

}  // namespace
