#pragma once

// The director animation playables' internal calls, registered by the
// animation module's internal-call entry (Bindings/AnimationBindings.cpp):
// the graph extensions with the animation output's pair, two tables that
// hold only their terminator, then the clip, controller and offset
// playables' tables, in that order.

void RegisterAnimationPlayableBindings();
