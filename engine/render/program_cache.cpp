#include "engine/render/program_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/core/files.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/render/shaders.h"

namespace sf {

namespace {

// File layout, integers little-endian:
//   magic "SFPROG1\n" | u32 tag size, tag | u32 count |
//   count × (u64 source hash, u32 binary format, u32 size, binary) |
//   u64 FNV-1a of every byte before it.
constexpr std::string_view kMagic = "SFPROG1\n";
constexpr uint32_t kMaxTag = 4096;
constexpr uint32_t kMaxPrograms = 256;
constexpr uint32_t kMaxBinary = 16u << 20;
constexpr uint64_t kMaxCacheFileBytes = 64u << 20;  // far above any driver's binaries for our shaders

// Shifting instead of copying memory keeps the file independent of host byte order: the value
// 0x1234 in 4 bytes is written as 34 12 00 00.
[[maybe_unused]] void Put(std::string& out, uint64_t v, int bytes) {  // the page saves no cache
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Reads from the front of `in`, false when it runs out.
bool Take(std::string_view& in, int bytes, uint64_t* v) {
  if (in.size() < static_cast<size_t>(bytes)) return false;
  *v = 0;
  // The cast to unsigned char matters where char is signed: a byte of 0xff would otherwise widen
  // to all ones and overwrite the higher bytes.
  for (int i = 0; i < bytes; ++i)
    *v |= uint64_t{static_cast<unsigned char>(in[static_cast<size_t>(i)])} << (8 * i);
  in.remove_prefix(static_cast<size_t>(bytes));
  return true;
}

// The result is a view into the caller's buffer and is valid only as long as that buffer.
bool TakeBytes(std::string_view& in, uint64_t n, std::string_view* out) {
  if (in.size() < n) return false;
  *out = in.substr(0, n);
  in.remove_prefix(n);
  return true;
}

// glGetString returns null on failure, and a std::string must not be built from null.
std::string GlString(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

bool BinariesSupported() {
#ifdef __EMSCRIPTEN__
  return false;
#else
  // A driver may support the call yet offer no formats, in which case nothing could be stored.
  // Zero also stands if the query fails.
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  return formats > 0;
#endif
}

}  // namespace

// Program binaries are tied to the driver that made them, so an update that changes the version
// string invalidates the cache. Needs a current GL context.
std::string ProgramCache::CurrentDriverTag() {
  return GlString(GL_VENDOR) + "|" + GlString(GL_RENDERER) + "|" + GlString(GL_VERSION);
}

// The zero byte between the sources keeps "ab" + "c" distinct from "a" + "bc". Its length is given
// explicitly because "\0" read as a C string is empty.
uint64_t ProgramCache::SourceHash(std::string_view vs, std::string_view fs) {
  return Fnv1a(fs, Fnv1a(std::string_view("\0", 1), Fnv1a(vs)));
}

// All or nothing: any failed check leaves no entries and a reason in problem_. Empty input is a
// normal first run and sets no problem. The tag is stored before the checks because Contents
// writes it even after a refusal.
void ProgramCache::Load(std::string_view bytes, const std::string& driverTag) {
  driverTag_ = driverTag;
  entries_.clear();
  problem_.clear();
  if (bytes.empty()) return;
  auto fail = [&](const char* why) {
    entries_.clear();
    problem_ = why;
  };
  // The minimum of 16 bytes, magic plus checksum, also keeps the size subtractions below from
  // wrapping.
  if (bytes.size() < kMagic.size() + 8 || bytes.substr(0, kMagic.size()) != kMagic)
    return fail("not a program cache");
  std::string_view body = bytes.substr(0, bytes.size() - 8), tail = bytes.substr(bytes.size() - 8);
  uint64_t sum = 0;
  Take(tail, 8, &sum);
  if (sum != Fnv1a(body)) return fail("damaged (checksum mismatch)");
  body.remove_prefix(kMagic.size());
  uint64_t tagSize = 0, count = 0;
  std::string_view tag;
  if (!Take(body, 4, &tagSize) || tagSize > kMaxTag || !TakeBytes(body, tagSize, &tag))
    return fail("damaged (driver tag)");
  if (tag != driverTag) return fail("made by another GL driver or version");
  if (!Take(body, 4, &count) || count > kMaxPrograms) return fail("damaged (program count)");
  for (uint64_t i = 0; i < count; ++i) {
    Entry e;
    uint64_t format = 0, size = 0;
    std::string_view binary;
    if (!Take(body, 8, &e.hash) || !Take(body, 4, &format) || !Take(body, 4, &size) || size > kMaxBinary ||
        !TakeBytes(body, size, &binary))
      return fail("damaged (program entry)");
    e.format = static_cast<uint32_t>(format);
    e.binary = binary;
    entries_.push_back(std::move(e));
  }
  if (!body.empty()) return fail("damaged (bytes after the last program)");
}

GLuint ProgramCache::Build(const std::string& vs, const std::string& fs, const char* name,
                           std::string* error) {
  const uint64_t hash = SourceHash(vs, fs);
#ifndef __EMSCRIPTEN__
  // At most one entry is tried. If the driver refuses it, the program is deleted and control falls
  // through to compiling from source.
  for (const Entry& e : entries_) {
    if (e.hash != hash) continue;
    GLuint prog = glCreateProgram();
    glProgramBinary(prog, e.format, e.binary.data(), static_cast<GLsizei>(e.binary.size()));
    GLint ok = GL_FALSE;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    // A format the driver no longer knows raises GL_INVALID_ENUM; that is
    // the expected refusal, answered by compiling.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (ok == GL_TRUE) {
      built_.push_back({hash, prog});
      ++loaded_;
      return prog;
    }
    glDeleteProgram(prog);
    break;
  }
#endif
  GLuint prog = shaders::BuildProgram(vs, fs, name, error, /*retrievable=*/true);
  // A failed build is not recorded, so it neither reaches the saved file nor counts as a reason to
  // save.
  if (prog) {
    built_.push_back({hash, prog});
    ++compiled_;
  }
  return prog;
}

bool ProgramCache::NeedsSave() const {
  if (!BinariesSupported()) return false;
  // Besides new compiles and a refused file, a count mismatch asks for a save: with five entries
  // and four loaded, rewriting drops the unused fifth.
  return compiled_ > 0 || static_cast<size_t>(loaded_) != entries_.size() || !problem_.empty();
}

std::string ProgramCache::Contents() const {
#ifdef __EMSCRIPTEN__
  return {};
#else
  if (!BinariesSupported()) return {};
  std::string out(kMagic);
  Put(out, driverTag_.size(), 4);
  out += driverTag_;
  // Gathered apart from the header because the count, which precedes the programs, is known only
  // after the loop has skipped deleted programs and repeated hashes.
  std::string programs;
  uint32_t count = 0;
  std::vector<uint64_t> written;
  for (const Built& b : built_) {
    if (!glIsProgram(b.program) || std::find(written.begin(), written.end(), b.hash) != written.end())
      continue;
    GLint length = 0;
    glGetProgramiv(b.program, GL_PROGRAM_BINARY_LENGTH, &length);
    // One program that cannot be read back gives an empty result, not a partial cache.
    if (length <= 0 || static_cast<uint32_t>(length) > kMaxBinary) return {};
    std::string binary(static_cast<size_t>(length), '\0');
    GLsizei got = 0;
    GLenum format = 0;
    glGetProgramBinary(b.program, length, &got, &format, binary.data());
    if (got <= 0) return {};
    // The driver may write fewer bytes than it announced; the padding must not be stored.
    binary.resize(static_cast<size_t>(got));
    Put(programs, b.hash, 8);
    Put(programs, format, 4);
    Put(programs, binary.size(), 4);
    programs += binary;
    written.push_back(b.hash);
    ++count;
  }
  Put(out, count, 4);
  out += programs;
  // The checksum is computed before Put appends it, so it covers exactly the bytes before it, as
  // Load expects.
  Put(out, Fnv1a(out), 8);
  return out;
#endif
}

void LoadProgramCacheFile(ProgramCache& cache, const std::string& path) {
  // Only a regular file of a cache's size: a FIFO, a device or a huge file
  // at its name is passed over (and the cache rebuilt), never read.
  std::string bytes, error;
  const bool missing = !std::filesystem::exists(std::filesystem::symlink_status(path));
  const bool read = !missing && files::ReadRegular(path, kMaxCacheFileBytes, &bytes, &error);
  cache.Load(read ? std::string_view(bytes) : std::string_view(), ProgramCache::CurrentDriverTag());
  if (!missing && !read)
    Log::Info("Shaders: program cache '" + path + "' not used: it " + error + "; it is rebuilt");
  else if (read && !cache.problem().empty())
    Log::Info("Shaders: program cache '" + path + "' not used: " + cache.problem() + "; it is rebuilt");
}

bool WriteProgramCacheFile(const std::string& path, const std::string& bytes, std::string* error) {
  // A new file beside it, renamed over it: a crash mid-write leaves the old
  // file or none, and a link planted at any name is never written through.
  // Not synced: a cache lost to a power cut is rebuilt.
  return files::Replace(path, bytes, /*sync=*/false, error);
}

}  // namespace sf
