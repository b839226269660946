#pragma once

// ShadingContext: the process-wide global shader state: the keywords enabled
// for every draw and a property sheet of global values by name (the Shader
// script class's global setters and the render loops' camera and lighting
// values). Global vectors and matrices whose names are built-in device
// parameters (tagged FastPropertyName identifiers) bypass the sheet and go
// straight into the current device's built-in parameter storage; built-in
// texture names are ordinary sheet entries. SetShaderTimeValues writes the
// built-in time vectors once per frame.
//
// One global instance exists from graphics start-up (CreateGlobal) to
// graphics shutdown (DestroyGlobal). Render loops that hand work to jobs take
// a copy (CopyFrom) so later changes on the main thread do not reach a frame
// being rendered; a copy's values count as changing between the replays of
// a recorded pass, as the global ones do.
//
// The time manager belongs to the player loop above this library, so the
// times come in as arguments.
//
// Threading: the global instance is changed on the main thread only; copies
// belong to whoever made them; built-in storage is the calling thread's
// device's.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class ShadingContext
{
public:
    ShadingContext();
    ShadingContext(const ShadingContext&) = delete;
    ShadingContext& operator=(const ShadingContext&) = delete;

    // The global instance: all keywords off, an empty sheet, pass stencil on.
    static void CreateGlobal(bool graphicsJobs);
    static void DestroyGlobal();
    // Null outside graphics start-up .. shutdown.
    static ShadingContext* GetGlobal();

    void CopyFrom(const ShadingContext& other);

    ShaderKeywordBits keywords;
    ShaderPropertySheet values;
    bool passStencil = true;
    bool graphicsJobs = false;
};

// ORs keywords into a context for a scope, restoring the earlier set at its
// end.
class ShadingContextKeywordScope
{
public:
    ShadingContextKeywordScope(const ShaderKeywordBits& keywords, ShadingContext& context);
    ~ShadingContextKeywordScope();
    ShadingContextKeywordScope(const ShadingContextKeywordScope&) = delete;
    ShadingContextKeywordScope& operator=(const ShadingContextKeywordScope&) = delete;

private:
    ShadingContext& m_Context;
    ShaderKeywordBits m_Saved;
};

// The global values of the Shader script class (Shader::SetGlobalFloat and
// the rest, declared with the class in Shader.h) live in ShadingContext.cpp.

// Writes "_Time", "_SinTime", "_CosTime", "_PiTime" and "orvex_DeltaTime"
// into the current device's built-in vectors. A `time` that is not at least 0
// (negative or NaN) stands for `timeSinceLevelLoad`; both delta times are
// clamped to 0.005 .. 0.2.
void SetShaderTimeValues(float time, float timeSinceLevelLoad, float deltaTime, float smoothDeltaTime);
