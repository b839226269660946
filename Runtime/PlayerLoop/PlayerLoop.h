#pragma once

// One frame of the engine. PlayerLoop calls a fixed, ordered table of
// nullable parameterless hooks, the PlayerLoopHookTable: orders 3-36, then
// orders 37-49 once per fixed step while TimeManager::StepFixedTime answers
// true (tested before the first pass, so a frame may have none), then orders
// 50-111, skipping empty slots. Orders 66 and 67 (the legacy networking's
// updates) run only while play mode is active this frame: the loop keeps
// that guard for whatever the networking module writes there. Each module
// writes its own slots while it initialises; RegisterCorePlayerLoopHooks
// (Runtime/PlayerLoop/Player/PlayerFrameHandlers.h) writes the player's own.
// A call from inside a hook is refused with an error and changes nothing.
//
// Sixteen sub-hooks in the same record are called only by the player's
// handlers, which keep the guards of their orders (FontTextureRebuild by
// order 24, the canvas hooks by orders 78 and 93, the VR hooks by orders 72,
// 97 and 101, the rendering library's frame steps by orders 3, 23, 83, 84,
// 96 and 100) and by the display rendering (the two display hooks, with the
// display index). A module writes its slots and sub-hooks from its wiring
// entry (Runtime/<Module>/<Module>Wiring.h); it never gets a member of
// PlayerLoopEnvironmentHooks for its frame step.
//
// What the frame asks of the screen manager, the main window and the
// displays comes through ShellScreenHooks (ShellScreenHooks.h); the cursor,
// input and the shell's frame work through PlayerLoopEnvironmentHooks. Every
// member of both may stay null and its default is named beside it.
//
// Threading: main thread only.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/HookMembers.h"

typedef void (*PlayerLoopFunction)();
typedef void (*PlayerLoopDisplayFunction)(int32_t displayIndex);

// X(name, order) for every named slot, in call order; orders missing here
// hold no hook of their own (8, 9, 17, 25, 28, 31, 32, 87, 92, 107, 108, 110
// stay empty; 10, 18 and 37 take the engine's empty function).
#define ORVEX_PLAYER_LOOP_SLOTS(X)                                                                                     \
    X(TimeAndFramePacing, 3)                                                                                           \
    X(GfxUploadSettings, 4)                                                                                            \
    X(ClusterInputUpdate, 5)                                                                                           \
    X(ClusterRendererSync, 6)                                                                                          \
    X(VRBeginFrame, 7)                                                                                                 \
    X(EmptyFunction10, 10)                                                                                             \
    X(ConnectSessionUpdate, 11)                                                                                        \
    X(CloudServicesUpdate, 12)                                                                                         \
    X(NScreenUpdate, 13)                                                                                               \
    X(WebRequestsUpdate, 14)                                                                                           \
    X(MainThreadJobsDrain, 15)                                                                                         \
    X(CursorInsideWindowUpdate, 16)                                                                                    \
    X(EmptyFunction18, 18)                                                                                             \
    X(DeferredPresent, 19)                                                                                             \
    X(GfxFrameStatsResetEarly, 20)                                                                                     \
    X(WWWReleaseFinished, 21)                                                                                          \
    X(PreloadIntegration, 22)                                                                                          \
    X(RendererScenePendingUpdates, 23)                                                                                 \
    X(GpuCacheAging, 24)                                                                                               \
    X(CanvasUpdateEarly, 26)                                                                                           \
    X(InputProcess, 27)                                                                                                \
    X(VRPreUpdate, 29)                                                                                                 \
    X(DelayedCallsBeforeFixed, 30)                                                                                     \
    X(PluginEventQueueDispatch, 33)                                                                                    \
    X(DirectorPrepareFrame, 34)                                                                                        \
    X(PhysicsPreFixed, 35)                                                                                             \
    X(NativeInputBeforeFixed, 36)                                                                                      \
    X(FixedStepBegin, 37)                                                                                              \
    X(NativeInputFixed, 38)                                                                                            \
    X(DirectorFixedPrepare, 39)                                                                                        \
    X(AudioFixedUpdate, 40)                                                                                            \
    X(ScriptFixedUpdate, 41)                                                                                           \
    X(DirectorFixedUpdate, 42)                                                                                         \
    X(LegacyAnimationFixedUpdate, 43)                                                                                  \
    X(VRFixedUpdate, 44)                                                                                               \
    X(PhysicsFixedUpdate, 45)                                                                                          \
    X(Physics2DFixedUpdate, 46)                                                                                        \
    X(DirectorFixedUpdatePostPhysics, 47)                                                                              \
    X(DelayedCallsFixed, 48)                                                                                           \
    X(NativeInputAfterFixed, 49)                                                                                       \
    X(PhysicsUpdate, 50)                                                                                               \
    X(Physics2DUpdate, 51)                                                                                             \
    X(InputSaveState, 52)                                                                                              \
    X(IMGUIProcessEvents, 53)                                                                                          \
    X(NativeInputUpdate, 54)                                                                                           \
    X(SendMouseEvents, 55)                                                                                             \
    X(NavMeshPreUpdate, 56)                                                                                            \
    X(WindZonesUpdate, 57)                                                                                             \
    X(VideoPlayersUpdate, 58)                                                                                          \
    X(ScriptUpdate, 59)                                                                                                \
    X(DirectorUpdate, 60)                                                                                              \
    X(DelayedCallsAfterUpdate, 61)                                                                                     \
    X(NavMeshAgentsUpdate, 62)                                                                                         \
    X(DirectorAnimationUpdate, 63)                                                                                     \
    X(LegacyAnimationUpdate, 64)                                                                                       \
    X(DirectorPostAnimation, 65)                                                                                       \
    X(LegacyNetworkUpdate, 66)                                                                                         \
    X(MasterServerUpdate, 67)                                                                                          \
    X(ORNetStaticUpdate, 68)                                                                                           \
    X(GfxDeviceFrameSync, 69)                                                                                          \
    X(ParticleSystemBeginUpdate, 70)                                                                                   \
    X(ScriptLateUpdate, 71)                                                                                            \
    X(VRLateUpdate, 72)                                                                                                \
    X(DirectorLateUpdate, 73)                                                                                          \
    X(DelayedCallsAfterLateUpdate, 74)                                                                                 \
    X(ClothSimulationBegin, 75)                                                                                        \
    X(DirectorPostLateUpdate, 76)                                                                                      \
    X(CanvasUpdate, 77)                                                                                                \
    X(CanvasWillRender, 78)                                                                                            \
    X(AudioUpdate, 79)                                                                                                 \
    X(LegacyParticlesUpdate, 80)                                                                                       \
    X(ParticleSystemEndUpdate, 81)                                                                                     \
    X(SubstanceUpdate, 82)                                                                                             \
    X(RenderTextureFrameUpdate, 83)                                                                                    \
    X(UpdateAllRenderers, 84)                                                                                          \
    X(GIUpdate, 85)                                                                                                    \
    X(SkinnedMeshUpdate, 86)                                                                                           \
    X(SortingGroupsUpdate, 88)                                                                                         \
    X(AudioEndOfFrame, 89)                                                                                             \
    X(VideoUpdate, 90)                                                                                                 \
    X(DirectorRenderUpdate, 91)                                                                                        \
    X(CanvasBeforeRender, 93)                                                                                          \
    X(ClothSimulationEnd, 94)                                                                                          \
    X(Render, 95)                                                                                                      \
    X(BatchModeRenderUpdate, 96)                                                                                       \
    X(DelayedCallsEndOfFrame, 97)                                                                                      \
    X(ScreenCapture, 98)                                                                                               \
    X(PresentFrame, 99)                                                                                                \
    X(RendererSceneEndFrame, 100)                                                                                      \
    X(VRPostPresent, 101)                                                                                              \
    X(ScreenManagerUpdate, 102)                                                                                        \
    X(InputEndFrame, 103)                                                                                              \
    X(InputEventQueueEndFrame, 104)                                                                                    \
    X(PendingShaderObjects, 105)                                                                                       \
    X(InputResetIfChanged, 106)                                                                                        \
    X(MemoryFrameMaintenance, 109)                                                                                     \
    X(GfxFrameStatsResetLate, 111)

enum class PlayerLoopSlot : int32_t
{
#define ORVEX_PLAYER_LOOP_SLOT_ENUM(NAME, ORDER) NAME = ORDER,
    ORVEX_PLAYER_LOOP_SLOTS(ORVEX_PLAYER_LOOP_SLOT_ENUM)
#undef ORVEX_PLAYER_LOOP_SLOT_ENUM
};

enum : int32_t
{
    kFirstPlayerLoopOrder = 3,
    kLastPlayerLoopOrder = 111,
    kPlayerLoopSlotCount = kLastPlayerLoopOrder - kFirstPlayerLoopOrder + 1,
    // The fixed-step sub-loop's first and last orders.
    kFirstFixedStepOrder = 37,
    kLastFixedStepOrder = 49,
    // The slots RegisterCorePlayerLoopHooks writes.
    kCorePlayerLoopSlotCount = 43,
};

struct PlayerLoopHookTable
{
    // Order o is slots[o - kFirstPlayerLoopOrder].
    PlayerLoopFunction slots[kPlayerLoopSlotCount];

    PlayerLoopFunction fontTextureRebuild;
    // The canvas hooks: order 78 fits the camera canvases to their cameras,
    // then sends the will-render event and rebuilds the batches; order 93
    // prepares the camera and world canvases for the off-screen cameras,
    // then the on-screen ones; each display ends with its overlay canvases.
    PlayerLoopFunction updateCameraCanvasesHook;
    PlayerLoopFunction willRenderCanvasesHook;
    PlayerLoopFunction prepareOnscreenCamerasHook;
    PlayerLoopFunction prepareOffscreenCamerasHook;
    PlayerLoopDisplayFunction renderOverlaysHook;
    PlayerLoopDisplayFunction displayGUIHook;
    PlayerLoopFunction vrLateUpdateHook;
    PlayerLoopFunction vrEndOfFrameHook;
    PlayerLoopFunction vrPostPresentHook;
    // The rendering library's steps: the renderers' previous-frame advance
    // (order 3, before the time update), the renderer scene's pending work
    // (23, loop), the custom render textures (83, loop and a valid device),
    // the update of every renderer (84), the batch-mode render update (96,
    // loop, batch mode) and the renderer scene's frame end (100).
    PlayerLoopFunction previousFrameHook;
    PlayerLoopFunction rendererScenePendingHook;
    PlayerLoopFunction renderTextureFrameHook;
    PlayerLoopFunction updateAllRenderersHook;
    PlayerLoopFunction batchModeRenderHook;
    PlayerLoopFunction rendererSceneEndFrameHook;

    PlayerLoopFunction& operator[](PlayerLoopSlot slot)
    {
        return slots[static_cast<int32_t>(slot) - kFirstPlayerLoopOrder];
    }
};

// The process's table: zero-filled static storage, never cleared.
PlayerLoopHookTable& GetPlayerLoopHookTable();

// Runs one frame (from the frame step only).
void PlayerLoop();

// The canvases' will-render step: their camera fit and batch hooks (the frame's
// order 78, and a script render of a camera).
void RunCanvasWillRender();

class Object;

// What the frame asks of the cursor, the input and the quality settings,
// and the work of core slots that the shell does. The screen's answers are
// ShellScreenHooks'.
struct PlayerLoopEnvironmentHooks
{
    // The current quality level's vertical-sync count. Default 0.
    int32_t (*getQualityVSyncCount)() = nullptr;
    // The cursor in the client coordinates of the screen manager's window;
    // false when it cannot be read or is over another window. Default false.
    bool (*getCursorClientPosition)(int32_t& x, int32_t& y) = nullptr;
    // Hands the screen manager the inside flag. Default: nothing.
    void (*setCursorInsideWindow)(bool inside) = nullptr;
    // Makes the texture (a Texture2D, or null for the arrow) the window's
    // default cursor; the player settings call it when they wake. Default:
    // nothing.
    void (*applyDefaultCursor)(const Object* texture, float hotSpotX, float hotSpotY) = nullptr;

    // The work of core slots that the shell provides (the screen capture and
    // the screen change) or that the scripts' mouse events will provide. The
    // handlers test their guards (play, loop, batch mode) and call these; a
    // null member does nothing (a null query answers false).
    bool (*usesOnMouseEvents)() = nullptr;      // 55, play
    void (*sendMouseEvents)() = nullptr;        // 55
    void (*writePendingScreenshot)() = nullptr; // 98, loop
    // True when a pending resolution or fullscreen change was applied.
    bool (*applyPendingScreenChange)() = nullptr; // 102

    // The window input's reset: every key, button and joystick released and
    // the axes zeroed. Default: the input manager's ResetInputAxes.
    void (*resetInputState)() = nullptr;
    // Hands the screen manager whether the cursor may be locked. Default:
    // nothing.
    void (*setAllowCursorLock)(bool allowed) = nullptr;
    // The window input's joystick names, in its numbering. Default: none.
    void (*getJoystickNames)(dynamic_array<CoreString>& names) = nullptr;
};
void SetPlayerLoopEnvironmentHooks(const PlayerLoopEnvironmentHooks& hooks);
const PlayerLoopEnvironmentHooks& GetPlayerLoopEnvironmentHooks();
ORVEX_HOOK_PROVIDERS(PlayerLoopEnvironmentHooks, "the player (orvex_player) and the shell (orvex_platform)",
                     "getCursorClientPosition: the shell's screen manager (orvex_platform)",
                     "usesOnMouseEvents sendMouseEvents: the scripts' mouse events (orvex_mono)")
ORVEX_HOOK_MEMBERS(PlayerLoopEnvironmentHooks, getQualityVSyncCount, getCursorClientPosition, setCursorInsideWindow,
                   applyDefaultCursor, usesOnMouseEvents, sendMouseEvents, writePendingScreenshot,
                   applyPendingScreenChange, resetInputState, setAllowCursorLock, getJoystickNames)
