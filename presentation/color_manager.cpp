/*
 * Loads the colour schemes, chooses one for the level and has the scene repainted. The chosen
 * scheme is copied into CurrentColorObj, which boost mode may then alter without touching the
 * authored list. Each change ends by raising changeColor, and every enabled ColorAssigner answers
 * by painting its materials from CurrentColorObj and the current world theme. The copy therefore
 * has to be complete before the event is raised.
 */
#include "presentation/color_manager.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "engine/content/json.h"
#include "engine/core/log.h"
#include "engine/core/saturate.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/scene_render.h"
#include "flow/game_state.h"
#include "presentation/blink_effect.h"
#include "presentation/camera_manager.h"
#include "presentation/theme_manager.h"
#include "services/prefs_keys.h"

ColorManager* ColorManager::instance = nullptr;
// Static, so subscriptions belong to no single manager and outlast one that is destroyed.
ColorManager::ChangeColorEvent ColorManager::changeColor;

// ---- content ------------------------------------------------------------------

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#FF8000" gives 255, 128, 0 and keeps the preset alpha of 255. The length test leaves whole
// pairs of digits after the '#', so s[i + 1] stays inside the string. The code after each Fail
// counts on it not returning.
sf::Color ReadColor(const sf::JsonReader& v) {
  if (!v.Json().is_string()) v.Fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
  const std::string s = v.AsString();
  if ((s.size() != 7 && s.size() != 9) || s[0] != '#')
    v.Fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"" + s + "\"");
  int bytes[4] = {0, 0, 0, 255};
  for (size_t i = 1, k = 0; i < s.size(); i += 2, ++k) {
    const int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) v.Fail("\"" + s + "\" is not a hexadecimal colour");
    bytes[k] = hi * 16 + lo;
  }
  return sf::Color::FromBytes(bytes[0], bytes[1], bytes[2], bytes[3]);
}

struct ColourField {
  const char* key;    // in the schemes file
  const char* field;  // for the driver: CurrentColorObj.FogColor
  sf::Color ColorClass::*member;
};
// One row ties together the file key, the driver's name and the member. ReadScheme, Reflect and
// CopyObjects all walk this table, so a new colour needs a row here and its key in the CheckFields
// list of ReadScheme.
constexpr ColourField kColourFields[] = {
    {"fog", "FogColor", &ColorClass::FogColor},
    {"base", "BaseColor", &ColorClass::BaseColor},
    {"pillar", "PillarColor", &ColorClass::PillarColor},
    {"stone", "StoneColor", &ColorClass::StoneColor},
    {"water", "WaterColor", &ColorClass::WaterColor},
    {"ground", "GroundColor", &ColorClass::GroundColor},
    {"light", "LightColor", &ColorClass::LightColor},
    {"collider", "ColliderColor", &ColorClass::ColliderColor},
    {"colliderParent", "ColliderParentColor", &ColorClass::ColliderParentColor},
    {"player", "PlayerColor", &ColorClass::PlayerColor},
    {"playerBall", "PlayerBallColor", &ColorClass::PlayerBallColor},
    {"ui1", "UIColor1", &ColorClass::UIColor1},
};

// A scheme; `needsSlabs` for level schemes (the boost scheme only lends two colours).
ColorClass ReadScheme(const sf::JsonReader& s, bool needsSlabs) {
  if (!s.IsObject()) s.Fail("expected a colour scheme object");
  s.CheckFields({"name", "fog", "base", "pillar", "stone", "water", "ground", "light", "collider",
                 "colliderParent", "player", "playerBall", "ui1", "slabs"});
  ColorClass c;
  c.name = s.OptionalString("name", "");
  for (const ColourField& f : kColourFields) {
    // The boost scheme may leave colours out, and these keep ColorClass's defaults; for a level
    // scheme a missing colour is an error.
    if (!s.Has(f.key)) {
      if (needsSlabs) s.Fail(f.key, "missing colour");
      continue;
    }
    c.*f.member = ReadColor(s.Child(f.key));
  }
  // A level scheme enters here even without the key, so that the missing list is met by Array and
  // the size check. The boost scheme's slabs are optional and their number is not limited.
  if (s.Has("slabs") || needsSlabs) {
    sf::JsonReader slabs = s.Array("slabs");
    if (needsSlabs && (slabs.Size() < 2 || slabs.Size() > 8)) slabs.Fail("expected 2 to 8 slab colours");
    for (const sf::JsonReader& e : slabs.Elements()) c.StackArray.push_back(ReadColor(e));
  }
  return c;
}

}  // namespace

// Everything is read into a local result and moved to out only at the end, so a file that fails
// halfway leaves the caller's schemes unchanged. The error text is written only on failure, and
// error must not be null then.
bool ParseColorSchemes(std::string_view text, const std::string& file, ColorSchemes* out,
                       std::string* error) {
  try {
    nlohmann::json doc = sf::ParseJson(text, file);
    sf::JsonReader root(doc, file);
    if (!root.IsObject()) root.Fail("expected an object with \"boost\", \"order\" and \"schemes\"");
    root.CheckFields({"boost", "order", "schemes"});
    ColorSchemes result;
    result.boost = ReadScheme(root.Object("boost"), false);
    sf::JsonReader schemes = root.Array("schemes");
    if (schemes.Size() == 0) schemes.Fail("expected at least one scheme");
    for (const sf::JsonReader& s : schemes.Elements()) result.schemes.push_back(ReadScheme(s, true));
    sf::JsonReader order = root.Array("order");
    if (order.Size() == 0) order.Fail("expected at least one scheme index");
    // The schemes are read before the order because their number bounds its entries: with 5
    // schemes an index may be 0 to 4. SetColor uses these entries directly as indexes into
    // AllColors, so the range has to hold from here on. An index may appear more than once.
    const int last = static_cast<int>(result.schemes.size()) - 1;
    for (const sf::JsonReader& e : order.Elements()) result.order.push_back(e.AsInt(0, last));
    *out = std::move(result);
  } catch (const sf::ContentError& e) {
    *error = e.what();
    return false;
  }
  return true;
}

bool LoadColorSchemes(const std::string& path, ColorSchemes* out, std::string* error) {
  try {
    // Reading the file can raise a ContentError as well, outside the parser's own handler, so it
    // is caught here and reported the same way.
    const std::string text = sf::ReadTextFile(path);
    return ParseColorSchemes(text, path, out, error);
  } catch (const sf::ContentError& e) {
    *error = e.what();
    return false;
  }
}

std::string ColorSchemesPath() { return sf::ContentPath("colors.json"); }

// ---- the event ----------------------------------------------------------------

int ColorManager::ChangeColorEvent::Add(ChangeColor listener) {
  // ColorAssigner takes a handle of 0 to mean not subscribed, so the count has to start above 0.
  const int h = nextHandle++;
  listeners.emplace_back(h, std::move(listener));
  return h;
}

// A handle that is not in the list removes nothing.
void ColorManager::ChangeColorEvent::Remove(int handle) {
  std::erase_if(listeners, [handle](const auto& l) { return l.first == handle; });
}

void ColorManager::ChangeColorEvent::Raise() const {
  // A copy: a listener may subscribe or leave while the event runs.
  const auto now = listeners;
  // A listener added during this loop is first called at the next Raise.
  for (const auto& l : now) l.second();
}

// ---- the manager --------------------------------------------------------------

void ColorManager::Awake() {
  if (!instance) instance = this;
  // Schemes that are already in place are kept and the file is not read; both lists must be filled
  // for that.
  if (!AllColors.empty() && !ColorIndexes.empty()) return;
  ColorSchemes loaded;
  std::string error;
  if (LoadColorSchemes(ColorSchemesPath(), &loaded, &error)) {
    BoostTheme = std::move(loaded.boost);
    AllColors = std::move(loaded.schemes);
    ColorIndexes = std::move(loaded.order);
    return;
  }
  // A bad or missing file is logged and play goes on. With a single entry in the order, each
  // level's remainder is 0 and picks the fallback. BoostTheme gets the same colours, so boost mode
  // changes nothing visible.
  sf::Log::Error(error);
  // One plain scheme so a level still has colours.
  ColorClass fallback;
  fallback.name = "Fallback";
  fallback.FogColor = sf::Color::FromBytes(160, 214, 246);
  fallback.BaseColor = sf::Color::FromBytes(248, 212, 158);
  fallback.GroundColor = sf::Color::FromBytes(226, 168, 116);
  fallback.WaterColor = sf::Color::FromBytes(64, 200, 210);
  fallback.ColliderParentColor = sf::Color::FromBytes(70, 74, 96);
  fallback.StackArray.assign(std::begin(kDefaultSlabColors), std::end(kDefaultSlabColors));
  AllColors = {fallback};
  ColorIndexes = {0};
  BoostTheme = fallback;
}

void ColorManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void ColorManager::Reflect(sf::Reflector& r) {
  r.Field("counter", counter);
  r.Field("ColorIndexes", ColorIndexes);
  // Each colour appears twice under a dotted name, once for the scheme in use and once for the
  // boost scheme.
  for (const ColourField& f : kColourFields) {
    r.Field(std::string("CurrentColorObj.") + f.field, CurrentColorObj.*f.member);
    r.Field(std::string("BoostTheme.") + f.field, BoostTheme.*f.member);
  }
  r.Field("CurrentColorObj.StackArray", CurrentColorObj.StackArray);
  // The schemes by name (the driver reads AllColors.length and AllColors[i]).
  auto schemes = std::make_shared<sf::ListAccess>();
  schemes->size = [this] { return AllColors.size(); };
  schemes->at = [this](size_t i) -> sf::FieldHandle {
    return sf::ScalarAccess{[this, i] { return i < AllColors.size() ? AllColors[i].name : std::string(); },
                            {}};
  };
  r.Visit("AllColors", schemes);
  r.Computed("currentName", [this] { return CurrentColorObj.name; });
  r.Call("SetColor", [this] { SetColor(); });
  r.Call("ActivateBoostMode", [this] { ActivateBoostMode(); });
  r.Call("DeactivateBoostMode", [this] { DeactivateBoostMode(); });
}

// The level walks through ColorIndexes and wraps. With 6 entries, level 8 gives counter 7 % 6 = 1,
// and level 0 gives -1, which becomes 5. The entry found there, not counter itself, is the index
// into AllColors. The whole scheme is copied, so a boost in progress is overwritten.
void ColorManager::SetColor() {
  if (ColorIndexes.empty() || AllColors.empty()) return;
  const int level = SavedKeys::CurrentLevel.Get();
  const int n = static_cast<int>(ColorIndexes.size());
  counter = (sf::SaturatingSub(level, 1) % n + n) % n;
  CopyObjects(CurrentColorObj, AllColors[static_cast<size_t>(ColorIndexes[static_cast<size_t>(counter)])]);
  // The flash accompanies a repaint, so without listeners there is neither.
  if (changeColor.HasListeners()) {
    changeColor.Raise();
    if (BlinkEffect::instance) BlinkEffect::instance->ActivateBlinkEffect();
  }
}

// The level's scheme as loaded, untouched by boost mode, or null when counter or the entry it
// selects is out of range. The pointer leads into AllColors and must not be kept across a change
// to that list.
const ColorClass* ColorManager::AuthoredScheme() const {
  if (counter < 0 || static_cast<size_t>(counter) >= ColorIndexes.size()) return nullptr;
  const int32_t i = ColorIndexes[static_cast<size_t>(counter)];
  if (i < 0 || static_cast<size_t>(i) >= AllColors.size()) return nullptr;
  return &AllColors[static_cast<size_t>(i)];
}

// Only two colours are replaced and counter stays as it is, so AuthoredScheme still returns the
// level's own scheme. SelectType relies on that difference to recognise the boost.
void ColorManager::ActivateBoostMode() {
  CurrentColorObj.BaseColor = BoostTheme.BaseColor;
  CurrentColorObj.ColliderParentColor = BoostTheme.ColliderParentColor;
  if (changeColor.HasListeners()) changeColor.Raise();
}

// Goes back by the stored counter rather than the saved level, so it restores the scheme of the
// last SetColor even if the level has moved on since. Unlike SetColor it does not flash.
void ColorManager::DeactivateBoostMode() {
  if (ColorIndexes.empty() || AllColors.empty()) return;
  CopyObjects(CurrentColorObj, AllColors[static_cast<size_t>(ColorIndexes[static_cast<size_t>(counter)])]);
  if (changeColor.HasListeners()) changeColor.Raise();
}

// The name and the slab colours are not in the field table and are copied by hand; a member added
// outside the table needs its own line here.
void ColorManager::CopyObjects(ColorClass& _Destin, const ColorClass& _Source) {
  if (&_Destin == &_Source) return;
  _Destin.name = _Source.name;
  for (const ColourField& f : kColourFields) _Destin.*f.member = _Source.*f.member;
  _Destin.StackArray = std::vector<sf::Color>(_Source.StackArray.begin(), _Source.StackArray.end());
}

// Sets the layer on the node and, by recursion, on its whole subtree; a null node is ignored.
void ColorManager::ChangeLayers(sf::Node* go, int layer) {
  if (!go) return;
  go->layer = layer;
  for (const auto& child : go->children()) ChangeLayers(child.get(), layer);
}

// ---- the assigner -------------------------------------------------------------

ColorAssigner::~ColorAssigner() { OnDisable(); }

// The handle test keeps a second call from subscribing twice. The listener holds this, so it has
// to be removed before the object goes, which the destructor does through OnDisable. Enabling does
// not paint by itself; the colours come with the next change.
void ColorAssigner::OnEnable() {
  if (!handle_.value) handle_.value = ColorManager::changeColor.Add([this] { SelectType(); });
}

void ColorAssigner::OnDisable() {
  if (handle_.value) ColorManager::changeColor.Remove(handle_.value);
  // Back to 0, so the destructor's call after an ordinary disable does nothing and a later
  // OnEnable can subscribe again.
  handle_.value = 0;
}

void ColorAssigner::Reflect(sf::Reflector& r) {
  r.Field("DirectionalLight", DirectionalLight);
  r.Call("SelectType", [this] { SelectType(); });
}

void ColorAssigner::SelectType() {
  ColorManager* cm = ColorManager::instance;
  if (!cm) return;
  const ColorClass& c = cm->CurrentColorObj;
  const ThemeManager* tm = ThemeManager::instance;
  const GameState* gm = Game();
  // Material slots may be empty; those are skipped.
  auto paint = [](const sf::MaterialPtr& m, sf::Color color) {
    if (m) m->color = color;
  };
  // The world keeps its ground, water and sky; the scheme colours the tower,
  // the rings and the accents. A base colour that differs from the level's
  // authored scheme is an override (fever's boost) and is shown.
  const WorldColors world = ColorsOfWorld(tm ? tm->Current() : WorldTheme::kSea);
  sf::Color base = world.base;
  // During boost the current base differs from the authored one and is painted. After
  // DeactivateBoostMode the two are equal again, and the base returns to the world's colour, not
  // the scheme's. Without an authored scheme there is nothing to compare and the world's base
  // stays.
  if (const ColorClass* authored = cm->AuthoredScheme(); authored && c.BaseColor != authored->BaseColor)
    base = c.BaseColor;
  paint(BaseMat, base);
  paint(MaskMat, base);
  paint(PillarMat, c.PillarColor);
  paint(GroundMat, world.ground);
  paint(StoneMat, tm && tm->isIceTheme ? sf::Color::white() : c.StoneColor);
  // The red-barrier feature overrides the scheme's collider colour for every level while it is on.
  paint(ColliderMat, gm && gm->isV15_RedBarrier ? kRedBarrierArcColor : c.ColliderColor);
  paint(ColliderParentMat, c.ColliderParentColor);
  paint(PlayerMat, c.PlayerColor);
  paint(PlayerBallMat, c.PlayerBallColor);
  paint(WaterMat, world.water);
  if (sf::Light* light = DirectionalLight.get()) light->color = c.LightColor;
  // Fog is a global render setting, not a material, so with several assigners enabled each writes
  // the same value.
  sf::GetRenderSettings().fogColor = world.fog;
  // The background takes the fog colour so that distant shapes fade into it without an edge. The
  // green theme is left out and keeps the background the camera already has.
  if (!(tm && tm->isGreenTheme) && CameraManager::instance)
    if (sf::Camera* cam = CameraManager::instance->MainCamera.get()) cam->backgroundColor = world.fog;
}
