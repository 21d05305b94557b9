/*
 * Turns the device's language name into a loaded text table as soon as the component wakes. Awake
 * calls GetLanguage, which asks TableNameFor for a table name, hands it to the LocalizationManager
 * and records the outcome in loadedTable. The manager must have registered its instance first,
 * because the attempt is made only once.
 */
#include "services/get_system_language.h"

#include <cctype>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "services/localization_manager.h"

void GetSystemLanguage::Awake() { GetLanguage(); }

void GetSystemLanguage::Reflect(sf::Reflector& r) {
  r.Field("loadedTable", loadedTable);
  r.Call("GetLanguage", [this] { GetLanguage(); });
}

std::string GetSystemLanguage::TableNameFor(std::string_view deviceLanguage) {
  std::string folded;
  // Spaces and brackets drop out here, so "Chinese (Simplified)" becomes "chinesesimplified". The
  // unsigned char casts matter because the cctype functions are undefined for negative char
  // values.
  for (char c : deviceLanguage)
    if (std::isalnum(static_cast<unsigned char>(c)))
      folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Entry {
    std::string_view language;  // lower case, letters only
    std::string_view table;
  };
  static constexpr Entry kTables[] = {
      {"french", "Localization_French"},
      {"german", "Localization_German"},
      {"italian", "Localization_Italian"},
      {"japanese", "Localization_Japanese"},
      {"portuguese", "Localization_Portuguese"},
      {"russian", "Localization_Russian"},
      {"spanish", "Localization_Spanish"},
      {"chinesesimplified", "Localization_ChineseSimplified"},
      {"chinesetraditional", "Localization_ChineseTraditional"},
  };
  for (const Entry& e : kTables)
    if (folded == e.language) return std::string(e.table);
  return std::string(kEnglishTable);
}

std::string GetSystemLanguage::GetLanguage() {
  if (done_) return loadedTable;
  // Set before the manager check, so a missing manager also uses up the attempt.
  done_ = true;
  LocalizationManager* manager = LocalizationManager::instance;
  if (!manager) {
    sf::Log::Error("GetSystemLanguage: no LocalizationManager in the scene; texts stay untranslated");
    return "";
  }
  const std::string& language = sf::Engine::Get().device.language;
  std::string table = TableNameFor(language);
  // A failed load of English itself skips this branch instead of trying the same file twice;
  // GetIsReady below then tells that failure from a success.
  if (!manager->LoadLocalizedText(table) && table != kEnglishTable) {
    sf::Log::Warning("Localization: the " + language + " table could not be loaded; using English");
    table = std::string(kEnglishTable);
    if (!manager->LoadLocalizedText(table)) table.clear();
  } else if (!manager->GetIsReady()) {
    table.clear();
  }
  loadedTable = table;
  return loadedTable;
}
