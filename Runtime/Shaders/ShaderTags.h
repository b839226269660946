#pragma once

// Shader tags: the texts of sub-shader and pass tag names and values
// ("LIGHTMODE", "QUEUE", "ForwardBase" ...) interned into one process-wide
// registry and handled as 32-bit ids. Texts compare ASCII case-insensitively
// and keep the spelling first registered; ids count up in registration order,
// "<invalid>" being 0 (the empty text is never registered and is 0 too). At
// start-up the known tag names and then the light-mode values are registered
// in fixed order, so a light-mode text such as "VERTEX" shares the id of the
// earlier tag "Vertex".
//
// The shader module's start-up (ShaderModule) creates the keyword table first
// and then this registry, and destroys them at shutdown.
//
// Threading: the registry is guarded by one ReadWriteSpinLock; any thread may
// intern or look up tags. A ShaderTagMap belongs to its sub-shader or pass.

#include <cstdint>
#include <map>

#include "Runtime/Core/Utilities/CoreString.h"

enum KnownShaderTag : int32_t
{
    kTagLightMode = 0,
    kTagShadowCaster,
    kTagShadowCollector,
    kTagVertex,
    kTagVertexLM,
    kTagVertexLMRGBM,
    kTagTrue,
    kTagQueue,
    kTagRequireOptions,
    kTagForceNoShadowCasting,
    kTagIgnoreProjector,
    kTagShadowSupport,
    kTagPassFlags,
    kTagRenderType,
    kTagDisableBatching,
    kTagLodFading,
    kTagRenderPipeline,
    kKnownShaderTagCount,
};

enum ShaderLightMode : int32_t
{
    kLightModeAlways = 0,
    kLightModeVertex,
    kLightModeVertexLM,
    kLightModeVertexLMRGBM,
    kLightModeForwardBase,
    kLightModeForwardAdd,
    kLightModePrepassBase,
    kLightModePrepassFinal,
    kLightModeShadowCaster,
    kLightModeShadowCollector,
    kLightModeDeferred,
    kLightModeMeta,
    kLightModeMotionVectors,
    kLightModeNeverExecuted,
    kShaderLightModeCount,
};

// Used as a bit number (1 << path) in masks.
enum ShaderRenderPath : int32_t
{
    kRenderPathVertexLit = 0,
    kRenderPathLightmappedVertexLit = 1,
    kRenderPathForward = 2,
    kRenderPathLegacyDeferred = 3,
    kRenderPathDeferred = 4,
    kRenderPathMotionVectors = 5,
    kRenderPathNone = 6,
};

// Tag-name id -> tag-value id.
typedef std::map<int32_t, int32_t> ShaderTagMap;

class ShaderTag
{
public:
    // The id of the text, registering it when new; "" gives 0.
    static int32_t Intern(const char* text);
    // The text as first registered; "" for 0, "<unknown tag>" for an id not
    // in the registry.
    static CoreString GetName(int32_t id);
    // The registered id of a known tag name or of a light mode's value text.
    static int32_t GetKnownTag(KnownShaderTag tag);
    static int32_t GetLightModeTag(ShaderLightMode mode);
    // Creates the registry with the known names and light modes; nothing
    // happens while it exists.
    static void StaticInitialize();
    static void StaticDestroy();
};

ShaderRenderPath GetRenderPathOfLightMode(ShaderLightMode mode);

namespace ShaderModule
{
void StaticInitialize();
void StaticDestroy();
} // namespace ShaderModule
