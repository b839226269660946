#pragma once

// The particle renderer's internal calls (OrvexEngine.ParticleSystemRenderer);
// the particle system module's internal-call entry registers them.
//
// Threading: main thread.

void RegisterParticleSystemRendererInternalCalls();
