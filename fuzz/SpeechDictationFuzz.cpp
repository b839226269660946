// Dictation recognizers under any sequence of creations, starts, stops,
// timeout writes (any float, NaN and infinities included) and destroys (on
// the main thread and from another thread), interleaved with the stand-in
// runtime's completions (its kit thread is held between them), hypotheses,
// results, session completions with any status, and injected failures of
// the runtime's calls, all run through the main-thread dispatch. The
// stand-in's source is linked into the target. Each step is one byte picking
// the operation and one byte its argument.
// Properties, after every step: each status is Stopped, Running or Failed;
// a completion's cause is the one of its status
// and leaves the status the completion rule gives; an error event leaves
// its recognizer Failed; script events reach only live recognizers; a
// Failed recognizer's getters answer 0. At the end, with everything
// destroyed, the runtime holds no object and no string more than before.

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Kits/WinRT/WinRTStandIn.h"
#include "Runtime/Core/Plugins/PluginEventQueue.h"
#include "Runtime/VR/Speech/DictationRecognizer.h"
#include "Runtime/VR/Speech/PhraseRecognitionSystem.h"
#include "Runtime/VR/Speech/WinRTAccess.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tests/Support/LinkedWinRTStandIn.h"

namespace
{
const char* const kSpoken[] = {"this is a test", "", "hello", "a much longer utterance of several words"};
const char* const kHypotheses[] = {nullptr, "this;this is", "h", ";;"};
const int32_t kStatuses[] = {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, -1};
const float kSeconds[] = {1.5f, 0.0f, -1.0f, 1e30f, __builtin_nanf(""), __builtin_inff(), 1e-9f, 3600.0f};
const char* const kCalls[] = {"Session.StartAsync",
                              "Session.StopAsync",
                              "Action.GetResults",
                              "Recognizer.CompileConstraintsAsync",
                              "Compile.End",
                              "Session.get_AutoStopSilenceTimeout",
                              "Session.put_AutoStopSilenceTimeout",
                              "Timeouts.get_InitialSilenceTimeout",
                              "Timeouts.put_InitialSilenceTimeout",
                              "HypothesisGenerated.Hypothesis",
                              "Hypothesis.Text",
                              "ResultGenerated.Result",
                              "Result.Text",
                              "Result.Confidence",
                              "Completed.Status",
                              "Recognizer.add_HypothesisGenerated",
                              "TopicConstraint.Create",
                              "Recognizer.Timeouts"};

struct Live
{
    DictationRecognizer* recognizer;
    bool dying;
};

struct Events
{
    std::vector<Live>* live = nullptr;
    bool heardByStranger = false;
    bool wrongCompletion = false;
    bool errorWithoutFailure = false;
};
Events g_Events;

// A recognizer whose destroy event waits still hears what was posted
// before it.
bool Known(DictationRecognizer* recognizer)
{
    for (const Live& entry : *g_Events.live)
    {
        if (entry.recognizer == recognizer)
            return true;
    }
    return false;
}

void Heard(DictationRecognizer* recognizer)
{
    if (!Known(recognizer))
        g_Events.heardByStranger = true;
}

const SpeechScriptOverrides kOverrides = {
    nullptr,
    nullptr,
    [](const char*) {},
    nullptr,
    [](DictationRecognizer* recognizer, const char16_t*, uint32_t, int32_t confidence)
    {
        Heard(recognizer);
        if (confidence > recognizer->GetMinimumConfidence())
            g_Events.heardByStranger = true;
    },
    [](DictationRecognizer* recognizer, const char16_t*, uint32_t) { Heard(recognizer); },
    [](DictationRecognizer* recognizer, int32_t cause)
    {
        Heard(recognizer);
        // The status is set before the script hears the cause.
        const bool stopped = cause == kDictationCompleted || cause == kDictationCanceled ||
                             cause == kDictationTimeoutExceeded;
        if (cause < 0 || cause > kDictationUnknownError || cause == kDictationPauseLimitExceeded ||
            (recognizer->GetStatus() == kRecognitionStopped) != stopped)
            g_Events.wrongCompletion = true;
    },
    [](DictationRecognizer* recognizer, const char*, int32_t)
    {
        Heard(recognizer);
        if (recognizer->GetStatus() != kRecognitionFailed)
            g_Events.errorWithoutFailure = true;
    },
};

MonoObject* Script()
{
    static int object;
    return reinterpret_cast<MonoObject*>(&object);
}

// The dispatch runs with the kit thread going too: a destroy event's
// teardown may wait for the completion of the step in progress. It runs
// every destroy posted before it.
void Dispatch()
{
    RunWithKitThreadGoing([] { SpeechEventQueue()->Dispatch(); });
    std::vector<Live>& live = *g_Events.live;
    live.erase(std::remove_if(live.begin(), live.end(), [](const Live& entry) { return entry.dying; }), live.end());
}

void Pump()
{
    for (int i = 0; i < 8; ++i)
        Dispatch();
}

void CheckInvariants()
{
    FUZZ_CHECK(!g_Events.heardByStranger);
    FUZZ_CHECK(!g_Events.wrongCompletion);
    FUZZ_CHECK(!g_Events.errorWithoutFailure);
    for (const Live& entry : *g_Events.live)
    {
        if (entry.dying)
            continue;
        const RecognitionStatus status = entry.recognizer->GetStatus();
        FUZZ_CHECK(status == kRecognitionStopped || status == kRecognitionRunning || status == kRecognitionFailed);
        if (status == kRecognitionFailed)
        {
            FUZZ_CHECK(entry.recognizer->GetAutoSilenceTimeoutSeconds() == 0.0f);
            FUZZ_CHECK(entry.recognizer->GetInitialSilenceTimeoutSeconds() == 0.0f);
        }
    }
}

DictationRecognizer* Pick(std::vector<Live>& live, uint8_t argument)
{
    std::vector<DictationRecognizer*> usable;
    for (const Live& entry : live)
    {
        if (!entry.dying)
            usable.push_back(entry.recognizer);
    }
    return usable.empty() ? nullptr : usable[argument % usable.size()];
}

void Forget(std::vector<Live>& live, DictationRecognizer* recognizer, bool dying)
{
    for (size_t i = 0; i < live.size(); ++i)
    {
        if (live[i].recognizer != recognizer)
            continue;
        if (dying)
            live[i].dying = true;
        else
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BindLinkedWinRTStandIn();
    winrtStandIn_Reset();
    SpeechEventQueue();
    SetSpeechScriptOverrides(&kOverrides);
    const uint64_t objectsBefore = winrtStandIn_LiveObjects();
    const uint64_t stringsBefore = winrtStandIn_LiveStrings();
    std::vector<Live> live;
    g_Events = Events();
    g_Events.live = &live;
    std::vector<std::string> injected;
    winrtStandIn_HoldKitThread(1);

    FuzzInput input(data, size);
    for (int step = 0; step < 160 && !input.Empty(); ++step)
    {
        const uint8_t op = input.Take<uint8_t>() % 12;
        const uint8_t argument = input.Take<uint8_t>();
        DictationRecognizer* target = Pick(live, argument >> 4);
        switch (op)
        {
            case 0:
                if (live.size() < 4)
                {
                    CoreString error;
                    DictationRecognizer* made =
                        CreateDictationRecognizer(Script(), argument & 3, (argument >> 2) & 3, error);
                    FUZZ_CHECK((made == nullptr) != error.empty());
                    if (made != nullptr)
                        live.push_back({made, false});
                }
                break;
            case 1:
                if (target != nullptr)
                    target->Start();
                break;
            case 2:
                if (target != nullptr)
                    target->Stop();
                break;
            case 3:
                if (target != nullptr)
                {
                    const float seconds = kSeconds[argument % (sizeof(kSeconds) / sizeof(kSeconds[0]))];
                    if ((argument & 8) != 0)
                        target->SetAutoSilenceTimeoutSeconds(seconds);
                    else
                        target->SetInitialSilenceTimeoutSeconds(seconds);
                }
                break;
            case 4:
                if (target != nullptr)
                {
                    Forget(live, target, false);
                    RunWithKitThreadGoing([target] { target->Destroy(); });
                }
                break;
            case 5:
                if (target != nullptr)
                {
                    Forget(live, target, true);
                    std::thread finaliser([target] { target->DestroyThreaded(); });
                    finaliser.join();
                }
                break;
            case 6:
                winrtStandIn_Dictate(kSpoken[argument % 4], (argument >> 2) & 3, kHypotheses[(argument >> 4) % 4]);
                break;
            case 7:
                winrtStandIn_EndSession(kStatuses[argument % (sizeof(kStatuses) / sizeof(kStatuses[0]))]);
                break;
            case 8:
            {
                const char* call = kCalls[argument % (sizeof(kCalls) / sizeof(kCalls[0]))];
                const bool privacy = (argument & 0x80) != 0 && std::strcmp(call, "Session.StartAsync") == 0;
                winrtStandIn_InjectResult(call, privacy ? static_cast<int32_t>(kSpeechPrivacyPolicyNotAccepted)
                                                        : static_cast<int32_t>(0x80004005));
                injected.push_back(call);
                break;
            }
            case 9:
                for (const std::string& call : injected)
                    winrtStandIn_InjectResult(call.c_str(), S_OK);
                injected.clear();
                break;
            case 10:
                RunWithKitThreadGoing([] {});
                break;
            default:
                Dispatch();
                break;
        }
        CheckInvariants();
    }

    // Everything goes; the runtime is back where it was.
    for (const std::string& call : injected)
        winrtStandIn_InjectResult(call.c_str(), S_OK);
    Pump();
    for (const Live& entry : live)
    {
        DictationRecognizer* recognizer = entry.recognizer;
        RunWithKitThreadGoing([recognizer] { recognizer->Destroy(); });
    }
    live.clear();
    Pump();
    CheckInvariants();
    FUZZ_CHECK(GetPhraseRecognitionSystem().GetDictationRecognizers().empty());
    winrtStandIn_HoldKitThread(0);
    winrtStandIn_DrainKitThread();
    SetSpeechScriptOverrides(nullptr);
    FUZZ_CHECK(winrtStandIn_LiveObjects() == objectsBefore);
    FUZZ_CHECK(winrtStandIn_LiveStrings() == stringsBefore);
    return 0;
}

// The seeds: the suites' sequences (a session with hypotheses, results and
// a timeout completion; a second start before the first completes; the
// privacy refusal; a failed compilation; timeouts; a running recognizer
// destroyed; a destroy from the finaliser's thread).
namespace
{
std::vector<uint8_t> Steps(std::initializer_list<std::pair<uint8_t, uint8_t>> steps)
{
    std::vector<uint8_t> bytes;
    for (const auto& step : steps)
        bytes.insert(bytes.end(), {step.first, step.second});
    return bytes;
}

void SeedSpeechDictation(const std::filesystem::path& folder)
{
    const char* target = "speech_dictation";
    FuzzSeed(folder, target, "session",
             Steps({{0, 0x0A}, {10, 0}, {11, 0}, {1, 0}, {10, 0}, {11, 0}, {6, 0x10}, {10, 0}, {11, 0}, {7, 5},
                    {10, 0}, {11, 0}}));
    FuzzSeed(folder, target, "second-start", Steps({{0, 1}, {10, 0}, {11, 0}, {1, 0}, {1, 0}, {10, 0}, {11, 0},
                                                    {10, 0}, {11, 0}}));
    FuzzSeed(folder, target, "privacy", Steps({{0, 1}, {10, 0}, {11, 0}, {8, 0x80}, {1, 0}, {10, 0}, {11, 0}, {9, 0}}));
    FuzzSeed(folder, target, "compile-failure",
             Steps({{8, 4}, {0, 1}, {10, 0}, {11, 0}, {9, 0}, {1, 0}, {2, 0}, {3, 8}, {3, 0}, {11, 0}}));
    FuzzSeed(folder, target, "timeouts",
             Steps({{0, 1}, {3, 8}, {3, 0x0C}, {3, 3}, {3, 4}, {8, 5}, {11, 0}, {9, 0}, {3, 0x0D}, {11, 0}}));
    FuzzSeed(folder, target, "destroy-running",
             Steps({{0, 1}, {10, 0}, {11, 0}, {1, 0}, {10, 0}, {11, 0}, {6, 0x11}, {4, 0}, {10, 0}, {11, 0}}));
    FuzzSeed(folder, target, "two-and-finaliser",
             Steps({{0, 1}, {0, 2}, {10, 0}, {11, 0}, {1, 0}, {1, 0x10}, {10, 0}, {11, 0}, {5, 0}, {6, 0},
                    {10, 0}, {11, 0}, {7, 9}, {10, 0}, {11, 0}}));
}
} // namespace
FUZZ_SEEDS(SeedSpeechDictation)
