// The ball templates as the scene builds them, and the trail's drawing.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/mesh_renderer.h"
#include "presentation/theme_manager.h"
#include "shooting/ball_templates.h"
#include "tests/shooting/shooting_fixture.h"

namespace {

class BallTemplates : public ShootingTest {
 protected:
  // Hands the same two lists to every ball's trail in turn, which is what lets later trails join a
  // batch an earlier one opened. Slots of used-up balls are empty and are skipped. Trails may add
  // billboards only, never mesh items.
  std::vector<sf::BillboardBatch> TrailDraws() {
    std::vector<sf::DrawItem> items;
    std::vector<sf::BillboardBatch> batches;
    for (const auto& ref : balls()->BallsList)
      if (sf::Node* b = ref.get()) b->GetComponent<BallTrail>()->CollectDraws(items, batches);
    EXPECT_TRUE(items.empty());
    return batches;
  }
};

TEST_F(BallTemplates, BothBallsAreTriggerBodiesOutsideTheSceneObjectLayer) {
  Ready();
  for (const sf::Ref<sf::Node>& prefab : {balls()->dotPrefab, balls()->RugbyPrefab}) {
    ASSERT_TRUE(prefab);
    EXPECT_TRUE(prefab->isTemplate());
    EXPECT_EQ(prefab->tag, "Ball");
    // Balls must stay off this layer even though they carry a collider and a body.
    EXPECT_NE(prefab->layer, sf::Layers::kSceneObjects);
    auto* collider = prefab->GetComponent<sf::SphereCollider>();
    ASSERT_TRUE(collider);
    EXPECT_TRUE(collider->isTrigger);
    EXPECT_FALSE(collider->enabled());  // parked balls take no part in contacts
    EXPECT_GE(collider->radius, 0.1f);
    EXPECT_LE(collider->radius, 0.15f);
    EXPECT_TRUE(prefab->GetComponent<sf::Rigidbody>());
    EXPECT_TRUE(prefab->GetComponent<BallTrail>());
    EXPECT_TRUE(prefab->GetComponent<BallElement>());
    auto* renderer = prefab->GetComponent<sf::MeshRenderer>();
    // Fatal on failure, because the rugby mesh is dereferenced after the loop.
    ASSERT_TRUE(renderer && renderer->mesh && renderer->sharedMaterial);
  }
  // The rugby ball: longer than wide, two-coloured.
  const sf::Mesh& rugby = *balls()->RugbyPrefab->GetComponent<sf::MeshRenderer>()->mesh;
  // Extents are half sizes, but the ratio is the same: a half width of 0.1 needs a half length
  // above 0.13.
  EXPECT_GT(rugby.bounds.extents.z, 1.3f * rugby.bounds.extents.x);
  // One colour per vertex.
  ASSERT_EQ(rugby.colors.size(), rugby.vertices.size());
}

TEST_F(BallTemplates, StadiumWorldSuppliesRugbyBalls) {
  Ready();
  // Set before Supply, which picks the template.
  ThemeManager::instance->isSuperBowl = true;
  Supply(3);
  // Compares mesh addresses: supplied balls share their template's mesh instead of copying it.
  const sf::Mesh* rugby = balls()->RugbyPrefab->GetComponent<sf::MeshRenderer>()->mesh.get();
  for (const auto& b : balls()->BallsList) EXPECT_EQ(b->GetComponent<sf::MeshRenderer>()->mesh.get(), rugby);
  ThemeManager::instance->isSuperBowl = false;
  // Also shows that a new supply leaves no rugby ball in the list.
  Supply(3);
  for (const auto& b : balls()->BallsList) EXPECT_NE(b->GetComponent<sf::MeshRenderer>()->mesh.get(), rugby);
}

TEST_F(BallTemplates, OnlyFlyingBallsDrawATrailAndAllTrailsShareOneBatch) {
  Ready();
  Supply(10);
  game.Step(3);
  EXPECT_TRUE(TrailDraws().empty());

  Ball(0)->Fire(0);
  Ball(1)->Fire(1);
  game.Step(20);
  std::vector<sf::BillboardBatch> batches = TrailDraws();
  // Two trails, one batch; fatal because the batch is indexed next.
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].particles.size(), 2u * BallTrail::kPoints);
  // Fading toward the tail.
  EXPECT_GT(batches[0].particles[0].color.a, batches[0].particles[BallTrail::kPoints - 1].color.a);

  game.Wait(1.0);  // both at the end of the path, at rest
  EXPECT_TRUE(TrailDraws().empty());
}

}  // namespace
