#pragma once

// What the last successful material pass setting from a script recorded for
// immediate mesh drawing: the shader's instance id and the pass index. A pass
// of -1 refuses immediate drawing until the next successful pass setting;
// rebuilding or replacing the recorded shader's runtime form sets it to -1.
//
// Threading: main thread.

#include <cstdint>

struct ImmediateDrawingRecord
{
    int32_t shaderInstanceID = 0;
    int32_t pass = -1;
};

// The one process-wide record.
ImmediateDrawingRecord& GetImmediateDrawingRecord();
