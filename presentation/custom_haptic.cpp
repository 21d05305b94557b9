/*
 * Sends impact pulses through one registered component, created on first use if none exists. A
 * trigger first checks the component's own slowDevice flag. Pulse then checks the saved setting
 * before calling the haptics plugin.
 */
#include "presentation/custom_haptic.h"

#include "engine/core/engine.h"
#include "engine/store/prefs.h"
#include "platform/services/services.h"
#include "services/prefs_keys.h"

CustomHaptic::Instance CustomHaptic::instance;
CustomHaptic* CustomHaptic::m_instance = nullptr;
int32_t CustomHaptic::HapticStatus = 1;

namespace {

void Pulse(sf::HapticKind kind) {
  if (SavedKeys::Haptic.Get() == 0) return;
  sf::HapticsPlugin& plugin = sf::Services::Get().haptics;
  plugin.Haptic(kind, false);
}

}  // namespace

CustomHaptic* CustomHaptic::Instance::get() const {
  if (!m_instance && sf::Engine::instance) {
    sf::Node* n = sf::Node::Create("CustomHaptic");
    CustomHaptic* c = n->AddComponent<CustomHaptic>();  // registers itself when it wakes
    // Registers the component here if Awake has not done so yet, so the next read does not create
    // a second object.
    if (!m_instance) m_instance = c;
  }
  return m_instance;
}

void CustomHaptic::Awake() {
  if (!m_instance)
    m_instance = this;
  else if (m_instance != this)
    sf::Destroy(node());
  // A duplicate reaches this line too, since the branch above does not return.
  HapticStatus = sf::PlayerPrefs::GetInt(SavedKeys::HapticStatus.name, HapticStatus);
}

void CustomHaptic::OnDestroy() {
  // A duplicate being destroyed must not clear the registration of the component that came first.
  if (m_instance == this) m_instance = nullptr;
}

void CustomHaptic::Reflect(sf::Reflector& r) {
  r.Field("HapticStatus", HapticStatus);
  r.Field("slowDevice", slowDevice);
  r.Call("Trigger_Light", [this] { Trigger_Light(); });
  r.Call("Trigger_Medium", [this] { Trigger_Medium(); });
  r.Call("Trigger_Heavy", [this] { Trigger_Heavy(); });
}

void CustomHaptic::Trigger_Light() {
  if (!slowDevice) Pulse(sf::HapticKind::LightImpact);
}

void CustomHaptic::Trigger_Medium() {
  if (!slowDevice) Pulse(sf::HapticKind::MediumImpact);
}

void CustomHaptic::Trigger_Heavy() {
  if (!slowDevice) Pulse(sf::HapticKind::HeavyImpact);
}
