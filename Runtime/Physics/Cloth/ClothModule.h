#pragma once

// The cloth module: its one cloth scene (created on demand, released by the
// cloth job once no cloth is in it), the smoothed time step, the cloth job
// started at order 75 and awaited at order 94, the random generator of the
// cloths' random acceleration (seed 1), and the module interface object
// the wiring installs in the cloth slot.
//
// The job: every cloth of the scene takes its constraints from its
// prepared skinned input, the scene steps once with the smoothed delta
// (its cloths as kit tasks on the job workers through the physics
// dispatcher, the job running queued jobs while it waits), and every cloth
// writes back. Every main-thread change of the scene or its cloths (a
// cloth's creation, enabling or disabling, a collider change, a release)
// first completes a running job.
//
// Threading: main thread, except the job.
// Ownership: the module owns the cloth scene and the interface object;
// cloths own their kit cloths.

#include "Kits/PhysX/include/PxCloth.h"

class ClothModuleInterface;
class Random;

// The cloth scene, created (with the physics manager's gravity) when there
// is none; null without a kit physics object.
orvexpx::PxClothScene* GetClothSceneCreating();
orvexpx::PxClothScene* GetClothScenePtr();
// Waits for the cloth job when one was scheduled.
void CompleteClothJobsIfRunning();
Random& GetClothRandom();
float GetClothSmoothedDeltaTime();
// The frame's delta d becomes the smoothed delta: d when it was 0, else
// 0.3 × previous + 0.7 × d.
void AdvanceClothSmoothedDelta(float deltaTime);

// The begin hook's work for a frame of `deltaTime` (after its checks): the
// smoothed delta, and with a cloth scene the cloths' preparation and the
// job (run here when there is no job system).
void StartClothFrame(float deltaTime);
// The end hook's work: waits for the job, then the frame's cloth
// renderers take their cloths' written-back vertices and boxes.
void FinishClothFrame();
// The player-loop hooks of orders 75 and 94.
void ClothSimulationBeginHook();
void ClothSimulationEndHook();

// The module's interface object (made on first use) and its end.
ClothModuleInterface& GetClothModule();
void DestroyClothModule();
// Back to the start: no scene, smoothed delta 0, generator at seed 1.
void ResetClothModuleState();
