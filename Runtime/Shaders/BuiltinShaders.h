#pragma once

// The two shaders the engine loads by resource name (the error shader
// "Internal-ErrorShader.shader", used for whatever cannot be drawn as asked,
// and the clear shader "Internal-Clear.shader") and the two process-wide
// values every shader chooses its sub-shaders by: the global maximum LOD
// (2147483647 until set) and the global render pipeline name (empty until
// set). Shader::GetDefault, GetClearShader and the global getters and setters
// (Shader.h) live here.
//
// The built-in resources belong to a higher library: the shader layer asks
// for a built-in shader through BuiltinShaderHooks, which the player loop's
// install function fills. The default finds no built-in shader. A held shader
// is kept by instance id, so a destroyed one is asked for again on the next
// call, as is one that failed to load (a shader whose build fails while a
// built-in shader loads gets none). Setting either global value to a new
// one makes every loaded shader choose its sub-shaders again. The error
// shader's runtime shader,
// taken when it loads, is the shared default that unusable shaders switch to;
// it belongs to no shader and is destroyed by ResetBuiltinShaderState.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Utilities/HookMembers.h"

class RuntimeShader;
class Shader;

struct BuiltinShaderHooks
{
    // The built-in resource of class Shader with that name, or null (the
    // resource layer reports what it could not load). Default: null.
    Shader* (*getBuiltinShader)(const char* name);
};

// Null restores the default.
void SetBuiltinShaderHooks(const BuiltinShaderHooks* hooks);
const BuiltinShaderHooks& GetBuiltinShaderHooks();
ORVEX_HOOK_PROVIDERS(BuiltinShaderHooks, "the player's built-in resources (orvex_player)")
ORVEX_HOOK_MEMBERS(BuiltinShaderHooks, getBuiltinShader)

inline constexpr char kErrorShaderResourceName[] = "Internal-ErrorShader.shader";
inline constexpr char kClearShaderResourceName[] = "Internal-Clear.shader";
inline constexpr int32_t kGlobalMaximumLODUnset = 2147483647;

// The shared default runtime shader, or null while none was taken.
RuntimeShader* GetDefaultRuntimeShader();

// Forgets the held error and clear shaders, destroys the shared default
// runtime shader (every loaded shader on it, the error shader included, is
// left with none first, so none frees it again) and resets the two global
// values (for shut-down and tests).
void ResetBuiltinShaderState();
