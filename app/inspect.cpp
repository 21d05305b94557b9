/*
 * Turns textual paths into handles on live engine data, so that one lookup serves both reading and
 * writing. Lookup picks the root (a node, an engine figure or a component found by type), and
 * NodeField, ComponentField and Descend narrow it to a FieldHandle. Some handles point at the real
 * field, others at a static copy, for which a commit function can write the new value back;
 * SetPath runs it, GetPath does not. A handle is therefore good only until the next lookup.
 * DumpTree and StateHash walk the node tree themselves.
 */
#include "app/inspect.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/hash.h"
#include "engine/render/render_stats.h"
#include "engine/store/prefs.h"

using namespace sf;

namespace slabfall {

namespace {

// Applies the rest of a field path: [i] and .length, repeatedly.
bool Descend(FieldHandle h, std::string_view rest, FieldHandle* out, bool* isLength, std::string* error) {
  *isLength = false;
  // Each turn eats one part from the front of rest and moves h one level down. For "[2].length"
  // the first turn replaces h with element 2 and leaves ".length"; the second then needs that
  // element to be a list itself.
  while (!rest.empty()) {
    // The whole remainder is compared, so a length can only come last: ".length[0]" ends as an
    // unknown path part.
    if (rest == ".length" || rest == ".Length" || rest == ".Count") {
      if (!std::holds_alternative<std::shared_ptr<ListAccess>>(h)) {
        *error = "not a list";
        return false;
      }
      *isLength = true;
      *out = h;
      return true;
    }
    if (rest.front() == '[') {
      size_t close = rest.find(']');
      auto* l = std::get_if<std::shared_ptr<ListAccess>>(&h);
      if (close == std::string_view::npos || !l) {
        *error = "not a list";
        return false;
      }
      size_t idx = 0;
      auto r = std::from_chars(rest.data() + 1, rest.data() + close, idx);
      // Digits must fill the brackets exactly. "[]" and "[-1]" give an error code, since idx is
      // unsigned, and "[2x]" fails because parsing stops before the bracket.
      if (r.ec != std::errc() || r.ptr != rest.data() + close) {
        *error = "bad index";
        return false;
      }
      if (idx >= (*l)->size()) {
        *error =
            "index " + std::to_string(idx) + " out of range (length " + std::to_string((*l)->size()) + ")";
        return false;
      }
      h = (*l)->at(idx);
      rest.remove_prefix(close + 1);
      continue;
    }
    *error = "unknown path part '" + std::string(rest) + "'";
    return false;
  }
  *out = std::move(h);
  return true;
}

// "name[2].length" → "name", "[2].length"
std::pair<std::string_view, std::string_view> SplitFieldName(std::string_view s) {
  size_t cut = s.find_first_of("[.");
  if (cut == std::string_view::npos) return {s, {}};
  return {s.substr(0, cut), s.substr(cut)};
}

// Finds the component field that the rest of a path starts with, then applies
// the remainder ([i], .length). Field names may themselves contain dots
// ("CurrentColorObj.FogColor"), so the longest registered name wins.
bool ComponentField(Component& c, std::string_view rest, std::string_view owner, FieldHandle* h,
                    bool* isLength, std::string* error) {
  // Cuts are tried from the right. For "name[2].length" the candidates are the whole text, then
  // "name[2]", then "name"; if only the last is registered, Descend gets "[2].length". The first
  // registered name settles it, even if Descend then fails.
  for (size_t cut = rest.size();; --cut) {
    if (cut == rest.size() || rest[cut] == '.' || rest[cut] == '[') {
      FieldHandle field;
      if (cut > 0 && FindField(c, rest.substr(0, cut), &field))
        return Descend(field, rest.substr(cut), h, isLength, error);
    }
    // cut is unsigned, so the loop has to leave here: another decrement would wrap round to a huge
    // value.
    if (cut == 0) break;
  }
  *error = std::string(owner) + " has no field " + std::string(SplitFieldName(rest).first);
  return false;
}

// "#2" picks a child by index without looking at destroyQueued; any other text picks the first
// child of that name that is not queued. ResolveNode turns null into an error text.
Node* ChildByName(Node* n, std::string_view part) {
  if (!part.empty() && part.front() == '#') {
    int i = 0;
    auto r = std::from_chars(part.data() + 1, part.data() + part.size(), i);
    if (r.ec != std::errc() || i < 0 || i >= n->childCount()) return nullptr;
    return n->GetChild(i);
  }
  for (const auto& ch : n->children())
    if (ch->name() == part && !ch->destroyQueued()) return ch.get();
  return nullptr;
}

// node:A/B/#0.rest → node and ".rest" (or empty)
Node* ResolveNode(std::string_view where, std::string_view* rest, std::string* error) {
  // The node path ends at the first '.' that follows a complete segment.
  size_t dot = where.find('.');
  // The cut is at the first dot in the text. "A/B/#0.position" gives the node path "A/B/#0" and
  // the rest ".position", which keeps its dot because NodeField tests for it.
  std::string_view nodePath = dot == std::string_view::npos ? where : where.substr(0, dot);
  *rest = dot == std::string_view::npos ? std::string_view{} : where.substr(dot);
  size_t slash = nodePath.find('/');
  std::string_view first = nodePath.substr(0, slash);
  Node* n = Engine::Get().FindNode(first);
  if (!n) {
    *error = "no node named '" + std::string(first) + "'";
    return nullptr;
  }
  while (slash != std::string_view::npos) {
    nodePath.remove_prefix(slash + 1);
    slash = nodePath.find('/');
    std::string_view part = nodePath.substr(0, slash);
    Node* next = ChildByName(n, part);
    if (!next) {
      *error = "node '" + n->path() + "' has no child '" + std::string(part) + "'";
      return nullptr;
    }
    n = next;
  }
  return n;
}

std::string V3(Vector3 v) {
  std::string s = "(";  // appended, not "(" + string: GCC 12 misreports that as an overlapping copy
  s += FormatFloat(v.x) + ", " + FormatFloat(v.y) + ", " + FormatFloat(v.z) + ")";
  return s;
}

float CleanAngle(float a) {
  // Euler extraction can give 359.99998 for 0; print such values as 0.
  if (a >= 360.0f - 1e-3f) a -= 360.0f;
  // Has to follow the subtraction: 359.99998 is about -0.00002 by now, and this makes it a plain
  // 0.
  if (std::fabs(a) < 1e-3f) a = 0;
  return a;
}
Vector3 CleanEuler(Vector3 e) { return {CleanAngle(e.x), CleanAngle(e.y), CleanAngle(e.z)}; }

// A handle onto a node property, or a component field.
bool NodeField(Node* n, std::string_view rest, FieldHandle* h, bool* isLength, std::string* error,
               std::function<void()>* commit) {
  if (rest.empty() || rest.front() != '.') {
    *error = "a node path needs a property (.position, .active, .COMPONENT.FIELD, ...)";
    return false;
  }
  rest.remove_prefix(1);
  // Built-in names match only when nothing follows them. "position" has an empty tail and is found
  // below; "position.x" has the tail ".x" and goes on to the component lookup.
  auto [name, tail] = SplitFieldName(rest);
  // Built-in properties read into a temporary that commit writes back.
  struct Temp {
    Vector3 v;
    bool b = false;
    int i = 0;
    std::string s;
  };
  // Static because the handle and the commit lambda both use it after this function has returned.
  // All the copied properties share it, so a later lookup may overwrite it.
  static Temp tmp;  // driver is single-threaded; only used between lookup and commit
  *isLength = false;
  if (tail.empty()) {
    if (name == "position") {
      // The node is reached through a getter and a setter, so the handle points at the copy. Text
      // that does not parse never reaches the node, because SetPath commits only after a
      // successful parse.
      tmp.v = n->position();
      *h = &tmp.v;
      *commit = [n] { n->SetPosition(tmp.v); };
      return true;
    }
    if (name == "localPosition") {
      tmp.v = n->localPosition();
      *h = &tmp.v;
      *commit = [n] { n->SetLocalPosition(tmp.v); };
      return true;
    }
    if (name == "eulerAngles") {
      tmp.v = CleanEuler(n->eulerAngles());
      *h = &tmp.v;
      *commit = [n] { n->SetEulerAngles(tmp.v); };
      return true;
    }
    if (name == "localEulerAngles") {
      tmp.v = CleanEuler(n->localEulerAngles());
      *h = &tmp.v;
      *commit = [n] { n->SetLocalEulerAngles(tmp.v); };
      return true;
    }
    if (name == "localScale") {
      tmp.v = n->localScale();
      *h = &tmp.v;
      *commit = [n] { n->SetLocalScale(tmp.v); };
      return true;
    }
    if (name == "active") {
      tmp.b = n->activeSelf();
      *h = &tmp.b;
      *commit = [n] { n->SetActive(tmp.b); };
      return true;
    }
    if (name == "activeInHierarchy") {
      // The empty commit keeps a set away from the node: the parsed value stays in the temporary
      // and SetPath still returns true. childCount works the same way.
      tmp.b = n->activeInHierarchy();
      *h = &tmp.b;
      *commit = [] {};
      return true;
    }
    // tag and layer are plain members, so the handle points into the node itself. No commit is
    // needed, as a parsed value is in place at once.
    if (name == "tag") {
      *h = &n->tag;
      return true;
    }
    if (name == "layer") {
      *h = &n->layer;
      return true;
    }
    if (name == "childCount") {
      tmp.i = n->childCount();
      *h = &tmp.i;
      *commit = [] {};
      return true;
    }
    if (name == "name") {
      tmp.s = n->name();
      *h = &tmp.s;
      *commit = [n] { n->SetName(tmp.s); };
      return true;
    }
  }
  // .COMPONENT.FIELD...
  size_t dot = rest.find('.');
  if (dot == std::string_view::npos) {
    *error = "unknown node property '" + std::string(rest) + "'";
    return false;
  }
  std::string_view compName = rest.substr(0, dot);
  Component* c = n->GetComponentByName(compName);
  if (!c) {
    *error = "node '" + n->path() + "' has no component " + std::string(compName);
    return false;
  }
  return ComponentField(*c, rest.substr(dot + 1), compName, h, isLength, error);
}

bool Lookup(std::string_view path, FieldHandle* h, bool* isLength, std::string* error,
            std::function<void()>* commit) {
  static int intTmp;
  static float floatTmp;
  static double doubleTmp;
  *isLength = false;
  if (path.substr(0, 5) == "node:") {
    std::string_view rest;
    Node* n = ResolveNode(path.substr(5), &rest, error);
    return n && NodeField(n, rest, h, isLength, error, commit);
  }
  Engine& e = Engine::Get();
  // These fixed names come before the component search. One that matches none of them, such as
  // "Time.foo", falls through and is treated as CLASS.FIELD.
  if (path == "Time.frameCount") {
    *h = &e.time.frameCount;
    return true;
  }
  if (path == "Time.time") {
    doubleTmp = e.time.time;
    *h = &doubleTmp;
    *commit = [&e] { e.time.time = doubleTmp; };
    return true;
  }
  if (path == "Time.displayedFrames") {
    intTmp = static_cast<int>(e.clock.displayedFrames());
    *h = &intTmp;
    *commit = [] {};
    return true;
  }
  if (path == "Time.deltaTime") {
    *h = &e.time.deltaTime;
    return true;
  }
  if (path == "Render.drawCalls") {
    intTmp = RenderStats::drawCalls;
    *h = &intTmp;
    *commit = [] {};
    return true;
  }
  if (path == "Render.triangles") {
    intTmp = RenderStats::triangles;
    *h = &intTmp;
    *commit = [] {};
    return true;
  }
  if (path == "Screen.width" || path == "Screen.height") {
    intTmp = path == "Screen.width" ? e.device.screenWidth : e.device.screenHeight;
    *h = &intTmp;
    *commit = [] {};
    return true;
  }
  (void)floatTmp;
  size_t dot = path.find('.');
  if (dot == std::string_view::npos) {
    *error = "unknown path '" + std::string(path) + "'";
    return false;
  }
  std::string_view cls = path.substr(0, dot);
  Component* c = e.FindComponentByType(cls);
  if (!c) {
    *error = "no " + std::string(cls) + " in the scene";
    return false;
  }
  return ComponentField(*c, path.substr(dot + 1), cls, h, isLength, error);
}

void TreeLines(Node* n, int level, int depth, std::string* out) {
  out->append(static_cast<size_t>(level) * 2, ' ');
  *out += n->name() + " tag=" + n->tag + " layer=" + std::to_string(n->layer) +
          " active=" + (n->activeSelf() ? "true" : "false") + " pos=" + V3(n->localPosition()) +
          " euler=" + V3(CleanEuler(n->localEulerAngles())) + " scale=" + V3(n->localScale()) + "\n";
  // Checked after the node's own line, so depth 0 prints the starting node alone and depth 1 adds
  // its children.
  if (depth >= 0 && level >= depth) return;
  for (const auto& ch : n->children())
    if (!ch->destroyQueued()) TreeLines(ch.get(), level + 1, depth, out);
}

// Running FNV-1a state: each call feeds the previous value in as the seed, so the order of the
// calls is part of the result.
struct Hasher {
  uint64_t h = kFnv1aOffset;
  void Bytes(const void* p, size_t n) { h = Fnv1a({static_cast<const char*>(p), n}, h); }
  void Str(std::string_view s) {
    Bytes(s.data(), s.size());
    // The zero byte marks the end of the text; without it "ab" then "c" would hash the same as "a"
    // then "bc".
    Bytes("\0", 1);
  }
  // Values are rounded to steps of 0.0001: 1.00001 and 1.00002 both become 10000. Two close values
  // on either side of a rounding border still differ.
  void F(float v) {
    // Quantise so that harmless last-bit differences between code paths do not matter.
    long q = std::lround(static_cast<double>(v) * 1e4);
    Bytes(&q, sizeof q);
  }
};

// Feeds one component's fields to the hasher in the order Reflect reports them. The name goes in
// before the value, so equal values under different names stay apart. Floats and vectors take the
// quantised route; other kinds are hashed as formatted text.
class HashVisitor : public Reflector {
 public:
  explicit HashVisitor(Hasher& h) : h_(h) {}
  void Visit(std::string_view name, FieldHandle f) override {
    h_.Str(name);
    if (auto* p = std::get_if<float*>(&f)) {
      h_.F(**p);
      return;
    }
    if (auto* v = std::get_if<Vector3*>(&f)) {
      h_.F((*v)->x);
      h_.F((*v)->y);
      h_.F((*v)->z);
      return;
    }
    if (std::holds_alternative<std::shared_ptr<ListAccess>>(f)) {
      auto& l = std::get<std::shared_ptr<ListAccess>>(f);
      size_t n = l->size();
      h_.Bytes(&n, sizeof n);
      // A list of 256 elements is still hashed in full, one of 257 only by name and length, so a
      // changed element in a long list leaves the hash as it was.
      if (n > 256) return;  // long lists: length only
    }
    h_.Str(FormatField(f));
  }

 private:
  Hasher& h_;
};

// Goes depth first: the node, its components, then its children, so sibling order counts. Unlike
// TreeLines it does not skip children queued for destruction.
void HashNode(Hasher& h, Node* n) {
  h.Str(n->name());
  h.Str(n->tag);
  h.Bytes(&n->layer, sizeof n->layer);
  bool a = n->activeSelf();
  h.Bytes(&a, 1);
  Vector3 p = n->localPosition(), s = n->localScale();
  Quaternion q = n->localRotation();
  for (float v : {p.x, p.y, p.z, s.x, s.y, s.z, q.x, q.y, q.z, q.w}) h.F(v);
  for (const auto& c : n->components()) {
    h.Str(c->TypeName());
    HashVisitor hv(h);
    c->Reflect(hv);
  }
  for (const auto& ch : n->children()) HashNode(h, ch.get());
}

}  // namespace

bool GetPath(std::string_view path, std::string* out, std::string* error) {
  FieldHandle h;
  bool isLength = false;
  std::function<void()> commit;
  if (!Lookup(path, &h, &isLength, error, &commit)) return false;
  // Descend sets isLength only for a list handle, so std::get cannot throw here.
  if (isLength) {
    *out = std::to_string(std::get<std::shared_ptr<ListAccess>>(h)->size());
    return true;
  }
  *out = FormatField(h);
  return true;
}

bool SetPath(std::string_view path, std::string_view value, std::string* error) {
  FieldHandle h;
  bool isLength = false;
  std::function<void()> commit;
  if (!Lookup(path, &h, &isLength, error, &commit)) return false;
  if (isLength || std::holds_alternative<std::shared_ptr<ListAccess>>(h)) {
    *error = "cannot set a whole list";
    return false;
  }
  if (!ParseIntoField(h, value)) {
    *error = "'" + std::string(value) + "' does not fit " + std::string(path);
    if (const auto* s = std::get_if<ScalarAccess>(&h); s && !s->usable.empty())
      *error += " (it takes " + s->usable + ")";
    return false;
  }
  // commit is empty for handles that point straight at the field, and calling an empty
  // std::function would throw.
  if (commit) commit();
  return true;
}

bool CallOperation(std::string_view target, const CallArgs& args, std::string* error) {
  size_t dot = target.find('.');
  if (dot == std::string_view::npos) {
    *error = "call needs CLASS.OPERATION";
    return false;
  }
  std::string_view cls = target.substr(0, dot), op = target.substr(dot + 1);
  Component* c = Engine::Get().FindComponentByType(cls);
  if (!c) {
    *error = "no " + std::string(cls) + " in the scene";
    return false;
  }
  Method method;
  if (!FindMethod(*c, op, &method)) {
    *error = std::string(cls) + " has no operation " + std::string(op);
    return false;
  }
  // Only CallArgError becomes an error text; an exception of another type leaves this function.
  try {
    method(args);
  } catch (const CallArgError& e) {
    *error = std::string(target) + ": " + e.what();
    return false;
  }
  return true;
}

bool DumpTree(std::string_view path, int depth, std::string* out, std::string* error) {
  std::string_view rest;
  std::string_view where = path.substr(0, 5) == "node:" ? path.substr(5) : path;
  Node* n = ResolveNode(where, &rest, error);
  if (!n) return false;
  // A rest means a property was named, as in "A.position". out has not been touched yet, so it
  // keeps its old text on failure.
  if (!rest.empty()) {
    *error = "tree takes a node path";
    return false;
  }
  out->clear();
  TreeLines(n, 0, depth, out);
  return true;
}

// Of the time values only frameCount goes in. The roots follow and the stored entries come last,
// both in the order their containers give them.
uint64_t StateHash() {
  Hasher h;
  Engine& e = Engine::Get();
  h.Bytes(&e.time.frameCount, sizeof e.time.frameCount);
  for (const auto& r : e.roots()) HashNode(h, r.get());
  for (const PrefsEntry& p : PlayerPrefs::Entries()) {
    h.Str(p.key);
    h.Str(p.value);
  }
  return h.h;
}

}  // namespace slabfall
