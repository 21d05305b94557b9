/*
 * Turns patterns into JSON text, stores them as new numbered files, and finds a pattern again from
 * a file reference. Saving builds the text in memory, runs it through the same parser that loading
 * uses, and only then touches the target name, by renaming a finished temporary file. Loading
 * first splits the reference into file and name, then searches the patterns the loader could read.
 * No state is kept between calls: the running number belongs to the caller.
 */
#include "tower/pattern_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/content/json.h"
#include "engine/store/prefs.h"

namespace fs = std::filesystem;

namespace {

// A JSON string literal (names are the only free text of a pattern).
std::string Quoted(std::string_view s) { return nlohmann::json(std::string(s)).dump(); }

// Falls back step by step: the canonical path, else the absolute one, else the text as given. The
// error_code overloads report a failed lookup through ec.
fs::path Normal(const std::string& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  fs::path c = fs::weakly_canonical(ec ? fs::path(p) : abs, ec);
  return (ec ? abs : c).lexically_normal();
}

// Compares whole path components, not characters, so /a/content2 is not within /a/content. Equal
// paths count as within.
bool IsWithin(const fs::path& inner, const fs::path& outer) {
  auto o = outer.begin(), i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

std::string PatternFileText(const std::vector<PatternSpec>& patterns) {
  std::string t = "{\n  \"patterns\": [\n";
  for (size_t p = 0; p < patterns.size(); ++p) {
    const PatternSpec& s = patterns[p];
    t += "    {\n      \"name\": " + Quoted(s.name) + ",\n";
    // Zero can be omitted because the loader reads a missing HitCounter as 0.
    if (s.HitCounter != 0) t += "      \"HitCounter\": " + std::to_string(s.HitCounter) + ",\n";
    t += "      \"RingList\": [";
    for (size_t r = 0; r < s.RingList.size(); ++r) {
      const Parts& ring = s.RingList[r];
      t += r == 0 ? "\n" : ",\n";
      t += "        {\"partArray\": \"" + ring.CellsText() +
           "\", \"rotationType\": " + std::to_string(ring.rotationType) +
           ", \"rotationDuration\": " + std::to_string(ring.rotationDuration) + "}";
    }
    t += s.RingList.empty() ? "]\n" : "\n      ]\n";
    t += p + 1 < patterns.size() ? "    },\n" : "    }\n";
  }
  t += "  ]\n}\n";
  return t;
}

std::string_view PatternNamePrefix(size_t ringCount) {
  switch (ringCount) {
    case 1:
      return "Single_";
    case 2:
      return "Double_";
    case 3:
      return "Tripple_";
    // This prefix has no underscore: four rings with number 7 give "Single7".
    default:
      return "Single";
  }
}

std::string DefaultPatternSaveFolder() { return sf::DefaultUserDataDir() + "/patterns"; }

bool IsInsideShippedContent(const std::string& folder) {
  // Both sides are normalized first, so a relative path or one with ".." can't hide that they
  // meet.
  return IsWithin(Normal(folder), Normal(sf::ContentRoot()));
}

bool SaveEditorPattern(PatternSpec* spec, const std::string& folder, int* number, std::string* path,
                       std::string* error) {
  if (folder.empty()) {
    *error = "no folder to save into";
    return false;
  }
  // Must come before create_directories, or a refused folder would already have been made inside
  // the content.
  if (IsInsideShippedContent(folder)) {
    *error = folder + ": is inside the shipped content (" + sf::ContentRoot() +
             "); saved patterns go to a folder of their own (--editor-out DIR)";
    return false;
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder)) {
    *error = folder + ": cannot create the folder" + (ec ? " (" + ec.message() + ")" : "");
    return false;
  }
  int n = *number;
  fs::path file;
  // Works on a copy, so the caller's spec keeps its name if a later step fails.
  PatternSpec named = *spec;
  // With two rings, *number 3 and Double_3.json and Double_4.json present, this stops at Double_5
  // and *number becomes 6.
  for (;; ++n) {
    named.name = std::string(PatternNamePrefix(spec->RingList.size())) + std::to_string(n);
    file = fs::path(folder) / (named.name + ".json");
    if (!fs::exists(file, ec)) break;
  }
  const std::string text = PatternFileText({named});
  std::vector<PatternSpec> check;
  // Only the verdict matters; check is discarded. A rotationDuration above kMaxRotationDuration,
  // for example, ends here with the loader's message in *error.
  if (!ParsePatterns(text, file.string(), &check, error)) return false;

  // The temporary file sits beside its target, so the rename stays within one folder.
  const fs::path temp = file.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    // Pushes buffered bytes out now, so that a failed write shows in the stream state tested next.
    out.flush();
    if (!out) {
      *error = temp.string() + ": cannot write";
      fs::remove(temp, ec);
      return false;
    }
  }
  fs::rename(temp, file, ec);
  if (ec) {
    *error = file.string() + ": cannot write (" + ec.message() + ")";
    // The message is built first because remove overwrites ec.
    fs::remove(temp, ec);
    return false;
  }
  *spec = named;
  *number = n + 1;
  *path = file.string();
  return true;
}

namespace {

bool IsFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

void SplitPatternReference(std::string_view reference, std::string* file, std::string* name) {
  // The file part is the shortest prefix before a '#' that names a file, so
  // a name may hold '#' itself; a reference that is a file as a whole names
  // none. With no such file the first '#' splits (the loader then says the
  // file is missing).
  const std::string whole(reference);
  if (IsFile(whole)) {
    *file = whole;
    name->clear();
    return;
  }
  // For "a#b.json#Double_3", "a" is tried first, then "a#b.json"; if only the latter is a file,
  // the name is "Double_3".
  for (size_t at = reference.find('#'); at != std::string_view::npos; at = reference.find('#', at + 1)) {
    if (IsFile(std::string(reference.substr(0, at)))) {
      *file = std::string(reference.substr(0, at));
      *name = std::string(reference.substr(at + 1));
      return;
    }
  }
  // Without a '#', at is npos and substr takes the whole reference as the file.
  const size_t at = reference.find('#');
  *file = std::string(reference.substr(0, at));
  *name = at == std::string_view::npos ? "" : std::string(reference.substr(at + 1));
}

bool LoadPatternReference(std::string_view reference, PatternSpec* out, std::string* error,
                          std::string* warnings) {
  std::string file, name;
  SplitPatternReference(reference, &file, &name);
  std::vector<PatternSpec> specs;
  std::string problems;
  // A bad entry costs only itself: the patterns read without one stay usable.
  const bool whole = LoadPatternFile(file, &specs, &problems);
  if (warnings) warnings->clear();
  for (const PatternSpec& s : specs) {
    // The loader drops repeated names, so at most one entry matches. Without a name this takes the
    // first readable entry, which may not be the first in the file.
    if (name.empty() || s.name == name) {
      *out = s;
      if (!whole && warnings) *warnings = problems;
      return true;
    }
  }
  // Nothing was readable, so the loader's problems explain more than a missing name would.
  if (specs.empty() && !problems.empty()) {
    *error = problems;
    return false;
  }
  *error = sf::MessageText(file + ": no pattern named \"" + name + "\"" +
                           (problems.empty() ? "" : " among the patterns read; left out:\n" + problems));
  return false;
}
