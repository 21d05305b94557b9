// Loading JSON content with errors a content author can act on: every
// failure names the file, the place in it (a JSON pointer such as
// "/patterns/3/rings/0/cells", or "line 4, column 12" for syntax errors) and
// what was expected:
//   content/patterns/easy.json: /patterns/3/duration: expected a number, found string
//
// JsonReader walks a parsed document and throws ContentError on the first
// problem; loaders catch it at their top, log e.what() and fall back.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sf {

class ContentError : public std::runtime_error {
 public:
  // where: a JSON pointer, "line L, column C", or empty for the whole file.
  ContentError(std::string file, std::string where, std::string problem, bool syntaxError = false);

  const std::string& File() const { return file_; }
  const std::string& Where() const { return where_; }
  const std::string& Problem() const { return problem_; }
  // The file is not valid JSON; Problem() then quotes text near the error.
  bool IsSyntaxError() const { return syntaxError_; }

 private:
  std::string file_, where_, problem_;
  bool syntaxError_;
};

// Text fit to quote in a message: every byte that is not part of well-formed
// UTF-8 is written as \xNN, so a message is always valid UTF-8 (a file's
// stray byte, a name typed on a command line). ContentError keeps its parts
// and its what() that way.
std::string MessageText(std::string_view text);

// Containers nested deeper than this are refused (content needs a handful).
inline constexpr int kMaxJsonDepth = 64;

// Reads a whole file as text. Throws ContentError when it cannot be read.
std::string ReadTextFile(const std::string& path);
// Reads and parses a whole file. Throws ContentError when the file cannot be
// read or is not valid JSON (with line and column).
nlohmann::json LoadJsonFile(const std::string& path);
// Parses text that came from `file` (used in messages only). Too deep
// nesting and numbers beyond a double are ContentErrors with their line and
// column, like syntax errors.
nlohmann::json ParseJson(std::string_view text, const std::string& file);

// A position in a parsed document. Holds a pointer to the value: the
// document must outlive every reader made from it. Copying is cheap enough
// for loading (two strings).
class JsonReader {
 public:
  JsonReader(const nlohmann::json& json, std::string file, std::string pointer = "");

  // ---- fields of an object (this value must be an object) ----
  // Present and not null.
  bool Has(std::string_view field) const;
  // Required fields: missing, null or of another type throws.
  int Int(std::string_view field) const;  // a whole number that fits 32 bits
  int Int(std::string_view field, int min, int max) const;
  float Float(std::string_view field) const;  // any number
  float Float(std::string_view field, float min, float max) const;
  bool Bool(std::string_view field) const;
  std::string String(std::string_view field) const;
  JsonReader Child(std::string_view field) const;   // any type
  JsonReader Object(std::string_view field) const;  // must be an object
  JsonReader Array(std::string_view field) const;   // must be an array
  // Optional fields: the fallback when missing or null; a present value of
  // another type still throws.
  int OptionalInt(std::string_view field, int fallback) const;
  float OptionalFloat(std::string_view field, float fallback) const;
  bool OptionalBool(std::string_view field, bool fallback) const;
  std::string OptionalString(std::string_view field, std::string_view fallback) const;
  // Throws on the first field not in `known` (catches misspelt field names).
  void CheckFields(std::initializer_list<std::string_view> known) const;
  // The object's field names, sorted (the parsed object does not keep file order).
  std::vector<std::string> FieldNames() const;

  // ---- elements of an array (this value must be an array) ----
  size_t Size() const;
  JsonReader At(size_t index) const;
  std::vector<JsonReader> Elements() const;

  // ---- this value itself ----
  bool IsNull() const { return json_->is_null(); }
  bool IsObject() const { return json_->is_object(); }
  bool IsArray() const { return json_->is_array(); }
  int AsInt() const;
  int AsInt(int min, int max) const;
  float AsFloat() const;
  float AsFloat(float min, float max) const;
  bool AsBool() const;
  std::string AsString() const;

  // Throws ContentError at this value, or at one of its fields.
  [[noreturn]] void Fail(std::string_view problem) const;
  [[noreturn]] void Fail(std::string_view field, std::string_view problem) const;

  const nlohmann::json& Json() const { return *json_; }
  const std::string& File() const { return file_; }
  // JSON pointer of this value; "" for the document root.
  const std::string& Pointer() const { return pointer_; }

 private:
  const nlohmann::json& RequireObject() const;
  const nlohmann::json* Find(std::string_view field) const;              // nullptr when missing
  JsonReader Field(std::string_view field, const char* expected) const;  // throws when missing or null

  const nlohmann::json* json_;
  std::string file_;
  std::string pointer_;
};

// Where content files live. The root is, in order: the one given to
// SetContentRoot; $SLABFALL_CONTENT_DIR; <executable dir>/../share/slabfall/content
// (installed); <executable dir>/../../content (a build tree); the source tree's
// content/ (compile-time SLABFALL_SOURCE_DIR, not in packaged builds); "content".
// Web builds use "/content" (the preloaded file system).
std::string ContentPath(std::string_view relative);
std::string ContentRoot();
// Overrides the root (tests, command line); "" returns to the search above.
void SetContentRoot(std::string root);

}  // namespace sf
