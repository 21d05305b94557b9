// The integrity-checked store: integers that must not be edited by hand,
// kept in the ordinary saved-settings store (PlayerPrefs) next to a digest.
//
// For KEY it writes, in PlayerPrefs:
//   KEY                       int     the value
//   KEY + "_encryption_check" string  HMAC-SHA256, lowercase hex
//   KEY + "_used_key"         int     index of the secret key used
// The digest is keyed by the private key and one secret key drawn at random,
// over the value's type name, the value and the key name joined with "_"
// ("int_42_game_count_for_ad"), so a value and digest copied to another key do
// not check. A value whose digest is missing or wrong, or whose key index is
// out of range, reads as the caller's default, with one log line per key and
// run. Saves of earlier builds, whose digest left the key name out, are read
// in the first run of this build on a store and rewritten in the bound form;
// the store then holds "integrity_key_bound" (itself checked) and later runs
// accept the bound form only. The keys are configuration (LoadIntegrityKeys)
// and are never logged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sf {

class IntegrityPrefs {
 public:
  // Installs the keys used by every later read and write. Until keys are
  // installed, reads give the default and writes are refused with a log line.
  static void SetKeys(std::string privateKey, std::vector<std::string> secretKeys);
  static bool HasKeys();

  static void SetInt(std::string_view key, int value);
  static int GetInt(std::string_view key, int defaultValue = 0);
  // True when KEY holds a value whose digest checks, i.e. GetInt would not
  // fall back to the default.
  static bool HasKey(std::string_view key);
  // Removes the value, its digest and its key index.
  static void DeleteKey(std::string_view key);
};

// Reads {"privateKey": "...", "secretKeys": ["...", x5]} and installs the keys.
// Secret keys must be 5 strings of 8 ASCII letters or digits; the private key
// at least 16 characters. On failure returns false, sets *error (file, JSON
// path and what is wrong, never a key) and leaves the installed keys as they
// were.
bool LoadIntegrityKeys(const std::string& path, std::string* error);

}  // namespace sf
