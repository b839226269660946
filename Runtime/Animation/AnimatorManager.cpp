/*
 * Updates Animators in batches, in two stages, and defines the Animator steps the stages call.
 * Stage 1 gathers the playable outputs into one job per Animator, evaluates the jobs in parallel
 * where it can, then fires events and applies root motion on the calling thread. Stage 2 retargets
 * visible humanoids, runs the IK callbacks layer by layer, writes the Transforms and sends change
 * notices. The stages share no list: results pass through each Animator's output values, flags and
 * root record. Messages may reset an Animator, so readiness is tested again after them.
 */
#include "Runtime/Animation/AnimatorManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorCurveBindings.h"
#include "Runtime/Animation/Core/AvatarMemory.h"
#include "Runtime/Animation/Director/JobItemRuns.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Animation/Playables/AnimationPlayableOutput.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
// The physics flag of the root's change notification (animate physics).
constexpr int kTransformChangedByPhysics = 0x20;

Animator* TargetAnimator(PlayableOutput* output)
{
    // The type test comes first because it is what makes the static cast below valid. The target
    // may still be another kind of object, which the dynamic cast turns into null.
    if (output == nullptr || output->GetOutputType() != kAnimationPlayableOutputType)
        return nullptr;
    return dynamic_cast<Animator*>(static_cast<AnimationPlayableOutput*>(output)->GetTarget());
}

Transform* RootTransform(const Animator& animator)
{
    const GameObject* gameObject = animator.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

// Tested anew after each round of messages, since script code run by one Animator can reset that
// Animator or another.
bool IsReady(const Animator& animator)
{
    return animator.IsInitialized() && animator.HasBindings();
}

// The Animator's job in `jobs[0, used)`, found through its slot hint, or a
// new one at `used` (reusing the storage of an entry left there by an
// earlier build). Returns whether the job is new.
bool AddToJob(dynamic_array<AnimatorJob>& jobs, uint32_t& used, uint32_t& slot, Animator& animator, Playable* playable,
              float weight)
{
    // The hint may be left from an earlier batch, so it counts only if it lies in the part built
    // so far and that entry names this Animator. A stale hint just fails the test, and hints need
    // no reset between batches.
    const bool known = slot < used && jobs[slot].animator == &animator;
    if (!known)
    {
        // An entry that is still there from an earlier build is cleared and used again, which
        // keeps the capacity of its inner lists; the list grows only when it has run out of
        // entries.
        slot = used++;
        if (slot == jobs.size())
            jobs.emplace_back();
        jobs[slot].animator = &animator;
        jobs[slot].playables.clear();
        jobs[slot].weights.clear();
    }
    AnimatorJob& job = jobs[slot];
    // The Animator's own controller playable leads.
    if (playable == animator.GetControllerPlayable())
    {
        // First place matters: EvaluateJob evaluates playable 0 straight into the Animator's state
        // without its weight and blends the later ones over it. Weights move along so that the two
        // lists stay parallel.
        job.playables.insert(job.playables.begin(), playable);
        job.weights.insert(job.weights.begin(), weight);
    }
    else
    {
        job.playables.push_back(playable);
        job.weights.push_back(weight);
    }
    return !known;
}

// Drops the entries past `used` that an earlier build left.
void TrimJobs(dynamic_array<AnimatorJob>& jobs, uint32_t used)
{
    // The runs take the list's size as their item count, so a leftover entry would be run as a job
    // for an Animator that is not in this batch.
    while (jobs.size() > used)
        jobs.pop_back();
}

// The batch's lists, kept between frames so that a steady batch allocates
// nothing; a batch started from a callback inside another uses lists of
// its own.
struct BatchLists
{
    dynamic_array<AnimatorJob> jobs{kMemAnimation};
    dynamic_array<AnimatorJob> humanoids{kMemAnimation};
    dynamic_array<AnimationPlayable*> pending{kMemAnimation};
    // The evaluation units of stage 1 when Animators share playables: the
    // jobs claimed by another job's walk, each job's unit (its first job),
    // the jobs in unit order and where each unit starts in it.
    dynamic_array<uint32_t> met{kMemAnimation};
    dynamic_array<uint32_t> unitOf{kMemAnimation};
    dynamic_array<uint32_t> order{kMemAnimation};
    dynamic_array<uint32_t> unitStarts{kMemAnimation};
    // Whether a walk met a playable claimed by another job. PrepareMemory sets it, and
    // EvaluateJobs reads it to choose between plain jobs and units; it stands while the memory
    // pass is skipped.
    bool shared = false;
    // What the last memory pass walked (each job's Animator, its playable
    // count and its playables) and the playables' change count after it:
    // while both hold, no playable needs memory and the units stand.
    dynamic_array<const void*> walked{kMemAnimation};
    // This frame's jobs in the layout of `walked`, built first and then compared with it.
    dynamic_array<const void*> key{kMemAnimation};
    uint32_t walkedChanges = 0;
    bool walkedValid = false;
    bool inUse = false;
};

class BatchListsScope
{
public:
    // The choice is made before the flag is set, so a nested scope finds the shared lists taken
    // and falls back to its own. The flag is a plain bool, so scopes must not be opened from
    // several threads at once.
    BatchListsScope() : m_Lists(Shared().inUse ? m_Own : Shared()) { m_Lists.inUse = true; }
    ~BatchListsScope() { m_Lists.inUse = false; }
    BatchListsScope(const BatchListsScope&) = delete;
    BatchListsScope& operator=(const BatchListsScope&) = delete;
    BatchLists& operator*() { return m_Lists; }

private:
    static BatchLists& Shared()
    {
        // Allocated once and never deleted, so it stays valid while other statics are destroyed at
        // exit.
        static BatchLists* lists = new BatchLists();
        return *lists;
    }
    BatchLists m_Own;
    BatchLists& m_Lists;
};

// `function` over items [0, count) of `userData`, in runs on the workers
// when the job system runs, and waits for them.
void RunItems(JobForEachFunction function, void* userData, uint32_t count)
{
    // The runs, the fence and often the user data live on this stack or the caller's, so the wait
    // below must come before returning.
    JobItemRuns runs;
    JobFence fence;
    ScheduleJobItemRuns(fence, runs, function, userData, count);
    SyncFence(fence);
}

// The function receives the array's first element as user data and picks its own job by index, so
// it must take AnimatorJob entries.
void RunJobs(dynamic_array<AnimatorJob>& jobs, JobForEachFunction function)
{
    RunItems(function, jobs.data(), jobs.size());
}

void EvaluateJob(void* userData, unsigned index)
{
    AnimatorJob& job = static_cast<AnimatorJob*>(userData)[index];
    job.animator->EvaluateJob(job.weights.data(), job.playables.data(), job.playables.size());
}

// The stamp of a stage-1 batch's claims (never 0, which claims nothing).
uint32_t NextClaimStamp()
{
    static uint32_t stamp = 0;
    // The count wraps from 4294967295 to 0, and 0 is then replaced by 1.
    if (++stamp == 0)
        stamp = 1;
    return stamp;
}

// A unit's first job is its own parent. On the way up each visited job is linked to its
// grandparent, which shortens later searches: with 3 under 2 and 2 under 0, a search from 3 links
// it straight to 0 and returns 0.
uint32_t FindUnit(dynamic_array<uint32_t>& unitOf, uint32_t job)
{
    while (unitOf[job] != job)
        job = unitOf[job] = unitOf[unitOf[job]];
    return job;
}

// Joins the units of two jobs under the earlier job.
void JoinUnits(dynamic_array<uint32_t>& unitOf, uint32_t a, uint32_t b)
{
    a = FindUnit(unitOf, a);
    b = FindUnit(unitOf, b);
    // The larger index goes under the smaller, so a unit is numbered by its lowest job.
    // EvaluateJobs sorts by that number and thereby keeps units in the order of their first jobs.
    if (a != b)
        unitOf[std::max(a, b)] = std::min(a, b);
}

// Animators that evaluate shared playables, one unit a job index: the
// unit's jobs in list order, one after the other.
struct EvaluationUnits
{
    // The three pointers are borrowed from the batch's lists, which must not be resized while the
    // units run.
    AnimatorJob* jobs;
    const uint32_t* order;
    const uint32_t* starts;
};

void EvaluateUnitJob(void* userData, unsigned index)
{
    const EvaluationUnits& units = *static_cast<const EvaluationUnits*>(userData);
    // Reads one entry past its own, so `starts` needs a closing entry after the last unit. One
    // worker takes the whole unit, so jobs that share a playable never evaluate it at the same
    // time.
    for (uint32_t i = units.starts[index]; i < units.starts[index + 1]; ++i)
        EvaluateJob(units.jobs, units.order[i]);
}

// Stage 1's memory pass: playables whose state step changed what they play
// get their memory here, before the jobs read it. The pass claims each
// job's playables; a playable another job claimed joins the two jobs into
// one unit. Skipped while the jobs and the playables' change count are
// those of the last pass.
void PrepareMemory(BatchLists& lists)
{
    dynamic_array<AnimatorJob>& jobs = lists.jobs;
    dynamic_array<const void*>& key = lists.key;
    key.clear();
    for (const AnimatorJob& job : jobs)
    {
        key.push_back(job.animator);
        // The count marks where a job's playables end, so a different grouping of the same
        // pointers does not pass for the last one.
        key.push_back(reinterpret_cast<const void*>(uintptr_t(job.playables.size())));
        for (const Playable* playable : job.playables)
            key.push_back(playable);
    }
    const dynamic_array<const void*>& walked = lists.walked;
    // Both tests are needed: the key notices other Animators or playables, and the change count
    // notices changes inside playables whose addresses stay the same. Returning here keeps the
    // units, `shared` and each Animator's m_PlaysClipEvents from the last pass.
    if (lists.walkedValid && lists.walkedChanges == GetPlayableChangeCount() && walked.size() == key.size() &&
        std::equal(key.begin(), key.end(), walked.begin()))
        return;
    AnimationPlayableClaim claim;
    claim.stamp = NextClaimStamp();
    claim.met = &lists.met;
    dynamic_array<uint32_t>& unitOf = lists.unitOf;
    // Left unset here because the loop makes each job its own unit before joining it to another.
    unitOf.resize_uninitialized(jobs.size());
    lists.shared = false;
    for (uint32_t j = 0; j < jobs.size(); ++j)
    {
        AnimatorJob& job = jobs[j];
        unitOf[j] = j;
        claim.job = j;
        // Emptied for each job, so that what remains after the walk is what this job shares with
        // others.
        lists.met.clear();
        bool clipEvents = false;
        claim.clipEvents = &clipEvents;
        for (Playable* playable : job.playables)
            PrepareAnimationMemory(*static_cast<AnimationPlayable*>(playable), job.animator->GetBindingSet(),
                                   lists.pending, claim);
        // EvaluateJob skips the collection of events for an Animator whose playables have none.
        job.animator->m_PlaysClipEvents = clipEvents;
        for (uint32_t other : lists.met)
            JoinUnits(unitOf, other, j);
        lists.shared = lists.shared || !lists.met.empty();
    }
    lists.walked = key;
    // Read after the walk, since a count taken before it would miss changes made by the walk
    // itself and force another pass next time.
    lists.walkedChanges = GetPlayableChangeCount();
    lists.walkedValid = true;
}

// Stage 1's evaluation: one job per Animator unless some share playables;
// then each set of Animators linked through shared playables is one unit.
void EvaluateJobs(BatchLists& lists)
{
    dynamic_array<AnimatorJob>& jobs = lists.jobs;
    // Nothing is shared, so each Animator can run on any worker without regard to the others.
    if (!lists.shared)
    {
        RunJobs(jobs, EvaluateJob);
        return;
    }
    const uint32_t count = jobs.size();
    dynamic_array<uint32_t>& order = lists.order;
    dynamic_array<uint32_t>& starts = lists.unitStarts;
    order.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        order[i] = i;
        // Replaces each link by the unit's first job, so the sort below can compare the entries
        // directly.
        lists.unitOf[i] = FindUnit(lists.unitOf, i);
    }
    // Stable, so jobs of one unit stay in list order. With units {0, 1, 0, 1, 4} the order becomes
    // 0, 2, 1, 3, 4 and the starts are 0, 2, 4.
    std::stable_sort(order.begin(), order.end(),
                     [&lists](uint32_t a, uint32_t b) { return lists.unitOf[a] < lists.unitOf[b]; });
    starts.clear();
    for (uint32_t i = 0; i < count; ++i)
        if (i == 0 || lists.unitOf[order[i]] != lists.unitOf[order[i - 1]])
            starts.push_back(i);
    // Counted before the closing entry is added. In the example above there are 3 units and the
    // starts end up as 0, 2, 4, 5.
    const uint32_t unitCount = starts.size();
    starts.push_back(count);
    EvaluationUnits units{jobs.data(), order.data(), starts.data()};
    RunItems(EvaluateUnitJob, &units, unitCount);
}

// The humanoid steps of stage 2: goals from the current skeleton, retarget
// with IK onto it (AnimatorHumanSteps.cpp).
void HumanGoalsJob(void* userData, unsigned index)
{
    static_cast<AnimatorJob*>(userData)[index].animator->HumanGoalsJob();
}
void HumanRetargetJob(void* userData, unsigned index)
{
    static_cast<AnimatorJob*>(userData)[index].animator->HumanRetargetJob();
}

void WriteJob(void* userData, unsigned index)
{
    static_cast<AnimatorJob*>(userData)[index].animator->WriteJob();
}

// Whether any valid controller playable of the Animator has a layer
// `layer` that asks for an IK pass.
bool WantsIKPass(const Animator& animator, int32_t layer)
{
    // One controller that asks is enough. Controllers may differ in layer count, so one with fewer
    // layers is passed over and the search goes on.
    for (const AnimatorControllerPlayable* playable : animator.GetControllerPlayables())
    {
        if (playable == nullptr || !playable->IsInitialized() || layer >= playable->GetLayerCount())
            continue;
        RuntimeAnimatorController* controller = playable->GetController();
        const ControllerConstant* constant = controller != nullptr ? controller->GetControllerConstant(false) : nullptr;
        if (constant == nullptr || uint32_t(layer) >= constant->m_LayerCount || constant->m_LayerArray.IsNull())
            continue;
        const LayerConstant* record = constant->m_LayerArray[uint32_t(layer)].Get();
        if (record != nullptr && record->m_IKPass)
            return true;
    }
    return false;
}

// The result tells whether a behaviour message was sent. ApplyRootMotion takes it to mean that the
// root's motion has been dealt with.
bool DispatchBehaviours(Animator& animator, int32_t mask)
{
    if (!animator.HasStateMachineBehaviours())
        return false;
    // A copy: a message may change the Animator's playables.
    const dynamic_array<AnimatorControllerPlayable*> playables = animator.GetControllerPlayables();
    const bool forbidden = SetDestroyImmediateForbidden(true);
    const bool sent = StateMachineBehaviourDispatch(playables, mask);
    // Puts back the earlier setting instead of false, because UpdateBatch already forbids
    // immediate destruction around some of these calls.
    SetDestroyImmediateForbidden(forbidden);
    return sent;
}
} // namespace

// --- The batch ------------------------------------------------------------------------

void AnimatorManager::BuildAnimatorJobList(dynamic_array<PlayableOutput*>& outputs, dynamic_array<AnimatorJob>& jobs,
                                           dynamic_array<AnimatorJob>* humanoids, bool stage1, bool includeDisabled)
{
    // The lists fill at different rates, so each has its own count: the third Animator of the
    // batch may be the first humanoid.
    uint32_t used = 0, humanoidsUsed = 0;
    for (PlayableOutput* output : outputs)
    {
        Playable* source = output != nullptr ? output->GetSourcePlayable() : nullptr;
        Animator* animator = source != nullptr ? TargetAnimator(output) : nullptr;
        if (animator == nullptr)
            continue;
        if (!animator->GetEnabled() && !includeDisabled)
            continue;
        // Must succeed before the memory, visibility and controller playable are looked at below.
        if (!animator->Prepare())
            continue;
        const AvatarMemory* memory = animator->GetAvatarMemory();
        // An Animator that has not finished its first evaluation takes part in stage 1 even when
        // it is out of view and culled completely. Stage 2 writes only visible ones.
        const bool firstPending = memory != nullptr && memory->m_FirstEval;
        const bool takesPart =
            stage1 ? firstPending || animator->IsVisible() || animator->GetCullingMode() != Animator::kCullCompletely
                   : animator->IsVisible();
        if (!takesPart)
            continue;
        // A source of another kind feeds the first animation playable below
        // the output's port.
        Playable* playable = source->GetOutputType() == kAnimationPlayableOutputType
                                 ? source
                                 : FindAnimationInput(source, output->m_SourceInputPort);
        if (playable == nullptr)
            continue;
        // Slot 0 is the hint into the main list and slot 1 the one into the humanoids, since an
        // Animator's position differs between them.
        AddToJob(jobs, used, animator->m_BatchSlot[0], *animator, playable, output->m_Weight);
        // AddToJob stands last because it changes the list; it must run for humanoids alone. It
        // returns true only for a new job, so the flags are set once even if several outputs drive
        // the Animator.
        if (!stage1 && humanoids != nullptr && animator->IsHuman() &&
            AddToJob(*humanoids, humanoidsUsed, animator->m_BatchSlot[1], *animator, playable, output->m_Weight))
        {
            animator->m_IKPassActive = true;
            animator->m_IKRequested = true;
        }
    }
    TrimJobs(jobs, used);
    if (humanoids != nullptr)
        TrimJobs(*humanoids, humanoidsUsed);
}

void AnimatorManager::UpdateBatch(dynamic_array<PlayableOutput*>& outputs, bool stage1, bool stage2,
                                  bool includeDisabled)
{
    // The first output's graph supplies the scaled step for the whole batch, so the outputs are
    // expected to advance by the same time. An empty batch gets a step of 0.
    const PlayableGraph* graph = !outputs.empty() && outputs[0] != nullptr ? outputs[0]->GetGraph() : nullptr;
    const float scaledStep = graph != nullptr ? float(graph->m_LastDeltaTime) : 0.0f;
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager both steps are the same.
    const float unscaledStep = time != nullptr ? float(time->GetUnscaledDeltaTime()) : scaledStep;

    if (stage1)
    {
        // Outputs without a source never enter the job list, so their Animators are prepared here.
        for (PlayableOutput* output : outputs)
            if (output != nullptr && output->GetSourcePlayable() == nullptr)
                if (Animator* animator = TargetAnimator(output))
                    animator->Prepare();
        // Held through the callbacks below. A batch started from one of them gets other lists, and
        // `jobs` does not change under these loops.
        BatchListsScope lists;
        dynamic_array<AnimatorJob>& jobs = (*lists).jobs;
        BuildAnimatorJobList(outputs, jobs, nullptr, true, includeDisabled);
        for (AnimatorJob& job : jobs)
        {
            Animator& animator = *job.animator;
            // Unscaled time counts only in play mode; outside it such an Animator advances by the
            // graph's step like the others.
            const float step = animator.GetUpdateMode() == Animator::kUpdateUnscaledTime && IsPlayModeActiveThisFrame()
                                   ? unscaledStep
                                   : scaledStep;
            const float recorderStep = animator.TakeRecorderStep(step);
            AvatarInput& input = *animator.GetAvatarInput();
            input.m_DeltaTime = recorderStep;
            input.m_LinearVelocityBlending = animator.GetLinearVelocityBlending();
            animator.CompleteFence();
            // Last frame's pose is stale from here on, and GetSkeletonNodeGlobalTransform stops
            // answering from it.
            animator.GetAvatarMemory()->m_SkeletonPoseOutputReady = false;
        }
        // Must come first: it gives the playables the memory the jobs read and settles the units
        // by which EvaluateJobs keeps sharing Animators apart.
        PrepareMemory(*lists);
        EvaluateJobs(*lists);
        // Events and behaviour messages with immediate destruction forbidden.
        {
            const bool forbidden = SetDestroyImmediateForbidden(true);
            for (AnimatorJob& job : jobs)
            {
                // Tested before the events because those of an earlier Animator may have reset
                // this one, and again after them because its own may have done so.
                if (!IsReady(*job.animator))
                    continue;
                job.animator->FireClipEvents();
                if (IsReady(*job.animator))
                    DispatchBehaviours(*job.animator, 7);
            }
            SetDestroyImmediateForbidden(forbidden);
        }
        for (AnimatorJob& job : jobs)
        {
            Animator& animator = *job.animator;
            if (!animator.IsInitialized())
                continue;
            // A separate loop, so root motion starts only once the events and behaviour messages
            // of the whole batch are done.
            animator.ApplyRootMotion();
            for (AnimatorControllerPlayable* playable : animator.GetControllerPlayables())
                if (playable != nullptr && playable->IsInitialized())
                    playable->CompleteFirstEvaluation();
            // An invisible Animator does not reach stage 2, where PostWrite would clear this flag.
            // A step of 0 leaves it set, so the first evaluation stays pending until time moves.
            if (!animator.IsVisible() && scaledStep != 0.0f && animator.GetAvatarMemory() != nullptr)
                animator.GetAvatarMemory()->m_FirstEval = false;
        }
    }

    if (stage2)
    {
        BatchListsScope lists;
        dynamic_array<AnimatorJob>& jobs = (*lists).jobs;
        dynamic_array<AnimatorJob>& humanoids = (*lists).humanoids;
        BuildAnimatorJobList(outputs, jobs, &humanoids, false, includeDisabled);
        int32_t passes = 0;
        for (AnimatorJob& job : jobs)
        {
            // Set for each job, humanoid or not. WriteJob clears it, so an Animator is written
            // once for each time it is set.
            job.animator->m_WriteNeeded = true;
            // Every humanoid goes through as many passes as the deepest Animator of the batch has
            // layers; WantsIKPass turns away layers an Animator does not have.
            passes = std::max(passes, job.animator->GetMaxLayerCount());
        }
        if (!humanoids.empty())
        {
            // Each run waits for its workers, so all goals exist before any retargeting and all
            // poses before any writing. The Transforms are thus posed when the first OnAnimatorIK
            // message lets scripts read them.
            RunJobs(humanoids, HumanGoalsJob);
            RunJobs(humanoids, HumanRetargetJob);
            RunJobs(humanoids, WriteJob);
        }
        for (int32_t layer = 0; layer < passes; ++layer)
        {
            for (AnimatorJob& job : humanoids)
            {
                Animator& animator = *job.animator;
                // Asked before the messages and kept, so the flags below describe the pass whose
                // callbacks have just run.
                const bool asks = IsReady(animator) && WantsIKPass(animator, layer);
                if (asks)
                {
                    // Marks the time in which the IK callbacks run, for both the message and the
                    // behaviours.
                    animator.SetStatusBit(Animator::kInIKPass, true);
                    GameObject* gameObject = animator.GetGameObjectPtr();
                    if (gameObject != nullptr && gameObject->WillHandleMessage(kOnAnimatorIK))
                    {
                        MessageData data;
                        data.type = kOnAnimatorIK.GetParameterType();
                        data.data = layer;
                        gameObject->SendMessageAny(kOnAnimatorIK, data);
                    }
                    DispatchBehaviours(animator, 16);
                    animator.SetStatusBit(Animator::kInIKPass, false);
                }
                // The callbacks may have reset the Animator, so its flags are touched only if it
                // is still ready.
                if (IsReady(animator))
                {
                    animator.m_IKPassActive = false;
                    animator.m_IKRequested = asks;
                    // Only Animators that asked are written again after this pass; for the rest
                    // WriteJob returns at once.
                    animator.m_WriteNeeded = asks;
                }
            }
            if (!humanoids.empty())
            {
                // Applies the goals that the scripts have just set before the next layer's
                // callbacks, which therefore see the corrected pose.
                RunJobs(humanoids, HumanRetargetJob);
                RunJobs(humanoids, WriteJob);
            }
        }
        // Writes the Animators that are not humanoid. Humanoids have had their flag cleared by
        // now, so they are not written twice.
        RunJobs(jobs, WriteJob);
        const bool forbidden = SetDestroyImmediateForbidden(true);
        // After all the writing and on the calling thread, because it applies properties of other
        // components and sends notices.
        for (AnimatorJob& job : jobs)
            job.animator->PostWrite(scaledStep, unscaledStep);
        SetDestroyImmediateForbidden(forbidden);
    }
}

void AnimatorManager::Stage1(dynamic_array<PlayableOutput*>& outputs)
{
    UpdateBatch(outputs, true, false, false);
}

void AnimatorManager::Stage2(dynamic_array<PlayableOutput*>& outputs)
{
    UpdateBatch(outputs, false, true, false);
}

// --- The Animator's steps ---------------------------------------------------------------

namespace
{
void BlendVectors(const math::float3* source, const bool* written, uint32_t count, float w, math::float3* output,
                  bool* outputWritten)
{
    for (uint32_t i = 0; i < count; ++i)
        if (written[i])
        {
            math::float3& o = output[i];
            const math::float3& s = source[i];
            // A slot the output has not written holds no value worth blending with, so the source
            // is taken whole. With output 2, source 6 and weight 0.25 the result is 3 if the
            // output was written, else 6.
            const float k = outputWritten[i] ? w : 1.0f;
            o = math::float3(o.x + (s.x - o.x) * k, o.y + (s.y - o.y) * k, o.z + (s.z - o.z) * k);
            outputWritten[i] = true;
        }
}

// Over the slots `source` wrote: output = lerp(output, source, w) where the
// output was written, else the source's value; the slot counts as written.
void BlendWritten(const ValueArray& source, const ValueArrayMask& written, float w, ValueArray& output,
                  ValueArrayMask& outputWritten)
{
    // The smaller count bounds the loop, so arrays of different lengths blend over the slots they
    // share.
    BlendVectors(source.m_PositionValues.Get(), written.m_PositionValues.Get(),
                 std::min(output.m_PositionCount, source.m_PositionCount), w, output.m_PositionValues.Get(),
                 outputWritten.m_PositionValues.Get());
    BlendVectors(source.m_ScaleValues.Get(), written.m_ScaleValues.Get(),
                 std::min(output.m_ScaleCount, source.m_ScaleCount), w, output.m_ScaleValues.Get(),
                 outputWritten.m_ScaleValues.Get());
    for (uint32_t i = 0; i < output.m_QuaternionCount && i < source.m_QuaternionCount; ++i)
        if (written.m_QuaternionValues[i])
        {
            math::float4& o = output.m_QuaternionValues[i];
            math::float4 s = source.m_QuaternionValues[i];
            const float k = outputWritten.m_QuaternionValues[i] ? w : 1.0f;
            // q and -q are the same rotation. Flipping the source when the dot product is negative
            // makes the blend take the shorter way round.
            if (o.x * s.x + o.y * s.y + o.z * s.z + o.w * s.w < 0.0f)
                s = math::float4(-s.x, -s.y, -s.z, -s.w);
            math::float4 q(o.x + (s.x - o.x) * k, o.y + (s.y - o.y) * k, o.z + (s.z - o.z) * k, o.w + (s.w - o.w) * k);
            // A blend by components shortens the quaternion, so it is brought back to length 1;
            // one that has all but cancelled out becomes the identity.
            const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            o = length > 1e-15f ? math::float4(q.x / length, q.y / length, q.z / length, q.w / length)
                                : math::float4(0.0f, 0.0f, 0.0f, 1.0f);
            outputWritten.m_QuaternionValues[i] = true;
        }
    for (uint32_t i = 0; i < output.m_FloatCount && i < source.m_FloatCount; ++i)
        if (written.m_FloatValues[i])
        {
            const float k = outputWritten.m_FloatValues[i] ? w : 1.0f;
            output.m_FloatValues[i] += (source.m_FloatValues[i] - output.m_FloatValues[i]) * k;
            outputWritten.m_FloatValues[i] = true;
        }
}

Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (squared <= 1e-30f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const float inverse = 1.0f / std::sqrt(squared);
    return Quaternionf(q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse);
}
} // namespace

// Runs on a worker when there are some, so it calls no script: it leaves the motion in fields for
// ApplyRootMotion and the clip events in a list for FireClipEvents. It must not touch another
// Animator's state, and playables shared with one are kept apart by the units.
void Animator::EvaluateJob(const float* weights, Playable* const* playables, uint32_t count)
{
    // Reset before the early return, so an Animator that cannot be evaluated reports no motion
    // instead of that of its last step.
    m_DeltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_DeltaRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_AngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    if (!IsInitialized() || !HasBindings() || m_EvaluationState == nullptr)
        return;
    AnimationEvaluationInput input;
    input.m_AvatarInput = m_AvatarData.input;
    AnimationNodeOutput output;
    output.m_State = m_EvaluationState;
    ClearAnimationNodeOutput(m_EvaluationConstant, input, output);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (playables[i] == nullptr || playables[i]->GetOutputType() != kAnimationPlayableOutputType)
            continue;
        AnimationPlayable& playable = *static_cast<AnimationPlayable*>(playables[i]);
        // Only index 0 writes straight into the state, and its weight is not used. If that entry
        // is skipped above, later ones blend over the cleared state, whose unwritten slots take
        // their values whole.
        if (i == 0)
        {
            playable.Evaluate(m_EvaluationConstant, input, output);
            continue;
        }
        // Later playables blend over the first with their output's weight.
        AnimationNodeOutput blend;
        blend.m_State = m_BlendState;
        // The one blend state serves each later playable in turn, so it is cleared first and
        // merged before the next round.
        ClearAnimationNodeOutput(m_EvaluationConstant, input, blend);
        playable.Evaluate(m_EvaluationConstant, input, blend);
        BlendWritten(*m_BlendState->m_Values, *m_BlendState->m_ValuesMask, weights[i], *m_EvaluationState->m_Values,
                     *m_EvaluationState->m_ValuesMask);
        if (m_BlendState->m_MotionOutput != nullptr && m_EvaluationState->m_MotionOutput != nullptr)
            MotionOutputBlend(*m_EvaluationState->m_MotionOutput, *m_BlendState->m_MotionOutput, weights[i],
                              m_EvaluationConstant.m_HasRootMotion, m_EvaluationConstant.m_IsHuman, HumanPoseMask());
    }
    // Once, after all the playables have been merged.
    FinishAnimationNodeOutput(m_EvaluationConstant, input, output);
    AvatarOutput& avatarOutput = *m_AvatarData.output;
    if (avatarOutput.m_Values != nullptr)
        ValueArrayCopy(*m_EvaluationState->m_Values, *avatarOutput.m_Values);
    // The skeleton pose (AnimatorSkinning.cpp).
    EvaluateSkeletonPose();

    // Root motion in world space: the step's delta turned by the root's
    // rotation and scaled by its scale (and a humanoid's by its human scale).
    if (const MotionOutput* motion = m_EvaluationState->m_MotionOutput)
    {
        const math::xform delta = DeltaFromVelocity(motion->m_Velocity);
        math::xform& root = m_AvatarData.memory->m_AvatarX;
        const Quaternionf rotation = NormalizedOrIdentity(Quaternionf(root.q.x, root.q.y, root.q.z, root.q.w));
        const float human = IsHuman() ? m_AvatarData.avatar->m_Human->m_Scale : 1.0f;
        // Scale comes first, in the root's own axes, and the rotation after it. A delta of (0, 0,
        // 1) with scale 2 and human scale 1.5 becomes (0, 0, 3); a root turned by 90 degrees about
        // y then makes it (3, 0, 0).
        const auto scaled = [&root, human](const math::float4& v)
        { return Vector3f(v.x * root.s.x * human, v.y * root.s.y * human, v.z * root.s.z * human); };
        m_DeltaPosition = RotateVectorByQuat(rotation, scaled(math::float4(delta.t.x, delta.t.y, delta.t.z, 0.0f)));
        m_DeltaRotation = NormalizedOrIdentity(Quaternionf(delta.q.x, delta.q.y, delta.q.z, delta.q.w));
        const math::float4& angular = motion->m_Velocity.m_Angular;
        m_Velocity = RotateVectorByQuat(rotation, scaled(motion->m_Velocity.m_Linear));
        // Turned but not scaled, since size does not change how fast something turns.
        m_AngularVelocity = RotateVectorByQuat(rotation, Vector3f(angular.x, angular.y, angular.z));
        // The root record moves by the step: where the built-in move puts
        // the Transform, and what scripts read during "OnAnimatorMove".
        const Quaternionf moved = NormalizedOrIdentity(rotation * m_DeltaRotation);
        root.t = math::float3(root.t.x + m_DeltaPosition.x, root.t.y + m_DeltaPosition.y, root.t.z + m_DeltaPosition.z);
        root.q = math::float4(moved.x, moved.y, moved.z, moved.w);
        // The matched target and the feet's pivot from the moved record.
        const Vector3f at(root.t.x, root.t.y, root.t.z);
        // Both are relative to the root, so they use `moved` and `at`; the rotation from before
        // the step would leave them one step behind.
        const math::xform& target = motion->m_TargetRootX;
        const math::float3& pivot = m_AvatarData.memory->m_Pivot;
        m_TargetPosition =
            at + RotateVectorByQuat(moved, scaled(math::float4(target.t.x, target.t.y, target.t.z, 0.0f)));
        m_TargetRotation = NormalizedOrIdentity(moved * Quaternionf(target.q.x, target.q.y, target.q.z, target.q.w));
        m_PivotPosition = at + RotateVectorByQuat(moved, scaled(math::float4(pivot.x, pivot.y, pivot.z, 0.0f)));
    }

    // The clip events of the step, for the main thread.
    if ((m_Status & kFiringEvents) == 0)
    {
        dynamic_array<AnimationEventRequest>& requests = m_EventRequests;
        requests.clear();
        // Collected at weight 1 whatever the output's weight, so a playable that is faded down
        // still reports its events.
        for (uint32_t i = 0; i < count && m_PlaysClipEvents; ++i)
            if (playables[i] != nullptr && playables[i]->GetOutputType() == kAnimationPlayableOutputType)
                static_cast<AnimationPlayable*>(playables[i])->CollectEvents(1.0f, requests);
        for (const AnimationEventRequest& request : requests)
            if (request.m_Fire && request.m_Clip != nullptr)
            {
                AnimatorClipEvent record;
                record.clip = request.m_Clip;
                record.time = request.m_Time;
                record.previousTime = request.m_PreviousTime;
                record.speed = request.m_Direction;
                m_ClipEvents.push_back(record);
            }
    }
}

void Animator::ApplyRootMotion()
{
    // ApplyBuiltinRootMotion returns at once without this bit.
    SetStatusBit(kApplyingRootMotion, true);
    Transform* root = RootTransform(*this);
    GameObject* gameObject = GetGameObjectPtr();
    bool taken = false;
    if (gameObject != nullptr && gameObject->WillHandleMessage(kOnAnimatorMove))
    {
        MessageData data;
        gameObject->SendMessageAny(kOnAnimatorMove, data);
        // Handling the message is enough to replace the built-in move, even if the receiver leaves
        // the Transform alone.
        taken = true;
    }
    // The dispatch stands first in the expression so that it runs even when the GameObject has
    // taken the move; the other order would skip it.
    taken = DispatchBehaviours(*this, 8) || taken;
    if (!taken && m_ApplyRootMotion)
        ApplyBuiltinRootMotion();
    // Tested after the messages, which may have reset the Animator.
    if (IsInitialized() && HasBindings() && root != nullptr)
    {
        // Replaying, the root stands where the frame's root record, moved by
        // the rest of the step, puts it.
        if (!taken && m_ApplyRootMotion && IsReplayingRecorder())
            root->SetPositionAndRotation(GetRootPosition(), GetRootRotation());
        // The root's own curves: position and rotation only while root
        // motion does not move it, scale always.
        if (m_Bindings != nullptr && m_AvatarData.output != nullptr && m_AvatarData.output->m_Values != nullptr)
            WriteRootTransform(*m_Bindings, *m_AvatarData.output->m_Values, *root, m_ApplyRootMotion,
                               m_UpdateMode == kUpdateAnimatePhysics);
        // The root record follows the Transform: the next step's motion
        // starts from wherever the root now is.
        const Vector3f position = root->GetPosition();
        const Quaternionf rotation = root->GetRotation();
        // Whatever moved the root, or did not, the Transform wins: if a script took the move and
        // did nothing, the step that EvaluateJob added to the record is dropped here. The record's
        // scale is left as it is.
        m_AvatarData.memory->m_AvatarX.t = math::float3(position.x, position.y, position.z);
        m_AvatarData.memory->m_AvatarX.q = math::float4(rotation.x, rotation.y, rotation.z, rotation.w);
    }
    SetStatusBit(kApplyingRootMotion, false);
}

void Animator::WriteJob()
{
    if (!m_WriteNeeded)
        return;
    // Cleared before the readiness tests, so an Animator that is not ready is not tried again
    // until the flag is next set.
    m_WriteNeeded = false;
    if (!IsInitialized() || !HasBindings() || m_Bindings == nullptr || m_AvatarData.output == nullptr ||
        m_AvatarData.output->m_Values == nullptr)
        return;
    WriteTransformBindings(*m_Bindings, *m_AvatarData.output->m_Values, RootTransform(*this));
    // The exposed Transforms (AnimatorSkinning.cpp).
    WriteSkeletonPose();
}

// Stage 2's last step, after all Transforms are written. An inactive GameObject gets no
// properties, notices or recording, and its first evaluation stays pending.
void Animator::PostWrite(float deltaTime, float unscaledDeltaTime)
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    SetStatusBit(kInPostWrite, true);
    // The other components' animated properties, each told once.
    const ValueArray* values = m_AvatarData.output != nullptr ? m_AvatarData.output->m_Values : nullptr;
    if (m_Bindings != nullptr && values != nullptr)
    {
        ApplyGenericBindings(*m_Bindings, *values);
        // Tested only now, since applying the generic bindings may have reset the Animator.
        if (IsInitialized())
            ApplyObjectBindings(*m_Bindings, *values);
    }
    if (IsInitialized() && HasBindings())
        if (Transform* root = RootTransform(*this))
        {
            int flags = kTransformChangedPosition | kTransformChangedRotation | kTransformChangedScale;
            if (m_UpdateMode == kUpdateAnimatePhysics)
                flags |= kTransformChangedByPhysics;
            // One notice covers position, rotation and scale, with the physics flag added when the
            // Animator moves with physics.
            root->SendPendingTransformChanged(flags);
            // The same choice of step as in stage 1, so the recorded time agrees with the time
            // that was evaluated.
            RecordFrame(m_UpdateMode == kUpdateUnscaledTime && IsPlayModeActiveThisFrame() ? unscaledDeltaTime
                                                                                           : deltaTime);
        }
    // As in stage 1 for invisible Animators, a scaled step of 0 keeps the first evaluation
    // pending, even if the Animator runs on unscaled time.
    if (m_AvatarData.memory != nullptr && deltaTime != 0.0f)
        m_AvatarData.memory->m_FirstEval = false;
    SetStatusBit(kInPostWrite, false);
}
