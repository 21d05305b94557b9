// The pattern editor as a designer uses it: the editor scene of the app, its
// buttons' operations and text inputs, files in a scratch folder, and the
// game's pattern loader reading what was saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/game_app.h"
#include "app/inspect.h"
#include "engine/content/json.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/store/prefs.h"
#include "engine/ui/button.h"
#include "engine/ui/ui_rect.h"
#include "flow/level_manager.h"
#include "services/prefs_keys.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"
#include "tower/pattern_editor.h"
#include "tower/pattern_file.h"
#include "tower/pattern_loader.h"
#include "tower/rotate_ring_editor.h"

namespace fs = std::filesystem;

namespace {

using sf::testing_support::ReadBytes;

// A scratch folder, removed afterwards.
struct ScratchDir {
  fs::path path;
  ScratchDir() {
    static int n = 0;
    // The process id keeps test processes running side by side apart, and the counter does the
    // same for several folders within one process.
    path = fs::temp_directory_path() /
           ("slabfall_editor_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
    // Clears leftovers of an earlier process with the same id. The folder itself is not created: a
    // test that plants files calls create_directories first, and the others rely on the editor
    // making it when it saves.
    fs::remove_all(path);
  }
  ~ScratchDir() { fs::remove_all(path); }
  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    // A folder nobody has created yet counts as empty; directory_iterator would throw on it.
    if (fs::is_directory(path))
      for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted to be comparable with a literal
    // list.
    std::sort(out.begin(), out.end());
    return out;
  }
};

// The editor scene as `slabfall --editor --fresh --editor-out DIR` builds it.
class Editor {
 public:
  explicit Editor(const fs::path& folder, int number = -1) {
    // The store and log are shared by the whole process, so each editor starts by replacing what
    // an earlier test left in them.
    sf::PlayerPrefs::SetStore(sf::MakeMemoryStore());
    sf::Log::Clear();
    slabfall::RunConfig c;
    c.editor = true;
    c.fresh = true;
    c.language = "English";
    c.clockSeedSet = true;
    c.editorOut = folder.string();
    app_ = std::make_unique<slabfall::GameApp>(c);
    app_->OpenStore();
    // Has to fall between OpenStore and Start: the store must be open to take the number, and the
    // scene must find it there when it starts. A negative number leaves the key unset, and the
    // first save is then numbered 0.
    if (number >= 0) SavedKeys::Number.Set(number);
    app_->Start();
    Step();
  }
  ~Editor() {
    // The app is destroyed while its own store is still installed; only then do an empty store and
    // log take over for the next test.
    app_.reset();
    sf::PlayerPrefs::SetStore(sf::MakeMemoryStore());
    sf::Log::Clear();
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) app_->Frame(1.0f / 120.0f);
  }
  CircleGenerator_Editor& cells() { return *CircleGenerator_Editor::instance; }
  CircleRotatetor_Editor& rotation() { return *CircleRotatetor_Editor::instance; }
  // Fills the field directly, without key input. The tests then call the operation that reads it,
  // such as GenerateRings or LoadRing.
  void Type(sf::InputField* field, const std::string& text) { field->SetText(text); }
  std::string Get(std::string_view path) {
    std::string out, error;
    EXPECT_TRUE(slabfall::GetPath(path, &out, &error)) << error;
    return out;
  }
  std::vector<sf::Node*> Displays(sf::Node* parent) {
    std::vector<sf::Node*> out;
    // Nodes queued for destruction are still among the children, so after a reload the old rings
    // would be counted beside the new ones. Inactive children are not on show and are left out
    // too.
    for (const auto& c : parent->children())
      if (!c->destroyQueued() && c->activeSelf()) out.push_back(c.get());
    return out;
  }
  bool Press(std::string_view button) {
    sf::Node* n = app_->engine().FindNode(button);
    auto* b = n ? n->GetComponent<sf::Button>() : nullptr;
    // A missing node, a node without a button and a click that is not accepted all come back as
    // false.
    return b && b->Click();
  }
  // The index of the last pattern offered for loading (the newest save).
  int LastIndex() { return static_cast<int>(cells().presetsDesignArray.size()) - 1; }

 private:
  std::unique_ptr<slabfall::GameApp> app_;
};

// Goes through Parts so that the editor's raw cell vectors and the patterns' own rings are
// compared in the same text form, one '0' or '1' per cell.
std::string Cells(const std::vector<int32_t>& cells) {
  Parts p;
  p.partArray = cells;
  return p.CellsText();
}

}  // namespace

TEST(PatternEditor, NewRingsAreOpenScaledOutwardsAndClicksSetCells) {
  ScratchDir dir;
  Editor ed(dir.path);
  ed.Type(ed.cells().RingInputField.get(), "3");
  ed.cells().GenerateRings();
  std::vector<sf::Node*> rings = ed.Displays(ed.cells().RingParent.get());
  ASSERT_EQ(rings.size(), 3u);
  for (int b = 0; b < 3; ++b) {
    EXPECT_EQ(rings[static_cast<size_t>(b)]->name(), std::to_string(b));
    // Each ring is drawn 0.2 larger than the one inside it, so the three scales are 1.0, 1.2 and
    // 1.4.
    EXPECT_FLOAT_EQ(rings[static_cast<size_t>(b)]->localScale().x, 1.0f + 0.2f * static_cast<float>(b));
    EXPECT_EQ(Cells(ed.cells().RingList[static_cast<size_t>(b)]), std::string(36, '0'));
  }
  ed.cells().ClickCell(1, 5);
  // A click toggles: the first closes the open cell and the second opens it again.
  EXPECT_EQ(ed.cells().RingList[1][5], 1);
  ed.cells().ClickCell(1, 5);
  EXPECT_EQ(ed.cells().RingList[1][5], 0);
  // The cell's own button does the same.
  auto* button = rings[1]->children()[5]->children()[0]->GetComponent<sf::Button>();
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->Click());
  EXPECT_EQ(ed.cells().RingList[1][5], 1);
  // Driver paths print the rings as a list of cell strings. Cell 5 counts from 0, so it is the
  // sixth character of the second string.
  EXPECT_EQ(ed.Get("CircleGenerator_Editor.RingList"),
            "[\"000000000000000000000000000000000000\", \"000001000000000000000000000000000000\", "
            "\"000000000000000000000000000000000000\"]");
  // And a tap on it on screen.
  ed.Step(1);
  const sf::Vector2 at = rings[2]->children()[9]->GetComponent<sf::UIRect>()->ScreenCenter();
  // ClickCell and Click above bypass the pointer. Here press and release are queued with frames
  // between them, so hit testing and the button's press handling take part as well.
  sf::Input::Queue({sf::PointerInput::Kind::Down, 0, at});
  ed.Step(2);
  sf::Input::Queue({sf::PointerInput::Kind::Up, 0, at});
  ed.Step(2);
  // Ring 2 has not been touched before, so a 1 here can only come from the tap.
  EXPECT_EQ(ed.cells().RingList[2][9], 1) << "tap at (" << at.x << ", " << at.y << ")";
  // The cell reads its ring and cell number from the display's names.
  auto* cell = rings[2]->children()[7]->children()[0]->GetComponent<PartElement_Editor>();
  EXPECT_EQ(cell->myParentNumber, 2);
  EXPECT_EQ(cell->myNumber, 7);
}

TEST(PatternEditor, BadNumbersShowAMessageAndKeepTheRings) {
  ScratchDir dir;
  Editor ed(dir.path);
  ed.Type(ed.cells().RingInputField.get(), "2");
  ed.cells().GenerateRings();
  // One solid cell in each ring makes the snapshot differ from freshly generated rings, so a bad
  // number that rebuilt them as blanks would show up.
  ed.cells().ClickCell(0, 3);
  ed.cells().ClickCell(1, 30);
  const std::string before = ed.Get("CircleGenerator_Editor.RingList");
  struct Case {
    const char* text;
    bool ringCount;  // typed as the ring count, else as the pattern number
    const char* message;
  };
  // The whole text has to be a number, so "2x" is refused and not read as 2. "99999999999" is too
  // big for 32 bits but still a number, and gets the range message. The upper pattern limit is
  // left out of the expected text because it depends on how many patterns are on offer.
  const Case cases[] = {
      {"", true, "Not a whole number"},       {"abc", true, "Not a whole number"},
      {"2x", true, "Not a whole number"},     {"0", true, "Rings: 1 to 5"},
      {"6", true, "Rings: 1 to 5"},           {"-3", true, "Rings: 1 to 5"},
      {"99999999999", true, "Rings: 1 to 5"}, {"-1", false, "Pattern: 0 to "},
      {"100000", false, "Pattern: 0 to "},    {"one", false, "Not a whole number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ringCount ? "rings " : "pattern ") + "'" + c.text + "'");
    if (c.ringCount) {
      ed.Type(ed.cells().RingInputField.get(), c.text);
      ed.cells().GenerateRings();
    } else {
      ed.Type(ed.cells().LoadPatternInput.get(), c.text);
      ed.cells().LoadRing();
    }
    EXPECT_NE(EditorStatusText().find(c.message), std::string::npos) << EditorStatusText();
    // The refusal must come before the old rings are dropped, so both the cell data and the
    // displays are compared.
    EXPECT_EQ(ed.Get("CircleGenerator_Editor.RingList"), before);
    EXPECT_EQ(ed.Displays(ed.cells().RingParent.get()).size(), 2u);
  }
  // The rotation editor's pattern number is checked the same way.
  ed.Type(ed.rotation().LoadPatternInput.get(), "-7");
  ed.rotation().LoadRing();
  EXPECT_NE(EditorStatusText().find("Pattern: 0 to "), std::string::npos);
  // No load has succeeded in the rotation editor, so it still holds no pattern.
  EXPECT_FALSE(ed.rotation().presetPattern);
}

TEST(PatternEditor, LoadingEditsACopyAndOneClickOpensASolidCell) {
  ScratchDir dir;
  Editor ed(dir.path);
  // Refers to the offered pattern itself and not to a copy, so the later checks on it would notice
  // an edit that leaked through.
  const PresetPattern& source = *ed.cells().presetsDesignArray[0];
  const std::string authored = source.RingList[0].CellsText();
  // Should the ring have no solid cell, find returns npos, which the cast turns into -1, and the
  // assertion below stops the test before the index is used.
  const int solid = static_cast<int>(authored.find('1'));
  ASSERT_GE(solid, 0);
  ed.Type(ed.cells().LoadPatternInput.get(), "0");
  ed.cells().LoadRing();
  ed.Type(ed.cells().LoadPatternInput.get(), "0");
  ed.cells().LoadRing();  // loading again replaces the displays, it does not add to them
  EXPECT_EQ(ed.Displays(ed.cells().RingParent.get()).size(), source.RingList.size());
  EXPECT_EQ(Cells(ed.cells().RingList[0]), authored);
  ed.cells().ClickCell(0, solid);
  EXPECT_EQ(ed.cells().RingList[0][static_cast<size_t>(solid)], 0) << "one click opens a loaded solid cell";
  EXPECT_EQ(source.RingList[0].CellsText(), authored) << "the loaded pattern itself is untouched";

  ed.Type(ed.rotation().LoadPatternInput.get(), "0");
  ed.rotation().LoadRing();
  ASSERT_EQ(ed.rotation().InputList.size(), source.RingList.size());
  ed.Type(ed.rotation().InputList[0]->rotationTypeInput.get(), "4");
  ed.Type(ed.rotation().InputList[0]->durationInput.get(), "250");
  // Rotate is what carries the typed rows over into the editor's working pattern; typing alone
  // changes only the fields.
  ed.rotation().Rotate();
  EXPECT_EQ(ed.rotation().presetPattern->RingList[0].rotationType, 4);
  EXPECT_EQ(source.RingList[0].rotationType, 0);
  // The authored duration is not spelled out here, so the check only says that the typed 250 did
  // not reach it.
  EXPECT_NE(source.RingList[0].rotationDuration, 250);
}

TEST(PatternEditor, SavesAreNamedByRingCountAndNeverCollide) {
  ScratchDir dir;
  fs::create_directories(dir.path);
  // Planted before the editor opens, on the number that will come up second. It is not JSON
  // either, so the editor also has to start with an unreadable file in its save folder.
  std::ofstream(dir.path / "Double_8.json") << "a designer's own file";
  Editor ed(dir.path, 7);
  // Makes one pattern of the given ring count with a single solid cell, saves it and returns the
  // bare file name the editor chose.
  auto save = [&](const char* rings) {
    ed.Type(ed.cells().RingInputField.get(), rings);
    ed.cells().GenerateRings();
    ed.cells().ClickCell(0, 0);
    ed.cells().GenerateDesignPresets();
    return fs::path(ed.cells().lastSavedPath).filename().string();
  };
  EXPECT_EQ(save("2"), "Double_7.json");
  // The stored number is the next one to try: 7 has just been used, so it stands at 8.
  EXPECT_EQ(SavedKeys::Number.Get(), 8);
  // 8 is taken by the planted file, so the save moves on to 9 and the counter continues from
  // there; the following saves get 10, 11 and 12.
  EXPECT_EQ(save("2"), "Double_9.json") << "Double_8.json exists and is kept";
  EXPECT_EQ(save("1"), "Single_10.json");
  EXPECT_EQ(save("3"), "Tripple_11.json");
  // Four rings share the prefix of one ring and have no underscore before the number. The name is
  // matched exactly, so a tidier spelling would fail here.
  EXPECT_EQ(save("4"), "Single12.json");
  EXPECT_EQ(SavedKeys::Number.Get(), 13);
  EXPECT_EQ(ReadBytes(dir.path / "Double_8.json"), "a designer's own file");
  // Sorting is by byte value, and '1' comes before '_', which puts Single12.json ahead of
  // Single_10.json.
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"Double_7.json", "Double_8.json", "Double_9.json",
                                                   "Single12.json", "Single_10.json", "Tripple_11.json"}));
}

// A pattern no ball can pass is warned about, on the panel and when saved,
// and saved all the same: a closed ring is content.
TEST(PatternEditor, PatternsWithNoOpenInstantAreSavedWithAWarning) {
  ScratchDir dir;
  Editor ed(dir.path);
  ASSERT_NE(EditorLanePanel::instance, nullptr);
  ed.Type(ed.cells().RingInputField.get(), "1");
  ed.cells().GenerateRings();
  // Refresh works the figures out at once, without waiting for the cells to settle.
  EditorLanePanel::instance->Refresh();
  EXPECT_FALSE(EditorLanePanel::instance->noOpenInstant);
  // New rings are open, so one click on each of the 36 cells closes the whole ring.
  for (int k = 0; k < 36; ++k) ed.cells().ClickCell(0, k);  // closed
  // A third of a second of frames and no call to Refresh, so this checks that the panel updates by
  // itself.
  ed.Step(40);  // the panel works the figures out once the cells settle
  EXPECT_TRUE(EditorLanePanel::instance->noOpenInstant);
  EXPECT_NE(EditorLanePanel::instance->FiguresText->text.find("No open instant"), std::string::npos)
      << EditorLanePanel::instance->FiguresText->text;
  ed.cells().GenerateDesignPresets();
  EXPECT_NE(EditorStatusText().find("Saved"), std::string::npos) << EditorStatusText();
  // Both texts must be in the same status message: the warning goes with the save and does not
  // replace it.
  EXPECT_NE(EditorStatusText().find("No open instant"), std::string::npos) << EditorStatusText();
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"Single_0.json"}));
  std::vector<PatternSpec> specs;
  std::string error;
  ASSERT_TRUE(LoadPatternFile((dir.path / "Single_0.json").string(), &specs, &error)) << error;
  EXPECT_EQ(specs[0].RingList[0].CellsText(), std::string(36, '1'));
  EXPECT_EQ(specs[0].RingList[0].rotationType, 0) << "saved standing still";
  EXPECT_EQ(specs[0].RingList[0].rotationDuration, 0);
  // Opened where the cannon's lane crosses the still ring (cells 25 to 28
  // face the first base's cannon): the warning goes.
  for (int k = 24; k <= 28; ++k) ed.cells().ClickCell(0, k);
  EditorLanePanel::instance->Refresh();
  ed.cells().GenerateDesignPresets();
  // Judged by the message of this second save, which is written after the lane has been opened.
  EXPECT_EQ(EditorStatusText().find("No open instant"), std::string::npos) << EditorStatusText();
}

// The refusal of the shipped folder, tried on a copy of the content so that
// a guard that fails cannot write into the tree.
TEST(PatternEditor, ShippedFoldersAreRefused) {
  ScratchDir copy;
  // Must run before the root is switched, while ContentRoot still names the real content.
  fs::copy(sf::ContentRoot(), copy.path, fs::copy_options::recursive);
  sf::SetContentRoot(copy.path.string());
  const std::string easyBefore = ReadBytes(PatternFilePath("easy"));
  // Every entry below the copy is counted, so a file written under an unexpected name or in
  // another subfolder is noticed at the end.
  const size_t filesBefore = std::distance(fs::recursive_directory_iterator(copy.path), {});
  // Three ways into the shipped tree: the pattern folder itself, the root above it and a subfolder
  // that does not exist yet. The paths are formed after the switch of root, so they lie inside the
  // copy.
  for (const std::string& shipped :
       {sf::ContentPath("patterns"), sf::ContentRoot(), sf::ContentPath("patterns/x")}) {
    SCOPED_TRACE(shipped);
    Editor ed(shipped);
    // A loaded pattern gives the save something to write, so what stops it is the folder and not
    // an empty editor.
    ed.Type(ed.cells().LoadPatternInput.get(), "0");
    ed.cells().LoadRing();
    ed.cells().GenerateDesignPresets();
    EXPECT_NE(EditorStatusText().find("shipped content"), std::string::npos) << EditorStatusText();
    // The name that the first save of a one-ring pattern gets when the store holds no number.
    EXPECT_FALSE(fs::exists(sf::ContentPath("patterns/Single_0.json")));
    // A refused save must not leave the folder behind either.
    EXPECT_FALSE(fs::exists(sf::ContentPath("patterns/x")));
    EXPECT_EQ(ReadBytes(PatternFilePath("easy")), easyBefore);
  }
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::recursive_directory_iterator(copy.path), {})), filesBefore);
  // The content root is process-wide and the copy is deleted when the test ends, so later tests
  // would look in a folder that is gone. The checks above are all EXPECT for this reason: an
  // ASSERT would return before this line.
  sf::SetContentRoot("");
}

TEST(PatternEditor, RotationPreviewTurnsTheRingsAndTheSavedFileReloadsEqual) {
  ScratchDir dir;
  std::string savedPath;
  std::vector<std::string> cells;
  {
    // The block closes this editor before the next one opens. Both reach their components through
    // static instances and share the process-wide store, so two sessions must not overlap.
    Editor ed(dir.path);
    ed.Type(ed.cells().RingInputField.get(), "2");
    ed.cells().GenerateRings();
    for (int k : {0, 1, 2, 3}) ed.cells().ClickCell(0, k);
    for (int k : {10, 11, 12}) ed.cells().ClickCell(1, k);
    ed.cells().GenerateDesignPresets();
    ASSERT_TRUE(ed.Press("RotationTabBtn"));
    // The save just made is added to the end of the offered patterns without a restart, so the
    // last index loads it.
    ed.Type(ed.rotation().LoadPatternInput.get(), std::to_string(ed.LastIndex()));
    ed.rotation().LoadRing();
    ASSERT_EQ(ed.rotation().InputList.size(), 2u);
    EXPECT_EQ(ed.rotation().InputList[1]->durationInput->text(), "0")
        << "the cell editor saves standing rings";

    // A bad duration stops everything before anything turns.
    ed.Type(ed.rotation().InputList[1]->durationInput.get(), "fast");
    // Only the second row is bad, yet Rotate has to refuse the pattern as a whole.
    ed.rotation().Rotate();
    EXPECT_NE(EditorStatusText().find("Not a whole number"), std::string::npos);
    ed.Type(ed.rotation().InputList[1]->durationInput.get(), "-1");
    ed.rotation().Rotate();
    EXPECT_NE(EditorStatusText().find("Duration"), std::string::npos);
    EXPECT_EQ(ed.rotation().presetPattern->RingList[0].rotationType, 0);

    ed.Type(ed.rotation().InputList[0]->rotationTypeInput.get(), "2");
    ed.Type(ed.rotation().InputList[0]->durationInput.get(), "300");
    ed.Type(ed.rotation().InputList[1]->rotationTypeInput.get(), "3");
    ed.Type(ed.rotation().InputList[1]->durationInput.get(), "500");
    ed.rotation().Rotate();
    EXPECT_EQ(ed.rotation().presetPattern->RingList[0].rotationType, 2);
    EXPECT_EQ(ed.rotation().presetPattern->RingList[0].rotationDuration, 300);
    std::vector<sf::Node*> rings = ed.Displays(ed.rotation().RingParent.get());
    ASSERT_EQ(rings.size(), 2u);
    // Tier 2 draws from the medium table of motions.
    const int type = rings[0]->GetComponent<RotateRing_Editor>()->myRotationType;
    std::vector<int32_t> medium;
    // The tier table holds indices into kRingMotions while the ring records a motion type, so the
    // indices are translated before the two are compared.
    for (int32_t i : RingTierTable(2)) medium.push_back(kRingMotions[static_cast<size_t>(i)].type);
    EXPECT_NE(std::find(medium.begin(), medium.end(), type), medium.end()) << type;
    // Taken before any frame has run, as the reference for the cell's movement.
    const sf::Vector3 cell0 = rings[0]->children()[0]->localPosition();
    // 90 frames are 0.75 s, enough for the motion to show.
    ed.Step(90);
    EXPECT_NE(rings[0]->localEulerAngles().y, 0.0f) << "the preview turns the ring";
    EXPECT_NE(rings[0]->children()[0]->localPosition().x, cell0.x) << "and its cells follow on screen";

    ed.rotation().SaveToPreset();
    savedPath = ed.rotation().lastSavedPath;
    // The cell editor's save took number 0. Saving the motions takes the next number and writes a
    // new file, and does not overwrite the first.
    EXPECT_EQ(fs::path(savedPath).filename().string(), "Double_1.json");
  }
  // The game's loader reads it back with the same cells and motions.
  std::vector<PatternSpec> specs;
  std::string error;
  ASSERT_TRUE(LoadPatternFile(savedPath, &specs, &error)) << error;
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_EQ(specs[0].name, "Double_1");
  ASSERT_EQ(specs[0].RingList.size(), 2u);
  EXPECT_EQ(specs[0].RingList[0].CellsText(), "111100000000000000000000000000000000");
  EXPECT_EQ(specs[0].RingList[1].CellsText(), "000000000011100000000000000000000000");
  EXPECT_EQ(specs[0].RingList[0].rotationType, 2);
  EXPECT_EQ(specs[0].RingList[0].rotationDuration, 300);
  EXPECT_EQ(specs[0].RingList[1].rotationType, 3);
  EXPECT_EQ(specs[0].RingList[1].rotationDuration, 500);

  // A new editor session offers both saves for loading, the same cells shown.
  Editor again(dir.path);
  // The new session starts with an empty store, so the pattern can only have come from the folder.
  // The higher number is listed last, which is why LastIndex picks Double_1.
  ASSERT_EQ(again.cells().presetsDesignArray.back()->node()->name(), "Double_1");
  again.Type(again.cells().LoadPatternInput.get(), std::to_string(again.LastIndex()));
  again.cells().LoadRing();
  EXPECT_EQ(again.Get("CircleGenerator_Editor.RingList"),
            "[\"111100000000000000000000000000000000\", \"000000000011100000000000000000000000\"]");
}

TEST(PatternFiles, TheWriterReproducesTheShippedTierFilesByteForByte) {
  for (const char* tier : {"easy", "medium", "hard", "expert"}) {
    SCOPED_TRACE(tier);
    std::vector<PatternSpec> specs;
    std::string error;
    ASSERT_TRUE(LoadPatternFile(PatternFilePath(tier), &specs, &error)) << error;
    // Compares raw bytes, so key order, spacing and line ends count along with the values. A
    // change to the writer's layout fails here even if the file still loads the same.
    EXPECT_EQ(PatternFileText(specs), ReadBytes(PatternFilePath(tier)));
  }
}

TEST(PatternFiles, ReferencesPickANamedPatternOrSayWhatIsWrong) {
  PatternSpec p;
  std::string error;
  const std::string easy = PatternFilePath("easy");
  // Without a '#' the reference means the first pattern in the file.
  ASSERT_TRUE(LoadPatternReference(easy, &p, &error)) << error;
  EXPECT_EQ(p.name, "Single_1");
  ASSERT_TRUE(LoadPatternReference(easy + "#Single_3", &p, &error)) << error;
  EXPECT_EQ(p.name, "Single_3");
  EXPECT_FALSE(LoadPatternReference(easy + "#Nope", &p, &error));
  EXPECT_NE(error.find("no pattern named \"Nope\""), std::string::npos) << error;
  EXPECT_FALSE(LoadPatternReference("/nonexistent/x.json", &p, &error));
  EXPECT_NE(error.find("/nonexistent/x.json"), std::string::npos) << error;

  // Names and file names with '#', a bad entry beside the wanted one, a
  // folder, a name of stray bytes.
  ScratchDir dir;
  fs::create_directories(dir.path);
  const std::string ring =
      R"({"partArray": "111111000000111111000000000000000000", "rotationType": 1, "rotationDuration": 600})";
  // The '#' in the file name is deliberate: it makes the separator between file and pattern name
  // ambiguous.
  const std::string file = (dir.path / "my#set.json").string();
  // "Broken" has a ring of one cell where 36 are needed, so it is left out while its two
  // neighbours load.
  std::ofstream(file) << R"({"patterns": [{"name": "Broken", "RingList": [{"partArray": "1"}]},
      {"name": "A#B", "RingList": [)" +
                             ring + R"(]}, {"name": "C", "RingList": [)" + ring + "]}]}";
  std::string warnings;
  // Of the three '#' here only the second separates. Splitting at the first would look for a file
  // "my", and splitting at the last for a pattern "B".
  ASSERT_TRUE(LoadPatternReference(file + "#A#B", &p, &error, &warnings)) << error;
  EXPECT_EQ(p.name, "A#B");
  EXPECT_NE(warnings.find("(pattern \"Broken\")"), std::string::npos) << warnings;
  ASSERT_TRUE(LoadPatternReference(file, &p, &error)) << error;
  EXPECT_EQ(p.name, "A#B") << "the first pattern read";
  ASSERT_TRUE(LoadPatternReference(file + "#C", &p, &error)) << error;
  // The entry is in the file but was left out when it was read, and the message has to say so; a
  // plain "no such pattern" would send the reader looking for a typing error.
  EXPECT_FALSE(LoadPatternReference(file + "#Broken", &p, &error));
  EXPECT_NE(error.find("no pattern named \"Broken\" among the patterns read; left out:"), std::string::npos)
      << error;
  EXPECT_FALSE(LoadPatternReference(dir.path.string(), &p, &error));
  EXPECT_NE(error.find("is a folder, not a file"), std::string::npos) << error;
  EXPECT_EQ(error.find("invalid JSON"), std::string::npos) << error;
  // The bytes ff and fe never occur in UTF-8, so the message must show them as escapes to remain
  // valid text.
  EXPECT_FALSE(LoadPatternReference(file + "#N\xff\xfe", &p, &error));
  // MessageText returning the error unchanged shows that nothing in it still needed cleaning up.
  EXPECT_EQ(sf::MessageText(error), error) << "valid UTF-8";
  EXPECT_NE(error.find("N\\xff\\xfe"), std::string::npos) << error;
}

// Past level 30 a level has up to four sub-levels from every tier (and the
// composer's fallbacks): each of them is the played pattern, cell for cell.
TEST(PatternFiles, PlayedPatternIsUsedByEverySubLevel) {
  PatternSpec played;
  std::string error;
  const std::string reference = PatternFilePath("hard") + "#Double_201";
  ASSERT_TRUE(LoadPatternReference(reference, &played, &error)) << error;
  for (int level : {1, 35, 60}) {
    SCOPED_TRACE(level);
    TestGame game;
    // After the constructor, which replaces the store, and before Start, which builds the game
    // from it.
    SavedKeys::CurrentLevel.Set(level);
    game.Start();
    // The order matters: Start has built the scene, but InitiateGame runs 0.1 s later, so the
    // pattern is in place before the wait below lets the level choose its sub-levels.
    ASSERT_TRUE(slabfall::UsePatternForEveryTier(reference, &error)) << error;
    game.Wait(0.2);
    ASSERT_NE(LevelManager::instance, nullptr);
    const auto& selected = LevelManager::instance->SelectedPatterns;
    ASSERT_EQ(static_cast<int>(selected.size()), LevelManager::instance->subLevelCount);
    if (level > 30) {
      // Guards the loop below, which skips sub-level 0: with a single entry it would compare no
      // cells at all.
      EXPECT_GE(selected.size(), 2u);
    }
    for (size_t i = 0; i < selected.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(selected[i]);
      // rfind from position 0 is a starts-with test, so the node may carry a suffix after the
      // pattern's name.
      EXPECT_EQ(selected[i]->node()->name().rfind("Double_201", 0), 0u) << selected[i]->node()->name();
      ASSERT_EQ(selected[i]->RingList.size(), played.RingList.size());
      // Sub-level 0's cells are built into rings (and consumed) already.
      if (i == 0) continue;
      for (size_t r = 0; r < played.RingList.size(); ++r)
        EXPECT_EQ(selected[i]->RingList[r].CellsText(), played.RingList[r].CellsText());
    }
  }
}

// The save folder's files are offered in the order of their numbers; a bad
// entry costs only itself; a pattern of more rings than the editor shows is
// refused by name.
TEST(PatternEditor, SavedFilesLoadInNumberOrderAndBadEntriesCostOnlyThemselves) {
  ScratchDir dir;
  fs::create_directories(dir.path);
  const std::string ring =
      R"({"partArray": "111111000000111111000000000000000000", "rotationType": 1, "rotationDuration": 600})";
  auto write = [&](const std::string& file, const std::string& patterns) {
    std::ofstream(dir.path / file) << R"({"patterns": [)" + patterns + "]}";
  };
  auto pattern = [&](const std::string& name, int rings) {
    std::string list;
    for (int i = 0; i < rings; ++i) list += (i ? "," : "") + ring;
    return R"({"name": ")" + name + R"(", "RingList": [)" + list + "]}";
  };
  // As text these would sort 10, 100, 9; by number they are 9, 10, 100.
  write("Single_10.json", pattern("Single_10", 1));
  write("Single_9.json", pattern("Single_9", 1));
  write("Single_100.json", pattern("Single_100", 1));
  // File number 2 comes before the others, and its patterns keep their order within the file.
  // "Bad" has one cell and is dropped, while "Six" is well formed and is offered although it has
  // more rings than the editor takes.
  write("Mixed_2.json",
        pattern("Good", 2) + R"(, {"name": "Bad", "RingList": [{"partArray": "1"}]}, )" + pattern("Six", 6));
  Editor ed(dir.path);
  std::vector<std::string> names;
  for (const auto& p : ed.cells().presetsDesignArray) names.push_back(p->node()->name());
  ASSERT_GE(names.size(), 5u);
  // Shipped patterns are listed first and their count may change, so only the five at the end are
  // compared.
  const std::vector<std::string> saved(names.end() - 5, names.end());
  EXPECT_EQ(saved, (std::vector<std::string>{"Good", "Six", "Single_9", "Single_10", "Single_100"}));
  // The tail is Good, Six, Single_9, Single_10, Single_100, so "Six" is the fourth from the end.
  ed.Type(ed.cells().LoadPatternInput.get(), std::to_string(names.size() - 4));  // Six
  ed.cells().LoadRing();
  EXPECT_NE(EditorStatusText().find("Six (6)"), std::string::npos) << EditorStatusText();
  ed.Type(ed.rotation().LoadPatternInput.get(), std::to_string(names.size() - 4));
  ed.rotation().LoadRing();
  EXPECT_NE(EditorStatusText().find("Six (6)"), std::string::npos) << EditorStatusText();
  // The refused pattern must not be left half loaded.
  EXPECT_FALSE(ed.rotation().presetPattern);
}

// The preview draws as on level 3: a tier-4 ring never turns plainly, and
// nothing is written to the store to get there.
TEST(PatternEditor, ATierFourPreviewIsNeverThePlainTurnAndStoresNoLevel) {
  ScratchDir dir;
  Editor ed(dir.path);
  ed.Type(ed.rotation().LoadPatternInput.get(), "20");
  ed.rotation().LoadRing();
  ASSERT_FALSE(ed.rotation().InputList.empty());
  // Motions are drawn at random, so the types are collected over 40 rounds and checked as a set.
  std::set<int> types;
  for (int i = 0; i < 40; ++i) {
    // Each row is set to tier 4 again before every round, so no ring draws from another tier's
    // table.
    for (const auto& row : ed.rotation().InputList) ed.Type(row->rotationTypeInput.get(), "4");
    ed.rotation().Rotate();
    for (const RingMotionChoice& m : ed.rotation().previewMotions) types.insert(m.type);
  }
  // Type 11 is the plain turn at constant speed.
  EXPECT_EQ(types.count(11), 0u);
  EXPECT_GE(types.size(), 6u) << "the expert table's motions, not one";
  // HasKey is used because reading the value could return a default and hide whether anything was
  // stored.
  EXPECT_FALSE(sf::PlayerPrefs::HasKey("CurrentLevel"));
}
