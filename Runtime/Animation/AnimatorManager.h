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
// Stage 1's memory pass walks each job's playables on the main thread; it
// is skipped while the job list and the playables' change count
// (GetPlayableChangeCount) are those of the last pass. The pass also notes
// whether a job's playables play any clip with events; the evaluation of
// a job without one collects no clip events.
//
// Threading: UpdateBatch on the main thread; the job steps run on the job
// system's workers, one Animator per job index, and the main
// thread waits for each job group before the next step. Animators whose
// jobs reach a playable in common (one playable feeding several of them)
// evaluate one after the other in one job index, as their playables'
// records are written by each evaluation. Every script callback runs on
// the main thread between job groups with immediate destruction forbidden.
// Ownership: the batch keeps its job lists between calls and rebuilds them
// in place each stage, so a steady batch allocates nothing; a batch started
// from a callback of another uses lists of its own for that call.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

class Animator;
class Playable;
class PlayableOutput;

// One Animator of a batch and the playables that feed it.
struct AnimatorJob
{
    Animator* animator = nullptr;
    dynamic_array<float> weights{kMemAnimation};
    dynamic_array<Playable*> playables{kMemAnimation};
};

namespace AnimatorManager
{
// The jobs of the outputs in list order: outputs of other types, without a
// target Animator or a valid source are skipped, and so are disabled
// Animators (unless `includeDisabled`) and Animators that cannot be
// prepared or are culled for the stage. `humanoids` (may be null) gets the
// stage-2 Animators with a human avatar. Both lists are rebuilt: entries
// an earlier build left in them only lend their storage.
void BuildAnimatorJobList(dynamic_array<PlayableOutput*>& outputs, dynamic_array<AnimatorJob>& jobs,
                          dynamic_array<AnimatorJob>* humanoids, bool stage1, bool includeDisabled);

void UpdateBatch(dynamic_array<PlayableOutput*>& outputs, bool stage1, bool stage2, bool includeDisabled);

// The phase callbacks: stage 1 alone and stage 2 alone.
void Stage1(dynamic_array<PlayableOutput*>& outputs);
void Stage2(dynamic_array<PlayableOutput*>& outputs);
} // namespace AnimatorManager
