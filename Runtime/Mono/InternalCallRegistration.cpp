#include "Runtime/Mono/InternalCallRegistration.h"

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"

namespace
{
const char* const kGroupClasses[kCoreInternalCallGroupCount] = {
    "SystemInfo, Coroutine, ScriptableObject",
    "LayerMask",
    "SortingLayer",
    "CrashReport",
    "AssetBundleCreateRequest, AssetBundleRequest, AssetBundle",
    "AssetBundleManifest",
    "Caching",
    "Gradient",
    "CullingGroup",
    "OcclusionArea, OcclusionPortal, RenderSettings, QualitySettings, MeshFilter, SkinnedMeshRenderer, LensFlare, "
    "Renderer, RendererExtensions, Projector, Skybox, TrailRenderer, LineRenderer, MaterialPropertyBlock, "
    "RenderBufferHelper, Graphics, LightProbes, LightmapSettings, GeometryUtility, Screen, GL, MeshRenderer",
    "Rendering.SplashScreen",
    "CombineInstanceHelper, StaticBatchingHelper, Mesh",
    "ReflectionProbe",
    "Rendering.GraphicsSettings",
    "Texture, Texture2D, Cubemap, Texture3D, Texture2DArray, CubemapArray, SparseTexture, RenderTexture",
    "RectOffset, GUIElement, GUITexture, GUILayer",
    "Gizmos",
    "Vector3, Quaternion, Matrix4x4, Bounds, Mathf, AnimationCurve",
    "ColorUtility",
    "AsyncOperation",
    "Object",
    "Camera",
    "Experimental.Rendering.ShaderPassName, Experimental.Rendering.DrawRendererSettings, "
    "Experimental.Rendering.ScriptableRenderContext, Experimental.Rendering.VisibleLight, "
    "Experimental.Rendering.VisibleReflectionProbe, Experimental.Rendering.CullResults",
    "Component",
    "ComputeShader, ComputeBuffer",
    "GameObject",
    "MonoBehaviour",
    "Transform",
    "LODGroup",
    "Shader, Material, ShaderVariantCollection/ShaderVariant, ShaderVariantCollection",
    "Time",
    "Behaviour",
    "DebugLogHandler, Debug",
    "Display",
    "Light",
    "DynamicGI",
    "OrvexEngineInternal.GIDebugVisualisation",
    "Random",
    "Gyroscope, LocationService, Compass, Input",
    "WeakListenerBindings, Application",
    "Rendering.SortingGroup",
    "Sprite, SpriteRenderer, Sprites.DataUtility",
    "LightProbeGroup",
    "LightProbeProxyVolume",
    "Cursor",
    "PlayerPrefs",
    "BillboardAsset, BillboardRenderer",
    "Experimental.Director.PlayableHandle",
    "Experimental.Director.PlayableGraph",
    "Experimental.Director.PlayableOutput",
    "Rendering.CommandBuffer",
    "DrivenRectTransformTracker, RectTransform",
    "Rendering.SphericalHarmonicsL2",
    "RuntimeUndo",
    "Resources",
    "PropertyNameUtils",
    "NetworkPlayer, NetworkViewID, NetworkView, Network, BitStream, MasterServer, NetworkMessageInfo",
    "Ping",
    "TextAsset",
    "Hash128, WWW, OrvexLogWriter, OrvexEventQueueSystem",
    "Diagnostics.PlayerConnection",
    "PlayerConnectionInternal",
    "ProceduralMaterial, ProceduralTexture",
    "Windows.Speech.PhraseRecognitionSystem, Windows.Speech.PhraseRecognizer, Windows.Speech.DictationRecognizer",
    "WindZone",
    "SceneManagement.Scene",
    "SceneManagement.SceneManager",
    "SceneManagement.SceneUtility",
    "Profiling.Profiler",
    "Profiling.Sampler, Profiling.CustomSampler",
    "Profiling.Recorder",
    "UnsafeUtility",
    "AtomicSafetyHandle",
};

// Filled by static registrations: plain storage, zero before any of them.
InternalCallRegistrar s_CoreRegistrars[kCoreInternalCallGroupCount];

bool IsGroup(int32_t group)
{
    return group >= 0 && group < kCoreInternalCallGroupCount;
}
} // namespace

void RegisterInternalCallTable(const InternalCallTable& table)
{
    if (table.names == nullptr || table.functions == nullptr)
        return;
    for (size_t i = 0; table.names[i] != nullptr; ++i)
        Scripting::RegisterInternalCall(table.names[i], table.functions[i]);
}

void SetCoreInternalCallRegistrar(CoreInternalCallGroup group, InternalCallRegistrar registrar)
{
    ORVEX_ERROR_RETURN_VOID(IsGroup(group), "Internal call group %d is out of range", int32_t(group));
    s_CoreRegistrars[group] = registrar;
}

InternalCallRegistrar GetCoreInternalCallRegistrar(CoreInternalCallGroup group)
{
    return IsGroup(group) ? s_CoreRegistrars[group] : nullptr;
}

const char* GetCoreInternalCallGroupClasses(CoreInternalCallGroup group)
{
    return IsGroup(group) ? kGroupClasses[group] : nullptr;
}

void RegisterAllInternalCalls()
{
    for (InternalCallRegistrar registrar : s_CoreRegistrars)
    {
        if (registrar != nullptr)
            registrar();
    }
    ModuleCallbacks& modules = GetModuleCallbacks();
    if (modules.initialized)
    {
        modules.registerInternalCalls.Invoke();
        return;
    }
    // Before the engine start-up: the modules' lists alone, so that the
    // start-up table still runs its pass in the engine's own order.
    ModuleCallbacks listed;
    RegisterModules(listed);
    listed.registerInternalCalls.Invoke();
}
