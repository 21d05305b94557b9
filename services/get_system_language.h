// The language picker: maps the device language to a table name and loads
// that table into LocalizationManager::instance when it is created. A table
// that is rejected falls back to the English one.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/node.h"

class GetSystemLanguage : public sf::Behaviour<GetSystemLanguage> {
 public:
  static constexpr std::string_view kEnglishTable = "Localization_English";

  const char* TypeName() const override { return "GetSystemLanguage"; }
  // The table is loaded here rather than before the first frame: the
  // screens fill their labels while the scene is being built.
  void Awake() override;
  void Reflect(sf::Reflector& r) override;

  // Reads Engine::device.language, picks the table and loads it (once per
  // component; later calls do nothing). Returns the table name loaded, or ""
  // when nothing could be loaded.
  std::string GetLanguage();

  // "French" → "Localization_French"; "ChineseSimplified" (or
  // "Chinese (Simplified)") → "Localization_ChineseSimplified"; any language
  // without a table of its own → "Localization_English". Case and spaces are
  // ignored.
  static std::string TableNameFor(std::string_view deviceLanguage);

  std::string loadedTable;  // "" until GetLanguage has loaded a table

 private:
  bool done_ = false;
};
