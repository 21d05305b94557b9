// Ties CPU-side resources (meshes, textures) to the GPU copies the renderer
// keeps for them, without the resource knowing anything about GL.
//
// Each resource carries a GpuLink. The renderer caches its buffers by the
// link's uid and keeps a weak reference to the link's liveness token; once
// the resource is destroyed the token expires and the renderer frees the GL
// objects at the end of the next frame, on the GL thread. A copied resource
// gets a fresh uid and token, so a copy never aliases the original's buffers.
#pragma once

#include <cstdint>
#include <memory>

namespace sf {

class GpuLink {
 public:
  GpuLink() : uid_(NextUid()), alive_(std::make_shared<char>(0)) {}
  GpuLink(const GpuLink&) : GpuLink() {}
  GpuLink& operator=(const GpuLink&) { return *this; }  // keep our own identity
  GpuLink(GpuLink&&) noexcept : GpuLink() {}
  GpuLink& operator=(GpuLink&&) noexcept { return *this; }

  uint64_t uid() const { return uid_; }
  std::weak_ptr<const char> token() const { return alive_; }

 private:
  static uint64_t NextUid();
  uint64_t uid_;
  std::shared_ptr<const char> alive_;
};

}  // namespace sf
