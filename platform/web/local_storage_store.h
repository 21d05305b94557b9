// Saved settings in the browser's localStorage. Every entry is one
// localStorage item: the key prefixed with "slabfall.", the value as a type
// tag and its text ("i:42", "f:0.5", "s:Hello"). The store reads all of its
// items once when opened and then serves reads from memory; writes go to
// memory and straight through to localStorage, so a closed tab loses nothing.
//
// A change of several keys (PlayerPrefs::Change) is one localStorage write:
// the whole change goes first into the one item "slabfall~change", then into
// the items of its keys, then that item is removed. A page closed between
// finds the item at its next start and applies it, so the change is kept
// whole or not at all.
//
// One tab writes the saves at a time, as one process does on the desktop:
// the tab that holds them keeps "slabfall~owner" (its tab id and a heartbeat
// renewed every second) up to date. A tab opened while another holds them
// loads the values and plays from memory, saying so; a tab that finds its
// hold taken (it was asleep long enough for another to take over) stops
// saving and says so. The hold passes on when its tab closes (at once) or
// stops beating (after 5 s).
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
