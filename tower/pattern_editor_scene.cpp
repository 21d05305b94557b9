// The editor's scene: a camera for the background, both tools, and one
// canvas with a switch between the cell editor and the rotation editor.
// Portrait screens put the rings above the controls, landscape ones beside.
#include <algorithm>
#include <filesystem>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_rect.h"
#include "presentation/ui_look.h"
#include "services/localization_manager.h"
#include "tower/pattern_editor.h"
#include "tower/pattern_file.h"
#include "tower/pattern_loader.h"
#include "tower/rotate_ring_editor.h"

using sf::Color;
using sf::Node;
using sf::Vector2;

namespace {

constexpr Color kBackground = Color::FromBytes(238, 240, 248);
constexpr Color kInk = Color::FromBytes(54, 56, 84);
constexpr Color kButton = Color::FromBytes(88, 110, 220);
constexpr Color kButtonOutline = Color::FromBytes(40, 50, 130, 160);
constexpr Color kSaveButton = Color::FromBytes(255, 150, 40);
constexpr Color kTab = Color::FromBytes(150, 158, 190);
constexpr Color kTabOn = Color::FromBytes(60, 64, 120);
// This and kStatusHeight are used twice: to inset EditorBody and in EditorLayout's fit
// calculation. Both uses must keep the same values, or the rings would be scaled for a space they
// do not have.
constexpr float kBarHeight = 150;     // tab bar, canvas units
constexpr float kStatusHeight = 100;  // status line
constexpr float kRowHeight = 110;
constexpr float kInputRowHeight = 100;
constexpr float kFiguresHeight = 250;  // the figures panel under the rings

// The text is looked up at the moment of the call, so captions keep the language in force when the
// scene is built. BuildPatternEditorScene calls BuildLocalization before the first use.
std::string T(std::string_view key) { return LocalizationManager::Lookup(key); }

Node* Area(std::string name, Node* parent) {
  Node* n = sf::UI::CreateNode(std::move(name), parent);
  n->GetComponent<sf::UIRect>()->Stretch();
  return n;
}

sf::Text* Label(std::string name, Node* parent, const sf::RectSpec& rect, std::string text, float size) {
  Node* n = sf::UI::CreateNode(std::move(name), parent, rect);
  sf::Text* t = UiLook::AddLabel(n, std::move(text), size, kInk, {}, 0);
  t->wrap = false;
  t->bestFit = true;
  // Best fit may shrink the text to 40% of its size, so a caption of 46 can go down to 18.4 to
  // stay on its single line.
  t->minFontSize = size * 0.4f;
  return t;
}

// Builds the face, the typed text and the hint as separate nodes, then wires them into one field.
// The side insets of 16 keep both texts off the rounded edge.
sf::InputField* Input(std::string name, Node* parent, const sf::RectSpec& rect, std::string hint) {
  Node* n = sf::UI::CreateNode(std::move(name), parent, rect);
  auto* face = n->AddComponent<sf::Panel>();
  face->cornerRadius = 18;
  face->shadow = true;
  face->shadowOffset = {0, -4};
  face->shadowSoftness = 10;
  Node* textNode = sf::UI::CreateNode("Text", n);
  textNode->GetComponent<sf::UIRect>()->Stretch({16, 0}, {-16, 0});
  sf::Text* text = UiLook::AddLabel(textNode, "", 48, kInk, {}, 0);
  text->wrap = false;
  Node* hintNode = sf::UI::CreateNode("Placeholder", n);
  hintNode->GetComponent<sf::UIRect>()->Stretch({16, 0}, {-16, 0});
  sf::Text* placeholder =
      UiLook::AddLabel(hintNode, std::move(hint), 40, Color::FromBytes(160, 164, 186), {}, 0);
  placeholder->wrap = false;
  placeholder->bestFit = true;
  placeholder->minFontSize = 16;
  auto* field = n->AddComponent<sf::InputField>();
  field->targetGraphic = face;
  field->textComponent = text;
  field->placeholder = placeholder;
  field->contentType = sf::InputContentType::kIntegerNumber;
  // Eight characters hold the largest duration, 1000000, which has seven digits.
  field->characterLimit = 8;
  return field;
}

template <class F>
sf::Button* Btn(std::string name, Node* parent, const sf::RectSpec& rect, std::string caption, Color face,
                F onClick) {
  sf::Button* b =
      UiLook::CreateButton(std::move(name), parent, rect, face, std::move(caption), 46, kButtonOutline, 28);
  if (Node* label = b->node()->Find("Label")) {
    // Clear of the rounded corners; best fit adds its own air inside.
    label->GetComponent<sf::UIRect>()->Stretch({28, 0}, {-28, 0});
    UiLook::FitOnOneLine(label->GetComponent<sf::Text>());
  }
  // Listeners add up rather than replace each other: the tabs are created with an empty one and
  // get their real one later.
  b->onClick.AddListener(onClick);
  return b;
}

// A row of the controls, `row` rows below the top of `parent`.
sf::RectSpec Cell(int row, float x, float width) {
  // Anchored to the parent's top centre, so x counts from the middle and y runs downwards. Row 0
  // lies at -110 * 0.5 - 20 = -75 and row 1 at -185; a control is 86 high, which leaves 24 between
  // rows.
  return {.anchorMin = {0.5f, 1},
          .anchorMax = {0.5f, 1},
          .position = {x, -kRowHeight * (static_cast<float>(row) + 0.5f) - 20},
          .size = {width, kRowHeight - 24}};
}

// Template of a ring display: 36 cells, each a cell node with a first child
// carrying the clickable cell. `clickable`: cells take clicks (cell editor).
Node* RingPrefab(std::string name, bool clickable, bool turning) {
  Node* ring = Node::CreateTemplate(std::move(name));
  ring->layer = sf::Layers::kUI;
  // The size does not matter for the look: RingDisplay places the cells around the node by its own
  // radius.
  ring->AddComponent<sf::UIRect>()->sizeDelta = {10, 10};
  ring->AddComponent<RingDisplay>();
  if (turning) ring->AddComponent<RotateRing_Editor>();
  for (int k = 0; k < Parts::kCellCount; ++k) {
    // The name is data: PartElement_Editor takes its cell index from it, so the nodes must stay
    // named "0" to "35".
    Node* cell = sf::UI::CreateNode(std::to_string(k), ring,
                                    {.size = {RingDisplay::kCellLength, RingDisplay::kCellDepth}});
    Node* face = sf::UI::CreateNode("Cell", cell);
    face->GetComponent<sf::UIRect>()->Stretch();
    auto* img = face->AddComponent<sf::Panel>();
    img->cornerRadius = 6;
    face->AddComponent<PartElement_Editor>();
    // A clickable cell gets a button that tints its own panel. In the preview display the panel
    // stops being a raycast target, so the cells do not catch pointer input meant for something
    // else.
    if (clickable)
      face->AddComponent<sf::Button>()->targetGraphic = img;
    else
      img->raycastTarget = false;
  }
  return ring;
}

Node* InputRowPrefab() {
  Node* row = Node::CreateTemplate("RotateInputPrefab");
  row->layer = sf::Layers::kUI;
  row->AddComponent<sf::UIRect>()->sizeDelta = {900, kInputRowHeight - 16};
  auto* data = row->AddComponent<RotateInputData>();
  // The three columns sit at x -300, -40 and 260 with widths 220, 220 and 300. The headers in the
  // rotation editor's third control row repeat these numbers, so change both together.
  data->ringInput =
      Input("RingInput", row, {.position = {-300, 0}, .size = {220, kInputRowHeight - 20}}, T("EDITOR_RING"));
  data->rotationTypeInput =
      Input("TierInput", row, {.position = {-40, 0}, .size = {220, kInputRowHeight - 20}}, T("EDITOR_TIER"));
  data->durationInput =
      Input("DurationInput", row, {.position = {260, 0}, .size = {300, kInputRowHeight - 20}},
            T("EDITOR_DURATION"));
  return row;
}

// Rings beside the controls on a wide screen, above them on a tall one.
class EditorLayout : public sf::Behaviour<EditorLayout> {
 public:
  const char* TypeName() const override { return "EditorLayout"; }
  void Update() override {
    auto* canvas = node()->GetComponent<sf::Canvas>();
    if (!canvas) return;
    const sf::Rect r = canvas->rect();
    // A square canvas counts as tall.
    const bool wide = r.width > r.height;
    // Lays out on the first pass and again when the orientation flips. Without placed_ a tall
    // screen would never be laid out, because wide_ starts out false and would match at once.
    if (wide == wide_ && placed_) return;
    placed_ = true;
    wide_ = wide;
    // The anchors are fractions of the body: wide splits it into left and right halves, tall gives
    // the rings the upper 55% and the controls the lower 45%. Both tools' areas are placed,
    // including those of the hidden one, so switching tabs needs no new layout.
    for (const sf::Ref<Node>& n : ringAreas)
      Place(n.get(), wide ? Vector2{0, 0} : Vector2{0, 0.45f}, wide ? Vector2{0.5f, 1} : Vector2{1, 1});
    for (const sf::Ref<Node>& n : controlAreas)
      Place(n.get(), wide ? Vector2{0.5f, 0} : Vector2{0, 0}, wide ? Vector2{1, 1} : Vector2{1, 0.45f});
    // The figures along the bottom of the rings' area; the largest display
    // fits what is left above them.
    if (figures) {
      auto* rect = figures->GetComponent<sf::UIRect>();
      // Both anchors share one y, so the height comes from sizeDelta alone, and the pivot at the
      // bottom makes the panel grow upwards from the edge of the rings' area. The width is the
      // area's width less 60.
      rect->anchorMin = wide ? Vector2{0, 0} : Vector2{0, 0.45f};
      rect->anchorMax = wide ? Vector2{0.5f, 0} : Vector2{1, 0.45f};
      rect->pivot = {0.5f, 0};
      rect->sizeDelta = {-60, kFiguresHeight};
      rect->SetAnchoredPosition({0, 0});
    }
    // The areas are fractions of EditorBody, not of the canvas, so the tab bar and the status line
    // come off first.
    const float bodyHeight = r.height - kBarHeight - kStatusHeight;
    const float areaW = wide ? r.width * 0.5f : r.width, areaH = wide ? bodyHeight : bodyHeight * 0.55f;
    // The 40 added to the largest display's diameter leaves a margin, and the cap at 1 keeps large
    // screens from enlarging it. On a 1080 x 1920 canvas the body is 1670 high and the rings' area
    // 918.5; less 250 for the figures that is 668.5, and 668.5 / 1040 gives a scale of about 0.64.
    const float fit =
        std::min(1.0f, std::min(areaW, areaH - kFiguresHeight) / (RingDisplay::kOutermostSize + 40));
    for (const sf::Ref<Node>& n : ringParents) {
      if (!n) continue;
      n->SetLocalScale({fit, fit, 1});
      // Taking a strip off the bottom of an area moves the middle of the rest up by half the
      // strip, here 125.
      n->GetComponent<sf::UIRect>()->SetAnchoredPosition({0, kFiguresHeight * 0.5f});
    }
  }
  std::vector<sf::Ref<Node>> ringAreas, controlAreas, ringParents;
  sf::Ref<Node> figures;

 private:
  static void Place(Node* n, Vector2 min, Vector2 max) {
    if (!n) return;
    auto* rect = n->GetComponent<sf::UIRect>();
    // With no size delta and no offset the rectangle is exactly the span between its anchors.
    rect->anchorMin = min;
    rect->anchorMax = max;
    rect->sizeDelta = {0, 0};
    rect->SetAnchoredPosition({0, 0});
  }
  bool placed_ = false, wide_ = false;
};

// a < b with runs of digits compared as numbers ("Single_9" < "Single_10"),
// the rest byte by byte.
bool NaturalLess(const std::string& a, const std::string& b) {
  // Walks both names in step. Where both stand at a digit the whole runs are compared as numbers;
  // a digit against anything else falls through to the byte comparison.
  size_t i = 0, j = 0;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      size_t i2 = i, j2 = j;
      while (i2 < a.size() && a[i2] == '0') ++i2;  // leading zeros do not count
      while (j2 < b.size() && b[j2] == '0') ++j2;
      size_t ie = i2, je = j2;
      while (ie < a.size() && digit(a[ie])) ++ie;
      while (je < b.size() && digit(b[je])) ++je;
      // Without leading zeros the longer run is the larger number, so "9" comes before "10" by
      // length alone. The digits are never converted, so a run of any length cannot overflow.
      if (ie - i2 != je - j2) return ie - i2 < je - j2;
      const int c = a.compare(i2, ie - i2, b, j2, je - j2);
      if (c != 0) return c < 0;
      if (ie - i != je - j) return ie - i < je - j;  // "07" after "7"
      i = ie;
      j = je;
      continue;
    }
    // Compared as unsigned, so bytes above 127 sort after ASCII whether or not char is signed on
    // the platform.
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  // One name has run out, and the one with less left comes first. Equal names give false, as
  // std::sort requires of its comparison.
  return a.size() - i < b.size() - j;
}

// The shipped tiers, then every pattern file of the save folder, by file name.
std::vector<sf::Ref<PresetPattern>> LoadablePatterns(const std::string& saveFolder) {
  // A pattern's position in this list is the number logged for it below. The shipped tiers come
  // first, so saved files only add numbers after them and never shift the shipped ones.
  std::vector<sf::Ref<PresetPattern>> all;
  for (const char* tier : {"easy", "medium", "hard", "expert"})
    for (auto& p : LoadPatternTemplates(tier)) all.push_back(p);
  namespace fs = std::filesystem;
  // With an error_code the folder check reports a missing folder as false instead of throwing; the
  // list then holds just the shipped patterns.
  std::error_code ec;
  std::vector<fs::path> files;
  if (fs::is_directory(saveFolder, ec))
    for (const auto& e : fs::directory_iterator(saveFolder, ec))
      if (e.path().extension() == ".json") files.push_back(e.path());
  // By name with the numbers in them read as numbers: Single9 before Single10.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return NaturalLess(a.filename().string(), b.filename().string());
  });
  for (const fs::path& f : files) {
    std::vector<PatternSpec> specs;
    std::string error;
    // A bad entry is left out with its message; the file's other patterns stay.
    if (!LoadPatternFile(f.string(), &specs, &error)) EditorStatus(error, true);
    // Each entry gets a template of its own, so a file with three patterns takes three consecutive
    // numbers.
    for (const PatternSpec& s : specs)
      all.emplace_back(CreatePatternTemplate(s)->GetComponent<PresetPattern>());
  }
  for (size_t i = 0; i < all.size(); ++i)
    sf::Log::Info("Pattern " + std::to_string(i) + ": " + all[i]->node()->name());
  return all;
}

}  // namespace

// Creates the tools and the canvas inactive, builds both panels and wires their controls to the
// tools, hands both tools the pattern list, and activates everything last. The tools live on nodes
// outside the panels, so a hidden panel does not deactivate its tool.
void BuildPatternEditorScene(const std::string& saveFolder) {
  BuildLocalization();
  Node* camNode = Node::Create("Main Camera");
  camNode->AddComponent<sf::Camera>()->backgroundColor = kBackground;

  Node* genNode = Node::Create("CircleGenerator_Editor");
  // Stays inactive until its inputs, prefabs and patterns are set; the same goes for the rotation
  // tool and the canvas.
  genNode->SetActive(false);
  auto* gen = genNode->AddComponent<CircleGenerator_Editor>();
  Node* rotNode = Node::Create("CircleRotatetor_Editor");
  rotNode->SetActive(false);
  auto* rot = rotNode->AddComponent<CircleRotatetor_Editor>();
  // LoadablePatterns reads this same folder, so what either tool saves is listed the next time the
  // scene is built.
  gen->saveFolder = rot->saveFolder = saveFolder;

  Node* canvas = sf::UI::CreateCanvas("EditorCanvas");
  canvas->SetActive(false);
  auto* layout = canvas->AddComponent<EditorLayout>();

  // Tabs.
  Node* bar = sf::UI::CreateNode(
      "TabBar", canvas,
      {.anchorMin = {0, 1}, .anchorMax = {1, 1}, .pivot = {0.5f, 1}, .size = {0, kBarHeight}});
  Node* body = Area("EditorBody", canvas);
  body->GetComponent<sf::UIRect>()->Stretch({0, kStatusHeight}, {0, -kBarHeight});
  Node* cellsPanel = Area("CellEditorPanel", body);
  Node* rotPanel = Area("RotationEditorPanel", body);
  rotPanel->SetActive(false);
  sf::Ref<Node> cellsRef(cellsPanel), rotRef(rotPanel);
  sf::Button* cellsTab = nullptr;
  sf::Button* rotTab = nullptr;
  // Both tabs start with an empty listener because the switch needs the faces of both, which exist
  // only once both are built. The colours given here match the cell editor being shown first.
  cellsTab =
      Btn("CellsTabBtn", bar,
          {.anchorMin = {0.5f, 0.5f}, .anchorMax = {0.5f, 0.5f}, .position = {-230, 0}, .size = {420, 110}},
          T("EDITOR_CELLS"), kTabOn, [] {});
  rotTab =
      Btn("RotationTabBtn", bar,
          {.anchorMin = {0.5f, 0.5f}, .anchorMax = {0.5f, 0.5f}, .position = {230, 0}, .size = {420, 110}},
          T("EDITOR_ROTATION"), kTab, [] {});
  sf::Ref<sf::Panel> cellsFace(cellsTab->node()->GetComponent<sf::Panel>()),
      rotFace(rotTab->node()->GetComponent<sf::Panel>());
  // Captures references by value, since the listeners outlive this function, and checks each
  // before use. Switching only toggles the panels and recolours the tabs, so the rings and inputs
  // of the hidden tool are kept.
  auto show = [cellsRef, rotRef, cellsFace, rotFace](bool cells) {
    if (cellsRef) cellsRef->SetActive(cells);
    if (rotRef) rotRef->SetActive(!cells);
    if (cellsFace) cellsFace->color = cells ? kTabOn : kTab;
    if (rotFace) rotFace->color = cells ? kTab : kTabOn;
  };
  cellsTab->onClick.AddListener([show] { show(true); });
  rotTab->onClick.AddListener([show] { show(false); });

  // Status line.
  Node* status = sf::UI::CreateNode(
      "EditorStatus", canvas,
      {.anchorMin = {0, 0}, .anchorMax = {1, 0}, .pivot = {0.5f, 0}, .size = {-40, kStatusHeight}});
  gen->StatusText = UiLook::AddLabel(status, "", 34, kInk, {}, 0);
  gen->StatusText->bestFit = true;
  gen->StatusText->minFontSize = 18;

  // The button listeners hold these references instead of raw pointers and test them, so a click
  // after a tool is destroyed does nothing.
  sf::Ref<CircleGenerator_Editor> g(gen);
  sf::Ref<CircleRotatetor_Editor> r(rot);

  // Cell editor.
  {
    Node* rings = Area("CellRingArea", cellsPanel);
    Node* controls = Area("CellControls", cellsPanel);
    layout->ringAreas.emplace_back(rings);
    layout->controlAreas.emplace_back(controls);
    gen->RingParent = sf::UI::CreateNode("CellRingParent", rings, {.size = {10, 10}});
    layout->ringParents.emplace_back(gen->RingParent.get());
    // Cells take clicks and the ring stands still; the rotation editor's prefab is the reverse, a
    // display that turns and cannot be edited.
    gen->RingPrefab = RingPrefab("CellRingPrefab", true, false);
    Label("RingsLabel", controls, Cell(0, -400, 200), T("EDITOR_RINGS"), 46);
    gen->RingInputField =
        Input("RingInputField", controls, Cell(0, -190, 200), "1-" + std::to_string(kEditorMaxRings));
    Btn("GenerateRingsBtn", controls, Cell(0, 60, 260), T("EDITOR_GENERATE"), kButton, [g] {
      if (g) g->GenerateRings();
    });
    Btn("ClearAllBtn", controls, Cell(0, 340, 260), T("EDITOR_CLEAR"), kButton, [g] {
      if (g) g->ClearAll();
    });
    Label("PatternLabel", controls, Cell(1, -400, 200), T("EDITOR_PATTERN"), 46);
    // The "#" is a stand-by hint until EditorShowPatternRange puts in the range of numbers.
    gen->LoadPatternInput = Input("LoadPatternInput", controls, Cell(1, -190, 200), "#");
    Btn("LoadRingBtn", controls, Cell(1, 60, 260), T("EDITOR_LOAD"), kButton, [g] {
      if (g) g->LoadRing();
    });
    Btn("SaveRingsBtn", controls, Cell(1, 340, 260), T("EDITOR_SAVE"), kSaveButton, [g] {
      if (g) g->GenerateDesignPresets();
    });
  }

  // Rotation editor.
  {
    Node* rings = Area("RotationRingArea", rotPanel);
    Node* controls = Area("RotationControls", rotPanel);
    layout->ringAreas.emplace_back(rings);
    layout->controlAreas.emplace_back(controls);
    rot->RingParent = sf::UI::CreateNode("RotationRingParent", rings, {.size = {10, 10}});
    layout->ringParents.emplace_back(rot->RingParent.get());
    rot->RingPrefab = RingPrefab("RotationRingPrefab", false, true);
    Label("RotPatternLabel", controls, Cell(0, -400, 200), T("EDITOR_PATTERN"), 46);
    rot->LoadPatternInput = Input("RotLoadPatternInput", controls, Cell(0, -190, 200), "#");
    Btn("RotLoadRingBtn", controls, Cell(0, 60, 260), T("EDITOR_LOAD"), kButton, [r] {
      if (r) r->LoadRing();
    });
    Btn("RotClearAllBtn", controls, Cell(0, 340, 260), T("EDITOR_CLEAR"), kButton, [r] {
      if (r) r->ClearAll();
    });
    Btn("RotateBtn", controls, Cell(1, -140, 380), T("EDITOR_PREVIEW"), kButton, [r] {
      if (r) r->Rotate();
    });
    Btn("SaveToPresetBtn", controls, Cell(1, 260, 380), T("EDITOR_SAVE"), kSaveButton, [r] {
      if (r) r->SaveToPreset();
    });
    Label("RingHeader", controls, Cell(2, -300, 220), T("EDITOR_RING"), 40);
    Label("TierHeader", controls, Cell(2, -40, 220), T("EDITOR_TIER"), 40);
    Label("DurationHeader", controls, Cell(2, 260, 300), T("EDITOR_DURATION"), 40);
    // The first input row sits below three control rows: -110 * 3 - 20 - 50 = -400, where the 50
    // is half an input row.
    rot->RotateInputParent =
        sf::UI::CreateNode("RotateInputParent", controls,
                           {.anchorMin = {0.5f, 1},
                            .anchorMax = {0.5f, 1},
                            .position = {0, -kRowHeight * 3 - 20 - kInputRowHeight * 0.5f},
                            .size = {10, 10}});
    rot->RotateInputPrefab = InputRowPrefab();
  }

  // The figures panel, over both tools' ring areas.
  Node* figuresNode = sf::UI::CreateNode("EditorFigures", body, {.size = {10, kFiguresHeight}});
  // The panel is a child of the body and not of either tool's panel, so it stays visible when the
  // tabs switch. It tells which tool is on show from CellsPanel.
  layout->figures = figuresNode;
  auto* panel = figuresNode->AddComponent<EditorLanePanel>();
  panel->CellsPanel = cellsPanel;
  panel->FiguresText = UiLook::AddLabel(figuresNode, "", 38, kInk, {}, 0);
  panel->FiguresText->wrap = true;  // a long line wraps at a space before the text shrinks
  panel->FiguresText->bestFit = true;
  panel->FiguresText->minFontSize = 18;

  std::vector<sf::Ref<PresetPattern>> patterns = LoadablePatterns(saveFolder);
  // Both tools get the same list, so a number means the same pattern in each. They share the
  // templates too, which is why loading has to work on copies.
  gen->presetsDesignArray = patterns;
  rot->presetsDesignArray = patterns;

  // The tools go first, now that their fields are filled, then the range hint for their pattern
  // inputs, and the canvas last, so that the screen comes up complete.
  genNode->SetActive(true);
  rotNode->SetActive(true);
  EditorShowPatternRange();
  canvas->SetActive(true);
}
