/*
 * Holds the active text table and answers key lookups from it. LoadLocalizedText has ReadTable
 * parse and check a JSON file, then puts the result in place; Lookup lets other code read through
 * the shared instance without holding a manager. BuildLocalization sets up the node whose
 * components register that instance and trigger the first load.
 */
#include "services/localization_manager.h"

#include <utility>

#include "engine/content/json.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "services/get_system_language.h"

LocalizationManager* LocalizationManager::instance = nullptr;

void LocalizationManager::Awake() {
  if (!instance) instance = this;
}

void LocalizationManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void LocalizationManager::Reflect(sf::Reflector& r) {
  r.Field("isReady", isReady);
  r.Field("missingTextString", missingTextString);
  r.Computed("entryCount", [this] { return std::to_string(localizedText.size()); });
  r.Call("LoadLocalizedText", [this](const sf::CallArgs& a) { LoadLocalizedText(a.Str(0)); });
}

std::string LocalizationManager::TablePath(std::string_view fileName) {
  return "Localization/" + std::string(fileName) + ".json";
}

namespace {

// The table in `file`, in file order; throws ContentError on the first fault.
std::unordered_map<std::string, std::string> ReadTable(const std::string& file) {
  nlohmann::json doc = sf::LoadJsonFile(file);
  sf::JsonReader root(doc, file);
  if (!root.IsObject()) root.Fail("expected an object with an \"items\" array");
  root.CheckFields({"items"});
  std::unordered_map<std::string, std::string> table;
  // Remembers where a key was first used, for the error text: a repeat of the key from entry 2 is
  // reported with "/items/2".
  std::unordered_map<std::string, size_t> firstIndex;
  sf::JsonReader items = root.Array("items");
  for (size_t i = 0; i < items.Size(); ++i) {
    sf::JsonReader item = items.At(i);
    if (!item.IsObject()) item.Fail("expected an object with \"key\" and \"value\"");
    item.CheckFields({"key", "value"});
    std::string key = item.String("key");
    std::string value = item.String("value");
    if (key.empty()) item.Fail("key", "the key is empty");
    auto [at, added] = firstIndex.emplace(key, i);
    if (!added)
      item.Fail("key", "the key \"" + key + "\" is already used at /items/" + std::to_string(at->second));
    table.emplace(std::move(key), std::move(value));
  }
  return table;
}

}  // namespace

bool LocalizationManager::LoadLocalizedText(std::string_view fileName) {
  // The old table goes before the file is read, so after a failure lookups give the missing text
  // and not the previous language.
  localizedText.clear();
  isReady = false;
  const std::string file = sf::ContentPath(TablePath(fileName));
  try {
    // ReadTable throws before anything is assigned, so a half-read file never shows.
    localizedText = ReadTable(file);
  } catch (const sf::ContentError& e) {
    sf::Log::Error(std::string("Localization: ") + e.what());
    return false;
  }
  sf::Log::Info("Data loaded, dictionary contains: " + std::to_string(localizedText.size()) + " entries");
  isReady = true;
  return true;
}

std::string LocalizationManager::GetLocalizedValue(std::string_view key) const {
  auto it = localizedText.find(std::string(key));
  return it != localizedText.end() ? it->second : missingTextString;
}

std::string LocalizationManager::Lookup(std::string_view key) {
  // With an instance, the answer for an unknown key is missingTextString, which can be changed;
  // the constant serves only when there is none.
  return instance ? instance->GetLocalizedValue(key) : std::string(kMissingText);
}

void BuildLocalization() {
  // Active from the start: the manager registers and the picker loads the
  // table as they are added, before the screens are built.
  sf::Node* n = sf::Node::Create("LocalizationManager");
  // The manager has to be added first: the picker looks for it in its own Awake and does not try
  // again.
  n->AddComponent<LocalizationManager>();
  n->AddComponent<GetSystemLanguage>();
}
