#pragma once

// The Animator's internal calls, registered by the animation module's
// internal-call entry (Bindings/AnimationBindings.cpp).

void RegisterAnimatorBindings();
