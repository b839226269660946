/*
 * Collects the functions that bind managed classes to native code and runs them in one fixed
 * order. Static registration objects put their registrars into per-group slots before start-up
 * reaches RegisterAllInternalCalls, which walks the slots by group number and then turns to the
 * modules' list. The text list of a group both validates class names and supplies the sort key, so
 * the order in which static objects happen to be constructed has no effect on the result. The
 * slots are shared state without a lock.
 */
#include "Runtime/Mono/InternalCallRegistration.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"

namespace
{
// Indexed by CoreInternalCallGroup, so an entry and its enumerator have to be added, moved or
// removed together. Inside one string the order of the names is the order in which their
// registrars run. Neighbouring literals without a comma outside the quotes form one entry, which
// is why a continued line ends with its separator inside the quotes.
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

// One registrar of a slot, with the position of its class in the group's
// list, which orders the slot.
struct SlotEntry
{
    int32_t classIndex;
    InternalCallRegistrar registrar;
};

// The first `count` entries are in use, with distinct class indexes, ascending whenever
// SetCoreInternalCallRegistrar returns. Their registrars are non-null, which lets the registration
// pass call them unchecked.
struct Slot
{
    int32_t count;
    SlotEntry entries[kMaxInternalCallRegistrarsPerGroup];
};

// Filled by static registrations: plain storage, zero before any of them.
Slot s_CoreSlots[kCoreInternalCallGroupCount];

bool IsGroup(int32_t group)
{
    return group >= 0 && group < kCoreInternalCallGroupCount;
}

// The position of `name` in the comma-separated class list, -1 when absent;
// null is the first class.
int32_t ClassIndex(const char* list, const char* name)
{
    // Must be handled before strlen, which can't take a null pointer.
    if (name == nullptr)
        return 0;
    const size_t length = std::strlen(name);
    int32_t index = 0;
    for (const char* at = list;; ++index)
    {
        const char* end = std::strchr(at, ',');
        const size_t itemLength = end != nullptr ? size_t(end - at) : std::strlen(at);
        // The lengths are compared first so that a prefix is no match: in "Texture, Texture2D,
        // Cubemap" the name "Texture2D" (9) passes over "Texture" (7) at position 0 and is found
        // at position 1. The comparison is case-sensitive.
        if (itemLength == length && std::strncmp(at, name, length) == 0)
            return index;
        if (end == nullptr)
            return -1;
        at = end + 1;
        while (*at == ' ')
            ++at;
    }
}

// The pointer refers into the slot's array and holds until the next removal or sort. An index of
// -1 finds nothing, since stored indexes start at 0.
SlotEntry* FindEntry(Slot& slot, int32_t classIndex)
{
    for (int32_t i = 0; i < slot.count; ++i)
        if (slot.entries[i].classIndex == classIndex)
            return &slot.entries[i];
    return nullptr;
}
} // namespace

void RegisterInternalCallTable(const InternalCallTable& table)
{
    if (table.names == nullptr || table.functions == nullptr)
        return;
    // The null name is tested before the function beside it is read, so `functions` needs an entry
    // for each name but none for the terminator.
    for (size_t i = 0; table.names[i] != nullptr; ++i)
        Scripting::RegisterInternalCall(table.names[i], table.functions[i]);
}

void SetCoreInternalCallRegistrar(CoreInternalCallGroup group, InternalCallRegistrar registrar,
                                  const char* className)
{
    // Comes first because the group is used as an array index right after it.
    ORVEX_ERROR_RETURN_VOID(IsGroup(group), "Internal call group %d is out of range", int32_t(group));
    const int32_t classIndex = ClassIndex(kGroupClasses[group], className);
    // A null className has become index 0 by now, so the message is formatted with a real string.
    ORVEX_ERROR_RETURN_VOID(classIndex >= 0, "Internal call group %d has no class %s", int32_t(group), className);
    Slot& slot = s_CoreSlots[group];
    // A class that already has an entry is replaced or removed. Removal moves the last entry into
    // the gap and leaves the sort below to restore the order: removing class 0 from 0, 1, 2 gives
    // 2, 1 and then 1, 2.
    if (SlotEntry* entry = FindEntry(slot, classIndex))
    {
        if (registrar != nullptr)
        {
            // The class index is unchanged, so the order still holds and no sort is needed.
            entry->registrar = registrar;
            return;
        }
        *entry = slot.entries[--slot.count];
    }
    else if (registrar != nullptr)
    {
        // Each class of the list takes at most one entry, so 24 places are enough for the 22
        // classes of the graphics group. A longer list needs a larger
        // kMaxInternalCallRegistrarsPerGroup.
        ORVEX_ERROR_RETURN_VOID(slot.count < kMaxInternalCallRegistrarsPerGroup,
                                "Internal call group %d has no room for another registrar", int32_t(group));
        slot.entries[slot.count++] = SlotEntry{classIndex, registrar};
    }
    // Kept in class order, so registration follows the group's list.
    std::sort(slot.entries, slot.entries + slot.count,
              [](const SlotEntry& a, const SlotEntry& b) { return a.classIndex < b.classIndex; });
}

int32_t GetCoreInternalCallRegistrarCount(CoreInternalCallGroup group)
{
    return IsGroup(group) ? s_CoreSlots[group].count : 0;
}

InternalCallRegistrar GetCoreInternalCallRegistrar(CoreInternalCallGroup group, const char* className)
{
    if (!IsGroup(group))
        return nullptr;
    // A class name outside the list becomes -1 here, which no entry carries, so the answer is null
    // without an error message, unlike in the setter.
    const SlotEntry* entry = FindEntry(s_CoreSlots[group], ClassIndex(kGroupClasses[group], className));
    return entry != nullptr ? entry->registrar : nullptr;
}

const char* GetCoreInternalCallGroupClasses(CoreInternalCallGroup group)
{
    return IsGroup(group) ? kGroupClasses[group] : nullptr;
}

void RegisterAllInternalCalls()
{
    // Array order is the enum's order, and an empty slot simply has no iterations.
    for (const Slot& slot : s_CoreSlots)
    {
        for (int32_t i = 0; i < slot.count; ++i)
            slot.entries[i].registrar();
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
    // Filled into a local object, so the global callbacks and their `initialized` flag are left as
    // they were.
    RegisterModules(listed);
    listed.registerInternalCalls.Invoke();
}
