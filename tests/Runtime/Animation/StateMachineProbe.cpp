// Steps a fixture controller layer for state_machine_check.py: states "A"
// and "B" (name hashes CRC-32 of the names) playing one clip-less tree each
// at the given speed, an exit-time transition A -> B, a transition B -> A on
// the trigger "Back" and an any-state transition to A on the bool "Reset",
// all built through the record creators.
//
// Reads from stdin: speed exitTime durationAB durationBA durationAny
// interruptionSourceAB frames dt, then per frame the trigger and the bool
// (0 or 1; the trigger is set, never cleared, by the schedule). Prints one
// line per frame: frame, current index, next index, in transition,
// transition time, current and next normalized time, the mixer's three slot
// weights, the motion set's auto weight, the current, next and interrupted
// event masks and the interrupted flag.

#include <cstdio>
#include <cstring>

#include "Runtime/Animation/StateMachineTestSupport.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Utilities/Crc32.h"

namespace
{
uint32_t NameHash(const char* name)
{
    return ComputeCRC32(name, std::strlen(name));
}
} // namespace

int main()
{
    InitializeCore();
    float speed, exitTime, durationAB, durationBA, durationAny, dt;
    int source, frames;
    if (std::scanf("%f %f %f %f %f %d %d %f", &speed, &exitTime, &durationAB, &durationBA, &durationAny, &source,
                   &frames, &dt) != 8)
        return 2;
    const uint32_t back = NameHash("Back");
    const uint32_t reset = NameHash("Reset");

    smtest::ScopedGraph graph;
    {
        smtest::MachineBuilder machine;
        machine.Parameter(back, kValueTrigger);
        machine.Parameter(reset, kValueBool);
        TransitionConstant* ab = machine.ExitTimeTransition(1, exitTime, durationAB);
        ab->m_InterruptionSource = source;
        TransitionConstant* ba = machine.Transition(0, {machine.Condition(kConditionIf, back)}, durationBA);
        machine.AnyState(machine.Transition(0, {machine.Condition(kConditionIf, reset)}, durationAny));
        smtest::StateDesc& a = machine.State(NameHash("A"));
        a.speed = speed;
        a.transitions = {ab};
        smtest::StateDesc& b = machine.State(NameHash("B"));
        b.speed = speed;
        b.transitions = {ba};
        smtest::RecordingContext context;
        machine.context = &context;
        machine.Finish(graph);
        machine.input.m_FirstEvaluation = 1;

        for (int frame = 0; frame < frames; ++frame)
        {
            int backSet = 0, resetSet = 0;
            if (std::scanf("%d %d", &backSet, &resetSet) != 2)
                return 2;
            if (backSet != 0)
                machine.SetBool(back, true);
            machine.SetBool(reset, resetSet != 0);
            machine.Step(dt);
            machine.ResetTriggers();
            const StateMachineMemory& m = *machine.memory;
            const StateMachineOutput& o = *machine.output;
            std::printf("%d %u %u %d %.7g %.7g %.7g %.7g %.7g %.7g %.7g %d %d %d %d\n", frame, m.m_CurrentStateIndex,
                        m.m_NextStateIndex, int(m.m_InTransition), m.m_TransitionTime, m.m_CurrentStatePreviousTime,
                        m.m_NextStatePreviousTime, machine.SlotWeight(0), machine.SlotWeight(1), machine.SlotWeight(2),
                        m.m_MotionSetAutoWeightArray[0], o.m_CurrentStateEvents, o.m_NextStateEvents,
                        o.m_InterruptedStateEvents, int(o.m_Interrupted));
        }
    }
    return 0;
}
