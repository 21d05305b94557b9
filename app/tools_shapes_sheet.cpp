// The slab shapes contact sheet. Each shape gets a cell of its own: the shapes
// stand kSpacing apart in a world grid and every cell is a camera whose
// viewport is that cell, looking down at its shape from the front, so one
// Render call draws the whole sheet and neighbours never show in a cell.
#include <cstdio>
#include <string>
#include <vector>

#include "app/tools.h"
#include "engine/render/font.h"
#include "engine/render/renderer.h"
#include "engine/render/text.h"
#include "platform/headless/headless_gl.h"
#include "tower/slab_shapes.h"
#include "tower/tower_templates.h"

namespace {

constexpr int kColumns = 8;
constexpr int kCellWidth = 256;    // pixels
constexpr int kShapeHeight = 236;  // pixels of the cell above its label
constexpr int kLabelHeight = 44;
constexpr float kSpacing = 12.0f;       // world units between shapes
constexpr float kPitch = 58.0f;         // degrees the cameras look down
constexpr float kViewDistance = 11.0f;  // from the camera to the shape's centre
constexpr float kFieldOfView = 26.0f;

const sf::Color kBackground = sf::Color::FromBytes(236, 240, 247);
const sf::Color kPalette[] = {sf::Color::FromBytes(255, 96, 122), sf::Color::FromBytes(255, 176, 46),
                              sf::Color::FromBytes(72, 196, 255), sf::Color::FromBytes(120, 214, 110),
                              sf::Color::FromBytes(170, 128, 255)};

}  // namespace

int RenderShapesSheet(const std::string& path) {
  const int rows = (kStackElementTypeCount + kColumns - 1) / kColumns;
  const int cellHeight = kShapeHeight + kLabelHeight;
  const int width = kColumns * kCellWidth, height = rows * cellHeight;

  std::string error;
  std::unique_ptr<sf::HeadlessGl> gl = sf::HeadlessGl::Create(width, height, &error);
  if (!gl) {
    std::fprintf(stderr, "error: shapes sheet: no offscreen GL context: %s\n", error.c_str());
    return 1;
  }
  sf::Renderer renderer;
  if (!renderer.Init(&error)) {
    std::fprintf(stderr, "error: shapes sheet: %s\n", error.c_str());
    return 1;
  }
  renderer.SetQuality(1);

  std::vector<sf::MaterialPtr> materials;
  for (sf::Color c : kPalette) {
    sf::MaterialPtr m = MakeSlabSourceMaterial();
    m->color = c;
    materials.push_back(m);
  }

  std::vector<sf::MeshPtr> meshes;  // kept alive until the frame is drawn
  std::vector<sf::DrawItem> items;
  std::vector<sf::CameraView> cameras;
  sf::CameraView background;
  background.clearColor = kBackground;
  background.cullingMask = 0;
  background.depth = -1;
  cameras.push_back(background);

  const sf::Quaternion look = sf::Quaternion::Euler(kPitch, 0, 0);
  for (int i = 0; i < kStackElementTypeCount; ++i) {
    const int col = i % kColumns, row = i / kColumns;
    const sf::Vector3 centre{static_cast<float>(col) * kSpacing, 0, -static_cast<float>(row) * kSpacing};
    meshes.push_back(BuildSlabMesh(static_cast<StackElementType>(i)));
    items.push_back({meshes.back().get(), materials[static_cast<size_t>(i) % materials.size()].get(),
                     sf::Matrix4x4::TRS(centre, sf::Quaternion::identity(), sf::Vector3::one()), 0,
                     sf::Color::white()});

    sf::CameraView cam;
    cam.rotation = look;
    const sf::Vector3 target = centre + sf::Vector3{0, kSlabHeight * 0.5f, 0};
    cam.position = target - (look * sf::Vector3::forward()) * kViewDistance;
    cam.fieldOfView = kFieldOfView;
    cam.clearFlags = sf::ClearFlags::kDepthOnly;
    cam.depth = static_cast<float>(i);
    // Viewports are normalised with the origin at the bottom left.
    const float top = static_cast<float>(row * cellHeight);
    cam.viewport = {static_cast<float>(col * kCellWidth) / width,
                    1.0f - (top + kShapeHeight) / static_cast<float>(height),
                    static_cast<float>(kCellWidth) / width, static_cast<float>(kShapeHeight) / height};
    cameras.push_back(cam);
  }

  sf::LightState light;
  light.direction = sf::Vector3{0.35f, -1.0f, 0.55f}.normalized();
  light.color = sf::Color::FromBytes(255, 246, 232);
  light.ambient = {0.5f, 0.52f, 0.58f, 1};
  sf::FogState fog;

  gl->MakeCurrent();
  renderer.BeginFrame(width, height);
  renderer.Render(cameras, items, light, fog);

  std::vector<sf::Quad2D> quads;
  std::string fontError;
  sf::FontPtr font = sf::Font::LoadDefault({}, &fontError);
  if (font) {
    sf::TextStyle style;
    style.size = 22;
    style.color = sf::Color::FromBytes(40, 44, 60);
    style.wrap = false;
    for (int i = 0; i < kStackElementTypeCount; ++i) {
      const int col = i % kColumns, row = i / kColumns;
      const std::string label =
          std::to_string(i) + "  " + StackElementTypeName(static_cast<StackElementType>(i));
      sf::AppendText(
          *font, label, style,
          {static_cast<float>(col * kCellWidth), static_cast<float>(row * cellHeight + kShapeHeight),
           static_cast<float>(kCellWidth), static_cast<float>(kLabelHeight)},
          quads);
    }
    renderer.DrawQuads2D(quads);
  } else {
    std::fprintf(stderr, "warning: shapes sheet without labels: %s\n", fontError.c_str());
  }
  renderer.EndFrame();

  if (!gl->SavePng(path, &error)) {
    std::fprintf(stderr, "error: shapes sheet: %s\n", error.c_str());
    return 1;
  }
  renderer.Shutdown();
  std::printf("shapes sheet: %s (%d shapes)\n", path.c_str(), kStackElementTypeCount);
  return 0;
}
