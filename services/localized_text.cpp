/*
 * Copies the looked-up text just once, at start; a table loaded later does not refresh it.
 */
#include "services/localized_text.h"

#include "engine/ui/text.h"
#include "services/localization_manager.h"

void LocalizedText::Start() {
  if (key.empty()) return;
  if (auto* text = node()->GetComponent<sf::Text>()) text->text = LocalizationManager::Lookup(key);
}

void LocalizedText::Reflect(sf::Reflector& r) { r.Field("key", key); }
