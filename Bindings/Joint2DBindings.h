#pragma once

// The 2D joints' internal calls (OrvexEngine.Joint2D and the ten classes
// with calls of their own); the 2D physics module's internal-call entry
// registers them.
//
// Threading: main thread.

void RegisterJoint2DInternalCalls();
