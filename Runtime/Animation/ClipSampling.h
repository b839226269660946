#pragma once

// Posing a game object's hierarchy at one time of one clip, at once and
// outside any playing component: the time is wrapped into the clip's range
// by the wrap mode, then the clip's rotation, Euler, position and scale
// curves are evaluated onto the Transforms their paths name below the game
// object, and the root's hierarchy is told of the change. Curves whose key
// range is not finite, or whose path names nothing, are skipped.
//
// A non-legacy clip on a game object whose Animator has a controller is
// posed by the Animator (Animator::SampleClip); every other clip takes the
// curve path here.
//
// Threading: main thread.

#include "Runtime/Animation/AnimationClip.h"

class GameObject;

void SampleAnimation(GameObject& gameObject, AnimationClip& clip, float time, int32_t wrapMode);
