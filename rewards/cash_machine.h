// Slot-machine bonus paid after the boss of a world's last level.
//
// The boss's balloon chest pops and the machine swings in from it, in front
// of the camera: the body grows out of the chest (0.8 s), the backdrop opens
// behind it (0.6 s delay + 0.5 s), then one tap pulls the handle (0.25 s),
// the three reels spin for 3, 4 and 5 s and the faces they stop on pay gems
// or lives; paying ends the sub-level, the last one, so the level is cleared.
//
// A reel's face is its local z rotation: six faces 60° apart. Every reel
// turns 360·k + 60·f degrees (k shared by the reels, 4…7; f per reel, 0…5),
// so each face comes up with chance 1/6. The face table (DecideOutput):
//   60 → MultipleGems, 180 and 300 → Heart, any other → SingleGem.
//
// The model is built in code by BuildCashMachine: a cabinet, three reels
// sharing one mesh whose face art matches the table (ReelFaceArt), a handle
// and a sunburst backdrop, each baked into one vertex-coloured mesh so the
// machine costs four draws over the play area.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"

// Stored as a 32-bit integer.
enum class OutputMachine : int32_t { SingleGem = 0, Heart = 1, MultipleGems = 2 };

class CashMachine : public sf::Behaviour<CashMachine> {
 public:
  static CashMachine* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "CashMachine"; }
  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  std::function<void()> thisUpdate;              // the per-frame step, or none
  std::vector<sf::Ref<sf::Node>> RotatorsArray;  // the three reels
  sf::Ref<sf::Node> BackGroundTransform;         // backdrop
  sf::Ref<sf::Node> MachineTransform;            // body with the reels and the handle
  sf::Ref<sf::Node> HandleTransform;
  sf::Ref<sf::Text> PlayText;    // the tap hint; hidden while the machine swings in
  sf::Ref<sf::Text> ResultText;  // "+2 ◆  +1 ♥": what the spin paid, until the machine goes
  sf::Ref<sf::Node> VisualObj;   // what shows and hides: backdrop and body

  // The boss's balloon chest has popped at `_GlobalPos` (world): the bonus starts.
  void EnableCashMachine(sf::Vector3 _GlobalPos);
  // Hides the machine and stops whatever it was doing (a new level starts).
  void DisableObj();
  void SentForLevelClear();

  // Steps, in order of use.
  void ActivateUpdate();
  void TakeInput();
  void StartMachineAnim();
  void HandleRotated();
  void RotationStopped();
  static OutputMachine DecideOutput(float _angle);
  // Pays the prize of the reels' results: read, add and write "Gem" / "Lives".
  void GivePrizes(std::span<const OutputMachine> outputsArray);
  // "+2 ◆  +1 ♥", gems first; "" when nothing was paid.
  static std::string ResultLine(int gems, int lives);
  void ShowResult(int gems, int lives);

  bool IsShown() const;
  // The step's name for the driver: "TakeInput" while a tap is awaited, else "".
  std::string UpdateName() const;
  // The art drawn on the reel face whose outward normal lies at reel-local
  // angle 60·faceIndex (from +x toward +y); the face that shows after the
  // reel turns to angle a is the one at −a.
  static OutputMachine ReelFaceArt(int faceIndex);

 private:
  std::vector<sf::Ref<sf::Canvas>> hiddenLabels_;  // world labels switched off while shown
};

// Builds the machine's model and tap hint under the scene's CashMachine node.
void BuildCashMachine();
