/*
 * Reads, replaces and opens files through POSIX descriptors, each function turning a failed step
 * into a message in *error and closing what it opened. The type of a file is judged with fstat on
 * the descriptor already open, so the file checked is the file then used, even if the path is
 * changed in between. Replace works differently: it fills a temporary file through WriteAll and
 * gives it the final name only once that has succeeded. No state is shared between calls.
 */
#include "engine/core/files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace sf::files {

namespace {

// The symbolic link case can only come from the lstat in OpenForAppend; fstat on an opened
// descriptor reports what the link led to.
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

// Loops because write may take only part of the buffer; empty bytes succeed without a call.
bool WriteAll(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool ReadRegular(const std::string& path, uint64_t maxBytes, std::string* out, std::string* error) {
  out->clear();
  // O_NONBLOCK lets the open of a FIFO with no writer return at once, so that fstat can reject it.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error =
        errno == ENOENT ? "file not found" : "cannot be read (" + std::string(std::strerror(errno)) + ")";
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "is " + KindOf(st.st_mode) + ", not a file";
    ::close(fd);
    return false;
  }
  if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    *error =
        "is " + std::to_string(st.st_size) + " bytes, more than the " + std::to_string(maxBytes) + " allowed";
    ::close(fd);
    return false;
  }
  out->reserve(static_cast<size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    // Asks for at most one byte past the limit, enough to notice growth: with maxBytes 10 and 10
    // bytes held, it asks for 1.
    ssize_t n =
        ::read(fd, chunk, static_cast<size_t>(std::min<uint64_t>(sizeof chunk, maxBytes + 1 - out->size())));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "cannot be read (" + std::string(std::strerror(errno)) + ")";
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out->append(chunk, static_cast<size_t>(n));
    if (out->size() > maxBytes) {  // it grew since it was measured
      *error = "is more than the " + std::to_string(maxBytes) + " bytes allowed";
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

bool Replace(const std::string& path, std::string_view bytes, bool sync, std::string* error) {
  std::filesystem::path target(path);
  std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
  // For "saves/a.txt" this is "saves/.a.txt.XXXXXX"; the same folder matters because rename cannot
  // cross file systems. mkstemp writes the real name into temp.
  std::string temp = folder + "/." + target.filename().string() + ".XXXXXX";
  int fd = ::mkstemp(temp.data());  // O_CREAT | O_EXCL: a new file, whatever is planted
  if (fd < 0) {
    *error = "cannot write " + path + ": cannot make a file in " + folder + " (" + std::strerror(errno) + ")";
    return false;
  }
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  // mkstemp makes the file private to its owner, hence the fchmod. Syncing comes before the
  // rename, so the final name never leads to unsynced data.
  bool ok = ::fchmod(fd, 0644) == 0 && WriteAll(fd, bytes) && (!sync || ::fsync(fd) == 0);
  int writeErrno = errno;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    *error = "cannot write " + temp + " (" + std::strerror(writeErrno) + ")";
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path + " (" + std::strerror(errno) + ")";
    ::unlink(temp.c_str());
    return false;
  }
  // Syncing the folder makes the rename itself durable; a failure here does not change the result.
  if (sync) {
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  return true;
}

int OpenForAppend(const std::string& path, std::string* error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    // Saved because the lstat below, which only serves to word the message, may overwrite errno.
    int e = errno;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      *error = path + " is " + KindOf(st.st_mode) + ", not a file";
    } else {
      *error = "cannot open " + path + " for appending (" + std::strerror(e) + ")";
    }
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = path + " is " + KindOf(st.st_mode) + ", not a file";
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Non-blocking mode mattered only for the open, so later writes behave normally. The caller owns
  // the descriptor and must close it.
  return fd;
}

}  // namespace sf::files
