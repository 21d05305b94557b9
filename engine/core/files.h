// Whole-file reading and writing that files planted by someone else cannot
// turn against the game: a FIFO never blocks a read, a device or a huge file
// is never read whole, and a write never goes through a link or into a file
// that was already there.
//
// Used for everything the game reads or writes in its own folders: content,
// the program cache, analytics, the editor's patterns. (The saved-settings
// store has its own file layer, engine/store/store_files.h.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sf::files {

// The whole of PATH when it is a regular file (a link is followed to the
// file it names) of at most maxBytes. Never blocks. false with *error saying
// what is wrong, without the path: "file not found", "is a FIFO, not a file",
// "is 1073741824 bytes, more than the 67108864 allowed", "cannot be read
// (Permission denied)".
bool ReadRegular(const std::string& path, uint64_t maxBytes, std::string* out, std::string* error);

// Replaces PATH with a file holding bytes: a new file made exclusively in
// PATH's folder (so never an existing file, nor what a link planted at its
// name points to), written (and synced if asked), then renamed over PATH,
// which is then the old file or the new one, never a mix. A link at PATH
// itself is replaced, not followed. false with *error naming the file.
bool Replace(const std::string& path, std::string_view bytes, bool sync, std::string* error);

// A descriptor for appending to PATH (made with mode 0644 when missing), or
// -1 with *error when PATH is not a regular file (a link is not followed).
// Never blocks.
int OpenForAppend(const std::string& path, std::string* error);

}  // namespace sf::files
