/*
 * Turns the authored unlock rules into a checked SkinUnlockContent whose skins follow the order of
 * the caller's name list. LoadSkinUnlocks reads the file and hands its text to ParseSkinUnlocks,
 * which sends each rule through ParseRule. A failed check leaves through Fail as a ContentError,
 * caught at the public functions and returned as false plus a message; the code after a Fail
 * relies on it not returning. FallbackSkinUnlocks builds usable content without any file.
 */
#include "screens/cannon_selection_screen_content.h"

#include <array>
#include <utility>

#include "engine/content/json.h"

namespace {

// Read in both directions: ParseRule goes from name to kind, LockBasedName from kind to name. A
// new kind needs a row here, a larger array size and a mention in ParseRule's error text.
constexpr std::array<std::pair<LockBased, std::string_view>, 6> kKinds = {{
    {LockBased::GemBased, "GemBased"},
    {LockBased::AchievementBased, "AchievementBased"},
    {LockBased::AlwaysUnlocked, "AlwaysUnlocked"},
    {LockBased::GemOrAchievement, "GemOrAchievement"},
    {LockBased::WatchVideo, "WatchVideo"},
    {LockBased::CrossPromo, "CrossPromo"},
}};

UnlockValues ParseRule(const sf::JsonReader& r, size_t goalTexts) {
  r.CheckFields({"isActivate", "ABTestName", "GemCount", "AchvmentArrayNumber", "AchvmentValue", "lockBase"});
  UnlockValues v;
  v.isActivate = r.OptionalBool("isActivate", true);
  v.ABTestName = r.OptionalString("ABTestName", "");
  const std::string kind = r.String("lockBase");
  bool known = false;
  for (const auto& [k, name] : kKinds)
    if (name == kind) {
      v.lockBase = k;
      known = true;
    }
  if (!known)
    r.Fail("lockBase", "\"" + kind +
                           "\" is not a kind (GemBased, AchievementBased, AlwaysUnlocked, GemOrAchievement, "
                           "WatchVideo, CrossPromo)");
  // An absent number counts as 0, so a gem rule without GemCount passes here and is refused by the
  // price check below.
  v.GemCount = r.Has("GemCount") ? r.Int("GemCount", 0, 1000000) : 0;
  v.AchvmentValue = r.Has("AchvmentValue") ? r.Int("AchvmentValue", 0, 1000000) : 0;
  v.AchvmentArrayNumber = r.Has("AchvmentArrayNumber") ? r.Int("AchvmentArrayNumber", 0, 1000) : 0;
  const bool gemKind = v.lockBase == LockBased::GemBased || v.lockBase == LockBased::GemOrAchievement;
  if (gemKind && v.GemCount < 1) r.Fail("GemCount", "a gem price of at least 1 is needed for " + kind);
  // The range check above rules out negatives, so the cast is exact. With 3 goal texts, indexes 0
  // to 2 pass and 3 fails; a missing index is 0 and still needs one text.
  if (ShowsGoalText(v.lockBase) && static_cast<size_t>(v.AchvmentArrayNumber) >= goalTexts)
    r.Fail("AchvmentArrayNumber", "no goal text " + std::to_string(v.AchvmentArrayNumber) +
                                      " (achievementTextKeys has " + std::to_string(goalTexts) + ")");
  return v;
}

}  // namespace

bool ShowsGoalText(LockBased kind) {
  return kind == LockBased::AchievementBased || kind == LockBased::GemOrAchievement ||
         kind == LockBased::WatchVideo || kind == LockBased::CrossPromo;
}

std::string_view LockBasedName(LockBased kind) {
  for (const auto& [k, name] : kKinds)
    if (k == kind) return name;
  return "?";
}

bool ParseSkinUnlocks(std::string_view text, const std::string& file,
                      const std::vector<std::string_view>& skinNames, SkinUnlockContent* out,
                      std::string* error) {
  try {
    nlohmann::json doc = sf::ParseJson(text, file);
    sf::JsonReader root(doc, file);
    root.CheckFields({"cellWidth", "achievementTextKeys", "skins"});
    SkinUnlockContent c;
    c.cellWidth = root.Float("cellWidth", 1.0f, 10000.0f);
    // The keys are read before the skins because ParseRule checks goal indexes against their
    // count.
    for (const sf::JsonReader& key : root.Array("achievementTextKeys").Elements()) {
      std::string k = key.AsString();
      if (k.empty()) key.Fail("a goal text key must not be empty");
      c.achievementTextKeys.push_back(std::move(k));
    }
    // Slots follow skinNames, not the file: if the file lists the second skin first, its rules
    // still land in found[1].
    std::vector<SkinUnlocks> found(skinNames.size());
    std::vector<bool> seen(skinNames.size(), false);
    for (const sf::JsonReader& entry : root.Array("skins").Elements()) {
      entry.CheckFields({"name", "unlock"});
      const std::string name = entry.String("name");
      // One past the end means not found. The search doesn't stop at a match, so a name repeated
      // in skinNames would fill only its last slot and fail the completeness check below.
      size_t index = skinNames.size();
      for (size_t i = 0; i < skinNames.size(); ++i)
        if (skinNames[i] == name) index = i;
      if (index == skinNames.size()) entry.Fail("name", "\"" + name + "\" is not an authored skin");
      if (seen[index]) entry.Fail("name", "\"" + name + "\" has a second entry");
      seen[index] = true;
      sf::JsonReader rules = entry.Array("unlock");
      if (rules.Size() == 0) rules.Fail("\"" + name + "\" needs at least one unlock rule");
      found[index].name = name;
      for (const sf::JsonReader& rule : rules.Elements())
        found[index].rules.push_back(ParseRule(rule, c.achievementTextKeys.size()));
    }
    for (size_t i = 0; i < skinNames.size(); ++i)
      if (!seen[i])
        root.Fail("skins", "no entry for the authored skin \"" + std::string(skinNames[i]) + "\"");
    // Everything is built in a local and moved out only after the last check, which keeps *out
    // untouched on failure.
    c.skins = std::move(found);
    *out = std::move(c);
  } catch (const sf::ContentError& e) {
    *error = e.what();
    return false;
  }
  return true;
}

bool LoadSkinUnlocks(const std::string& path, const std::vector<std::string_view>& skinNames,
                     SkinUnlockContent* out, std::string* error) {
  try {
    const std::string text = sf::LoadJsonFile(path).dump();
    return ParseSkinUnlocks(text, path, skinNames, out, error);
  } catch (const sf::ContentError& e) {
    *error = e.what();
    return false;
  }
}

SkinUnlockContent FallbackSkinUnlocks(const std::vector<std::string_view>& skinNames) {
  SkinUnlockContent c;
  // The rules below keep the default goal index 0, so one text must exist.
  c.achievementTextKeys = {"ACHV_SECRET"};
  for (size_t i = 0; i < skinNames.size(); ++i) {
    UnlockValues v;
    v.lockBase = i == 0 ? LockBased::AlwaysUnlocked : LockBased::AchievementBased;
    c.skins.push_back({std::string(skinNames[i]), {v}});
  }
  return c;
}
