// The frame of a query: refused job arguments and views, an unbound query,
// the scope's arena and counters, the writer's lists and bit sets, and the
// floating-point control word on every return path.

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <xmmintrin.h>

#include "Runtime/Occlusion/OcclusionQuery.h"
#include "Runtime/Occlusion/OcclusionQueryScope.h"
#include "tests/Runtime/Occlusion/OcclusionTestSupport.h"

using namespace occlusiontest;

namespace
{
// Stands in for the engine's drawing and reporting side: counters are kept as "NAME=value" in the
// order they arrive and lines are only counted, so a test can tell from outside what a query sent.
// Boxes and quads are dropped.
class CounterSink : public OcclusionStatisticsSink
{
public:
    void DrawLine(const Vector3f&, const Vector3f&, const Vector4f&) override { ++lines; }
    void DrawBox(const Vector3f&, const Vector3f&, const Vector4f&) override {}
    void DrawQuad(const Vector3f[4], const Vector4f&) override {}
    void ReportCounter(const char* name, int32_t value) override
    {
        reported.push_back(std::string(name) + "=" + std::to_string(value));
    }
    std::vector<std::string> reported;
    int lines = 0;
};

// A camera at the origin looking along +z (clip z from 0 to w).
OcclusionView CameraView()
{
    OcclusionView view;
    // Clip w is the view z and clip z is 1.01 z - 1.01, so z = 1 gives 0 (near) and z = 101 gives
    // 101 = w (far). X and y pass unscaled, which makes the view 90 degrees wide and high.
    const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, -1.01f, 0, 0, 1, 0};
    std::copy(rows, rows + 16, view.worldToClip);
    return view;
}

// Owns the memory a query is built in. A copy would have its own storage but still point at the
// query of the first, so it is used in place.
struct QueryBlock
{
    explicit QueryBlock(const OcclusionDataHeader* data) : storage(kOcclusionQueryBlockSize + 16)
    {
        query = CreateOcclusionQuery(storage.data(), data);
    }
    std::vector<uint8_t> storage;
    OcclusionQuery* query;
};

// Ties the query's output to a scope, with the same memory label for creation and destruction. A
// copy would destroy the same object twice.
struct Visibility
{
    explicit Visibility(const OcclusionDataHeader* data)
        : object(CreateOcclusionVisibility(data, nullptr, kMemTempJobAlloc))
    {
    }
    ~Visibility() { DestroyOcclusionVisibility(object, true, kMemTempJobAlloc); }
    OcclusionVisibility* object;
};

std::vector<uint8_t> Data(int32_t objects, int32_t clusters)
{
    OcclusionSceneDescription d;
    // User id and index are both i, so a list entry can be compared with the loop index directly.
    // The clusters stay default-constructed; only their number matters.
    for (int32_t i = 0; i < objects; ++i)
        d.objects.push_back(UnitBox(float(i), i));
    d.clusters.resize(size_t(clusters));
    return WriteOcclusionData(d);
}
} // namespace

TEST(OcclusionQuery, ResultsOfTheFrame)
{
    LoadedBlock data(Data(3, 2));
    ASSERT_NE(data.block, nullptr);
    const struct
    {
        // An index must lie in 0..count-1. Zero columns is accepted with one job or six; otherwise
        // the columns must not exceed the jobs (5 for 4) and must divide them (4 for 6). Sixteen
        // jobs pass in 4 columns, but not in 2, which would make 8 rows.
        int32_t index, count, columns;
        bool valid;
    } jobs[] = {{0, 0, 0, false}, {0, 17, 0, false}, {3, 3, 0, false},  {0, 4, 5, false},
                {0, 6, 4, false}, {0, 16, 2, false}, {-1, 2, 0, false}, {0, 1, 0, true},
                {5, 6, 0, true},  {15, 16, 4, true}, {3, 4, 2, true}};
    for (const auto& j : jobs)
    {
        // Built anew for each row, so that no row depends on what an earlier query left behind.
        QueryBlock block(data.block);
        Visibility visibility(data.block);
        OcclusionView view = CameraView();
        const int32_t result = QueryOcclusionVisibility(*block.query, 0x2, *visibility.object, view, 0.0f, -1.0f,
                                                        nullptr, j.index, j.count, j.columns);
        // The camera lies in no cell of this data, so an accepted job still ends with "outside
        // data". That result shows the arguments got past the check.
        EXPECT_EQ(result, j.valid ? kOcclusionResultOutsideData : kOcclusionResultInvalidArgument)
            << j.index << " of " << j.count << " in " << j.columns << " columns";
    }
    QueryBlock block(data.block);
    Visibility visibility(data.block);
    OcclusionView fresh;
    EXPECT_EQ(QueryOcclusionVisibility(*block.query, 0, *visibility.object, fresh, 0, -1, nullptr, 0, 1, 0),
              kOcclusionResultInvalidArgument)
        << "an identity matrix is no camera";
    // The matrix stays the identity just refused; the frustum distances alone now make the view
    // acceptable.
    fresh.frustumForm = true;
    fresh.left = -1, fresh.right = 1, fresh.top = 1, fresh.bottom = -1, fresh.nearDistance = 1, fresh.farDistance = 9;
    fresh.matrixLayout = 1;
    EXPECT_EQ(QueryOcclusionVisibility(*block.query, 0, *visibility.object, fresh, 0, -1, nullptr, 0, 1, 0),
              kOcclusionResultOutsideData)
        << "unless in frustum form";
    visibility.object->inputDepthRecord = visibility.object->depthRecord;
    OcclusionView view = CameraView();
    EXPECT_EQ(QueryOcclusionVisibility(*block.query, 0, *visibility.object, view, 0, -1, nullptr, 0, 1, 0),
              kOcclusionResultInvalidArgument)
        << "one record as input and output";
    // Cleared again, or the next query would be refused for the shared record before it reached
    // the ray-cast pass.
    visibility.object->inputDepthRecord = nullptr;
    EXPECT_EQ(QueryOcclusionVisibility(*block.query, kOcclusionQueryRayCast, *visibility.object, view, 0, -1, nullptr,
                                       0, 1, 0),
              kOcclusionResultOutsideData)
        << "the ray-cast pass finds the camera in no cell";
    // Even a query that ends outside the data leaves its output readable: a valid depth record
    // pointing at its own depths, and an empty object list.
    EXPECT_TRUE(visibility.object->depthRecord->valid);
    EXPECT_EQ(visibility.object->depthRecord->depths, visibility.object->depthRecord->depthData);
    EXPECT_EQ(visibility.object->objects->count, 0);
}

TEST(OcclusionQuery, AnUnboundQueryAndTheCounters)
{
    LoadedBlock data(Data(1, 0));
    CounterSink sink;
    // Both flags ask for output and a sink is set, so only the missing data can keep the sink
    // silent.
    QueryBlock unbound(nullptr);
    unbound.query->SetStatisticsSink(&sink);
    Visibility visibility(data.block);
    OcclusionView view = CameraView();
    EXPECT_EQ(QueryOcclusionVisibility(*unbound.query, kOcclusionQueryReportCounters | kOcclusionQueryDrawFrustum,
                                       *visibility.object, view, 0, -1, nullptr, 0, 1, 0),
              kOcclusionResultNoData);
    EXPECT_TRUE(sink.reported.empty());
    EXPECT_EQ(sink.lines, 0);

    QueryBlock bound(data.block);
    bound.query->SetStatisticsSink(&sink);
    {
        // The inner block matters: the counters are looked at after the scope has closed, when
        // they must have been reported.
        OcclusionQueryScope scope(*bound.query, kOcclusionQueryReportCounters);
        scope.Count(kCounterCellRevisits);
        scope.Count(kCounterTilesVisited);
        scope.Count(kCounterTilesVisited);
        scope.Count(kCounterObjectsTested);
    }
    // Revisits were counted first but come second, so the order is that of the counters and not of
    // the calls. The tested objects were counted too, yet have no name to be reported under.
    EXPECT_EQ(sink.reported, (std::vector<std::string>{"TILES_VISITED=2", "CELL_REVISITS=1"}))
        << "in their order, the unnamed ones and the untouched never";
    // Emptied so that the next check cannot pass or fail on the lines of the scope above.
    sink.reported.clear();
    bound.query->SetStatisticsSink(nullptr);
    {
        OcclusionQueryScope scope(*bound.query, kOcclusionQueryReportCounters);
        scope.Count(kCounterTilesVisited);
    }
    EXPECT_TRUE(sink.reported.empty()) << "no sink, nothing reported";
    bound.query->SetStatisticsSink(&sink);
    EXPECT_EQ(QueryOcclusionVisibility(*bound.query, kOcclusionQueryDrawFrustum, *visibility.object, view, 0, -1,
                                       nullptr, 0, 1, 0),
              kOcclusionResultOutsideData);
    // Twelve is the number of edges of a frustum: four near, four far and four between. They are
    // drawn although the query's result is "outside data".
    EXPECT_EQ(sink.lines, 12) << "the frustum drawn through the sink";
}

TEST(OcclusionQuery, TheScopeTakesTheArenaAndGivesItAllBack)
{
    LoadedBlock data(Data(40, 3));
    QueryBlock block(data.block);
    OcclusionArena& parent = block.query->arena;
    uint8_t* const cursor = parent.cursor;
    const size_t free = size_t(parent.end - cursor);
    {
        OcclusionQueryScope scope(*block.query, 0);
        EXPECT_EQ(scope.arena.start, cursor);
        // The scope takes what is free less 16 bytes, rounded down to a multiple of 16: 1000 free
        // bytes would give 976. The parent keeps 16 to 31 bytes and its cursor moves to the
        // scope's end.
        EXPECT_EQ(size_t(scope.arena.end - scope.arena.start), (free - 16) & ~size_t(15));
        EXPECT_EQ(parent.cursor, scope.arena.end);
        uint8_t* const before = scope.arena.cursor;
        OcclusionBitSet* bits = AllocateOcclusionBitSet(scope.arena, 40);
        ASSERT_NE(bits, nullptr);
        // Forty bits need two 32-bit words, and the header holds that word count. The arena
        // advances by 32 bytes, more than the 8 of the words themselves.
        EXPECT_EQ(bits->header[0], 2u);
        EXPECT_EQ(scope.arena.cursor - before, 32);
        OcclusionArenaRelease(scope.arena, bits);
        EXPECT_EQ(scope.arena.cursor, before) << "a bit set goes back to its header";
        // Left unreleased on purpose, so that the close has something to reclaim.
        OcclusionArenaAlloc(scope.arena, 1000);
    }
    EXPECT_EQ(parent.cursor, cursor) << "the close gives everything back";
}

TEST(OcclusionQuery, TheWriterListsEachObjectOnceAndCountsPastCapacity)
{
    LoadedBlock data(Data(12, 2));
    QueryBlock block(data.block);
    OcclusionQueryScope scope(*block.query, 0);
    std::vector<int32_t> entries(10, -1);
    // Room for 10 entries, and a stale count of 99 that the writer has to reset when it is
    // constructed.
    OcclusionIndexList objects{entries.data(), 10, 99};
    int32_t candidateEntries[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    OcclusionIndexList candidates{candidateEntries, 12, 12};
    OcclusionVisibility visibility{};
    visibility.objects = &objects;
    visibility.candidates = &candidates;
    const OcclusionViewState state;
    {
        VisibilityWriter writer(scope, visibility, state, true);
        EXPECT_EQ(objects.count, 0) << "emptied";
        // The last two objects find no room and are still accepted.
        for (uint32_t i = 0; i < 12; ++i)
            EXPECT_TRUE(writer.AddObject(i, 0.0f, 0.0f));
        EXPECT_FALSE(writer.AddObject(3, 0.0f, 0.0f)) << "once";
        writer.Finish();
    }
    // The count runs on past the capacity of 10, so it must not be used alone as a bound for
    // reading the entries.
    EXPECT_EQ(objects.count, 12);
    EXPECT_EQ(entries[9], 9);
    EXPECT_EQ(scope.result, kOcclusionResultOutOfMemory) << "the overflow is reported";

    // With a candidate list, an object it does not list is never reported.
    scope.result = kOcclusionResultOk;
    // Only objects 0 and 1 remain candidates. The new writer starts with an empty list and takes
    // object 1 again, so the record of what was already added belongs to a writer, not to the
    // scope.
    candidates.count = 2;
    {
        VisibilityWriter writer(scope, visibility, state, true);
        EXPECT_TRUE(writer.AddObject(1, 0.0f, 0.0f));
        EXPECT_FALSE(writer.AddObject(5, 0.0f, 0.0f));
        writer.Finish();
    }
    EXPECT_EQ(objects.count, 1);
    EXPECT_EQ(scope.result, kOcclusionResultOk);
}

TEST(OcclusionQuery, TheControlWordIsRestoredOnEveryReturnPath)
{
    // The object count is sized for path 3: 2000 bits take 63 words or 252 bytes, while a parent
    // arena with 256 bytes left gives the scope only 240.
    LoadedBlock data(Data(2000, 0));
    const uint32_t saved = _mm_getcsr();
    // A word unlike the usual one: rounding toward zero, with the denormal and underflow
    // exceptions unmasked. A query that put back a default instead of the caller's word would be
    // noticed.
    const uint32_t chosen = (saved & ~uint32_t(0x0900)) | 0x6000;
    Visibility visibility(data.block);
    for (int32_t path = 0; path < 4; ++path)
    {
        // Path 0 has no data, path 1 passes a job count of 0, path 2 runs until the camera is
        // found outside the data. The block is new each time because path 3 moves its arena's
        // cursor.
        QueryBlock block(path == 0 ? nullptr : data.block);
        OcclusionView view = CameraView();
        // Path 3: an arena too small for the writer's bit set.
        if (path == 3)
            block.query->arena.cursor = block.query->arena.end - 256;
        _mm_setcsr(chosen);
        const int32_t result = QueryOcclusionVisibility(*block.query, 0, *visibility.object, view, 0, -1, nullptr, 0,
                                                        path == 1 ? 0 : 1, 0);
        const uint32_t after = _mm_getcsr();
        // Put back before any expectation runs, so the test framework does not work under the
        // altered rounding and exception masks.
        _mm_setcsr(saved);
        const int32_t expected[] = {kOcclusionResultNoData, kOcclusionResultInvalidArgument,
                                    kOcclusionResultOutsideData, kOcclusionResultOutOfMemory};
        EXPECT_EQ(result, expected[path]) << path;
        // The low six bits are the sticky exception flags, which ordinary arithmetic may set, so
        // they are left out of the comparison.
        EXPECT_EQ(after & ~uint32_t(0x3F), chosen & ~uint32_t(0x3F)) << path;
    }
}
