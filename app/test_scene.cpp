/*
 * Assembles one hard-coded picture from procedural meshes, lit materials, fog, a ring of
 * billboards and a list of UI quads, with no game state behind it. The 3D part is collected first
 * and drawn by Render; the quads, text included, gather in one list that DrawQuads2D draws over it
 * before EndFrame. The PNG entry point wraps this in its own offscreen context, renderer and font,
 * then saves the result.
 */
#include "app/test_scene.h"

#include <vector>

#include "engine/render/font.h"
#include "engine/render/primitives.h"
#include "engine/render/renderer.h"
#include "engine/render/text.h"
#include "platform/headless/headless_gl.h"

namespace sf {

void RenderTestScene(Renderer& renderer, Font* font, int width, int height) {
  // Built once per call: the scene is small and the meshes are cached by the
  // renderer only as long as these objects live.
  MeshPtr ground = MakePlane(60, 120);
  MeshPtr cube = MakeCube(1.0f);
  MeshPtr sphere = MakeSphere(0.8f, 32, 20);
  MeshPtr ring = MakeRing(1.1f, 1.6f, 0.3f, 64);

  const Color sky = Color::FromBytes(170, 215, 245);
  MaterialPtr groundMat = MakeLitMaterial(Color::FromBytes(120, 200, 140));
  MaterialPtr red = MakeLitMaterial(Color::FromBytes(240, 44, 44), 0.4f);
  MaterialPtr white = MakeLitMaterial(Color::FromBytes(250, 250, 250), 0.8f);
  MaterialPtr ringMat = MakeLitMaterial(Color::FromBytes(255, 190, 40), 0.3f);
  MaterialPtr pillar = MakeLitMaterial(Color::FromBytes(110, 120, 230), 0.2f);
  MaterialPtr glass = MakeLitMaterial(Color{0.3f, 0.9f, 1.0f, 0.5f}, 0.6f);
  glass->transparent = true;

  std::vector<DrawItem> items;
  // DrawItem takes raw pointers from the shared ones, so each mesh and material must be a local
  // that lives until Render. Passing a temporary such as MakeCube(1.0f) straight in would leave a
  // dangling pointer.
  auto add = [&](const MeshPtr& m, const MaterialPtr& mat, Vector3 p, Vector3 euler, Vector3 s) {
    items.push_back({m.get(), mat.get(), Matrix4x4::TRS(p, Quaternion::Euler(euler), s), 0, Color::white()});
  };
  add(ground, groundMat, {0, 0, 40}, {}, Vector3::one());
  add(cube, red, {-2.3f, 0.6f, 0.5f}, {0, 35, 0}, {1.2f, 1.2f, 1.2f});
  add(sphere, white, {0, 0.8f, 0}, {}, Vector3::one());
  add(ring, ringMat, {2.4f, 0.0f, 0.3f}, {-20, 0, 0}, Vector3::one());
  add(cube, glass, {0.9f, 0.5f, -1.8f}, {0, 20, 0}, {0.6f, 1.0f, 0.6f});
  // Two rows of pillars walking into the fog, all one instanced draw.
  for (int i = 0; i < 24; ++i) {
    // z runs from 4 to 61.5. With the camera at z -10.5, the pillars stand 14.5 to 72 units ahead
    // along z, so they span the fog range of 12 to 55 and the last ones lie past its end.
    float z = 4.0f + static_cast<float>(i) * 2.5f;
    add(cube, pillar, {-4.5f, 1.0f, z}, {0, 45, 0}, {0.8f, 2.0f, 0.8f});
    add(cube, pillar, {4.5f, 1.0f, z}, {0, 45, 0}, {0.8f, 2.0f, 0.8f});
  }

  CameraView cam;
  cam.position = {0, 4.2f, -10.5f};
  cam.rotation = Quaternion::Euler(18, 0, 0);
  cam.fieldOfView = 55;
  cam.clearColor = sky;
  cam.farClip = 200;

  LightState light;
  light.direction = Vector3{0.5f, -1.0f, 0.6f}.normalized();
  light.color = Color::FromBytes(255, 244, 225);
  light.intensity = 0.9f;
  light.ambient = {0.5f, 0.52f, 0.58f, 1};

  FogState fog;
  fog.enabled = true;
  // The same colour as the camera's clear colour, so fully fogged pillars melt into the sky
  // instead of standing out against it.
  fog.color = sky;
  fog.start = 12;
  fog.end = 55;

  BillboardBatch sparks;
  sparks.shape = SpriteShape::kSoftCircle;
  for (int i = 0; i < 12; ++i) {
    // Twelve sparks 30 degrees apart on an ellipse centred at y 2.4: i = 3 gives a quarter turn,
    // so x is about 0 and y is 3.0.
    float a = static_cast<float>(i) / 12.0f * 2 * kPi;
    sparks.particles.push_back(
        {{std::cos(a) * 1.3f, 2.4f + std::sin(a) * 0.6f, 0.0f}, 0.35f, 0, Color{1.0f, 0.95f, 0.4f, 0.9f}, 1});
  }

  renderer.BeginFrame(width, height);
  CameraView cams[] = {cam};
  BillboardBatch batches[] = {sparks};
  renderer.Render(cams, items, light, fog, batches);

  // UI in pixels of a 1080-wide reference scaled to the target.
  const float u = static_cast<float>(width) / 1080.0f;
  // Both axes scale by width alone, so shapes keep their proportions: at width 540, u is 0.5 and
  // the shadow starts at x 45. The lowest label ends at 2020 * u, so a target needs at least that
  // height to show it all. Quads are appended back to front.
  std::vector<Quad2D> quads;
  Quad2D shadow;
  shadow.rect = {90 * u, 130 * u, 900 * u, 560 * u};
  shadow.shape = QuadShape::kRoundedRect;
  shadow.cornerRadius = 60 * u;
  shadow.softness = 24 * u;
  shadow.color = {0, 0, 0, 0.25f};
  quads.push_back(shadow);
  // Copies the shape and corner radius; the shadow's bottom edge at 690 shows below the panel's at
  // 670.
  Quad2D panel = shadow;
  panel.rect = {80 * u, 110 * u, 920 * u, 560 * u};
  panel.softness = 0;
  panel.color = {1, 1, 1, 0.35f};
  quads.push_back(panel);

  Quad2D dial;
  dial.rect = {120 * u, 1700 * u, 220 * u, 220 * u};
  dial.shape = QuadShape::kCircle;
  dial.color = {0.1f, 0.1f, 0.2f, 0.5f};
  quads.push_back(dial);
  // push_back stored a copy, so the same quad can be recoloured into the 70% arc over its dark
  // disc.
  dial.color = Color::FromBytes(60, 220, 120);
  dial.fill = FillMode::kRadial360;
  dial.fillOrigin = 2;
  dial.fillAmount = 0.7f;
  quads.push_back(dial);

  Quad2D bar;
  bar.rect = {400 * u, 1770 * u, 560 * u, 80 * u};
  bar.shape = QuadShape::kRoundedRect;
  bar.cornerRadius = 40 * u;
  bar.color = {0.1f, 0.1f, 0.2f, 0.5f};
  quads.push_back(bar);
  bar.color = Color::FromBytes(255, 170, 30);
  bar.fill = FillMode::kHorizontal;
  bar.fillAmount = 0.6f;
  quads.push_back(bar);

  if (font) {
    TextStyle title;
    title.size = 150 * u;
    title.outlineWidth = 10 * u;
    title.outlineColor = {0.1f, 0.1f, 0.25f, 0.85f};
    AppendText(*font, "Slabfall", title, {80 * u, 130 * u, 920 * u, 200 * u}, quads);
    TextStyle body = title;
    body.size = 100 * u;
    body.outlineWidth = 7 * u;
    AppendText(*font, "Привет", body, {80 * u, 330 * u, 920 * u, 150 * u}, quads);
    AppendText(*font, "日本語 中文", body, {80 * u, 480 * u, 920 * u, 150 * u}, quads);
    TextStyle small;
    small.size = 40 * u;
    small.color = {0.1f, 0.12f, 0.2f, 1};
    small.align = TextAlign::kLeft;
    AppendText(*font, "Level 12  ·  fog, light, instancing", small, {120 * u, 1960 * u, 900 * u, 60 * u},
               quads);
  }
  renderer.DrawQuads2D(quads);
  renderer.EndFrame();
}

// Returns false when the context, the renderer or the save fails. A missing font still counts as
// success but leaves a note in *error, so callers must test the result and not the string.
bool RenderTestSceneToPng(int width, int height, const std::string& path, std::string* error) {
  std::unique_ptr<HeadlessGl> gl = HeadlessGl::Create(width, height, error);
  if (!gl) return false;
  bool ok = false;
  {
    // The block destroys the font and renderer before gl, so whatever they release goes while the
    // context still exists.
    Renderer renderer;
    if (renderer.Init(error)) {
      std::string fontError;
      FontPtr font = Font::LoadDefault({}, &fontError);
      RenderTestScene(renderer, font.get(), width, height);
      ok = gl->SavePng(path, error);
      if (ok && !font && error) *error = "rendered without text: " + fontError;
    }
  }
  return ok;
}

}  // namespace sf
