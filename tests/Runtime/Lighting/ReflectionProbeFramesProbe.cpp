// The probe of the outside realtime reflection probe check
// (reflection_probe_frames_check.py).
//
//   reflection-probe-frames <frames>
//     starts the engine as the player does (object model, every library's
//     hooks, the player's frame slots, the display rendering of the shell),
//     on the null device ("-nographics" picks it), with the settings
//     managers the player needs at their defaults: time, quality (realtime
//     reflection probes on), graphics and the scene's render settings. It
//     makes three realtime cube probes that a script updates: "Probe A" and
//     "Probe B" (resolution 32, one face per frame) and "Probe C"
//     (resolution 8, the whole update at once), starts an update of each in
//     that order as a script would before the first frame, and runs the
//     given number of player frames.
//
// Output, one a line:
//   "queued <probe> <time slicing> <render id> <frame count>" per started
//     update;
//   "log <type> <text>" for every message the engine logs;
//   "frame <frame count> step <probe> <kind> <face mask>" for the time-sliced
//     step that left the queue in that frame, "frame <n> immediate <probe>"
//     for an immediate update that ran, "frame <n> finished <probe> <n>" for a
//     probe whose update was published in the frame, and "frame <n> idle"
//     when nothing ran;
//   "error <text>" when the queue changed other than by its head.
// Exit 0 unless the start failed.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "tests/Runtime/Lighting/ReflectionProbeEngine.h"

namespace
{
struct Step
{
    std::string probe;
    int32_t kind;
    int32_t mask;
    bool operator==(const Step& other) const
    {
        return probe == other.probe && kind == other.kind && mask == other.mask;
    }
};

std::vector<Step> TimeSlicedQueue(const ReflectionProbes& manager)
{
    std::vector<Step> steps;
    for (int32_t i = 0; i < manager.GetTimeSlicedStepCount(); ++i)
    {
        const ProbeUpdateStep& step = manager.GetTimeSlicedStep(i);
        steps.push_back({step.probe->GetName(), step.kind, step.faceMask});
    }
    return steps;
}

std::vector<std::string> ImmediateQueue(const ReflectionProbes& manager)
{
    std::vector<std::string> names;
    for (const ProbeUpdateStep& step : manager.GetImmediateUpdates())
        names.push_back(step.probe->GetName());
    return names;
}
} // namespace

int main(int argc, char** argv)
{
    const int32_t frames = argc > 1 ? std::atoi(argv[1]) : 0;
    if (frames <= 0)
    {
        std::fprintf(stderr, "usage: reflection-probe-frames <frames>\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* const engineArgs[] = {argv[0], "-nographics"};
    if (!StartProbeCheckEngine(2, engineArgs))
    {
        std::fprintf(stderr, "error: the engine did not start\n");
        return 1;
    }
    AddLogListener(&PrintProbeCheckLog);
    ReflectionProbes& manager = *GetReflectionProbes();

    struct Started
    {
        const char* name;
        Vector3f position;
        int32_t resolution;
        int32_t timeSlicing;
    };
    const Started started[] = {
        {"Probe A", Vector3f(-10.0f, 1.0f, 0.0f), 32, 1},
        {"Probe B", Vector3f(10.0f, 1.0f, 0.0f), 32, 1},
        {"Probe C", Vector3f(0.0f, 1.0f, 10.0f), 8, 2},
    };
    std::vector<ReflectionProbe*> probes;
    for (const Started& entry : started)
    {
        ReflectionProbe* probe =
            MakeScriptedRealtimeProbe(entry.name, entry.position, entry.resolution, entry.timeSlicing);
        if (probe == nullptr)
        {
            std::fprintf(stderr, "error: cannot make %s\n", entry.name);
            return 1;
        }
        probes.push_back(probe);
    }
    for (size_t i = 0; i < probes.size(); ++i)
    {
        const int32_t id = probes[i]->RenderProbe(started[i].timeSlicing, nullptr, false);
        std::printf("queued %s %d %d %d\n", started[i].name, started[i].timeSlicing, id,
                    GetTimeManager().GetFrameCount());
    }

    std::vector<int32_t> finished;
    for (ReflectionProbe* probe : probes)
        finished.push_back(probe->GetLastFinishedFrame());
    for (int32_t f = 0; f < frames; ++f)
    {
        const std::vector<Step> before = TimeSlicedQueue(manager);
        const std::vector<std::string> immediateBefore = ImmediateQueue(manager);
        PlayerLoop();
        const int32_t frame = GetTimeManager().GetFrameCount();
        const std::vector<Step> after = TimeSlicedQueue(manager);
        bool ran = false;
        if (!before.empty())
        {
            const std::vector<Step> rest(before.begin() + 1, before.end());
            if (after != rest)
                std::printf("error frame %d: the queue changed beyond its head\n", frame);
            std::printf("frame %d step %s %d %d\n", frame, before[0].probe.c_str(), before[0].kind, before[0].mask);
            ran = true;
        }
        else if (!after.empty())
            std::printf("error frame %d: steps were queued during the frame\n", frame);
        if (!ImmediateQueue(manager).empty())
            std::printf("error frame %d: immediate updates left queued\n", frame);
        for (const std::string& name : immediateBefore)
        {
            std::printf("frame %d immediate %s\n", frame, name.c_str());
            ran = true;
        }
        for (size_t i = 0; i < probes.size(); ++i)
        {
            if (probes[i]->GetLastFinishedFrame() == finished[i])
                continue;
            finished[i] = probes[i]->GetLastFinishedFrame();
            std::printf("frame %d finished %s %d\n", frame, started[i].name, finished[i]);
        }
        if (!ran)
            std::printf("frame %d idle\n", frame);
    }
    for (size_t i = 0; i < probes.size(); ++i)
        std::printf("done %s %d %d\n", started[i].name, probes[i]->updatePending ? 1 : 0,
                    probes[i]->realtimeTextureValid ? 1 : 0);
    CleanupLogListeners();
    StopProbeCheckEngine();
    return 0;
}
