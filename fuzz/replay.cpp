// Replay files (--replay FILE): a bug report is someone else's file.
#include "app/replay_format.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  slabfall::Replay replay;
  std::string error;
  if (slabfall::ParseReplay(fuzz::AsText(data, size), &replay, &error)) {
    // What was read formats back into records of the same kinds.
    char line[1100];
    for (const slabfall::ReplayEvent& e : replay.events) slabfall::FormatReplayEvent(e, line, sizeof line);
    slabfall::FormatReplayHeader(replay.header);
  }
  return 0;
}
