/*
 * Turns the JSON text of the tower designs into a TowerLists, giving up at the first entry that
 * breaks a rule. Both public parsers go through ParseDocument, which reads the round tower and
 * then each list with ReadTower, and that runs a check on every offset and scale. Problems travel
 * up as sf::ContentError and end at the public functions, which turn them into false and a
 * message.
 */
#include "tower/stack_tower.h"

#include <cmath>
#include <iterator>
#include <set>

#include "engine/content/json.h"

namespace {

// Limits that keep every design inside the innermost obstacle ring (inner
// radius 3.9; a slab reaches kSlabRadius from its centre, up to 1.25 times
// that with the random tower size) and keep slabs from overlapping in height
// (0.5 high, stacked every 0.55).
constexpr float kMaxOffset = 1.0f;
constexpr float kMinWidthScale = 0.3f, kMaxWidthScale = 1.5f;
// A slab 0.5 high at scale 1.1 is 0.55 high, exactly the stacking step, so a larger maximum would
// let neighbours overlap.
constexpr float kMinHeightScale = 0.5f, kMaxHeightScale = 1.1f;
constexpr float kMaxTwist = 180.0f;  // degrees per slab

// Same order as the targets array in ParseDocument: the two are paired by index, so a change to
// one needs the same change in the other.
const char* const kLists[] = {"StackTowerArray", "StackTowerArrayV15AB", "StackTowerFruitsArrayV17AB",
                              "StackTowerOtherArrayV17AB", "StackTowerSharpArrayV17AB"};

// The At calls below count on Fail throwing, since nothing returns after it.
sf::Vector3 ReadVector(const sf::JsonReader& v) {
  if (!v.IsArray() || v.Size() != 3) v.Fail("expected [x, y, z]");
  return {v.At(0).AsFloat(), v.At(1).AsFloat(), v.At(2).AsFloat()};
}

// A missing field gives an empty list. The check receives the element's own reader as well as the
// vector, so its error points at that entry.
std::vector<sf::Vector3> ReadVectors(const sf::JsonReader& tower, std::string_view field,
                                     void (*check)(const sf::JsonReader&, sf::Vector3)) {
  std::vector<sf::Vector3> out;
  if (!tower.Has(field)) return out;
  for (const sf::JsonReader& e : tower.Array(field).Elements()) {
    sf::Vector3 v = ReadVector(e);
    check(e, v);
    out.push_back(v);
  }
  return out;
}

// y is left unchecked because the design ignores it.
void CheckOffset(const sf::JsonReader& e, sf::Vector3 p) {
  if (std::abs(p.x) > kMaxOffset || std::abs(p.z) > kMaxOffset)
    e.Fail("offset x and z must lie within ±" + nlohmann::json(kMaxOffset).dump() +
           " so the slabs stay inside the rings");
}

void CheckScale(const sf::JsonReader& e, sf::Vector3 s) {
  auto inside = [](float v, float lo, float hi) { return v >= lo && v <= hi; };
  if (!inside(s.x, kMinWidthScale, kMaxWidthScale) || !inside(s.z, kMinWidthScale, kMaxWidthScale))
    e.Fail("scale x and z must lie within " + nlohmann::json(kMinWidthScale).dump() + " … " +
           nlohmann::json(kMaxWidthScale).dump());
  if (!inside(s.y, kMinHeightScale, kMaxHeightScale))
    e.Fail("scale y must lie within " + nlohmann::json(kMinHeightScale).dump() + " … " +
           nlohmann::json(kMaxHeightScale).dump() + " so slabs neither vanish nor overlap");
}

// The name is read before the try block because the handler puts it in front of every later
// problem. Trouble reading the name itself therefore goes up without that prefix.
StackTower ReadTower(const sf::JsonReader& t) {
  if (!t.IsObject()) t.Fail("expected a tower object");
  StackTower tower;
  tower.name = t.String("name");
  try {
    if (tower.name.empty()) t.Fail("name", "must not be empty");
    t.CheckFields({"name", "StackType", "PositionArray", "ScaleArray", "AngleY"});
    const std::string shape = t.String("StackType");
    if (!StackElementTypeFromName(shape, &tower.StackType))
      t.Child("StackType").Fail("unknown slab shape '" + shape + "'");
    tower.PositionArray = ReadVectors(t, "PositionArray", CheckOffset);
    tower.ScaleArray = ReadVectors(t, "ScaleArray", CheckScale);
    // Without the field the twist stays at the struct's default of 0.
    if (t.Has("AngleY")) tower.AngleY = t.Float("AngleY", -kMaxTwist, kMaxTwist);
  } catch (const sf::ContentError& e) {
    // Name the design as well as its place in the file.
    throw sf::ContentError(e.File(), e.Where(), "tower '" + tower.name + "': " + e.Problem());
  }
  return tower;
}

void ParseDocument(const nlohmann::json& doc, const std::string& file, TowerLists* out) {
  sf::JsonReader root(doc, file);
  if (!root.IsObject()) root.Fail("expected an object holding the tower lists");
  root.CheckFields({"CircleStackTower", "StackTowerArray", "StackTowerArrayV15AB",
                    "StackTowerFruitsArrayV17AB", "StackTowerOtherArrayV17AB", "StackTowerSharpArrayV17AB"});
  TowerLists lists;
  // One set serves the round tower and all the lists, so a name used in two different lists is
  // refused too.
  std::set<std::string> names;
  auto unique = [&](const sf::JsonReader& at, const StackTower& t) {
    if (!names.insert(t.name).second) at.Fail("name", "tower '" + t.name + "' is defined twice");
  };
  sf::JsonReader circle = root.Object("CircleStackTower");
  lists.CircleStackTower = ReadTower(circle);
  unique(circle, lists.CircleStackTower);
  std::vector<StackTower>* targets[] = {&lists.StackTowerArray, &lists.StackTowerArrayV15AB,
                                        &lists.StackTowerFruitsArrayV17AB, &lists.StackTowerOtherArrayV17AB,
                                        &lists.StackTowerSharpArrayV17AB};
  for (size_t l = 0; l < std::size(kLists); ++l) {
    sf::JsonReader list = root.Array(kLists[l]);
    if (list.Size() == 0) list.Fail("needs at least one tower");
    for (const sf::JsonReader& t : list.Elements()) {
      targets[l]->push_back(ReadTower(t));
      // back() is used at once, before the next push_back can move the elements.
      unique(t, targets[l]->back());
    }
  }
  *out = std::move(lists);
}

}  // namespace

// Tries the enumerators from 0 up, so their values must run without gaps to
// kStackElementTypeCount. The match is exact, including case, and *out is written only on success.
bool StackElementTypeFromName(std::string_view name, StackElementType* out) {
  for (int i = 0; i < kStackElementTypeCount; ++i) {
    auto type = static_cast<StackElementType>(i);
    if (name == StackElementTypeName(type)) {
      *out = type;
      return true;
    }
  }
  return false;
}

// Only ContentError becomes a false result; other exceptions pass through. error may be null when
// the caller doesn't want the message.
bool ParseTowerLists(std::string_view text, const std::string& file, TowerLists* out, std::string* error) {
  try {
    ParseDocument(sf::ParseJson(text, file), file, out);
    return true;
  } catch (const sf::ContentError& e) {
    if (error) *error = e.what();
    return false;
  }
}

bool LoadTowerLists(const std::string& path, TowerLists* out, std::string* error) {
  try {
    ParseDocument(sf::LoadJsonFile(path), path, out);
    return true;
  } catch (const sf::ContentError& e) {
    if (error) *error = e.what();
    return false;
  }
}

std::string TowerContentPath() { return sf::ContentPath("towers.json"); }
