/*
 * Turns reflected fields into text and text back into fields, and converts the string arguments of
 * a call to typed values. FormatField and ParseIntoField each visit a FieldHandle with one
 * overload per alternative, so a type added to that variant needs handling in both. Numbers being
 * read pass through ParseNumber, while vectors, colors and quaternions are split into floats
 * first. Parsing into a field reports refusal by returning false, whereas the CallArgs getters
 * throw CallArgError.
 */
#include "engine/core/reflect.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/core/node.h"

namespace sf {

namespace {
template <class T>
bool ParseNumber(std::string_view s, T& out) {
  if (s.empty()) return false;
  if constexpr (std::is_floating_point_v<T>) {
    // strtod needs a terminating null, which a string_view does not promise, hence the copy.
    std::string tmp(s);
    char* end = nullptr;
    double v = std::strtod(tmp.c_str(), &end);
    // The number must use up the whole text, so "1.5x" is refused rather than read as 1.5.
    if (end != tmp.c_str() + tmp.size()) return false;
    // NaN, infinities and magnitudes beyond T reach no game field; neither
    // does a number T would hold as 0 (it was meant not to be 0).
    if (!(std::fabs(v) <= static_cast<double>(std::numeric_limits<T>::max()))) return false;
    // For a float field, 1e-50 is a nonzero double that narrows to 0 and is refused, while a plain
    // "0" passes.
    if (v != 0 && static_cast<T>(v) == 0) return false;
    out = static_cast<T>(v);
    return true;
  } else {
    // Overflow comes back as an error code, and from_chars skips no leading space and takes no
    // plus sign.
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
  }
}

std::string Vec(std::initializer_list<float> v) {
  std::string s = "(";
  bool first = true;
  for (float f : v) {
    if (!first) s += ", ";
    s += FormatFloat(f);
    first = false;
  }
  return s + ")";
}

// "(1, 2, 3)" or "1,2,3" → floats
bool ParseFloats(std::string_view s, float* out, int n) {
  std::string t;
  // Dropping parentheses and spaces lets the output of Vec be read back: "(1, 2, 3)" becomes
  // "1,2,3".
  for (char c : s)
    if (c != '(' && c != ')' && c != ' ') t += c;
  size_t pos = 0;
  for (int i = 0; i < n; ++i) {
    size_t comma = t.find(',', pos);
    std::string part = t.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    if (!ParseNumber(part, out[i])) return false;
    // Running out of commas is fine only on the last component: "1,2" for three floats stops at i
    // = 1 and returns false.
    if (comma == std::string::npos) return i == n - 1;
    pos = comma + 1;
  }
  return pos >= t.size() || t.find(',', pos) == std::string::npos;
}
}  // namespace

// Both lambdas keep the raw pointer, so the handle must not outlive the field's owner.
ScalarAccess RangedIntField(int32_t* value, IntRange usable) {
  return ScalarAccess{[value] { return std::to_string(*value); },
                      [value, usable](std::string_view text) {
                        // Parsing goes to a local first, so refused text leaves the field as it
                        // was.
                        int32_t v = 0;
                        if (!ParseNumber(text, v) || v < usable.min || v > usable.max) return false;
                        *value = v;
                        return true;
                      },
                      std::to_string(usable.min) + " to " + std::to_string(usable.max)};
}

// The index is zero-based in code and one-based in the message: index 0 reads "argument 1".
CallArgError::CallArgError(size_t index, const std::string& text, const char* expected)
    : std::invalid_argument("argument " + std::to_string(index + 1) + " '" + text + "' is not " + expected) {}

int CallArgs::Int(size_t i, int def) const {
  if (i >= values.size()) return def;
  int v = 0;
  if (ParseNumber(values[i], v)) return v;
  // A whole number written as a float (3.0) is accepted; 3.5 or 1e10 is not.
  double d = 0;
  // "3.0" gets here because from_chars stops at the point. The range test has to precede the cast,
  // since converting an out-of-range double to int is undefined.
  if (ParseNumber(values[i], d) && d == std::floor(d) && d >= std::numeric_limits<int>::min() &&
      d <= std::numeric_limits<int>::max())
    return static_cast<int>(d);
  throw CallArgError(i, values[i], "a 32-bit integer");
}
float CallArgs::Float(size_t i, float def) const {
  if (i >= values.size()) return def;
  float v = 0;
  if (!ParseNumber(values[i], v)) throw CallArgError(i, values[i], "a finite float");
  return v;
}
bool CallArgs::Bool(size_t i, bool def) const {
  if (i >= values.size()) return def;
  if (values[i] == "true" || values[i] == "1") return true;
  if (values[i] == "false" || values[i] == "0") return false;
  throw CallArgError(i, values[i], "true or false");
}
std::string CallArgs::Str(size_t i, std::string def) const { return i < values.size() ? values[i] : def; }

std::string FormatFloat(float v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  // to_chars writes no terminating null, so r.ptr marks where the text ends.
  return std::string(buf, r.ptr);
}

std::string FormatDouble(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string FormatField(const FieldHandle& h) {
  struct V {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(int32_t* p) const { return std::to_string(*p); }
    std::string operator()(int64_t* p) const { return std::to_string(*p); }
    std::string operator()(float* p) const { return FormatFloat(*p); }
    std::string operator()(double* p) const { return FormatDouble(*p); }
    std::string operator()(bool* p) const { return *p ? "true" : "false"; }
    std::string operator()(std::string* p) const { return "\"" + *p + "\""; }
    std::string operator()(Vector2* p) const { return Vec({p->x, p->y}); }
    std::string operator()(Vector3* p) const { return Vec({p->x, p->y, p->z}); }
    std::string operator()(Color* p) const { return Vec({p->r, p->g, p->b, p->a}); }
    std::string operator()(Quaternion* p) const { return Vec({p->x, p->y, p->z, p->w}); }
    // A destroyed target prints as null because Ref::get checks its id. A component prints as its
    // node's path, a dot and its type name.
    std::string operator()(const RefAccess& r) const {
      Object* o = r.get ? r.get() : nullptr;
      if (!o) return "null";
      if (auto* n = dynamic_cast<Node*>(o)) return n->path();
      if (auto* c = dynamic_cast<Component*>(o)) return c->node()->path() + "." + c->TypeName();
      return "object";
    }
    std::string operator()(const ScalarAccess& s) const { return s.get ? s.get() : "null"; }
    std::string operator()(const std::shared_ptr<ListAccess>& l) const {
      std::string s = "[";
      size_t n = l->size();
      for (size_t i = 0; i < n; ++i) {
        if (i) s += ", ";
        // Elements go through FormatField again, so nested lists print as nested brackets.
        s += FormatField(l->at(i));
      }
      return s + "]";
    }
  };
  return std::visit(V{}, h);
}

bool ParseIntoField(const FieldHandle& h, std::string_view text) {
  struct V {
    std::string_view t;
    bool operator()(std::monostate) const { return false; }
    bool operator()(int32_t* p) const { return ParseNumber(t, *p); }
    bool operator()(int64_t* p) const { return ParseNumber(t, *p); }
    bool operator()(float* p) const { return ParseNumber(t, *p); }
    bool operator()(double* p) const { return ParseNumber(t, *p); }
    bool operator()(bool* p) const {
      if (t == "true" || t == "1")
        *p = true;
      else if (t == "false" || t == "0")
        *p = false;
      else
        return false;
      return true;
    }
    bool operator()(std::string* p) const {
      std::string_view s = t;
      // The size test keeps a lone quote character from counting as both the opening and the
      // closing one; it is stored as it stands.
      if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
      *p = std::string(s);
      return true;
    }
    // The components are written as an array starting at the first member, so they must lie
    // consecutively in memory, in the order FormatField prints them.
    bool operator()(Vector2* p) const { return ParseFloats(t, &p->x, 2); }
    bool operator()(Vector3* p) const { return ParseFloats(t, &p->x, 3); }
    bool operator()(Color* p) const { return ParseFloats(t, &p->r, 4); }
    bool operator()(Quaternion* p) const { return ParseFloats(t, &p->x, 4); }
    bool operator()(const RefAccess& r) const {
      // Text can only clear a reference; an object path is refused.
      if (t == "null" && r.set) return r.set(nullptr);
      return false;
    }
    // A computed field has an empty set, and testing it first avoids the exception that calling an
    // empty std::function throws.
    bool operator()(const ScalarAccess& s) const { return s.set && s.set(t); }
    // A list cannot be assigned as a whole; its elements have handles of their own through at().
    bool operator()(const std::shared_ptr<ListAccess>&) const { return false; }
  };
  return std::visit(V{text}, h);
}

}  // namespace sf
