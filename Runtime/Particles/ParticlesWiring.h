#pragma once

// The particle library's one wiring entry ("particles" in the
// player's wiring list): installing puts the module's interface object in
// the particle system module slot (its SyncAll finishes every pending update
// before cameras render) and fills the player-loop slots 70
// (ParticleSystemBeginUpdate: the manager's UpdateAll) and 81
// (ParticleSystemEndUpdate: its SyncJobs), and registers both, in that
// order, in the after-scene-load callback list. Uninstalling empties them
// again.
//
// Threading: main thread, outside any frame.

void InstallParticlesWiring();
void UninstallParticlesWiring();

void ParticleSystemBeginUpdateHook();
void ParticleSystemEndUpdateHook();
