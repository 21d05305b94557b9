// Renderer tests: offscreen pictures of tiny known scenes read back pixel by
// pixel, draw-call counts for instancing, GPU cache lifetime, the UI pass,
// fonts and text layout, and the scene components that feed the renderer.
// Tests that need GL skip (with the reason) where no EGL context can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/test_scene.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/render/camera.h"
#include "engine/render/font.h"
#include "engine/render/gl.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "engine/render/renderer.h"
#include "engine/render/scene_render.h"
#include "engine/render/text.h"
#include "engine/render/utf8.h"
#include "platform/desktop/desktop_window.h"
#include "platform/headless/headless_gl.h"

using namespace sf;

namespace {

constexpr int kSize = 64;

struct Rgb {
  int r, g, b;
};

Rgb PixelAt(const PixelImage& img, int x, int y) {
  uint32_t p = img.At(x, y);
  return {static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff)};
}

::testing::AssertionResult Near(Rgb got, Rgb want, int tolerance = 3) {
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ") want ("
                                       << want.r << ", " << want.g << ", " << want.b << ")";
}

// One offscreen context and renderer for the whole suite (context creation
// costs more than all the tests together).
class RenderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gl_ = HeadlessGl::Create(kSize, kSize, &skipReason_, /*samples=*/0).release();
    if (!gl_) return;
    renderer_ = new Renderer();
    std::string err;
    if (!renderer_->Init(&err)) {
      skipReason_ = "renderer init failed: " + err;
      delete renderer_;
      renderer_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    if (gl_) gl_->MakeCurrent();
    delete renderer_;
    renderer_ = nullptr;
    delete gl_;
    gl_ = nullptr;
  }
  void SetUp() override {
    if (!renderer_) GTEST_SKIP() << "no offscreen GL: " << skipReason_;
    gl_->MakeCurrent();
    renderer_->SetQuality(1);
    Log::Drain();
  }
  // Debug builds check GL errors after every pass; none may appear.
  void TearDown() override {
    for (const std::string& line : Log::Drain()) EXPECT_EQ(line.find("GL error"), std::string::npos) << line;
  }

  // Camera at the origin looking down +z, black background.
  static CameraView Cam() {
    CameraView c;
    c.fieldOfView = 60;
    c.clearColor = Color::black();
    return c;
  }

  PixelImage Draw(const std::vector<DrawItem>& items, const CameraView& cam = Cam(), LightState light = {},
                  FogState fog = {}, const std::vector<Quad2D>& ui = {}) {
    renderer_->BeginFrame(kSize, kSize);
    CameraView cams[] = {cam};
    renderer_->Render(cams, items, light, fog);
    renderer_->DrawQuads2D(ui);
    renderer_->EndFrame();
    return gl_->ReadPixels();
  }

  static DrawItem Item(const MeshPtr& mesh, const MaterialPtr& mat, Vector3 pos, Vector3 euler = {},
                       Vector3 scale = Vector3::one()) {
    return {mesh.get(), mat.get(), Matrix4x4::TRS(pos, Quaternion::Euler(euler), scale), 0, Color::white()};
  }

  static HeadlessGl* gl_;
  static Renderer* renderer_;
  static std::string skipReason_;
};

HeadlessGl* RenderTest::gl_ = nullptr;
Renderer* RenderTest::renderer_ = nullptr;
std::string RenderTest::skipReason_;

TEST_F(RenderTest, UnlitQuadFillsCentreWithItsColourAndLeavesClearColourAround) {
  MeshPtr quad = MakeQuad(1, 1);
  MaterialPtr red = MakeUnlitMaterial(Color::red());
  PixelImage img = Draw({Item(quad, red, {0, 0, 5})});
  EXPECT_TRUE(Near(PixelAt(img, kSize / 2, kSize / 2), {255, 0, 0}));
  EXPECT_TRUE(Near(PixelAt(img, 1, 1), {0, 0, 0}));
}

// Winding: front faces are clockwise seen from the viewer; mirrored objects flip it.
TEST_F(RenderTest, BackFaceCullingFollowsWindingMirroringAndDoubleSidedMaterials) {
  struct Case {
    const char* name;
    float yaw;
    Vector3 scale;
    bool doubleSided;
    bool visible;
  } cases[] = {
      {"facing the camera", 0, {1, 1, 1}, false, true},
      {"turned away", 180, {1, 1, 1}, false, false},
      {"turned away, double-sided", 180, {1, 1, 1}, true, true},
      {"mirrored in x, facing the camera", 0, {-1, 1, 1}, false, true},
      {"mirrored and turned away", 180, {-1, 1, 1}, false, false},
  };
  MeshPtr quad = MakeQuad(1, 1);
  for (const Case& c : cases) {
    MaterialPtr mat = MakeUnlitMaterial(Color::red());
    mat->doubleSided = c.doubleSided;
    PixelImage img = Draw({Item(quad, mat, {0, 0, 5}, {0, c.yaw, 0}, c.scale)});
    Rgb want = c.visible ? Rgb{255, 0, 0} : Rgb{0, 0, 0};
    EXPECT_TRUE(Near(PixelAt(img, kSize / 2, kSize / 2), want)) << c.name;
  }
  // A closed cube shows its outside: lit faces toward the light, not the inside walls.
  MaterialPtr lit = MakeLitMaterial(Color::white());
  LightState light;
  light.direction = {0, 0, 1};  // travels away from the camera: the near face is fully lit
  light.ambient = Color::black();
  PixelImage img = Draw({Item(MakeCube(1), lit, {0, 0, 4})}, Cam(), light);
  EXPECT_TRUE(Near(PixelAt(img, kSize / 2, kSize / 2), {255, 255, 255}, 4));
}

TEST_F(RenderTest, RepeatedMeshAndMaterialBecomeOneInstancedDraw) {
  MeshPtr cube = MakeCube(0.1f);
  MaterialPtr mats[3] = {MakeLitMaterial(Color::red()), MakeLitMaterial(Color::white()),
                         MakeLitMaterial(Color{0, 0, 1, 1})};
  std::vector<DrawItem> items;
  for (int i = 0; i < 300; ++i)
    items.push_back(Item(cube, mats[0], {(i % 20 - 10) * 0.2f, (i / 20 - 7) * 0.2f, 6}));
  Draw(items);
  EXPECT_EQ(renderer_->lastFrameStats().drawCalls, 1);
  EXPECT_EQ(renderer_->lastFrameStats().triangles, 300 * 12);
  EXPECT_EQ(renderer_->lastFrameStats().instances, 300);

  // Materials that differ only in colour, emission or highlight share one
  // draw (each instance carries them); a material drawn another way (here
  // double-sided) is a draw of its own.
  mats[1]->emission = {0.2f, 0, 0, 1};
  mats[2]->specular = 0.5f;
  for (int i = 0; i < 300; ++i) items[static_cast<size_t>(i)].material = mats[i % 3].get();
  Draw(items);
  EXPECT_EQ(renderer_->lastFrameStats().drawCalls, 1);
  MaterialPtr twoSided = MakeLitMaterial(Color::red());
  twoSided->doubleSided = true;
  items[0].material = twoSided.get();
  Draw(items);
  EXPECT_EQ(renderer_->lastFrameStats().drawCalls, 2);
}

// Drawn in one run, each instance still shows its own material's colour and
// emission, in both quality levels.
TEST_F(RenderTest, OneRunOfColouredMaterialsShowsEachColour) {
  MeshPtr quad = MakeQuad(0.9f, 2.0f);
  MaterialPtr red = MakeUnlitMaterial(Color::red());
  MaterialPtr green = MakeUnlitMaterial(Color{0, 1, 0, 1});
  MaterialPtr dimBlue = MakeUnlitMaterial(Color{0, 0, 0.5f, 1});
  dimBlue->emission = {0.5f, 0, 0, 1};  // added after the colour: purple
  for (int q = 0; q < 2; ++q) {
    renderer_->SetQuality(q);
    PixelImage img =
        Draw({Item(quad, red, {-1, 0, 3}), Item(quad, green, {0, 0, 3}), Item(quad, dimBlue, {1, 0, 3})});
    EXPECT_EQ(renderer_->lastFrameStats().drawCalls, 1) << "quality " << q;
    EXPECT_TRUE(Near(PixelAt(img, kSize / 2 - 19, kSize / 2), {255, 0, 0}, 4)) << "quality " << q;
    EXPECT_TRUE(Near(PixelAt(img, kSize / 2, kSize / 2), {0, 255, 0}, 4)) << "quality " << q;
    EXPECT_TRUE(Near(PixelAt(img, kSize / 2 + 19, kSize / 2), {128, 0, 128}, 4)) << "quality " << q;
  }
  renderer_->SetQuality(1);
}

TEST_F(RenderTest, CamerasDrawOnlyLayersInTheirCullingMask) {
  MeshPtr quad = MakeQuad(1, 1);
  MaterialPtr red = MakeUnlitMaterial(Color::red());
  DrawItem item = Item(quad, red, {0, 0, 5});
  item.layer = 10;
  CameraView cam = Cam();
  cam.cullingMask = ~(1u << 10);
  PixelImage hidden = Draw({item}, cam);
  EXPECT_TRUE(Near(PixelAt(hidden, kSize / 2, kSize / 2), {0, 0, 0}));
  cam.cullingMask = 1u << 10;
  PixelImage shown = Draw({item}, cam);
  EXPECT_TRUE(Near(PixelAt(shown, kSize / 2, kSize / 2), {255, 0, 0}));
}

TEST_F(RenderTest, LightingAmbientAndFogGiveExpectedColours) {
  MeshPtr quad = MakeQuad(1, 1);
  MaterialPtr white = MakeLitMaterial(Color::white());
  LightState light;
  light.ambient = {0.2f, 0.2f, 0.2f, 1};
  light.color = Color::white();
  light.intensity = 0.5f;
  for (int q = 0; q < 2; ++q) {
    renderer_->SetQuality(q);
    // Light travelling +z hits the quad (normal -z) head on: ambient + full diffuse.
    light.direction = {0, 0, 1};
    PixelImage front = Draw({Item(quad, white, {0, 0, 5})}, Cam(), light);
    EXPECT_TRUE(Near(PixelAt(front, kSize / 2, kSize / 2), {179, 179, 179}, 4)) << "quality " << q;
    // From behind: ambient only.
    light.direction = {0, 0, -1};
    PixelImage back = Draw({Item(quad, white, {0, 0, 5})}, Cam(), light);
    EXPECT_TRUE(Near(PixelAt(back, kSize / 2, kSize / 2), {51, 51, 51}, 4)) << "quality " << q;
  }
  // Fog: past the fog end only the fog colour remains; halfway it is an even mix.
  MaterialPtr red = MakeUnlitMaterial(Color::red());
  FogState fog;
  fog.enabled = true;
  fog.color = {0, 0, 1, 1};
  fog.start = 2;
  fog.end = 8;
  PixelImage far = Draw({Item(MakeQuad(20, 20), red, {0, 0, 9})}, Cam(), light, fog);
  EXPECT_TRUE(Near(PixelAt(far, kSize / 2, kSize / 2), {0, 0, 255}));
  PixelImage mid = Draw({Item(MakeQuad(20, 20), red, {0, 0, 5})}, Cam(), light, fog);
  EXPECT_TRUE(Near(PixelAt(mid, kSize / 2, kSize / 2), {128, 0, 128}, 4));
  red->fog = false;
  PixelImage exempt = Draw({Item(MakeQuad(20, 20), red, {0, 0, 9})}, Cam(), light, fog);
  EXPECT_TRUE(Near(PixelAt(exempt, kSize / 2, kSize / 2), {255, 0, 0}));
}

TEST_F(RenderTest, TransparentItemsBlendOverOpaqueOnesWhateverTheSubmissionOrder) {
  MeshPtr quad = MakeQuad(1, 1);
  MaterialPtr red = MakeUnlitMaterial(Color::red());
  MaterialPtr glass = MakeUnlitMaterial(Color{0, 0, 1, 0.5f});
  glass->transparent = true;
  // Transparent submitted first and behind-in-list: still drawn after the opaque quad.
  PixelImage img = Draw({Item(quad, glass, {0, 0, 4}), Item(quad, red, {0, 0, 6}, {}, {3, 3, 1})});
  EXPECT_TRUE(Near(PixelAt(img, kSize / 2, kSize / 2), {128, 0, 128}, 4));
  // Two transparent layers: the far one first, so the near one ends on top.
  MaterialPtr green = MakeUnlitMaterial(Color{0, 1, 0, 0.5f});
  green->transparent = true;
  PixelImage two = Draw({Item(quad, glass, {0, 0, 4}), Item(quad, green, {0, 0, 5}, {}, {3, 3, 1})});
  // Over black: green 0.5 first, then blue 0.5 on top -> (0, 64, 128).
  EXPECT_TRUE(Near(PixelAt(two, kSize / 2, kSize / 2), {0, 64, 128}, 4));
}

TEST_F(RenderTest, MeshChangesReuploadAndDeadMeshesLeaveTheCache) {
  MaterialPtr white = MakeUnlitMaterial(Color::white());
  MeshPtr quad = MakeQuad(1, 1);
  quad->colors.assign(quad->vertices.size(), Color{0, 1, 0, 1});
  quad->Touch();
  Draw({});  // frees what earlier tests left behind
  const int before = renderer_->cachedMeshCount();
  PixelImage green = Draw({Item(quad, white, {0, 0, 5})});
  EXPECT_TRUE(Near(PixelAt(green, kSize / 2, kSize / 2), {0, 255, 0}));
  EXPECT_EQ(renderer_->cachedMeshCount(), before + 1);

  quad->colors.assign(quad->vertices.size(), Color{1, 1, 0, 1});
  quad->Touch();
  PixelImage yellow = Draw({Item(quad, white, {0, 0, 5})});
  EXPECT_TRUE(Near(PixelAt(yellow, kSize / 2, kSize / 2), {255, 255, 0}));

  // A copy is a separate GPU mesh, never an alias of the original's buffers.
  auto copy = std::make_shared<Mesh>(*quad);
  copy->colors.assign(copy->vertices.size(), Color{0, 0, 1, 1});
  copy->Touch();
  PixelImage blue = Draw({Item(copy, white, {0, 0, 5})});
  EXPECT_TRUE(Near(PixelAt(blue, kSize / 2, kSize / 2), {0, 0, 255}));
  EXPECT_EQ(renderer_->cachedMeshCount(), before + 2);

  quad.reset();
  copy.reset();
  Draw({});
  EXPECT_EQ(renderer_->cachedMeshCount(), before);
}

TEST_F(RenderTest, BrokenMeshDataIsSkippedWithALogLineNotDrawn) {
  auto bad = std::make_shared<Mesh>();
  bad->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  bad->triangles = {0, 1, 7};
  bad->Touch();
  MaterialPtr red = MakeUnlitMaterial(Color::red());
  PixelImage img = Draw({Item(bad, red, {0, 0, 5})});
  EXPECT_EQ(renderer_->lastFrameStats().drawCalls, 0);
  EXPECT_TRUE(Near(PixelAt(img, kSize / 2, kSize / 2), {0, 0, 0}));
}

TEST_F(RenderTest, UiQuadsDrawShapesAndFillsInScreenPixels) {
  std::vector<Quad2D> ui;
  Quad2D rounded;
  rounded.rect = {0, 0, 32, 32};  // top-left quarter of the screen
  rounded.shape = QuadShape::kRoundedRect;
  rounded.cornerRadius = 12;
  rounded.color = Color::red();
  ui.push_back(rounded);
  Quad2D bar;
  bar.rect = {0, 40, 64, 16};
  bar.color = {0, 1, 0, 1};
  bar.fill = FillMode::kHorizontal;
  bar.fillAmount = 0.5f;
  ui.push_back(bar);
  Quad2D dial;
  dial.rect = {32, 0, 32, 32};
  dial.shape = QuadShape::kCircle;
  dial.color = {0, 0, 1, 1};
  dial.fill = FillMode::kRadial360;
  dial.fillOrigin = 2;  // from the top, clockwise: a quarter is the top-right wedge
  dial.fillAmount = 0.25f;
  ui.push_back(dial);
  PixelImage img = Draw({}, Cam(), {}, {}, ui);

  EXPECT_TRUE(Near(PixelAt(img, 16, 16), {255, 0, 0}));  // inside
  EXPECT_TRUE(Near(PixelAt(img, 1, 1), {0, 0, 0}));      // cut corner
  EXPECT_TRUE(Near(PixelAt(img, 16, 1), {255, 0, 0}));   // straight edge
  EXPECT_TRUE(Near(PixelAt(img, 10, 48), {0, 255, 0}));  // filled half
  EXPECT_TRUE(Near(PixelAt(img, 54, 48), {0, 0, 0}));    // empty half
  EXPECT_TRUE(Near(PixelAt(img, 52, 8), {0, 0, 255}));   // top-right wedge
  EXPECT_TRUE(Near(PixelAt(img, 40, 8), {0, 0, 0}));     // top-left: not yet filled
  EXPECT_TRUE(Near(PixelAt(img, 52, 24), {0, 0, 0}));    // bottom-right: not yet filled
  // Untextured quads share one draw.
  EXPECT_EQ(renderer_->lastFrameStats().drawCalls, 1);
}

TEST_F(RenderTest, CameraViewMapsWorldPointsToTopLeftPixels) {
  CameraView cam = Cam();
  Vector3 centre = cam.WorldToScreenPoint({0, 0, 5}, 200, 100);
  EXPECT_NEAR(centre.x, 100, 1e-3);
  EXPECT_NEAR(centre.y, 50, 1e-3);
  EXPECT_NEAR(centre.z, 5, 1e-4);
  Vector3 upRight = cam.WorldToScreenPoint({1, 1, 5}, 200, 100);
  EXPECT_GT(upRight.x, 100);
  EXPECT_LT(upRight.y, 50);                    // up in the world is toward the top of the screen
  cam.rotation = Quaternion::Euler(0, 90, 0);  // now looking down +x
  EXPECT_NEAR(cam.WorldToScreenPoint({5, 0, 0}, 200, 100).x, 100, 1e-3);
}

TEST_F(RenderTest, TestScenePngIsWritten) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "slabfall_render_test_scene.png").string();
  std::filesystem::remove(path);
  std::string error;
  ASSERT_TRUE(RenderTestSceneToPng(108, 228, path, &error)) << error;
  EXPECT_GT(std::filesystem::file_size(path), 1000u);
  std::filesystem::remove(path);
  gl_->MakeCurrent();  // the scene used its own context
}

// ---------------------------------------------------------------------------
// Scene components

TEST_F(RenderTest, SceneRenderersCamerasAndLightsFeedTheRenderer) {
  Engine engine;
  Node* camNode = Node::Create("Main Camera");
  camNode->tag = "MainCamera";
  Camera* cam = camNode->AddComponent<Camera>();
  cam->backgroundColor = Color::black();
  Node* lightNode = Node::Create("Light");
  lightNode->AddComponent<Light>();

  MeshPtr quad = MakeQuad(1, 1);
  MaterialPtr red = MakeUnlitMaterial(Color::red());
  Node* a = Node::Create("A");
  a->SetLocalPosition({0, 0, 5});
  a->SetLocalScale({4, 4, 1});
  auto* ra = a->AddComponent<MeshRenderer>(quad, red);
  Node* b = Node::Create("B");
  b->SetLocalPosition({0, 0, 5});
  b->SetLocalScale({0.2f, 0.2f, 1});
  auto* rb = b->AddComponent<MeshRenderer>(quad, red);
  b->SetActive(false);

  EXPECT_EQ(Camera::main(), cam);
  RenderScene(*renderer_, kSize, kSize);
  PixelImage img = gl_->ReadPixels();
  EXPECT_TRUE(Near(PixelAt(img, kSize / 2, kSize / 2), {255, 0, 0}));
  EXPECT_EQ(engine.Module<SceneRender>().items.size(), 1u);  // B is inactive

  // material() gives one renderer its own copy; the other keeps the shared one.
  b->SetActive(true);
  b->SetLocalPosition({0, 0, 4});
  rb->material()->color = {0, 0, 1, 1};
  EXPECT_EQ(ra->sharedMaterial, red);
  RenderScene(*renderer_, kSize, kSize);
  img = gl_->ReadPixels();
  EXPECT_TRUE(Near(PixelAt(img, kSize / 2, kSize / 2), {0, 0, 255}));
  EXPECT_TRUE(Near(PixelAt(img, kSize / 2 + 12, kSize / 2), {255, 0, 0}));

  // Fog and ambient come from the render settings.
  GetRenderSettings().fog = true;
  GetRenderSettings().fogColor = {0, 1, 0, 1};
  GetRenderSettings().fogStartDistance = 0;
  GetRenderSettings().fogEndDistance = 1;
  RenderScene(*renderer_, kSize, kSize);
  img = gl_->ReadPixels();
  EXPECT_TRUE(Near(PixelAt(img, kSize / 2, kSize / 2), {0, 255, 0}));
  engine.ClearScene();
}

// The device's low quality level draws the 3D scene at 70 % of the frame
// (then stretched over it: one more draw, the blit), the high one at full size.
TEST_F(RenderTest, QualityLevelOneRendersTheSceneAtItsReducedScale) {
  Engine engine;
  Node* camNode = Node::Create("Main Camera");
  camNode->tag = "MainCamera";
  camNode->AddComponent<Camera>()->backgroundColor = Color::black();
  Node* a = Node::Create("A");
  a->SetLocalPosition({0, 0, 5});
  a->SetLocalScale({4, 4, 1});
  a->AddComponent<MeshRenderer>(MakeQuad(1, 1), MakeUnlitMaterial(Color::red()));
  int calls[3] = {};
  float scales[3] = {};
  for (int quality : {2, 1}) {
    engine.device.qualityLevel = quality;
    RenderScene(*renderer_, kSize, kSize);
    calls[quality] = renderer_->lastFrameStats().drawCalls;
    scales[quality] = renderer_->renderScale();
    EXPECT_TRUE(Near(PixelAt(gl_->ReadPixels(), kSize / 2, kSize / 2), {255, 0, 0})) << "quality " << quality;
  }
  EXPECT_FLOAT_EQ(scales[2], 1.0f);
  EXPECT_FLOAT_EQ(scales[1], 0.7f);
  EXPECT_EQ(calls[1], calls[2] + 1) << "the reduced picture is stretched over the frame";
  renderer_->SetRenderScale(1.0f);
  engine.ClearScene();
}

// ---------------------------------------------------------------------------
// Fonts and text (no GL needed)

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    font_ = Font::LoadDefault({}, &err);
    if (!font_) GTEST_SKIP() << "no fonts: " << err;
    if (font_->faceCount() < 3) GTEST_SKIP() << "fallback fonts missing, only " << font_->faceCount();
  }
  FontPtr font_;
};

TEST_F(FontTest, AtlasHoldsGlyphsForLatinCyrillicAndCjkFromTheFallbackChain) {
  struct Case {
    const char* text;
    bool cjk;
  } cases[] = {{"Slabfall", false}, {"Привет", false}, {"日本語", true}, {"中文", true}, {"繁體", true}};
  for (const Case& c : cases) {
    for (char32_t cp : DecodeUtf8(c.text)) {
      const GlyphInfo& g = font_->Glyph(cp);
      EXPECT_TRUE(g.hasBitmap) << c.text;
      EXPECT_FALSE(g.missing) << c.text;
      EXPECT_GT(g.advance, 0) << c.text;
      // Display text comes from the primary font; ideographs from the last fallback.
      if (c.cjk)
        EXPECT_EQ(g.face, 2) << c.text;
      else
        EXPECT_EQ(g.face, 0) << c.text;
    }
  }
  // The glyphs really are in the atlas: the distance field crosses the edge value.
  const GlyphInfo& g = font_->Glyph(U'日');
  const Texture& page = *font_->pages()[static_cast<size_t>(g.page)];
  int inside = 0;
  const int x0 = static_cast<int>(g.uv.x * page.width), y0 = static_cast<int>(g.uv.y * page.height);
  for (int y = y0; y < y0 + static_cast<int>(g.uv.height * page.height); ++y)
    for (int x = x0; x < x0 + static_cast<int>(g.uv.width * page.width); ++x)
      inside += page.pixels[static_cast<size_t>(y) * page.width + x] > 128;
  EXPECT_GT(inside, 50);
  // Unknown code points show a replacement instead of vanishing.
  EXPECT_TRUE(font_->Glyph(0x10FFFD).missing);
  EXPECT_TRUE(font_->Glyph(0x10FFFD).hasBitmap);
}

// Prepare computes the distance fields on several threads; the atlas must
// come out as asking Glyph for each code point in turn makes it.
TEST_F(FontTest, PreparedGlyphsMatchGlyphsRasterisedOneByOne) {
  const std::u32string text = DecodeUtf8(
      "Level 12 \u2014 Stufe \u00c9b\u00e8ne, \u041f\u0440\u0438\u0432\u0435\u0442! "
      "\u30ec\u30d9\u30eb \u65e5\u672c\u8a9e \u25c6 PLAY\tx\x01yz Level");
  FontPtr prepared = Font::LoadDefault();
  ASSERT_TRUE(prepared);
  for (char32_t cp : text) font_->Glyph(cp);
  prepared->Prepare(text);
  prepared->Prepare(text);  // a second call finds everything there
  for (char32_t cp : text) {
    const GlyphInfo& a = font_->Glyph(cp);
    const GlyphInfo& b = prepared->Glyph(cp);
    EXPECT_EQ(a.hasBitmap, b.hasBitmap) << static_cast<uint32_t>(cp);
    EXPECT_EQ(a.face, b.face) << static_cast<uint32_t>(cp);
    EXPECT_EQ(a.page, b.page) << static_cast<uint32_t>(cp);
    EXPECT_EQ(a.uv.x, b.uv.x) << static_cast<uint32_t>(cp);
    EXPECT_EQ(a.uv.y, b.uv.y) << static_cast<uint32_t>(cp);
    EXPECT_EQ(a.x1 - a.x0, b.x1 - b.x0) << static_cast<uint32_t>(cp);
    EXPECT_EQ(a.advance, b.advance) << static_cast<uint32_t>(cp);
  }
  EXPECT_EQ(font_->glyphCount(), prepared->glyphCount());
  ASSERT_EQ(font_->pages().size(), prepared->pages().size());
  for (size_t i = 0; i < font_->pages().size(); ++i)
    EXPECT_TRUE(font_->pages()[i]->pixels == prepared->pages()[i]->pixels) << "atlas page " << i;
}

TEST_F(FontTest, LayoutBreaksLinesAtSpacesBetweenIdeographsAndNewlines) {
  TextStyle style;
  style.size = 40;
  const float word = MeasureText(*font_, "Slab", style).width;
  ASSERT_GT(word, 0);
  EXPECT_EQ(MeasureText(*font_, "Slab Slab", style, word * 1.5f).lines, 2);
  EXPECT_EQ(MeasureText(*font_, "Slab Slab", style, word * 3.0f).lines, 1);
  EXPECT_EQ(MeasureText(*font_, "Slab\nSlab", style).lines, 2);
  const float ideograph = MeasureText(*font_, "日", style).width;
  EXPECT_EQ(MeasureText(*font_, "日本語中文", style, ideograph * 2.5f).lines, 3);
  // Closing punctuation never starts a line: it takes the ideograph before it along.
  {
    TextStyle left = style;
    left.align = TextAlign::kLeft;
    left.valign = TextVAlign::kTop;
    std::vector<Quad2D> quads;
    AppendText(*font_, "日本。", left, {0, 0, ideograph * 2.2f, 500}, quads);
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_LT(quads[0].rect.y, quads[1].rect.y);  // 本 moved down with 。
  }
  style.wrap = false;
  EXPECT_EQ(MeasureText(*font_, "Slab Slab", style, word * 1.5f).lines, 1);
}

// The captions that used to split ("NUTZE/N?", "UTILISE/R?"): a word is kept
// whole whatever the width, lines break only at the spaces between words.
TEST_F(FontTest, WrappingNeverSplitsAWord) {
  TextStyle style;
  style.size = 40;
  struct Case {
    const char* text;
    float widthInWords;  // line width as a multiple of the widest word
    int lines;
  };
  const Case cases[] = {
      {"NUTZEN?", 0.5f, 1},           // one word, half as wide as it: overflows, stays whole
      {"UTILISER ?", 0.6f, 1},        // French "?" after a space stays on the word's line
      {"WEITER SPIELEN", 0.7f, 2},    // two words, each too wide: one per line, none split
      {"ПРОДОЛЖИТЬ ИГРУ", 1.05f, 2},  // Cyrillic words
      {"NO, THANKS", 3.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    float widest = 0;
    std::string text = c.text, word;
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == ' ') {
        widest = std::max(widest, MeasureText(*font_, word, style).width);
        word.clear();
      } else {
        word += text[i];
      }
    }
    const TextMetrics m = MeasureText(*font_, c.text, style, widest * c.widthInWords);
    EXPECT_EQ(m.lines, c.lines);  // a split word would add lines
  }
}

TEST_F(FontTest, BestFitShrinksAWordUntilItFitsThenWrapsAtSpacesOnly) {
  TextStyle style;
  style.size = 60;
  style.wrap = true;
  const float wordAt60 = MeasureText(*font_, "FORTSETZEN", style).width;
  const float lineAt60 = MeasureText(*font_, "A", style).height;
  // One word in a box 70 % of its width: shrinks to about 70 % and then fits on one line.
  const Rect box{0, 0, wordAt60 * 0.7f, lineAt60 * 1.2f};
  const float size = FitTextSize(*font_, "FORTSETZEN", style, box, 20);
  EXPECT_NEAR(size, 60 * 0.7f, 1.5f);
  TextStyle fitted = style;
  fitted.size = size;
  EXPECT_LE(MeasureText(*font_, "FORTSETZEN", fitted, box.width).width, box.width + 0.01f);
  // Two words, a box one word wide and two lines tall: kept on one line while
  // the floor allows it ("RATE ★" keeps its star beside the word) …
  const Rect tall{0, 0, wordAt60 * 1.05f, lineAt60 * 2.5f};
  const float oneLine = FitTextSize(*font_, "FORTSETZEN FORTSETZEN", style, tall, 20);
  EXPECT_NEAR(oneLine, 60 * 1.05f / 2.05f, 2.0f);  // two words and a space in one word's width
  fitted.size = oneLine;
  EXPECT_EQ(MeasureText(*font_, "FORTSETZEN FORTSETZEN", fitted, tall.width).lines, 1);
  // … and wrapped at the space, at full size, when one line would go below the floor.
  EXPECT_FLOAT_EQ(FitTextSize(*font_, "FORTSETZEN FORTSETZEN", style, tall, 40), 60);
  // Below the floor nothing fits: the floor is used, the text wraps at its spaces.
  const Rect tiny{0, 0, wordAt60 * 0.2f, lineAt60 * 0.5f};
  EXPECT_FLOAT_EQ(FitTextSize(*font_, "FORTSETZEN FORTSETZEN", style, tiny, 30), 30);
}

TEST_F(FontTest, AlignedTextSitsInsideItsRect) {
  TextStyle style;
  style.size = 30;
  const Rect rect{100, 50, 400, 80};
  struct Case {
    TextAlign align;
    float expectLeft, expectRight;  // of the glyph quads, within a few pixels
  };
  const float w = MeasureText(*font_, "Hello", style).width;
  Case cases[] = {{TextAlign::kLeft, 100, 100 + w},
                  {TextAlign::kCenter, 300 - w / 2, 300 + w / 2},
                  {TextAlign::kRight, 500 - w, 500}};
  for (const Case& c : cases) {
    style.align = c.align;
    std::vector<Quad2D> quads;
    AppendText(*font_, "Hello", style, rect, quads);
    ASSERT_EQ(quads.size(), 5u);
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    for (const Quad2D& q : quads) {
      EXPECT_EQ(q.content, QuadContent::kText);
      left = std::min(left, q.rect.x);
      right = std::max(right, q.rect.xMax());
      top = std::min(top, q.rect.y);
      bottom = std::max(bottom, q.rect.yMax());
    }
    // Quads include the distance-field margin, a few pixels at this size.
    const float margin = Font::kSpread * style.size / Font::kBaseSize + 3;
    EXPECT_NEAR(left, c.expectLeft, margin);
    EXPECT_NEAR(right, c.expectRight, margin);
    EXPECT_NEAR((top + bottom) / 2, rect.y + rect.height / 2, style.size * 0.3f);
  }
}

TEST(Utf8Test, DecodesValidSequencesAndReplacesBrokenOnes) {
  struct Case {
    std::string in;
    std::u32string out;
  } cases[] = {
      {"Az", U"Az"},
      {"\xD0\x9F", U"П"},
      {"\xE6\x97\xA5", U"日"},
      {"\xF0\x9F\x8E\x89", U"\U0001F389"},
      {"\xC0\xAF", U"\uFFFD\uFFFD"},            // overlong '/'
      {"\xE6\x97", U"\uFFFD\uFFFD"},            // truncated
      {"\x80x", U"\uFFFDx"},                    // stray continuation byte
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeUtf8(c.in), c.out) << c.in;
    if (c.out.find(kReplacementChar) == std::u32string::npos) {
      EXPECT_EQ(EncodeUtf8(c.out), c.in);
    }
  }
}

TEST(FontLoadTest, MissingOrInvalidFilesGiveAnErrorNamingThem) {
  std::string err;
  EXPECT_EQ(Font::Load({"/nonexistent/None.ttf"}, &err), nullptr);
  EXPECT_NE(err.find("/nonexistent/None.ttf"), std::string::npos);
  const std::string junk = (std::filesystem::temp_directory_path() / "slabfall_not_a_font.ttf").string();
  {
    FILE* f = std::fopen(junk.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("definitely not a font", f);
    std::fclose(f);
  }
  EXPECT_EQ(Font::Load({junk}, &err), nullptr);
  EXPECT_NE(err.find(junk), std::string::npos);
  std::filesystem::remove(junk);
}

}  // namespace

// ---------------------------------------------------------------------------
// Desktop window (needs an X display, e.g. Xvfb :99 with DISPLAY=:99)

namespace {

TEST(DesktopWindowTest, OpensAGles3ContextWithFramebufferSizeAndNoStrayEvents) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
  DesktopWindow window;
  WindowOptions options;
  options.width = 200;
  options.height = 300;
  options.visible = false;
  std::string error;
  if (!window.Open(options, &error)) GTEST_SKIP() << error;
  EXPECT_GE(window.framebufferWidth(), 200);
  EXPECT_GE(window.framebufferHeight(), 300);
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  ASSERT_NE(version, nullptr);
  EXPECT_NE(std::string(version).find("OpenGL ES 3"), std::string::npos) << version;
  window.PollEvents();
  EXPECT_TRUE(window.pointerEvents().empty());
  EXPECT_FALSE(window.backPressed());
  EXPECT_FALSE(window.screenshotRequested());
  EXPECT_FALSE(window.ShouldClose());
  window.Close();
  EXPECT_TRUE(window.ShouldClose());
}

}  // namespace

// A reduced render scale draws the cameras offscreen and stretches the
// picture over the whole frame; the UI on top stays at full size.
TEST_F(RenderTest, ReducedRenderScaleStillFillsTheFrameUnderAFullSizeUi) {
  MeshPtr quad = MakeQuad(1, 1);
  MaterialPtr red = MakeUnlitMaterial(Color::red());
  CameraView cam = Cam();
  cam.clearColor = Color{0, 0, 1, 1};
  Quad2D dot;
  dot.rect = {0, 0, 2, 2};  // two pixels in the top-left corner
  dot.color = {0, 1, 0, 1};
  const PixelImage full = Draw({Item(quad, red, {0, 0, 5})}, cam, {}, {}, {dot});
  const int fullCalls = renderer_->lastFrameStats().drawCalls;
  renderer_->SetRenderScale(0.5f);
  const PixelImage half = Draw({Item(quad, red, {0, 0, 5})}, cam, {}, {}, {dot});
  const int halfCalls = renderer_->lastFrameStats().drawCalls;
  renderer_->SetRenderScale(1.0f);
  EXPECT_TRUE(Near(PixelAt(half, kSize / 2, kSize / 2), {255, 0, 0}));
  EXPECT_TRUE(Near(PixelAt(half, kSize - 2, kSize - 2), {0, 0, 255}))
      << "the clear colour reaches the far corner";
  EXPECT_TRUE(Near(PixelAt(half, 0, 0), {0, 255, 0}));
  EXPECT_TRUE(Near(PixelAt(half, 1, 1), {0, 255, 0}));
  EXPECT_TRUE(Near(PixelAt(half, 3, 3), {0, 0, 255})) << "the UI is not stretched";
  EXPECT_EQ(halfCalls, fullCalls + 1);
  EXPECT_TRUE(Near(PixelAt(full, kSize / 2, kSize / 2), PixelAt(half, kSize / 2, kSize / 2)));
}
