/*
 * Checks the JSON content layer: parsing text, reading typed values and loading files below a
 * content root. ParseJson gives a document, and JsonReader walks it while keeping the file name
 * and the JSON path, so a failed read can throw a ContentError that names its place. Most error
 * cases compare the full message, so new wording in the reader means new wording here. The file
 * tests write to a temporary directory and clean up after each test, because the content root is
 * shared by the whole process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/content/json.h"

using namespace sf;

namespace {

// Only a label for the error messages: the tests that use it parse text from memory and open no
// file.
const char* kFile = "content/patterns/easy.json";

// The last two entries are there to go wrong: a null, a string where a number belongs, a fraction
// among integers, a key with characters that a JSON path must escape, and a number above the
// 32-bit limit of 2147483647.
const char* kPatterns = R"({
  "patterns": [
    {"duration": 450, "speed": 2.5, "name": "a", "loop": true},
    {"duration": 3.0, "speed": 1, "name": "b"},
    {"duration": null},
    {"duration": "long", "rings": [{"cells": [1, 2, 3.5]}], "a/b~c": 1, "big": 3000000000}
  ]
})";

// What reading a good document gives back.
TEST(ContentJson, ReaderReadsValues) {
  nlohmann::json doc = ParseJson(kPatterns, kFile);
  JsonReader root(doc, kFile);
  JsonReader patterns = root.Array("patterns");
  ASSERT_EQ(patterns.Size(), 4u);
  JsonReader first = patterns.At(0);
  EXPECT_EQ(first.Int("duration"), 450);
  EXPECT_EQ(first.Float("speed"), 2.5f);
  EXPECT_EQ(first.String("name"), "a");
  EXPECT_TRUE(first.Bool("loop"));
  EXPECT_EQ(first.Pointer(), "/patterns/0");

  JsonReader second = patterns.At(1);
  EXPECT_EQ(second.Int("duration"), 3);    // a whole float is an integer
  EXPECT_EQ(second.Float("speed"), 1.0f);  // an integer is a number
  EXPECT_FALSE(second.OptionalBool("loop", false));
  EXPECT_EQ(second.OptionalInt("missing", 7), 7);
  EXPECT_EQ(second.OptionalString("name", "z"), "b");
  EXPECT_FALSE(patterns.At(2).Has("duration"));  // null counts as absent
  EXPECT_EQ(patterns.At(2).OptionalFloat("duration", 4.0f), 4.0f);

  std::vector<int> cells;
  for (const JsonReader& c : patterns.At(3).Array("rings").At(0).Array("cells").Elements()) {
    cells.push_back(static_cast<int>(c.AsFloat()));
  }
  // The cast drops the fraction, so the 3.5 in the document arrives as 3.
  EXPECT_EQ(cells, (std::vector<int>{1, 2, 3}));
  // The names come back in alphabetical order, not in the order of the document, because the JSON
  // library keeps its objects sorted by key.
  EXPECT_EQ(first.FieldNames(), (std::vector<std::string>{"duration", "loop", "name", "speed"}));
  // Passes by not throwing.
  first.CheckFields({"duration", "speed", "name", "loop"});
}

// Every failure names the file, the JSON path and what was expected.
TEST(ContentJson, ReaderErrorsNameFilePathAndExpectation) {
  nlohmann::json doc = ParseJson(kPatterns, kFile);
  JsonReader root(doc, kFile);
  // Walks from the root each time, so every case starts with a fresh path. For index 4 this call
  // is itself the one that throws.
  auto p = [&](size_t i) { return root.Array("patterns").At(i); };
  struct Case {
    const char* message;
    std::function<void()> read;
  };
  // An optional read forgives a field that is absent, not one of the wrong type. In the paths ~1
  // stands for / and ~0 for ~, as JSON Pointer defines.
  const Case cases[] = {
      {"/patterns/3/duration: expected a number, found string", [&] { p(3).Float("duration"); }},
      {"/patterns/3/duration: expected an integer, found string", [&] { p(3).Int("duration"); }},
      {"/patterns/3/duration: expected a number, found string", [&] { p(3).OptionalFloat("duration", 1); }},
      {"/patterns/2/duration: expected a number, found null", [&] { p(2).Float("duration"); }},
      {"/patterns/1/rings: missing, expected an array", [&] { p(1).Array("rings"); }},
      {"/patterns/1/loop: missing, expected a boolean", [&] { p(1).Bool("loop"); }},
      {"/patterns/0/speed: expected an integer, found 2.5", [&] { p(0).Int("speed"); }},
      {"/patterns/3/big: expected a 32-bit integer, found 3000000000", [&] { p(3).Int("big"); }},
      {"/patterns/0/duration: expected an integer from 1 to 400, found 450",
       [&] { p(0).Int("duration", 1, 400); }},
      {"/patterns/0/speed: expected a number from 0.0 to 1.0, found 2.5", [&] { p(0).Float("speed", 0, 1); }},
      {"/patterns/3/rings/0/cells/2: expected an integer, found 3.5",
       [&] { p(3).Array("rings").At(0).Array("cells").At(2).AsInt(); }},
      {"/patterns/3/rings/0/cells/3: missing, the array has 3 elements",
       [&] { p(3).Array("rings").At(0).Array("cells").At(3); }},
      {"/patterns/4: missing, the array has 4 elements", [&] { p(4); }},
      {"/patterns: expected an object, found array", [&] { root.Array("patterns").Int("x"); }},
      {"/patterns/0/name: expected an array, found string", [&] { p(0).Array("name").Size(); }},
      {"/patterns/0/name: expected an object, found string", [&] { p(0).Object("name"); }},
      {"/: expected an array, found object", [&] { root.Size(); }},
      {"/patterns/3/a~1b~0c: expected a string, found number", [&] { p(3).String("a/b~c"); }},
      {"/patterns/1/nmae: unknown field (expected one of: duration, speed, name)",
       [&] {
         JsonReader(doc["patterns"][1], kFile, "/patterns/1").CheckFields({"duration", "speed", "name"});
       }},
      {"/patterns/1/speed: must be below the duration",
       [&] { p(1).Fail("speed", "must be below the duration"); }},
  };
  // Added after the table is built, which is early enough: the lambda makes its reader only when
  // the loop calls it.
  doc["patterns"][1]["nmae"] = "typo";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      c.read();
      ADD_FAILURE() << "no error";
    } catch (const ContentError& e) {
      EXPECT_EQ(std::string(e.what()), std::string(kFile) + ": " + c.message);
      EXPECT_EQ(e.File(), kFile);
      EXPECT_FALSE(e.IsSyntaxError());
    }
  }
}

// Numbers no double holds and runaway nesting are content errors at their
// place, never an abort or a stack overflow; the limits leave room for real
// content.
TEST(ContentJson, OutsizedNumbersAndDeepNestingAreErrorsWithTheirPlace) {
  struct Case {
    std::string text;
    std::string message;  // "" for text that parses
  };
  // Deep enough to exhaust the stack of a parser that recurses without a limit.
  const std::string deep(100000, '[');
  // Columns count from 1. In the bare run the 65th bracket is the first too deep. In the object
  // case five characters come first and the outer brace is level 1, so level 65 falls on column
  // 69.
  const Case cases[] = {
      {"{\"fieldOfView\": 1e400}", "line 1, column 17: number 1e400 is too large"},
      {"{\n  \"a\": [1,\n   -2E+999]}", "line 3, column 4: number -2E+999 is too large"},
      {"{\"s\": \"1e400 [[[[\", \"n\": 1e300}", ""},  // inside a string nothing counts
      {deep, "line 1, column 65: nested deeper than 64 levels"},
      {"{\"a\":" + std::string(200, '{') + "\"x\\\"{[\"}", "line 1, column 69: nested deeper than 64 levels"},
      {std::string(64, '[') + std::string(64, ']'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    try {
      ParseJson(c.text, kFile);
      // Reached only when the text parsed, which is right just for the cases that expect no
      // message.
      EXPECT_EQ(c.message, "") << "no error";
    } catch (const ContentError& e) {
      EXPECT_EQ(std::string(e.what()), std::string(kFile) + ": " + c.message);
    }
  }
  // A double outside a float's range is refused by the float readers.
  nlohmann::json doc = ParseJson("{\"n\": 1e300, \"m\": -3.5e38}", kFile);
  JsonReader root(doc, kFile);
  for (const char* field : {"n", "m"}) {
    try {
      root.Float(field);
      ADD_FAILURE() << field;
    } catch (const ContentError& e) {
      EXPECT_NE(std::string(e.what()).find("expected a number a float can hold"), std::string::npos)
          << e.what();
    }
  }
}

class ContentFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's files.
    dir_ =
        (std::filesystem::temp_directory_path() / ("slabfall-content-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    // The root outlives the fixture, so without this later tests would look in the directory just
    // removed.
    SetContentRoot("");
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    // Binary mode writes the bytes as given, so the lines and columns expected below hold on every
    // platform. The stream closes before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string dir_;
};

TEST_F(ContentFileTest, LoadReportsMissingFilesAndSyntaxErrorsWithLineAndColumn) {
  EXPECT_EQ(LoadJsonFile(Write("ok.json", "\xEF\xBB\xBF{\"a\": [1]}"))["a"][0], 1);  // a UTF-8 BOM is fine

  std::string missing = dir_ + "/nope.json";
  try {
    LoadJsonFile(missing);
    ADD_FAILURE();
  } catch (const ContentError& e) {
    EXPECT_EQ(std::string(e.what()), missing + ": file not found");
  }

  struct Case {
    const char* text;
    const char* where;
  };
  // The place is where the parser meets the wrong character. Text that breaks off is reported one
  // past its end: seven characters give column 8.
  const Case cases[] = {
      {"{\n  \"a\": 1,\n  \"b\" 2\n}", "line 3, column 7"},
      {"{\"a\": [1, 2,]}", "line 1, column 13"},
      {"{\"a\": 1", "line 1, column 8"},
      {"", "line 1, column 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case overwrites the same file.
    std::string path = Write("bad.json", c.text);
    try {
      LoadJsonFile(path);
      ADD_FAILURE();
    } catch (const ContentError& e) {
      EXPECT_TRUE(e.IsSyntaxError());
      EXPECT_EQ(e.Where(), c.where);
      // Only the beginning is fixed, since the rest is the parser's own wording.
      EXPECT_EQ(std::string(e.what()).rfind(path + ": " + c.where + ": invalid JSON: ", 0), 0u) << e.what();
      // The JSON library starts its messages with its exception's name, which must not reach the
      // reader of the error.
      EXPECT_EQ(std::string(e.what()).find("json.exception"), std::string::npos) << e.what();
    }
  }
}

TEST_F(ContentFileTest, ContentPathUsesTheOverrideElseFindsTheRepositoryContent) {
  // The root is given with a trailing slash, and the joined path must still have just one.
  SetContentRoot(dir_ + "/");
  EXPECT_EQ(ContentPath("config/integrity.json"), dir_ + "/config/integrity.json");
  // An absolute path is returned as it is, whatever the root.
  EXPECT_EQ(ContentPath("/abs/file.json"), "/abs/file.json");
  SetContentRoot("");
  EXPECT_TRUE(std::filesystem::exists(ContentPath("config/integrity.json")))
      << ContentPath("config/integrity.json");
}

}  // namespace
