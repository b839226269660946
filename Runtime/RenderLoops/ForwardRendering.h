#pragma once

// The forward pass of a camera's render loop. Least form until the forward
// loop comes: the camera's target is cleared first when asked (by its clear
// flags), then each object's node is drawn in list order through the batched
// node drawing, without passes, lights or shadows. Instanced one-frame
// meshes (node kind 2) are drawn only by instanced batches, which need the
// per-instance arrays of a pass, so the least form leaves them out.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/RenderLoops/RenderObjectData.h"

class CullResults;
struct RenderLoopContext;

void RenderForwardObjects(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects,
                          CullResults& results, bool opaquePass, bool noDynamicBatching, bool clearFirst,
                          uint32_t passFlags);
