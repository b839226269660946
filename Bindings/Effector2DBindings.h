#pragma once

// The 2D effectors' and ConstantForce2D's internal calls
// (OrvexEngine.Effector2D, its five classes and OrvexEngine.ConstantForce2D);
// the 2D physics module's internal-call entry registers them.
//
// Threading: main thread.

void RegisterEffector2DInternalCalls();
