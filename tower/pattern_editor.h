// The designer's pattern editor: two tools on a screen of their own
// (slabfall --editor), every operation on a button or a text input.
//
// Cell editor (CircleGenerator_Editor): rings of 36 clickable cells
// (PartElement_Editor); new empty rings, a loaded pattern's cells, and saving
// the rings as a new pattern file.
// Rotation editor (CircleRotatetor_Editor): loads a pattern, shows one input
// row per ring (RotateInputData: tier and base duration), previews the motion
// on the rings with the game's own RotateRing_Editor, and saves a copy.
//
// Both tools work on copies: loading never lets an edit reach the loaded
// pattern (shipped or saved). Saves go through SaveEditorPattern: checked by
// the game's pattern loader, named by ring count and the running saved
// number "Number", never over an existing file and never into the shipped
// content. A bad number typed into an input shows a message on the screen and
// changes nothing. The editor writes no other saved setting: its preview
// draws motions as on kEditorPreviewLevel without touching "CurrentLevel".
//
// The figures panel (EditorLanePanel) shows the open lane of the pattern in
// the tool on show, worked out again shortly after its cells, tiers or
// durations change (tower/lane_model.h, with the first base's shot): in the
// cell editor as saved (the rings stand still) and turning plainly; in the
// rotation editor for the motions the preview drew and spread over every
// motion the rows' tiers can draw. A pattern with no open instant is
// warned about, here and when it is saved, never refused.
//
// A ring display is a node with 36 children "0" … "35", each with a first
// child carrying the cell (PartElement_Editor, its image and button).
// RingDisplay places the cells around the ring from the display's yaw, so the
// turning that RotateRing_Editor applies to the node shows on the flat
// screen (a positive yaw turns the ring clockwise, seen from above).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "tower/preset_pattern.h"
#include "tower/rotate_ring_editor.h"

inline constexpr int kEditorMaxRings = 5;                // rings a pattern may have in the editor
inline constexpr int32_t kEditorDefaultDuration = 1000;  // hundredths of a second: one turn in 10 s
inline constexpr int32_t kEditorMaxDuration = 1000000;   // the pattern loader's bound (0: standing still)
inline constexpr int kEditorPreviewLevel = 3;            // motion draws as from level 3 on (all tiers)

// Shows a message on the editor's status line and in the log.
void EditorStatus(const std::string& message, bool isError);
// The status line's current text ("" before any message).
std::string EditorStatusText();
// Hints the loadable pattern numbers ("0-46") in both pattern inputs.
void EditorShowPatternRange();

class PartElement_Editor : public sf::Behaviour<PartElement_Editor> {
 public:
  const char* TypeName() const override { return "PartElement_Editor"; }
  void Awake() override;
  void Reflect(sf::Reflector& r) override;

  bool isHighLight = false;
  sf::Color highLightColor = sf::Color::FromBytes(232, 70, 86);
  sf::Color dimColor = sf::Color::FromBytes(214, 220, 236);
  sf::Ref<sf::Image> image;
  int32_t myParentNumber = -1;  // ring index: the display's name
  int32_t myNumber = -1;        // cell index: the cell node's name

  void ClickOnMe();
  void SetColor(bool _isHighLight);
  // Shows a loaded cell: solid for 1, open otherwise; the next click flips it.
  void LoadColor(int _number);

 private:
  void SetUp();
  bool setUp_ = false;
};

// Lays a display's 36 cells around its ring, turned by the node's yaw.
class RingDisplay : public sf::Behaviour<RingDisplay> {
 public:
  static constexpr float kRadius = 260;          // canvas units at scale 1
  static constexpr float kCellLength = 36;       // along the ring, canvas units at scale 1
  static constexpr float kCellDepth = 28;        // across the ring
  static constexpr float kOutermostSize = 1000;  // diameter of a five-ring display, canvas units
  const char* TypeName() const override { return "RingDisplay"; }
  void Start() override { Place(); }
  void Update() override { Place(); }
  void Place();
  float shownYaw = 1e9f;  // the yaw the cells were last placed for
};

class CircleGenerator_Editor : public sf::Behaviour<CircleGenerator_Editor> {
 public:
  static CircleGenerator_Editor* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "CircleGenerator_Editor"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::InputField> RingInputField;
  sf::Ref<sf::Node> RingParent;
  sf::Ref<sf::Node> RingPrefab;
  std::vector<std::vector<int32_t>> RingList;
  std::vector<sf::Ref<PresetPattern>> presetsDesignArray;
  sf::Ref<sf::InputField> LoadPatternInput;
  std::string saveFolder;        // where saved patterns go
  std::string lastSavedPath;     // "" before the first save
  sf::Ref<sf::Text> StatusText;  // the screen's status line, shared by both tools

  void ClearAll();
  void ClearRings();
  void GenerateRings();
  void LoadRing();
  void GenerateDesignPresets();
  // The cell `cell` of ring display `ring`, as a click on it would.
  void ClickCell(int ring, int cell);
};

class RotateInputData : public sf::Behaviour<RotateInputData> {
 public:
  const char* TypeName() const override { return "RotateInputData"; }
  void Reflect(sf::Reflector& r) override;

  int32_t ringNumber = 0;
  int32_t rotationType = 0;
  int32_t duration = 0;
  sf::Ref<sf::InputField> ringInput;
  sf::Ref<sf::InputField> rotationTypeInput;
  sf::Ref<sf::InputField> durationInput;

  // Each reads its input; false (with a message, the value unchanged) for a
  // text that is not a whole number.
  bool SetRingNumber();
  bool SetRotationType();
  bool SetDuration();
};

class CircleRotatetor_Editor : public sf::Behaviour<CircleRotatetor_Editor> {
 public:
  static CircleRotatetor_Editor* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "CircleRotatetor_Editor"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::InputField> LoadPatternInput;
  sf::Ref<sf::Node> RingParent;
  sf::Ref<sf::Node> RingPrefab;
  std::vector<sf::Ref<PresetPattern>> presetsDesignArray;
  sf::Ref<sf::Node> RotateInputPrefab;
  sf::Ref<sf::Node> RotateInputParent;
  std::vector<sf::Ref<RotateInputData>> InputList;
  sf::Ref<PresetPattern> presetPattern;  // the working copy of the loaded pattern
  std::string saveFolder;
  std::string lastSavedPath;
  // The motions the last preview drew, ring by ring, and the rows' values it
  // drew them for ("" before any preview).
  std::vector<RingMotionChoice> previewMotions;
  std::string previewKey;
  // The rows' tier and duration as typed ("2/300,1/700"), for the panel.
  std::string RowsKey() const;

  void ClearAll();
  void ClearRings();
  void ClearInputs();
  void LoadRing();
  void Rotate();
  void SaveToPreset();
};

// The figures panel under the rings (see the top of this file).
class EditorLanePanel : public sf::Behaviour<EditorLanePanel> {
 public:
  static EditorLanePanel* instance;               // first one created wins; cleared when it is destroyed
  static constexpr double kSettleSeconds = 0.25;  // after the last change, then worked out
  static constexpr int kSpreadDraws = 8;          // joint draws sampled for the spread line

  const char* TypeName() const override { return "EditorLanePanel"; }
  void Awake() override;
  void OnDestroy() override;
  void Update() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Text> FiguresText;
  sf::Ref<sf::Node> CellsPanel;  // the cell editor's panel: shown = the cell editor is on show
  bool noOpenInstant = false;    // the pattern shown has no open instant
  std::string shownKey;          // the state the text was worked out for

  // Works the figures out now for the tool on show.
  void Refresh();

 private:
  std::string Key() const;
  std::string pendingKey_;
  double pendingSince_ = 0;
};

// The open lane of the cell editor's rings as saved (standing still) and of
// the rotation editor's pattern; false when `cells` has no ring. *warn: no
// open instant.
bool CellEditorLaneText(const std::vector<std::vector<int32_t>>& rings, std::string* text, bool* warn);
bool RotationEditorLaneText(const CircleRotatetor_Editor& editor, std::string* text, bool* warn);

// Reads a decimal integer (surrounding spaces allowed); false for anything else.
bool ParseEditorInt(std::string_view text, int* out);

// Builds the editor scene: both tools on one screen with a switch between
// them, the shipped tier files and every pattern file of saveFolder loadable.
void BuildPatternEditorScene(const std::string& saveFolder);
