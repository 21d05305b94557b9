/*
 * Keeps an append-only log of preference changes beside the store file and reads back the logs
 * that earlier processes left. A record is a length, a CRC-32 and a body; a log opens with a
 * header record naming its store, followed by change records that carry a sequence number and
 * their operations. A change record is built with BeginRecord, AppendOp for each operation, then
 * FinishRecord, and goes to disk through ChangeLog::Append. An exclusive flock separates a live
 * writer's log from a left one, so recovery decodes only files it could lock itself. Headerless
 * logs in the older one-operation format are still decoded.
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

using store_files::File;

constexpr size_t kHeaderBytes = 8;             // length, CRC
constexpr size_t kLegacyFixedBytes = 6;        // op, type, key length
constexpr uint32_t kMaxBodyBytes = 64u << 20;  // far above any saved value
constexpr uint8_t kLogHeader = 0x10;
constexpr uint8_t kLogChange = 0x11;
constexpr uint8_t kLogVersion = 2;
// Kind, version and flag bytes come before the store id.
constexpr size_t kHeaderBodyBytes = 3 + kStoreIdBytes;
constexpr size_t kChangeFixedBytes = 1 + 8 + 4;  // kind, seq, operation count

// Evaluated at compile time: each entry is the effect of one byte on the reflected CRC-32, so
// Crc32 needs one lookup per byte.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

// The common CRC-32, as in zlib: "123456789" gives 0xCBF43926, and empty input gives 0.
uint32_t Crc32(std::string_view bytes) {
  static constexpr std::array<uint32_t, 256> kTable = MakeCrcTable();
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = kTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Little-endian whatever the host: 0x0102 is written as 02 01 00 00.
void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Overwrites bytes that already exist, to fill in lengths and checksums known only later; at + 4
// must not pass the end of *out.
void SetU32(std::string* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void SetU64(std::string* out, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) (*out)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetU32(const char* p) {
  uint32_t v = 0;
  // The cast to unsigned char keeps a byte of 0x80 or more from sign-extending over the higher
  // bytes.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

uint64_t GetU64(const char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

// Numbers take four bytes, a float by its bit pattern so it reads back exactly. A string is
// written raw, so its length must come from the surrounding record.
void PutValue(const PrefsValue& value, std::string* out) {
  if (const int* i = std::get_if<int>(&value)) {
    PutU32(out, static_cast<uint32_t>(*i));
  } else if (const float* f = std::get_if<float>(&value)) {
    uint32_t bits = 0;
    std::memcpy(&bits, f, sizeof bits);
    PutU32(out, bits);
  } else {
    out->append(std::get<std::string>(value));
  }
}

// False for an unknown type or a number that is not four bytes long; *value is then left as it
// was.
bool ParseValue(int type, std::string_view bytes, PrefsValue* value) {
  if (type == static_cast<int>(PrefsType::Int) && bytes.size() == 4) {
    *value = static_cast<int>(GetU32(bytes.data()));
  } else if (type == static_cast<int>(PrefsType::Float) && bytes.size() == 4) {
    uint32_t bits = GetU32(bytes.data());
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    *value = f;
  } else if (type == static_cast<int>(PrefsType::String)) {
    *value = std::string(bytes);
  } else {
    return false;
  }
  return true;
}

// One operation of the previous release's format.
bool ParseLegacyBody(std::string_view body, Change* change) {
  if (body.size() < kLegacyFixedBytes) return false;
  change->op = static_cast<ChangeOp>(static_cast<unsigned char>(body[0]));
  int type = static_cast<unsigned char>(body[1]);
  uint32_t keyLength = GetU32(body.data() + 2);
  // The size check above keeps this subtraction from wrapping, and comparing this way avoids
  // adding to a length read from the file.
  if (keyLength > body.size() - kLegacyFixedBytes) return false;
  change->key = std::string(body.substr(kLegacyFixedBytes, keyLength));
  std::string_view rest = body.substr(kLegacyFixedBytes + keyLength);
  switch (change->op) {
    case ChangeOp::kSet:
      return ParseValue(type, rest, &change->value);
    case ChangeOp::kDelete:
    case ChangeOp::kDeleteAll:
      return rest.empty();
  }
  // Reached by an op byte that is none of the enumerators, since the cast above accepts any byte.
  return false;
}

// Reads the sequence number at offset 1, the count at 9 and the operations from 13; the caller has
// already checked the kind byte at 0. On failure record->ops may hold the operations parsed so
// far, so the whole record must be dropped.
bool ParseChangeBody(std::string_view body, ChangeRecord* record) {
  if (body.size() < kChangeFixedBytes) return false;
  record->seq = GetU64(body.data() + 1);
  uint32_t count = GetU32(body.data() + 9);
  size_t at = kChangeFixedBytes;
  record->ops.clear();
  // count comes from the file and is not used to reserve memory; one that is too large fails as
  // soon as the bytes run out.
  for (uint32_t i = 0; i < count; ++i) {
    if (body.size() - at < 6) return false;
    Change change;
    change.op = static_cast<ChangeOp>(static_cast<unsigned char>(body[at]));
    int type = static_cast<unsigned char>(body[at + 1]);
    uint32_t keyLength = GetU32(body.data() + at + 2);
    at += 6;
    // The first test guards the subtraction in the second, which makes sure the four-byte value
    // length is there.
    if (keyLength > body.size() - at || body.size() - at - keyLength < 4) return false;
    change.key = std::string(body.substr(at, keyLength));
    at += keyLength;
    uint32_t valueLength = GetU32(body.data() + at);
    at += 4;
    if (valueLength > body.size() - at) return false;
    std::string_view value = body.substr(at, valueLength);
    at += valueLength;
    switch (change.op) {
      case ChangeOp::kSet:
        if (!ParseValue(type, value, &change.value)) return false;
        break;
      case ChangeOp::kDelete:
      case ChangeOp::kDeleteAll:
        if (!value.empty()) return false;
        break;
      default:
        return false;
    }
    record->ops.push_back(std::move(change));
  }
  // Bytes left over after the last counted operation also make the record invalid.
  return at == body.size();
}

// kTorn means the bytes stop before the record does, kDamaged that its length or checksum is
// wrong, and kEnd that the previous record ended exactly at the last byte.
enum class RecordRead { kOk, kTorn, kDamaged, kEnd };

// The body of the record at *at; moves *at past it.
RecordRead NextBody(std::string_view bytes, size_t* at, std::string_view* body) {
  size_t left = bytes.size() - *at;
  if (left == 0) return RecordRead::kEnd;
  if (left < kHeaderBytes) return RecordRead::kTorn;
  uint32_t length = GetU32(bytes.data() + *at);
  uint32_t crc = GetU32(bytes.data() + *at + 4);
  // Refusing zero length lets callers read body[0] unchecked. It also stops eight zero bytes from
  // passing as a valid record, because the CRC of an empty body is 0.
  if (length == 0 || length > kMaxBodyBytes) return RecordRead::kDamaged;
  if (left - kHeaderBytes < length) return RecordRead::kTorn;
  *body = bytes.substr(*at + kHeaderBytes, length);
  if (Crc32(*body) != crc) return RecordRead::kDamaged;
  *at += kHeaderBytes + length;
  return RecordRead::kOk;
}

// A store "prefs" has logs "prefs-changes-..." and staging files "prefs.new-changes-...". Neither
// prefix begins the other, so a scan for logs does not pick up a staging file.
std::string LogPrefix(const std::string& storePath) { return storePath + "-changes-"; }
std::string StagingPrefix(const std::string& storePath) { return storePath + ".new-changes-"; }

// Every entry whose path starts with pathPrefix (in the store's directory).
std::vector<std::string> Candidates(const std::string& storePath, const std::string& pathPrefix) {
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  fs::path store(storePath);
  // A bare file name has no parent path, so the current directory is scanned.
  fs::path dir = store.has_parent_path() ? store.parent_path() : fs::path(".");
  std::string prefix = fs::path(pathPrefix).filename().string();
  std::error_code ec;
  // An error ends the scan without a report, and the names found up to then are returned.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
      paths.push_back(it->path().string());
    }
  }
  // Directory order is unspecified. Log names start with a zero-padded time, so sorting puts the
  // oldest first.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A file no live process holds, opened and locked; nullopt when it is held,
// gone, or cannot be opened (*error says why then).
std::optional<File> LockLeftFile(const std::string& path, std::string* error) {
  error->clear();
  std::optional<File> file = File::Open(path, O_NOFOLLOW, error);
  if (!file) return std::nullopt;
  struct stat st {};
  // The link count is read after locking because another process may have deleted the file between
  // the open and the lock. LOCK_NB makes a held file fail at once instead of waiting for its
  // writer.
  if (::flock(file->fd(), LOCK_EX | LOCK_NB) != 0 || ::fstat(file->fd(), &st) != 0 || st.st_nlink == 0) {
    return std::nullopt;  // held by its live writer, or already recovered and deleted
  }
  return file;
}

}  // namespace

void EncodeLogHeader(const LogHeader& header, std::string* out) {
  std::string body;
  body.push_back(static_cast<char>(kLogHeader));
  body.push_back(static_cast<char>(kLogVersion));
  body.push_back(static_cast<char>(header.idCommitted ? 1 : 0));
  std::string id = header.storeId;
  // Padded with zeros or cut, so the body is exactly kHeaderBodyBytes long, which DecodeLog
  // requires.
  id.resize(kStoreIdBytes, '\0');
  body += id;
  PutU32(out, static_cast<uint32_t>(body.size()));
  PutU32(out, Crc32(body));
  *out += body;
}

// Clears *out and leaves 8 + 13 = 21 bytes, all zero but the kind. FinishRecord fills in the rest,
// so the buffer holds one record, starting at offset 0.
void BeginRecord(std::string* out) {
  out->clear();
  out->append(kHeaderBytes + kChangeFixedBytes, '\0');
  (*out)[kHeaderBytes] = static_cast<char>(kLogChange);
}

// Appends op, type, key length, key, value length and value. Operations other than kSet get type 0
// and an empty value, whatever value points to.
void AppendOp(ChangeOp op, std::string_view key, const PrefsValue* value, std::string* out) {
  out->push_back(static_cast<char>(op));
  const bool set = op == ChangeOp::kSet && value;
  out->push_back(static_cast<char>(set ? static_cast<int>(TypeOf(*value)) : 0));
  PutU32(out, static_cast<uint32_t>(key.size()));
  out->append(key);
  // The value's length is known only once it is encoded, so a zero holds its place and is patched
  // below; an int makes it 4.
  size_t lengthAt = out->size();
  PutU32(out, 0);
  if (set) PutValue(*value, out);
  SetU32(out, lengthAt, static_cast<uint32_t>(out->size() - lengthAt - 4));
}

// The checksum covers the sequence number and the count, so it has to be computed last; no
// operation may be appended afterwards.
void FinishRecord(uint64_t seq, uint32_t opCount, std::string* out) {
  SetU64(out, kHeaderBytes + 1, seq);
  SetU32(out, kHeaderBytes + 9, opCount);
  SetU32(out, 0, static_cast<uint32_t>(out->size() - kHeaderBytes));
  SetU32(out, 4, Crc32(std::string_view(*out).substr(kHeaderBytes)));
}

void EncodeRecord(const ChangeRecord& record, std::string* out) {
  // A separate buffer is needed because BeginRecord clears its target and FinishRecord patches
  // from offset 0, while *out may already hold records.
  std::string one;
  BeginRecord(&one);
  for (const Change& c : record.ops) AppendOp(c.op, c.key, c.op == ChangeOp::kSet ? &c.value : nullptr, &one);
  FinishRecord(record.seq, static_cast<uint32_t>(record.ops.size()), &one);
  *out += one;
}

// Stricter than DecodeLog: a torn or damaged record makes the whole call false, though records
// decoded before it stay in *out.
bool DecodeRecords(std::string_view bytes, std::vector<ChangeRecord>* out) {
  size_t at = 0;
  std::string_view body;
  RecordRead read;
  while ((read = NextBody(bytes, &at, &body)) == RecordRead::kOk) {
    ChangeRecord record;
    if (static_cast<uint8_t>(body[0]) != kLogChange || !ParseChangeBody(body, &record)) return false;
    out->push_back(std::move(record));
  }
  return read == RecordRead::kEnd;
}

// Returns the size of the leading run of records that fits both limits, following the length
// fields without checking CRCs. The first whole record is taken even when it exceeds a limit, so a
// caller sending in batches still moves on. Records of 30, 40 and 50 bytes with maxBytes 75 give
// 70 and a count of 2.
size_t WholeRecords(std::string_view bytes, size_t maxBytes, size_t maxRecords, size_t* count) {
  size_t at = 0;
  *count = 0;
  while (bytes.size() - at >= kHeaderBytes) {
    size_t next = at + kHeaderBytes + GetU32(bytes.data() + at);
    if (next > bytes.size() || (*count > 0 && (next > maxBytes || *count >= maxRecords))) break;
    at = next;
    ++*count;
  }
  return at;
}

// Writes one operation in the legacy format, where the value has no length of its own and runs to
// the end of the body.
void EncodeChange(ChangeOp op, std::string_view key, const PrefsValue* value, std::string* out) {
  std::string body;
  body.push_back(static_cast<char>(op));
  PrefsType type = op == ChangeOp::kSet && value ? TypeOf(*value) : PrefsType::Int;
  body.push_back(static_cast<char>(op == ChangeOp::kSet ? static_cast<int>(type) : 0));
  PutU32(&body, static_cast<uint32_t>(key.size()));
  body.append(key);
  if (op == ChangeOp::kSet && value) PutValue(*value, &body);
  PutU32(out, static_cast<uint32_t>(body.size()));
  PutU32(out, Crc32(body));
  *out += body;
}

size_t DecodeChanges(std::string_view bytes, std::vector<Change>* out) {
  size_t at = 0;
  std::string_view body;
  while (NextBody(bytes, &at, &body) == RecordRead::kOk) {
    Change change;
    // NextBody has already moved past this record, so its header and body are subtracted to return
    // the offset where it starts.
    if (!ParseLegacyBody(body, &change)) return at - kHeaderBytes - body.size();
    out->push_back(std::move(change));
  }
  return at;
}

// The first record decides the format, then records are taken until one fails. What came before
// the failure is kept: intactBytes ends after the last good record, and tail tells why reading
// stopped.
DecodedLog DecodeLog(std::string_view bytes) {
  DecodedLog log;
  size_t at = 0;
  std::string_view body;
  RecordRead read = NextBody(bytes, &at, &body);
  if (read == RecordRead::kEnd || read == RecordRead::kTorn) {
    // Empty, or a first record the previous release did not finish (this
    // release's logs get their name only once their header is whole).
    log.legacy = true;
    log.tail = read == RecordRead::kEnd ? DecodedLog::Tail::kClean : DecodedLog::Tail::kTorn;
    return log;
  }
  const uint8_t kind = read == RecordRead::kOk ? static_cast<uint8_t>(body[0]) : 0;
  // A header of another version or size matches neither this branch nor the legacy one, so the log
  // is reported damaged with no records.
  if (kind == kLogHeader && body.size() == kHeaderBodyBytes && static_cast<uint8_t>(body[1]) == kLogVersion) {
    log.header = LogHeader{std::string(body.substr(3, kStoreIdBytes)), (body[2] & 1) != 0};
    log.intactBytes = at;
    size_t recordStart = at;
    while ((read = NextBody(bytes, &at, &body)) == RecordRead::kOk) {
      ChangeRecord record;
      if (static_cast<uint8_t>(body[0]) != kLogChange || !ParseChangeBody(body, &record)) {
        read = RecordRead::kDamaged;
        at = recordStart;
        break;
      }
      log.records.push_back(std::move(record));
      log.intactBytes = recordStart = at;
    }
  } else if (read == RecordRead::kOk && kind >= 1 && kind <= 3) {
    log.legacy = true;
    size_t recordStart = 0;
    // Legacy logs have no header: the byte tested as kind was the op of a real change, so decoding
    // starts over from the first record.
    at = 0;
    while ((read = NextBody(bytes, &at, &body)) == RecordRead::kOk) {
      Change change;
      if (!ParseLegacyBody(body, &change)) {
        read = RecordRead::kDamaged;
        at = recordStart;
        break;
      }
      // The legacy format has no sequence numbers, so each operation becomes a record of its own
      // with sequence 0.
      log.records.push_back(ChangeRecord{0, {std::move(change)}});
      log.intactBytes = recordStart = at;
    }
  } else {
    read = RecordRead::kDamaged;  // neither format: nothing in it can be trusted
  }
  log.tail = read == RecordRead::kEnd    ? DecodedLog::Tail::kClean
             : read == RecordRead::kTorn ? DecodedLog::Tail::kTorn
                                         : DecodedLog::Tail::kDamaged;
  return log;
}

std::unique_ptr<ChangeLog> ChangeLog::Create(const std::string& storePath, const LogHeader& header,
                                             std::string_view records, std::string* error) {
  error->clear();
  // Made and filled under a name recovery does not look at, locked, then
  // given its real name: another process never sees it unlocked or partly
  // written. Created exclusively and without following links, so a file or
  // link planted at that name is never written through.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const long long nanos = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  char stamp[32];
  // Zero-padded to twenty digits so that sorting names as text also sorts them by time.
  std::snprintf(stamp, sizeof stamp, "%020lld", nanos);
  const std::string pid = std::to_string(::getpid());
  std::string path = LogPrefix(storePath) + stamp + "-" + pid;
  // Another process starting at the same moment may take the staging file
  // for one left by a killed run and delete it between our open and our
  // lock; a file found unlinked once locked is made again.
  std::optional<File> file;
  std::string staging;
  for (int attempt = 0; attempt < 8 && !file; ++attempt) {
    staging = StagingPrefix(storePath) + pid + "-" + std::to_string(nanos) + "-" + std::to_string(attempt);
    file = File::Open(staging, O_CREAT | O_EXCL | O_NOFOLLOW, error);
    if (!file) {
      // An existing name only moves on to the next attempt number; other errors end the call. This
      // relies on errno still holding the cause when File::Open returns.
      if (errno == EEXIST) continue;
      return nullptr;
    }
    struct stat st {};
    // Waits for the lock, unlike LockLeftFile: a cleanup scan may hold it briefly, and the link
    // count then shows whether that scan deleted the file.
    if (::flock(file->fd(), LOCK_EX) != 0 || ::fstat(file->fd(), &st) != 0 || st.st_nlink == 0) file.reset();
  }
  if (!file) {
    *error = "cannot set up " + path + ": its staging file kept disappearing";
    return nullptr;
  }
  // The log carries the staging path until the rename succeeds, so Remove() in the failure branch
  // deletes the staging file.
  auto log = std::unique_ptr<ChangeLog>(new ChangeLog(staging, std::move(*file)));
  std::string head;
  EncodeLogHeader(header, &head);
  if (!log->Append(head, error) || !log->Append(records, error) ||
      !store_files::Rename(staging, path, error)) {
    log->Remove();
    return nullptr;
  }
  // Counts the header alone, so a later Reset also drops the records passed in here.
  log->headerBytes_ = head.size();
  log->path_ = path;
  return log;
}

void RemoveLeftStagingFiles(const std::string& storePath) {
  for (const std::string& path : Candidates(storePath, StagingPrefix(storePath))) {
    std::string error;
    if (!store_files::NotARegularFile(path).empty()) {
      store_files::Unlink(path, nullptr);  // a planted entry: removing the name touches nothing else
      continue;
    }
    std::optional<File> file = LockLeftFile(path, &error);
    // A file that cannot be locked may belong to a process still setting up its log, so it stays.
    if (!file) continue;
    // Deleted while the lock is still held, so a creator waiting in Create finds the link count at
    // zero once it gets the lock, and tries another name.
    store_files::Unlink(path, nullptr);
  }
}

ChangeLog::~ChangeLog() = default;

bool ChangeLog::Append(std::string_view records, std::string* error) {
  if (records.empty()) return true;
  // size_ moves only after a complete write. On failure the file is cut back to size_, so the next
  // Append starts at a record boundary.
  if (!file_.Write(size_, records, error)) {
    std::string ignored;
    if (!file_.Truncate(size_, &ignored)) *error += " (and the torn record could not be cut off)";
    return false;
  }
  size_ += records.size();
  return true;
}

bool ChangeLog::Reset(std::string* error) {
  // size_ is left alone if the truncation fails, so it still matches the untouched contents.
  if (!file_.Truncate(headerBytes_, error)) return false;
  size_ = headerBytes_;
  return true;
}

void ChangeLog::Remove() {
  // The name goes before the file is closed: closing gives up the lock, and a log still visible by
  // then could be taken by another process as left behind.
  store_files::Unlink(path_, nullptr);
  file_.Close();
}

void LeftChangeLog::Remove() {
  // Same order as ChangeLog::Remove, so no other process can lock and recover the log a second
  // time.
  store_files::Unlink(path, nullptr);
  file.reset();
}

// Returns left logs oldest first. A decoded entry keeps its file open and locked, which keeps
// other processes off it until the caller removes or destroys it. Entries that could not be opened
// or read are returned too, with problem set and readable not set here.
std::vector<std::unique_ptr<LeftChangeLog>> TakeLeftChangeLogs(const std::string& storePath) {
  std::vector<std::unique_ptr<LeftChangeLog>> logs;
  for (const std::string& path : Candidates(storePath, LogPrefix(storePath))) {
    auto log = std::make_unique<LeftChangeLog>();
    log->path = path;
    if (std::string kind = store_files::NotARegularFile(path); !kind.empty()) {
      log->problem = "is " + kind + ", not a change log";
      log->notAFile = true;
      logs.push_back(std::move(log));
      continue;
    }
    std::string error;
    log->file = LockLeftFile(path, &error);
    if (!log->file) {
      if (error.empty()) continue;  // a live process's log
      log->problem = error;
      logs.push_back(std::move(log));
      continue;
    }
    std::string bytes;
    if (!log->file->ReadAll(kMaxLogBytes, &bytes, &error)) {
      log->problem = error;
      // A failure after kMaxLogBytes or more were read falls through instead: those bytes are
      // decoded, and problem stays set beside the result.
      if (bytes.size() < kMaxLogBytes) {  // could not be read: left for a later start
        log->file.reset();
        logs.push_back(std::move(log));
        continue;
      }
    }
    log->readable = true;
    log->log = DecodeLog(bytes);
    logs.push_back(std::move(log));
  }
  return logs;
}

// Lists the paths TakeLeftChangeLogs would report, without decoding or keeping them. A log held by
// its live writer is left out.
std::vector<std::string> LeftChangeLogs(const std::string& storePath) {
  std::vector<std::string> left;
  for (const std::string& path : Candidates(storePath, LogPrefix(storePath))) {
    std::string error;
    // Evaluation order matters: LockLeftFile sets error, which is read only when no file came
    // back. The locked file is a temporary that ends with this condition.
    if (!store_files::NotARegularFile(path).empty() || LockLeftFile(path, &error) || !error.empty())
      left.push_back(path);
  }
  return left;
}

}  // namespace sf

#endif  // __EMSCRIPTEN__
