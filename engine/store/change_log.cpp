/*
 * Turns setting changes into checksummed records and keeps them in a locked file beside the store
 * until they are emptied out or the file is deleted. EncodeChange builds the records that Append
 * writes; after a crash, TakeLeftChangeLogs finds the unlocked files, locks them and runs
 * DecodeChanges over their bytes. The flock carries the protocol: a held lock means a live owner,
 * and a link count of zero once locked means the file was deleted meanwhile. Deletion therefore
 * happens while the lock is still held.
 */
#ifndef __EMSCRIPTEN__

#include "engine/store/change_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace sf {

namespace {

constexpr size_t kHeaderBytes = 8;             // length, CRC
// 1 + 1 + 4 bytes. DecodeChanges stops at a shorter body, which could not even hold these fields.
constexpr size_t kBodyFixedBytes = 6;          // op, type, key length
constexpr uint32_t kMaxBodyBytes = 64u << 20;  // far above any saved value

// Entry i is the CRC remainder of byte i, worked out bit by bit: 128 shifts down to 1 in seven
// steps and the eighth gives 0xEDB88320.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

uint32_t Crc32(std::string_view bytes) {
  static constexpr std::array<uint32_t, 256> kTable = MakeCrcTable();
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = kTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Shifting keeps the file layout independent of the machine's byte order: 0x01020304 goes out as
// 04 03 02 01.
void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t GetU32(const char* p) {
  uint32_t v = 0;
  // The cast to unsigned char comes first because a negative char would sign-extend and set all
  // the higher bytes.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

// For a store named prefs.db these give prefs.db-changes- and prefs.db.new-changes-. Neither
// begins the other, so a search for logs cannot pick up a staging file.
std::string LogPrefix(const std::string& storePath) { return storePath + "-changes-"; }
std::string StagingPrefix(const std::string& storePath) { return storePath + ".new-changes-"; }

// Every file whose path starts with pathPrefix (in the store's directory).
std::vector<std::string> Candidates(const std::string& storePath, const std::string& pathPrefix) {
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  fs::path store(storePath);
  fs::path dir = store.has_parent_path() ? store.parent_path() : fs::path(".");
  std::string prefix = fs::path(pathPrefix).filename().string();
  std::error_code ec;
  // An error such as a missing directory ends the scan unreported; callers get the names collected
  // so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
      paths.push_back(it->path().string());
    }
  }
  return paths;
}

// Opens and locks a log that no live process holds; -1 when it is held or gone.
int LockLeftLog(const std::string& path) {
  // Without O_CREAT, a log deleted since the directory was listed is not brought back as an empty
  // file.
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  // LOCK_NB skips a live log instead of waiting for its owner to exit. The link count is read only
  // under the lock, since the previous holder may unlink the file between our open and our flock.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
    ::close(fd);  // held by its live writer, or already recovered and deleted
    return -1;
  }
  return fd;
}

bool ReadAll(int fd, std::string* out) {
  out->clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is left as read() set it, for the caller's message.
      return false;
    }
    out->append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

void EncodeChange(ChangeOp op, std::string_view key, const PrefsValue* value, std::string* out) {
  // The buffer may already hold earlier records, so the header position is remembered as an
  // offset, which stays valid when the string reallocates.
  size_t start = out->size();
  out->append(kHeaderBytes, '\0');  // filled in below
  out->push_back(static_cast<char>(op));
  PrefsType type = op == ChangeOp::kSet && value ? TypeOf(*value) : PrefsType::Int;
  out->push_back(static_cast<char>(op == ChangeOp::kSet ? static_cast<int>(type) : 0));
  PutU32(out, static_cast<uint32_t>(key.size()));
  out->append(key);
  if (op == ChangeOp::kSet && value) {
    if (const int* i = std::get_if<int>(value)) {
      PutU32(out, static_cast<uint32_t>(*i));
    } else if (const float* f = std::get_if<float>(value)) {
      uint32_t bits = 0;
      std::memcpy(&bits, f, sizeof bits);
      PutU32(out, bits);
    } else {
      out->append(std::get<std::string>(*value));
    }
  }
  // Setting key "ab" to an int gives a body of 6 + 2 + 4 = 12 bytes and a record of 20. Length and
  // CRC both leave the header out.
  size_t bodySize = out->size() - start - kHeaderBytes;
  std::string header;
  PutU32(&header, static_cast<uint32_t>(bodySize));
  PutU32(&header, Crc32(std::string_view(*out).substr(start + kHeaderBytes)));
  out->replace(start, kHeaderBytes, header);
}

size_t DecodeChanges(std::string_view bytes, std::vector<Change>* out) {
  size_t at = 0;
  while (bytes.size() - at >= kHeaderBytes) {
    uint32_t length = GetU32(bytes.data() + at);
    uint32_t crc = GetU32(bytes.data() + at + 4);
    // The loop condition guarantees a full header, so the subtraction cannot wrap. The length has
    // to be checked before the CRC, which would otherwise run over bytes that are not there.
    if (length < kBodyFixedBytes || length > kMaxBodyBytes || bytes.size() - at - kHeaderBytes < length)
      break;
    std::string_view body = bytes.substr(at + kHeaderBytes, length);
    if (Crc32(body) != crc) break;

    Change change;
    change.op = static_cast<ChangeOp>(static_cast<unsigned char>(body[0]));
    int type = static_cast<unsigned char>(body[1]);
    uint32_t keyLength = GetU32(body.data() + 2);
    // Compared by subtraction, because adding 6 to a huge keyLength could wrap where size_t is 32
    // bits. The body is known to have at least 6 bytes.
    if (keyLength > body.size() - kBodyFixedBytes) break;
    change.key = std::string(body.substr(kBodyFixedBytes, keyLength));
    std::string_view rest = body.substr(kBodyFixedBytes + keyLength);
    bool ok = true;
    switch (change.op) {
      case ChangeOp::kSet:
        if (type == static_cast<int>(PrefsType::Int) && rest.size() == 4) {
          change.value = static_cast<int>(GetU32(rest.data()));
        } else if (type == static_cast<int>(PrefsType::Float) && rest.size() == 4) {
          uint32_t bits = GetU32(rest.data());
          float f = 0;
          std::memcpy(&f, &bits, sizeof f);
          change.value = f;
        } else if (type == static_cast<int>(PrefsType::String)) {
          change.value = std::string(rest);
        } else {
          ok = false;
        }
        break;
      case ChangeOp::kDelete:
      case ChangeOp::kDeleteAll:
        ok = rest.empty();
        break;
      default:
        ok = false;
    }
    if (!ok) break;
    out->push_back(std::move(change));
    // Reached only for an accepted record, so the returned offset is the end of the last good one.
    at += kHeaderBytes + length;
  }
  return at;
}

std::unique_ptr<ChangeLog> ChangeLog::Create(const std::string& storePath, std::string_view records,
                                             std::string* error) {
  error->clear();
  // Made and filled under a name recovery does not look at, locked, then
  // given its real name: another process never sees it unlocked or partly
  // written.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  char stamp[32];
  // Zero padding makes the sort by name in TakeLeftChangeLogs a sort by time; unpadded, 10 would
  // come before 9.
  std::snprintf(stamp, sizeof stamp, "%020lld",
                static_cast<long long>(now.tv_sec) * 1000000000LL + static_cast<long long>(now.tv_nsec));
  std::string path = LogPrefix(storePath) + stamp + "-" + std::to_string(::getpid());
  std::string staging = StagingPrefix(storePath) + std::to_string(::getpid());
  // Another process starting at the same moment may take the staging file
  // for one left by a killed run and delete it between our open and our
  // lock; a file found unlinked once locked is made again.
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    // O_APPEND makes each write land at the current end of file. Without it, a write after Reset
    // or a cut-back would continue at the old offset and leave a gap of zeros.
    fd = ::open(staging.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
      *error = "cannot create " + staging + ": " + std::strerror(errno);
      return nullptr;
    }
    struct stat st {};
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) {
    *error = "cannot set up " + path + ": its staging file kept disappearing";
    return nullptr;
  }
  // From here the object owns the descriptor, so the failure path below cleans up through Remove.
  auto log = std::unique_ptr<ChangeLog>(new ChangeLog(staging, fd));
  // The records must be in the file before the rename makes it visible to recovery. The flock
  // belongs to the open file, not its name, and survives the rename.
  if (!log->Append(records, error) || ::rename(staging.c_str(), path.c_str()) != 0) {
    // Append has already set its own message; an empty one means the rename failed. It is built
    // before Remove, whose calls may change errno.
    if (error->empty()) *error = "cannot set up " + path + ": " + std::strerror(errno);
    log->Remove();
    return nullptr;
  }
  // Remove unlinks path_, so it must follow the file to its new name.
  log->path_ = path;
  return log;
}

// Unlinking under the lock lets a creator waiting in Create's flock see a link count of zero and
// make the file again.
void RemoveLeftStagingFiles(const std::string& storePath) {
  for (const std::string& path : Candidates(storePath, StagingPrefix(storePath))) {
    int fd = LockLeftLog(path);
    if (fd < 0) continue;
    ::unlink(path.c_str());
    ::close(fd);
  }
}

ChangeLog::~ChangeLog() {
  if (fd_ >= 0) ::close(fd_);
}

// Loops over short writes and interrupted calls. size_ moves only once everything is written, so
// on failure it still marks the end of the last whole append, where the file is cut. Empty input
// succeeds without a write.
bool ChangeLog::Append(std::string_view records, std::string* error) {
  size_t done = 0;
  while (done < records.size()) {
    ssize_t n = ::write(fd_, records.data() + done, records.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = std::string("cannot append to ") + path_ + ": " + std::strerror(n < 0 ? errno : ENOSPC);
      if (done > 0 && ::ftruncate(fd_, static_cast<off_t>(size_)) != 0) {
        *error += " (and the torn record could not be cut off)";
      }
      return false;
    }
    done += static_cast<size_t>(n);
  }
  size_ += records.size();
  return true;
}

bool ChangeLog::Reset() {
  if (::ftruncate(fd_, 0) != 0) return false;
  size_ = 0;
  return true;
}

void ChangeLog::Remove() {
  ::unlink(path_.c_str());
  ::close(fd_);
  // Keeps the destructor from closing the number again, which by then could belong to another
  // file.
  fd_ = -1;
}

LeftChangeLog::~LeftChangeLog() {
  if (fd_ >= 0) ::close(fd_);
}

// The unlink comes before the close that drops the lock, so a process that gets the lock next
// finds the link count at zero and leaves the log alone.
void LeftChangeLog::Remove() {
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

std::vector<std::unique_ptr<LeftChangeLog>> TakeLeftChangeLogs(const std::string& storePath,
                                                               std::string* error) {
  std::vector<std::string> paths = Candidates(storePath, LogPrefix(storePath));
  std::sort(paths.begin(), paths.end());  // by creation time: the names start with it
  std::vector<std::unique_ptr<LeftChangeLog>> logs;
  for (const std::string& path : paths) {
    int fd = LockLeftLog(path);
    if (fd < 0) continue;
    // The object takes over the descriptor, so the lock lasts until it is removed or destroyed,
    // including on the read failure below.
    auto log = std::make_unique<LeftChangeLog>(path, fd);
    std::string bytes;
    if (!ReadAll(fd, &bytes)) {
      *error = "cannot read " + path + ": " + std::strerror(errno);
      continue;  // left for a later open
    }
    // The byte count is not needed: changes before a damaged record are kept and the rest is
    // dropped.
    DecodeChanges(bytes, &log->changes);
    logs.push_back(std::move(log));
  }
  return logs;
}

// Each lock is released at once, so the answer is a snapshot that another process may outdate.
// Paths come in directory order, not by age.
std::vector<std::string> LeftChangeLogs(const std::string& storePath) {
  std::vector<std::string> left;
  for (const std::string& path : Candidates(storePath, LogPrefix(storePath))) {
    int fd = LockLeftLog(path);
    if (fd < 0) continue;
    ::close(fd);
    left.push_back(path);
  }
  return left;
}

}  // namespace sf

#endif  // __EMSCRIPTEN__
