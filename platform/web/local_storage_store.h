// Saved settings in the browser's localStorage. Every entry is one
// localStorage item: the key prefixed with "slabfall.", the value as a type
// tag and its text ("i:42", "f:0.5", "s:Hello"). The store reads all of its
// items once when opened and then serves reads from memory; writes go to
// memory and straight through to localStorage, so a closed tab loses nothing.
//
// When localStorage cannot be used (storage disabled, a sandboxed frame) the
// store logs one warning and keeps the session's settings in memory only; a
// full quota is logged once, the refused settings are saved again with the
// next write that passes, and Flush reports those still refused. An item that
// does not parse is skipped with a warning naming it.
#pragma once

#include <memory>

#include "engine/store/prefs.h"

namespace sf {

std::unique_ptr<PrefsStore> OpenLocalStorageStore();

}  // namespace sf
