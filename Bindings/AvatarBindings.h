#pragma once

// The avatar script classes' internal calls, registered by the animation
// module's internal-call entry (Bindings/AnimationBindings.cpp).

void RegisterAvatarMaskBindings();
void RegisterAvatarBindings();
void RegisterHumanPoseHandlerBindings();
void RegisterAvatarBuilderBindings();
