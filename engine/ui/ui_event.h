// A list of callbacks for widget events (clicks, value changes, centring).
// Listeners are called in the order they were added. A listener may add or
// remove listeners (itself included) while the event runs: the running call
// goes through the list as it was when it started.
//
// Copies (Instantiate of a widget) keep the listeners, the way listeners
// wired when a scene is built belong to the widget's definition.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace sf {

template <class... Args>
class UIEvent {
 public:
  using Listener = std::function<void(Args...)>;

  // Returns an id for RemoveListener.
  int AddListener(Listener fn) {
    listeners_.push_back({++lastId_, std::move(fn)});
    return lastId_;
  }
  void RemoveListener(int id) {
    std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
  }
  void RemoveAllListeners() { listeners_.clear(); }
  int listenerCount() const { return static_cast<int>(listeners_.size()); }

  void Invoke(Args... args) const {
    if (listeners_.empty()) return;
    const std::vector<Entry> snapshot = listeners_;
    for (const Entry& e : snapshot)
      if (e.fn) e.fn(args...);
  }

 private:
  struct Entry {
    int id;
    Listener fn;
  };
  std::vector<Entry> listeners_;
  int lastId_ = 0;
};

}  // namespace sf
