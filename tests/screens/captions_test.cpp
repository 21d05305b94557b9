// Every caption of every screen the scene builds (menu, settings, pop-ups,
// map, HUD, level-end screens), in every language table, on a phone screen
// and in a landscape window: each character has a glyph in the font chain,
// and at the size best fit chooses the caption fits its box — no word is
// pushed out of its button, nothing is cropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/render/text.h"
#include "engine/render/utf8.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_rect.h"
#include "screens/popup.h"
#include "tests/support/test_game.h"

namespace {

const char* const kLanguages[] = {"English", "German",   "French",   "Spanish",           "Italian",
                                  "Portuguese", "Russian", "Japanese", "ChineseSimplified", "ChineseTraditional"};

struct Screen {
  int w, h;
};

void CheckCaptions(const std::string& language, Screen screen) {
  TestGame game({.screenWidth = screen.w, .screenHeight = screen.h});
  game.engine().device.language = language;
  game.StartAndInitiate();
  game.Wait(0.3);
  int checked = 0;
  for (sf::Component* c : sf::Engine::Get().components()) {
    auto* text = dynamic_cast<sf::Text*>(c);
    if (!text || text->destroyQueued() || text->text.empty()) continue;
    sf::Node* n = text->node();
    auto* rect = n ? n->GetComponent<sf::UIRect>() : nullptr;
    sf::Font* font = text->ResolvedFont();
    if (!rect || !font) continue;
    const std::string where = n->path() + " \"" + text->text + "\"";
    for (char32_t cp : sf::DecodeUtf8(text->text)) {
      if (cp == U' ' || cp == U'\n') continue;
      EXPECT_GE(font->FaceFor(cp), 0) << where << ": no font has U+" << std::hex << static_cast<uint32_t>(cp);
    }
    const sf::Rect box = rect->ScreenRect();
    const float local = rect->rect().height;
    if (box.width < 1 || box.height < 1 || local <= 0) continue;
    const float k = box.height / local;  // screen pixels per canvas unit here
    sf::TextStyle style = text->StyleAt(k);
    if (text->bestFit) {
      const float floor = (text->minFontSize > 0 ? text->minFontSize : text->fontSize * sf::Text::kDefaultFloor) * k;
      style.size = sf::FitTextSize(*font, text->text, style, box, floor);
    }
    const sf::TextMetrics m = sf::MeasureText(*font, text->text, style, style.wrap ? box.width : 0);
    EXPECT_LE(m.width, box.width + 0.5f) << where << " is wider than its box";
    EXPECT_LE(m.height, box.height * 1.1f + 0.5f) << where << " is taller than its box";
    ++checked;
  }
  EXPECT_GT(checked, 20) << "the screens' captions were found";
}

TEST(Captions, FitAndHaveGlyphsInEveryLanguageOnAPhone) {
  for (const char* language : kLanguages) {
    SCOPED_TRACE(language);
    CheckCaptions(language, {1080, 2280});
  }
}

TEST(Captions, FitAndHaveGlyphsInEveryLanguageInALandscapeWindow) {
  for (const char* language : kLanguages) {
    SCOPED_TRACE(language);
    CheckCaptions(language, {1600, 900});
  }
}

}  // namespace
