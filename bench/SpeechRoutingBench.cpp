// Result routing of the phrase recognition system: 100,000 results a run
// among 32 keyword recognizers, the matching one last in the system's list,
// half of them rejected by its minimum confidence and delivered through
// their alternate; through OnResultGenerated and DispatchResult with a native
// delivery (the script-side override) in place of the managed call, over the
// stand-in runtime's results (its source linked in). The floor does the same
// reads and deliveries but compares the recognizers' constraint pointers
// directly instead of through AreSameComObject. Target: within 2x.
//
// The comparisons alone: the 32 AreSameComObject tests of one result (two
// QueryInterface calls and two Releases each) beside 32 plain pointer
// comparisons, for the share of the identity rule.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Kits/WinRT/WinRTStandIn.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Plugins/PluginEventQueue.h"
#include "Runtime/VR/Speech/PhraseRecognitionSystem.h"
#include "Runtime/VR/Speech/PhraseRecognizer.h"
#include "Runtime/VR/Speech/WinRTAccess.h"
#include "tests/Support/LinkedWinRTStandIn.h"

namespace
{
constexpr int kResults = 100000;
constexpr int kRecognizers = 32;

uint64_t g_Delivered = 0;

MonoObject* Script()
{
    static int object;
    return reinterpret_cast<MonoObject*>(&object);
}

const SpeechScriptOverrides kOverrides = {
    [](int32_t) {},
    [](int32_t) {},
    [](const char*) {},
    [](PhraseRecognizer*, const PhraseRecognizedData& data)
    {
        g_Delivered += data.textLength;
        return true;
    },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The results the session produced, kept with a reference.
std::vector<ISpeechRecognitionResult*> g_Results;

void CaptureResult(PluginEventHandler*, const PluginGUID*, void* payload)
{
    ISpeechRecognitionResult* result = reinterpret_cast<ISpeechRecognitionResult*>(SpeechPayloadWord(payload, 1));
    result->AddRef();
    g_Results.push_back(result);
}

const PluginEventHandlerFunctions kCaptureFunctions = {
    [](PluginEventHandler*) {},
    &CaptureResult,
    [](PluginEventHandler*, PluginGUID* key) { *key = kPhraseResultGeneratedEvent; },
    [](PluginEventHandler*) -> PluginEventHandler* { return nullptr; },
};

void Pump()
{
    for (int i = 0; i < 16; ++i)
    {
        winrtStandIn_DrainKitThread();
        GetPluginEventQueue()->Dispatch();
    }
}

// A running system with the placeholder first and 32 recognizers of low
// minimum confidence, and two results of the last one's keyword: one
// delivered at once, one rejected (confidence 3) with a high-confidence
// alternate.
void SetUp()
{
    static const bool ready = []
    {
        InitializeCore();
        CreatePluginEventQueue(kMemSpeech);
        BindLinkedWinRTStandIn();
        SetSpeechScriptOverrides(&kOverrides);
        PhraseRecognitionSystem& system = GetPhraseRecognitionSystem();
        system.StartSession();
        Pump();
        for (int i = 0; i < kRecognizers; ++i)
        {
            const std::u16string keyword = u"keyword " + std::u16string(1, char16_t(u'A' + i / 10)) +
                                           std::u16string(1, char16_t(u'0' + i % 10));
            const char16_t* text = keyword.c_str();
            CoreString error;
            CreatePhraseRecognizerFromWideKeywords(Script(), &text, 1, SpeechConfidenceLow, error)->Start();
        }
        Pump();
        static PluginEventHandler capture = {&kCaptureFunctions, nullptr};
        GetPluginEventQueue()->RegisterEventHandler(&capture);
        winrtStandIn_Speak("keyword D1", SpeechConfidenceHigh, nullptr);
        winrtStandIn_Speak("keyword D1", SpeechConfidenceRejected, "keyword D1=0");
        Pump();
        GetPluginEventQueue()->UnregisterEventHandler(&capture);
        return g_Results.size() == 2;
    }();
    if (!ready)
        std::abort();
}

bool FloorDispatch(ISpeechRecognitionConstraint* constraint, ISpeechRecognitionResult* result)
{
    for (PhraseRecognizer* recognizer : GetPhraseRecognitionSystem().GetRecognizers())
    {
        if (recognizer->GetConstraint() == constraint)
            return recognizer->DeliverResult(result);
    }
    return false;
}

// OnResultGenerated's reads with the direct comparison.
void FloorOnResult(ISpeechRecognitionResult* result)
{
    ISpeechRecognitionConstraint* constraint = nullptr;
    result->get_Constraint(&constraint);
    const bool delivered = FloorDispatch(constraint, result);
    constraint->Release();
    if (delivered)
        return;
    IVectorViewOfRecognitionResult* alternates = nullptr;
    uint32_t size = 0;
    result->GetAlternates(kMaxResultAlternates, &alternates);
    alternates->get_Size(&size);
    for (uint32_t i = 0; i < size; ++i)
    {
        ISpeechRecognitionResult* alternate = nullptr;
        ISpeechRecognitionConstraint* alternateConstraint = nullptr;
        alternates->GetAt(i, &alternate);
        alternate->get_Constraint(&alternateConstraint);
        const bool done = alternateConstraint == nullptr || FloorDispatch(alternateConstraint, alternate);
        if (alternateConstraint != nullptr)
            alternateConstraint->Release();
        alternate->Release();
        if (done)
            break;
    }
    alternates->Release();
}

void BM_SpeechRouting(benchmark::State& state)
{
    SetUp();
    PhraseRecognitionSystem& system = GetPhraseRecognitionSystem();
    for (auto _ : state)
    {
        for (int i = 0; i < kResults; ++i)
            system.OnResultGenerated(g_Results[i & 1]);
    }
    benchmark::DoNotOptimize(g_Delivered);
    state.SetItemsProcessed(state.iterations() * kResults);
}
BENCHMARK(BM_SpeechRouting)->Unit(benchmark::kMillisecond);

void BM_SpeechRoutingFloor(benchmark::State& state)
{
    SetUp();
    for (auto _ : state)
    {
        for (int i = 0; i < kResults; ++i)
            FloorOnResult(g_Results[i & 1]);
    }
    benchmark::DoNotOptimize(g_Delivered);
    state.SetItemsProcessed(state.iterations() * kResults);
}
BENCHMARK(BM_SpeechRoutingFloor)->Unit(benchmark::kMillisecond);

// The 32 comparisons of a result whose constraint is the last recognizer's.
void BM_SpeechIdentity(benchmark::State& state)
{
    SetUp();
    const dynamic_array<PhraseRecognizer*>& recognizers = GetPhraseRecognitionSystem().GetRecognizers();
    ISpeechRecognitionConstraint* last = recognizers.back()->GetConstraint();
    int64_t matched = 0;
    for (auto _ : state)
    {
        for (PhraseRecognizer* recognizer : recognizers)
            matched += AreSameComObject(recognizer->GetConstraint(), last) ? 1 : 0;
    }
    benchmark::DoNotOptimize(matched);
    state.SetItemsProcessed(state.iterations() * recognizers.size());
}
BENCHMARK(BM_SpeechIdentity);

void BM_SpeechIdentityFloor(benchmark::State& state)
{
    SetUp();
    const dynamic_array<PhraseRecognizer*>& recognizers = GetPhraseRecognitionSystem().GetRecognizers();
    ISpeechRecognitionConstraint* last = recognizers.back()->GetConstraint();
    int64_t matched = 0;
    for (auto _ : state)
    {
        for (PhraseRecognizer* recognizer : recognizers)
        {
            IUnknown* constraint = recognizer->GetConstraint();
            benchmark::DoNotOptimize(constraint);
            matched += constraint == last ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(matched);
    state.SetItemsProcessed(state.iterations() * recognizers.size());
}
BENCHMARK(BM_SpeechIdentityFloor);
} // namespace
