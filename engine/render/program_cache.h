// Linked GL programs kept between runs as driver binaries (glGetProgramBinary
// and glProgramBinary, core in GLES 3.0), so a start-up skips the shader
// compiler: on Mesa its first use alone costs ~8 ms, a binary loads in
// ~0.5 ms.
//
// One file holds every program, tagged with the driver (GL vendor, renderer
// and version strings); each entry carries a hash of its program's sources.
// A file that is missing, damaged (checked end to end), from another driver
// or of another layout is ignored whole, and the next Contents() holds
// everything anew; a binary the driver refuses (or a changed shader) is
// compiled instead. Contents() reads the binaries back through GL, so it runs
// on the context's thread; writing the bytes out is the caller's, off the
// frame path. WebGL has no program binaries: under Emscripten every Build
// compiles and there is never anything to save.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/gl.h"

namespace sf {

class ProgramCache {
 public:
  // The tag of the current context's driver (a context must be current).
  static std::string CurrentDriverTag();

  // Starts from a file's bytes for the driver tagged `driverTag`. Unusable
  // bytes leave the cache empty and say why in problem() (empty bytes are no
  // problem: there was no file yet).
  void Load(std::string_view bytes, const std::string& driverTag);
  const std::string& problem() const { return problem_; }

  // A linked program for these sources: the cached binary when the driver
  // takes it, else compiled (shaders::BuildProgram). 0 with *error when the
  // sources do not compile or link.
  GLuint Build(const std::string& vs, const std::string& fs, const char* name, std::string* error);

  // Programs that Build took from the cache / had to compile.
  int loaded() const { return loaded_; }
  int compiled() const { return compiled_; }
  // True when the file should be (re)written: something was compiled, or the
  // file held programs this run no longer asked for.
  bool NeedsSave() const;
  // The file's new bytes: every program Build returned, still alive, as the
  // driver gives it back. Empty when the driver gives none back.
  std::string Contents() const;

  static uint64_t SourceHash(std::string_view vs, std::string_view fs);

 private:
  struct Entry {
    uint64_t hash = 0;
    uint32_t format = 0;
    std::string binary;
  };
  struct Built {
    uint64_t hash = 0;
    GLuint program = 0;
  };
  std::string driverTag_;
  std::string problem_;
  std::vector<Entry> entries_;  // from the file
  std::vector<Built> built_;    // this run's programs
  int loaded_ = 0, compiled_ = 0;
};

// Reads the cache file at `path` for the current context's driver, logging
// (once, naming the file) why an existing file is not used.
void LoadProgramCacheFile(ProgramCache& cache, const std::string& path);
// Writes bytes to `path` through a temporary file and a rename, so a crash
// mid-write leaves the old file or none; false with *error.
bool WriteProgramCacheFile(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace sf
