#include "tower/pattern_loader.h"

#include <algorithm>
#include <set>

#include "engine/content/json.h"
#include "engine/core/log.h"
#include "engine/core/node.h"

namespace {

using sf::ContentError;
using sf::JsonReader;

Parts ReadRing(const JsonReader& j) {
  if (!j.IsObject()) j.Fail("expected a ring object");
  j.CheckFields({"partArray", "rotationType", "rotationDuration"});
  Parts ring;
  const std::string cells = j.String("partArray");
  JsonReader cellsAt = j.Child("partArray");
  if (cells.size() != Parts::kCellCount)
    cellsAt.Fail("expected 36 characters of '0' (open) and '1' (solid), found " +
                 std::to_string(cells.size()));
  for (size_t k = 0; k < cells.size(); ++k) {
    if (cells[k] != '0' && cells[k] != '1')
      cellsAt.Fail("character " + std::to_string(k) + " is '" + std::string(1, cells[k]) +
                   "', expected '0' or '1'");
    ring.partArray[k] = cells[k] == '1' ? 1 : 0;
  }
  // A closed ring, or one whose gaps never line up with the others', is
  // content still (the editor saves such rings); whether a ball can pass is
  // the lane model's to say (tower/lane_model.h), not the loader's.
  ring.rotationType = j.Int("rotationType");
  ring.rotationDuration = j.Int("rotationDuration", 0, kMaxRotationDuration);
  return ring;
}

PatternSpec ReadPattern(const JsonReader& j) {
  if (!j.IsObject()) j.Fail("expected a pattern object");
  j.CheckFields({"name", "HitCounter", "RingList"});
  PatternSpec p;
  p.name = j.String("name");
  if (p.name.empty()) j.Child("name").Fail("expected a non-empty name");
  p.HitCounter = j.OptionalInt("HitCounter", 0);
  for (const JsonReader& ring : j.Array("RingList").Elements()) p.RingList.push_back(ReadRing(ring));
  return p;
}

// The name of entry j when it has a readable one, for messages.
std::string EntryName(const JsonReader& j) {
  if (!j.IsObject() || !j.Json().contains("name") || !j.Json()["name"].is_string()) return {};
  return j.Json()["name"].get<std::string>();
}

}  // namespace

namespace {

// "file: /pointer (pattern "name"): problem".
std::string Describe(const ContentError& e, const std::string& entry) {
  std::string msg = e.File() + ": ";
  if (!e.Where().empty()) msg += e.Where();
  if (!entry.empty()) msg += " (pattern \"" + entry + "\")";
  if (!e.Where().empty() || !entry.empty()) msg += ": ";
  return msg + e.Problem();
}

// Reads every pattern of a tier file. A bad entry is described in *error
// (one line each) and left out; the others are kept. A file that cannot be
// read as a whole yields nothing. load() yields the document and may throw.
template <class Load>
bool ReadTier(const std::string& file, Load load, std::vector<PatternSpec>* out, std::string* error) {
  out->clear();
  error->clear();
  auto report = [error](const std::string& line) {
    if (!error->empty()) *error += '\n';
    *error += line;
  };
  try {
    nlohmann::json doc = load();
    JsonReader root(doc, file);
    if (!root.IsObject()) root.Fail("expected an object with a \"patterns\" array");
    root.CheckFields({"patterns"});
    JsonReader list = root.Array("patterns");
    if (list.Size() == 0) list.Fail("is empty; a tier needs at least one pattern");
    std::set<std::string> names;
    for (const JsonReader& e : list.Elements()) {
      const std::string entry = EntryName(e);
      try {
        PatternSpec p = ReadPattern(e);
        if (!names.insert(p.name).second)
          e.Child("name").Fail("another pattern of this file has the same name");
        out->push_back(std::move(p));
      } catch (const ContentError& bad) {
        report(Describe(bad, entry) + "; pattern left out");
      }
    }
  } catch (const ContentError& e) {
    out->clear();
    report(Describe(e, ""));
    return false;
  }
  return error->empty();
}

}  // namespace

bool ParsePatterns(std::string_view text, std::string_view fileName, std::vector<PatternSpec>* out,
                   std::string* error) {
  const std::string file(fileName);
  return ReadTier(
      file, [&] { return sf::ParseJson(text, file); }, out, error);
}

bool LoadPatternFile(const std::string& path, std::vector<PatternSpec>* out, std::string* error) {
  return ReadTier(
      path, [&] { return sf::LoadJsonFile(path); }, out, error);
}

sf::Node* CreatePatternTemplate(const PatternSpec& spec) {
  sf::Node* n = sf::Node::CreateTemplate(spec.name);
  auto* p = n->AddComponent<PresetPattern>();
  p->HitCounter = spec.HitCounter;
  p->RingList = spec.RingList;
  return n;
}

std::string PatternFilePath(std::string_view tier) {
  return sf::ContentPath("patterns/" + std::string(tier) + ".json");
}

std::vector<sf::Ref<PresetPattern>> LoadPatternTemplates(std::string_view tier) {
  std::vector<PatternSpec> specs;
  std::string error;
  std::vector<sf::Ref<PresetPattern>> result;
  if (!LoadPatternFile(PatternFilePath(tier), &specs, &error)) {
    size_t from = 0;
    while (from <= error.size()) {
      const size_t to = std::min(error.find('\n', from), error.size());
      sf::Log::Error(error.substr(from, to - from));
      from = to + 1;
    }
  }
  for (const PatternSpec& s : specs)
    result.emplace_back(CreatePatternTemplate(s)->GetComponent<PresetPattern>());
  return result;
}

PatternTiers LoadPatternTiers() {
  constexpr const char* kNames[4] = {"easy", "medium", "hard", "expert"};
  std::vector<sf::Ref<PresetPattern>> loaded[4];
  for (int t = 0; t < 4; ++t) loaded[t] = LoadPatternTemplates(kNames[t]);
  // An empty tier takes the nearest easier tier's patterns, as the composer
  // itself falls back from expert to hard to medium to easy; easy, having
  // none below, takes the nearest harder one.
  std::vector<sf::Ref<PresetPattern>> tiers[4];
  for (int t = 0; t < 4; ++t) {
    tiers[t] = loaded[t];
    if (!tiers[t].empty()) continue;
    int from = -1;
    for (int d = t - 1; d >= 0 && from < 0; --d)
      if (!loaded[d].empty()) from = d;
    for (int u = t + 1; u < 4 && from < 0; ++u)
      if (!loaded[u].empty()) from = u;
    if (from < 0) {
      sf::Log::Error(std::string("patterns: no ") + kNames[t] + " pattern and no other tier to use instead");
      continue;
    }
    sf::Log::Error(std::string("patterns: the ") + kNames[t] + " tier has no readable pattern; using the " +
                   kNames[from] + " patterns");
    tiers[t] = loaded[from];
  }
  return {tiers[0], tiers[1], tiers[2], tiers[3]};
}
