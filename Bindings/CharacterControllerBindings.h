#pragma once

// The character controller's internal calls (OrvexEngine.CharacterController);
// the physics module's internal-call entry registers them.
//
// Threading: main thread.

void RegisterCharacterControllerInternalCalls();
