/*
 * Runs the screen offered after a failed attempt: watch a video or spend a saved life to go on, or
 * give up. EnablePopup(true) resets the layout and starts the countdown, whose end (FillComplete)
 * narrows the choice instead of closing the screen. Both ways on share continuePending_, so one
 * press blocks the other until the next showing, and they end in FlowRequests::ContinueGame;
 * CloseBtn, also reached when the video fails, ends the run and returns to the menu. outOfBalls
 * has to be set before EnablePopup(true), which reads it. BuildCountinueScreen creates the nodes
 * and fills in the references the other methods work on, and these check them for null.
 */
#include "screens/countinue_screen.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_rect.h"
#include "flow/flow_requests.h"
#include "flow/game_state.h"
#include "platform/services/services.h"
#include "presentation/ui_look.h"
#include "screens/level_clear_screen.h"
#include "screens/menu.h"
#include "services/localization_manager.h"
#include "services/prefs_keys.h"
#include "tower/stack_manager.h"

using sf::Color;
using sf::Node;
using sf::RectSpec;
using sf::Vector2;
using sf::Vector3;

CountinueScreen* CountinueScreen::instance = nullptr;

namespace {

// Looped as a yoyo, so a full beat takes twice this, 0.9 seconds.
constexpr float kHeartPulseSeconds = 0.45f;  // one grow (or one shrink)
const Vector3 kHeartPulseScale{1.15f, 1.15f, 1};
const Vector3 kSingleOptionScale{1.3f, 1.3f, 1};  // an option alone, centred
// In option units, with squares 104 wide: the left one spans x from -114 to -10 and the right one
// from 10 to 114, which leaves a gap of 20 (48 reference px after kOptionsScale).
const Vector3 kVideoOptionPos{-62, -10, 0};       // both options: video left, lives right
const Vector3 kLivesOptionPos{62, -10, 0};
constexpr float kOptionSwapSeconds = 0.25f;  // the video option gives way to the lives option
// With no life and no video the give-up button is the only way on: it pulses.
constexpr float kGiveUpPulseSeconds = 0.5f;  // one grow (or one shrink)
const Vector3 kGiveUpPulseScale{1.12f, 1.12f, 1};

// Read from the saved store on each call; the screen keeps no count of its own that could go
// stale.
int Lives() { return SavedKeys::Lives.Get(); }

void KillTweens(const sf::Ref<Node>& n) {
  if (n) n->DOKill();
}

}  // namespace

// Hiding here works even before the UI is built, because EnablePopup tests each reference it uses
// on the way.
void CountinueScreen::Awake() {
  if (!instance) instance = this;
  EnablePopup(false);
}

void CountinueScreen::OnDestroy() {
  if (instance == this) instance = nullptr;
}

// The name "ContinueGame" is also the string given to Invoke and CancelInvoke below; keep them all
// the same.
void CountinueScreen::Reflect(sf::Reflector& r) {
  r.Computed("isShown", [this] { return std::string(IsShown() ? "true" : "false"); });
  r.Field("CircleFill", CircleFill);
  r.Field("HeartIcon", HeartIcon);
  r.Field("VideoAdObj", VideoAdObj);
  r.Field("LivesObj", LivesObj);
  r.Field("CloseBtnObj", CloseBtnObj);
  r.Field("UseLivesObj", UseLivesObj);
  r.Field("HeartText", HeartText);
  r.Field("UseText", UseText);
  r.Field("scoreText", scoreText);
  r.Field("BestScoreText", BestScoreText);
  r.Field("ReasonText", ReasonText);
  r.Field("outOfBalls", outOfBalls);
  r.Field("CanvasObj", CanvasObj);
  r.Call("EnablePopup", [this](const sf::CallArgs& a) { EnablePopup(a.Bool(0)); });
  r.Call("SetIcons", [this](const sf::CallArgs& a) { SetIcons(a.Bool(0)); });
  r.Call("CountinueBtnClick", [this] { CountinueBtnClick(); });
  r.Call("CountinueLivesBtnClick", [this] { CountinueLivesBtnClick(); });
  r.Call("FillComplete", [this] { FillComplete(); });
  r.Call("AdShowSuccess", [this](const sf::CallArgs& a) { AdShowSuccess(a.Bool(0)); });
  r.Call("ContinueGame", [this] { ContinueGame(); });
  r.Call("CloseBtn", [this] { CloseBtn(); });
}

bool CountinueScreen::IsShown() const { return CanvasObj && CanvasObj->activeSelf(); }

// Shows or hides the screen. Both start by stopping the running tweens: a countdown left alive on
// a hidden screen would still call FillComplete, and a second showing would run two at once.
void CountinueScreen::EnablePopup(bool _isEnable) {
  if (CircleFill) sf::DOTween::Kill(CircleFill.get());
  if (CanvasObj) CanvasObj->SetActive(_isEnable);
  for (const auto& heart : HeartIcon)
    if (heart) heart->node()->DOKill();
  // PulseGiveUp loops without end and can leave the button at any size up to 1.12, so the scale is
  // put back as well as the tween stopped.
  if (CloseBtnObj) {
    CloseBtnObj->DOKill();
    CloseBtnObj->SetLocalScale({1, 1, 1});
  }
  if (ReasonText) {
    sf::Node* reason = ReasonText->node();
    reason->DOKill();
    reason->SetActive(_isEnable && outOfBalls);
    // The line pops in from 0.6 and overshoots its full size slightly before settling, as OutBack
    // does.
    if (_isEnable && outOfBalls) {
      reason->SetLocalScale({0.6f, 0.6f, 1});
      reason->DOScale(1, 0.35f).SetEase(sf::Ease::OutBack);
    }
  }
  if (!_isEnable) {
    // The reason holds for one showing only; the next caller has to set it again before showing.
    outOfBalls = false;
    return;
  }

  // Cleared only here, so after a press both options stay blocked until the screen is shown again.
  continuePending_ = false;
  for (const auto& heart : HeartIcon) {
    if (!heart) continue;
    Node* n = heart->node();
    n->SetLocalScale({1, 1, 1});
    n->DOScale(kHeartPulseScale, kHeartPulseSeconds)
        .SetEase(sf::Ease::InExpo)
        .SetLoops(-1, sf::LoopType::Yoyo);
  }
  // Has to come before any FillComplete call: this puts both options at their starting places and
  // kills their tweens, which would undo a swap already begun.
  SetIcons(true);
  if (CircleFill) {
    CircleFill->SetFillAmount(1);
    sf::Ref<CountinueScreen> self(this);
    CircleFill->DOFillAmount(0, kCountdownSeconds).SetEase(sf::Ease::Linear).OnComplete([self] {
      if (self) self->FillComplete();
    });
  }
  if (UseText) UseText->text = LevelEnd::Text("USE") + "?";
  // No video to offer: the countdown is over at once (with lives, only the
  // lives option remains; without, the video option stays for the player).
  if (!sf::Services::Get().sdk.IsRewardedVideoAvailable()) FillComplete();
  LevelEnd::ShowScores(LevelEnd::RunningScore(), scoreText.get(), BestScoreText.get());
  UiLook::FadeIn(CanvasObj.get());
}

// Brings the options in line with the saved lives. With false only the count and the use button
// are refreshed; with true both options are also laid out afresh, which is needed because an
// earlier swap may have left the video option at scale 0 and the lives option in the middle.
void CountinueScreen::SetIcons(bool _isFromEnable) {
  const int lives = Lives();
  if (UseLivesObj) UseLivesObj->SetActive(lives > 0);
  if (lives > 0 && HeartText) HeartText->text = std::to_string(lives);
  if (!_isFromEnable) return;

  KillTweens(VideoAdObj);
  if (VideoAdObj) VideoAdObj->SetLocalScale({1, 1, 1});
  KillTweens(LivesObj);
  if (lives <= 0) {
    if (VideoAdObj) {
      // Only x changes, so the option is centred at its own height. With 0 lives the video ends up
      // at x = 0 and scale 1.3, about 135 option units wide.
      const Vector3 p = VideoAdObj->localPosition();
      VideoAdObj->SetLocalPosition({0, p.y, p.z});
      VideoAdObj->SetLocalScale(kSingleOptionScale);
    }
    if (LivesObj) LivesObj->SetActive(false);
  } else {
    if (LivesObj) {
      LivesObj->SetLocalScale({1, 1, 1});
      LivesObj->SetLocalPosition(kLivesOptionPos);
      LivesObj->SetActive(true);
    }
    if (VideoAdObj) VideoAdObj->SetLocalPosition(kVideoOptionPos);
  }
  if (VideoAdObj) VideoAdObj->SetActive(true);
}

// Called when the ring has drained, or straight from EnablePopup when no video is available. With
// lives left, the video option shrinks away while the lives option slides to the middle and grows
// to 1.3; the screen then waits for the player.
void CountinueScreen::FillComplete() {
  if (Lives() <= 0) {
    // The video option stays until the player chooses; with no video to
    // show either, giving up is the one way on, and the button says so.
    if (!sf::Services::Get().sdk.IsRewardedVideoAvailable()) PulseGiveUp();
    return;
  }
  // Needed for the early call from EnablePopup, where the countdown has only just started and
  // would otherwise run on behind the finished swap.
  if (CircleFill) sf::DOTween::Kill(CircleFill.get());
  if (VideoAdObj) VideoAdObj->DOScale(0.0f, kOptionSwapSeconds);
  if (LivesObj) {
    LivesObj->DOLocalMoveX(0, kOptionSwapSeconds);
    LivesObj->DOScale(kSingleOptionScale, kOptionSwapSeconds);
  }
}

// Can run twice in one showing: without lives or video, EnablePopup calls FillComplete at once and
// the countdown calls it again at its end. Stopping the old loop and resetting the scale keeps it
// to one pulse that starts from 1.
void CountinueScreen::PulseGiveUp() {
  if (!CloseBtnObj || !IsShown()) return;
  CloseBtnObj->DOKill();
  CloseBtnObj->SetLocalScale({1, 1, 1});
  CloseBtnObj->DOScale(kGiveUpPulseScale, kGiveUpPulseSeconds)
      .SetEase(sf::Ease::InOutSine)
      .SetLoops(-1, sf::LoopType::Yoyo);
}

// The flag is set before the video is requested, so a second press, on this option or on the lives
// one, does nothing while the result is awaited.
void CountinueScreen::CountinueBtnClick() {
  if (continuePending_) return;
  continuePending_ = true;
  sf::Ref<CountinueScreen> self(this);
  sf::Services::Get().sdk.ShowRewardedVideo([self](bool success) {
    if (self) self->AdShowSuccess(success);
  });
}

// A successful video hides the screen and resumes the attempt. A failed one counts as giving up:
// CloseBtn resets the score and clears the tower.
void CountinueScreen::AdShowSuccess(bool _isSuccess) {
  // A result arriving after the player has left the screen another way
  // belongs to an attempt that is already over.
  if (!IsShown()) return;
  if (_isSuccess) {
    EnablePopup(false);
    FlowRequests::ContinueGame();
  } else {
    CloseBtn();
  }
}

void CountinueScreen::CountinueLivesBtnClick() {
  if (continuePending_ || Lives() <= 0) return;
  continuePending_ = true;
  // The life is taken and saved at the press, not when play resumes. With 3 lives the store and
  // the label both go to 2, and the game continues kLivesContinueDelay later.
  const int lives = SavedKeys::Lives.Add(-1);
  if (HeartText) HeartText->text = std::to_string(lives);
  Invoke("ContinueGame", kLivesContinueDelay);
}

void CountinueScreen::ContinueGame() {
  FlowRequests::ContinueGame();
  EnablePopup(false);
}

// Gives up the attempt: score to 0, multiplier back to 1, stack cleared, a new game set up and the
// menu shown. Without a game state only the stack and the menu are dealt with. The interstitial is
// requested last, and only while isV17_FSAds is off.
void CountinueScreen::CloseBtn() {
  CancelInvoke("ContinueGame");  // a life spent a moment ago no longer resumes the attempt
  EnablePopup(false);
  GameState* gm = Game();
  if (gm) {
    gm->score = 0;
    gm->multiplier = 1;
  }
  if (StackManager::instance) StackManager::instance->ClearStack();
  if (gm) FlowRequests::InitiateGame();
  if (Menu::instance) Menu::instance->EnableObj(true);
  if (gm && !gm->isV17_FSAds) FlowRequests::ShowInterstitial();
}

// ---- construction -------------------------------------------------------------

namespace {

const Color kTitleOutline{0.3f, 0.08f, 0.15f, 0.7f};
const Color kTrackColor{1, 1, 1, 0.2f};
const Color kFillColor = Color::FromBytes(255, 206, 48);
const Color kHeartColor = Color::FromBytes(255, 72, 100);
const Color kVideoColor = Color::FromBytes(72, 200, 96);
const Color kVideoOutline{0.05f, 0.3f, 0.1f, 0.7f};
const Color kLivesColor = Color::FromBytes(255, 92, 120);
const Color kLivesOutline{0.4f, 0.05f, 0.15f, 0.7f};
const Color kCloseColor{0.08f, 0.08f, 0.2f, 0.45f};
const Color kBestColor = Color::FromBytes(255, 214, 90);
const Color kReasonColor = Color::FromBytes(255, 150, 60);

constexpr float kTimerSize = 460;      // reference px, the ring's outer diameter
constexpr float kRingWidth = 38;       // reference px
constexpr float kOptionsScale = 2.4f;  // option units to reference px
constexpr float kOptionSize = 104;     // option units
constexpr float kOptionCorner = 30;    // option units
// The caption spans y from -40 to -14 in a square whose bottom is at -52. At y = -40 the rounded
// corner leaves 46 units on each side of the centre, and the caption takes 42.
const RectSpec kOptionCaption{.position = {0, -27}, .size = {84, 26}};  // under the icon, option units

// An option: a holder at its place (the field's node) with a square button.
sf::Button* CreateOption(const char* holderName, const char* buttonName, Node* parent, Vector3 at, Color face,
                         Node** holder) {
  *holder = sf::UI::CreateNode(holderName, parent, {.size = {kOptionSize, kOptionSize}});
  (*holder)->SetLocalPosition(at);
  // The button is returned so the caller can attach its listener; the holder goes out through the
  // parameter, as it is the node that SetIcons and FillComplete move and scale, carrying the
  // button along.
  return UiLook::CreateButton(buttonName, *holder, {.size = {kOptionSize, kOptionSize}}, face, "", 0, {},
                              kOptionCorner);
}

}  // namespace

// Needs a CountinueScreen already in the scene; without one it logs an error and builds nothing.
void BuildCountinueScreen() {
  auto* screen = sf::Engine::Get().FindObjectOfType<CountinueScreen>();
  if (!screen) {
    sf::Log::Error("BuildCountinueScreen: no CountinueScreen in the scene; no continue screen built");
    return;
  }
  Node* canvas = UiLook::CreateScreenCanvas("CountinueCanvas", screen->node());
  screen->CanvasObj = canvas;
  UiLook::CreateBackdrop(canvas);
  // The title, the scores and the countdown; the options and the give-up button.
  const UiLook::ColumnBlock head = UiLook::CreateColumnBlock("Head", canvas, 0.424f, 0.875f, 960, true);
  // The heights given to At below lie between the limits of their own block, for example 0.525 for
  // the countdown in the head (0.424 to 0.875) and 0.115 for the give-up button in the body (0.08
  // to 0.37).
  const UiLook::ColumnBlock body = UiLook::CreateColumnBlock("Body", canvas, 0.08f, 0.37f, 560, false);

  UiLook::CreateLabel("CountinueTitle", head.node, head.At(0.835f, {960, 180}), LevelEnd::Text("CONTINUE"),
                      140, Color::white(), kTitleOutline, 12);
  Node* score = UiLook::CreateLabel("CountinueScoreText", head.node, head.At(0.752f, {900, 130}), "0", 110);
  screen->scoreText = score->GetComponent<sf::Text>();
  UiLook::FitOnOneLine(screen->scoreText.get());
  Node* best = UiLook::CreateLabel("CountinueBestScoreText", head.node, head.At(0.703f, {900, 80}), "", 58,
                                   kBestColor);
  screen->BestScoreText = best->GetComponent<sf::Text>();
  UiLook::FitOnOneLine(screen->BestScoreText.get());
  Node* reason =
      UiLook::CreateLabel("ReasonText", head.node, head.At(0.655f, {900, 90}),
                          LocalizationManager::Lookup("OUTOFBALLS"), 70, kReasonColor, kTitleOutline, 8);
  screen->ReasonText = reason->GetComponent<sf::Text>();
  UiLook::FitOnOneLine(screen->ReasonText.get());
  // EnablePopup turns it on, and only for a showing with outOfBalls set.
  reason->SetActive(false);

  // The countdown: a faint track, the draining ring over it, a pulsing heart inside.
  Node* timer = sf::UI::CreateNode("Countdown", head.node, head.At(0.525f, {kTimerSize, kTimerSize}));
  // Track and fill have the same size and ring width, so the draining fill uncovers exactly the
  // faint ring beneath it. The hole is 460 - 2 * 38 = 384 px across, which leaves room for the 230
  // px heart at its largest, about 265.
  Node* track = sf::UI::CreateNode("CircleTrack", timer, {.size = {kTimerSize, kTimerSize}});
  auto* trackRing = track->AddComponent<sf::Image>();
  trackRing->sprite = sf::SpriteKind::kRing;
  trackRing->ringWidth = kRingWidth;
  trackRing->color = kTrackColor;
  trackRing->raycastTarget = false;
  Node* fill = sf::UI::CreateNode("CircleFill", timer, {.size = {kTimerSize, kTimerSize}});
  auto* fillRing = fill->AddComponent<sf::Image>();
  fillRing->sprite = sf::SpriteKind::kRing;
  fillRing->ringWidth = kRingWidth;
  fillRing->color = kFillColor;
  fillRing->fillMethod = sf::FillMethod::kRadial360;
  fillRing->fillOrigin = 2;  // from the top
  fillRing->fillClockwise = true;
  fillRing->raycastTarget = false;
  screen->CircleFill = fillRing;
  // Emptied first so the list holds just the hearts built here: this one and the one on the lives
  // button. EnablePopup pulses every heart in it.
  screen->HeartIcon.clear();
  screen->HeartIcon.push_back(UiLook::CreateHeart("HeartIcon_0", timer, {0, 0}, 230, kHeartColor));

  // The two options, in option units scaled up to reference pixels.
  Node* options = sf::UI::CreateNode("Options", body.node, body.At(0.305f, {kOptionSize, kOptionSize}));
  options->SetLocalScale({kOptionsScale, kOptionsScale, 1});
  // The button listeners hold this reference and test it before use, so a press after the screen
  // is gone does nothing.
  sf::Ref<CountinueScreen> self(screen);

  Node* video = nullptr;
  sf::Button* videoBtn =
      CreateOption("VideoAdObj", "CountinueBtn", options, kVideoOptionPos, kVideoColor, &video);
  videoBtn->onClick.AddListener([self] {
    if (self) self->CountinueBtnClick();
  });
  UiLook::CreateLabel("PlayIcon", videoBtn->node(), {.position = {3, 14}, .size = {90, 60}}, "\u25B6", 46,
                      Color::white(), kVideoOutline, 2.5f);
  // The captions stay inside the square, clear of its rounded corners and
  // its bottom edge (a Cyrillic descender included).
  Node* free = UiLook::CreateLabel("FreeText", videoBtn->node(), kOptionCaption, LevelEnd::Text("FREE"), 22,
                                   Color::white(), kVideoOutline, 2);
  UiLook::FitOnOneLine(free->GetComponent<sf::Text>());
  screen->VideoAdObj = video;

  Node* lives = nullptr;
  sf::Node* useLives = nullptr;
  {
    // Two nested nodes with separate jobs: LivesObj is the one moved and scaled, while UseLivesObj
    // inside it is switched on or off by the number of lives.
    lives = sf::UI::CreateNode("LivesObj", options, {.size = {kOptionSize, kOptionSize}});
    lives->SetLocalPosition(kLivesOptionPos);
    useLives = sf::UI::CreateNode("UseLivesObj", lives, {.size = {kOptionSize, kOptionSize}});
    sf::Button* livesBtn =
        UiLook::CreateButton("CountinueLivesBtn", useLives, {.size = {kOptionSize, kOptionSize}}, kLivesColor,
                             "", 0, {}, kOptionCorner);
    livesBtn->onClick.AddListener([self] {
      if (self) self->CountinueLivesBtnClick();
    });
    sf::Image* heart = UiLook::CreateHeart("HeartIcon_1", livesBtn->node(), {0, 13}, 58, Color::white());
    screen->HeartIcon.push_back(heart);
    // The count sits on the heart and pulses with it.
    Node* count = UiLook::CreateLabel("HeartText", heart->node(), {.position = {0, 2}, .size = {60, 40}}, "0",
                                      26, kLivesColor, {}, 0);
    screen->HeartText = count->GetComponent<sf::Text>();
    // Built without text; EnablePopup writes the localized word and a question mark at each
    // showing.
    Node* use = UiLook::CreateLabel("UseText", livesBtn->node(), kOptionCaption, "", 22, Color::white(),
                                    kLivesOutline, 2);
    screen->UseText = use->GetComponent<sf::Text>();
    UiLook::FitOnOneLine(screen->UseText.get());
  }
  screen->LivesObj = lives;
  screen->UseLivesObj = useLives;

  sf::Button* close = UiLook::CreateButton("CloseBtn", body.node, body.At(0.115f, {560, 140}), kCloseColor,
                                           LevelEnd::Text("NOTHANKS"), 60, {0, 0, 0, 0.5f});
  close->onClick.AddListener([self] {
    if (self) self->CloseBtn();
  });
  // PulseGiveUp scales this node when giving up is the only way on.
  screen->CloseBtnObj = close->node();
}
