#pragma once

// The managed methods and classes of the engine assembly that the audio, the
// cameras and the video modules call or make (the immediate-mode GUI's record
// lives with the GUI, Runtime/IMGUI/GUIScriptingClasses.h): one record per
// module, built on the first Get (an absent method or class is logged,
// "Unable to find ...", and left empty; callers test an entry before use)
// and registered as a scripting class cache, so that it is freed before the
// assemblies are reloaded and built again for the new ones. A run that never
// asks builds none and logs nothing.
//
// Threading: main thread.

#include "Runtime/Mono/ScriptingApi.h"

struct AudioScriptingClasses
{
    ScriptingMethod invokePCMReaderCallback_Internal;
    ScriptingMethod invokePCMSetPositionCallback_Internal;
    ScriptingMethod invokeOnAudioConfigurationChanged;
    // Looked up without a message.
    MonoClass* webCamDevice = nullptr;
};

struct CameraScriptingClasses
{
    ScriptingMethod fireOnPreCull;
    ScriptingMethod fireOnPreRender;
    ScriptingMethod fireOnPostRender;
};

struct VideoScriptingClasses
{
    ScriptingMethod invokeErrorReceivedCallback_Internal;
    ScriptingMethod invokeFrameDroppedCallback_Internal;
    ScriptingMethod invokeFrameReadyCallback_Internal;
    ScriptingMethod invokeLoopPointReachedCallback_Internal;
    ScriptingMethod invokePrepareCompletedCallback_Internal;
    ScriptingMethod invokeSeekCompletedCallback_Internal;
    ScriptingMethod invokeStartedCallback_Internal;
};

const AudioScriptingClasses& GetAudioScriptingClasses();
const CameraScriptingClasses& GetCameraScriptingClasses();
const VideoScriptingClasses& GetVideoScriptingClasses();
