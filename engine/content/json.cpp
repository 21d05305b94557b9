/*
 * Loads JSON content and reports problems as a ContentError holding the file, the place and what
 * is wrong. LoadJsonFile reads the text, ParseJson checks its limits and parses it, and JsonReader
 * then walks the resulting tree by field or index. A reader keeps a pointer into that tree, not a
 * copy, so the tree must outlive it and stay unchanged while readers are in use. Each child reader
 * extends its parent's JSON pointer by one step, which is how a failed read can name its place.
 * The last part picks the content folder and builds paths under it.
 */
#include "engine/content/json.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#ifndef __EMSCRIPTEN__
#include <unistd.h>
#endif

namespace sf {

namespace {

// An empty place is left out with its separator, so the text never reads "file: : problem".
std::string Compose(const std::string& file, const std::string& where, const std::string& problem) {
  if (where.empty()) return file + ": " + problem;
  return file + ": " + where + ": " + problem;
}

// Length of the well-formed UTF-8 sequence at text[i] (no overlong forms,
// no surrogates, nothing past U+10FFFF); 0 when the bytes there are not one.
size_t Utf8SequenceAt(std::string_view text, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n = 0;
  // Bounds for the second byte, narrowed for four lead bytes. E0 and F0 would otherwise allow
  // overlong forms, ED surrogates and F4 values past U+10FFFF: ED A0 80 fails because A0 is above
  // 9F.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out, as they could only begin an overlong form.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Must come before the bytes after the lead are read, since a sequence may be cut off by the end
  // of the text.
  if (i + n > text.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  return n;
}

// RFC 6901 escaping of one reference token.
std::string EscapeToken(std::string_view token) {
  std::string out;
  out.reserve(token.size());
  // One pass over the input, so the '~' of a written "~1" is not escaped again: "a/b~c" becomes
  // "a~1b~0c".
  for (char c : token) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

// Ending for wrong-type messages, such as ", found string".
std::string Found(const nlohmann::json& value) { return std::string(", found ") + value.type_name(); }

}  // namespace

// Copies well-formed UTF-8 and spells out other bytes, so a message built from a broken file is
// still valid UTF-8. A lone byte FF becomes the four characters \xff.
std::string MessageText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8SequenceAt(text, i);
    if (n == 0) {
      static const char kHex[] = "0123456789abcdef";
      const unsigned char c = static_cast<unsigned char>(text[i]);
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      // Moves on by one byte only, so the bytes after a bad lead are judged by themselves: E2 41
      // gives \xe2 followed by A.
      ++i;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

ContentError::ContentError(std::string file, std::string where, std::string problem, bool syntaxError)
    : std::runtime_error(MessageText(Compose(file, where, problem))),
      file_(MessageText(file)),
      where_(MessageText(where)),
      problem_(MessageText(problem)),
      syntaxError_(syntaxError) {}

// ---- parsing ---------------------------------------------------------------

namespace {

// "line L, column C" of byte offset `at` (0-based) in text.
std::string LineColumn(std::string_view text, size_t at) {
  // An offset at the end of the text is allowed and means the place just after the last character.
  at = std::min(at, text.size());
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1);
}

// One linear pass before the parser: rejects nesting deeper than
// kMaxJsonDepth (the parsed tree is walked recursively later, so depth is
// bounded by stack, not memory) and numbers no double can hold, each with the
// place it occurs. Text that is not JSON passes on to the parser's own errors.
void CheckLimits(std::string_view text, const std::string& file) {
  int depth = 0;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    // Strings are skipped whole, so brackets and digits inside them count for nothing. A backslash
    // also skips the next character, so \" does not end the string.
    if (c == '"') {
      for (++i; i < n && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      // Passes the closing quote. An unterminated string leaves i beyond n, which ends the loop
      // and leaves the error to the parser.
      ++i;
      continue;
    }
    if (c == '[' || c == '{') {
      // Counted before the test, so exactly kMaxJsonDepth levels are still accepted.
      if (++depth > kMaxJsonDepth)
        throw ContentError(file, LineColumn(text, i),
                           "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels", true);
    } else if (c == ']' || c == '}') {
      // May go below zero on a stray bracket; the parser reports that one.
      --depth;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const size_t start = i;
      // Takes any run of number characters, well-formed or not, and checks only size; something
      // like 1-2 is left for the parser to refuse.
      while (i < n && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '-' ||
                       text[i] == '+' || text[i] == '.' || text[i] == 'e' || text[i] == 'E'))
        ++i;
      const std::string number(text.substr(start, i - start));
      // strtod returns infinity for a value like 1e999. One too small for a double comes back as
      // zero or nearly so, and passes.
      if (!std::isfinite(std::strtod(number.c_str(), nullptr)))
        throw ContentError(file, LineColumn(text, start), "number " + number + " is too large", true);
      // i already stands after the number; the step below would skip the next character, such as
      // the ] in [1].
      continue;
    }
    ++i;
  }
}

}  // namespace

nlohmann::json ParseJson(std::string_view text, const std::string& file) {
  // Runs first, so that deep nesting is refused before a tree is built.
  CheckLimits(text, file);
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& e) {
    // e.byte counts the characters read, the offending one included.
    size_t at = e.byte > 0 ? std::min<size_t>(e.byte - 1, text.size()) : 0;
    // Keep nlohmann's explanation, without its own prefix and position.
    std::string message = e.what();
    size_t columnAt = message.find("column ");
    // The parser's text puts its position before a colon, so the detail starts after the first ":
    // " that follows "column ". If that is not found, the whole message is kept.
    size_t detailAt = message.find(": ", columnAt == std::string::npos ? 0 : columnAt);
    std::string detail = detailAt == std::string::npos ? message : message.substr(detailAt + 2);
    throw ContentError(file, LineColumn(text, at), "invalid JSON: " + detail, true);
  } catch (const nlohmann::json::exception& e) {
    // Anything else the parser refuses (out-of-range values the pass above
    // did not foresee) is still a content error, never an abort.
    throw ContentError(file, "", std::string("invalid JSON: ") + e.what(), true);
  }
}

std::string ReadTextFile(const std::string& path) {
  std::error_code dirError;
  // Tested before opening, because on Linux a folder can open as a stream and fail only when read.
  if (std::filesystem::is_directory(path, dirError)) throw ContentError(path, "", "is a folder, not a file");
  // Binary mode keeps the bytes as stored, so offsets in the text match the file.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code ec;
    // Tells a missing file from one that exists but will not open; the error_code form does not
    // throw.
    bool exists = std::filesystem::exists(path, ec);
    throw ContentError(
        path, "", exists ? "cannot be read (" + std::string(std::strerror(errno)) + ")" : "file not found");
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // Tests the input stream, not buffer: an empty file sets the fail bit on buffer only, so it
  // returns an empty string and not a read error.
  if (in.bad()) throw ContentError(path, "", "read error");
  return std::move(buffer).str();
}

nlohmann::json LoadJsonFile(const std::string& path) { return ParseJson(ReadTextFile(path), path); }

// ---- JsonReader --------------------------------------------------------------

JsonReader::JsonReader(const nlohmann::json& json, std::string file, std::string pointer)
    : json_(&json), file_(std::move(file)), pointer_(std::move(pointer)) {}

// Throws in every case, so code after a call can rely on the check having passed. The root's empty
// pointer is shown as "/".
void JsonReader::Fail(std::string_view problem) const {
  throw ContentError(file_, pointer_.empty() ? "/" : pointer_, std::string(problem));
}

// Blames a field of this object, which need not exist, so a missing field can be named too.
void JsonReader::Fail(std::string_view field, std::string_view problem) const {
  throw ContentError(file_, pointer_ + "/" + EscapeToken(field), std::string(problem));
}

const nlohmann::json& JsonReader::RequireObject() const {
  if (!json_->is_object()) Fail("expected an object" + Found(*json_));
  return *json_;
}

// Returns nullptr for an absent field, but fails if this value is not an object. The result points
// into the tree.
const nlohmann::json* JsonReader::Find(std::string_view field) const {
  const nlohmann::json& object = RequireObject();
  auto it = object.find(field);
  return it == object.end() ? nullptr : &*it;
}

// `expected` is used only in the message for a missing field; the type is checked by the caller. A
// null value passes here and fails in the typed read.
JsonReader JsonReader::Field(std::string_view field, const char* expected) const {
  const nlohmann::json* value = Find(field);
  if (!value) Fail(field, std::string("missing, expected ") + expected);
  return JsonReader(*value, file_, pointer_ + "/" + EscapeToken(field));
}

// An explicit null counts as absent, so the Optional readers give their fallback for it.
bool JsonReader::Has(std::string_view field) const {
  const nlohmann::json* value = Find(field);
  return value && !value->is_null();
}

// The typed readers go through Field and then an As method on the child, so a wrong type or range
// is reported at the field's own pointer.
int JsonReader::Int(std::string_view field) const { return Field(field, "an integer").AsInt(); }
int JsonReader::Int(std::string_view field, int min, int max) const {
  return Field(field, "an integer").AsInt(min, max);
}
float JsonReader::Float(std::string_view field) const { return Field(field, "a number").AsFloat(); }
float JsonReader::Float(std::string_view field, float min, float max) const {
  return Field(field, "a number").AsFloat(min, max);
}
bool JsonReader::Bool(std::string_view field) const { return Field(field, "a boolean").AsBool(); }
std::string JsonReader::String(std::string_view field) const { return Field(field, "a string").AsString(); }
// Accepts a value of any type, null included.
JsonReader JsonReader::Child(std::string_view field) const { return Field(field, "a value"); }

JsonReader JsonReader::Object(std::string_view field) const {
  JsonReader child = Field(field, "an object");
  // Checked on the child, so the error names the field and not the object around it.
  if (!child.IsObject()) child.Fail("expected an object" + Found(child.Json()));
  return child;
}

JsonReader JsonReader::Array(std::string_view field) const {
  JsonReader child = Field(field, "an array");
  if (!child.IsArray()) child.Fail("expected an array" + Found(child.Json()));
  return child;
}

// The fallback covers only a missing or null field; a value of the wrong type still fails.
int JsonReader::OptionalInt(std::string_view field, int fallback) const {
  return Has(field) ? Int(field) : fallback;
}
float JsonReader::OptionalFloat(std::string_view field, float fallback) const {
  return Has(field) ? Float(field) : fallback;
}
bool JsonReader::OptionalBool(std::string_view field, bool fallback) const {
  return Has(field) ? Bool(field) : fallback;
}
std::string JsonReader::OptionalString(std::string_view field, std::string_view fallback) const {
  return Has(field) ? String(field) : std::string(fallback);
}

// Fails on the first field not in `known`, so a misspelt optional field is reported and not
// silently replaced by its fallback.
void JsonReader::CheckFields(std::initializer_list<std::string_view> known) const {
  for (const auto& [name, value] : RequireObject().items()) {
    bool ok = false;
    for (std::string_view k : known) ok = ok || k == name;
    if (ok) continue;
    std::string list;
    for (std::string_view k : known) {
      if (!list.empty()) list += ", ";
      list += k;
    }
    Fail(name, "unknown field (expected one of: " + list + ")");
  }
}

// nlohmann::json keeps object keys sorted, so the names come in that order and not in the file's.
std::vector<std::string> JsonReader::FieldNames() const {
  std::vector<std::string> names;
  for (const auto& [name, value] : RequireObject().items()) names.push_back(name);
  return names;
}

size_t JsonReader::Size() const {
  // The type is tested first because json's own size() also answers for other types: 1 for a
  // number, the member count for an object.
  if (!json_->is_array()) Fail("expected an array" + Found(*json_));
  return json_->size();
}

JsonReader JsonReader::At(size_t index) const {
  size_t size = Size();
  // Built before the range test, so the error can name the missing element: index 3 of /items
  // gives /items/3.
  std::string pointer = pointer_ + "/" + std::to_string(index);
  if (index >= size) {
    throw ContentError(file_, pointer, "missing, the array has " + std::to_string(size) + " elements");
  }
  return JsonReader((*json_)[index], file_, std::move(pointer));
}

std::vector<JsonReader> JsonReader::Elements() const {
  size_t size = Size();
  std::vector<JsonReader> out;
  out.reserve(size);
  // Each reader refers to the element inside the tree; only the file name and pointer are built
  // anew.
  for (size_t i = 0; i < size; ++i) out.emplace_back((*json_)[i], file_, pointer_ + "/" + std::to_string(i));
  return out;
}

int JsonReader::AsInt() const {
  const nlohmann::json& v = *json_;
  // Must come before the next test, since is_number_integer() is also true for unsigned values.
  // 3000000000 is stored unsigned and refused here, as it exceeds 2147483647.
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT32_MAX)) Fail("expected a 32-bit integer, found " + v.dump());
    return static_cast<int>(u);
  }
  if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    if (i < INT32_MIN || i > INT32_MAX) Fail("expected a 32-bit integer, found " + v.dump());
    return static_cast<int>(i);
  }
  if (v.is_number_float()) {
    // 3.0 is accepted as 3; 3.5 is not an integer.
    double d = v.get<double>();
    // The range is tested before the cast, because converting a double that does not fit an int is
    // undefined. 1e3 passes as 1000.
    if (d != std::floor(d) || d < INT32_MIN || d > INT32_MAX) Fail("expected an integer, found " + v.dump());
    return static_cast<int>(d);
  }
  // Needs no return after it, since Fail always throws.
  Fail("expected an integer" + Found(v));
}

int JsonReader::AsInt(int min, int max) const {
  int value = AsInt();
  // Both ends are allowed.
  if (value < min || value > max) {
    Fail("expected an integer from " + std::to_string(min) + " to " + std::to_string(max) + ", found " +
         std::to_string(value));
  }
  return value;
}

float JsonReader::AsFloat() const {
  if (!json_->is_number()) Fail("expected a number" + Found(*json_));
  const double d = json_->get<double>();
  // A number such as 1e39 fits a double, so it passes CheckLimits, but a float ends near 3.4e38.
  // The negated test also refuses NaN.
  if (!(std::fabs(d) <= std::numeric_limits<float>::max()))
    Fail("expected a number a float can hold, found " + json_->dump());
  return static_cast<float>(d);
}

float JsonReader::AsFloat(float min, float max) const {
  float value = AsFloat();
  // Compared after rounding to float, so 0.1 in the file meets a minimum of 0.1f; as a double it
  // would lie just below. Both ends are allowed.
  if (!(value >= min && value <= max)) {
    Fail("expected a number from " + nlohmann::json(min).dump() + " to " + nlohmann::json(max).dump() +
         ", found " + json_->dump());
  }
  return value;
}

bool JsonReader::AsBool() const {
  // No conversion is made: 0, 1 and "true" all fail.
  if (!json_->is_boolean()) Fail("expected a boolean" + Found(*json_));
  return json_->get<bool>();
}

std::string JsonReader::AsString() const {
  if (!json_->is_string()) Fail("expected a string" + Found(*json_));
  return json_->get<std::string>();
}

// ---- content root --------------------------------------------------------------

namespace {

std::string& RootOverride() {
  // Created on first use, so it is ready even if called while other globals are being set up.
  // Empty means that no override is set.
  static std::string root;
  return root;
}

[[maybe_unused]] bool IsDirectory(const std::string& path) {  // not asked in the page
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// Tries the environment variable, the installed layout, the build tree and the compiled-in source
// folder, in that order; the first hit wins. The variable's value is taken without checking that
// the folder exists.
std::string SearchRoot() {
#ifdef __EMSCRIPTEN__
  return "/content";
#else
  // A variable set to nothing counts as unset.
  if (const char* env = std::getenv("SLABFALL_CONTENT_DIR"); env && env[0]) return env;
  std::error_code ec;
  // Finds the program's own path whatever the working folder is. Where the link cannot be read, ec
  // is set and both places relative to the program are skipped.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // Installed: PREFIX/bin/slabfall reads PREFIX/share/slabfall/content.
    std::string installed =
        (exe.parent_path() / ".." / "share" / "slabfall" / "content").lexically_normal().string();
    // For /usr/bin/slabfall the path tried is /usr/share/slabfall/content.
    if (IsDirectory(installed)) return installed;
    // A build tree: build/PRESET/slabfall beside the source tree's content/.
    std::string beside = (exe.parent_path() / ".." / ".." / "content").lexically_normal().string();
    if (IsDirectory(beside)) return beside;
  }
#ifdef SLABFALL_SOURCE_DIR
  if (std::string source = std::string(SLABFALL_SOURCE_DIR) + "/content"; IsDirectory(source)) return source;
#endif
  // Last resort, relative to the working folder and not checked, so a wrong guess shows up when a
  // file is opened.
  return "content";
#endif
}

}  // namespace

std::string ContentRoot() {
  // Looked at on each call, before the stored search result, so SetContentRoot still takes effect
  // after the search has run.
  if (!RootOverride().empty()) return RootOverride();
  // Resolved once: the search touches the file system.
  static const std::string searched = SearchRoot();
  return searched;
}

// An empty string removes the override and brings back the searched folder.
void SetContentRoot(std::string root) { RootOverride() = std::move(root); }

std::string ContentPath(std::string_view relative) {
  // An absolute path is returned as it is, without the root.
  if (!relative.empty() && relative.front() == '/') return std::string(relative);
  std::string root = ContentRoot();
  // Drops one closing slash so the join does not double it: "/data/" and "a.json" give
  // "/data/a.json". The root "/" becomes empty and gives "/a.json".
  if (!root.empty() && root.back() == '/') root.pop_back();
  return root + "/" + std::string(relative);
}

}  // namespace sf
