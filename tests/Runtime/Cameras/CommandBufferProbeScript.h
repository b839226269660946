#pragma once

// The target part of the command-buffer probes' fixed script (the stream
// probe of CommandBufferStreamProbe.cpp and the pixel probe of
// CommandBufferPixelProbe.cpp): GetTemporaryRT `nameID` (64 x 32, no depth,
// bilinear, format 0, sRGB, 1 sample), SetRenderTarget to it,
// ClearRenderTarget colour only to (0.25, 0.5, 0.75, 1) at depth 1, then
// Blit the temporary to the camera target. The checks' python
// (command_buffer_stream_check.py) holds the same numbers on its own.

#include <cstdint>

#include "Runtime/Cameras/CommandBuffer.h"

inline void RecordProbeTargetScript(CommandBuffer& buffer, int32_t nameID)
{
    RenderTargetIdentifier temporary;
    temporary.nameID = nameID;
    RenderTargetIdentifier cameraTarget;
    cameraTarget.type = kBuiltinRTCameraTarget;
    buffer.GetTemporaryRT(nameID, 64, 32, 0, 1, 0, 0, 1, false);
    buffer.SetRenderTarget(temporary, 0, -1, 0);
    buffer.ClearRenderTarget(false, true, Vector4f(0.25f, 0.5f, 0.75f, 1.0f), 1.0f);
    buffer.Blit(temporary, cameraTarget, 0, -1);
}
