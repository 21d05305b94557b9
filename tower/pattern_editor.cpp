/*
 * Runs the pattern editor: one tool switches ring cells on and off, a second sets each ring's tier
 * and duration and previews the motion, and a panel shows how often a ball gets through. Typed
 * numbers pass through ReadInput, displays are built under a RingParent, and both tools save
 * through SaveAndOffer, which offers the result in both lists. The tools, the cells and the panel
 * reach each other through the static instance pointers, set in Awake and cleared in OnDestroy. A
 * click on a cell writes into the cell tool's RingList, so display and cell names must be their
 * numbers. The panel polls key strings made from the tools' state and works the figures out again
 * once that state has settled.
 */
#include "tower/pattern_editor.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/ui_rect.h"
#include "services/localization_manager.h"
#include "services/prefs_keys.h"
#include "tower/lane_model.h"
#include "tower/pattern_file.h"
#include "tower/pattern_loader.h"
#include "tower/rotate_ring_editor.h"

CircleGenerator_Editor* CircleGenerator_Editor::instance = nullptr;
CircleRotatetor_Editor* CircleRotatetor_Editor::instance = nullptr;
EditorLanePanel* EditorLanePanel::instance = nullptr;

namespace {

// A localised message with its one "{0}" replaced.
std::string Message(std::string_view key, const std::string& value) {
  std::string t = LocalizationManager::Lookup(key);
  const size_t at = t.find("{0}");
  // A text without the marker comes back unchanged, without the value.
  if (at != std::string::npos) t.replace(at, 3, value);
  return t;
}

// The whole name has to be a number: "12" gives 12, while "12a", an empty name and a null node
// give -1, which callers treat as having no number.
int NameNumber(const sf::Node* n) {
  int v = -1;
  if (!n) return v;
  const std::string& s = n->name();
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() ? v : -1;
}

// Reads an input as an integer; a message and false when it is not one.
bool ReadInput(const sf::InputField* field, int* out) {
  // A missing field reads as empty text, so it fails with the same message as a blank one.
  const std::string text = field ? field->text() : std::string();
  if (ParseEditorInt(text, out)) return true;
  EditorStatus(Message("EDITOR_MSG_NOT_NUMBER", "\"" + text + "\""), true);
  return false;
}

// Old displays leave at once (renamed and hidden, destroyed at the end of the
// frame), so new displays of the same names are the only ones found.
void ClearChildren(sf::Node* parent) {
  if (!parent) return;
  // The children are gathered first so that the list is not being walked while its nodes are
  // changed. Those already queued were dealt with by an earlier call.
  std::vector<sf::Node*> kids;
  for (const auto& c : parent->children())
    if (!c->destroyQueued()) kids.push_back(c.get());
  for (sf::Node* k : kids) {
    k->SetName("");
    k->SetActive(false);
    sf::Destroy(k);
  }
}

// A ring display from the prefab, named b, scaled 1 + 0.2·b, at the parent's origin.
sf::Node* CreateRingDisplay(sf::Node* prefab, sf::Node* parent, int b) {
  if (!prefab || !parent) return nullptr;
  // Named before it is made, so its cells read their ring number when they wake.
  const std::string prefabName = prefab->name();
  prefab->SetName(std::to_string(b));
  sf::Node* d = sf::Instantiate(prefab, parent);
  // Restored as soon as the copy exists, so the prefab does not go on carrying a ring number.
  prefab->SetName(prefabName);
  d->SetLocalPosition({0, 0, 0});
  // Ring 0 shows at scale 1 and ring 4 at 1.8, so the displays nest outwards around one centre.
  const float s = 1.0f + 0.2f * static_cast<float>(b);
  d->SetLocalScale({s, s, 1});
  if (auto* view = d->GetComponent<RingDisplay>()) view->Place();
  return d;
}

// Cell k is the display's k-th child, and its component sits on that child's first child. SetUp
// relies on the same nesting when it reads the cell number from the parent and the ring number
// from the grandparent. Gives null where any level is missing.
PartElement_Editor* CellOf(sf::Node* display, int k) {
  if (!display || k < 0 || k >= static_cast<int>(display->children().size())) return nullptr;
  sf::Node* cell = display->children()[static_cast<size_t>(k)].get();
  if (cell->children().empty()) return nullptr;
  return cell->children()[0]->GetComponent<PartElement_Editor>();
}

// Colours a display's cells from a 36-cell array.
void ShowCells(sf::Node* display, const std::vector<int32_t>& cells) {
  // Uses LoadColor, not SetColor, so showing cells writes nothing back to RingList. The array must
  // hold an entry for each cell the display has, as the index is not checked here; a null display
  // colours nothing.
  for (int k = 0; k < Parts::kCellCount; ++k)
    if (PartElement_Editor* e = CellOf(display, k)) e->LoadColor(cells[static_cast<size_t>(k)]);
}

// Every live display of a parent, in order.
std::vector<sf::Node*> Displays(sf::Node* parent) {
  // Cleared displays stay under their parent until the end of the frame. Leaving them out keeps
  // position i in the result equal to ring i, even right after a reload.
  std::vector<sf::Node*> out;
  if (!parent) return out;
  for (const auto& c : parent->children())
    if (!c->destroyQueued()) out.push_back(c.get());
  return out;
}

// The pattern number typed into `input`, checked against the list; false
// with a message when it is not a number or out of range.
bool ReadPatternIndex(const sf::InputField* input, const std::vector<sf::Ref<PresetPattern>>& list, int* k) {
  if (!ReadInput(input, k)) return false;
  // An empty slot counts as out of range too. With 12 patterns the valid numbers are 0 to 11, and
  // the message shows 11. *k has already been written when this fails, so callers must go by the
  // result.
  if (list.empty() || *k < 0 || *k >= static_cast<int>(list.size()) || !list[static_cast<size_t>(*k)]) {
    EditorStatus(Message("EDITOR_MSG_PATTERN_RANGE", std::to_string(static_cast<int>(list.size()) - 1)),
                 true);
    return false;
  }
  return true;
}

// Saves a pattern made in the editor and offers it for loading in both tools;
// one with no open instant is saved too, with the warning.
bool SaveAndOffer(PatternSpec spec, const std::string& folder, std::string* savedPath, bool noOpenInstant) {
  // The stored number moves on only after a successful save. When SaveEditorPattern fails, the
  // number, both lists and *savedPath stay as they were.
  int number = SavedKeys::Number.Get();
  std::string path, error;
  if (!SaveEditorPattern(&spec, folder, &number, &path, &error)) {
    EditorStatus(Message("EDITOR_MSG_NOT_SAVED", error), true);
    return false;
  }
  SavedKeys::Number.Set(number);
  *savedPath = path;
  // Built from spec after the save, so whatever SaveEditorPattern wrote into it is carried along.
  // Both lists refer to this one template, which is why the tools work on copies of its rings.
  sf::Ref<PresetPattern> saved(CreatePatternTemplate(spec)->GetComponent<PresetPattern>());
  if (CircleGenerator_Editor::instance) CircleGenerator_Editor::instance->presetsDesignArray.push_back(saved);
  if (CircleRotatetor_Editor::instance) CircleRotatetor_Editor::instance->presetsDesignArray.push_back(saved);
  // The number shown after the path is the new pattern's place in the cell tool's list, the one
  // its load field takes: with 12 patterns before the save it is 12.
  const size_t index =
      CircleGenerator_Editor::instance ? CircleGenerator_Editor::instance->presetsDesignArray.size() - 1 : 0;
  std::string message = Message("EDITOR_MSG_SAVED", path + " (" + std::to_string(index) + ")");
  if (noOpenInstant) message += " — " + LocalizationManager::Lookup("EDITOR_LANE_NONE");
  // A saved pattern with no open instant is reported in the error colour although the save went
  // through.
  EditorStatus(message, noOpenInstant);
  // The lists have just grown, so the range hinted in the load fields has to follow.
  EditorShowPatternRange();
  return true;
}

// "Tripple_9 (6 rings): more rings than the editor shows (1 to 5)".
std::string TooManyRings(const PresetPattern& p) {
  const std::string name = p.node() ? p.node()->name() : std::string("?");
  return Message("EDITOR_MSG_TOO_MANY_RINGS", name + " (" + std::to_string(p.RingList.size()) + ")");
}

}  // namespace

// Takes the whole text as a decimal integer, once blanks at both ends and one leading plus are
// gone. " 7 " and "+7" give 7; "7x", an empty text and a number too large for an int give false
// and leave *out alone.
bool ParseEditorInt(std::string_view text, int* out) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // std::from_chars accepts a minus sign but no plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  *out = v;
  return true;
}

void EditorStatus(const std::string& message, bool isError) {
  if (isError)
    sf::Log::Warning("Pattern editor: " + message);
  else
    sf::Log::Info("Pattern editor: " + message);
  CircleGenerator_Editor* g = CircleGenerator_Editor::instance;
  // The rotation tool's messages land here as well. Without a cell tool or its text, a message
  // reaches the log alone. An empty message clears the line, which is how a successful action
  // removes an earlier error.
  if (g && g->StatusText) {
    g->StatusText->text = message;
    g->StatusText->color = isError ? sf::Color::FromBytes(214, 40, 60) : sf::Color::FromBytes(40, 120, 70);
  }
}

void EditorShowPatternRange() {
  CircleGenerator_Editor* g = CircleGenerator_Editor::instance;
  CircleRotatetor_Editor* r = CircleRotatetor_Editor::instance;
  if (!g) return;
  const std::string range = "0-" + std::to_string(static_cast<int>(g->presetsDesignArray.size()) - 1);
  // Both load fields show the range of the cell tool's list. A missing field, or a placeholder
  // that is not a Text, is passed over.
  for (sf::InputField* f : {g->LoadPatternInput.get(), r ? r->LoadPatternInput.get() : nullptr})
    if (auto* hint = f ? dynamic_cast<sf::Text*>(f->placeholder.get()) : nullptr) hint->text = range;
}

std::string EditorStatusText() {
  CircleGenerator_Editor* g = CircleGenerator_Editor::instance;
  return g && g->StatusText ? g->StatusText->text : std::string();
}

// ---- PartElement_Editor -------------------------------------------------------

void PartElement_Editor::Awake() {
  SetUp();
  // A cell with a button is clicked by the designer's finger or mouse.
  if (auto* button = node()->GetComponent<sf::Button>()) {
    // The listener tests a Ref at each click instead of holding a bare this, so a click that finds
    // it null does nothing.
    sf::Ref<PartElement_Editor> self(this);
    button->onClick.AddListener([self] {
      if (self) self->ClickOnMe();
    });
  }
}

// Runs once, from Awake or from the first SetColor or LoadColor, whichever comes first, so a cell
// can be coloured before it wakes. The numbers are read from the names at that moment and kept, so
// the names must be right by then and a later renaming changes nothing.
void PartElement_Editor::SetUp() {
  if (setUp_) return;
  setUp_ = true;
  image = node()->GetComponent<sf::Image>();
  sf::Node* cell = node()->parent();
  myNumber = NameNumber(cell);
  myParentNumber = NameNumber(cell ? cell->parent() : nullptr);
}

void PartElement_Editor::ClickOnMe() {
  sf::Log::Info("Clicl me " + (node()->parent() ? node()->parent()->name() : std::string()));
  // SetColor does not store the state it is given, so the flag is flipped first and then passed
  // on.
  isHighLight = !isHighLight;
  SetColor(isHighLight);
}

// Colours the cell and records it in the cell tool's RingList at [ring][cell]. This is how a click
// gets into the pattern that will be saved.
void PartElement_Editor::SetColor(bool _isHighLight) {
  SetUp();
  if (image) image->color = _isHighLight ? highLightColor : dimColor;
  CircleGenerator_Editor* g = CircleGenerator_Editor::instance;
  // A name that was no number left -1 here, and the ring may lie beyond the list. The colour has
  // changed by then, but nothing is recorded.
  if (!g || myParentNumber < 0 || myNumber < 0 || myParentNumber >= static_cast<int>(g->RingList.size()))
    return;
  std::vector<int32_t>& ring = g->RingList[static_cast<size_t>(myParentNumber)];
  if (myNumber < static_cast<int>(ring.size())) ring[static_cast<size_t>(myNumber)] = _isHighLight ? 1 : 0;
}

// Lights the cell for exactly 1 and dims it for any other value. It leaves RingList alone, so the
// caller must already hold the same cells there if they are to be saved.
void PartElement_Editor::LoadColor(int _number) {
  SetUp();
  isHighLight = _number == 1;
  if (image) image->color = isHighLight ? highLightColor : dimColor;
}

void PartElement_Editor::Reflect(sf::Reflector& r) {
  r.Field("isHighLight", isHighLight);
  r.Field("highLightColor", highLightColor);
  r.Field("dimColor", dimColor);
  r.Field("image", image);
  r.Field("myParentNumber", myParentNumber);
  r.Field("myNumber", myNumber);
  r.Call("ClickOnMe", [this] { ClickOnMe(); });
  r.Call("LoadColor", [this](const sf::CallArgs& a) { LoadColor(a.Int(0)); });
}

// ---- RingDisplay --------------------------------------------------------------

void RingDisplay::Place() {
  const float yaw = node()->localEulerAngles().y;
  // The layout depends on the yaw alone, so an unturned ring costs nothing. Cells added while the
  // yaw stays the same are not placed until it changes.
  if (yaw == shownYaw) return;
  shownYaw = yaw;
  const auto& cells = node()->children();
  for (size_t k = 0; k < cells.size() && k < Parts::kCellCount; ++k) {
    // Cell k spans [10k, 10k + 10) degrees from +x towards +z; seen from above
    // with +z up the screen, a positive yaw turns it clockwise.
    const float deg = (static_cast<float>(k) + 0.5f) * 10.0f - yaw;
    // Cell 0 is centred on 5 degrees at yaw 0 and on -25 degrees at yaw 30.
    const float rad = deg * sf::kDeg2Rad;
    sf::Node* cell = cells[k].get();
    cell->SetLocalPosition({kRadius * std::cos(rad), kRadius * std::sin(rad), 0});
    // Turning by deg - 90 points the cell's own +y away from the centre: a cell centred on 95
    // degrees is turned by 5.
    cell->SetLocalEulerAngles({0, 0, deg - 90.0f});
  }
}

// ---- CircleGenerator_Editor ---------------------------------------------------

void CircleGenerator_Editor::Awake() {
  if (!instance) instance = this;
}

void CircleGenerator_Editor::OnDestroy() {
  // Only the registered instance clears the pointer, so destroying a second one leaves the first
  // in use.
  if (instance == this) instance = nullptr;
}

void CircleGenerator_Editor::ClearAll() {
  ClearRings();
  RingList.clear();
  if (RingInputField) RingInputField->SetText("");
  if (LoadPatternInput) LoadPatternInput->SetText("");
}

// Takes away the displays only. RingList keeps its cells, so the callers that start afresh clear
// both.
void CircleGenerator_Editor::ClearRings() { ClearChildren(RingParent.get()); }

void CircleGenerator_Editor::GenerateRings() {
  int n = 0;
  // Both checks come before the clearing, so a bad entry leaves the present rings and their cells
  // untouched.
  if (!ReadInput(RingInputField.get(), &n)) return;
  if (n < 1 || n > kEditorMaxRings) {
    EditorStatus(Message("EDITOR_MSG_RING_RANGE", std::to_string(kEditorMaxRings)), true);
    return;
  }
  ClearRings();
  RingList.clear();
  for (int b = 0; b < n; ++b) {
    // Adds a ring of kCellCount zeros. List and displays grow in step, because a cell finds its
    // ring in RingList by the display's number b.
    RingList.emplace_back(Parts::kCellCount, 0);
    sf::Node* d = CreateRingDisplay(RingPrefab.get(), RingParent.get(), b);
    ShowCells(d, RingList.back());
  }
  EditorStatus("", false);
}

void CircleGenerator_Editor::LoadRing() {
  int k = 0;
  if (!ReadPatternIndex(LoadPatternInput.get(), presetsDesignArray, &k)) return;
  const PresetPattern& p = *presetsDesignArray[static_cast<size_t>(k)];
  sf::Log::Info(std::to_string(p.RingList.size()));
  // Refused before anything is cleared, so the rings being edited survive a pattern that is too
  // large.
  if (static_cast<int>(p.RingList.size()) > kEditorMaxRings) {
    EditorStatus(TooManyRings(p), true);
    return;
  }
  ClearRings();
  RingList.clear();
  for (size_t b = 0; b < p.RingList.size(); ++b) {
    RingList.push_back(p.RingList[b].partArray);  // a copy: clicks never reach the pattern
    ShowCells(CreateRingDisplay(RingPrefab.get(), RingParent.get(), static_cast<int>(b)), RingList.back());
  }
  EditorStatus(Message("EDITOR_MSG_LOADED", p.node()->name()), false);
}

void CircleGenerator_Editor::GenerateDesignPresets() {
  if (RingList.empty()) {
    EditorStatus(LocalizationManager::Lookup("EDITOR_MSG_NOTHING"), true);
    return;
  }
  PatternSpec spec;
  for (const std::vector<int32_t>& cells : RingList) {
    Parts ring;
    ring.partArray = cells;
    // Saved standing still (tier 0, duration 0); the rotation editor gives
    // the rings their motion.
    ring.rotationType = 0;
    ring.rotationDuration = 0;
    spec.RingList.push_back(ring);
  }
  std::string text;
  bool warn = false;
  // Only the verdict is used; the text is dropped. It is worked out afresh from RingList because
  // the panel's figures lag behind an edit until it settles. The pattern is saved whatever the
  // verdict.
  CellEditorLaneText(RingList, &text, &warn);
  SaveAndOffer(spec, saveFolder, &lastSavedPath, warn);
}

// Clicks by number instead of by pointer. It goes through the live display to the cell's own
// ClickOnMe, so colour and RingList change just as they do for a designer's click.
void CircleGenerator_Editor::ClickCell(int ring, int cell) {
  std::vector<sf::Node*> displays = Displays(RingParent.get());
  if (ring < 0 || ring >= static_cast<int>(displays.size()) || cell < 0 || cell >= Parts::kCellCount) {
    EditorStatus("no cell " + std::to_string(cell) + " on ring " + std::to_string(ring), true);
    return;
  }
  if (PartElement_Editor* e = CellOf(displays[static_cast<size_t>(ring)], cell)) e->ClickOnMe();
}

void CircleGenerator_Editor::Reflect(sf::Reflector& r) {
  r.Field("RingInputField", RingInputField);
  r.Field("RingParent", RingParent);
  // Read as a list of 36-character cell strings: ["0110…", "…"].
  r.Visit("RingList", sf::ScalarAccess{[this] {
                                         std::string t = "[";
                                         for (size_t i = 0; i < RingList.size(); ++i) {
                                           Parts ring;
                                           ring.partArray = RingList[i];
                                           t += (i ? ", \"" : "\"") + ring.CellsText() + "\"";
                                         }
                                         // An empty list reads as []. The writer below refuses
                                         // every text, so the list cannot be set from here.
                                         return t + "]";
                                       },
                                       [](std::string_view) { return false; }});
  r.Field("presetsDesignArray", presetsDesignArray);
  r.Field("LoadPatternInput", LoadPatternInput);
  r.Field("saveFolder", saveFolder);
  r.Field("lastSavedPath", lastSavedPath);
  r.Call("ClearAll", [this] { ClearAll(); });
  r.Call("ClearRings", [this] { ClearRings(); });
  r.Call("GenerateRings", [this] { GenerateRings(); });
  r.Call("LoadRing", [this] { LoadRing(); });
  r.Call("GenerateDesignPresets", [this] { GenerateDesignPresets(); });
  r.Call("ClickCell", [this](const sf::CallArgs& a) { ClickCell(a.Int(0), a.Int(1)); });
}

// ---- RotateInputData ----------------------------------------------------------

namespace {
// The value is replaced only by a number that was read; after a failure the row keeps its last
// good one.
bool ReadInto(const sf::InputField* field, int32_t* value) {
  int v = 0;
  if (!ReadInput(field, &v)) return false;
  *value = v;
  return true;
}
}  // namespace

bool RotateInputData::SetRingNumber() { return ReadInto(ringInput.get(), &ringNumber); }
bool RotateInputData::SetRotationType() { return ReadInto(rotationTypeInput.get(), &rotationType); }
bool RotateInputData::SetDuration() { return ReadInto(durationInput.get(), &duration); }

void RotateInputData::Reflect(sf::Reflector& r) {
  r.Field("ringNumber", ringNumber);
  r.Field("rotationType", rotationType);
  r.Field("duration", duration);
  r.Field("ringInput", ringInput);
  r.Field("rotationTypeInput", rotationTypeInput);
  r.Field("durationInput", durationInput);
  r.Call("SetRingNumber", [this] { SetRingNumber(); });
  r.Call("SetRotationType", [this] { SetRotationType(); });
  r.Call("SetDuration", [this] { SetDuration(); });
}

// ---- CircleRotatetor_Editor ---------------------------------------------------

void CircleRotatetor_Editor::Awake() {
  if (!instance) instance = this;
}

void CircleRotatetor_Editor::OnDestroy() {
  if (instance == this) instance = nullptr;
  // The working copy's node belongs to this tool, so it is destroyed here, in ClearAll and before
  // the next pattern is loaded.
  if (presetPattern) sf::Destroy(presetPattern->node());
}

void CircleRotatetor_Editor::ClearAll() {
  // The motions and their key go together, as RotationEditorLaneText compares both to decide
  // whether a preview still holds.
  previewMotions.clear();
  previewKey.clear();
  ClearRings();
  if (LoadPatternInput) LoadPatternInput->SetText("");
  ClearInputs();
  if (presetPattern) sf::Destroy(presetPattern->node());
  presetPattern = nullptr;
}

void CircleRotatetor_Editor::ClearRings() { ClearChildren(RingParent.get()); }

void CircleRotatetor_Editor::ClearInputs() {
  ClearChildren(RotateInputParent.get());
  InputList.clear();
}

void CircleRotatetor_Editor::LoadRing() {
  int k = 0;
  if (!ReadPatternIndex(LoadPatternInput.get(), presetsDesignArray, &k)) return;
  const PresetPattern& source = *presetsDesignArray[static_cast<size_t>(k)];
  if (static_cast<int>(source.RingList.size()) > kEditorMaxRings) {
    EditorStatus(TooManyRings(source), true);
    return;
  }
  // Reached only once the pattern has been accepted, so a refused number leaves the rings, the
  // rows and the working copy in place.
  ClearRings();
  ClearInputs();
  if (presetPattern) sf::Destroy(presetPattern->node());
  // The working copy: previews and typed values never reach the loaded pattern.
  PatternSpec copy{source.node()->name(), source.HitCounter, source.RingList};
  presetPattern = CreatePatternTemplate(copy)->GetComponent<PresetPattern>();
  // An old preview could otherwise pass for this pattern's: two patterns with as many rings and
  // the same tiers and durations give the same RowsKey, though their cells differ.
  previewMotions.clear();
  previewKey.clear();

  for (size_t i = 0; i < copy.RingList.size(); ++i) {
    const Parts& ring = copy.RingList[i];
    ShowCells(CreateRingDisplay(RingPrefab.get(), RingParent.get(), static_cast<int>(i)), ring.partArray);
    if (!RotateInputPrefab || !RotateInputParent) continue;
    sf::Node* row = sf::Instantiate(RotateInputPrefab.get(), RotateInputParent.get());
    row->SetName("RotateInput_" + std::to_string(i));
    // Rows stack downwards; the first at the parent's origin.
    row->SetLocalPosition({0, -static_cast<float>(i) * 120.0f, 0});
    row->SetLocalScale({1, 1, 1});
    RotateInputData* data = row->GetComponent<RotateInputData>();
    if (!data) continue;
    // The fields hold the values last read, while the input texts are what Rotate and RowsKey
    // read. Both are filled so that they agree from the start.
    data->ringNumber = static_cast<int32_t>(i);
    data->rotationType = ring.rotationType;
    data->duration = ring.rotationDuration;
    if (data->ringInput) data->ringInput->SetText(std::to_string(i));
    if (data->rotationTypeInput) data->rotationTypeInput->SetText(std::to_string(ring.rotationType));
    if (data->durationInput) data->durationInput->SetText(std::to_string(ring.rotationDuration));
    InputList.emplace_back(data);
  }
  EditorStatus(Message("EDITOR_MSG_LOADED", copy.name), false);
}

void CircleRotatetor_Editor::Rotate() {
  if (!presetPattern) {
    EditorStatus(LocalizationManager::Lookup("EDITOR_MSG_NOTHING"), true);
    return;
  }
  // Every row is read before anything moves: a bad entry changes nothing.
  for (const sf::Ref<RotateInputData>& row : InputList)
    if (row && (!row->SetRingNumber() || !row->SetRotationType() || !row->SetDuration())) return;
  // A separate pass, so that one duration out of range stops the preview before any ring has been
  // restarted.
  for (const sf::Ref<RotateInputData>& row : InputList) {
    if (row && (row->duration < 0 || row->duration > kEditorMaxDuration)) {
      EditorStatus(
          LocalizationManager::Lookup("EDITOR_DURATION") + ": 0 - " + std::to_string(kEditorMaxDuration),
          true);
      return;
    }
  }
  // Motion draws depend on the level: the preview draws them as on level 3
  // and on, where every tier's motions are drawn, and stores no level.
  std::vector<sf::Node*> displays = Displays(RingParent.get());
  previewMotions.clear();
  // Row, display and ring of the pattern are paired by position, and the loop ends with the
  // shortest of the three lists.
  for (size_t i = 0; i < InputList.size() && i < displays.size() && i < presetPattern->RingList.size(); ++i) {
    RotateInputData* row = InputList[i].get();
    if (!row) continue;
    // The earlier preview's tween and its pending first step both go before the new start, or two
    // motions would turn the same display.
    sf::DOTween::Kill(displays[i]);
    if (auto* spin = displays[i]->GetComponent<RotateRing_Editor>()) {
      spin->CancelInvoke();  // a first step still pending from an earlier preview
      spin->StartRotatationAtLevel(row->rotationType, row->duration, kEditorPreviewLevel);
      // Read after the start, which draws the motion. The lane figures then judge the very motion
      // on screen, not another draw of the same tier.
      previewMotions.push_back(spin->DrawnMotion());
    }
    // Here the typed values enter the working copy, and it is the working copy's rings that
    // SaveToPreset writes out.
    presetPattern->RingList[i].rotationType = row->rotationType;
    presetPattern->RingList[i].rotationDuration = row->duration;
  }
  // Notes the texts this preview was made from; any later edit of a tier or duration makes RowsKey
  // differ and the preview lapse.
  previewKey = RowsKey();
  EditorStatus("", false);
}

// Built from the raw texts, so a half-typed number changes it too. Rows of tier 2 with duration
// 450 and tier 0 with 300 give "2/450,0/300,".
std::string CircleRotatetor_Editor::RowsKey() const {
  std::string key;
  for (const sf::Ref<RotateInputData>& row : InputList) {
    if (!row) continue;
    key += (row->rotationTypeInput ? row->rotationTypeInput->text() : std::string()) + "/" +
           (row->durationInput ? row->durationInput->text() : std::string()) + ",";
  }
  return key;
}

void CircleRotatetor_Editor::SaveToPreset() {
  if (!presetPattern) {
    EditorStatus(LocalizationManager::Lookup("EDITOR_MSG_NOTHING"), true);
    return;
  }
  PatternSpec spec;
  spec.RingList = presetPattern->RingList;
  std::string text;
  bool warn = false;
  RotationEditorLaneText(*this, &text, &warn);
  SaveAndOffer(spec, saveFolder, &lastSavedPath, warn);
}

void CircleRotatetor_Editor::Reflect(sf::Reflector& r) {
  r.Field("LoadPatternInput", LoadPatternInput);
  r.Field("RingParent", RingParent);
  r.Field("presetsDesignArray", presetsDesignArray);
  r.Field("RotateInputParent", RotateInputParent);
  r.Field("InputList", InputList);
  r.Field("presetPattern", presetPattern);
  r.Field("saveFolder", saveFolder);
  r.Field("lastSavedPath", lastSavedPath);
  r.Field("previewKey", previewKey);
  r.Call("ClearAll", [this] { ClearAll(); });
  r.Call("ClearRings", [this] { ClearRings(); });
  r.Call("ClearInputs", [this] { ClearInputs(); });
  r.Call("LoadRing", [this] { LoadRing(); });
  r.Call("Rotate", [this] { Rotate(); });
  r.Call("SaveToPreset", [this] { SaveToPreset(); });
}

// ---- EditorLanePanel ----------------------------------------------------------

namespace {

std::string Pct(double f) {
  char b[24];
  std::snprintf(b, sizeof b, "%.1f %%", 100.0 * f);
  return b;
}

// Two decimals below ten seconds, one from there on: 3.42 s, 29.2 s.
std::string Secs(double s) {
  char b[24];
  std::snprintf(b, sizeof b, s < 10 ? "%.2f s" : "%.1f s", s);
  return b;
}

std::string L(std::string_view key) { return LocalizationManager::Lookup(key); }

std::string SpreadLine(const LaneSpread& s) {
  char total[32];
  std::snprintf(total, sizeof total, "%.0f", s.jointDraws);
  // When every combination was tried the total stands alone, such as 16; for a sample it reads
  // tried/total, such as 32/400.
  const std::string draws =
      s.tried == static_cast<int>(s.jointDraws) ? std::string(total) : std::to_string(s.tried) + "/" + total;
  std::string t = Message("EDITOR_LANE_SPREAD", draws) + ":";
  t += '\n';
  t += L("EDITOR_LANE_OPEN") + " " + L("EDITOR_LANE_MEAN") + " " + Pct(s.meanOpen) + " · " +
       L("EDITOR_LANE_WORST") + " " + Pct(s.worstOpen);
  return t;
}

// Two lines: the open share, then the stretches.
std::string FiguresLines(const LaneFigures& f) {
  std::string t = L("EDITOR_LANE_OPEN") + " " + Pct(f.openFraction);
  if (f.window <= 1) return t;  // nothing turns: no stretches to speak of
  t += '\n';
  t += L("EDITOR_LANE_CLOSED") + " " + Secs(f.longestClosedSeconds) + " · " + L("EDITOR_LANE_SHORTEST") +
       " " + Secs(f.shortestOpenSeconds);
  return t;
}

}  // namespace

// Gives two sets of figures for the cells: the rings standing still, then the spread over plain
// tier 0 motions at the default duration. Returns false with an empty text when there are no
// rings.
bool CellEditorLaneText(const std::vector<std::vector<int32_t>>& rings, std::string* text, bool* warn) {
  text->clear();
  *warn = false;
  if (rings.empty()) return false;
  const LaneShot shot = StandardLaneShot();
  std::vector<LaneRing> still;
  std::vector<LaneRingSpec> plain;
  for (size_t i = 0; i < rings.size(); ++i) {
    still.push_back(LaneRingFromCells(static_cast<int>(i), rings[i], {11, 0, 1}));
    // The spec reuses the triggers just built; the motion inside it does not count, since the
    // spread draws its own.
    plain.push_back({still.back(), 0, kEditorDefaultDuration});
  }
  LaneModel model(still, shot);
  const LaneFigures f = model.Figures();
  *warn = !f.clearable();
  if (*warn) {
    *text = L("EDITOR_LANE_NONE");
    *text += '\n';
  }
  *text += L("EDITOR_LANE_STILL") + ": " + L("EDITOR_LANE_OPEN") + " " + Pct(f.openFraction);
  // The spread is for information: *warn is already settled by the standing rings, and draws
  // without an open instant do not change it.
  const LaneSpread spread = SpreadOverDraws(plain, kEditorPreviewLevel, shot, EditorLanePanel::kSpreadDraws);
  *text += '\n';
  *text += L("EDITOR_LANE_PLAIN") + " (" + Secs(kEditorDefaultDuration / 100.0) + "):";
  *text += '\n';
  *text += L("EDITOR_LANE_OPEN") + " " + L("EDITOR_LANE_MEAN") + " " + Pct(spread.meanOpen) + " · " +
           L("EDITOR_LANE_WORST") + " " + Pct(spread.worstOpen);
  return true;
}

bool RotationEditorLaneText(const CircleRotatetor_Editor& editor, std::string* text, bool* warn) {
  text->clear();
  *warn = false;
  const PresetPattern* p = editor.presetPattern.get();
  if (!p || p->RingList.empty()) return false;
  const LaneShot shot = StandardLaneShot();
  // The rows as typed (a row that is not a number yet keeps the pattern's value).
  std::vector<LaneRingSpec> specs;
  for (size_t i = 0; i < p->RingList.size(); ++i) {
    int tier = p->RingList[i].rotationType, duration = p->RingList[i].rotationDuration;
    if (i < editor.InputList.size() && editor.InputList[i]) {
      const RotateInputData& row = *editor.InputList[i];
      int v = 0;
      // Uses ParseEditorInt, not ReadInput, so a half-typed entry raises no message while the
      // panel refreshes. A negative duration is passed over like a text that is no number.
      if (row.rotationTypeInput && ParseEditorInt(row.rotationTypeInput->text(), &v)) tier = v;
      if (row.durationInput && ParseEditorInt(row.durationInput->text(), &v) && v >= 0) duration = v;
    }
    specs.push_back({LaneRingFromCells(static_cast<int>(i), p->RingList[i].partArray, {}), tier, duration});
  }
  std::string preview = L("EDITOR_LANE_PREVIEW") + ": ";
  // The preview counts only while every ring has a recorded motion and the rows still read as they
  // did when it started. Changing a duration from 450 to 460 turns this line into a dash until the
  // next Rotate.
  const bool previewed =
      editor.previewMotions.size() == specs.size() && editor.previewKey == editor.RowsKey();
  if (previewed) {
    std::vector<LaneRing> rings;
    for (size_t i = 0; i < specs.size(); ++i) {
      // Copied rather than moved, because the spread below needs the same specs again.
      rings.push_back(specs[i].ring);
      rings.back().motion = editor.previewMotions[i];
    }
    LaneModel model(std::move(rings), shot);
    const LaneFigures f = model.Figures();
    if (!f.clearable()) *warn = true;
    preview += f.clearable() ? FiguresLines(f) : L("EDITOR_LANE_NONE");
  } else {
    preview += "–";
  }
  const LaneSpread spread = SpreadOverDraws(specs, kEditorPreviewLevel, shot, EditorLanePanel::kSpreadDraws);
  // Without the test for tried > 0, a spread that tried nothing would compare 0 with 0 and raise
  // the warning.
  const bool noDrawPasses = spread.tried > 0 && spread.unclearable == spread.tried;
  if (noDrawPasses) *warn = true;
  text->clear();
  // With a valid preview, the preview line gives the verdict itself, so the headline is added only
  // when there is none.
  if (noDrawPasses && !previewed) *text = L("EDITOR_LANE_NONE") + "\n";
  *text += preview;
  *text += '\n';
  *text += SpreadLine(spread);
  *text += '\n';
  *text += L("EDITOR_LANE_COMPOSER");
  return true;
}

void EditorLanePanel::Awake() {
  if (!instance) instance = this;
}

void EditorLanePanel::OnDestroy() {
  if (instance == this) instance = nullptr;
}

// Puts the state the figures are drawn from into one string, so a changed string means they are
// due again. The first letter tells the tools apart; two rings in the cell tool give "C|" and 36
// digits, twice over.
std::string EditorLanePanel::Key() const {
  const bool cells = CellsPanel && CellsPanel->activeSelf();
  if (cells) {
    const CircleGenerator_Editor* g = CircleGenerator_Editor::instance;
    std::string key = "C";
    if (g)
      for (const std::vector<int32_t>& ring : g->RingList) {
        key += '|';
        for (int32_t c : ring) key += c == 1 ? '1' : '0';
      }
    return key;
  }
  const CircleRotatetor_Editor* r = CircleRotatetor_Editor::instance;
  std::string key = "R";
  if (r && r->presetPattern) {
    // The id names the working copy itself, so loading another pattern changes the key even when
    // its rows read the same.
    key += std::to_string(r->presetPattern->id().index);
    key += '/';
    key += std::to_string(r->presetPattern->id().generation);
    key += '|';
    key += r->RowsKey();
    key += '|';
    // Pressing Rotate after an edit leaves the row texts alone but changes previewKey, and that
    // brings the new preview into the figures.
    key += r->previewKey;
  }
  return key;
}

void EditorLanePanel::Update() {
  const std::string key = Key();
  const double now = sf::Engine::Get().time.time;
  // Each change restarts the wait, so typing 450 quickly costs one calculation, not three. Going
  // back to the shown state before the wait is over costs none.
  if (key != pendingKey_) {
    pendingKey_ = key;
    pendingSince_ = now;
  }
  if (key != shownKey && now - pendingSince_ >= kSettleSeconds) Refresh();
}

void EditorLanePanel::Refresh() {
  // Setting both keys keeps the next Update from repeating the work. A direct call skips the wait.
  shownKey = Key();
  pendingKey_ = shownKey;
  std::string text;
  bool warn = false;
  const bool cells = CellsPanel && CellsPanel->activeSelf();
  if (cells) {
    if (CircleGenerator_Editor::instance)
      CellEditorLaneText(CircleGenerator_Editor::instance->RingList, &text, &warn);
  } else if (CircleRotatetor_Editor::instance) {
    RotationEditorLaneText(*CircleRotatetor_Editor::instance, &text, &warn);
  }
  // With no rings, or no tool to ask, the text is empty and the warning off, so the panel goes
  // blank instead of keeping old figures.
  noOpenInstant = warn;
  if (FiguresText) {
    FiguresText->text = text;
    FiguresText->color = warn ? sf::Color::FromBytes(214, 40, 60) : sf::Color::FromBytes(54, 56, 84);
  }
}

void EditorLanePanel::Reflect(sf::Reflector& r) {
  r.Field("FiguresText", FiguresText);
  r.Field("noOpenInstant", noOpenInstant);
  r.Field("shownKey", shownKey);
  r.Call("Refresh", [this] { Refresh(); });
}
