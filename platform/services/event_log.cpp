/*
 * Keeps service calls as cleaned one-line strings in a bounded vector. Record and RecordParts both
 * go through Append, which trims old events, then cleans and joins the words. drained_ marks how
 * far Drain has read, so code that removes events must move it too.
 */
#include "platform/services/event_log.h"

#include <charconv>

namespace sf {

namespace {
constexpr size_t kMaxEvents = 20000;  // oldest half dropped past this (long autoplay runs)

void AppendClean(std::string& out, std::string_view text) {
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    // The unsigned copy matters: where char is signed, UTF-8 bytes above 0x7f would be negative
    // and turn into '?'.
    out.push_back(u < 0x20 || u == 0x7f ? '?' : c);
  }
}
}  // namespace

template <class Parts>
void ServiceEventLog::Append(std::string_view channel, const Parts& parts) {
  if (events_.size() >= kMaxEvents) {
    size_t drop = kMaxEvents / 2;
    events_.erase(events_.begin(), events_.begin() + static_cast<long>(drop));
    // Keeps the mark on the same event after the erase: 12000 becomes 2000. A mark of 4000 becomes
    // 0, since the unsigned subtraction would wrap.
    drained_ = drained_ > drop ? drained_ - drop : 0;
  }
  // The whole capacity up front: a short event ("haptic Light") then fits the
  // string's own buffer and recording it allocates nothing.
  if (events_.capacity() < kMaxEvents) events_.reserve(kMaxEvents);
  std::string line;
  AppendClean(line, channel);
  for (std::string_view part : parts) {
    line.push_back(' ');
    AppendClean(line, part);
  }
  events_.push_back(std::move(line));
}

void ServiceEventLog::Record(std::string_view channel, std::initializer_list<std::string_view> parts) {
  Append(channel, parts);
}

void ServiceEventLog::RecordParts(std::string_view channel, const std::vector<std::string>& parts) {
  Append(channel, parts);
}

std::vector<std::string> ServiceEventLog::Drain() {
  std::vector<std::string> out(events_.begin() + static_cast<long>(drained_), events_.end());
  drained_ = events_.size();
  return out;
}

void ServiceEventLog::Clear() {
  events_.clear();
  drained_ = 0;
}

std::string ServiceEventLog::Float(float value) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("nan");
}

}  // namespace sf
