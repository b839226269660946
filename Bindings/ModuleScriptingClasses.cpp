#include "Bindings/ModuleScriptingClasses.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/MonoManager.h"

namespace
{
constexpr const char* kEngine = "OrvexEngine.dll";
constexpr const char* kNamespace = "OrvexEngine";

ScriptingMethod Method(const char* className, const char* name, const char* nameSpace = kNamespace)
{
    return Scripting::FindMethodOrLog(kEngine, nameSpace, className, name);
}

// One module's record: made by Build (registered as a class cache on the
// first Get), freed by Free before the assemblies go.
template<class Record, void (*Fill)(Record&)>
struct ModuleCache
{
    static Record* s_Record;

    static void Build()
    {
        s_Record = ORVEX_NEW_ALIGNED(Record, kMemScriptManager, 16);
        Fill(*s_Record);
    }

    static void Free()
    {
        ORVEX_DELETE(s_Record, kMemScriptManager);
        s_Record = nullptr;
    }

    static const Record& Get()
    {
        if (s_Record == nullptr)
        {
            Build();
            Scripting::RegisterClassCache(&Build, &Free);
        }
        return *s_Record;
    }
};
template<class Record, void (*Fill)(Record&)>
Record* ModuleCache<Record, Fill>::s_Record = nullptr;

void FillAudio(AudioScriptingClasses& record)
{
    record.invokePCMReaderCallback_Internal = Method("AudioClip", "InvokePCMReaderCallback_Internal");
    record.invokePCMSetPositionCallback_Internal = Method("AudioClip", "InvokePCMSetPositionCallback_Internal");
    record.invokeOnAudioConfigurationChanged = Method("AudioSettings", "InvokeOnAudioConfigurationChanged");
    record.webCamDevice = Scripting::FindClass(kEngine, kNamespace, "WebCamDevice");
}

void FillCamera(CameraScriptingClasses& record)
{
    record.fireOnPreCull = Method("Camera", "FireOnPreCull");
    record.fireOnPreRender = Method("Camera", "FireOnPreRender");
    record.fireOnPostRender = Method("Camera", "FireOnPostRender");
}

void FillVideo(VideoScriptingClasses& record)
{
    const char* video = "OrvexEngine.Video";
    record.invokeErrorReceivedCallback_Internal = Method("VideoPlayer", "InvokeErrorReceivedCallback_Internal", video);
    record.invokeFrameDroppedCallback_Internal = Method("VideoPlayer", "InvokeFrameDroppedCallback_Internal", video);
    record.invokeFrameReadyCallback_Internal = Method("VideoPlayer", "InvokeFrameReadyCallback_Internal", video);
    record.invokeLoopPointReachedCallback_Internal =
        Method("VideoPlayer", "InvokeLoopPointReachedCallback_Internal", video);
    record.invokePrepareCompletedCallback_Internal =
        Method("VideoPlayer", "InvokePrepareCompletedCallback_Internal", video);
    record.invokeSeekCompletedCallback_Internal = Method("VideoPlayer", "InvokeSeekCompletedCallback_Internal", video);
    record.invokeStartedCallback_Internal = Method("VideoPlayer", "InvokeStartedCallback_Internal", video);
}
} // namespace

const AudioScriptingClasses& GetAudioScriptingClasses()
{
    return ModuleCache<AudioScriptingClasses, &FillAudio>::Get();
}

const CameraScriptingClasses& GetCameraScriptingClasses()
{
    return ModuleCache<CameraScriptingClasses, &FillCamera>::Get();
}

const VideoScriptingClasses& GetVideoScriptingClasses()
{
    return ModuleCache<VideoScriptingClasses, &FillVideo>::Get();
}
