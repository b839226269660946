#pragma once

// The immediate-mode GUI's internal-call registrars, run in order by the
// module's RegisterIMGUIInternalCalls (IMGUIBindings.cpp): Event
// (IMGUIEventBindings.cpp), GUI (IMGUIBindings.cpp), then GUIUtility and
// GUIClip (GUIUtilityBindings.cpp).
//
// Threading: start-up, main thread.

void RegisterIMGUIEventBindings();
void RegisterGUIUtilityBindings();
