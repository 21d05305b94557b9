// Cost on the game thread of a saved-settings write on the desktop store, at
// the pattern a peak frame makes: a gem hit and a near miss in the same frame
// (two SetInt calls of keys that exist), frame after frame, while the store's
// writer thread commits and syncs in the background. Each iteration is one
// such frame; p50/p99/max are over the frames' write time in microseconds.
// The store lives in the system temp directory (the same disk as the user
// data directory here).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/store/prefs.h"

using namespace sf;

namespace {

using Clock = std::chrono::steady_clock;

class ScratchStore {
 public:
  ScratchStore() {
    std::string pattern = (std::filesystem::temp_directory_path() / "slabfall-bench-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    store_ = OpenSqliteStore(dir_ + "/prefs.db");
  }
  ~ScratchStore() {
    store_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  PrefsStore& store() { return *store_; }

 private:
  std::string dir_;
  std::unique_ptr<PrefsStore> store_;
};

void ReportPercentiles(benchmark::State& state, std::vector<double>& us) {
  std::sort(us.begin(), us.end());
  auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<size_t>(q * us.size()))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = us.back();
}

// Frames 1 ms apart: the writer commits (with a sync) between most of them,
// a harder case than the game's 8 ms at 120 fps.
void BM_StorePeakFrameWrites(benchmark::State& state) {
  ScratchStore scratch;
  PrefsStore& store = scratch.store();
  store.SetInt("Gem", 0);
  store.SetInt("NearMissCounter", 0);
  std::vector<double> us;
  us.reserve(static_cast<size_t>(state.max_iterations));
  int n = 0;
  for (auto _ : state) {
    ++n;
    auto start = Clock::now();
    store.SetInt("Gem", store.GetInt("Gem") + 1);
    store.SetInt("NearMissCounter", n);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    us.push_back(seconds * 1e6);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::string error;
  if (!store.Flush(&error)) state.SkipWithError(error.c_str());
  ReportPercentiles(state, us);
}
BENCHMARK(BM_StorePeakFrameWrites)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

// Writes back to back: the queue grows while the writer commits batches.
void BM_StoreWritesBackToBack(benchmark::State& state) {
  ScratchStore scratch;
  PrefsStore& store = scratch.store();
  std::vector<double> us;
  us.reserve(static_cast<size_t>(state.max_iterations));
  int n = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    store.SetInt("NearMissCounter", ++n);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    us.push_back(seconds * 1e6);
  }
  std::string error;
  if (!store.Flush(&error)) state.SkipWithError(error.c_str());
  ReportPercentiles(state, us);
}
BENCHMARK(BM_StoreWritesBackToBack)->UseManualTime()->Iterations(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
