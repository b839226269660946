#pragma once

// The procedural materials' one wiring entry ("procedural" in the player's
// wiring list). Installing it writes the frame step into loop slot 82 (the
// system's Update when the system exists), gives the preload manager the
// system's busy test and step, and gives the textures the reload of every
// procedural material; uninstalling empties all three.
//
// Threading: main thread, outside any frame.

void InstallProceduralWiring();
void UninstallProceduralWiring();
