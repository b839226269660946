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
// being rendered.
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

// The global values of the Shader script class; they require the global
// context (ORVEX_ASSERT) and do nothing without it. Getters of absent names
// answer 0, the zero vector, the identity matrix and texture identifier 0.
namespace Shader
{
void SetGlobalFloat(int32_t name, float value);
void SetGlobalVector(int32_t name, const Vector4f& value);
void SetGlobalMatrix(int32_t name, const Matrix4x4f& value);
// The texture by its device identifier and dimension (0: none).
void SetGlobalTexture(int32_t name, TextureID textureId, int32_t dimension);
void SetGlobalBuffer(int32_t name, ComputeBufferID buffer);
float GetGlobalFloat(int32_t name);
Vector4f GetGlobalVector(int32_t name);
Matrix4x4f GetGlobalMatrix(int32_t name);
TextureID GetGlobalTextureId(int32_t name);
void EnableKeyword(const char* keyword);
void DisableKeyword(const char* keyword);
bool IsKeywordEnabled(const char* keyword);
} // namespace Shader

// Writes "_Time", "_SinTime", "_CosTime", "_PiTime" and "orvex_DeltaTime"
// into the current device's built-in vectors. A `time` that is not at least 0
// (negative or NaN) stands for `timeSinceLevelLoad`; both delta times are
// clamped to 0.005 .. 0.2.
void SetShaderTimeValues(float time, float timeSinceLevelLoad, float deltaTime, float smoothDeltaTime);
