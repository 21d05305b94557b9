/*
 * Numbers GPU links from 1 with one atomic counter, so links made on different threads get
 * different uids.
 */
#include "engine/render/gpu_link.h"

#include <atomic>

namespace sf {

uint64_t GpuLink::NextUid() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace sf
