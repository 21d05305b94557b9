// The key-to-text table of the player's language. Every user-visible word
// comes from here: text widgets that carry a key (LocalizedText) and code
// that builds a message (Lookup / GetLocalizedValue).
//
// A table is the JSON file content/Localization/<table name>.json:
//   {"items": [{"key": "PLAY", "value": "PLAY"}, ...]}
// Keys are unique within a file. A file that cannot be read, is not valid
// JSON, has another shape or repeats a key is rejected with an error naming
// the file and the place in it; the table is then empty and not ready.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/component.h"
#include "engine/core/node.h"

class LocalizationManager : public sf::Behaviour<LocalizationManager> {
 public:
  static LocalizationManager* instance;  // first one created wins; cleared when it is destroyed
  static constexpr std::string_view kMissingText = "Localized text not found";

  const char* TypeName() const override { return "LocalizationManager"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  std::unordered_map<std::string, std::string> localizedText;  // replaced on every load
  bool isReady = false;                                        // a table has been loaded
  std::string missingTextString{kMissingText};                 // the text of keys the table lacks

  // Loads content/Localization/<fileName>.json in place of the current
  // table. False (with the error logged) when the file is rejected; the
  // table is then empty and isReady false.
  bool LoadLocalizedText(std::string_view fileName);
  std::string GetLocalizedValue(std::string_view key) const;
  bool GetIsReady() const { return isReady; }

  // The current table's text for `key`; kMissingText when no manager exists
  // yet or no table has been loaded.
  static std::string Lookup(std::string_view key);
  // The resource path of a table ("Localization/Localization_German.json").
  static std::string TablePath(std::string_view fileName);
};

// Builds the scene's localisation node (the manager and the language picker)
// and loads the device language's table at once, so that screens built after
// it read their texts in that language.
void BuildLocalization();
