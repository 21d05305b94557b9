// The replay file: one play session as text, one record a line, so that a
// replay can be read, diffed, edited by hand and attached to a bug report.
//
//   slabfall-replay 1
//   build slabfall 0.1.0 linux-x86_64        checked: another build refuses
//   content 9f3c0a1b22d4e5f6                 checked: content files and fonts
//   commit c5501d5…   recorded-by headless   what made it (not checked)
//   clock-seed 1 fixed | clock-seed 81234 base   clock-start 2026-01-01T12:00:00.000Z
//   lang English   size 1080 2280
//   sdk rewarded available …                 how the SDK stand-ins answer
//   store-digest 0123456789abcdef            then one `store` line per saved key:
//   store int "CurrentLevel" 7
//   play                                     the header ends here
//   STEP KIND ARGS…                          then the session, in step order
//
// STEP is the game step (Time.frameCount, 1-based) that a record belongs to.
// Inputs the step took (down/move/up/cancel F X Y, back) are listed with it;
// everything else happened between steps S-1 and S, before step S runs, in
// the order written: `line TEXT` (a driver line that changes the game:
// call, set, press, prefs, sdk), `size W H`, `reload` (the window rebuilt the
// scene), `frame DT` (a displayed frame of DT seconds fed to the frame-rate
// monitor while it samples), `check HASH` (the driver's state hash at that
// point), `end` (the run ended; STEP-1 steps ran). `quick HASH` follows the
// inputs of a step that took a finger down, up or cancelled, or a back press:
// a cheap fingerprint of the state at the end of that step, so that a
// difference is found at the step it starts. `hidden`, `visible` and
// `fps MEAN` say when the window was hidden and what the monitor measured.
//
// Numbers: floats in their shortest round-trip form, hashes as 16 hex
// digits, strings in double quotes with \" \\ \n escaped. A last line
// without its newline (a run killed while writing) is not read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/store/prefs.h"

namespace slabfall {

struct ReplayHeader {
  int version = 1;
  std::string build;    // BuildStamp() of the recording build
  std::string content;  // ContentDigest() there
  std::string commit;
  std::string recordedBy;  // "headless", "window", "web"
  bool clockSeedFixed = false;
  uint32_t clockSeed = 0;
  int64_t clockStartMs = 0;  // game clock's start, milliseconds since 1970 UTC
  std::string language;
  int width = 0, height = 0;
  std::vector<std::string> sdk;  // "rewarded available", … as the driver's sdk lines take them
  std::string storeDigest;
  std::vector<sf::PrefsEntry> store;
};

enum class ReplayKind {
  kDown,
  kMove,
  kUp,
  kCancel,
  kBack,
  kQuick,
  kLine,
  kSize,
  kReload,
  kFrame,
  kCheck,
  kHidden,
  kVisible,
  kFps,
  kEnd,
};

struct ReplayEvent {
  int64_t step = 0;
  ReplayKind kind = ReplayKind::kEnd;
  int finger = 0;
  float x = 0, y = 0;  // pointer position; size: width, height; frame: seconds; fps: the mean
  uint64_t hash = 0;   // check, quick
  std::string text;    // line
};

// Taken by the step it is stamped with (the others happen before that step).
bool IsTakenInput(ReplayKind kind);

struct Replay {
  ReplayHeader header;
  std::vector<ReplayEvent> events;  // by step; equal steps in file order
  bool ended = false;               // an `end` record: the run closed normally
  int64_t lastStep = 0;             // the highest step named
};

// The header's lines, up to and including "play".
std::string FormatReplayHeader(const ReplayHeader& header);
// One record's line, newline included, into buf (no allocation); returns its
// length, 0 when it does not fit. Line text must be one line.
size_t FormatReplayEvent(const ReplayEvent& e, char* buf, size_t size);
// Reads a whole replay. False with *error ("LINE N: what") when it is not one.
bool ParseReplay(std::string_view text, Replay* out, std::string* error);

// "2026-01-01T12:00:00.000Z" and back.
std::string FormatUtcMillis(int64_t ms);
bool ParseUtcMillis(std::string_view text, int64_t* ms);

// Text in double quotes with \" \\ \n escaped, and back (false when malformed).
std::string QuoteText(std::string_view text);
bool UnquoteText(std::string_view quoted, std::string* out);

}  // namespace slabfall
