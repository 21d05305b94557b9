// The game's UI look, shared by every screen, the HUD's overlays, the slot
// machine's hint and the pattern editor: labels with the soft dark outline,
// rounded buttons with a drop shadow, the heart icon, the dimming backdrop,
// a screen's canvas with its fade-in, and the portrait column that the
// level-end and menu screens lay out in (landscape: two halves).
#pragma once

#include <functional>
#include <string>

#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_rect.h"

namespace UiLook {

// Sorting order of the canvases CreateScreenCanvas makes (the level-end
// screens): above the HUD and the main menu.
inline constexpr int kScreenSortingOrder = 30;

// A label for a number or one line of text that may grow long (a 19-digit
// score): kept on one line, shrunk to fit its rect.
void FitOnOneLine(sf::Text* label);

// Building blocks with the game's UI look.
sf::Text* AddLabel(sf::Node* node, std::string text, float fontSize, sf::Color color = sf::Color::white(),
                   sf::Color outline = {0.12f, 0.1f, 0.25f, 0.6f}, float outlineWidth = -1);
sf::Node* CreateLabel(std::string name, sf::Node* parent, const sf::RectSpec& rect, std::string text,
                      float fontSize, sf::Color color = sf::Color::white(),
                      sf::Color outline = {0.12f, 0.1f, 0.25f, 0.6f}, float outlineWidth = -1);
// The two button looks the screens share: a face and its caption's outline.
inline constexpr sf::Color kOrangeFace = sf::Color::FromBytes(255, 184, 28);
inline constexpr sf::Color kOrangeOutline{0.45f, 0.2f, 0.0f, 0.7f};
inline constexpr sf::Color kBlueFace = sf::Color::FromBytes(64, 150, 255);
inline constexpr sf::Color kBlueOutline{0.05f, 0.15f, 0.4f, 0.7f};
// A rounded button with a drop shadow and a centred caption (empty: none);
// cornerRadius < 0 makes a pill.
sf::Button* CreateButton(std::string name, sf::Node* parent, const sf::RectSpec& rect, sf::Color face,
                         std::string caption, float fontSize, sf::Color captionOutline,
                         float cornerRadius = -1);
// A heart drawn from two circles and a turned square, centred in a size ×
// size box; the returned root image is transparent (the icon's handle).
sf::Image* CreateHeart(std::string name, sf::Node* parent, sf::Vector2 position, float size, sf::Color color);
// A full-screen dimming layer that also keeps touches off the play area.
sf::Node* CreateBackdrop(sf::Node* canvas);
// The screen's canvas under owner, hidden until shown.
sf::Node* CreateScreenCanvas(std::string name, sf::Node* owner);
// Fades the canvas in over a short time.
void FadeIn(sf::Node* canvas);

// Runs apply(wide) for the canvas node's shape: when the canvas is first
// enabled, and again whenever it turns from tall to wide (width > height) or
// back, so a screen's pieces can sit differently in a landscape window.
void OnCanvasShape(sf::Node* canvas, std::function<void(bool wide)> apply);

// A block of a level-end screen drawn as one piece of the portrait column
// (1080 × 2280 reference pixels): a portrait canvas keeps the blocks at
// their heights down the column, a landscape one sets the head blocks in its
// left half and the others in its right half, each half centred on the
// canvas height. Both shrink everything alike until it fits. Pieces are
// placed in a block with At, at the height they have in the column.
struct ColumnBlock {
  sf::Node* node = nullptr;
  float centre = 0;  // reference pixels above the column's bottom
  // A piece at anchorY × 2280 of the column, offset and sized as given.
  sf::RectSpec At(float anchorY, sf::Vector2 size, sf::Vector2 offset = {}) const;
};
// The block covering the column from `bottom` to `top` (fractions of its
// height), `width` wide; `head` blocks go left in landscape.
ColumnBlock CreateColumnBlock(std::string name, sf::Node* canvas, float bottom, float top, float width,
                              bool head);

}  // namespace UiLook
