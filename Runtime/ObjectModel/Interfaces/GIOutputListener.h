#pragma once

// Told by the realtime GI step when its output moved: a frame uploaded a
// lightmap atlas texture or a probe set wrote new probe output. Nobody in
// this player fills the slot; tools that watch GI output do.
//
// Threading: main thread.

class GIOutputListener
{
public:
    virtual ~GIOutputListener() {}
    // The realtime GI data of the scene were replaced.
    virtual void OnGIDataChanged() = 0;
    // Lightmaps or probe output changed this frame.
    virtual void OnGIOutputChanged() = 0;
};
