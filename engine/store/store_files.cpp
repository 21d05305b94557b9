/*
 * Performs the store's file work on POSIX systems and lets one installed hook watch it. The same
 * hook serves direct calls, which work on a File or a path, and SQLite, which comes in through a
 * shim VFS. A changing operation builds an event, asks Before for leave, does the system call, and
 * calls After once that has succeeded; closes are reported only afterwards. Files from both routes
 * draw their ids from one counter, so a hook can tell them apart in a single stream of events. A
 * SQLite connection joins in by opening with the name that SqliteVfsName returns, which also
 * registers the VFS.
 */
#ifndef __EMSCRIPTEN__

#include "engine/store/store_files.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace sf::store_files {

namespace {

// The hook is borrowed, not owned, so it must stay alive while a file operation may still load it.
// Null means nobody is watching.
std::atomic<FileHook*> gHook{nullptr};
// Starts at 1 because events that concern a path rather than an open file carry the id 0.
std::atomic<uint64_t> gNextFileId{1};

FileEvent Event(FileOp op, uint64_t file, std::string_view path) {
  FileEvent event;
  event.op = op;
  event.file = file;
  event.path = path;
  return event;
}

// Returns 0 to let the operation go ahead, or an errno value that makes it fail as if the system
// had refused. With no hook the answer is 0. Before and After load the hook separately, so one
// installed between the two calls sees an After without its Before.
int Before(const FileEvent& event) {
  FileHook* hook = gHook.load(std::memory_order_acquire);
  return hook ? hook->Before(event) : 0;
}

void After(const FileEvent& event) {
  if (FileHook* hook = gHook.load(std::memory_order_acquire)) hook->After(event);
}

// An empty result means a regular file; NotARegularFile hands that on as its own answer. The
// symbolic link case can only come from an lstat mode, since fstat on an opened file describes the
// target.
std::string KindOf(mode_t mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

// "data/a.db" gives "data", while a bare "a.db" gives ".", because an empty string could not be
// opened as a folder.
std::string Folder(std::string_view path) {
  std::filesystem::path p{std::string(path)};
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

// Opens without blocking and keeps the descriptor only for a regular file.
int OpenRegular(const std::string& path, int flags, std::string* error) {
  // Without O_NONBLOCK, opening a FIFO for reading would hang until a writer appeared. The mode
  // 0644 matters only when O_CREAT makes the file, and the umask still applies to it.
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    int e = errno;
    if (e == ELOOP && (flags & O_NOFOLLOW)) {
      *error = path + " is a symbolic link, not a regular file";
    } else if (e == ENXIO) {
      *error = path + " is a FIFO or socket, not a regular file";
    } else {
      *error = "cannot open " + path + ": " + std::strerror(e);
    }
    // Building the message may change errno, so the saved value is put back for the caller.
    errno = e;
    return -1;
  }
  struct stat st {};
  // A successful open proves little about the kind: a folder opens fine with O_RDONLY. Checking
  // the descriptor instead of the path means the file examined is the very one that was opened.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = path + " is " + KindOf(st.st_mode) + ", not a regular file";
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  // Regular files ignore O_NONBLOCK; dropped anyway so nothing else sees it.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

// The release store pairs with the acquire loads, so a thread that sees the pointer also sees the
// hook's finished setup.
void SetFileHook(FileHook* hook) { gHook.store(hook, std::memory_order_release); }

// Opens for reading and writing, and reports kOpen. On failure it returns nullopt with the reason
// in error, which must not be null; After is then not called, though the id is used up, so ids can
// have gaps.
std::optional<File> File::Open(const std::string& path, int extraFlags, std::string* error) {
  // Only these three extra flags get through. O_TRUNC, for one, is dropped, because it would empty
  // the file without a kTruncate event.
  const int flags = O_RDWR | (extraFlags & (O_CREAT | O_EXCL | O_NOFOLLOW));
  const uint64_t id = gNextFileId.fetch_add(1);
  bool created = false;
  if (flags & O_CREAT) {
    struct stat st {};
    // This has to be asked before the open, since afterwards the file exists either way.
    created = ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
  }
  FileEvent event = Event(FileOp::kOpen, id, path);
  event.created = created;
  if (int e = Before(event)) {
    *error = "cannot open " + path + ": " + std::strerror(e);
    return std::nullopt;
  }
  int fd = OpenRegular(path, flags, error);
  if (fd < 0) return std::nullopt;
  After(event);
  return File(fd, id, path);
}

// Reports no kOpen and cannot be refused by the hook, but the file still gets an id, and closing
// it reports kClose.
std::optional<File> File::OpenForReading(const std::string& path, std::string* error) {
  int fd = OpenRegular(path, O_RDONLY, error);
  if (fd < 0) return std::nullopt;
  return File(fd, gNextFileId.fetch_add(1), path);
}

File::File(File&& other) noexcept : fd_(other.fd_), id_(other.id_), path_(std::move(other.path_)) {
  // The descriptor has one owner. With -1 left behind, the source's destructor neither closes it
  // nor reports a close.
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  // Without this test, moving a file onto itself would close its own descriptor.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    id_ = other.id_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

File::~File() { Close(); }

// Does nothing when the descriptor is already gone, so calling it early and letting the destructor
// run later reports one close. The hook hears of a close but cannot refuse it.
void File::Close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  After(Event(FileOp::kClose, id_, path_));
}

// Writes all of data at offset or returns false. On failure a first part may already be in the
// file, and After is not called. Empty data writes nothing but is still reported.
bool File::Write(uint64_t offset, std::string_view data, std::string* error) {
  FileEvent event = Event(FileOp::kWrite, id_, path_);
  event.offset = offset;
  event.data = data;
  if (int e = Before(event)) {
    *error = "cannot write " + path_ + ": " + std::strerror(e);
    return false;
  }
  size_t done = 0;
  while (done < data.size()) {
    // pwrite may take less than asked. With 10 bytes for offset 100, if the first call writes 4,
    // the next sends the other 6 to offset 104.
    ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 sets no errno and would loop forever if retried, so it counts as a full disk.
    if (n <= 0) {
      *error = "cannot write " + path_ + ": " + std::strerror(n < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  After(event);
  return true;
}

bool File::Truncate(uint64_t size, std::string* error) {
  FileEvent event = Event(FileOp::kTruncate, id_, path_);
  event.offset = size;
  int e = Before(event);
  // A refusal from the hook skips the system call, and both kinds of failure share one error path
  // through e.
  if (!e && ::ftruncate(fd_, static_cast<off_t>(size)) != 0) e = errno;
  if (e) {
    *error = "cannot truncate " + path_ + ": " + std::strerror(e);
    return false;
  }
  After(event);
  return true;
}

bool File::Sync(std::string* error) {
  FileEvent event = Event(FileOp::kSync, id_, path_);
  int e = Before(event);
  if (!e && ::fdatasync(fd_) != 0) e = errno;
  if (e) {
    *error = "cannot sync " + path_ + ": " + std::strerror(e);
    return false;
  }
  After(event);
  return true;
}

// Reads from the start with pread, so the file position plays no part. A file of exactly limit
// bytes succeeds, because only the next read, returning 0, ends the loop.
bool File::ReadAll(uint64_t limit, std::string* out, std::string* error) {
  out->clear();
  char buf[65536];
  for (off_t at = 0;;) {
    ssize_t n = ::pread(fd_, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "cannot read " + path_ + ": " + std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    if (out->size() + static_cast<size_t>(n) > limit) {
      // On an overlong file the caller still gets the first limit bytes. With limit 100 and a
      // 150-byte read, out holds 100 bytes and the result is false.
      out->append(buf, static_cast<size_t>(limit - out->size()));
      *error = path_ + " is longer than " + std::to_string(limit) + " bytes";
      return false;
    }
    out->append(buf, static_cast<size_t>(n));
    at += n;
  }
}

// A failed fstat also gives 0, so the caller cannot tell it from an empty file.
uint64_t File::Size() const {
  struct stat st {};
  return ::fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

bool Rename(const std::string& from, const std::string& to, std::string* error) {
  FileEvent event = Event(FileOp::kRename, 0, from);
  event.to = to;
  int e = Before(event);
  if (!e && ::rename(from.c_str(), to.c_str()) != 0) e = errno;
  if (e) {
    *error = "cannot rename " + from + " to " + to + ": " + std::strerror(e);
    return false;
  }
  After(event);
  return true;
}

// A missing file counts as a failure (ENOENT). Unlike in Rename, error may be null here.
bool Unlink(const std::string& path, std::string* error) {
  FileEvent event = Event(FileOp::kUnlink, 0, path);
  int e = Before(event);
  if (!e && ::unlink(path.c_str()) != 0) e = errno;
  if (e) {
    if (error) *error = "cannot delete " + path + ": " + std::strerror(e);
    return false;
  }
  After(event);
  return true;
}

// Flushes the folder's own entries, which is what makes a creation, rename or delete in it last
// through a crash; syncing a file does not promise that. error may be null.
bool SyncFolder(const std::string& folder, std::string* error) {
  FileEvent event = Event(FileOp::kSyncFolder, 0, folder);
  int e = Before(event);
  if (!e) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // errno is saved before the close below, which could overwrite it.
    if (fd < 0 || ::fsync(fd) != 0) e = errno;
    if (fd >= 0) ::close(fd);
  }
  if (e) {
    if (error) *error = "cannot sync the folder " + folder + ": " + std::strerror(e);
    return false;
  }
  After(event);
  return true;
}

// Puts a note into the event stream, carried in the path field, without touching any file.
// Before's answer is ignored, as there is nothing to refuse.
void Mark(std::string_view note) {
  if (!gHook.load(std::memory_order_acquire)) return;
  FileEvent event = Event(FileOp::kMark, 0, note);
  Before(event);
  After(event);
}

// Returns an empty string both for a regular file and when lstat fails, as for a missing path.
// Links are not followed, so a link to a regular file is named as a link.
std::string NotARegularFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "";
  return KindOf(st.st_mode);
}

// ---- SQLite VFS ------------------------------------------------------------------
//
// A shim over the system VFS: each file is the system's file preceded by
// ours, which reports writes, truncations, syncs and closes; deletes are
// reported at the VFS. Locking, shared memory and reads pass straight
// through. The system VFS syncs the folder at the first sync of a journal or
// WAL it created, and after a delete asked to; that is reported as kSyncFolder
// so a test rebuilding the files knows those entries are on the disk.

namespace {

// SQLite allocates this struct and the system's file as one block and passes around a pointer to
// base. base must therefore stay first, or the cast in Shim would be wrong.
struct ShimFile {
  sqlite3_file base;
  sqlite3_file* real;
  const char* path;  // SQLite keeps the name alive until the file is closed
  uint64_t id;
  bool syncFolderAtFirstSync;
};

// Calls to the system VFS must pass this pointer, not the shim's, because that VFS may look at its
// own fields, pAppData among them.
sqlite3_vfs* Real(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }
ShimFile* Shim(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f); }
std::string_view PathOf(const ShimFile* f) {
  // Temporary files have no name, so their events carry an empty path.
  return f->path ? std::string_view(f->path) : std::string_view();
}

// The close is reported whatever the system VFS returns, and its result goes back to SQLite.
int ShimClose(sqlite3_file* f) {
  ShimFile* s = Shim(f);
  int rc = s->real->pMethods->xClose(s->real);
  After(Event(FileOp::kClose, s->id, PathOf(s)));
  return rc;
}

int ShimRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  sqlite3_file* r = Shim(f)->real;
  return r->pMethods->xRead(r, buf, amount, offset);
}

int ShimWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  ShimFile* s = Shim(f);
  FileEvent event = Event(FileOp::kWrite, s->id, PathOf(s));
  event.offset = static_cast<uint64_t>(offset);
  event.data = std::string_view(static_cast<const char*>(buf), static_cast<size_t>(amount));
  // SQLite wants its own codes instead of errno. ENOSPC becomes SQLITE_FULL, so a hook can play a
  // full disk; another value, such as EIO, becomes a plain write error.
  if (int e = Before(event)) return e == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
  int rc = s->real->pMethods->xWrite(s->real, buf, amount, offset);
  if (rc == SQLITE_OK) After(event);
  return rc;
}

int ShimTruncate(sqlite3_file* f, sqlite3_int64 size) {
  ShimFile* s = Shim(f);
  FileEvent event = Event(FileOp::kTruncate, s->id, PathOf(s));
  event.offset = static_cast<uint64_t>(size);
  if (Before(event)) return SQLITE_IOERR_TRUNCATE;
  int rc = s->real->pMethods->xTruncate(s->real, size);
  if (rc == SQLITE_OK) After(event);
  return rc;
}

int ShimSync(sqlite3_file* f, int flags) {
  ShimFile* s = Shim(f);
  FileEvent event = Event(FileOp::kSync, s->id, PathOf(s));
  if (Before(event)) return SQLITE_IOERR_FSYNC;
  int rc = s->real->pMethods->xSync(s->real, flags);
  if (rc == SQLITE_OK) {
    After(event);
    if (s->syncFolderAtFirstSync) {
      // Cleared at the first successful sync, so the folder is reported once; a failed sync leaves
      // the flag set for the next try.
      s->syncFolderAtFirstSync = false;
      std::string folder = Folder(PathOf(s));
      After(Event(FileOp::kSyncFolder, 0, folder));
    }
  }
  return rc;
}

int ShimFileSize(sqlite3_file* f, sqlite3_int64* size) {
  sqlite3_file* r = Shim(f)->real;
  return r->pMethods->xFileSize(r, size);
}
int ShimLock(sqlite3_file* f, int level) {
  sqlite3_file* r = Shim(f)->real;
  return r->pMethods->xLock(r, level);
}
int ShimUnlock(sqlite3_file* f, int level) {
  sqlite3_file* r = Shim(f)->real;
  return r->pMethods->xUnlock(r, level);
}
int ShimCheckReservedLock(sqlite3_file* f, int* out) {
  sqlite3_file* r = Shim(f)->real;
  return r->pMethods->xCheckReservedLock(r, out);
}
int ShimFileControl(sqlite3_file* f, int op, void* arg) {
  sqlite3_file* r = Shim(f)->real;
  return r->pMethods->xFileControl(r, op, arg);
}
int ShimSectorSize(sqlite3_file* f) {
  sqlite3_file* r = Shim(f)->real;
  return r->pMethods->xSectorSize(r);
}
int ShimDeviceCharacteristics(sqlite3_file* f) {
  sqlite3_file* r = Shim(f)->real;
  return r->pMethods->xDeviceCharacteristics(r);
}
int ShimShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  sqlite3_file* r = Shim(f)->real;
  return r->pMethods->xShmMap(r, page, size, extend, out);
}
int ShimShmLock(sqlite3_file* f, int offset, int n, int flags) {
  sqlite3_file* r = Shim(f)->real;
  return r->pMethods->xShmLock(r, offset, n, flags);
}
void ShimShmBarrier(sqlite3_file* f) {
  sqlite3_file* r = Shim(f)->real;
  r->pMethods->xShmBarrier(r);
}
int ShimShmUnmap(sqlite3_file* f, int deleteFlag) {
  sqlite3_file* r = Shim(f)->real;
  return r->pMethods->xShmUnmap(r, deleteFlag);
}
int ShimFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  sqlite3_file* r = Shim(f)->real;
  return r->pMethods->xFetch(r, offset, amount, out);
}
int ShimUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
  sqlite3_file* r = Shim(f)->real;
  return r->pMethods->xUnfetch(r, offset, p);
}

// Version 3 tells SQLite that the shared memory and fetch methods are there. The shims forward
// them unchecked, so the system's file must provide them too.
const sqlite3_io_methods kShimMethods = {
    3,
    ShimClose,
    ShimRead,
    ShimWrite,
    ShimTruncate,
    ShimSync,
    ShimFileSize,
    ShimLock,
    ShimUnlock,
    ShimCheckReservedLock,
    ShimFileControl,
    ShimSectorSize,
    ShimDeviceCharacteristics,
    ShimShmMap,
    ShimShmLock,
    ShimShmBarrier,
    ShimShmUnmap,
    ShimFetch,
    ShimUnfetch,
};

int ShimOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  ShimFile* s = Shim(f);
  // The system's file starts right after the ShimFile, in the extra room that szOsFile asks for.
  s->real = reinterpret_cast<sqlite3_file*>(s + 1);
  s->path = name;
  s->id = gNextFileId.fetch_add(1);
  s->syncFolderAtFirstSync = false;
  bool created = false;
  if (name && (flags & SQLITE_OPEN_CREATE)) {
    struct stat st {};
    created = ::lstat(name, &st) != 0 && errno == ENOENT;
  }
  FileEvent event = Event(FileOp::kOpen, s->id, PathOf(s));
  event.created = created;
  // Nameless files skip the open events, though their later writes and syncs still reach the hook.
  if (name && Before(event)) {
    // SQLite calls xClose whenever pMethods is set, even after a failed open. Null stops it from
    // closing a system file that was never opened.
    f->pMethods = nullptr;
    return SQLITE_CANTOPEN;
  }
  int rc = Real(vfs)->xOpen(Real(vfs), name, s->real, flags, outFlags);
  if (!s->real->pMethods) {
    f->pMethods = nullptr;
    return rc;
  }
  // Set even if rc is an error, because the system VFS left its file needing a close, and SQLite
  // reaches that only through ShimClose.
  f->pMethods = &kShimMethods;
  if (rc == SQLITE_OK && name) {
    After(event);
    // A newly created WAL sets the flag; reopening an existing WAL, or creating the main database,
    // does not.
    s->syncFolderAtFirstSync =
        created && (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL));
  }
  return rc;
}

// Only a successful delete is reported. The folder event follows the unlink event, and only when
// SQLite asked for the folder sync.
int ShimDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
  FileEvent event = Event(FileOp::kUnlink, 0, name);
  if (Before(event)) return SQLITE_IOERR_DELETE;
  int rc = Real(vfs)->xDelete(Real(vfs), name, syncDir);
  if (rc == SQLITE_OK) {
    After(event);
    if (syncDir) {
      std::string folder = Folder(name);
      After(Event(FileOp::kSyncFolder, 0, folder));
    }
  }
  return rc;
}

int ShimAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return Real(vfs)->xAccess(Real(vfs), name, flags, out);
}
int ShimFullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out) {
  return Real(vfs)->xFullPathname(Real(vfs), name, n, out);
}
void* ShimDlOpen(sqlite3_vfs* vfs, const char* name) { return Real(vfs)->xDlOpen(Real(vfs), name); }
void ShimDlError(sqlite3_vfs* vfs, int n, char* out) { Real(vfs)->xDlError(Real(vfs), n, out); }
void (*ShimDlSym(sqlite3_vfs* vfs, void* lib, const char* symbol))(void) {
  return Real(vfs)->xDlSym(Real(vfs), lib, symbol);
}
void ShimDlClose(sqlite3_vfs* vfs, void* lib) { Real(vfs)->xDlClose(Real(vfs), lib); }
int ShimRandomness(sqlite3_vfs* vfs, int n, char* out) { return Real(vfs)->xRandomness(Real(vfs), n, out); }
int ShimSleep(sqlite3_vfs* vfs, int us) { return Real(vfs)->xSleep(Real(vfs), us); }
int ShimCurrentTime(sqlite3_vfs* vfs, double* out) { return Real(vfs)->xCurrentTime(Real(vfs), out); }
int ShimGetLastError(sqlite3_vfs* vfs, int n, char* out) {
  return Real(vfs)->xGetLastError(Real(vfs), n, out);
}
int ShimCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  return Real(vfs)->xCurrentTimeInt64(Real(vfs), out);
}

constexpr const char* kVfsName = "slabfall-store";

}  // namespace

const char* SqliteVfsName() {
  // SQLite keeps the pointer to the registered VFS, so the struct is static, and call_once keeps
  // threads from filling and registering it twice.
  static std::once_flag once;
  static sqlite3_vfs vfs{};
  std::call_once(once, [] {
    // The built-in VFSes are registered by this call; without it the lookup below could find none.
    sqlite3_initialize();
    sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    // Version 2 covers xCurrentTimeInt64 but not the system call overrides of version 3, which the
    // shim does not supply.
    vfs.iVersion = 2;
    // Room for both structs in one block. Where pointers are 8 bytes, ShimFile takes 40, so the
    // system's file begins at byte 40.
    vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + real->szOsFile;
    vfs.mxPathname = real->mxPathname;
    vfs.zName = kVfsName;
    vfs.pAppData = real;
    vfs.xOpen = ShimOpen;
    vfs.xDelete = ShimDelete;
    vfs.xAccess = ShimAccess;
    vfs.xFullPathname = ShimFullPathname;
    vfs.xDlOpen = ShimDlOpen;
    vfs.xDlError = ShimDlError;
    vfs.xDlSym = ShimDlSym;
    vfs.xDlClose = ShimDlClose;
    vfs.xRandomness = ShimRandomness;
    vfs.xSleep = ShimSleep;
    vfs.xCurrentTime = ShimCurrentTime;
    vfs.xGetLastError = ShimGetLastError;
    vfs.xCurrentTimeInt64 = ShimCurrentTimeInt64;
    // The 0 keeps the system VFS as the default, so only connections that ask for this name go
    // through the shim.
    sqlite3_vfs_register(&vfs, 0);
  });
  return kVfsName;
}

}  // namespace sf::store_files

#endif  // __EMSCRIPTEN__
