#pragma once

// What the last material pass setting from a script recorded for immediate
// mesh drawing (Material::SetPassFromScript): the material's and the shader's
// instance ids, the pass index and the vertex channels the pass reads. A pass
// of -1 (a failed setting) refuses immediate drawing until the next
// successful one; rebuilding or replacing the recorded shader's runtime form
// sets it to -1.
//
// Threading: main thread.

#include <cstdint>

struct ImmediateDrawingRecord
{
    int32_t shaderInstanceID = 0;
    int32_t pass = -1;
    int32_t materialInstanceID = 0;
    uint32_t channels = 0;
};

// The one process-wide record.
ImmediateDrawingRecord& GetImmediateDrawingRecord();
