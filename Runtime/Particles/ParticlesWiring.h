#pragma once

// The particle library (orvex_particles, Runtime/Particles with Modules/,
// Rendering/ and Legacy/): the particle system component, its manager, update
// jobs and this wiring, storage, curves, modules, the particle renderer and
// the legacy particle components; over rendering. docs/particles.md tells the
// update job's inputs, the sub-emitter order, the module order and the check
// scenes; ParticleSystem.h and ParticleSystemManager.h tell the component and
// its frame, Legacy/ParticleEmitter.h the legacy components. The modules'
// registrations (kModuleParticleSystem, kModuleLegacyParticles) are in
// Bindings/ParticleSystemBindings.cpp and Bindings/LegacyParticleBindings.cpp.
//
// The library's one wiring entry ("particles" in the player's wiring
// list): installing puts the module's interface object in the particle system
// module slot (its SyncAll finishes every pending update before cameras
// render) and fills the player-loop slots 70 (ParticleSystemBeginUpdate: the
// manager's UpdateAll) and 81 (ParticleSystemEndUpdate: its SyncJobs), and
// registers both, in that order, in the after-scene-load callback list.
// Uninstalling empties them again.
//
// Threading: main thread, outside any frame.

void InstallParticlesWiring();
void UninstallParticlesWiring();

void ParticleSystemBeginUpdateHook();
void ParticleSystemEndUpdateHook();
