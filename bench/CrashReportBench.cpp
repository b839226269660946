// Crash reports: 100,000 logged exceptions (1,000 distinct messages with
// 2 KB stack traces) through the uploader's OnLogMessage into its report map,
// nanoseconds per exception; beside hashing the same cut message and stack
// trace into a std::unordered_map of counters (the floor). The exceptions
// come in ten blocks of 100 distinct messages, each message 100 times, with
// a flush after each block (as a pause would), so the map stays within its
// 100 reports; the main thread's fold runs every 1,000 exceptions (a frame).
// Reports post to a sender that keeps nothing (no network).
//
// Figure: target within 2x of the floor. Measured (Release, two pinned
// cores, --quick): about 440 ns against the floor's 135 ns per exception,
// 3.3x. The share above the floor is the rule: every exception's texts are
// copied for the hand-off to the main thread (a 2 KB stack trace: its length,
// the UTF-8 check that keeps the JSON valid, one allocation and copy) under
// the pending list's lock, before the fold hashes them as the floor does.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Utilities/CityHash.h"
#include "Runtime/Web/Services/CrashReporting.h"

namespace
{
constexpr int kBlocks = 10;
constexpr int kDistinctPerBlock = 100;
constexpr int kRepeats = 100;
constexpr int kFrame = 1000;
constexpr int kExceptions = kBlocks * kDistinctPerBlock * kRepeats;

struct Texts
{
    std::vector<std::string> messages;
    std::string stack;
};

const Texts& GetTexts()
{
    static const Texts s_Texts = [] {
        InitializeCore();
        Texts texts;
        for (int i = 0; i < kBlocks * kDistinctPerBlock; ++i)
            texts.messages.push_back("NullReferenceException: Object reference not set, case " + std::to_string(i));
        while (texts.stack.size() < 2048)
            texts.stack += "Game.Level.Update () [0x0001a] in <module>:0\n";
        texts.stack.resize(2048);
        return texts;
    }();
    return s_Texts;
}

bool KeepNothing(const CoreString&, const CoreString& json)
{
    benchmark::DoNotOptimize(json.c_str());
    return true;
}

void PostNowhere(void (*)(void*), void*)
{
}

void BM_CrashReportFold(benchmark::State& state)
{
    const Texts& texts = GetTexts();
    CrashReportContext context;
    context.projectId.assign("bench");
    for (auto _ : state)
    {
        CrashReportUploader uploader(CoreString("http://127.0.0.1:9/crash"), context, false, &KeepNothing,
                                     &PostNowhere);
        int logged = 0;
        for (int block = 0; block < kBlocks; ++block)
        {
            for (int repeat = 0; repeat < kRepeats; ++repeat)
                for (int i = 0; i < kDistinctPerBlock; ++i)
                {
                    uploader.OnLogMessage(texts.messages[block * kDistinctPerBlock + i].c_str(), texts.stack.c_str(),
                                          kLogTypeException);
                    if (++logged % kFrame == 0)
                        uploader.ProcessPending();
                }
            uploader.ProcessPending();
            uploader.Flush();
        }
        if (!uploader.IsActive())
            state.SkipWithError("the uploader stopped collecting");
    }
    state.SetItemsProcessed(state.iterations() * kExceptions);
    state.counters["ns_per_exception"] = benchmark::Counter(
        double(state.iterations()) * kExceptions, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CrashReportFold)->Unit(benchmark::kMillisecond)->UseRealTime();

struct KeyHash
{
    size_t operator()(const std::pair<uint64_t, uint64_t>& key) const { return size_t(key.first ^ (key.second * 31)); }
};

void BM_CrashReportFoldFloor(benchmark::State& state)
{
    const Texts& texts = GetTexts();
    for (auto _ : state)
    {
        std::unordered_map<std::pair<uint64_t, uint64_t>, uint32_t, KeyHash> counters;
        for (int block = 0; block < kBlocks; ++block)
        {
            for (int repeat = 0; repeat < kRepeats; ++repeat)
                for (int i = 0; i < kDistinctPerBlock; ++i)
                {
                    const std::string& message = texts.messages[block * kDistinctPerBlock + i];
                    size_t messageBytes = Utf8CutLength(message.c_str(), message.size(), kCrashReportMessageLimit);
                    size_t stackBytes =
                        Utf8CutLength(texts.stack.c_str(), texts.stack.size(), kCrashReportStackTraceKeyLimit);
                    ++counters[{CityHash64(message.c_str(), messageBytes), CityHash64(texts.stack.c_str(), stackBytes)}];
                }
            benchmark::DoNotOptimize(counters.size());
            counters.clear();
        }
    }
    state.SetItemsProcessed(state.iterations() * kExceptions);
    state.counters["ns_per_exception"] = benchmark::Counter(
        double(state.iterations()) * kExceptions, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CrashReportFoldFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
