// Node members that make tweens of the node's transform.
#include "engine/core/node.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_manager.h"
#include "engine/tween/tween_state.h"

namespace sf {

using tween_detail::Property;
using tween_detail::RotationGoal;
using tween_detail::TweenState;

namespace {

// Fills in what the node tweens here share; node must not be null. The id is stored twice: nodeId
// belongs to the node being tweened, while target is what DOKill, DOPause and DOPlay match on and
// what SetTarget can replace.
TweenState NodeTween(Node* node, Property property, float duration) {
  TweenState s;
  s.property = property;
  s.node = node;
  s.nodeId = node->id();
  s.target = node->id();
  s.durationArg = duration;
  return s;
}

// The mask has one bit per axis: 1 for x, 2 for y and 4 for z, so 7 means all three. Single-axis
// callers pass zero for the axes their mask leaves out.
Tween Vector(Node* node, Property property, Vector3 end, uint8_t mask, float duration) {
  TweenState s = NodeTween(node, property, duration);
  s.endArg = end;
  s.axisMask = mask;
  return TweenManager::Get().Add(std::move(s));
}

// Keeps the goal as the Euler angles given, because a quaternion would lose whole turns: 0 and 360
// degrees describe the same orientation but not the same spin.
Tween Rotation(Node* node, Property property, Vector3 endEuler, RotateMode mode, float duration) {
  TweenState s = NodeTween(node, property, duration);
  s.rotationGoal = RotationGoal::Euler;
  s.rotateMode = mode;
  s.endArg = endEuler;
  return TweenManager::Get().Add(std::move(s));
}

// The goal goes into endQuat instead of endArg, and rotationGoal records which of the two holds
// it. No rotate mode applies.
Tween QuaternionGoal(Node* node, Property property, Quaternion end, float duration) {
  TweenState s = NodeTween(node, property, duration);
  s.rotationGoal = RotationGoal::Quaternion;
  s.endQuat = end;
  return TweenManager::Get().Add(std::move(s));
}

// A jump count below 1 is raised to 1, so 0 and -3 both give a single jump.
Tween Jump(Node* node, Property property, Vector3 end, float power, int numJumps, float duration) {
  TweenState s = NodeTween(node, property, duration);
  s.endArg = end;
  s.jumpPower = power;
  s.numJumps = numJumps < 1 ? 1 : numJumps;
  return TweenManager::Get().Add(std::move(s));
}

}  // namespace

Tween Node::DOMove(Vector3 e, float d) { return Vector(this, Property::Position, e, 7, d); }
Tween Node::DOMoveX(float x, float d) { return Vector(this, Property::Position, {x, 0, 0}, 1, d); }
Tween Node::DOMoveY(float y, float d) { return Vector(this, Property::Position, {0, y, 0}, 2, d); }
Tween Node::DOMoveZ(float z, float d) { return Vector(this, Property::Position, {0, 0, z}, 4, d); }
Tween Node::DOLocalMove(Vector3 e, float d) { return Vector(this, Property::LocalPosition, e, 7, d); }
Tween Node::DOLocalMoveX(float x, float d) { return Vector(this, Property::LocalPosition, {x, 0, 0}, 1, d); }
Tween Node::DOLocalMoveY(float y, float d) { return Vector(this, Property::LocalPosition, {0, y, 0}, 2, d); }
Tween Node::DOLocalMoveZ(float z, float d) { return Vector(this, Property::LocalPosition, {0, 0, z}, 4, d); }

Tween Node::DORotate(Vector3 e, float d) {
  return Rotation(this, Property::Rotation, e, RotateMode::Fast, d);
}
Tween Node::DORotate(Vector3 e, float d, RotateMode mode) {
  return Rotation(this, Property::Rotation, e, mode, d);
}
Tween Node::DOLocalRotate(Vector3 e, float d) {
  return Rotation(this, Property::LocalRotation, e, RotateMode::Fast, d);
}
Tween Node::DOLocalRotate(Vector3 e, float d, RotateMode mode) {
  return Rotation(this, Property::LocalRotation, e, mode, d);
}
Tween Node::DORotateQuaternion(Quaternion q, float d) {
  return QuaternionGoal(this, Property::Rotation, q, d);
}
Tween Node::DOLocalRotateQuaternion(Quaternion q, float d) {
  return QuaternionGoal(this, Property::LocalRotation, q, d);
}

// Stores the point and the up vector as they are; no rotation is worked out from them during this
// call.
Tween Node::DOLookAt(Vector3 towards, float d, Vector3 up) {
  TweenState s = NodeTween(this, Property::Rotation, d);
  s.rotationGoal = RotationGoal::LookAt;
  s.endArg = towards;
  s.up = up;
  return TweenManager::Get().Add(std::move(s));
}

Tween Node::DOScale(Vector3 e, float d) { return Vector(this, Property::LocalScale, e, 7, d); }
// Uniform scale: the one factor becomes the end value of all three axes.
Tween Node::DOScale(float s, float d) { return Vector(this, Property::LocalScale, {s, s, s}, 7, d); }
Tween Node::DOScaleX(float x, float d) { return Vector(this, Property::LocalScale, {x, 0, 0}, 1, d); }
Tween Node::DOScaleY(float y, float d) { return Vector(this, Property::LocalScale, {0, y, 0}, 2, d); }
Tween Node::DOScaleZ(float z, float d) { return Vector(this, Property::LocalScale, {0, 0, z}, 4, d); }

Tween Node::DOJump(Vector3 e, float power, int n, float d) {
  return Jump(this, Property::Jump, e, power, n, d);
}
Tween Node::DOLocalJump(Vector3 e, float power, int n, float d) {
  return Jump(this, Property::LocalJump, e, power, n, d);
}

// These three select by target, not by the node being written. A node tween given another target
// through SetTarget is therefore missed, and a value tween whose target is this node is included.
// Each returns the number of tweens matched.
int Node::DOKill(bool complete) { return DOTween::Kill(this, complete); }
int Node::DOPause() { return DOTween::Pause(this); }
int Node::DOPlay() { return DOTween::Play(this); }

}  // namespace sf
