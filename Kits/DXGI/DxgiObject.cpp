/*
 * Keeps one process-wide tally of objects per kind name. The object template adds 1 on
 * construction and -1 on destruction, and both readers take the same mutex, so a report is a
 * consistent snapshot.
 */
#include "Kits/DXGI/DxgiObject.h"

#include <mutex>

namespace dxgi
{
namespace
{
struct LiveCounts
{
    std::mutex lock;
    std::map<std::string, int32_t> counts;
};

// Never destroyed: objects may be released by static destructors.
LiveCounts& Counts()
{
    static LiveCounts* counts = new LiveCounts();
    return *counts;
}
} // namespace

void CountLiveObject(const char* kind, int32_t delta)
{
    LiveCounts& counts = Counts();
    std::lock_guard<std::mutex> hold(counts.lock);
    // A new kind starts from zero here; one that falls back to zero keeps its entry, which the
    // report skips.
    counts.counts[kind] += delta;
}

int32_t GetLiveObjectCount(const char* kind)
{
    LiveCounts& counts = Counts();
    std::lock_guard<std::mutex> hold(counts.lock);
    auto it = counts.counts.find(kind);
    return it == counts.counts.end() ? 0 : it->second;
}

std::string GetLiveObjectReport()
{
    LiveCounts& counts = Counts();
    std::lock_guard<std::mutex> hold(counts.lock);
    std::string report;
    for (const auto& entry : counts.counts)
    {
        if (entry.second == 0)
            continue;
        if (!report.empty())
            report += ' ';
        report += entry.first + "=" + std::to_string(entry.second);
    }
    return report;
}
} // namespace dxgi
