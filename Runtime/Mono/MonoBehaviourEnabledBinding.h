#pragma once

// The animated "enabled" flag of script behaviours: the binding that the
// behaviour class registers with the animation module (binding kind 24) when
// the module is installed, so curves named "m_Enabled" switch behaviours on
// and off. The value reads 1.0 or 0.0; a written value enables when it is
// above 0.001 or below -0.001. Its value type is the pseudo type "bool".
//
// Threading: main thread, at class start-up and shut-down and while
// animating.

#include <cstdint>

constexpr int32_t kMonoBehaviourEnabledBindingKind = 24;

class AnimationBinding;

// MonoBehaviour's class initialiser and clean-up.
void RegisterMonoBehaviourEnabledBinding();
void UnregisterMonoBehaviourEnabledBinding();
// The registered binding; null while none is.
AnimationBinding* GetMonoBehaviourEnabledBinding();
