/*
 * Runs the level sequence, from start-up flags to win, fail and continue. Awake settles the
 * feature flags and saved keys, then a timer starts InitiateGame, which leads through
 * StartNewLevel to StartSubLevel. That opens canAcceptCall, and the first of SubLevelClear,
 * DirectLevelClear or LevelFail to arrive closes it again, so an attempt ends once. Update turns a
 * spent ball supply into a fail, and ContinueGame reopens the same attempt. Delayed steps are
 * timers addressed by name, and those names must match the ones registered in Reflect. The
 * managers of the other layers are reached through their instance pointers, nearly all
 * null-checked, so the sequence still runs in a scene that lacks some of them.
 */
#include "flow/game_manager.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/reflect.h"
#include "engine/tween/tween.h"
#include "flow/flow_requests.h"
#include "flow/game_state.h"
#include "flow/level_manager.h"
#include "platform/services/services.h"
#include "presentation/audio_manager.h"
#include "presentation/audio_manager_pitch.h"
#include "presentation/camera_manager.h"
#include "presentation/color_manager.h"
#include "presentation/custom_haptic.h"
#include "presentation/display_settings.h"
#include "presentation/hud_manager.h"
#include "presentation/particles_manager.h"
#include "presentation/rock_manager.h"
#include "presentation/shake_effect.h"
#include "presentation/theme_manager.h"
#include "rewards/base_manager.h"
#include "rewards/cash_machine.h"
#include "screens/ab_test_screen.h"
#include "screens/countinue_screen.h"
#include "screens/level_clear_screen.h"
#include "screens/map_screen.h"
#include "screens/menu.h"
#include "screens/popup.h"
#include "services/custom_analytics.h"
#include "services/leaderboard.h"
#include "services/prefs_keys.h"
#include "shooting/balls_manager.h"
#include "shooting/tank_animation.h"
#include "tower/rings_manager.h"
#include "tower/stack_manager.h"

using sf::Log;
using sf::Vector3;

// Not owned. Set by Awake or by the first lookup in Instance(), and cleared in OnDestroy.
GameManager* GameManager::instance = nullptr;

namespace {

constexpr double kInitiateDelay = 0.1;           // seconds after creation
constexpr double kSecondHeavyHapticDelay = 0.4;  // seconds after a sub-level clear
constexpr double kLevelClearScreenDelay = 1.0;   // seconds after the last reward hit
// LevelFail picks this one while isV15_ExplodeCannon is on, otherwise kContinueDelay.
constexpr double kContinueDelayExploding = 2.0;  // seconds: the cannon's explosion plays first
constexpr double kContinueDelay = 1.0;
constexpr double kInterstitialRetryDelay = 1.0;
// Seconds after the last ball of the supply was fired, with hits still
// needed, before the attempt counts as failed: longer than a ball's flight
// (10 units at 30 units/s) and its jump back.
constexpr double kOutOfBallsGrace = 1.2;
// A 1080 x 2400 screen gives 2.22 and takes the wider view; 1080 x 1920 gives 1.78 and keeps the
// default.
constexpr float kTallScreenRatio = 1.9f;         // height / width above this gets kTallScreenFieldOfView
constexpr float kTallScreenFieldOfView = 65.0f;  // degrees
constexpr float kBallHolderHeight = -1.75f;
constexpr float kCameraTurnSeconds = 30.0f;  // one full turn of CameraParent

// Read from the saved key on every call, so the value and LevelName() change as soon as
// CurrentLevel.Add(1) runs. Anything that reports the level just played has to come before that.
int Level() { return SavedKeys::CurrentLevel.Get(); }
sf::PublisherSdk& Publisher() { return sf::Services::Get().sdk; }
std::string LevelName() { return "Level_" + std::to_string(Level()); }

// The base of the current route at index i, or nullptr.
Base* BaseAt(int i) {
  // The pointer is borrowed from BaseArray; use it at once rather than keeping it across a rebuild
  // of the route.
  BaseManager* bm = BaseManager::instance;
  if (!bm || i < 0 || i >= static_cast<int>(bm->BaseArray.size())) return nullptr;
  return bm->BaseArray[static_cast<size_t>(i)].get();
}

// Writes *out only when it returns true, so callers can chain several calls with && and use the
// results only if all of them succeed.
bool WorldPosition(const sf::Ref<sf::Node>& n, Vector3* out) {
  if (!n) return false;
  *out = n->position();
  return true;
}

// Zero-based. Without a LevelManager both this and the count are 0, which makes tests of the form
// i < count - 1 false (0 < -1) and keeps callers away from the null instance.
int CurrentSubLevel() { return LevelManager::instance ? LevelManager::instance->currentPatternNo : 0; }
int SubLevelCount() { return LevelManager::instance ? LevelManager::instance->subLevelCount : 0; }

void ProgressionBarSubLevelClear() {
  if (HUD_Manager::instance && HUD_Manager::instance->currentProgressionBar)
    HUD_Manager::instance->currentProgressionBar->SubLevelClear();
}

void HeavyHaptic() {
  if (CustomHaptic::instance) CustomHaptic::instance->Trigger_Heavy();
}

}  // namespace

GameManager* GameManager::Instance() {
  // Covers calls made before Awake has run: the scene is searched once and the result kept.
  // Without an engine it returns nullptr, and a failed search is repeated on the next call.
  if (!instance && sf::Engine::instance) instance = sf::Engine::Get().FindObjectOfType<GameManager>();
  return instance;
}

// ---- creation -------------------------------------------------------------

void GameManager::Awake() {
  sf::Engine& engine = sf::Engine::Get();
  engine.device.targetFrameRate = 120;
  // The first manager keeps the slot; a later one does not replace it.
  if (!instance) instance = this;
  DisplaySettings::Get().exclusiveFullScreen = true;

  // The forced values come first because they assign most flags outright and would overwrite the
  // saved switches. The rest of Awake reads the flags, so it has to follow both calls.
  ForceFeatureFlags();
  ABTestScreen::ApplySavedSwitches(*this);  // a maker's saved test switches win

  const auto& d = engine.device;
  // The width test keeps the ratio from dividing by zero while the screen size is not known.
  if (d.screenWidth > 0 &&
      static_cast<float>(d.screenHeight) / static_cast<float>(d.screenWidth) > kTallScreenRatio)
    DisplaySettings::Get().mainCameraFieldOfView = kTallScreenFieldOfView;

  if (isV17_AnimalSkins) {
    SavedKeys::UnlockCannon("DefaultSkin").Set(1);
    SavedKeys::SelectedOnce("DefaultSkin").Set(1);
  }
  MigrateSkinKeys();
  // A one-time grant: FirstTimer_Gem is the marker that stops it on later launches. Set replaces
  // the balance with 100 rather than adding to it.
  if (isV112_NewSkins && SavedKeys::FirstTimer_Gem.Get() == 0) {
    SavedKeys::Gem.Set(100);
    SavedKeys::FirstTimer_Gem.Set(1);
  }
  // Placed after ApplySavedSwitches, so while this flag is on these ten flags end up off whatever
  // was forced or saved before.
  if (isV118_CounterABTest) {
    isV112_ReduceObstacle = false;
    isV110_BiggerBalls = false;
    isV110_MovementFaster = false;
    isV110_ShowPath = false;
    isV110_CameraSmoothMovement = false;
    isV110_TowerDifferentDir = false;
    isV110_RandomTowerSize = false;
    isV17_TNT = false;
    isV17_FruitShapes = false;
    isV17_Splash_StayLonger = false;
  }
  if (engine.device.qualityLevel != 2) SetQualityLevel(2);
  Invoke("InitiateGame", kInitiateDelay);
}

void GameManager::Update() {
  // An attempt whose supply is spent with hits still needed cannot end by
  // itself (balls lost to the base box, or a boss pillar out of reach): it
  // ends as a fail, and the continue screen refills the supply.
  BallsManager* balls = BallsManager::instance;
  // hud and balls are dereferenced further down without another check; that is sound because spent
  // can only be true when both exist.
  HUD_Manager* hud = HUD_Manager::instance;
  // The empty-list test matters: before a supply is generated, 0 >= 0 would otherwise count as
  // spent.
  const bool spent = canAcceptCall && balls && hud && !balls->BallsList.empty() && hud->hitCount > 0 &&
                     balls->counter >= static_cast<int32_t>(balls->BallsList.size());
  const double now = sf::Engine::Get().time.time;
  if (!spent) {
    // A negative value means that no wait is running. Any frame in which the supply is not spent,
    // or the last needed hit lands, resets the wait.
    outOfBallsSince_ = -1;
    return;
  }
  // If the supply is first seen spent at 10.0 s, the fail comes on the first frame at or after
  // 11.2 s, provided hits are still needed on every frame between.
  if (outOfBallsSince_ < 0) outOfBallsSince_ = now;
  if (now - outOfBallsSince_ < kOutOfBallsGrace) return;
  outOfBallsSince_ = -1;
  Log::Info("Out of balls with " + std::to_string(hud->hitCount) + " hits left: the attempt fails");
  // No obstacle burst tells the player what happened: the continue screen
  // says it, and the fail sounds and shakes as a hit obstacle does.
  if (CountinueScreen::instance) CountinueScreen::instance->outOfBalls = true;
  if (AudioManager::instance) AudioManager::instance->PlayLevelFailSound();
  if (CameraManager::instance)
    if (auto* shake = CameraManager::instance->node()->GetComponent<ShakeEffect>()) shake->EnableLiteShake();
  // This closes canAcceptCall, which makes spent false on the following frames, so the sounds and
  // the fail are not repeated.
  LevelFail();
}

void GameManager::OnDestroy() {
  // Only the registered manager clears the slot; destroying a spare one must not unregister the
  // live one.
  if (instance == this) instance = nullptr;
}

// Assigns fixed values over whatever the flags held. Flags with no assignment here, such as
// isV118_BossLevel or isV18_SnowFallEveryLevel, keep their earlier value. The conditional blocks
// depend on their position: they read or override the lines around them.
void GameManager::ForceFeatureFlags() {
  // Has to read isV113_Skins before the next statement clears it.
  if (isV113_Skins) isV112_NewSkins = false;
  isV113_Skins = false;

  isV15_Progression = false;
  isV15_NearMiss = true;
  isV15_3DShapes = false;
  isV15_NoBarrier_Boss = false;
  isV15_FireRate = true;
  isV15_RedoTapStart = false;
  isV15_RedBarrier = true;
  isV15_ExplodeCannon = true;
  isV17_Splash = false;
  isV17_OtherShapes = true;
  isV17_SharpShapes = true;
  isV17_AnimalSkins = true;
  isV17_FSAds = false;
  isV17_FeverMode_AutoExtended = false;
  isV17_FeverMode_Auto = false;
  isV17_FeverMode_Trigger = true;
  isV18_SingleFireTrigger_Tap_Btn = false;
  isV18_SingleFireTrigger_Instant = false;
  isV18_SingleFireTrigger_Tap = false;
  isV18_SingleFireTrigger_Instant_Auto = false;
  isV110_CharacterMove = false;
  isV110_NoFeverChest = true;
  isV110_FeverMode_GoldenBall = false;
  isV110_FeverMode_GoldenBallFixedCount = false;
  isV110_DiffTowerLength = true;
  isV110_CameraSmoothMovement = false;
  isV110_PositionsOfButton = true;
  isV112_NoFever = true;
  isV112_MapScreen_HomeBtn = false;
  isV112_MapScreen_AsMainMenu = true;
  isV112_MapScreen_WorldOver_CloundAnimation = false;
  isV112_MapScreen_CompleteFirstWorld = false;
  isV114_ProgressionBar_A = false;
  isV114_ProgressionBar_B = false;
  isV118_BossLevelWithObstacle = true;
  isV118_CounterABTest = true;
  isV119_SkipLevelGamePlayBtn = true;
  // On for now; the counter test below switches these off again.
  isV17_TNT = true;
  isV17_FruitShapes = true;
  isV17_Splash_StayLonger = true;
  isV110_TowerDifferentDir = true;
  isV110_RandomTowerSize = true;
  isV110_BiggerBalls = true;
  isV110_MovementFaster = true;
  isV110_ShowPath = true;
  isV112_ReduceObstacle = true;

  // After the fixed list, because it turns off the trigger that the list has just switched on.
  if (isV112_SwallowFever) {
    isV17_FeverMode_Trigger = false;
    isV110_NoFeverChest = true;
  }
  // C is the fallback bar: it is switched on unless E or F is chosen. With either of those on, C
  // keeps the value it had.
  if (!isV114_ProgressionBar_E && !isV114_ProgressionBar_F) isV114_ProgressionBar_C = true;
}

// Carries unlocks stored under skin numbers over to keys stored under skin names, once per save.
// The loop bound of 6 has to stay within kNumberedSkinNames.
void GameManager::MigrateSkinKeys() {
  // SkinSet marks a finished migration. Without this return every launch would delete
  // SelectedCannon again and lose the player's choice.
  if (SavedKeys::SkinSet.Get() != 0) return;
  for (int number = 0; number < 6; ++number) {
    if (SavedKeys::UnlockCannonNumbered(number).Get() != 1) continue;
    std::string_view name = SavedKeys::kNumberedSkinNames[number];
    SavedKeys::UnlockCannon(name).Set(1);
    SavedKeys::SelectedOnce(name).Set(1);
  }
  // Marked only after the copying, so a run cut short in the loop is repeated next time; repeating
  // it is harmless because the loop only sets keys to 1.
  SavedKeys::SkinSet.Set(1);
  SavedKeys::SelectedCannon.Delete();
}

void GameManager::SetQualityLevel(int level) { sf::Engine::Get().device.qualityLevel = level; }

// ---- level sequence -------------------------------------------------------

void GameManager::InitiateGame() {
  const int lvl = Level();
  // Without a map screen the theme comes from ThemeNumberForLevel, so currentTheme is set either
  // way.
  MapScreen* map = MapScreen::instance;
  currentTheme = map ? map->GetThemeNumber(lvl) : ThemeNumberForLevel(lvl);

  // Recomputed at each start from the level's world, overriding the two map flags: the first world
  // gets the home button, later worlds get the map as main menu.
  if (isV112_MapScreen_CompleteFirstWorld) {
    const bool firstWorld = WorldPartOf(lvl) == 0;
    isV112_MapScreen_HomeBtn = firstWorld;
    isV112_MapScreen_AsMainMenu = !firstWorld;
  }
  // Compared before prevTheme is overwritten at the end of this method; after that the two would
  // be equal.
  const bool themeChanged = prevTheme != currentTheme;
  if (isV112_MapScreen_AsMainMenu) {
    if (map) {
      // After a win CurrentLevel has already moved on, so lvl - 1 is the level just beaten. Having
      // won level 7, lvl is 8: the map opens at 7 and plays the clear effect there. Without a win
      // it opens at lvl itself.
      if (isLevelCleared) {
        if (themeChanged) map->isThemeChanged = true;
        map->EnableScreen(lvl - 1);
        map->ActivateLevelClearEffect(lvl - 1);
      } else {
        map->EnableScreen(lvl);
      }
    }
  } else if (isV112_MapScreen_WorldOver_CloundAnimation && isLevelCleared && themeChanged) {
    if (map) {
      map->isThemeChanged = true;
      map->EnableScreen(lvl - 1);
      map->ActivateLevelClearEffect(lvl - 1);
    }
    if (HUD_Manager::instance) HUD_Manager::instance->EnableScreen(false);
    if (Menu::instance) Menu::instance->EnableObj(false);
  }
  // Used up here, so that starting again without a new win does not replay the clear effect.
  isLevelCleared = false;
  prevTheme = currentTheme;
  StartNewLevel();
}

// The part shared by the three endings, called once they have closed canAcceptCall. LevelFail
// additionally stops all balls; the two clears do not.
void GameManager::EndAttempt() {
  if (BallsManager* balls = BallsManager::instance) {
    balls->EndFeverWithAttempt();  // first: stopping input would abort a gather without its shake
    balls->StopInput();
  }
}

// Only these two timers are withdrawn. A pending EnableLevelClearScreeen is left to run, since it
// also advances the saved level.
void GameManager::CancelAttemptTimers() {
  // Delayed endings of the attempt being replaced: a chest's clear or a
  // fail's continue screen must not land on the next sub-level or level.
  CancelInvoke("SubLevelClear");
  CancelInvoke("ShowCountinue");
}

// Prepares everything that lasts for the whole level, then starts its first attempt. The order
// carries data: the theme flags are set before SetTheme, and CreateNewLevel runs before
// StartSubLevel, which reads the sub-level index, the count and the hit values from LevelManager.
void GameManager::StartNewLevel() {
  CancelAttemptTimers();
  levelWon = false;
  // Needed by StartSubLevel below to decide whether the last sub-level is a boss.
  isThemesLastLevel = IsLastLevelOfWorld(Level());
  if (isV110_CameraSmoothMovement && CameraManager::instance) CameraManager::instance->DisableSmoothFollow();

  if (isV112_MapScreen_HomeBtn || isV112_MapScreen_AsMainMenu || isV112_MapScreen_CompleteFirstWorld ||
      isV112_MapScreen_WorldOver_CloundAnimation) {
    if (ThemeManager* tm = ThemeManager::instance) tm->SetFlagsForThemeNumber(currentTheme);
  }
  if (ThemeManager::instance) ThemeManager::instance->SetTheme();
  if (ColorManager::instance) ColorManager::instance->SetColor();
  if (RockManager::instance) RockManager::instance->ResetRocks();

  if (LevelManager::instance) LevelManager::instance->CreateNewLevel();

  if (HUD_Manager* hud = HUD_Manager::instance) {
    hud->EnableScreen(true);
    hud->CreateDots();
    hud->UpdateScoreText();
  }
  if (BaseManager::instance) BaseManager::instance->SetAllBase();
  if (BallsManager::instance) BallsManager::instance->ResetBar();
  if (AudioManager_Pitch::instance) AudioManager_Pitch::instance->SetClipCounter();
  if (isV15_ExplodeCannon && TankAnimation::instance) TankAnimation::instance->EnableTank();
  if (isV17_AnimalSkins) {
    if (CameraManager::instance) CameraManager::instance->AssignZoomedPos();
    if (TankAnimation::instance) TankAnimation::instance->PoseCharacter();
  }
  if (isV17_FeverMode_AutoExtended && BallsManager::instance) BallsManager::instance->isFeverExtended = false;
  if (IsBossVariantOn() && CashMachine::instance) CashMachine::instance->DisableObj();

  StartSubLevel();

  if (Particles_Manager* pm = Particles_Manager::instance) {
    // Snow falls on ice themes, or on every level when the flag asks for it. The other branch
    // stops snow left over from the level before.
    bool ice = ThemeManager::instance && ThemeManager::instance->isIceTheme;
    if (isV18_SnowFallEveryLevel || ice)
      pm->Play_SnowFallParticle();
    else
      pm->Stop_SnowParticle();
  }

  // A subscription per level start: the SDK calls each one once.
  sf::Ref<GameManager> self(this);
  // The callback can outlive this object, so it holds a Ref and tests it instead of capturing
  // this.
  Publisher().SubscribeOnInitFinishedEvent([self](bool result) {
    if (self) self->InitilizeTarvex(result);
  });
}

// The result is ignored: the start is reported whether or not the SDK's initialisation succeeded.
void GameManager::InitilizeTarvex(bool /*result*/) {
  Publisher().OnGameStarted();
  if (Custom_Analytics* a = Custom_Analytics::Instance())
    a->SendProgressionEvent(Custom_Analytics::ProgressionState::Start, LevelName());
}

// Sets up one attempt at the current sub-level: positions first, then rings, balls, hit count and
// tower. It reads the index but does not advance it; SubLevelClear and DirectLevelClear do that.
void GameManager::StartSubLevel() {
  // Repeated here because this method is also called directly, without StartNewLevel, when moving
  // between sub-levels.
  CancelAttemptTimers();
  const int i = CurrentSubLevel();
  const int count = SubLevelCount();
  Base* base = BaseAt(i);

  // True only for the last sub-level of a world's last level. With three sub-levels, i = 2 matches
  // (3 == 2 + 1) and i = 1 does not.
  is_BossLevelAtSubLevel = IsBossVariantOn() && isThemesLastLevel && count == i + 1;

  Vector3 stackPos;
  // The tower and the rings share the base's stack point, with the rings node half a unit lower.
  // If the base or its node is missing, both stay where they were.
  if (base && WorldPosition(base->StackPos, &stackPos)) {
    if (StackManager::instance) StackManager::instance->defaultPos = stackPos;
    if (RingsManager::instance) RingsManager::instance->node()->SetPosition(stackPos + Vector3{0, -0.5f, 0});
  }
  Vector3 tankPos;
  // Only the first sub-level places the cannon directly, with a one-point list. For later ones
  // SubLevelClear has already given it a path.
  if (i == 0 && TankAnimation::instance && BaseAt(0) && WorldPosition(BaseAt(0)->TankPos, &tankPos))
    TankAnimation::instance->AssignPosition({tankPos});

  if (TankAnimation::instance && BallsManager::instance) {
    sf::Node* cannon = TankAnimation::instance->node();
    sf::Node* balls = BallsManager::instance->node();
    // The balls node faces the way the cannon does and sits one unit behind it at a fixed height.
    // A cannon at (0, 1, 5) facing (0, 0, 1) puts it at (0, -1.75, 4). A near-zero forward gives
    // no direction to look along, so the rotation is then left alone.
    Vector3 forward = cannon->forward();
    if (forward.magnitude() > 1e-5f) balls->SetRotation(sf::Quaternion::LookRotation(forward));
    Vector3 p = cannon->position() - forward.normalized();
    p.y = kBallHolderHeight;
    balls->SetPosition(p);
  }
  if (BaseManager::instance) BaseManager::instance->SetStaticCollider();

  // From here on an ending is accepted. The rest of the setup runs in the same call, so Update
  // does not see the attempt half built.
  canAcceptCall = true;

  if (RingsManager::instance) RingsManager::instance->GenerateRings();
  if (BallsManager::instance) BallsManager::instance->GenerateBalls();
  if (HUD_Manager::instance) HUD_Manager::instance->SetHitCountValues();

  if (StackManager* sm = StackManager::instance) {
    // Designs repeat with the level number: with 5 designs, level 1 uses index 0, level 5 index 4
    // and level 6 index 0 again.
    const int designs = static_cast<int>(sm->StackTowerArray.size());
    // No designs loaded: stay on the first rather than divide by zero.
    sm->stackSkinsCounter = designs > 0 ? (Level() - 1) % designs : 0;
    // Stays 0 when there is no level data for this index.
    int slabs = 0;
    if (LevelManager* lm = LevelManager::instance;
        lm && i >= 0 && i < static_cast<int>(lm->HitValuesArray.size()))
      slabs = lm->HitValuesArray[static_cast<size_t>(i)];
    sm->AssignCurrentTower(sm->stackSkinsCounter, slabs);
  }
  if (CustomHaptic::instance) CustomHaptic::instance->Trigger_Medium();
  if (isV17_FSAds && i == count - 1 && Popup::instance)
    Popup::instance->EnableObj(true, PopUpEnum::ReadyForBossLevel);
  if (isV17_Splash_StayLonger && Particles_Manager::instance)
    Particles_Manager::instance->ClearSplashLongParticle();
}

// Ignores the request until the tower is out and no map or menu covers the scene. A missing map or
// menu counts as closed, but a missing StackManager blocks the start, as does a missing
// CameraManager while isV17_AnimalSkins is on. Nothing is queued, so the caller has to ask again.
void GameManager::StartGameFromMenu() {
  if (!StackManager::instance || !StackManager::instance->isStackOut) return;
  if (isV17_AnimalSkins && !(CameraManager::instance && CameraManager::instance->isMovementComplete)) return;
  if (MapScreen::instance && MapScreen::instance->IsShown()) return;
  if (Menu::instance && Menu::instance->IsShown()) return;
  StartInput();
}

void GameManager::StartInput() {
  if (BallsManager::instance) BallsManager::instance->StartInput();
}

// Ends the attempt as a success. It advances the index and sends the cannon on its way, but does
// not call StartSubLevel; the next attempt begins with a separate call to it.
void GameManager::SubLevelClear() {
  // Drops a second ending of the same attempt, for example a delayed clear that fires after a
  // fail.
  if (!canAcceptCall) return;
  canAcceptCall = false;
  EndAttempt();

  const int i = CurrentSubLevel();
  // With three sub-levels, indices 0 and 1 move on and index 2 wins the level. Being in this
  // branch also means that LevelManager exists, because the count is 0 without it.
  if (i < SubLevelCount() - 1) {
    LevelManager::instance->currentPatternNo = i + 1;
    if (isV110_CharacterMove && TankAnimation::instance)
      TankAnimation::instance->SetDefaultPos_EverySubLevelClear();
    Base* from = BaseAt(i);
    Base* to = BaseAt(i + 1);
    // The route runs from the old tower's spot through the next base's middle and cannon points to
    // its tower point. If any of the four nodes is missing, no path is assigned at all.
    std::vector<Vector3> path(4);
    if (TankAnimation::instance && from && to && WorldPosition(from->StackPos, &path[0]) &&
        WorldPosition(to->MiddlePos, &path[1]) && WorldPosition(to->TankPos, &path[2]) &&
        WorldPosition(to->StackPos, &path[3]))
      TankAnimation::instance->AssignPosition(path);
  } else {
    LevelClear();
  }
  ProgressionBarSubLevelClear();
  HeavyHaptic();
  Invoke("DelayHapticTriggerHeavy", kSecondHeavyHapticDelay);
}

void GameManager::DelayHapticTriggerHeavy() { HeavyHaptic(); }

// Call it before CurrentLevel is advanced, because LevelName() reads the saved level and would
// otherwise name the next one.
void GameManager::ReportLevelEnd(bool complete) {
  Custom_Analytics* a = Custom_Analytics::Instance();
  if (!a) return;
  a->SendProgressionEvent(
      complete ? Custom_Analytics::ProgressionState::Complete : Custom_Analytics::ProgressionState::Fail,
      LevelName());
  if (isV17_AnimalSkins && TankAnimation::instance && TankAnimation::instance->CurrentTank)
    a->SendDesignEvent(TankAnimation::instance->CurrentTank->myName);
}

// Reports the win at once but leaves the saved level alone until EnableLevelClearScreeen runs a
// second later, so the report still carries the number of the level just won.
void GameManager::LevelClear() {
  levelWon = true;
  Invoke("EnableLevelClearScreeen", kLevelClearScreenDelay);
  Publisher().OnGameFinished(true, static_cast<float>(score));
  ReportLevelEnd(true);
}

void GameManager::EnableLevelClearScreeen() {
  // The leaderboard and the clear screen are handled before the increment: after winning level 12
  // the leaderboard gets 12, and 13 is saved afterwards.
  if (Leaderboard::instance) Leaderboard::instance->SendScoreLeaderboard(Level());
  if (LevelClearScreen::instance) LevelClearScreen::instance->EnableObj(true);
  SavedKeys::CurrentLevel.Add(1);
}

// Wins the whole level from whichever sub-level is current, without the delay and clear screen of
// the normal path. It therefore does the work of LevelClear and EnableLevelClearScreeen itself,
// and calls NextLevelBtn in place of showing the screen.
void GameManager::DirectLevelClear() {
  if (!canAcceptCall) return;
  canAcceptCall = false;
  if (RingsManager::instance) RingsManager::instance->StopRingsRotation();
  EndAttempt();
  const int i = CurrentSubLevel();
  if (i < SubLevelCount() - 1) {
    LevelManager::instance->currentPatternNo = i + 1;
    if (isV110_CharacterMove && TankAnimation::instance)
      TankAnimation::instance->SetDefaultPos_EverySubLevelClear();
  }
  ProgressionBarSubLevelClear();
  HeavyHaptic();
  levelWon = true;
  Publisher().OnGameFinished(true, static_cast<float>(score));
  ReportLevelEnd(true);
  // Between the two neighbours on purpose of order: the report above needs the old level number,
  // and NextLevelBtn below runs with the new one already saved.
  SavedKeys::CurrentLevel.Add(1);
  if (LevelClearScreen::instance) LevelClearScreen::instance->NextLevelBtn();
}

// Ends the attempt as a failure. The sub-level index and the saved level stay as they are, so
// ContinueGame can resume in the same place.
void GameManager::LevelFail() {
  if (!canAcceptCall) return;
  canAcceptCall = false;
  SavedKeys::GetDestroyedCounter.Add(1);
  if (RingsManager::instance) RingsManager::instance->StopRingsRotation();
  EndAttempt();
  if (BallsManager::instance) BallsManager::instance->StopAllBalls();
  // The screen waits on a timer, which CancelAttemptTimers withdraws if a new sub-level or level
  // starts first.
  Invoke("ShowCountinue", isV15_ExplodeCannon ? kContinueDelayExploding : kContinueDelay);
  Publisher().OnGameFinished(false, static_cast<float>(score));
  ReportLevelEnd(false);
  HeavyHaptic();
}

void GameManager::ShowCountinue() {
  if (CountinueScreen::instance) CountinueScreen::instance->EnablePopup(true);
}

// Resumes the failed attempt: rings, tower and sub-level index are kept, and only the ball supply
// is renewed. There is no canAcceptCall test here, so call it only after a fail.
void GameManager::ContinueGame() {
  canAcceptCall = true;
  if (RingsManager::instance) RingsManager::instance->UnpauseRingsRotation();
  if (BallsManager::instance) {
    // Refilled before input is enabled. It also matters to Update: with hits left and the supply
    // still spent, the attempt would fail again 1.2 seconds later.
    BallsManager::instance->GenerateBalls_Continue();
    BallsManager::instance->StartInput();
  }
  SavedKeys::ReviveCounter.Add(1);
  if (isV15_ExplodeCannon && TankAnimation::instance) TankAnimation::instance->EnableTank();
  Publisher().TrackCustomEvent("CountinueBtnPress");
}

// Stops and lowers the rings, then switches off the current base's static collider. The base is
// looked up at the time of the call, so once SubLevelClear has advanced the index this acts on the
// next base.
void GameManager::StopRings() {
  if (RingsManager::instance) {
    RingsManager::instance->StopRingsRotation();
    RingsManager::instance->GoDown();
  }
  if (Base* b = BaseAt(CurrentSubLevel()); b && b->StaticCollider) b->StaticCollider->SetActive(false);
}

// ---- services -------------------------------------------------------------

void GameManager::SetDevicePerformance(float temp) {
  const std::string fps = sf::FormatFloat(temp);
  Log::Info("Average FPS ======  " + fps);
  const int quality = sf::Engine::Get().device.qualityLevel;
  // Exactly 50 counts as slow: 50 selects level 1 and 50.5 selects level 2. The chosen level is
  // saved even when the device already had it.
  if (temp <= 50) {
    Log::Info("Decreasing Quality " + fps + "  " + std::to_string(quality));
    if (quality != 1) SetQualityLevel(1);
    SavedKeys::QualityControl.Set(1);
    // Haptics pause for this launch only; the player's own "Haptic" choice is kept.
    if (CustomHaptic::instance) CustomHaptic::instance->slowDevice = true;
  } else {
    // Quality can rise again within a launch, but slowDevice is not reset here, so the haptics
    // pause stays in force.
    Log::Info("Increasing Quality " + fps + "  " + std::to_string(quality));
    if (quality != 2) SetQualityLevel(2);
    SavedKeys::QualityControl.Set(2);
  }
}

void GameManager::ShowInterstitial() {
  // The SDK calls back later, when this manager may already be gone; the Ref is tested before use.
  sf::Ref<GameManager> self(this);
  Publisher().ShowInterstitial(
      [self] {
        if (self) self->MyInterstitialCompleteCallback();
      },
      false);
}

void GameManager::MyInterstitialCompleteCallback() { Log::Info("Interstitial Displayed"); }

void GameManager::CheckForFSAds() {
  // fsAdsCounter is the number of checks left, this one included. Starting from 3 with no ad
  // ready, checks run at about 0, 1 and 2 seconds, and the third leaves 0 and schedules no more.
  fsAdsCounter -= 1;
  sf::PublisherSdk& sdk = Publisher();
  Log::Info(std::string("Is Interstitial Available : ") + (sdk.IsInterstitialAvailable() ? "True" : "False"));
  if (sdk.IsInterstitialAvailable()) {
    sf::Ref<GameManager> self(this);
    sdk.ShowInterstitial(
        [self] {
          if (self) self->AdsShown();
        },
        false);
    // Withdraws a retry still queued from an earlier call, so that one request does not show a
    // second ad.
    CancelInvoke("CheckForFSAds");
  } else if (fsAdsCounter > 0) {
    Invoke("CheckForFSAds", kInterstitialRetryDelay);
  }
}

void GameManager::AdsShown() { Log::Info("Ad Show FS Start"); }

// Despite the name it changes no flag: it only tells whether the player's cohort is exactly the
// given name.
bool GameManager::SetABTests(std::string_view _testName) {
  if (Publisher().GetPlayerCohort() != _testName) return false;
  Log::Info(" Cohort enabled ====================  " + std::string(_testName));
  return true;
}

void GameManager::StartCameraRotation() {
  sf::Node* parent = CameraParent.get();
  if (!parent) return;
  // A second call would otherwise leave two endless rotations working on the same node.
  sf::DOTween::Kill(parent);
  // FastBeyond360 is needed because 360 degrees is the same orientation as 0, and the shortest way
  // there would be no turn at all. Linear easing keeps a steady 12 degrees per second, so the
  // restart of each loop does not show.
  parent->DOLocalRotate({0, 360, 0}, kCameraTurnSeconds, sf::RotateMode::FastBeyond360)
      .SetEase(sf::Ease::Linear)
      .SetLoops(-1, sf::LoopType::Restart);
}

// ---- reflection -----------------------------------------------------------

void GameManager::Reflect(sf::Reflector& r) {
  // Exposes the fields by name. The strings are separate from the members, so renaming a member
  // does not rename its entry; keep the two in step by hand.
  r.Field("isFog", isFog);
  r.Field("canAcceptCall", canAcceptCall);
  r.Field("multiplier", multiplier);
  r.Field("score", score);
  r.Field("CameraParent", CameraParent);
  r.Field("isLevelCleared", isLevelCleared);
  r.Field("levelWon", levelWon);
  r.Field("prevTheme", prevTheme);
  r.Field("currentTheme", currentTheme);
  r.Field("isV15_Progression", isV15_Progression);
  r.Field("isV15_NearMiss", isV15_NearMiss);
  r.Field("isV15_3DShapes", isV15_3DShapes);
  r.Field("isV15_NoBarrier_Boss", isV15_NoBarrier_Boss);
  r.Field("isV15_FireRate", isV15_FireRate);
  r.Field("isV15_RedoTapStart", isV15_RedoTapStart);
  r.Field("isV15_RedBarrier", isV15_RedBarrier);
  r.Field("isV15_ExplodeCannon", isV15_ExplodeCannon);
  r.Field("isV16_FeverMode", isV16_FeverMode);
  r.Field("isV16_CannonSkins", isV16_CannonSkins);
  r.Field("isV17_TNT", isV17_TNT);
  r.Field("isV17_Splash", isV17_Splash);
  r.Field("isV17_FruitShapes", isV17_FruitShapes);
  r.Field("isV17_OtherShapes", isV17_OtherShapes);
  r.Field("isV17_SharpShapes", isV17_SharpShapes);
  r.Field("isV17_AnimalSkins", isV17_AnimalSkins);
  r.Field("isV17_FSAds", isV17_FSAds);
  r.Field("isV17_Splash_StayLonger", isV17_Splash_StayLonger);
  r.Field("isV17_FeverMode_AutoExtended", isV17_FeverMode_AutoExtended);
  r.Field("isV17_FeverMode_Auto", isV17_FeverMode_Auto);
  r.Field("isV17_FeverMode_Trigger", isV17_FeverMode_Trigger);
  r.Field("isV18_SingleFireTrigger_Tap_Btn", isV18_SingleFireTrigger_Tap_Btn);
  r.Field("isV18_SingleFireTrigger_Instant", isV18_SingleFireTrigger_Instant);
  r.Field("isV18_SingleFireTrigger_Tap", isV18_SingleFireTrigger_Tap);
  r.Field("isV18_SingleFireTrigger_Instant_Auto", isV18_SingleFireTrigger_Instant_Auto);
  r.Field("isV18_SnowFallEveryLevel", isV18_SnowFallEveryLevel);
  r.Field("isV110_CharacterMove", isV110_CharacterMove);
  r.Field("isV110_TowerDifferentDir", isV110_TowerDifferentDir);
  r.Field("isV110_RandomTowerSize", isV110_RandomTowerSize);
  r.Field("isV110_NoFeverChest", isV110_NoFeverChest);
  r.Field("isV110_BiggerBalls", isV110_BiggerBalls);
  r.Field("isV110_MovementFaster", isV110_MovementFaster);
  r.Field("isV110_FeverMode_GoldenBall", isV110_FeverMode_GoldenBall);
  r.Field("isV110_FeverMode_GoldenBallFixedCount", isV110_FeverMode_GoldenBallFixedCount);
  r.Field("isV110_DiffTowerLength", isV110_DiffTowerLength);
  r.Field("isV110_ShowPath", isV110_ShowPath);
  r.Field("isV110_CameraSmoothMovement", isV110_CameraSmoothMovement);
  r.Field("isV110_PositionsOfButton", isV110_PositionsOfButton);
  r.Field("isV112_ReduceObstacle", isV112_ReduceObstacle);
  r.Field("isV112_NoFever", isV112_NoFever);
  r.Field("isV112_SwallowFever", isV112_SwallowFever);
  r.Field("isV112_NewSkins", isV112_NewSkins);
  r.Field("isV112_MapScreen_HomeBtn", isV112_MapScreen_HomeBtn);
  r.Field("isV112_MapScreen_AsMainMenu", isV112_MapScreen_AsMainMenu);
  r.Field("isV112_MapScreen_WorldOver_CloundAnimation", isV112_MapScreen_WorldOver_CloundAnimation);
  r.Field("isV112_MapScreen_CompleteFirstWorld", isV112_MapScreen_CompleteFirstWorld);
  r.Field("isV113_Skins", isV113_Skins);
  r.Field("isV114_MainMenuUI", isV114_MainMenuUI);
  r.Field("isV114_ProgressionBar_A", isV114_ProgressionBar_A);
  r.Field("isV114_ProgressionBar_B", isV114_ProgressionBar_B);
  r.Field("isV114_ProgressionBar_C", isV114_ProgressionBar_C);
  r.Field("isV114_ProgressionBar_D", isV114_ProgressionBar_D);
  r.Field("isV114_ProgressionBar_E", isV114_ProgressionBar_E);
  r.Field("isV114_ProgressionBar_F", isV114_ProgressionBar_F);
  r.Field("isV118_BossLevel", isV118_BossLevel);
  r.Field("isV118_BossLevelWithObstacle", isV118_BossLevelWithObstacle);
  r.Field("isV118_CounterABTest", isV118_CounterABTest);
  r.Field("isV119_SkipLevelGamePlayBtn", isV119_SkipLevelGamePlayBtn);
  r.Field("isThemesLastLevel", isThemesLastLevel);
  r.Field("is_BossLevelAtSubLevel", is_BossLevelAtSubLevel);
  r.Field("fsAdsCounter", fsAdsCounter);

  // Invoke and CancelInvoke find methods through these names, odd spellings included. A method
  // started by a timer needs its entry here, and a changed string has to change at every Invoke
  // and CancelInvoke too.
  r.Call("InitiateGame", [this] { InitiateGame(); });
  r.Call("StartNewLevel", [this] { StartNewLevel(); });
  r.Call("StartSubLevel", [this] { StartSubLevel(); });
  r.Call("StartGameFromMenu", [this] { StartGameFromMenu(); });
  r.Call("StartInput", [this] { StartInput(); });
  r.Call("SubLevelClear", [this] { SubLevelClear(); });
  r.Call("LevelClear", [this] { LevelClear(); });
  r.Call("EnableLevelClearScreeen", [this] { EnableLevelClearScreeen(); });
  r.Call("DirectLevelClear", [this] { DirectLevelClear(); });
  r.Call("LevelFail", [this] { LevelFail(); });
  r.Call("ContinueGame", [this] { ContinueGame(); });
  r.Call("StopRings", [this] { StopRings(); });
  r.Call("SetDevicePerformance", [this](const sf::CallArgs& a) { SetDevicePerformance(a.Float(0)); });
  r.Call("ShowInterstitial", [this] { ShowInterstitial(); });
  r.Call("CheckForFSAds", [this] { CheckForFSAds(); });
  // The boolean answer is dropped on this route; call the method directly to get it.
  r.Call("SetABTests", [this](const sf::CallArgs& a) { SetABTests(a.Str(0)); });
  r.Call("StartCameraRotation", [this] { StartCameraRotation(); });
  r.Call("ShowCountinue", [this] { ShowCountinue(); });
  r.Call("DelayHapticTriggerHeavy", [this] { DelayHapticTriggerHeavy(); });
  // Without an argument the result is taken as true.
  r.Call("InitilizeTarvex", [this](const sf::CallArgs& a) { InitilizeTarvex(a.Bool(0, true)); });
  r.Call("AdsShown", [this] { AdsShown(); });
  r.Call("MyInterstitialCompleteCallback", [this] { MyInterstitialCompleteCallback(); });
}

// ---- the state and requests the layers below see --------------------------------

GameState* Game() { return GameManager::Instance(); }

// Lets lower layers read flags without a null check: until a manager exists they get a GameState
// with its default values. Fetch it anew for each use, because a kept reference to those defaults
// would not follow a manager created later.
const GameState& Flags() {
  static const GameState kNoFlow{};
  const GameState* state = Game();
  return state ? *state : kNoFlow;
}

namespace FlowRequests {

void SubLevelClear() {
  if (GameManager* gm = GameManager::Instance()) gm->SubLevelClear();
}
void SubLevelClearAfter(double seconds) {
  // Uses the same timer name that CancelAttemptTimers withdraws, so a clear still waiting when a
  // new sub-level starts is dropped.
  if (GameManager* gm = GameManager::Instance()) gm->Invoke("SubLevelClear", seconds);
}
void LevelFail() {
  if (GameManager* gm = GameManager::Instance()) gm->LevelFail();
}
void DirectLevelClear() {
  if (GameManager* gm = GameManager::Instance()) gm->DirectLevelClear();
}
void StopRings() {
  if (GameManager* gm = GameManager::Instance()) gm->StopRings();
}
void StartSubLevel() {
  if (GameManager* gm = GameManager::Instance()) gm->StartSubLevel();
}
void StartGameFromMenu() {
  if (GameManager* gm = GameManager::Instance()) gm->StartGameFromMenu();
}
void InitiateGame() {
  // Runs at once, without the delay that Awake puts before the first start.
  if (GameManager* gm = GameManager::Instance()) gm->InitiateGame();
}
void ContinueGame() {
  if (GameManager* gm = GameManager::Instance()) gm->ContinueGame();
}
void ShowInterstitial() {
  if (GameManager* gm = GameManager::Instance()) gm->ShowInterstitial();
}
void SetDevicePerformance(float temp) {
  if (GameManager* gm = GameManager::Instance()) gm->SetDevicePerformance(temp);
}

}  // namespace FlowRequests
