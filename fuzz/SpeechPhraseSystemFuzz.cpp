// The phrase recognition system under any sequence of recognizer creations,
// starts, stops and destroys (on the main thread and from another thread),
// restarts and shutdowns, player pauses, dictation sessions, interleaved with
// the stand-in runtime's completions (its kit thread is held between them),
// session ends, spoken results with alternates and injected failures of the
// runtime's calls, all run through the main-thread dispatch. The stand-in's
// source is linked into the target. Each step is one byte picking the
// operation and one byte its argument.
// Properties, after every step: the status is Stopped, Running or Failed and
// matches the last status event; every error event is followed at once by
// the status event Failed; the generation never goes back and moves only
// with a session set-up; the running count is the number of running
// recognizers in the system's list; the list holds exactly the live
// recognizers and the placeholder; a stopped system has no placeholder;
// phrases reach only live script recognizers. At the end, with everything
// destroyed and shut down, the runtime holds no object and no string more
// than before.

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "Kits/WinRT/WinRTStandIn.h"
#include "Runtime/Core/Plugins/PluginEventQueue.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/VR/Speech/DictationRecognizer.h"
#include "Runtime/VR/Speech/PhraseRecognitionSystem.h"
#include "Runtime/VR/Speech/PhraseRecognizer.h"
#include "Runtime/VR/Speech/WinRTAccess.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tests/Support/LinkedWinRTStandIn.h"

namespace
{
const char16_t* const kKeywords[] = {u"hello", u"goodbye", u"open", u"", u"Hello"};
const char* const kSpoken[] = {"hello", "goodbye", "open", "nothing", "HELLO"};
const char* const kAlternates[] = {nullptr, "open=0", "nothing=0;hello=1", "hello=3;goodbye=0;open=2"};
const int32_t kEndStatuses[] = {SpeechResultSuccess, SpeechResultUserCanceled, SpeechResultPauseLimitExceeded,
                                SpeechResultNetworkFailure, SpeechResultTimeoutExceeded, SpeechResultUnknown};
const char* const kCalls[] = {"Session.StartAsync", "Session.PauseAsync", "Session.StopAsync",
                              "Session.Resume", "Action.GetResults", "Constraints.Append",
                              "Constraints.Clear", "Recognizer.CompileConstraintsAsync", "Compile.GetResults",
                              "Constraint.put_IsEnabled", "Result.Constraint", "Result.GetAlternates",
                              "Result.Text", "Result.Confidence", "Properties.Size", "RoActivateInstance",
                              "Session.add_Completed", "ListConstraint.Create"};

struct Events
{
    std::vector<int32_t> statuses;
    bool errorPending = false;
    bool errorWithoutFailure = false;
    // Live recognizers, and those whose destroy event waits for the dispatch.
    std::vector<PhraseRecognizer*>* live = nullptr;
    std::vector<PhraseRecognizer*>* dying = nullptr;
    bool heardByStranger = false;
};
Events g_Events;

const SpeechScriptOverrides kOverrides = {
    [](int32_t) {
        if (g_Events.errorPending)
            g_Events.errorWithoutFailure = true;
        g_Events.errorPending = true;
    },
    [](int32_t status) {
        if (g_Events.errorPending && status != kRecognitionFailed)
            g_Events.errorWithoutFailure = true;
        g_Events.errorPending = false;
        g_Events.statuses.push_back(status);
    },
    [](const char*) {},
    [](PhraseRecognizer* recognizer, const PhraseRecognizedData&) {
        const std::vector<PhraseRecognizer*>& live = *g_Events.live;
        const std::vector<PhraseRecognizer*>& dying = *g_Events.dying;
        if (std::find(live.begin(), live.end(), recognizer) == live.end() &&
            std::find(dying.begin(), dying.end(), recognizer) == dying.end())
            g_Events.heardByStranger = true;
        return true;
    },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

MonoObject* Script()
{
    static int object;
    return reinterpret_cast<MonoObject*>(&object);
}

// The kit thread runs what is queued, then waits again.
void Complete()
{
    winrtStandIn_HoldKitThread(0);
    winrtStandIn_DrainKitThread();
    winrtStandIn_HoldKitThread(1);
}

void Pump()
{
    for (int i = 0; i < 16; ++i)
    {
        Complete();
        SpeechEventQueue()->Dispatch();
    }
}

void CheckInvariants(const std::vector<PhraseRecognizer*>& live, const std::vector<PhraseRecognizer*>& dying,
                     uint32_t& generation)
{
    PhraseRecognitionSystem& system = GetPhraseRecognitionSystem();
    const RecognitionStatus status = system.GetStatus();
    FUZZ_CHECK(status == kRecognitionStopped || status == kRecognitionRunning || status == kRecognitionFailed);
    FUZZ_CHECK(g_Events.statuses.empty() || g_Events.statuses.back() == status);
    FUZZ_CHECK(!g_Events.errorPending && !g_Events.errorWithoutFailure);
    FUZZ_CHECK(!g_Events.heardByStranger);
    FUZZ_CHECK(system.GetGeneration() >= generation);
    generation = system.GetGeneration();
    int32_t running = 0;
    for (PhraseRecognizer* recognizer : system.GetRecognizers())
        running += recognizer->IsRunning() ? 1 : 0;
    FUZZ_CHECK(running == system.GetRunningCount());
    std::vector<PhraseRecognizer*> expected = live;
    expected.insert(expected.end(), dying.begin(), dying.end());
    if (system.GetPlaceholder() != nullptr)
        expected.push_back(system.GetPlaceholder());
    std::vector<PhraseRecognizer*> listed(system.GetRecognizers().begin(), system.GetRecognizers().end());
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    FUZZ_CHECK(listed == expected);
    if (status == kRecognitionStopped)
        FUZZ_CHECK(system.GetPlaceholder() == nullptr);
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BindLinkedWinRTStandIn();
    winrtStandIn_Reset();
    SpeechEventQueue();
    SetSpeechScriptOverrides(&kOverrides);
    PhraseRecognitionSystem& system = GetPhraseRecognitionSystem();
    const uint64_t objectsBefore = winrtStandIn_LiveObjects();
    const uint64_t stringsBefore = winrtStandIn_LiveStrings();
    std::vector<PhraseRecognizer*> live;
    std::vector<PhraseRecognizer*> dying;
    g_Events = Events();
    g_Events.live = &live;
    g_Events.dying = &dying;
    uint32_t generation = system.GetGeneration();
    DictationRecognizer* dictation = nullptr;
    std::vector<std::string> injected;
    winrtStandIn_HoldKitThread(1);

    FuzzInput input(data, size);
    for (int step = 0; step < 192 && !input.Empty(); ++step)
    {
        const uint8_t op = input.Take<uint8_t>() % 16;
        const uint8_t argument = input.Take<uint8_t>();
        PhraseRecognizer* chosen = live.empty() ? nullptr : live[argument % live.size()];
        switch (op)
        {
        case 0:
        {
            std::vector<const char16_t*> keywords;
            for (uint32_t i = 0; i < 5; ++i)
            {
                if ((argument >> i) & 1)
                    keywords.push_back(kKeywords[i]);
            }
            CoreString error;
            PhraseRecognizer* made = CreatePhraseRecognizerFromWideKeywords(
                Script(), keywords.data(), static_cast<uint32_t>(keywords.size()), argument >> 6, error);
            FUZZ_CHECK(made == nullptr || error.empty());
            if (made != nullptr)
                live.push_back(made);
            break;
        }
        case 1:
            if (chosen != nullptr)
                chosen->Start();
            break;
        case 2:
            if (chosen != nullptr)
                chosen->Stop();
            break;
        case 3:
        case 4:
            if (chosen != nullptr)
            {
                live.erase(std::find(live.begin(), live.end(), chosen));
                if (op == 3)
                    chosen->Destroy();
                else
                {
                    // From another thread; the destroy runs at the dispatch.
                    std::thread finaliser([chosen] { chosen->DestroyThreaded(); });
                    finaliser.join();
                    dying.push_back(chosen);
                }
            }
            break;
        case 5:
            Complete();
            break;
        case 6:
            SpeechEventQueue()->Dispatch();
            break;
        case 7:
            winrtStandIn_Speak(kSpoken[argument % 5], (argument >> 3) % 4, kAlternates[(argument >> 5) % 4]);
            break;
        case 8:
            winrtStandIn_EndSession(kEndStatuses[argument % 6]);
            break;
        case 9:
        {
            const char* call = kCalls[argument % (sizeof(kCalls) / sizeof(kCalls[0]))];
            winrtStandIn_InjectResult(call, E_FAIL);
            injected.push_back(call);
            break;
        }
        case 10:
            for (const std::string& call : injected)
                winrtStandIn_InjectResult(call.c_str(), S_OK);
            injected.clear();
            break;
        case 11:
            RunWithKitThreadGoing([&] { system.StartSession(); });
            break;
        case 12:
            RunWithKitThreadGoing([&] { system.Shutdown(); });
            break;
        case 13:
        {
            const bool paused = (argument & 1) != 0;
            RunWithKitThreadGoing(
                [&]
                {
                    SetPlayerPause(paused ? kPlayerPaused : kPlayerRunning);
                    GetGlobalCallbacks().playerPauseChanged.Invoke(paused);
                });
            break;
        }
        case 14:
            if (dictation == nullptr)
            {
                // Its compilation completes before the next step.
                CoreString error;
                RunWithKitThreadGoing([&] { dictation = CreateDictationRecognizer(nullptr, 1, 0, error); });
                SpeechEventQueue()->Dispatch();
            }
            if (dictation != nullptr)
                dictation->SetStatusForTests((argument & 1) != 0 ? kRecognitionRunning : kRecognitionStopped);
            break;
        default:
            Pump();
            break;
        }
        // A dispatch has run every destroy posted before it.
        if (op == 6 || op == 15)
            dying.clear();
        CheckInvariants(live, dying, generation);
    }

    // Everything goes; the runtime is back where it was.
    for (const std::string& call : injected)
        winrtStandIn_InjectResult(call.c_str(), S_OK);
    Pump();
    for (PhraseRecognizer* recognizer : live)
        recognizer->Destroy();
    live.clear();
    if (dictation != nullptr)
        RunWithKitThreadGoing([&] { dictation->Destroy(); });
    Pump();
    dying.clear();
    RunWithKitThreadGoing([&] { system.Shutdown(); });
    Pump();
    CheckInvariants(live, dying, generation);
    FUZZ_CHECK(system.GetRecognizers().empty() && system.GetRunningCount() == 0);
    winrtStandIn_HoldKitThread(0);
    SetPlayerPause(kPlayerRunning);
    SetSpeechScriptOverrides(nullptr);
    FUZZ_CHECK(winrtStandIn_LiveObjects() == objectsBefore);
    FUZZ_CHECK(winrtStandIn_LiveStrings() == stringsBefore);
    return 0;
}

// The seeds: the suites' sequences (a restart with the placeholder alone, a
// recognizer added and removed while running, session ends, failed steps,
// the player's pause, routing through alternates, a dictation session).
namespace
{
std::vector<uint8_t> Steps(std::initializer_list<std::pair<uint8_t, uint8_t>> steps)
{
    std::vector<uint8_t> bytes;
    for (const auto& step : steps)
        bytes.insert(bytes.end(), {step.first, step.second});
    return bytes;
}

void SeedSpeechPhraseSystem(const std::filesystem::path& folder)
{
    const char* target = "speech_phrase_system";
    FuzzSeed(folder, target, "restart-placeholder", Steps({{11, 0}, {15, 0}, {11, 0}, {7, 0}, {15, 0}, {12, 0}}));
    FuzzSeed(folder, target, "add-remove-running",
             Steps({{0, 1}, {1, 0}, {15, 0}, {0, 4}, {15, 0}, {1, 1}, {3, 1}, {15, 0}, {4, 0}, {15, 0}}));
    FuzzSeed(folder, target, "session-ends",
             Steps({{0, 3}, {1, 0}, {15, 0}, {8, 2}, {15, 0}, {8, 3}, {15, 0}, {11, 0}, {15, 0}, {7, 0}, {15, 0}}));
    FuzzSeed(folder, target, "failed-steps",
             Steps({{0, 1}, {1, 0}, {15, 0}, {9, 1}, {0, 2}, {15, 0}, {10, 0}, {11, 0}, {15, 0}, {9, 7},
                    {0, 4}, {15, 0}, {10, 0}, {12, 0}}));
    FuzzSeed(folder, target, "player-pause",
             Steps({{0, 1}, {1, 0}, {15, 0}, {13, 1}, {7, 0}, {15, 0}, {13, 0}, {15, 0}, {7, 0}, {15, 0}}));
    FuzzSeed(folder, target, "routing",
             Steps({{0, 1}, {0, 4}, {1, 0}, {1, 1}, {15, 0}, {7, 0x20}, {7, 0x49}, {7, 0x62}, {15, 0}, {9, 10},
                    {7, 0}, {15, 0}, {10, 0}, {9, 12}, {7, 0x61}, {15, 0}}));
    FuzzSeed(folder, target, "dictation", Steps({{14, 1}, {11, 0}, {0, 1}, {1, 0}, {14, 0}, {1, 0}, {15, 0}}));
    FuzzSeed(folder, target, "stepwise",
             Steps({{0, 1}, {1, 0}, {6, 0}, {5, 0}, {6, 0}, {0, 2}, {5, 0}, {6, 0}, {5, 0}, {6, 0}, {3, 0},
                    {5, 0}, {8, 0}, {6, 0}, {5, 0}, {6, 0}}));
}
} // namespace
FUZZ_SEEDS(SeedSpeechPhraseSystem)
