// Background music: the menu's loop over the menu and the world map, the
// world's own loop in play. It follows the "Sound" switch at once (off stops
// it, on starts it again), fades from one loop to the next, and steps aside
// for effects: every event sound, hit and click ducks it for as long as the
// effect rings, and it comes back smoothly afterwards.
//
// The loops are synthesised off the game thread after start-up (on the web,
// where there is no thread, the one needed next is made when it is needed);
// a loop not ready yet starts once it is. With no sound device every loop is
// a silent clip under its own name, so headless runs choose and report the
// music as a sounding run does, at no cost.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/component.h"

class MusicManager : public sf::Behaviour<MusicManager> {
 public:
  static MusicManager* instance;  // first one created wins; cleared when it is destroyed

  static constexpr float kVolume = 1.0f;       // the loops carry their level (kMusicLoudnessDb)
  static constexpr float kDuckGain = 0.4f;     // under an event sound (−8 dB)
  static constexpr float kHitDuckGain = 0.7f;  // under a hit or a click (−3 dB)
  static constexpr float kDuckAttack = 0.04f;  // seconds to go down
  static constexpr float kDuckRelease = 0.4f;  // seconds to come back
  static constexpr float kFadeTime = 0.6f;     // seconds out and in when the loop changes

  const char* TypeName() const override { return "MusicManager"; }
  void Awake() override;
  void OnDestroy() override;
  void Update() override;
  void Reflect(sf::Reflector& r) override;

  // Lowers the music to `gain` for `seconds` (the deeper and longer of
  // overlapping requests wins), then lets it come back.
  void Duck(float seconds, float gain = kDuckGain);
  // The track the game wants now: −1 with the sound off, 0 over the menu or
  // the map, 1 + the world otherwise (game_music.h).
  int WantedTrack() const;

  int32_t playing = -1;  // track heard now (fading in or out), −1 for none
  float fade = 0;        // 0 … 1 of the current track
  float duck = 1;        // 0 … 1 gain from ducking

 private:
  void StartBuilding();
  const sf::AudioClip* Ready(int track);
  void PlayTrack(int track);

  // The player, the loops and their builder; a copy (a cloned template)
  // starts with its own, empty, and builds again when it wakes.
  struct Live {
    sf::AudioSource source;
    std::vector<sf::AudioClip> tracks;  // every track, once built (or silent)
    std::atomic<int> built{0};          // tracks[0 … built) are ready
    std::atomic<bool> stop{false};      // the builder stops after the track it is on
    std::thread builder;                // joined by ~Live before the tracks go
    Live() = default;
    Live(const Live&) = delete;
    Live& operator=(const Live&) = delete;
    ~Live() {
      stop.store(true, std::memory_order_relaxed);
      if (builder.joinable()) builder.join();
    }
  };
  struct LiveHolder {
    std::unique_ptr<Live> p = std::make_unique<Live>();
    LiveHolder() = default;
    LiveHolder(const LiveHolder&) : LiveHolder() {}
    LiveHolder& operator=(const LiveHolder&) { return *this; }
  };
  LiveHolder live_;
  bool started_ = false;      // building has begun
  bool clipStarted_ = false;  // the playing track's loop is on the player (not still being built)
  float duckTarget_ = 1;
  float duckHold_ = 0;
  float appliedVolume_ = -1;
};
