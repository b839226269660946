#pragma once

// The canvas: the root of a UI element hierarchy, which keeps the flat
// records of its canvas renderers and rebuilds its batches from them once a
// frame. This is its least form: the batch rebuild entry. The component
// itself (render modes, sorting, overlays and the camera preparation) grows
// here.
//
// Threading: main thread.

#include <cstdint>

struct BatchSettings;
struct CanvasBatchData;
struct CanvasRendererRecord;

class Canvas
{
public:
    // Starts the batching jobs over `recordCount` records (see
    // CanvasBatching.h); the outcome is read through `batchData` once its
    // batchFence and writeJobId completed. `vertexCount` and `indexCount`
    // are the canvas's running totals of its records; `canvasAlpha` the alpha
    // the canvas inherits (0 records are passed when it is not above 0).
    static void ScheduleBatchJobs(CanvasBatchData& batchData, int32_t recordCount, const CanvasRendererRecord* records,
                                  float canvasAlpha, uint32_t vertexCount, uint32_t indexCount,
                                  const BatchSettings& settings);
};
