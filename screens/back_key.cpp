/*
 * Finds the topmost screen that is up and runs that screen's own close or back action. A constant
 * table pairs each screen's name with a test and an action; Top() walks it from the front and
 * stops at the first test that passes. Both public functions go through Top(), so the name
 * reported and the screen acted on follow the same order. The tests check the screen's pointer
 * before using it and the actions do not check again, so an action may run only right after its
 * own test has passed.
 */
#include "screens/back_key.h"

#include "screens/ab_test_screen.h"
#include "screens/cannon_selection_screen.h"
#include "screens/coming_soon_screen.h"
#include "screens/countinue_screen.h"
#include "screens/level_clear_screen.h"
#include "screens/map_screen.h"
#include "screens/menu.h"
#include "screens/popup.h"
#include "screens/skin_screen.h"

namespace BackKey {

namespace {

struct Entry {
  std::string_view name;
  bool (*up)();     // the screen is up and on top of everything below it in the table
  void (*close)();  // what Back does to it
};

bool MenuShown() { return Menu::instance && Menu::instance->IsShown(); }

// The lambdas capture nothing, so they convert to plain function pointers and the table can be
// constexpr.
constexpr Entry kEntries[] = {
    {"ComingSoonScreen", [] { return ComingSoonScreen::instance && ComingSoonScreen::instance->IsShown(); },
     [] { ComingSoonScreen::instance->DeactivateObj(); }},
    {"Popup", [] { return Popup::instance && Popup::instance->IsShown(); },
     [] {
       Popup* popup = Popup::instance;
       if (popup->popUpEnum == PopUpEnum::CrossPromo)
         popup->DisableCrossPromoPopup();
       else
         popup->DisableObj();
     }},
    {"ABTestScreen", [] { return ABTestScreen::instance && ABTestScreen::instance->IsShown(); },
     [] { ABTestScreen::instance->EnableScreen(false); }},
    {"CountinueScreen", [] { return CountinueScreen::instance && CountinueScreen::instance->IsShown(); },
     [] {
       // A life spent a moment ago is resuming the attempt: Back must not undo it.
       if (!CountinueScreen::instance->ContinuePending()) CountinueScreen::instance->CloseBtn();
     }},
    {"LevelClearScreen", [] { return LevelClearScreen::instance && LevelClearScreen::instance->IsShown(); },
     [] { LevelClearScreen::instance->MainMenuBtn(); }},
    {"CannonSelectionScreen",
     [] {
       const CannonSelectionScreen* s = CannonSelectionScreen::Instance();
       return s && s->IsShown();
     },
     [] {
       CannonSelectionScreen* s = CannonSelectionScreen::Instance();
       // The cross-promotion pop-up blocks the back button while it is open.
       if (!(s->BackbtnBlockObj && s->BackbtnBlockObj->activeInHierarchy())) s->BackBtn();
     }},
    {"SkinScreen", [] { return SkinScreen::instance && SkinScreen::instance->IsShown(); },
     [] { SkinScreen::instance->BackBtn(); }},
    {"SettingsPanel", [] { return MenuShown() && Menu::instance->IsSettingsOpen(); },
     [] { Menu::instance->CloseSettingsBtn(); }},
    {"MapScreen",
     [] {
       MapScreen* map = MapScreen::instance;
       // This is the last entry, so a map that fails this test leaves Top() with null and the key
       // does nothing.
       return map && map->IsShown() && !MenuShown() && !map->IsAnimating();
     },
     [] { MapScreen::instance->BackBtnClick(); }},
};

const Entry* Top() {
  for (const Entry& e : kEntries)
    if (e.up()) return &e;
  return nullptr;
}

}  // namespace

std::string_view OnTop() {
  const Entry* e = Top();
  return e ? e->name : std::string_view{};
}

bool Press() {
  const Entry* e = Top();
  if (!e) return false;
  e->close();
  // True also when the action held back, as with a pending continue: the entry has taken the key
  // and nothing below it is tried.
  return true;
}

}  // namespace BackKey
