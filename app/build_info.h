// What a replay records about the program that made it: the build stamp
// (version and platform; builds of one version on one platform play each
// other's replays, whatever their build type), the source commit it was
// configured at, and a digest of the content and fonts it reads.
#pragma once

#include <string>

namespace slabfall {

// "slabfall 0.1.0 linux-x86_64", "slabfall 0.1.0 web-wasm32".
std::string BuildStamp();
// The commit the build tree was configured at ("unknown" outside git).
std::string BuildCommit();
// 16 hex digits of FNV-1a over every content file (relative path and bytes,
// in path order) and the font files the text renderer picks. Reads them all:
// call it off the game thread.
std::string ContentDigest();

}  // namespace slabfall
