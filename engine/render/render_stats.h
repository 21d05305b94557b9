// Figures of the last rendered frame, readable through the driver.
#pragma once

namespace sf {
struct RenderStats {
  static inline int drawCalls = 0;
  static inline int triangles = 0;
};
}  // namespace sf
