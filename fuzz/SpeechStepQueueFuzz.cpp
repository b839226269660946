// The speech layer's step queue under any sequence of Enqueue, completions,
// Close, Reset and the stop at teardown, all on one thread. Each byte is one
// operation: 0-2 enqueue a step of letter a-c that starts an operation, 3 a
// step that finishes itself, 4 the completion of the step in progress, 5
// Close (its completion marked first when a step is in progress, as the
// platform thread would), 6 Reset, 7 the stop at teardown.
// Properties: the steps run in the order and at the moments a model of the
// queue's states gives (idle, running, closed; closing; pending steps), the
// queue's state matches the model after every operation, and the nodes in
// use never exceed the pending steps plus the one in progress.

#include <deque>
#include <string>

#include "Runtime/VR/Speech/AsyncStepQueue.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
enum class State
{
    Idle,
    Running,
    Closed,
};

struct Model
{
    std::deque<char> pending;
    State state = State::Idle;
    bool closing = false;
    std::string log;

    void Enqueue(char step)
    {
        pending.push_back(step);
        Advance(false);
    }
    void Advance(bool afterCompletion)
    {
        if (closing)
        {
            if (!afterCompletion && state != State::Idle)
                return;
            state = State::Closed;
            return;
        }
        if (!afterCompletion && state != State::Idle)
            return;
        if (pending.empty())
        {
            state = State::Idle;
            return;
        }
        const char step = pending.front();
        pending.pop_front();
        state = State::Running;
        log += step;
        if (step == 'd')
            Advance(true);
    }
    void Close()
    {
        closing = true;
        state = State::Closed;
    }
    void Reset()
    {
        state = State::Idle;
        closing = false;
    }
    void Stop()
    {
        Close();
        closing = false;
        Enqueue('s');
        Advance(true);
        closing = true;
    }
};

struct Owner
{
    Owner() : queue(this) {}
    AsyncStepQueue queue;
    std::string log;
};

template<char Letter>
void Step(void* owner)
{
    static_cast<Owner*>(owner)->log += Letter;
}

void SelfFinishing(void* owner)
{
    static_cast<Owner*>(owner)->log += 'd';
    static_cast<Owner*>(owner)->queue.Advance(true);
}

const AsyncStep kSteps[] = {&Step<'a'>, &Step<'b'>, &Step<'c'>, &SelfFinishing};

State StateOf(const AsyncStepQueue& queue)
{
    if (queue.IsIdle())
        return State::Idle;
    if (queue.IsClosed())
        return State::Closed;
    return State::Running;
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Owner owner;
    Model model;
    size_t mostPending = 0;
    for (size_t i = 0; i < size && i < 512; ++i)
    {
        const uint8_t op = data[i] % 8;
        switch (op)
        {
        case 0:
        case 1:
        case 2:
        case 3:
            owner.queue.Enqueue(kSteps[op]);
            model.Enqueue(op == 3 ? 'd' : static_cast<char>('a' + op));
            break;
        case 4:
            // A completion only ever arrives for a step in progress.
            if (model.state == State::Running)
            {
                owner.queue.Advance(true);
                model.Advance(true);
            }
            break;
        case 5:
            if (model.state == State::Running)
                owner.queue.MarkCompletionArrived();
            owner.queue.Close();
            model.Close();
            break;
        case 6:
            owner.queue.Reset();
            model.Reset();
            break;
        default:
            if (model.state == State::Running)
                owner.queue.MarkCompletionArrived();
            owner.queue.StopAtTeardown(&Step<'s'>);
            model.Stop();
            break;
        }
        FUZZ_CHECK(owner.log == model.log);
        FUZZ_CHECK(StateOf(owner.queue) == model.state);
        FUZZ_CHECK(owner.queue.IsClosing() == model.closing);
        if (model.pending.size() > mostPending)
            mostPending = model.pending.size();
        // The pending steps, the one in progress and the queue's own dummy.
        FUZZ_CHECK(owner.queue.GetAllocatedNodeCount() <= mostPending + 3);
    }
    return 0;
}

// The seeds: the queue's cases (a step run inside Enqueue, appending during a
// step, Close when idle and during a step, Reset, the stop at teardown and
// node reuse over many rounds).
namespace
{
void SeedSpeechStepQueue(const std::filesystem::path& folder)
{
    FuzzSeed(folder, "speech_step_queue", "run-in-order", {0, 1, 2, 4, 4, 4, 3, 0});
    FuzzSeed(folder, "speech_step_queue", "close-and-reset", {5, 0, 6, 1, 4, 5, 6, 0, 4});
    FuzzSeed(folder, "speech_step_queue", "stop-at-teardown", {0, 1, 7, 0, 4, 6, 3, 7});
    std::vector<uint8_t> rounds;
    for (int i = 0; i < 64; ++i)
        rounds.insert(rounds.end(), {0, 1, 4, 4});
    FuzzSeed(folder, "speech_step_queue", "reuse", rounds);
}
} // namespace
FUZZ_SEEDS(SeedSpeechStepQueue)
