#pragma once

// The joints' internal calls (OrvexEngine.Joint and its four classes with
// calls of their own); the physics module's internal-call entry registers
// them.
//
// Threading: main thread.

void RegisterJointInternalCalls();
