// Language tables: which table a device language gets, how tables load and
// fail, lookups, the text widget component, and the shipped tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/content/json.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/render/font.h"
#include "engine/render/utf8.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_module.h"
#include "services/get_system_language.h"
#include "services/localization_manager.h"
#include "services/localized_text.h"
#include "tests/support/test_game.h"

namespace {

namespace fs = std::filesystem;

// The tables every language ships and the keys the game's code and screens ask for.
const std::vector<std::string> kLanguages = {
    "English",    "French",  "German",  "Italian",           "Japanese",
    "Portuguese", "Russian", "Spanish", "ChineseSimplified", "ChineseTraditional"};
// Kept by hand: a key that new code or a new screen asks for is checked only once it is added
// here. The list is looked up in the English table alone; the other languages are covered because
// their key sets must equal the English one.
const std::vector<std::string> kKeysShown = {"PLAY",
                                             "LEVEL",
                                             "BOSS",
                                             "NEARMISS",
                                             "USE",
                                             "BEST",
                                             "LEVELCLEARED",
                                             "SCORE",
                                             "NEXT",
                                             "MENU",
                                             "LEADERBOARD",
                                             "RATE",
                                             "CONTINUE",
                                             "FREE",
                                             "NOTHANKS",
                                             "OR",
                                             "NAME_DefaultSkin",
                                             "NAME_Cat"};

// A fresh engine and a content root of hand-written tables.
class LocalisationTest : public ::testing::Test {
 protected:
  // The process id in the directory name keeps test processes running at the same time from
  // writing over each other's tables. The content root then points there, so loads in these tests
  // see only what Write() put in place.
  void SetUp() override {
    sf::Log::Clear();
    dir_ = fs::temp_directory_path() / ("slabfall_l10n_" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "Localization");
    sf::SetContentRoot(dir_.string());
  }
  // The scene goes first, while its content root and files still exist. The root is moved off the
  // temporary directory before that is deleted, because it is shared by the whole process and
  // later tests read the packaged tables through it.
  void TearDown() override {
    engine_.ClearScene();
    sf::SetContentRoot("");
    fs::remove_all(dir_);
    sf::Log::Clear();
  }
  // The stream is a temporary that closes at the end of the statement, so a load on the next line
  // finds the whole text. Writing the same table again replaces it. The name is given without its
  // extension, as LoadLocalizedText() takes it.
  void Write(const std::string& table, const std::string& text) {
    std::ofstream(dir_ / "Localization" / (table + ".json")) << text;
  }
  // The component sits on a scene node, so the returned pointer must not be used after
  // ClearScene().
  LocalizationManager* Manager() {
    return sf::Node::Create("LocalizationManager")->AddComponent<LocalizationManager>();
  }
  // Searches every line since the last Log::Clear(), so a test that needs one particular message
  // has to clear the log first.
  bool LogHas(const std::string& part) {
    for (const std::string& line : sf::Log::Lines())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  // As a member the engine exists before SetUp() and outlives TearDown(), which still needs it to
  // clear the scene.
  sf::Engine engine_;
  fs::path dir_;
};

TEST(GetSystemLanguage, TableForEveryDeviceLanguage) {
  struct Case {
    const char* language;
    const char* table;
  };
  // Case, spaces and brackets in the device's name do not matter: "russian" and "Chinese
  // (Traditional)" both find their tables. A language without a table of its own, or an empty
  // name, gets English.
  const Case cases[] = {
      {"French", "Localization_French"},
      {"German", "Localization_German"},
      {"Italian", "Localization_Italian"},
      {"Japanese", "Localization_Japanese"},
      {"Portuguese", "Localization_Portuguese"},
      {"Russian", "Localization_Russian"},
      {"Spanish", "Localization_Spanish"},
      {"ChineseSimplified", "Localization_ChineseSimplified"},
      {"Chinese (Traditional)", "Localization_ChineseTraditional"},
      {"russian", "Localization_Russian"},
      {"English", "Localization_English"},
      {"Korean", "Localization_English"},
      {"Chinese", "Localization_English"},  // neither written form named
      {"Dutch", "Localization_English"},
      {"", "Localization_English"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetSystemLanguage::TableNameFor(c.language), c.table) << c.language;
}

TEST_F(LocalisationTest, LoadsTableLogsCountAndAnswersMissingKeys) {
  LocalizationManager* m = Manager();
  EXPECT_FALSE(m->GetIsReady());
  EXPECT_EQ(m->GetLocalizedValue("PLAY"), "Localized text not found") << "before any table";

  Write("T", R"({"items": [{"key": "A", "value": "Ä"}, {"key": "B", "value": "二"},
                           {"key": "C", "value": ""}]})");
  ASSERT_TRUE(m->LoadLocalizedText("T"));
  EXPECT_TRUE(m->GetIsReady());
  // The count of 3 includes C, whose value is empty.
  EXPECT_EQ(sf::Log::Lines().back(), "Data loaded, dictionary contains: 3 entries");
  EXPECT_EQ(m->GetLocalizedValue("B"), "二");
  // An empty value is a valid translation and comes back as it is; only an absent key gives the
  // missing text.
  EXPECT_EQ(m->GetLocalizedValue("C"), "");
  EXPECT_EQ(m->GetLocalizedValue("b"), "Localized text not found") << "keys are case-sensitive";
  EXPECT_EQ(LocalizationManager::Lookup("A"), "Ä");

  // A second load replaces the table instead of merging into it.
  Write("U", R"({"items": [{"key": "Z", "value": "z"}]})");
  ASSERT_TRUE(m->LoadLocalizedText("U"));
  EXPECT_EQ(m->GetLocalizedValue("A"), "Localized text not found");
  EXPECT_EQ(m->localizedText.size(), 1u);
}

// Relies on the scenes of earlier tests having been cleared, since the instance is static and must
// be null here.
TEST_F(LocalisationTest, LookupWithoutManagerIsMissingText) {
  EXPECT_EQ(LocalizationManager::instance, nullptr);
  EXPECT_EQ(LocalizationManager::Lookup("PLAY"), "Localized text not found");
}

TEST_F(LocalisationTest, BrokenTablesAreRejectedWithTheirPlace) {
  struct Case {
    const char* text;  // nullptr: no file
    const char* where;
  };
  // The second column is a part the error must contain. Entries are numbered from 0, so a key
  // repeated in the second entry is reported at /items/1/key, the repeat and not the first use.
  const Case cases[] = {
      {nullptr, "Localization_Bad.json"},
      {R"({"items": [{"key": "A", "value": "a"},)", "line "},
      {R"([])", "expected an object"},
      {R"({"entries": []})", "entries"},
      {R"({"items": [{"key": "A", "value": 3}]})", "/items/0/value"},
      {R"({"items": [{"key": "A"}]})", "/items/0"},
      {R"({"items": [{"key": "", "value": "a"}]})", "/items/0/key"},
      {R"({"items": [{"key": "A", "value": "a"}, {"key": "A", "value": "b"}]})", "/items/1/key"},
      {R"({"items": [{"key": "A", "value": "a", "note": "x"}]})", "note"},
  };
  LocalizationManager* m = Manager();
  Write("Good", R"({"items": [{"key": "A", "value": "a"}]})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(no file)");
    // Each case starts from a loaded table; without it the checks that the table is empty and not
    // ready would pass even if a failed load left everything alone.
    ASSERT_TRUE(m->LoadLocalizedText("Good"));
    // Removes the previous case's file, so that a case without text really has none. Removing a
    // file that is not there is no error.
    fs::remove(dir_ / "Localization" / "Localization_Bad.json");
    if (c.text) Write("Localization_Bad", c.text);
    // Drops the line the good load wrote, so the single line expected below can only come from the
    // failed load.
    sf::Log::Clear();
    EXPECT_FALSE(m->LoadLocalizedText("Localization_Bad"));
    EXPECT_FALSE(m->GetIsReady());
    EXPECT_TRUE(m->localizedText.empty()) << "the old table is gone";
    EXPECT_EQ(m->GetLocalizedValue("A"), "Localized text not found");
    // An ASSERT, because the next statement indexes the first line and must not run on an empty
    // log.
    ASSERT_EQ(sf::Log::Lines().size(), 1u);
    const std::string& error = sf::Log::Lines()[0];
    EXPECT_NE(error.find("Localization/Localization_Bad.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.where), std::string::npos) << error;
  }
}

TEST_F(LocalisationTest, PickerLoadsDeviceTableAndFallsBackToEnglish) {
  Write("Localization_English", R"({"items": [{"key": "PLAY", "value": "PLAY"}]})");
  Write("Localization_German", R"({"items": [{"key": "PLAY", "value": "SPIELEN"}]})");
  Write("Localization_Russian", R"({"items": [{"key": "PLAY", "value": )");  // cut short

  struct Case {
    const char* language;
    const char* table;
    const char* play;
  };
  const Case cases[] = {
      {"German", "Localization_German", "SPIELEN"},
      {"Korean", "Localization_English", "PLAY"},
      {"Russian", "Localization_English", "PLAY"},  // broken table: English instead
      {"French", "Localization_English", "PLAY"},   // table missing: English instead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // Removes the previous case's manager and picker, so the search below finds the new picker and
    // not an old one that had already loaded.
    engine_.ClearScene();
    // Must come before BuildLocalization(): the table is chosen during that call, as the checks
    // below run without a frame in between.
    engine_.device.language = c.language;
    BuildLocalization();
    auto* picker = engine_.FindObjectOfType<GetSystemLanguage>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->loadedTable, c.table);
    EXPECT_TRUE(LocalizationManager::instance->GetIsReady());
    EXPECT_EQ(LocalizationManager::Lookup("PLAY"), c.play);
  }
  // The log is not cleared between cases, so the Russian failure is still there after the French
  // case has run.
  EXPECT_TRUE(LogHas("Localization/Localization_Russian.json")) << "the broken table is named";

  // Loaded once: a later change of the device language does not reload.
  auto* picker = engine_.FindObjectOfType<GetSystemLanguage>();
  // The scene is still that of the French case, with the English table loaded. A reload would now
  // pick the German table and turn PLAY into SPIELEN.
  engine_.device.language = "German";
  picker->GetLanguage();
  EXPECT_EQ(LocalizationManager::Lookup("PLAY"), "PLAY");
}

// No table is written at all, so both the Japanese one and the English fallback are missing. The
// manager still exists but is not ready, and lookups answer with the missing text.
TEST_F(LocalisationTest, PickerWithoutAnyTableLeavesTextsMissing) {
  engine_.device.language = "Japanese";
  BuildLocalization();
  EXPECT_FALSE(LocalizationManager::instance->GetIsReady());
  EXPECT_EQ(engine_.FindObjectOfType<GetSystemLanguage>()->loadedTable, "");
  EXPECT_EQ(LocalizationManager::Lookup("PLAY"), "Localized text not found");
}

TEST_F(LocalisationTest, LocalizedTextFillsItsWidgetAtStart) {
  Write("T", R"({"items": [{"key": "PLAY", "value": "JOUER"}]})");
  Manager()->LoadLocalizedText("T");
  struct Case {
    const char* key;
    const char* shown;
  };
  // An empty key leaves the authored text alone, while a key the table lacks replaces it with the
  // missing text, so a wrong key is visible on screen.
  const Case cases[] = {{"PLAY", "JOUER"}, {"", "authored"}, {"GONE", "Localized text not found"}};
  std::vector<sf::Text*> texts;
  for (const Case& c : cases) {
    sf::Node* n = sf::Node::Create(std::string("Label") + c.key);
    auto* text = n->AddComponent<sf::Text>();
    text->text = "authored";
    // The key is set after the component is added, which works because the text is looked up at
    // the first frame and not on creation.
    n->AddComponent<LocalizedText>()->key = c.key;
    texts.push_back(text);
  }
  sf::Node::Create("Bare")->AddComponent<LocalizedText>()->key = "PLAY";  // no widget: nothing to do
  EXPECT_EQ(texts[0]->text, "authored") << "filled at start, not at creation";
  engine_.Frame(1.0f / 60);
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i]->text, cases[i].shown) << cases[i].key;
}

// The packaged tables: valid, the same keys everywhere, every shown key present.
TEST(LocalisationTables, EveryLanguageHasTheSameKeys) {
  // Returns the keys of one packaged table and appends its values to the caller's list, which is
  // not cleared first.
  auto keysOf = [](const std::string& language, std::vector<std::string>* values) {
    const std::string file = sf::ContentPath("Localization/Localization_" + language + ".json");
    nlohmann::json doc = sf::LoadJsonFile(file);  // throws on invalid UTF-8 too
    std::set<std::string> keys;
    sf::JsonReader items = sf::JsonReader(doc, file).Array("items");
    for (const sf::JsonReader& item : items.Elements()) {
      keys.insert(item.String("key"));
      values->push_back(item.String("value"));
    }
    // The set keeps a repeated key once, so it is smaller than the item count exactly when a key
    // occurs twice.
    EXPECT_EQ(keys.size(), items.Size()) << file << ": a key repeats";
    return keys;
  };
  std::vector<std::string> englishValues;
  const std::set<std::string> english = keysOf("English", &englishValues);
  for (const std::string& key : kKeysShown) EXPECT_TRUE(english.count(key)) << key;
  // English is in this list too: comparing it with itself proves nothing, but this is where its
  // own values are checked for being empty.
  for (const std::string& language : kLanguages) {
    SCOPED_TRACE(language);
    std::vector<std::string> values;
    EXPECT_EQ(keysOf(language, &values), english);
    for (const std::string& v : values) EXPECT_FALSE(v.empty());
  }
}

// Every caption of every language is drawn: the game's font chain has each of
// its characters (a missing one would show as an empty box).
TEST(LocalisationTables, EveryCaptionHasItsGlyphs) {
  sf::Engine engine;
  sf::Font* font = sf::UI::Module().font();
  ASSERT_NE(font, nullptr);
  for (const std::string& language : kLanguages) {
    const std::string file = sf::ContentPath("Localization/Localization_" + language + ".json");
    nlohmann::json doc = sf::LoadJsonFile(file);
    for (const sf::JsonReader& item : sf::JsonReader(doc, file).Array("items").Elements()) {
      const std::string value = item.String("value");
      // The value is decoded first because glyphs belong to code points, not bytes: a kana takes
      // three bytes in UTF-8 but is one lookup. A line break is skipped, as it is never drawn.
      for (char32_t cp : sf::DecodeUtf8(value))
        if (cp != U'\n') {
          // The code point is cast to an integer so that the message shows its hexadecimal number;
          // C++20 streams do not accept a char32_t.
          EXPECT_TRUE(font->HasGlyph(cp))
              << language << " " << item.String("key") << ": U+" << std::hex << static_cast<uint32_t>(cp);
        }
    }
  }
}

TEST(LocalisationTables, EveryLanguageLoadsAndCarriesTheLevelNumber) {
  for (const std::string& language : kLanguages) {
    SCOPED_TRACE(language);
    sf::Engine engine;
    sf::Log::Clear();
    engine.device.language = language;
    BuildLocalization();
    // Checks the table's name because a broken or absent table falls back to English, which would
    // still leave the manager ready and the lookups answered.
    EXPECT_EQ(engine.FindObjectOfType<GetSystemLanguage>()->loadedTable, "Localization_" + language);
    EXPECT_NE(LocalizationManager::Lookup("LEVELCLEARED").find("10"), std::string::npos)
        << "the level-clear line has a place for the number";
    // The scene is emptied while its engine is alive, so the next language starts with a new
    // engine and no old manager.
    engine.ClearScene();
  }
  sf::Log::Clear();
}

TEST(LocalisationGame, ScreensShowTheDeviceLanguage) {
  TestGame game;
  // Set before Start(), since the table is picked once while the scene is built and a later change
  // does not reload it.
  game.engine().device.language = "Japanese";
  game.Start();
  // A missing node or widget gives a marker with the name in it, so the comparison fails with a
  // readable message instead of following a null pointer.
  auto textOf = [&](const char* name) -> std::string {
    sf::Node* n = game.engine().FindNode(name);
    sf::Text* text = n ? n->GetComponentInChildren<sf::Text>(true) : nullptr;
    return text ? text->text : std::string("<no text under ") + name + ">";
  };
  EXPECT_EQ(textOf("PlayBtn"), "プレイ");
  EXPECT_EQ(textOf("BossLevelLabel"), "ボス\nレベル");
}

}  // namespace
