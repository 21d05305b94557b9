/*
 * Builds the whole game scene in code. BuildGameScene creates the manager nodes inactive, lets the
 * Build functions fill them and the screens, lays the values of scene.json and of the caller over
 * the result, and only then switches the managers on in the order they were created. The steps
 * depend on each other: the later ones look up components that the earlier ones added.
 * ApplySceneValues sets fields by class and field name, and a mistake in the values is logged
 * without stopping the build.
 */
#include "app/scene_builder.h"

#include <functional>
#include <memory>
#include <vector>

#include "engine/content/json.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "platform/services/services.h"
#include "presentation/audio_manager.h"
#include "presentation/audio_manager_pitch.h"
#include "presentation/blink_effect.h"
#include "presentation/camera_manager.h"
#include "presentation/color_manager.h"
#include "presentation/custom_haptic.h"
#include "presentation/display_settings.h"
#include "presentation/hud_manager.h"
#include "presentation/music_manager.h"
#include "presentation/particle_templates.h"
#include "presentation/particles_manager.h"
#include "presentation/rock_manager.h"
#include "presentation/theme_manager.h"
#include "presentation/theme_scenery.h"
#include "rewards/base_manager.h"
#include "rewards/cash_machine.h"
#include "rewards/reward_content.h"
#include "screens/ab_test_screen.h"
#include "screens/cannon_selection_screen.h"
#include "screens/coming_soon_screen.h"
#include "screens/countinue_screen.h"
#include "screens/level_clear_screen.h"
#include "screens/map_screen.h"
#include "screens/menu.h"
#include "screens/popup.h"
#include "screens/skin_screen.h"
#include "services/custom_analytics.h"
#include "services/custom_idn.h"
#include "services/fps_checker.h"
#include "services/leaderboard.h"
#include "services/localization_manager.h"
#include "shooting/ball_templates.h"
#include "shooting/balls_manager.h"
#include "shooting/skins/cannon_skins.h"
#include "shooting/tank_animation.h"
#include "tower/pattern_loader.h"
#include "tower/ring_templates.h"
#include "tower/rings_manager.h"
#include "tower/stack_manager.h"
#include "tower/tower_templates.h"

using sf::Node;

namespace {

// The cannon's root node, under which the camera rig rides.
Node* CannonRoot() {
  // Gives null while no cannon exists, so the TankAnimation manager has to be added before the
  // camera rig is built.
  TankAnimation* cannon = sf::Engine::Get().FindObjectOfType<TankAnimation>();
  return cannon ? cannon->node() : nullptr;
}

// What the scenery wires to: the rings' shared materials and the bases.
SceneryLinks GatherSceneryLinks() {
  sf::Engine& engine = sf::Engine::Get();
  // Without a RingsManager or a BaseManager the matching links keep their defaults. Empty slots of
  // BaseArray are left out, so a position in links.bases need not be the same as in BaseArray.
  SceneryLinks links;
  if (RingsManager* rings = engine.FindObjectOfType<RingsManager>()) {
    links.hasRings = true;
    links.colliderMat = rings->ColliderMat;
    links.ringParentMat = rings->RingParentMat;
  }
  if (BaseManager* bases = engine.FindObjectOfType<BaseManager>())
    for (const auto& b : bases->BaseArray)
      if (b) links.bases.push_back(b->node());
  return links;
}

// An inactive root node named after the component's class, holding it.
template <class T>
T* AddManager(std::vector<Node*>& order) {
  // The node is switched off before the component goes on, and stays off until the end of
  // BuildGameScene, so the component can be filled first. The name has to wait for the component,
  // which supplies it.
  Node* n = Node::Create("");
  n->SetActive(false);
  T* c = n->AddComponent<T>();
  n->SetName(c->TypeName());
  order.push_back(n);
  return c;
}

// A string is passed without the quotes that dump() would put around it; 1.5 and true become the
// plain texts 1.5 and true.
std::string ValueText(const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// MainCamera is not looked up as a component; its value goes to DisplaySettings. {"MainCamera":
// {"fieldOfView": 60}} sets 60 there, and leaving the field out keeps the current value.
void ApplyMainCamera(const sf::JsonReader& values) {
  values.CheckFields({"fieldOfView"});
  if (values.Has("fieldOfView"))
    DisplaySettings::Get().mainCameraFieldOfView = values.Float("fieldOfView", 1.0f, 179.0f);
}

}  // namespace

// Stops at the first mistake and returns false with the message in error. Fields set before it
// keep their new values, as nothing is rolled back. On success error is left untouched.
bool ApplySceneValues(std::string_view text, std::string_view fileName, std::string* error) {
  const std::string file(fileName);
  try {
    nlohmann::json doc = sf::ParseJson(text, file);
    sf::JsonReader root(doc, file);
    if (!root.IsObject()) root.Fail("expected an object of class names");
    for (const std::string& className : root.FieldNames()) {
      sf::JsonReader values = root.Object(className);
      if (className == "MainCamera") {
        ApplyMainCamera(values);
        continue;
      }
      sf::Component* c = sf::Engine::Get().FindComponentByType(className);
      if (!c) root.Fail(className, "no component of this class in the scene");
      for (const std::string& field : values.FieldNames()) {
        sf::JsonReader v = values.Child(field);
        // ParseIntoField works on text, so a nested value would reach it as dumped JSON. Refusing
        // it here gives a message that says what is expected.
        if (v.IsObject() || v.IsArray() || v.IsNull()) v.Fail("expected a number, a boolean or a string");
        sf::FieldHandle handle;
        if (!sf::FindField(*c, field, &handle)) values.Fail(field, "no field of this name on " + className);
        if (!sf::ParseIntoField(handle, ValueText(v.Json())))
          v.Fail("value " + v.Json().dump() + " does not fit the field's type");
      }
    }
  } catch (const sf::ContentError& e) {
    *error = e.what();
    return false;
  }
  return true;
}

void BuildGameScene(std::string_view extraSceneValues) {
  // The flow subscribes to the SDK's initialisation at every level start;
  // starting it here makes those subscriptions answer.
  sf::PublisherSdk& sdk = sf::Services::Get().sdk;
  // The check leaves an SDK that is already running alone when the scene is built again.
  if (!sdk.IsInitialized()) sdk.Initialize();

  // Creation order: the flow first (it forces the feature flags every other
  // manager reads), then composition and services, then the play area, the
  // presentation and the screens.
  std::vector<Node*> order;
  GameManager* game = AddManager<GameManager>(order);
  LevelManager* levels = AddManager<LevelManager>(order);
  AddManager<Custom_Analytics>(order);
  AddManager<Custom_IDN>(order);
  AddManager<Leaderboard>(order);
  AddManager<FPSChecker>(order);
  BuildLocalization();
  AddManager<BaseManager>(order);
  StackManager* stack = AddManager<StackManager>(order);
  BuildTowerTemplates(*stack);
  RingsManager* rings = AddManager<RingsManager>(order);
  BuildRingTemplates(*rings);
  AddManager<TankAnimation>(order);
  AddManager<BallsManager>(order);
  AddManager<CashMachine>(order);
  AddManager<HUD_Manager>(order);
  AddManager<CameraManager>(order);
  BuildParticleTemplates(*AddManager<Particles_Manager>(order));
  AddManager<BlinkEffect>(order);
  AddManager<ThemeManager>(order);
  AddManager<ColorManager>(order);
  AddManager<RockManager>(order);
  AddManager<AudioManager>(order);
  AddManager<AudioManager_Pitch>(order);
  AddManager<MusicManager>(order);
  AddManager<CustomHaptic>(order);
  AddManager<Menu>(order);
  AddManager<Popup>(order);
  AddManager<MapScreen>(order);
  AddManager<ComingSoonScreen>(order);
  AddManager<LevelClearScreen>(order);
  AddManager<CountinueScreen>(order);
  AddManager<CannonSelectionScreen>(order);
  AddManager<SkinScreen>(order);
  AddManager<ABTestScreen>(order);
  // The second component shares the node, which keeps the name CreativeTestApp because AddManager
  // has already set it.
  AddManager<CreativeTestApp>(order)->node()->AddComponent<ActivateCreativeApp>();

  // Not put into order, so the activation loop at the end does not touch this node.
  game->CameraParent = Node::Create("CameraParent");

  // The lists are moved, not copied, and tiers must not be read afterwards. The patterns are in
  // place before the LevelManager node is switched on.
  PatternTiers tiers = LoadPatternTiers();
  levels->EasyPatterns = std::move(tiers.easy);
  levels->MediumPatterns = std::move(tiers.medium);
  levels->HardPatterns = std::move(tiers.hard);
  levels->ExpertPatterns = std::move(tiers.expert);
  // Relies on the BallsManager added above, whose node is still inactive at this point.
  BuildBallTemplates(*sf::Engine::Get().FindObjectOfType<BallsManager>());
  BuildCannonSkins();
  BuildRewardContent();
  BuildCashMachine();
  BuildCameraRig(CannonRoot());
  // The links are gathered only now, when the rings and the bases have been added.
  BuildThemeScenery(GatherSceneryLinks());
  BuildWorldMap();
  BuildMenu();
  BuildPopup();
  BuildComingSoonScreen();
  BuildLevelEndScreens();
  BuildCannonSelection();
  BuildSkinScreen();
  BuildTestScreens();
  AssignGameSounds();

  // Applied after the Build functions, so a value in scene.json replaces what they put into the
  // same field. If the file fails, the scene goes on with the values it has.
  const std::string scenePath = sf::ContentPath("scene.json");
  std::string error;
  try {
    const std::string text = sf::ReadTextFile(scenePath);
    if (!ApplySceneValues(text, scenePath, &error)) sf::Log::Error(error);
  } catch (const sf::ContentError& e) {
    sf::Log::Error(e.what());
  }
  // Comes last, so the caller's values win over scene.json where both set the same field.
  if (!extraSceneValues.empty() && !ApplySceneValues(extraSceneValues, "scene values", &error))
    sf::Log::Error(error);

  // GameManager comes first here as well, ahead of the managers that read the flags it forces.
  // Switching a node on earlier would let it start before its content and scene values are set.
  for (Node* n : order) n->SetActive(true);
}
