#include "app/driver.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <vector>

#include "app/inspect.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/store/prefs.h"
#include "platform/services/services.h"

using namespace sf;

namespace slabfall {

namespace {

struct DriverError {
  std::string what;
};

constexpr double kMinFrameTime = 1e-4;  // seconds: 10,000 displayed frames a second

std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> t;
  std::string cur;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      cur += c;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (!cur.empty()) t.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) t.push_back(cur);
  return t;
}

std::string Unquote(std::string s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

long ParseLong(const std::string& s, const char* what) {
  long v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size())
    throw DriverError{"bad " + std::string(what) + " '" + s + "'"};
  return v;
}

double ParseDouble(const std::string& s, const char* what) {
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v))
    throw DriverError{"bad " + std::string(what) + " '" + s + "'"};
  return v;
}

// A saved integer is 32-bit: a wider number is refused, not wrapped.
int ParseInt32(const std::string& s, const char* what) {
  long v = ParseLong(s, what);
  if (v < INT32_MIN || v > INT32_MAX)
    throw DriverError{"bad " + std::string(what) + " '" + s + "' (outside the 32-bit range)"};
  return static_cast<int>(v);
}

// A saved float must stay finite once narrowed, and not become 0 unless it was.
float ParseFloat(const std::string& s, const char* what) {
  double v = ParseDouble(s, what);
  if (std::fabs(v) > FLT_MAX) throw DriverError{"bad " + std::string(what) + " '" + s + "' (too large)"};
  if (v != 0 && static_cast<float>(v) == 0)
    throw DriverError{"bad " + std::string(what) + " '" + s + "' (too small: it would be saved as 0)"};
  return static_cast<float>(v);
}

bool Compare(const std::string& lhs, const std::string& op, const std::string& rhs) {
  char* e1 = nullptr;
  char* e2 = nullptr;
  double a = std::strtod(lhs.c_str(), &e1), b = std::strtod(rhs.c_str(), &e2);
  bool numeric = !lhs.empty() && !rhs.empty() && *e1 == 0 && *e2 == 0;
  if (!numeric) {
    if (lhs == "true" || lhs == "false") {
      numeric = rhs == "true" || rhs == "false";
      a = lhs == "true";
      b = rhs == "true";
    }
  }
  if (numeric) {
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    if (op == ">=") return a >= b;
  }
  std::string l = Unquote(lhs), r = Unquote(rhs);
  if (op == "==") return l == r;
  if (op == "!=") return l != r;
  if (op == "<") return l < r;
  if (op == "<=") return l <= r;
  if (op == ">") return l > r;
  if (op == ">=") return l >= r;
  throw DriverError{"unknown comparison '" + op + "'"};
}

class Driver {
 public:
  explicit Driver(GameApp& app) : app_(app) {}

  // Returns false on quit.
  bool Run(const std::string& line) {
    std::vector<std::string> t = Tokens(line);
    if (t.empty()) return true;
    const std::string& cmd = t[0];
    auto need = [&](size_t n, const char* usage) {
      if (t.size() < n) throw DriverError{std::string("usage: ") + usage};
    };
    auto started = [&] {
      if (!app_.started()) throw DriverError{"'" + cmd + "' needs 'start' first"};
    };
    std::string rest = line.substr(line.find(cmd) + cmd.size());
    rest.erase(0, rest.find_first_not_of(" \t"));
    rest.erase(rest.find_last_not_of(" \t\r") + 1);

    if (cmd == "quit") return false;
    if (cmd == "start") {
      app_.Start();
    } else if (cmd == "step") {
      need(2, "step N");
      started();
      long n = ParseLong(t[1], "frame count");
      if (n < 0) throw DriverError{"bad frame count '" + t[1] + "'"};
      for (long i = 0; i < n; ++i) Frame();
    } else if (cmd == "dt") {
      need(2, "dt SECONDS");
      double d = ParseDouble(t[1], "frame time");
      // The floor keeps `wait` and `until` to a bounded number of frames.
      if (d < kMinFrameTime || d > 1) throw DriverError{"frame time must be from 0.0001 to 1 seconds"};
      dt_ = static_cast<float>(d);
    } else if (cmd == "wait") {
      need(2, "wait SECONDS");
      started();
      double s = ParseDouble(t[1], "seconds");
      double until = Clock() + s - 1e-9;
      while (Clock() < until) Frame();
    } else if (cmd == "until") {
      need(5, "until PATH OP VALUE SECONDS");
      started();
      size_t n = t.size();
      double secs = ParseDouble(t[n - 1], "seconds");
      std::string value = t[n - 2], op = t[n - 3];
      std::string path = JoinTokens(t, 1, n - 3);
      double limit = Clock() + secs;
      int frames = 0;
      for (;;) {
        std::string cur, err;
        if (!GetPath(path, &cur, &err)) throw DriverError{err};
        if (Compare(cur, op, value)) {
          std::printf("until: ok after %d frames\n", frames);
          break;
        }
        if (Clock() >= limit - 1e-9) {
          std::printf("until: timeout\n");
          break;
        }
        Frame();
        ++frames;
      }
    } else if (cmd == "touch") {
      need(2, "touch down X Y | touch move X Y | touch up");
      started();
      if (t[1] == "up") {
        Input::Queue({PointerInput::Kind::Up, 0, lastTouch_});
      } else if (t[1] == "down" || t[1] == "move") {
        need(4, "touch down X Y");
        lastTouch_ = {static_cast<float>(ParseDouble(t[2], "x")), static_cast<float>(ParseDouble(t[3], "y"))};
        Input::Queue({t[1] == "down" ? PointerInput::Kind::Down : PointerInput::Kind::Move, 0, lastTouch_});
      } else {
        throw DriverError{"unknown touch action '" + t[1] + "'"};
      }
    } else if (cmd == "hold") {
      need(2, "hold N [X Y]");
      started();
      long n = ParseLong(t[1], "frame count");
      Vector2 p{app_.engine().device.screenWidth * 0.5f, app_.engine().device.screenHeight * 0.5f};
      if (t.size() >= 4)
        p = {static_cast<float>(ParseDouble(t[2], "x")), static_cast<float>(ParseDouble(t[3], "y"))};
      lastTouch_ = p;
      Input::Queue({PointerInput::Kind::Down, 0, p});
      for (long i = 0; i < n; ++i) Frame();
      Input::Queue({PointerInput::Kind::Up, 0, p});
    } else if (cmd == "visibility") {
      need(2, "visibility hidden|visible");
      started();
      if (t[1] != "hidden" && t[1] != "visible")
        throw DriverError{"visibility must be hidden or visible, not '" + t[1] + "'"};
      app_.SetPaused(t[1] == "hidden");
    } else if (cmd == "back") {
      started();
      Input::QueueBack();  // Escape / the browser's back, seen by the next frame
    } else if (cmd == "press") {
      need(2, "press NAME");
      started();
      Press(rest);
    } else if (cmd == "call") {
      need(2, "call CLASS.OPERATION [ARG ...]");
      started();
      CallArgs args;
      for (size_t i = 2; i < t.size(); ++i) args.values.push_back(Unquote(t[i]));
      std::string err;
      if (!CallOperation(t[1], args, &err)) throw DriverError{err};
    } else if (cmd == "get") {
      need(2, "get PATH");
      std::string v, err;
      if (!GetPath(rest, &v, &err)) throw DriverError{err};
      std::printf("%s = %s\n", rest.c_str(), v.c_str());
    } else if (cmd == "set") {
      need(3, "set PATH VALUE");
      std::string path = JoinTokens(t, 1, t.size() - 1);
      std::string err;
      if (!SetPath(path, t.back(), &err)) throw DriverError{err};
    } else if (cmd == "tree") {
      need(2, "tree PATH [DEPTH]");
      int depth = -1;
      std::string path = rest;
      if (t.size() >= 3) {
        long d = 0;
        auto r = std::from_chars(t.back().data(), t.back().data() + t.back().size(), d);
        if (r.ec == std::errc() && r.ptr == t.back().data() + t.back().size()) {
          depth = static_cast<int>(d);
          path = JoinTokens(t, 1, t.size() - 1);
        }
      }
      std::string out, err;
      if (!DumpTree(path, depth, &out, &err)) throw DriverError{err};
      std::fputs(out.c_str(), stdout);
    } else if (cmd == "prefs") {
      Prefs(t);
    } else if (cmd == "sdk") {
      Sdk(t);
    } else if (cmd == "events") {
      for (const std::string& e : Services::DrainEvents()) std::printf("%s\n", e.c_str());
    } else if (cmd == "log") {
      for (const std::string& l : Log::Drain()) std::printf("%s\n", l.c_str());
    } else if (cmd == "screenshot") {
      need(2, "screenshot FILE");
      started();
      std::string err;
      if (!app_.Screenshot(rest, &err)) throw DriverError{"screenshot " + rest + ": " + err};
    } else if (cmd == "hash") {
      started();
      std::printf("%016llx\n", static_cast<unsigned long long>(StateHash()));
    } else if (cmd == "lang") {
      need(2, "lang LANGUAGE");
      if (app_.started()) throw DriverError{"'lang' must come before 'start'"};
      app_.engine().device.language = t[1];
    } else if (cmd == "size") {
      need(2, "size WxH");
      if (app_.started()) throw DriverError{"'size' must come before 'start'"};
      int w = 0, h = 0;
      if (!ParseScreenSize(t[1], &w, &h)) throw DriverError{"bad size '" + t[1] + "' (WxH, each 16 to 8192)"};
      app_.config().width = w;
      app_.config().height = h;
      app_.engine().device.screenWidth = w;
      app_.engine().device.screenHeight = h;
    } else {
      throw DriverError{"unknown command '" + cmd + "'"};
    }
    std::fflush(stdout);
    return true;
  }

 private:
  void Frame() { app_.Frame(dt_); }
  // What wait and until measure: game time, or while the game is paused
  // (nothing would ever pass) the display's time.
  double Clock() { return app_.paused() ? app_.engine().clock.now() : app_.engine().time.time; }

  static std::string JoinTokens(const std::vector<std::string>& t, size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to; ++i) {
      if (i > from) s += ' ';
      s += t[i];
    }
    return s;
  }

  void Press(const std::string& name) {
    // The first active node of that name holding a button.
    std::vector<Node*> stack;
    for (auto it = app_.engine().roots().rbegin(); it != app_.engine().roots().rend(); ++it)
      stack.push_back(it->get());
    while (!stack.empty()) {
      Node* n = stack.back();
      stack.pop_back();
      if (!n->activeSelf() || n->destroyQueued()) continue;
      if (n->name() == name) {
        Component* b = n->GetComponentByName("Button");
        if (!b) b = n->GetComponentByName("Toggle");  // a switch: press flips it
        if (b && b->isActiveAndEnabled() && b->CallMethod("Click")) return;
      }
      for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) stack.push_back(it->get());
    }
    throw DriverError{"no active button or switch named '" + name + "' is shown"};
  }

  void Prefs(const std::vector<std::string>& t) {
    app_.OpenStore();
    if (t.size() >= 5 && t[1] == "set") {
      const std::string& key = t[2];
      std::string value = Unquote(t[4]);
      if (t[3] == "int") {
        PlayerPrefs::SetInt(key, ParseInt32(value, "integer"));
      } else if (t[3] == "string") {
        PlayerPrefs::SetString(key, value);
      } else if (t[3] == "float") {
        PlayerPrefs::SetFloat(key, ParseFloat(value, "float"));
      } else {
        throw DriverError{"prefs type must be int or string, not '" + t[3] + "'"};
      }
    } else if (t.size() >= 5 && t[1] == "get") {
      const std::string& key = t[2];
      std::string def = Unquote(t[4]);
      if (t[3] == "int") {
        std::printf("%s = %d\n", key.c_str(), PlayerPrefs::GetInt(key, ParseInt32(def, "integer")));
      } else if (t[3] == "string") {
        std::printf("%s = \"%s\"\n", key.c_str(), PlayerPrefs::GetString(key, def).c_str());
      } else if (t[3] == "float") {
        std::printf("%s = %s\n", key.c_str(),
                    FormatFloat(PlayerPrefs::GetFloat(key, ParseFloat(def, "float"))).c_str());
      } else {
        throw DriverError{"prefs type must be int or string, not '" + t[3] + "'"};
      }
    } else if (t.size() >= 3 && t[1] == "delete") {
      PlayerPrefs::DeleteKey(t[2]);
    } else {
      throw DriverError{
          "usage: prefs set KEY int|string VALUE | prefs get KEY int|string DEFAULT | prefs delete KEY"};
    }
  }

  void Sdk(const std::vector<std::string>& t) {
    if (t.size() < 3) throw DriverError{"usage: sdk rewarded|interstitial|cohort|gdpr ..."};
    std::string err;
    if (!Services::Configure(t[1], t[2], &err)) throw DriverError{err};
  }

  GameApp& app_;
  float dt_ = 1.0f / 120.0f;
  Vector2 lastTouch_;
};

}  // namespace

bool ParseScreenSize(std::string_view text, int* width, int* height) {
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  auto whole = [](std::string_view s, int* out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && *out >= 16 && *out <= 8192;
  };
  return whole(text.substr(0, x), width) && whole(text.substr(x + 1), height);
}

int RunDriver(std::istream& in, GameApp& app) {
  Driver d(app);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    try {
      if (!d.Run(line.substr(first))) break;
    } catch (const DriverError& e) {
      std::fflush(stdout);
      std::fprintf(stderr, "error: line %d: %s\n", lineNo, e.what.c_str());
      return 2;
    }
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace slabfall
