#pragma once

// The particle renderer's internal calls (OrvexEngine.ParticleSystemRenderer):
// its rows of the one particle call table, which the particle system
// module's registrar registers in the renderer class's place.
//
// Threading: main thread.

#include "Bindings/ParticleSystemModuleBindings.h"

ParticleCallRows GetParticleSystemRendererRows();
