// The small name table behind the headless driver's get / set / call and the
// reference remapping of Instantiate. A component lists its fields and
// operations once in Reflect(); visitors find them by name.
#pragma once

#include <charconv>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace sf {

class Node;
class Component;

// Any value a field can print as, for fields without a plain typed pointer
// (enums, computed values, std::vector<bool> elements).
struct ScalarAccess {
  std::function<std::string()> get;
  std::function<bool(std::string_view)> set;  // empty: read-only
  std::string usable = "";                    // what set takes when narrower than the type: "0 to 9"
};

// The values of an integer field its component can use (a pool index: 0 to
// the pool's length - 1; a counter compared with a length).
struct IntRange {
  int64_t min = 0;
  int64_t max = 0;
};
// A field of which only `usable` is set (the driver refuses the rest).
ScalarAccess RangedIntField(int32_t* value, IntRange usable);

struct ListAccess;

// A Ref<T> field of any object type.
struct RefAccess {
  std::function<Object*()> get;
  std::function<bool(Object*)> set;  // false when the object is not a T
};

// A typed view of one field.
using FieldHandle =
    std::variant<std::monostate, int32_t*, int64_t*, float*, double*, bool*, std::string*, Vector2*, Vector3*,
                 Color*, Quaternion*, RefAccess, ScalarAccess, std::shared_ptr<ListAccess>>;

struct ListAccess {
  std::function<size_t()> size;
  std::function<FieldHandle(size_t)> at;
};

// A call argument the operation's parameter type cannot hold (not a number,
// out of range, NaN, a fraction for an integer).
class CallArgError : public std::invalid_argument {
 public:
  CallArgError(size_t index, const std::string& text, const char* expected);
};

// Arguments of a driver `call`, as the script wrote them. The typed getters
// return the default when the argument is absent and throw CallArgError when
// it is present but does not fit.
struct CallArgs {
  std::vector<std::string> values;
  size_t size() const { return values.size(); }
  int Int(size_t i, int def = 0) const;
  float Float(size_t i, float def = 0) const;
  bool Bool(size_t i, bool def = false) const;
  std::string Str(size_t i, std::string def = "") const;
};
using Method = std::function<void(const CallArgs&)>;

template <class T>
FieldHandle MakeFieldHandle(T* p);

template <class T>
FieldHandle MakeListHandle(std::vector<T>* v) {
  auto la = std::make_shared<ListAccess>();
  la->size = [v] { return v->size(); };
  if constexpr (std::is_same_v<T, bool>) {
    la->at = [v](size_t i) -> FieldHandle {
      return ScalarAccess{[v, i] { return std::string((*v)[i] ? "true" : "false"); },
                          [v, i](std::string_view s) {
                            (*v)[i] = s == "true" || s == "1";
                            return true;
                          }};
    };
  } else {
    la->at = [v](size_t i) -> FieldHandle { return MakeFieldHandle(&(*v)[i]); };
  }
  return la;
}

template <class T>
FieldHandle MakeFieldHandle(T* p) {
  if constexpr (std::is_enum_v<T>) {
    return ScalarAccess{[p] { return std::to_string(static_cast<int64_t>(*p)); },
                        [p](std::string_view s) {
                          // Only values the enum's underlying type holds.
                          std::underlying_type_t<T> v{};
                          auto r = std::from_chars(s.data(), s.data() + s.size(), v);
                          if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
                          *p = static_cast<T>(v);
                          return true;
                        }};
  } else {
    return p;
  }
}

template <class T>
FieldHandle MakeFieldHandle(std::vector<T>* v) {
  return MakeListHandle(v);
}

template <class T>
FieldHandle MakeFieldHandle(Ref<T>* r);

class Reflector {
 public:
  virtual ~Reflector() = default;
  virtual void Visit(std::string_view name, FieldHandle field) = 0;
  virtual void VisitMethod(std::string_view /*name*/, const Method& /*method*/) {}
  // Whether methods are wanted (building std::function objects costs time).
  virtual bool WantsMethods() const { return false; }
  // Whether fields are wanted: a method lookup (every named timer call) skips
  // building their handles, some of which allocate.
  virtual bool WantsFields() const { return true; }

  template <class T>
  void Field(std::string_view name, T& value) {
    if (WantsFields()) Visit(name, MakeFieldHandle(&value));
  }
  // An integer field of which only `usable` means anything to the component.
  void Field(std::string_view name, int32_t& value, IntRange usable) {
    if (WantsFields()) Visit(name, RangedIntField(&value, usable));
  }
  void Computed(std::string_view name, std::function<std::string()> get) {
    if (WantsFields()) Visit(name, ScalarAccess{std::move(get), {}});
  }
  template <class F>
  void Call(std::string_view name, F&& fn) {
    if (!WantsMethods()) return;
    if constexpr (std::is_invocable_v<F, const CallArgs&>) {
      VisitMethod(name, Method(std::forward<F>(fn)));
    } else {
      VisitMethod(name, Method([f = std::forward<F>(fn)](const CallArgs&) mutable { f(); }));
    }
  }
};

template <class T>
FieldHandle MakeFieldHandle(Ref<T>* r) {
  return RefAccess{[r]() -> Object* { return r->get(); },
                   [r](Object* o) {
                     if (!o) {
                       *r = nullptr;
                       return true;
                     }
                     T* t = dynamic_cast<T*>(o);
                     if (!t) return false;
                     *r = t;
                     return true;
                   }};
}

// Formats a float in its shortest round-trip form (50, 59.5, 4.7).
std::string FormatFloat(float v);
std::string FormatDouble(double v);
// Prints a field the way the driver shows values.
std::string FormatField(const FieldHandle& h);
// Parses text into a scalar field; false when the text does not fit the type.
bool ParseIntoField(const FieldHandle& h, std::string_view text);

}  // namespace sf
