// A small mutation loop standing in for libFuzzer where the compiler has
// none: the same LLVMFuzzerTestOneInput, fed first with every corpus file
// and then with random mutations of them (bit flips, byte edits, inserted
// and deleted runs, splices, JSON-ish tokens). Without coverage feedback it
// finds less than libFuzzer, but it runs the same entry points under the
// sanitizers.
//
//   fuzz_<target> [-max_total_time=S] [-runs=N] [-seed=N] [-timeout=S] CORPUS_DIR|FILE ...
//
// A crash, sanitizer report or an input running longer than -timeout saves
// the input as crash-<hash> (or timeout-<hash>) in the working directory and
// ends the run with a non-zero status. A run that ends normally prints the
// executions and crashes ("coverage: n/a": no instrumentation).
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/core/hash.h"
#include "fuzz/fuzz_support.h"

// Under AddressSanitizer its death callback saves the input of a report.
#if defined(__SANITIZE_ADDRESS__)
#define SLABFALL_HAS_DEATH_CALLBACK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SLABFALL_HAS_DEATH_CALLBACK 1
#endif
#endif
#ifdef SLABFALL_HAS_DEATH_CALLBACK
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// The input being run, for the crash handlers (set before every run).
const std::string* gCurrent = nullptr;

void SaveCurrent(const char* kind) {
  if (!gCurrent) return;
  char name[64];
  std::snprintf(name, sizeof name, "%s-%016llx", kind, static_cast<unsigned long long>(sf::Fnv1a(*gCurrent)));
  if (FILE* f = std::fopen(name, "wb")) {
    std::fwrite(gCurrent->data(), 1, gCurrent->size(), f);
    std::fclose(f);
    std::fprintf(stderr, "mutation loop: input saved as %s\n", name);
  }
}

#ifdef SLABFALL_HAS_DEATH_CALLBACK
void OnDeath() { SaveCurrent("crash"); }
#endif

void OnSignal(int sig) {
  SaveCurrent(sig == SIGALRM ? "timeout" : "crash");
  std::signal(sig, SIG_DFL);
  if (sig == SIGALRM) {
    std::fprintf(stderr, "mutation loop: an input ran past the timeout\n");
    std::_Exit(3);
  }
  raise(sig);
}

const char* const kTokens[] = {
    "{",     "}",       "[",        "]",     "\"",          ":",          ",",     "null",    "true",
    "false", "-1",      "0",        "1e400", "-2147483648", "4294967297", "nan",   "\\u0000", "\"name\"",
    "\n",    "start\n", "step 3\n", "get ",  "set ",        "call ",      "tree ", ".length", "[0]"};

std::string Mutate(std::string s, const std::vector<std::string>& corpus, std::mt19937_64& rng) {
  auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    switch (rng() % 8) {
      case 0:  // flip a bit
        if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << (rng() % 8));
        break;
      case 1:  // set a byte
        if (!s.empty()) s[pick(s.size())] = static_cast<char>(rng() % 256);
        break;
      case 2:  // insert a byte
        s.insert(s.begin() + static_cast<long>(pick(s.size() + 1)), static_cast<char>(rng() % 256));
        break;
      case 3: {  // delete a run
        if (s.empty()) break;
        const size_t at = pick(s.size());
        s.erase(at, 1 + pick(std::min<size_t>(16, s.size() - at)));
        break;
      }
      case 4: {  // duplicate a run
        if (s.empty()) break;
        const size_t at = pick(s.size());
        const std::string run = s.substr(at, 1 + pick(32));
        s.insert(pick(s.size() + 1), run);
        break;
      }
      case 5: {  // splice in a piece of another input
        const std::string& other = corpus[pick(corpus.size())];
        if (other.empty()) break;
        const size_t at = pick(other.size());
        s.insert(pick(s.size() + 1), other.substr(at, 1 + pick(64)));
        break;
      }
      case 6:  // a token
        s.insert(pick(s.size() + 1), kTokens[pick(std::size(kTokens))]);
        break;
      case 7: {  // repeat an opening bracket (nesting)
        const std::string run(1 + pick(200), rng() % 2 ? '[' : '{');
        s.insert(pick(s.size() + 1), run);
        break;
      }
    }
  }
  if (s.size() > 64 * 1024) s.resize(64 * 1024);
  return s;
}

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

int main(int argc, char** argv) {
  double maxSeconds = 0;
  long long maxRuns = -1;
  uint64_t seed = 1;
  unsigned timeout = 20;
  std::vector<std::string> corpus;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* flag) { return a.substr(std::strlen(flag)); };
    if (a.rfind("-max_total_time=", 0) == 0) {
      maxSeconds = std::atof(value("-max_total_time=").c_str());
    } else if (a.rfind("-runs=", 0) == 0) {
      maxRuns = std::atoll(value("-runs=").c_str());
    } else if (a.rfind("-seed=", 0) == 0) {
      seed = std::strtoull(value("-seed=").c_str(), nullptr, 10);
    } else if (a.rfind("-timeout=", 0) == 0) {
      timeout = static_cast<unsigned>(std::atoi(value("-timeout=").c_str()));
    } else if (a.rfind("-", 0) == 0) {
      // libFuzzer flags this loop does not know are accepted and ignored.
    } else if (std::filesystem::is_directory(a)) {
      for (const auto& e : std::filesystem::directory_iterator(a))
        if (e.is_regular_file()) corpus.push_back(Slurp(e.path()));
    } else {
      corpus.push_back(Slurp(a));
    }
  }
  if (corpus.empty()) corpus.emplace_back();
#ifdef SLABFALL_HAS_DEATH_CALLBACK
  __sanitizer_set_death_callback(OnDeath);
#endif
  for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL, SIGALRM}) std::signal(sig, OnSignal);

  auto run = [&](const std::string& input) {
    gCurrent = &input;
    alarm(timeout);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    alarm(0);
    gCurrent = nullptr;
  };
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  long long executions = 0;
  for (const std::string& input : corpus) {  // every seed once, as libFuzzer does
    run(input);
    ++executions;
  }
  std::mt19937_64 rng(seed);
  const bool bounded = maxSeconds > 0 || maxRuns >= 0;
  while (bounded && (maxRuns < 0 || executions < maxRuns) && (maxSeconds <= 0 || elapsed() < maxSeconds)) {
    const std::string input = Mutate(corpus[static_cast<size_t>(rng() % corpus.size())], corpus, rng);
    run(input);
    ++executions;
  }
  const double seconds = elapsed();
  std::fprintf(
      stderr, "mutation loop: %lld executions in %.1f s (%.0f/s), %zu corpus inputs, coverage: n/a\n",
      executions, seconds, seconds > 0 ? static_cast<double>(executions) / seconds : 0.0, corpus.size());
  return 0;
}
