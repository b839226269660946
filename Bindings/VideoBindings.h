#pragma once

// The video module's entry points (VideoBindings.cpp): the VideoClip and
// VideoPlayer internal calls, and the player's event sink that raises the
// managed events, installed at the module's start-up and removed at its
// clean-up.

void RegisterVideoInternalCalls();
void InitializeVideoBindings();
void CleanupVideoBindings();
