#pragma once

// The registration of every internal call, run once at the end of the root
// domain's set-up. The core groups register first, in their fixed order (one
// named slot each, filled by the library that implements the group; an
// empty slot registers nothing), then the modules' internal-call list of the
// module registry, in module order (before the engine start-up has run
// InitializeModules, the modules' registrations are listed for this alone,
// leaving the start-up table's pass to the engine start-up).
//
// A group's calls are one InternalCallTable: the names ("Namespace.Class::
// Method", nested classes joined with '/') and the native functions in step,
// the names ended by a null entry.
//
// Threading: main thread, during start-up.
//
// A library fills its group's slot with a file-scope
// CoreInternalCallRegistration. A slot takes one registrar for each class of
// its list that a library binds (a group can span libraries); they run in the
// order of the group's class list, whatever order the static registrations
// ran in. The calls themselves live in Bindings/ (orvex_bindings), their
// conventions in Bindings/BindingHelpers.h.

#include <cstdint>

typedef void (*InternalCallRegistrar)();

// The core groups in registration order; each named after its first class.
enum CoreInternalCallGroup : int32_t
{
    kCallsSystemInfo = 0,
    kCallsLayerMask,
    kCallsSortingLayer,
    kCallsCrashReport,
    kCallsAssetBundle,
    kCallsAssetBundleManifest,
    kCallsCaching,
    kCallsGradient,
    kCallsCullingGroup,
    kCallsGraphics,
    kCallsSplashScreen,
    kCallsMesh,
    kCallsReflectionProbe,
    kCallsGraphicsSettings,
    kCallsTexture,
    kCallsGUIElement,
    kCallsGizmos,
    kCallsMath,
    kCallsColorUtility,
    kCallsAsyncOperation,
    kCallsObject,
    kCallsCamera,
    kCallsScriptableRenderLoop,
    kCallsComponent,
    kCallsComputeShader,
    kCallsGameObject,
    kCallsMonoBehaviour,
    kCallsTransform,
    kCallsLODGroup,
    kCallsShader,
    kCallsTime,
    kCallsBehaviour,
    kCallsDebug,
    kCallsDisplay,
    kCallsLight,
    kCallsDynamicGI,
    kCallsGIDebugVisualisation,
    kCallsRandom,
    kCallsInput,
    kCallsApplication,
    kCallsSortingGroup,
    kCallsSprite,
    kCallsLightProbeGroup,
    kCallsLightProbeProxyVolume,
    kCallsCursor,
    kCallsPlayerPrefs,
    kCallsBillboard,
    kCallsPlayableHandle,
    kCallsPlayableGraph,
    kCallsPlayableOutput,
    kCallsCommandBuffer,
    kCallsRectTransform,
    kCallsSphericalHarmonics,
    kCallsRuntimeUndo,
    kCallsResources,
    kCallsPropertyNameUtils,
    kCallsNetwork,
    kCallsPing,
    kCallsTextAsset,
    kCallsWWW,
    kCallsPlayerConnection,
    kCallsPlayerConnectionInternal,
    kCallsProceduralMaterial,
    kCallsSpeech,
    kCallsWindZone,
    kCallsScene,
    kCallsSceneManager,
    kCallsSceneUtility,
    kCallsProfiler,
    kCallsSampler,
    kCallsRecorder,
    kCallsUnsafeUtility,
    kCallsAtomicSafetyHandle,
    kCoreInternalCallGroupCount,
};

struct InternalCallTable
{
    const char* const* names;
    const void* const* functions;
};

// Registers each pair of the table until the null name.
void RegisterInternalCallTable(const InternalCallTable& table);

// The most registrars one slot holds: one per class of the largest group
// (the graphics group lists 22).
constexpr int32_t kMaxInternalCallRegistrarsPerGroup = 24;

// Adds the registrar of the group's class `className` (one of the names of
// GetCoreInternalCallGroupClasses; null stands for the first) to its slot;
// with a null registrar, removes that class's registrar. A class outside the
// group's list is an error and adds nothing. Start-up only.
void SetCoreInternalCallRegistrar(CoreInternalCallGroup group, InternalCallRegistrar registrar,
                                  const char* className = nullptr);
// The registrars in a slot, and the one of a class (null when none).
int32_t GetCoreInternalCallRegistrarCount(CoreInternalCallGroup group);
InternalCallRegistrar GetCoreInternalCallRegistrar(CoreInternalCallGroup group, const char* className = nullptr);
// The managed classes of the group, as listed in its slot ("SystemInfo,
// Coroutine, ScriptableObject").
const char* GetCoreInternalCallGroupClasses(CoreInternalCallGroup group);

// A file-scope object of the library that binds a class of a group (by
// default its first): adds its registrar to the group's slot.
class CoreInternalCallRegistration
{
public:
    CoreInternalCallRegistration(CoreInternalCallGroup group, InternalCallRegistrar registrar,
                                 const char* className = nullptr)
    {
        SetCoreInternalCallRegistrar(group, registrar, className);
    }
};

// The core groups in order, then the modules' list.
void RegisterAllInternalCalls();
