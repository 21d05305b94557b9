// Pattern content: what the loader accepts and rejects, and the shipped tiers.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "engine/content/json.h"
#include "tower/pattern_loader.h"

namespace {

// Two six-cell arcs at cells 0-5 and 12-17, with open gaps of 6 and 18 cells, 36 characters in
// all. The first cell is byte 15 of this text, which the UTF-8 test relies on when it replaces
// that byte.
constexpr const char* kGoodRing =
    R"({"partArray": "111111000000111111000000000000000000", "rotationType": 1, "rotationDuration": 600})";

// The ring text is pasted in unchecked, so a case can pass broken JSON. It becomes ring 0 of
// pattern 0, which is why ring errors are expected under /patterns/0/RingList/0 with the name
// "Single_7".
std::string OnePattern(const std::string& ring) {
  return R"({"patterns": [{"name": "Single_7", "RingList": [)" + ring + "]}]}";
}

// Walks the ring twice so that a gap across the 35 → 0 seam counts as one: open cells 30-35 and
// 0-3 give 10, not 6. A fully open ring would run on to 72, hence the cap at 36; a closed ring
// gives 0.
int LongestGap(const Parts& ring) {
  int best = 0, run = 0;
  for (int k = 0; k < 72; ++k) {
    run = ring.partArray[static_cast<size_t>(k % 36)] == 1 ? 0 : run + 1;
    best = std::max(best, std::min(run, 36));
  }
  return best;
}

TEST(PatternLoader, ReadsCellsTypesDurationsAndNames) {
  std::vector<PatternSpec> out;
  std::string error;
  ASSERT_TRUE(ParsePatterns(R"({"patterns": [
      {"name": "Double_3", "HitCounter": 12, "RingList": [)" +
                                std::string(kGoodRing) + R"(,
        {"partArray": "000000000000000000000000000000000011", "rotationType": 4, "rotationDuration": 450}]}]})",
                            "t.json", &out, &error))
      << error;
  // The size is asserted, not just expected, because the lines below index into the vector.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].name, "Double_3");
  // HitCounter is optional: the other patterns in these tests load without one.
  EXPECT_EQ(out[0].HitCounter, 12);
  ASSERT_EQ(out[0].RingList.size(), 2u);
  EXPECT_EQ(out[0].RingList[0].CellsText(), "111111000000111111000000000000000000");
  // Cells 5 and 6 straddle the end of the first arc, so an index shifted by one would show here.
  // The values are the numbers 1 and 0, not the characters.
  EXPECT_EQ(out[0].RingList[0].partArray[5], 1);
  EXPECT_EQ(out[0].RingList[0].partArray[6], 0);
  EXPECT_EQ(out[0].RingList[1].rotationType, 4);
  EXPECT_EQ(out[0].RingList[1].rotationDuration, 450);
}

TEST(PatternLoader, RejectsBadEntriesNamingFileEntryAndProblem) {
  // The text breaks the format in one place per case, so the start of the message can be tied to
  // that fault.
  struct Case {
    std::string text;
    std::string expected;  // the start of the message
    size_t kept = 0;       // patterns still read
  };
  // Six, six, six and seventeen cells make 35, one short of a full ring.
  const std::string ring35 =
      R"({"partArray": "11111100000011111100000000000000000", "rotationType": 1, "rotationDuration": 600})";
  // The bad character is the last one, so the whole string has to be scanned and the index in the
  // message counts from 0.
  const std::string ring2 =
      R"({"partArray": "111111000000111111000000000000000002", "rotationType": 1, "rotationDuration": 600})";
  // This and the next ring lie one step outside the two ends of the accepted range 0 to 1000000.
  const std::string negativeDuration =
      R"({"partArray": "111111000000111111000000000000000000", "rotationType": 1, "rotationDuration": -1})";
  const std::string hugeDuration =
      R"({"partArray": "111111000000111111000000000000000000", "rotationType": 1, "rotationDuration": 1000001})";
  // The misspelt key also leaves rotationDuration missing. The expected message names the unknown
  // key, so that complaint must come first.
  const std::string typo =
      R"({"partArray": "111111000000111111000000000000000000", "rotationType": 1, "rotationDurration": 600})";
  const std::string noType =
      R"({"partArray": "111111000000111111000000000000000000", "rotationDuration": 600})";
  const std::string p = "/patterns/0/RingList/0";
  // In the duplicate-name case the first "A" stays and the second is dropped, hence one pattern
  // kept. It also shows that an empty RingList is acceptable, while an empty patterns array is
  // not.
  const Case cases[] = {
      {OnePattern(ring35), "t.json: " + p + "/partArray (pattern \"Single_7\"): expected 36 characters"},
      {OnePattern(ring2), "t.json: " + p + "/partArray (pattern \"Single_7\"): character 35 is '2'"},
      {OnePattern(negativeDuration),
       "t.json: " + p + "/rotationDuration (pattern \"Single_7\"): expected an integer from 0 to 1000000"},
      {OnePattern(hugeDuration), "t.json: " + p + "/rotationDuration (pattern \"Single_7\")"},
      {OnePattern(typo), "t.json: " + p + "/rotationDurration (pattern \"Single_7\"): unknown field"},
      {OnePattern(noType), "t.json: " + p + "/rotationType (pattern \"Single_7\")"},
      {R"({"patterns": [{"name": "A", "RingList": []}, {"name": "A", "RingList": []}]})",
       "t.json: /patterns/1/name (pattern \"A\"): another pattern of this file has the same name", 1},
      {R"({"patterns": [{"RingList": []}]})", "t.json: /patterns/0/name"},
      {R"({"patterns": [{"name": "B", "RingList": {}}]})", "t.json: /patterns/0/RingList (pattern \"B\")"},
      {R"({"patterns": []})", "t.json: /patterns: is empty"},
      {R"({"pattern": []})", "t.json: "},
      {R"([1, 2])", "t.json: "},
      {R"({"patterns": [)", "t.json: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<PatternSpec> out;
    std::string error;
    EXPECT_FALSE(ParsePatterns(c.text, "t.json", &out, &error));
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; the rest of the message is free to change.
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
    EXPECT_EQ(out.size(), c.kept);
  }
}

// One bad entry costs only itself: each is reported with file, place,
// pattern and field, and the good ones around it are kept in order.
TEST(PatternLoader, BadEntriesAreLeftOutAndTheRestKept) {
  const std::string good = kGoodRing;
  // The duration of -5 is the fault. It sits in the second ring of "Stopped", so a good first ring
  // must not save the pattern.
  const std::string zero =
      R"({"partArray": "111111000000111111000000000000000000", "rotationType": 1, "rotationDuration": -5})";
  // The line and column expected below are counted inside this literal. Indenting it anew or
  // moving a line break changes them.
  const std::string text = R"({"patterns": [
      {"name": "First", "RingList": [)" +
                           good + R"(]},
      {"name": "Stopped", "RingList": [)" +
                           good + "," + zero + R"(]},
      {"name": "Third", "RingList": [)" +
                           good + R"(]},
      {"name": "Huge", "RingList": [{"partArray": "111111000000111111000000000000000000",
                                      "rotationType": 1e999, "rotationDuration": 600}]},
      {"name": "Last", "HitCounter": "many", "RingList": [)" +
                           good + R"(]}]})";
  std::vector<PatternSpec> out;
  std::string error;
  // 1e999 exceeds the range of a double, so reading fails at the JSON level, before entries are
  // judged one by one. Even "First" is lost.
  EXPECT_FALSE(ParsePatterns(text, "hard.json", &out, &error));
  ASSERT_EQ(out.size(), 0u) << "a number no double holds spoils the whole file: " << error;
  EXPECT_NE(error.find("hard.json: line 6, column 55: number 1e999 is too large"), std::string::npos)
      << error;

  const size_t tooLarge = text.find("1e999");
  ASSERT_NE(tooLarge, std::string::npos);
  // Swaps the five characters of 1e999 for a plain 1, which makes "Huge" a good pattern and leaves
  // the faults in entries 1 and 4.
  const std::string fixed = text.substr(0, tooLarge) + "1" + text.substr(tooLarge + 5);
  // The error string still holds the earlier message here. The exact comparison below passes only
  // if the call starts the text afresh.
  EXPECT_FALSE(ParsePatterns(fixed, "hard.json", &out, &error));
  std::vector<std::string> names;
  for (const PatternSpec& p : out) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"First", "Third", "Huge"}));
  // Reports follow the order of the entries, are separated by one line break and have none at the
  // end.
  EXPECT_EQ(
      error,
      "hard.json: /patterns/1/RingList/1/rotationDuration (pattern \"Stopped\"): expected an integer from 0 "
      "to 1000000, found -5; pattern left out\n"
      "hard.json: /patterns/4/HitCounter (pattern \"Last\"): expected an integer, found string; pattern left "
      "out");
}

// Closed rings, rings whose gaps are too narrow to matter and rings that
// stand still are content: the editor saves them; whether a ball can pass
// is the lane model's to say.
TEST(PatternLoader, ClosedAndStandingRingsAreContent) {
  // The first ring has no opening and a duration of 0, the lowest accepted value. The second is
  // open at cell 18 alone.
  const std::string text = R"({"patterns": [{"name": "Wall", "RingList": [
      {"partArray": "111111111111111111111111111111111111", "rotationType": 0, "rotationDuration": 0},
      {"partArray": "111111111111111111011111111111111111", "rotationType": 2, "rotationDuration": 600}]}]})";
  std::vector<PatternSpec> out;
  std::string error;
  ASSERT_TRUE(ParsePatterns(text, "t.json", &out, &error)) << error;
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].RingList[0].rotationDuration, 0);
  EXPECT_EQ(out[0].RingList[0].CellsText(), std::string(36, '1'));
}

// Messages quote what they found as valid UTF-8, and a folder is named as one.
TEST(PatternLoader, MessagesAreValidUtf8AndAFolderIsNoFile) {
  std::vector<PatternSpec> out;
  std::string error;
  // The byte 0xff can't occur in UTF-8. The message must show it as the four characters \xff and
  // never carry the raw byte.
  EXPECT_FALSE(ParsePatterns(OnePattern("{\"partArray\": \"11\xff\"}"), "t.json", &out, &error));
  EXPECT_EQ(error.find('\xff'), std::string::npos) << error;
  EXPECT_NE(error.find("\\xff"), std::string::npos) << error;
  // Position 15 is the first cell. 0xc3 opens a two-byte sequence, but 0x28 is no continuation
  // byte, so the pair is malformed although the second byte alone is plain ASCII.
  EXPECT_FALSE(
      ParsePatterns(OnePattern(std::string(kGoodRing).replace(15, 1, "\xc3\x28")), "t.json", &out, &error));
  // MessageText escapes malformed bytes and leaves the rest alone, so text that comes back
  // unchanged had none.
  EXPECT_EQ(sf::MessageText(error), error) << "every byte left is part of well-formed UTF-8";
  // The two-byte and three-byte characters pass through untouched; the malformed sequences are
  // escaped byte by byte.
  EXPECT_EQ(sf::MessageText("caf\xc3\xa9 \xe6\x97\xa5 \xed\xa0\x80 \xc0\xaf"),
            "caf\xc3\xa9 \xe6\x97\xa5 \\xed\\xa0\\x80 \\xc0\\xaf")
      << "a surrogate and an overlong form are not UTF-8";
  EXPECT_FALSE(LoadPatternFile(sf::ContentPath("patterns"), &out, &error));
  EXPECT_NE(error.find("is a folder, not a file"), std::string::npos) << error;
}

TEST(PatternLoader, MissingFileIsNamed) {
  std::vector<PatternSpec> out;
  std::string error;
  EXPECT_FALSE(LoadPatternFile("/nonexistent/patterns/easy.json", &out, &error));
  EXPECT_NE(error.find("/nonexistent/patterns/easy.json"), std::string::npos) << error;
}

// The authored tiers: enough patterns, one to three rings, every ring
// passable, and difficulty rising from tier to tier.
TEST(PatternContent, TiersHaveTheirSizesAndRiseInDifficulty) {
  struct Tier {
    const char* name;
    size_t minimum;
  };
  const Tier tiers[] = {{"easy", 12}, {"medium", 10}, {"hard", 10}, {"expert", 8}};
  // Starting values that any real first tier beats, so "easy" needs no special case in the
  // comparisons below.
  double prevGap = 1e9, prevRings = 0, prevDuration = 1e9;
  for (const Tier& t : tiers) {
    SCOPED_TRACE(t.name);
    std::vector<PatternSpec> specs;
    std::string error;
    // One rejected entry makes the load return false, so this also demands that every entry of a
    // tier is well formed.
    ASSERT_TRUE(LoadPatternFile(PatternFilePath(t.name), &specs, &error)) << error;
    EXPECT_GE(specs.size(), t.minimum);
    double gaps = 0, rings = 0, durations = 0;
    int ringCount = 0;
    for (const PatternSpec& p : specs) {
      SCOPED_TRACE(p.name);
      EXPECT_GE(p.RingList.size(), 1u);
      EXPECT_LE(p.RingList.size(), 3u);
      rings += static_cast<double>(p.RingList.size());
      // Gap and duration are summed per ring but ring counts per pattern, so a three-ring pattern
      // weighs three times as much in the first two means.
      for (const Parts& r : p.RingList) {
        EXPECT_GE(LongestGap(r), kMinGapCells);
        EXPECT_LT(LongestGap(r), 36) << "a ring without any arc";
        gaps += LongestGap(r);
        durations += r.rotationDuration;
        ++ringCount;
      }
    }
    double meanGap = gaps / ringCount, meanRings = rings / static_cast<double>(specs.size()),
           meanDuration = durations / ringCount;
    // Gaps and durations must shrink strictly from tier to tier, a shorter duration being a faster
    // turn. The mean ring count may stay level but not fall.
    EXPECT_LT(meanGap, prevGap);
    EXPECT_GE(meanRings, prevRings);
    EXPECT_LT(meanDuration, prevDuration);
    prevGap = meanGap;
    prevRings = meanRings;
    prevDuration = meanDuration;
  }
}

// Checks the first ten entries in file order, so moving a harder pattern towards the top of the
// easy tier fails here.
TEST(PatternContent, FirstTenEasyPatternsAreGentle) {
  std::vector<PatternSpec> easy;
  std::string error;
  ASSERT_TRUE(LoadPatternFile(PatternFilePath("easy"), &easy, &error)) << error;
  ASSERT_GE(easy.size(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(easy[i].name);
    ASSERT_EQ(easy[i].RingList.size(), 1u);
    EXPECT_GE(LongestGap(easy[i].RingList[0]), 7);         // 70 degrees or more open
    EXPECT_GE(easy[i].RingList[0].rotationDuration, 800);  // a plain turn takes 8 s or more
  }
}

}  // namespace
