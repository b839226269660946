#pragma once

// The Animator batch update: the animation outputs of one director phase
// become one job per Animator (its playables with their weights, the
// Animator's own controller playable first), and the batch runs in two
// stages that the phase callbacks call separately. Stage 1 writes each
// Animator's time step, evaluates every Animator in one job group, then on
// the main thread fires the clip events, sends the state-machine behaviour
// messages, applies root motion ("OnAnimatorMove") and ends the controllers'
// first evaluations. Stage 2 runs the humanoid steps and one "OnAnimatorIK"
// pass per layer that asks for it, writes every Animator's values to its
// Transforms in one job group and ends with each Animator's post-write step.
//
// Culling: stage 1 takes an Animator while its first evaluation is pending,
// while it is visible or unless its culling mode is 2; stage 2 only while
// it is visible.
//
// Threading: UpdateBatch on the main thread; the job steps run on the job
// system's workers, one Animator per job index, and the main thread waits
// for each job group before the next step. Every script callback runs on
// the main thread between job groups with immediate destruction forbidden.
// Ownership: the job lists live for one call (temporary memory).

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

class Animator;
class Playable;
class PlayableOutput;

// One Animator of a batch and the playables that feed it.
struct AnimatorJob
{
    Animator* animator = nullptr;
    dynamic_array<float> weights{kMemTempJobAlloc};
    dynamic_array<Playable*> playables{kMemTempJobAlloc};
};

namespace AnimatorManager
{
// The jobs of the outputs in list order: outputs of other types, without a
// target Animator or a valid source are skipped, and so are disabled
// Animators (unless `includeDisabled`) and Animators that cannot be
// prepared or are culled for the stage. `humanoids` (may be null) gets the
// stage-2 Animators with a human avatar.
void BuildAnimatorJobList(dynamic_array<PlayableOutput*>& outputs, dynamic_array<AnimatorJob>& jobs,
                          dynamic_array<AnimatorJob>* humanoids, bool stage1, bool includeDisabled);

void UpdateBatch(dynamic_array<PlayableOutput*>& outputs, bool stage1, bool stage2, bool includeDisabled);

// The phase callbacks: stage 1 alone and stage 2 alone.
void Stage1(dynamic_array<PlayableOutput*>& outputs);
void Stage2(dynamic_array<PlayableOutput*>& outputs);
} // namespace AnimatorManager
