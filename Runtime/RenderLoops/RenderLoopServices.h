#pragma once

// Capability questions the render-loop code answers for other code.
//
// Threading: any thread (reads the capability record).

// Whether render-texture format 2 (four half-float channels) can be rendered
// into: a Direct3D feature level of 10.0 or above (class above 2) and the
// format's render-target flag.
bool IsRenderTextureFormat2Supported();
