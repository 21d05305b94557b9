/*
 * Turns a tier's JSON file into pattern templates. LoadPatternTemplates finds and reads the file,
 * ParsePatterns checks it through ParseEntry and ParseRing, and CreatePatternTemplate builds a
 * node from each accepted spec. Checking is strict and all or nothing: the first problem empties
 * the output and produces one message. Each level of parsing prefixes its own position, giving for
 * example: file: patterns[2] "A": RingList[0]: rotationType: missing (expected an integer).
 */
#include "flow/pattern_loader.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/node.h"

namespace {

using Json = nlohmann::json;

std::string Quoted(std::string_view s) {
  std::string q;
  q.reserve(s.size() + 2);
  q.push_back('"');
  q.append(s);
  q.push_back('"');
  return q;
}

// The longest run of open cells, counted circularly (36 for an all-open ring).
int LongestGap(const std::vector<int32_t>& cells) {
  int n = static_cast<int>(cells.size());
  int best = 0, run = 0;
  // Walking the ring twice joins a gap that spans the seam: with only cells 34, 35, 0 and 1 open,
  // the first pass sees runs of 2 and the second reaches 4. The cap at n stops an all-open ring
  // from counting double.
  for (int k = 0; k < 2 * n; ++k) {
    if (cells[static_cast<size_t>(k % n)] == 1) {
      run = 0;
    } else {
      best = std::max(best, std::min(++run, n));
    }
  }
  return best;
}

// Returns false only with *what filled in. An absent optional key succeeds and leaves *out as the
// caller had it.
bool ReadInt(const Json& obj, const char* key, bool required, int32_t* out, std::string* what) {
  auto it = obj.find(key);
  if (it == obj.end()) {
    if (required) *what = std::string(key) + ": missing (expected an integer)";
    return !required;
  }
  // A number written with a fraction or exponent, such as 3.0, is stored as floating point and is
  // refused here.
  if (!it->is_number_integer()) {
    *what = std::string(key) + ": expected an integer, found " + it->dump();
    return false;
  }
  int64_t v = it->get<int64_t>();
  if (v < INT32_MIN || v > INT32_MAX) {
    *what = std::string(key) + ": " + std::to_string(v) + " does not fit a 32-bit integer";
    return false;
  }
  *out = static_cast<int32_t>(v);
  return true;
}

// Rejecting unknown keys matters most for the optional HitCounter: a misspelt one would otherwise
// pass as simply absent.
bool OnlyKeys(const Json& obj, std::initializer_list<const char*> keys, std::string* what) {
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    bool known = false;
    for (const char* k : keys) known = known || it.key() == k;
    if (!known) {
      std::string list;
      for (const char* k : keys) list += (list.empty() ? "" : ", ") + std::string(k);
      *what = "unknown field " + Quoted(it.key()) + " (expected " + list + ")";
      return false;
    }
  }
  return true;
}

bool ParseRing(const Json& j, Parts* ring, std::string* what) {
  if (!j.is_object()) {
    *what = "expected an object";
    return false;
  }
  if (!OnlyKeys(j, {"partArray", "rotationType", "rotationDuration"}, what)) return false;
  auto cells = j.find("partArray");
  if (cells == j.end() || !cells->is_string()) {
    *what = "partArray: expected a string of 36 characters '0' (open) and '1' (solid)";
    return false;
  }
  const std::string& s = cells->get_ref<const std::string&>();
  // The length is settled first because the loop below writes partArray[k] for each character of
  // the string.
  if (s.size() != Parts::kCellCount) {
    *what = "partArray: expected 36 characters, found " + std::to_string(s.size());
    return false;
  }
  ring->partArray.assign(Parts::kCellCount, 0);
  for (size_t k = 0; k < s.size(); ++k) {
    if (s[k] != '0' && s[k] != '1') {
      *what = "partArray: character " + std::to_string(k) + " is '" + std::string(1, s[k]) +
              "', expected '0' or '1'";
      return false;
    }
    ring->partArray[k] = s[k] == '1' ? 1 : 0;
  }
  // The gap is measured around the seam, so open cells at the two ends of the string count as one
  // gap.
  if (LongestGap(ring->partArray) < kMinGapCells) {
    *what = "partArray: no gap of " + std::to_string(kMinGapCells) +
            " or more open cells, a ball could never pass this ring";
    return false;
  }
  if (!ReadInt(j, "rotationType", true, &ring->rotationType, what)) return false;
  if (!ReadInt(j, "rotationDuration", true, &ring->rotationDuration, what)) return false;
  if (ring->rotationDuration <= 0) {
    *what = "rotationDuration: expected a positive number of hundredths of a second, found " +
            std::to_string(ring->rotationDuration);
    return false;
  }
  return true;
}

bool ParseEntry(const Json& j, PatternSpec* p, std::string* what) {
  if (!j.is_object()) {
    *what = "expected an object";
    return false;
  }
  if (!OnlyKeys(j, {"name", "HitCounter", "RingList"}, what)) return false;
  auto name = j.find("name");
  if (name == j.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) {
    *what = "name: expected a non-empty string";
    return false;
  }
  p->name = name->get<std::string>();
  // HitCounter is optional; when it is absent, the value PatternSpec starts with stays.
  if (!ReadInt(j, "HitCounter", false, &p->HitCounter, what)) return false;
  auto rings = j.find("RingList");
  if (rings == j.end() || !rings->is_array()) {
    *what = "RingList: expected an array of rings";
    return false;
  }
  p->RingList.clear();
  for (size_t i = 0; i < rings->size(); ++i) {
    Parts ring;
    // The ring's message goes into its own string so that the ring's index can be put in front of
    // it.
    std::string w;
    if (!ParseRing((*rings)[i], &ring, &w)) {
      *what = "RingList[" + std::to_string(i) + "]: " + w;
      return false;
    }
    p->RingList.push_back(std::move(ring));
  }
  return true;
}

}  // namespace

// Returns true with at least one pattern in *out, in file order, or false with *out empty and
// *error set.
bool ParsePatterns(std::string_view text, std::string_view fileName, std::vector<PatternSpec>* out,
                   std::string* error) {
  out->clear();
  Json doc;
  try {
    doc = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    *error = std::string(fileName) + ": not valid JSON: " + e.what();
    return false;
  }
  std::string what;
  // The order of these tests matters: on a non-const object, operator[] would insert a missing
  // key, and on a non-object it could throw.
  if (!doc.is_object() || !doc.contains("patterns") || !doc["patterns"].is_array()) {
    *error = std::string(fileName) + ": expected an object with a \"patterns\" array";
    return false;
  }
  if (!OnlyKeys(doc, {"patterns"}, &what)) {
    *error = std::string(fileName) + ": " + what;
    return false;
  }
  const Json& list = doc["patterns"];
  if (list.empty()) {
    *error = std::string(fileName) + ": \"patterns\" is empty";
    return false;
  }
  std::set<std::string> names;
  for (size_t i = 0; i < list.size(); ++i) {
    PatternSpec p;
    std::string entry = "patterns[" + std::to_string(i) + "]";
    // The name is added to the message before the entry is validated, so it has to be probed here.
    // The list is const, and reading an absent key from a const object is undefined, hence
    // contains first.
    if (list[i].is_object() && list[i].contains("name") && list[i]["name"].is_string())
      entry += " " + Quoted(list[i]["name"].get<std::string>());
    if (!ParseEntry(list[i], &p, &what)) {
      *error = std::string(fileName) + ": " + entry + ": " + what;
      out->clear();
      return false;
    }
    // insert reports false in second when the name is already in the set, so the later of two
    // namesakes is the one blamed.
    if (!names.insert(p.name).second) {
      *error = std::string(fileName) + ": " + entry + ": name is used by an earlier pattern";
      out->clear();
      return false;
    }
    out->push_back(std::move(p));
  }
  return true;
}

bool LoadPatternFile(const std::string& path, std::vector<PatternSpec>* out, std::string* error) {
  // Binary mode hands the bytes over untranslated, so positions in parse errors match the file.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    out->clear();
    *error = path + ": cannot be opened";
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return ParsePatterns(ss.str(), path, out, error);
}

// The hit count and rotation types stored here are starting values: LevelManager's tier getters
// overwrite both on the copies they make, while cells and durations carry over.
sf::Node* CreatePatternTemplate(const PatternSpec& spec) {
  sf::Node* n = sf::Node::CreateTemplate(spec.name);
  auto* p = n->AddComponent<PresetPattern>();
  p->HitCounter = spec.HitCounter;
  p->RingList = spec.RingList;
  return n;
}

// The tier name is the file's base name: "easy" leads to content/patterns/easy.json under a root
// fixed at compile time.
std::string PatternFilePath(std::string_view tier) {
  return std::string(SLABFALL_SOURCE_DIR) + "/content/patterns/" + std::string(tier) + ".json";
}

// A failure is logged and yields an empty list, not a partial one. Order follows the file, which
// matters for the easy tier because levels 1 and 2 pick entries by index.
std::vector<sf::Ref<PresetPattern>> LoadPatternTemplates(std::string_view tier) {
  std::vector<PatternSpec> specs;
  std::string error;
  std::vector<sf::Ref<PresetPattern>> result;
  if (!LoadPatternFile(PatternFilePath(tier), &specs, &error)) {
    sf::Log::Error(error);
    return result;
  }
  for (const PatternSpec& s : specs)
    result.emplace_back(CreatePatternTemplate(s)->GetComponent<PresetPattern>());
  return result;
}
