/*
 * Turns a replay into text and back. The writing side builds the header as one string and puts
 * each event straight into a caller's buffer; ParseReplay walks the text line by line, from the
 * magic line through the header to the records, and leaves the events sorted by step. Both sides
 * take the record names from one table, so a kind missing there can be neither written properly
 * nor read. The quoting, number and time helpers come in pairs whose halves must agree, or a value
 * would not read back as it was written.
 */
#include "app/replay_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace slabfall {

namespace {

struct KindName {
  ReplayKind kind;
  const char* name;
};
// Searched, not indexed by enumerator, so the order of entries is free. A name must be unique and
// hold no space, because the parser compares it with the second word of a line.
constexpr KindName kKinds[] = {
    {ReplayKind::kDown, "down"},       {ReplayKind::kMove, "move"},   {ReplayKind::kUp, "up"},
    {ReplayKind::kCancel, "cancel"},   {ReplayKind::kBack, "back"},   {ReplayKind::kQuick, "quick"},
    {ReplayKind::kLine, "line"},       {ReplayKind::kSize, "size"},   {ReplayKind::kReload, "reload"},
    {ReplayKind::kFrame, "frame"},     {ReplayKind::kCheck, "check"}, {ReplayKind::kHidden, "hidden"},
    {ReplayKind::kVisible, "visible"}, {ReplayKind::kFps, "fps"},     {ReplayKind::kEnd, "end"},
};

const char* NameOf(ReplayKind kind) {
  for (const KindName& k : kKinds)
    if (k.kind == kind) return k.name;
  // Reached only by a value outside the table; ParseReplay refuses such a line as an unknown
  // record.
  return "?";
}

// Appends into a fixed buffer; `ok` turns false once something did not fit.
struct Out {
  char* p;
  char* end;
  bool ok = true;
  void Text(std::string_view s) {
    // Once ok is false it stays false. Otherwise a short piece could still fit after a long one
    // was dropped, and the line would have a hole in it.
    if (!ok || static_cast<size_t>(end - p) < s.size()) {
      ok = false;
      return;
    }
    std::memcpy(p, s.data(), s.size());
    p += s.size();
  }
  template <class T>
  void Number(T v) {
    if (!ok) return;
    // For floats to_chars gives the shortest text that reads back as the same value: 0.1f becomes
    // 0.1, not 0.100000001. It writes no terminating zero, so the result is measured by p alone.
    auto r = std::to_chars(p, end, v);
    if (r.ec != std::errc()) {
      ok = false;
      return;
    }
    p = r.ptr;
  }
  void Hex(uint64_t v) {
    char digits[16];
    // Filled from the last digit backwards, which keeps the leading zeros: 255 becomes
    // 00000000000000ff. ParseHex accepts nothing but this full width.
    for (int i = 15; i >= 0; --i, v >>= 4) digits[i] = "0123456789abcdef"[v & 15];
    Text({digits, 16});
  }
};

bool IsPointer(ReplayKind k) {
  return k == ReplayKind::kDown || k == ReplayKind::kMove || k == ReplayKind::kUp || k == ReplayKind::kCancel;
}

// Splits at single spaces; a quoted word keeps its spaces.
std::vector<std::string_view> Words(std::string_view line) {
  // The words are views into the line, quotes and escapes included, so the line's text must
  // outlive them. A quote counts only at the start of a word. For example, store string "a b" "c"
  // gives four words.
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    size_t start = i;
    if (line[i] == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') i += line[i] == '\\' ? 2 : 1;
      // Steps past the closing quote. The min covers a quote that is never closed, and a trailing
      // backslash whose jump of two went past the end; the word then runs to the end of the line.
      i = std::min(i + 1, line.size());
    } else {
      while (i < line.size() && line[i] != ' ') ++i;
    }
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

template <class T>
bool Parse(std::string_view s, T* v) {
  // The whole word has to be used up, so 12x fails, as does a number too large for the type.
  auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// strtof, not from_chars: the web toolchain's library reads no floats with it.
bool ParseFloat(std::string_view s, float* v) {
  // strtof needs a terminated string and a view has none, hence the copy into a buffer of 64
  // characters and a zero. Longer words are refused rather than cut.
  if (s.empty() || s.size() > 64) return false;
  char buf[65];
  std::memcpy(buf, s.data(), s.size());
  buf[s.size()] = 0;
  char* end = nullptr;
  *v = std::strtof(buf, &end);
  // An empty remainder shows that the whole word was a number; isfinite then turns away inf and
  // nan, which strtof would accept.
  return end == buf + s.size() && std::isfinite(*v);
}

bool ParseHex(std::string_view s, uint64_t* v) {
  if (s.size() != 16) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), *v, 16);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

// A quick record is not counted, although it follows the inputs of its step: it checks the result
// and is not itself an input.
bool IsTakenInput(ReplayKind kind) { return IsPointer(kind) || kind == ReplayKind::kBack; }

// Only the quote, the backslash and the newline are escaped. The first two keep the end of the
// word findable for Words, the newline keeps the text on one line; other bytes pass unchanged.
std::string QuoteText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Stricter than Words: a bare quote inside the text or an unknown escape makes it fail. After a
// failure out holds the part decoded so far, or its old content if the outer quotes were already
// wrong.
bool UnquoteText(std::string_view quoted, std::string* out) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return false;
  out->clear();
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    char c = quoted[i];
    if (c == '\\') {
      // The escaped character must lie before the closing quote. In a word of just quote,
      // backslash, quote, i is 1 and the size 3, so the backslash has nothing to escape and the
      // word is refused.
      if (i + 2 >= quoted.size()) return false;
      char n = quoted[++i];
      if (n == 'n')
        *out += '\n';
      else if (n == '"' || n == '\\')
        *out += n;
      else
        return false;
    } else if (c == '"') {
      return false;
    } else {
      *out += c;
    }
  }
  return true;
}

std::string FormatUtcMillis(int64_t ms) {
  // Rounds down, also before 1970, so that the milliseconds stay within 0 to 999. For -1 this
  // gives second -1 and 999 ms, that is 23:59:59.999 on the last day of 1969; plain division would
  // give second 0 and -1 ms.
  const int64_t secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  const int millis = static_cast<int>(ms - secs * 1000);
  const std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return buf;
}

bool ParseUtcMillis(std::string_view text, int64_t* ms) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, milli = 0;
  char tail = 0;
  const std::string copy(text);
  // The eighth conversion is there to catch text after the Z: it raises the count to 8, and only 7
  // passes.
  if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ%c", &y, &mo, &d, &h, &mi, &s, &milli, &tail) !=
      7)
    return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || milli < 0) return false;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  *ms = static_cast<int64_t>(timegm(&tm)) * 1000 + milli;
  return true;
}

std::string FormatReplayHeader(const ReplayHeader& h) {
  std::string out = "slabfall-replay " + std::to_string(h.version) + "\n";
  out += "build " + h.build + "\n";
  out += "content " + h.content + "\n";
  out += "commit " + h.commit + "\n";
  out += "recorded-by " + h.recordedBy + "\n";
  // The word after the number is what sets clockSeedFixed when the header is read back.
  out += "clock-seed " + std::to_string(h.clockSeed) + (h.clockSeedFixed ? " fixed\n" : " base\n");
  out += "clock-start " + FormatUtcMillis(h.clockStartMs) + "\n";
  out += "lang " + h.language + "\n";
  out += "size " + std::to_string(h.width) + " " + std::to_string(h.height) + "\n";
  for (const std::string& s : h.sdk) out += "sdk " + s + "\n";
  out += "store-digest " + h.storeDigest + "\n";
  // A string value is quoted so that it stays one word even with spaces in it; the parser wants
  // exactly four words on a store line.
  for (const sf::PrefsEntry& e : h.store)
    out += std::string("store ") + sf::PrefsTypeName(e.type) + " " + QuoteText(e.key) + " " +
           (e.type == sf::PrefsType::String ? QuoteText(e.value) : e.value) + "\n";
  out += "play\n";
  return out;
}

// A finger 0 going down at 540, 1200.5 in step 12 comes out as "12 down 0 540 1200.5" and a
// newline. When 0 is returned the buffer may already hold part of the line, which must not be
// used.
size_t FormatReplayEvent(const ReplayEvent& e, char* buf, size_t size) {
  Out o{buf, buf + size};
  o.Number(e.step);
  o.Text(" ");
  o.Text(NameOf(e.kind));
  switch (e.kind) {
    case ReplayKind::kDown:
    case ReplayKind::kMove:
    case ReplayKind::kUp:
    case ReplayKind::kCancel:
      o.Text(" ");
      o.Number(e.finger);
      o.Text(" ");
      o.Number(e.x);
      o.Text(" ");
      o.Number(e.y);
      break;
    case ReplayKind::kSize:
      o.Text(" ");
      // Sizes travel in the float fields x and y. The parser's limit of 8192 is far below 2^24, up
      // to which a float holds whole numbers exactly.
      o.Number(static_cast<int>(e.x));
      o.Text(" ");
      o.Number(static_cast<int>(e.y));
      break;
    case ReplayKind::kFrame:
    case ReplayKind::kFps:
      o.Text(" ");
      o.Number(e.x);
      break;
    case ReplayKind::kCheck:
    case ReplayKind::kQuick:
      o.Text(" ");
      o.Hex(e.hash);
      break;
    case ReplayKind::kLine:
      // A newline would split the text into a second, meaningless record, so the event is refused
      // with the same 0 as one that does not fit.
      if (e.text.find('\n') != std::string::npos) return 0;
      o.Text(" ");
      o.Text(e.text);
      break;
    default:
      break;
  }
  o.Text("\n");
  return o.ok ? static_cast<size_t>(o.p - buf) : 0;
}

// Two flags carry the state: sawMagic after the first real line, inPlay after the play line. The
// first bad line ends the reading, and out then keeps what was read before it.
bool ParseReplay(std::string_view text, Replay* out, std::string* error) {
  *out = Replay{};
  ReplayHeader& h = out->header;
  size_t at = 0;
  int lineNo = 0;
  bool inPlay = false, sawMagic = false;
  auto fail = [&](const std::string& what) {
    *error = "line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  while (at < text.size()) {
    const size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) break;  // torn last line: the run was cut off writing it
    std::string_view line = text.substr(at, nl - at);
    at = nl + 1;
    // Counted before blank lines and comments are skipped, so the number in an error matches what
    // an editor shows.
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string_view> w = Words(line);
    if (!sawMagic) {
      if (w.size() != 2 || w[0] != "slabfall-replay") return fail("not a slabfall replay");
      if (!Parse(w[1], &h.version) || h.version != 1)
        return fail("replay format version " + std::string(w[1]) + " is not one this build reads (1)");
      sawMagic = true;
      continue;
    }
    if (!inPlay) {
      const std::string_view key = w[0];
      // Taken from the line itself and not from the words, so values such as the build name keep
      // their spaces.
      const std::string_view rest =
          line.size() > key.size() ? line.substr(key.size() + 1) : std::string_view{};
      if (key == "play") {
        inPlay = true;
      } else if (key == "build") {
        h.build = rest;
      } else if (key == "content") {
        h.content = rest;
      } else if (key == "commit") {
        h.commit = rest;
      } else if (key == "recorded-by") {
        h.recordedBy = rest;
      } else if (key == "clock-seed") {
        if (w.size() != 3 || !Parse(w[1], &h.clockSeed) || (w[2] != "fixed" && w[2] != "base"))
          return fail("expected clock-seed N fixed|base");
        h.clockSeedFixed = w[2] == "fixed";
      } else if (key == "clock-start") {
        if (!ParseUtcMillis(rest, &h.clockStartMs))
          return fail("bad clock-start '" + std::string(rest) + "'");
      } else if (key == "lang") {
        h.language = rest;
      } else if (key == "size") {
        // The same limits, 16 to 8192, hold for size records further down.
        if (w.size() != 3 || !Parse(w[1], &h.width) || !Parse(w[2], &h.height) || h.width < 16 ||
            h.height < 16 || h.width > 8192 || h.height > 8192)
          return fail("expected size W H");
      } else if (key == "sdk") {
        h.sdk.emplace_back(rest);
      } else if (key == "store-digest") {
        h.storeDigest = rest;
      } else if (key == "store") {
        sf::PrefsEntry e;
        std::string value;
        if (w.size() != 4 || !UnquoteText(w[2], &e.key)) return fail("expected store TYPE \"KEY\" VALUE");
        if (w[1] == "int") {
          int v = 0;
          if (!Parse(w[3], &v)) return fail("bad int '" + std::string(w[3]) + "'");
          e.type = sf::PrefsType::Int;
          e.value = w[3];
        } else if (w[1] == "float") {
          float v = 0;
          if (!ParseFloat(w[3], &v)) return fail("bad float '" + std::string(w[3]) + "'");
          e.type = sf::PrefsType::Float;
          e.value = w[3];
        } else if (w[1] == "string") {
          if (!UnquoteText(w[3], &e.value)) return fail("bad string " + std::string(w[3]));
          e.type = sf::PrefsType::String;
        } else {
          return fail("store type must be int, float or string");
        }
        h.store.push_back(std::move(e));
      } else {
        return fail("unknown header line '" + std::string(key) + "'");
      }
      continue;
    }
    ReplayEvent e;
    if (w.size() < 2 || !Parse(w[0], &e.step) || e.step < 1) return fail("expected STEP KIND ...");
    const KindName* kind =
        std::find_if(std::begin(kKinds), std::end(kKinds), [&](const KindName& k) { return w[1] == k.name; });
    if (kind == std::end(kKinds)) return fail("unknown record '" + std::string(w[1]) + "'");
    e.kind = kind->kind;
    // Counts arguments only; the 2 stands for STEP and KIND. A down record with its three
    // arguments has five words.
    auto arity = [&](size_t n) { return w.size() == n + 2; };
    bool ok = true;
    switch (e.kind) {
      case ReplayKind::kDown:
      case ReplayKind::kMove:
      case ReplayKind::kUp:
      case ReplayKind::kCancel:
        ok = arity(3) && Parse(w[2], &e.finger) && ParseFloat(w[3], &e.x) && ParseFloat(w[4], &e.y);
        break;
      case ReplayKind::kSize: {
        int width = 0, height = 0;
        ok = arity(2) && Parse(w[2], &width) && Parse(w[3], &height) && width >= 16 && height >= 16 &&
             width <= 8192 && height <= 8192;
        e.x = static_cast<float>(width);
        e.y = static_cast<float>(height);
        break;
      }
      case ReplayKind::kFrame:
      case ReplayKind::kFps:
        ok = arity(1) && ParseFloat(w[2], &e.x) && e.x >= 0;
        break;
      case ReplayKind::kCheck:
      case ReplayKind::kQuick:
        ok = arity(1) && ParseHex(w[2], &e.hash);
        break;
      case ReplayKind::kLine: {
        // The first match is the kind itself, as only the step number comes before it. Cutting
        // from there, 6 characters on, keeps the spacing and quotes of the driver line as written.
        const size_t start = line.find(" line ");
        ok = start != std::string_view::npos && w.size() >= 3;
        if (ok) e.text = line.substr(start + 6);
        break;
      }
      default:
        ok = arity(0);
    }
    if (!ok) return fail("bad " + std::string(w[1]) + " record");
    if (e.kind == ReplayKind::kEnd) out->ended = true;
    // A maximum, because a file edited by hand may list its steps out of order; the sort comes
    // only after the loop.
    out->lastStep = std::max(out->lastStep, e.step);
    out->events.push_back(std::move(e));
  }
  if (!sawMagic) {
    *error = "empty file";
    return false;
  }
  if (!inPlay) {
    *error = "the header ends before its 'play' line (the run was cut off at its start)";
    return false;
  }
  // By step, equal steps in file order: a record moved to another step by
  // editing its number alone lands where it says.
  std::stable_sort(out->events.begin(), out->events.end(),
                   [](const ReplayEvent& a, const ReplayEvent& b) { return a.step < b.step; });
  return true;
}

}  // namespace slabfall
