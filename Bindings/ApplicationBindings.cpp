// The internal calls of OrvexEngine.Application and OrvexEngine.CrashReport:
// quitting, the player's identity, folders and command line, the frame-rate
// target, the stack-trace kinds, screenshots, URLs, the scene list and the
// log callback as scripts see them. Each reads or writes one engine record;
// the shell's answers (language, URL opener) are its own calls. The log
// forwarder, registered in GlobalCallbacks' log list once however often the
// scripts define their callback, hands every log to the managed
// Application.CallLogCallback. WeakListenerBindings, the group's other class,
// invokes the methods of a managed event's listener list: the array behind
// the handle holds method handles, one pointer-sized element each, and a
// call that throws is logged ("Error Invoking OrvexEvent") without stopping
// the others.
//
// Threading: main thread; the log forwarder runs on the logging thread and
// calls managed code only on a thread with a scripting domain.

#include <cstdint>
#include <cstdlib>

#include "Bindings/AsyncOperationBindings.h"
#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ObjectBindings.h"
#include "Platform/Windows/ShellServices.h"
#include "Platform/Windows/SystemInfo.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Mono/AdvertisingIdentifierRequests.h"
#include "Runtime/Mono/ApplicationInfo.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/AsyncOperation.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/Player/PlayerPause.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/Player/Screenshots.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/Store/Loading/PreloadManager.h"

using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

namespace
{
// The platform and reachability numbers of this player (the player
// platform's family).
constexpr int32_t kPlayerPlatform = 2;

// Raises the quit flags and returns, so the script code after the call still runs. CancelQuit
// clears the same flags.
void Quit()
{
    SetApplicationQuitFlags(true);
}

void CancelQuit()
{
    SetApplicationQuitFlags(false);
}

// Asks the preload manager as a whole, so the answer is not tied to one particular scene.
bool GetIsLoadingLevel()
{
    return GetPreloadManager().IsLoading();
}

// Bound to get_isPlaying; no state is consulted.
bool ReturnTrue()
{
    return true;
}

// Serves both get_platform and get_internetReachability, so changing the constant changes both
// answers. Give one of them its own function if they must ever differ.
int32_t GetPlatform()
{
    return kPlayerPlatform;
}

// Shared by get_webSecurityHostUrl, get_identifier and get_installerName. Scripts get a string
// object of length zero, not null.
MonoString* ReturnEmptyString()
{
    return Scripting::NewStringUTF8("");
}

bool GetIsBatchMode()
{
    return IsBatchMode();
}

bool GetIsTestRun()
{
    return IsTestRun();
}

bool GetIsHumanControllingUs()
{
    return IsInteractive();
}

// The version text is the serialized-file constant, so scripts see the same string that the
// serialization code uses.
MonoString* GetEngineVersion()
{
    return Scripting::NewStringUTF8(kSerializedFilePlayerVersion);
}

// Answers 0 while there is no application info, the same fallback as GetSandboxType.
int32_t GetInstallMode()
{
    ApplicationInfo* info = GetApplicationInfo();
    return info != nullptr ? info->GetInstallMode() : 0;
}

int32_t GetSandboxType()
{
    ApplicationInfo* info = GetApplicationInfo();
    return info != nullptr ? info->GetSandboxType() : 0;
}

bool RequestAdvertisingIdentifierAsync(MonoObject* callback)
{
    AdvertisingIdentifierRequests* requests = GetAdvertisingIdentifierRequests();
    // The tests run left to right, so AddRequest is reached only with a service and a callback.
    // False covers a missing service, a null callback and a request that was not accepted.
    return requests != nullptr && callback != nullptr && requests->AddRequest(callback);
}

// Three modes take three different ways down: 0 an access violation, 1 a fatal log entry, 2 an
// abort. Any other number returns quietly.
void ForceCrash(int32_t mode)
{
    switch (mode)
    {
    case 0:
    {
        // Printed before the write, since nothing after the write can be counted on to run.
        ConsolePrintf("Forcing a crash -- Intentionally Dereferencing NULL pointer\n");
        // Through a volatile pointer, so the write is not optimised away and
        // the crash handler sees an access violation.
        volatile int* volatile target = nullptr;
        *target = 0;
        break;
    }
    case 1:
        // This mode goes through the log pipeline with the error and fatal flags, so what follows
        // is decided there and not in this switch.
        ORVEX_REPORT_TEXT(kLogModeError | kLogModeFatal, 0, "Intentionally caused fatal error");
        break;
    case 2:
        // abort does not return, so this case needs no break.
        std::abort();
    default:
        break;
    }
}

int32_t GetTargetFrameRateBinding()
{
    return GetTargetFrameRate();
}

void SetTargetFrameRateBinding(int32_t rate)
{
    SetTargetFrameRate(rate);
}

int32_t GetSystemLanguageBinding()
{
    return GetSystemLanguage();
}

// The property pair without a type argument covers plain log messages alone. Warnings, errors and
// the other kinds are reached through GetStackTraceLogTypeOf and SetStackTraceLogTypeOf.
int32_t GetPlainStackTraceLogType()
{
    return GetStackTraceLogType(kLogTypeLog);
}

void SetPlainStackTraceLogType(int32_t kind)
{
    SetStackTraceLogType(kLogTypeLog, static_cast<StackTraceLogType>(kind));
}

int32_t GetStackTraceLogTypeOf(int32_t type)
{
    return GetStackTraceLogType(static_cast<LogType>(type));
}

// Both enumerations cross the managed boundary as 32-bit integers, so the managed enum values have
// to stay equal to the native ones.
void SetStackTraceLogTypeOf(int32_t type, int32_t kind)
{
    SetStackTraceLogType(static_cast<LogType>(type), static_cast<StackTraceLogType>(kind));
}

// The priority is kept by the preload manager itself, so this pair reads and writes the value that
// loading works with and holds no copy here.
int32_t GetBackgroundLoadingPriority()
{
    return GetPreloadManager().GetThreadPriority();
}

void SetBackgroundLoadingPriority(int32_t priority)
{
    GetPreloadManager().SetThreadPriority(priority);
}

bool GetSubmitAnalytics()
{
    PlayerSettings* settings = GetPlayerSettings();
    // Without player settings the answer is false, so analytics count as not permitted until the
    // settings say otherwise.
    return settings != nullptr && settings->GetSubmitAnalytics();
}

bool IsBuildSceneIndex(int32_t index)
{
    BuildSettings* settings = GetBuildSettings();
    // The sign is tested before the cast, because -1 would turn into 4294967295 as an unsigned
    // number. With three scenes in the build, 0 to 2 pass and 3 fails.
    return settings != nullptr && index >= 0 && static_cast<uint32_t>(index) < settings->GetSceneCount();
}

// There is no value in between: an index in the build's scene list is complete at 1, any other
// index is 0.
float GetStreamProgressForLevel(int32_t index)
{
    return IsBuildSceneIndex(index) ? 1.0f : 0.0f;
}

bool CanStreamedLevelBeLoaded(int32_t index)
{
    return IsBuildSceneIndex(index);
}

// A name is accepted from two sources, first the build's scene list and then the scenes of loaded
// bundles. The index overload above knows the build list alone, since bundle scenes have no build
// index.
bool CanStreamedLevelBeLoadedByName(MonoString* name)
{
    Bindings::StringArgument text(name);
    BuildSettings* settings = GetBuildSettings();
    // An index of 0 is a valid match, hence the comparison with zero and not a test for a non-zero
    // value. Missing build settings fall through to the bundle check.
    if (settings != nullptr && settings->GetSceneIndex(text.Get()) >= 0)
        return true;
    return IsSceneInLoadedBundle(text.c_str());
}

// A player has every scene it can load at hand: fully streamed when the name
// is one it can load, as by index; a name it cannot load is not streamed at
// all, rather than reported done.
float GetStreamProgressForLevelByName(MonoString* name)
{
    return CanStreamedLevelBeLoadedByName(name) ? 1.0f : 0.0f;
}

// Logs the warning and does nothing else; the player keeps running.
void Unload()
{
    ORVEX_WARNING("Application.Unload is only supported on iOS, Android and Windows Store apps.");
}

MonoArray* GetBuildTags()
{
    BuildSettings* settings = GetBuildSettings();
    // Missing settings give a count of zero, which is also what keeps the loop below from touching
    // the null pointer. Scripts then get an empty array, not null.
    const uintptr_t count = settings != nullptr ? settings->GetBuildTags().size() : 0;
    MonoArray* array = Scripting::NewArray(Scripting::FindCorlibClass("String", "System"), count);
    if (array == nullptr)
        return nullptr;
    for (uintptr_t i = 0; i < count; ++i)
        Scripting::SetArrayElementObject(
            array, i, reinterpret_cast<MonoObject*>(Bindings::NewString(settings->GetBuildTags()[i])));
    return array;
}

// Without build settings the text of a default-constructed GUID is returned, so scripts can parse
// the result either way.
MonoString* GetBuildGUID()
{
    BuildSettings* settings = GetBuildSettings();
    return Bindings::NewString(settings != nullptr ? GUIDToString(settings->GetBuildGUID()) : GUIDToString(GUID()));
}

MonoString* GetDataPathBinding()
{
    return Bindings::NewString(GetDataPath());
}

MonoString* GetStreamingAssetsPathBinding()
{
    return Bindings::NewString(GetStreamingAssetsPath());
}

MonoString* GetPersistentDataPathBinding()
{
    return Bindings::NewString(GetPersistentDataPath());
}

MonoString* GetTemporaryCachePathBinding()
{
    return Bindings::NewString(GetTemporaryCachePath());
}

// A text of the player settings; empty without them.
template<CoreString PlayerSettings::*Member>
MonoString* PlayerSettingsText()
{
    // The member pointer is a template argument, so each settings field gets a function of its own
    // with the plain signature that the binding table needs. A new text property takes one more
    // table entry and no new function.
    PlayerSettings* settings = GetPlayerSettings();
    return Bindings::NewString(settings != nullptr ? CoreString(settings->*Member) : CoreString());
}

void ExternalCall(MonoString* script)
{
    Bindings::StringArgument text(script);
    // The script text is passed as an argument to a fixed format, so percent signs in it are
    // printed and not read as format codes. Nothing is executed.
    ORVEX_LOG("External Call: %s", text.c_str());
}

MonoString* GetVersion()
{
    return Bindings::NewString(GetApplicationVersion(GetApplicationInfo()));
}

// What RequestUserAuthorization hands back: done when made, progress 0,
// nothing to perform or integrate.
class FinishedAsyncOperation : public AsyncOperation
{
public:
    // The state is set to done in the constructor, so a script that tests or yields on the
    // operation finds it complete from the start and no queue has to run it.
    FinishedAsyncOperation() : AsyncOperation(kMemScriptingNativeRuntime) { SetState(kAsyncOperationDone); }
    void Perform() override {}
};

// The requested mode is ignored and every call makes a new finished operation. The managed wrapper
// takes the native object over, so it must not be deleted here.
MonoObject* RequestUserAuthorization(int32_t)
{
    return Bindings::NewManagedOperation(GetCoreScriptingClasses().asyncOperation,
                                         ORVEX_NEW(FinishedAsyncOperation, kMemScriptingNativeRuntime));
}

// Hands the request on and returns nothing, so a script learns neither success nor the final file
// from this call.
void CaptureScreenshot(MonoString* path, int32_t superSize)
{
    Bindings::StringArgument text(path);
    RequestScreenshot(text.Get(), superSize);
}

bool HasARGV(MonoString* name)
{
    Bindings::StringArgument text(name);
    return HasCommandLineArgument(text.c_str());
}

// Looks up the first value alone; further values given for the same argument are not visible
// through this call.
MonoString* GetValueForARGV(MonoString* name)
{
    Bindings::StringArgument text(name);
    return Scripting::NewStringUTF8(GetFirstValueForCommandLineArgument(text.c_str()));
}

void OpenURLBinding(MonoString* url)
{
    Bindings::StringArgument text(url);
    OpenURL(text.c_str());
}

// The log pipeline's listener that hands every log to the scripts'
// Application.CallLogCallback; nothing before the script manager exists or
// on a thread without a scripting domain.
void ForwardLogToScripts(const char* message, const char* stackTrace, LogType type, bool onMainThread)
{
    if (GetMonoManagerPtr() == nullptr || !Scripting::HasCurrentDomain())
        return;
    // Class and method are looked up again for each log, so no managed handle is kept between
    // calls.
    MonoClass* application = Scripting::FindEngineClass("Application");
    ScriptingMethod method =
        application != nullptr ? Scripting::FindClassMethod(application, "CallLogCallback", 4) : ScriptingMethod();
    // Scripts without the class or without a four-parameter overload get no forwarding. The return
    // is silent, since logging from inside the log listener would bring it straight back here.
    if (!method)
        return;
    ManagedMethodCall call(method);
    // The order of these calls is the managed parameter order: message, stack trace, type,
    // main-thread flag. Their number must stay equal to the 4 in the lookup above.
    call.AddString(message);
    call.AddString(stackTrace);
    call.AddEnum(static_cast<int32_t>(type));
    call.AddBool(onMainThread);
    call.Invoke(nullptr);
}

// The check before registering keeps a second true from adding the forwarder again, which would
// deliver each log twice. One false therefore undoes any number of trues.
void SetLogCallbackDefined(bool defined)
{
    auto& list = GetGlobalCallbacks().logMessageReceived;
    if (!defined)
        list.Unregister(&ForwardLogToScripts);
    else if (!list.IsRegistered(&ForwardLogToScripts))
        list.Register(&ForwardLogToScripts);
}

void RegisterApplicationBindings()
{
    // Each row ties a managed method name to a native function. BindingFunction drops the
    // signature, so the compiler cannot notice a mismatch: parameters and return type have to
    // agree with the managed declaration by hand.
    const BindingEntry entries[] = {
        {"Quit", BindingFunction(&Quit)},
        {"CancelQuit", BindingFunction(&CancelQuit)},
        {"get_isLoadingLevel", BindingFunction(&GetIsLoadingLevel)},
        {"get_isPlaying", BindingFunction(&ReturnTrue)},
        {"get_platform", BindingFunction(&GetPlatform)},
        {"get_internetReachability", BindingFunction(&GetPlatform)},
        {"get_runInBackground", BindingFunction(&IsRunInBackground)},
        {"set_runInBackground", BindingFunction(&SetRunInBackground)},
        {"get_isBatchmode", BindingFunction(&GetIsBatchMode)},
        {"get_isTestRun", BindingFunction(&GetIsTestRun)},
        {"get_isHumanControllingUs", BindingFunction(&GetIsHumanControllingUs)},
        {"get_orvexVersion", BindingFunction(&GetEngineVersion)},
        {"get_installMode", BindingFunction(&GetInstallMode)},
        {"get_sandboxType", BindingFunction(&GetSandboxType)},
        {"RequestAdvertisingIdentifierAsync", BindingFunction(&RequestAdvertisingIdentifierAsync)},
        {"get_webSecurityHostUrl", BindingFunction(&ReturnEmptyString)},
        {"ForceCrash", BindingFunction(&ForceCrash)},
        {"get_targetFrameRate", BindingFunction(&GetTargetFrameRateBinding)},
        {"set_targetFrameRate", BindingFunction(&SetTargetFrameRateBinding)},
        {"get_systemLanguage", BindingFunction(&GetSystemLanguageBinding)},
        {"get_stackTraceLogType", BindingFunction(&GetPlainStackTraceLogType)},
        {"set_stackTraceLogType", BindingFunction(&SetPlainStackTraceLogType)},
        {"GetStackTraceLogType", BindingFunction(&GetStackTraceLogTypeOf)},
        {"SetStackTraceLogType", BindingFunction(&SetStackTraceLogTypeOf)},
        {"get_backgroundLoadingPriority", BindingFunction(&GetBackgroundLoadingPriority)},
        {"set_backgroundLoadingPriority", BindingFunction(&SetBackgroundLoadingPriority)},
        {"get_submitAnalytics", BindingFunction(&GetSubmitAnalytics)},
        {"GetStreamProgressForLevel", BindingFunction(&GetStreamProgressForLevel)},
        {"GetStreamProgressForLevelByName", BindingFunction(&GetStreamProgressForLevelByName)},
        {"CanStreamedLevelBeLoaded", BindingFunction(&CanStreamedLevelBeLoaded)},
        {"CanStreamedLevelBeLoadedByName", BindingFunction(&CanStreamedLevelBeLoadedByName)},
        {"Unload", BindingFunction(&Unload)},
        {"GetBuildTags", BindingFunction(&GetBuildTags)},
        {"get_buildGUID", BindingFunction(&GetBuildGUID)},
        {"DontDestroyOnLoad", BindingFunction(&DontDestroyOnLoadBinding)},
        {"get_dataPath", BindingFunction(&GetDataPathBinding)},
        {"get_streamingAssetsPath", BindingFunction(&GetStreamingAssetsPathBinding)},
        {"get_persistentDataPath", BindingFunction(&GetPersistentDataPathBinding)},
        {"get_temporaryCachePath", BindingFunction(&GetTemporaryCachePathBinding)},
        {"get_srcValue", BindingFunction(&PlayerSettingsText<&PlayerSettings::srcValue>)},
        {"get_absoluteURL", BindingFunction(&PlayerSettingsText<&PlayerSettings::absoluteURL>)},
        {"Internal_ExternalCall", BindingFunction(&ExternalCall)},
        {"get_version", BindingFunction(&GetVersion)},
        {"get_identifier", BindingFunction(&ReturnEmptyString)},
        {"get_installerName", BindingFunction(&ReturnEmptyString)},
        {"get_productName", BindingFunction(&PlayerSettingsText<&PlayerSettings::productName>)},
        {"get_companyName", BindingFunction(&PlayerSettingsText<&PlayerSettings::companyName>)},
        {"get_cloudProjectId", BindingFunction(&PlayerSettingsText<&PlayerSettings::cloudProjectId>)},
        {"RequestUserAuthorization", BindingFunction(&RequestUserAuthorization)},
        {"CaptureScreenshot", BindingFunction(&CaptureScreenshot)},
        {"HasARGV", BindingFunction(&HasARGV)},
        {"GetValueForARGV", BindingFunction(&GetValueForARGV)},
        {"OpenURL", BindingFunction(&OpenURLBinding)},
        {"SetLogCallbackDefined", BindingFunction(&SetLogCallbackDefined)},
    };
    // The class name is given once here, which is why the rows carry bare method names.
    RegisterBindings("OrvexEngine.Application", entries);
}

// There are no reports in this player, so the list has length zero. Scripts can loop over it
// without a null check.
MonoArray* GetReports()
{
    return Scripting::NewArray(Scripting::FindCorlibClass("String", "System"), 0);
}

// The report id is ignored. The time is still written, so the managed caller's out value is
// defined although the returned text is null.
MonoString* GetReportData(MonoString*, double* time)
{
    if (time != nullptr)
        *time = 0.0;
    return nullptr;
}

void RegisterCrashReportBindings()
{
    const BindingEntry entries[] = {
        {"GetReports", BindingFunction(&GetReports)},
        {"GetReportData", BindingFunction(&GetReportData)},
    };
    RegisterBindings("OrvexEngine.CrashReport", entries);
}

// Every method of the list on `target` with `arguments`; a null target or
// handle does nothing.
void InvokeCallbacks(MonoObject* target, intptr_t handle, MonoArray* arguments)
{
    if (target == nullptr)
        return;
    // Mono's handles are 32-bit numbers, while the managed side passes them as a pointer-sized
    // value, hence the narrowing. A handle whose object is gone yields null, which the next test
    // catches.
    MonoArray* methods = reinterpret_cast<MonoArray*>(g_MonoFunctions.mono_gchandle_get_target(uint32_t(handle)));
    if (methods == nullptr)
        return;
    // The length is read once, before any listener runs.
    const uintptr_t count = Scripting::GetArrayLength(methods);
    for (uintptr_t i = 0; i < count; ++i)
    {
        // The element call gives the address of slot i, not its content, so it is read through
        // once more. With 8-byte pointers slot 2 lies 16 bytes into the data.
        void* method = *reinterpret_cast<void**>(Scripting::GetArrayElementPtr(methods, i, int(sizeof(void*))));
        // An empty slot is skipped and the listeners after it still run.
        if (method == nullptr)
            continue;
        // Declared inside the loop so that each listener starts with no exception; otherwise one
        // failure would be logged again for those that follow.
        MonoObject* exception = nullptr;
        // Passing the address makes Mono hand a thrown exception back here instead of letting it
        // unwind through native code. All listeners receive the same argument array, so its length
        // and types must suit every method in the list.
        g_MonoFunctions.mono_runtime_invoke_array(static_cast<MonoMethod*>(method), target, arguments, &exception);
        if (exception != nullptr)
            Scripting::LogException(exception, 0, "Error Invoking OrvexEvent\n");
    }
}

void RegisterWeakListenerBindings()
{
    const BindingEntry entries[] = {
        {"InvokeCallbacks", BindingFunction(&InvokeCallbacks)},
    };
    RegisterBindings("OrvexEngine.WeakListenerBindings", entries);
}

// Constructing these objects is what enters the register functions; nothing else in the file calls
// them. The first two share one group and are told apart by their names, while the crash reports
// have a group to themselves.
const CoreInternalCallRegistration s_Application(kCallsApplication, RegisterApplicationBindings, "Application");
const CoreInternalCallRegistration s_WeakListeners(kCallsApplication, RegisterWeakListenerBindings,
                                                   "WeakListenerBindings");
const CoreInternalCallRegistration s_CrashReport(kCallsCrashReport, RegisterCrashReportBindings);
} // namespace
