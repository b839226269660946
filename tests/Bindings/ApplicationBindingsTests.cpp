// Application, Time, CrashReport and script logging through the engine
// assembly's own methods, over the behaviour fixture's object world (a time
// manager, a script manager, the game object "Holder").

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Windows/SystemInfo.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/AsyncOperation.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/Player/Screenshots.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/Store/Loading/PreloadManager.h"
#include "Support/Scratch.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

using namespace ScriptBehaviourSupport;

namespace
{
// Runs the engine assembly's static methods by name and compares their results with the native
// state behind them, such as the time manager, the log pipeline and the settings records. Engine
// and Probe find a class and hand it to Invoke; Get and Set are short forms of Engine for
// properties. An exception that a test did not ask for becomes a test failure inside Invoke. Much
// of the state is global to the process, so many tests put back what they changed before they end.
MonoImage* ProbeImage()
{
    static MonoImage* image = MonoTestSupport::EngineImage() != nullptr
                                  ? MonoTestSupport::OpenImage(ORVEX_APPLICATION_FIXTURE_ASSEMBLY)
                                  : nullptr;
    return image;
}

// Runs a static method of `klass`; the exception's class name and message
// come back in `raised` when one escapes.
MonoObject* Invoke(MonoClass* klass, const char* method, std::vector<void*> arguments, std::string* raised)
{
    // A class that was not found comes in as null and leads to the same expectation as a missing
    // method, so neither reaches the runtime call.
    MonoMethod* found =
        klass != nullptr
            ? g_MonoFunctions.mono_class_get_method_from_name(klass, method, static_cast<int>(arguments.size()))
            : nullptr;
    EXPECT_NE(found, nullptr) << method;
    if (found == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    MonoObject* result =
        g_MonoFunctions.mono_runtime_invoke(found, nullptr, arguments.empty() ? nullptr : arguments.data(), &exception);
    if (exception != nullptr)
    {
        MonoClass* exceptionClass = g_MonoFunctions.mono_object_get_class(exception);
        const std::string text = std::string(g_MonoFunctions.mono_class_get_name(exceptionClass));
        // `raised` is written only when something escapes and keeps its old value otherwise.
        // Without it the exception is reported as a failure naming the method. The null returned
        // after either makes a following Unbox fail as well.
        if (raised != nullptr)
            *raised = text;
        else
            ADD_FAILURE() << method << " raised " << text;
        return nullptr;
    }
    return result;
}

// A static method of the engine class OrvexEngine.<className>.
MonoObject* Engine(const char* className, const char* method, std::vector<void*> arguments = {},
                   std::string* raised = nullptr)
{
    MonoClass* klass = g_MonoFunctions.mono_class_from_name(MonoTestSupport::EngineImage(), "OrvexEngine", className);
    EXPECT_NE(klass, nullptr) << className;
    return Invoke(klass, method, std::move(arguments), raised);
}

// Runs a static method of the fixture assembly's LogProbe class. It passes no `raised`, so an
// exception that escapes a probe fails the test.
MonoObject* Probe(const char* method, std::vector<void*> arguments = {})
{
    MonoClass* klass = ProbeImage() != nullptr
                           ? g_MonoFunctions.mono_class_from_name(ProbeImage(), "OrvexBindingsFixture", "LogProbe")
                           : nullptr;
    return Invoke(klass, method, std::move(arguments), nullptr);
}

// A null box is a test failure and gives a zero value, so a failed call does not crash the tests
// after it.
template<class T>
T Unbox(MonoObject* boxed)
{
    EXPECT_NE(boxed, nullptr);
    return boxed != nullptr ? *static_cast<T*>(g_MonoFunctions.mono_object_unbox(boxed)) : T{};
}

// `property` is the accessor's method name with its prefix, such as "get_time", because a managed
// property is called through its methods. T has to match the property's type.
template<class T>
T Get(const char* className, const char* property)
{
    return Unbox<T>(Engine(className, property));
}

// `value` is a copy whose address stays valid for the whole call. The runtime reads it with the
// managed parameter's type, so T has to have that type's size; tests name it where a literal would
// leave it open, as in Set<int32_t>.
template<class T>
void Set(const char* className, const char* property, T value)
{
    Engine(className, property, {&value});
}

// The entries the log pipeline writes while an instance lives.
struct EntryCapture
{
    struct Entry
    {
        std::string message;
        std::string file;
        uint32_t mode;
        int32_t instanceID;
    };

    // The list is shared by all instances, so it is emptied first; otherwise entries of an earlier
    // capture would count in this one. The listener in place before is kept for the destructor to
    // put back.
    EntryCapture() { Entries().clear(), m_Previous = SetLogEntryListener(&Listen); }
    ~EntryCapture() { SetLogEntryListener(m_Previous); }

    // The listener is a plain function without an instance to write to, so the entries live in a
    // static list.
    static std::vector<Entry>& Entries()
    {
        static std::vector<Entry> entries;
        return entries;
    }
    static void Listen(const LogEntry& entry)
    {
        // The message and the file name are stored as strings of the list's own, so tests can read
        // them after the logging call has returned.
        Entries().push_back({entry.message, entry.file, entry.mode, entry.instanceID});
    }

    LogEntryListener m_Previous;
};

class ApplicationBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // A fatal failure in the base SetUp does not stop this one by itself, so it is checked
        // here.
        if (HasFatalFailure())
            return;
        ASSERT_NE(ProbeImage(), nullptr);
    }

    MonoObject* HolderWrapper() { return Scripting::ScriptingWrapperFor(m_Holder); }
};

TEST_F(ApplicationBindingsTest, TimeSettersKeepTheManagersRulesAndGettersNarrowItsDoubles)
{
    TimeManager& time = GetTimeManager();
    {
        // Both ends of the range are accepted, 0 and 100. The values just outside, -0.001 and
        // 100.5, leave the old scale in place and log one message each.
        const struct
        {
            float scale;
            bool accepted;
        } cases[] = {{100.0f, true}, {100.5f, false}, {-0.001f, false}, {0.0f, true}};
        for (const auto& testCase : cases)
        {
            // No case asks for 0.5, so reading it back proves that the refused value was not
            // stored.
            time.SetTimeScale(0.5f);
            LogCapture log;
            Set("Time", "set_timeScale", testCase.scale);
            EXPECT_EQ(Get<float>("Time", "get_timeScale"), testCase.accepted ? testCase.scale : 0.5f) << testCase.scale;
            EXPECT_EQ(log.Count("Time.timeScale is out of range. Needs to be between 0 and 100."),
                      testCase.accepted ? 0 : 1)
                << testCase.scale;
        }
        time.SetTimeScale(1.0f);
    }
    {
        // A step of 0 is stored as 0.0001 and leaves the maximum alone. A step of 11 is cut to 10
        // and lifts the maximum from 0.3333333 to 10. A step of 0.02 is stored as it is but lifts
        // a maximum of 0.01 to 0.02: the maximum may not be below the fixed step.
        const struct
        {
            float step;
            float maximumBefore;
            float storedStep;
            float maximumAfter;
        } cases[] = {
            {0.0f, 0.3333333f, 0.0001f, 0.3333333f}, {11.0f, 0.3333333f, 10.0f, 10.0f}, {0.02f, 0.01f, 0.02f, 0.02f}};
        for (const auto& testCase : cases)
        {
            // The small step has to come first. SetMaximumDeltaTime raises a value below the
            // current fixed step, so with a step of 10 left by the case before, the starting
            // maximum of 0.01 could not be stored.
            time.SetFixedDeltaTime(0.0001f);
            time.SetMaximumDeltaTime(testCase.maximumBefore);
            Set("Time", "set_fixedDeltaTime", testCase.step);
            EXPECT_FLOAT_EQ(Get<float>("Time", "get_fixedDeltaTime"), testCase.storedStep) << testCase.step;
            EXPECT_FLOAT_EQ(Get<float>("Time", "get_maximumDeltaTime"), testCase.maximumAfter) << testCase.step;
        }
    }
    time.SetFixedDeltaTime(0.02f);
    // The same floor seen from the other setters: 0.001 is below the fixed step of 0.02, so both
    // maxima become 0.02.
    for (const char* setter : {"set_maximumDeltaTime", "set_maximumParticleDeltaTime"})
        Set("Time", setter, 0.001f);
    EXPECT_FLOAT_EQ(Get<float>("Time", "get_maximumDeltaTime"), 0.02f);
    EXPECT_FLOAT_EQ(Get<float>("Time", "get_maximumParticleDeltaTime"), 0.02f);
    time.SetMaximumDeltaTime(0.3333333f);

    // A negative rate is neither clamped nor refused. It is set back to 0 below, before the clock
    // is tested.
    Set<int32_t>("Time", "set_captureFramerate", -7);
    EXPECT_EQ(Get<int32_t>("Time", "get_captureFramerate"), -7);
    time.SetCaptureFrameRate(0);

    // A float cannot hold this value. Above 16777216 neighbouring floats are 2 apart, so
    // 16777217.25 becomes 16777218. The getters have to narrow in the same way, and the comparison
    // can therefore be exact.
    const double now = 16777217.25;
    time.SetTime(now, now, now, 41);
    EXPECT_EQ(Get<float>("Time", "get_time"), static_cast<float>(now));
    EXPECT_EQ(Get<float>("Time", "get_fixedTime"), static_cast<float>(now));
    EXPECT_EQ(Get<int32_t>("Time", "get_frameCount"), 41);
    EXPECT_EQ(Get<float>("Time", "get_deltaTime"), time.GetDeltaTime());
}

TEST_F(ApplicationBindingsTest, ScriptLogTypesMapToLogModesWithTheScriptingBitAndTheContext)
{
    // The types 0 to 4 each have a mode of their own. Numbers outside them, here 7 and -1, are
    // logged as asserts and not dropped.
    const struct
    {
        int32_t type;
        uint32_t mode;
    } cases[] = {
        {0, kLogModeError},
        {1, kLogModeAssert},
        {2, kLogModeWarning},
        {3, kLogModeLog},
        {4, kLogModeScriptingException},
        {7, kLogModeAssert},
        {-1, kLogModeAssert},
    };
    const int32_t holder = m_Holder->GetInstanceID();
    for (const auto& testCase : cases)
    {
        // Invoke takes pointers to non-const data, so the constant table entry is copied to a
        // variable first.
        int32_t type = testCase.type;
        EntryCapture entries;
        LogCapture log;
        Engine("DebugLogHandler", "Internal_Log", {&type, String("scripted"), HolderWrapper()});
        // Fatal on a mismatch, because the first entry is read right after.
        ASSERT_EQ(EntryCapture::Entries().size(), 1u) << testCase.type;
        const EntryCapture::Entry& entry = EntryCapture::Entries()[0];
        EXPECT_EQ(entry.message, "scripted");
        EXPECT_EQ(entry.mode, testCase.mode | kLogModeFromScripting) << testCase.type;
        EXPECT_EQ(entry.instanceID, holder);
        // The file of the entry is the native source that wrote it, even though a script asked for
        // the log.
        EXPECT_NE(entry.file.find("DebugBindings.cpp"), std::string::npos) << entry.file;
    }

    // From a managed thread the context is never read: no instance id.
    EntryCapture entries;
    LogCapture log;
    // The entries are counted right after this call, so the probe must not return before its
    // thread has logged. The holder is passed here too, yet the entry must carry the id 0.
    Probe("WarnFromThread", {String("from a thread"), HolderWrapper()});
    ASSERT_EQ(EntryCapture::Entries().size(), 1u);
    EXPECT_EQ(EntryCapture::Entries()[0].mode, kLogModeWarning | kLogModeFromScripting);
    EXPECT_EQ(EntryCapture::Entries()[0].instanceID, 0);
}

TEST_F(ApplicationBindingsTest, DebugLogsAHugeTextWholeAndLogsExceptionsAsExceptions)
{
    // 4 << 20 is 4194304 characters, meant to be longer than a buffer of fixed size would hold.
    const std::string huge(4 << 20, 'x');
    {
        EntryCapture entries;
        LogCapture log;
        testing::internal::CaptureStdout();
        Engine("Debug", "Log", {String(huge.c_str())});
        // Position 0 means that the output starts with the text and contains all of it; a cut or
        // split text would not be found.
        EXPECT_EQ(testing::internal::GetCapturedStdout().find(huge), 0u) << "printed whole";
        ASSERT_EQ(EntryCapture::Entries().size(), 1u);
        // Only the lengths are compared, so a failure prints two numbers and not the text.
        EXPECT_EQ(EntryCapture::Entries()[0].message.size(), huge.size());
    }
    // The exception object is created natively and never thrown; LogException takes it as an
    // ordinary argument.
    MonoObject* exception = reinterpret_cast<MonoObject*>(g_MonoFunctions.mono_get_exception_argument_null("key"));
    LogCapture log;
    Engine("Debug", "LogException", {exception});
    ASSERT_EQ(log.Logs().size(), 1u);
    EXPECT_EQ(log.Logs()[0].type, kLogTypeException);
    EXPECT_NE(log.Logs()[0].text.find("ArgumentNullException"), std::string::npos) << log.Logs()[0].text;
}

TEST_F(ApplicationBindingsTest, TheLogWriterDropsALoneCarriageReturnAndJoinsLineEnds)
{
    // A text that is just "\r" prints nothing, and "\r\n" inside a text becomes "\n". Two returns
    // in a row are printed unchanged, so the first rule looks at the whole text and does not strip
    // each return.
    const struct
    {
        const char* text;
        const char* printed;
    } cases[] = {{"\r", ""}, {"a\r\nb", "a\nb"}, {"line\n", "line\n"}, {"\r\r", "\r\r"}};
    MonoClass* writer =
        g_MonoFunctions.mono_class_from_name(MonoTestSupport::EngineImage(), "OrvexEngine", "OrvexLogWriter");
    for (const auto& testCase : cases)
    {
        testing::internal::CaptureStdout();
        Invoke(writer, "WriteStringToOrvexLog", {String(testCase.text)}, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), testCase.printed);
    }
    testing::internal::CaptureStdout();
    // The braces make a list with one null element, not an empty list, so the method is still
    // found by its one parameter and receives a null string.
    Invoke(writer, "WriteStringToOrvexLog", {nullptr}, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ApplicationBindingsTest, TheLogCallbackIsRegisteredOnceAndHearsEachLogOnce)
{
    auto& list = GetGlobalCallbacks().logMessageReceived;
    // The list may already hold other callbacks, so the checks compare with this count and not
    // with fixed numbers.
    const uint32_t before = list.GetCount();
    Probe("Listen");
    EXPECT_EQ(list.GetCount(), before + 1) << "two callbacks, one forwarder";
    // Empties what the probe has gathered so far, so that the next answer covers only the log
    // below. Drain resets its counts, as the later answers of "0 0 " show.
    Text(Probe("Drain"));
    {
        LogCapture log;
        Engine("Debug", "LogWarning", {String("heard")});
    }
    EXPECT_EQ(Text(Probe("Drain")), "1 1 Warning:heard");

    // Off the main thread the scripts' callback is not called.
    {
        LogCapture log;
        Probe("WarnFromThread", {String("threaded"), nullptr});
    }
    EXPECT_EQ(Text(Probe("Drain")), "0 0 ");

    // Before the script manager exists, no managed code is reached.
    SetManagerInContext(kMonoManagerSlot, nullptr);
    {
        LogCapture log;
        ORVEX_LOG("native before the script manager");
    }
    // The manager goes back into its slot before the next managed call. Drain then shows that the
    // native log in between reached no callback.
    SetManagerInContext(kMonoManagerSlot, m_ScriptManager);
    EXPECT_EQ(Text(Probe("Drain")), "0 0 ");

    // Removing the scripts' callbacks takes the forwarder off the native list as well, which
    // brings the count back to where it began.
    Probe("StopListening");
    EXPECT_EQ(list.GetCount(), before);
}

TEST_F(ApplicationBindingsTest, QuitSetsTheQuitFlagsAndCancelQuitClearsThem)
{
    // Quit raises a request and returns; it does not end the process. The request is global, so
    // CancelQuit also leaves the state as later tests need it.
    Engine("Application", "Quit");
    EXPECT_TRUE(IsApplicationQuitRequested());
    Engine("Application", "CancelQuit");
    EXPECT_FALSE(IsApplicationQuitRequested());
}

TEST_F(ApplicationBindingsTest, CommandLineQueriesIgnoreCaseAndALastOptionHasNoValue)
{
    // The first entry is the program's name. "-screen-quality" stands last on purpose for the
    // check of an option that nothing follows.
    const char* const argv[] = {"Sample", "-BatchMode", "-logfile", "log.txt", "-screen-quality"};
    ParseCommonCommandLineOptions(5, argv);
    // Queries leave out the dash and may differ in case: "batchmode" finds "-BatchMode", and
    // "LOGFILE" finds "-logfile".
    EXPECT_TRUE(Unbox<bool>(Engine("Application", "HasARGV", {String("batchmode")})));
    EXPECT_FALSE(Unbox<bool>(Engine("Application", "HasARGV", {String("nographics")})));
    EXPECT_EQ(Text(Engine("Application", "GetValueForARGV", {String("LOGFILE")})), "log.txt");
    // The option is present but has no entry after it, so its value is an empty string.
    EXPECT_EQ(Text(Engine("Application", "GetValueForARGV", {String("screen-quality")})), "");
    EXPECT_TRUE(Get<bool>("Application", "get_isBatchMode"));
    EXPECT_FALSE(Get<bool>("Application", "get_isHumanControllingUs"));
    // The parsed options are global. Parsing an empty command line clears them, or batch mode
    // would stay on for the tests that follow.
    ParseCommonCommandLineOptions(0, nullptr);
    EXPECT_FALSE(Get<bool>("Application", "get_isBatchMode"));
}

TEST_F(ApplicationBindingsTest, ScreenshotRequestsClampTheFactorAndWriteNothing)
{
    const std::string folder = testsupport::MakeScratchFolder("screenshot-binding");
    const std::string path = folder + "/shot.png";
    // The factor is held between 0 and 16: 40 becomes 16, -3 becomes 0, and 2 passes unchanged.
    const struct
    {
        int32_t asked;
        int32_t pending;
    } cases[] = {{40, 16}, {-3, 0}, {2, 2}};
    for (const auto& testCase : cases)
    {
        int32_t factor = testCase.asked;
        Engine("Application", "CaptureScreenshot", {String(path.c_str()), &factor});
        EXPECT_TRUE(IsScreenshotPending());
        // Each request replaces the pending one, so the factor read here belongs to the latest
        // call.
        EXPECT_EQ(GetPendingScreenshotSuperSize(), testCase.pending) << testCase.asked;
    }
    // access returns 0 for a file that exists. The call only records a request, so no file may be
    // there yet.
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "written at once";
    testsupport::RemoveTree(folder);
}

TEST_F(ApplicationBindingsTest, SceneListQueriesAndFixedAnswers)
{
    BuildSettings* settings = static_cast<BuildSettings*>(
        Object::Produce(&BuildSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    const CoreString scenes[] = {CoreString("Assets/Scenes/Main.unity")};
    settings->SetScenes(scenes, 1);
    // With one scene in the list, 0 is the only valid index.
    SetManagerInContext(kBuildSettingsSlot, settings);
    // Index 1 is one past the end and -1 lies before the start; both answer progress 0 and cannot
    // be loaded.
    const struct
    {
        int32_t index;
        float progress;
    } cases[] = {{0, 1.0f}, {1, 0.0f}, {-1, 0.0f}};
    for (const auto& testCase : cases)
    {
        int32_t index = testCase.index;
        EXPECT_EQ(Unbox<float>(Engine("Application", "GetStreamProgressForLevel", {&index})), testCase.progress);
        EXPECT_EQ(Unbox<bool>(Engine("Application", "CanStreamedLevelBeLoaded", {&index})), testCase.progress == 1.0f);
    }
    // A scene is found by its bare file name as well as by its full path with the extension.
    for (const char* name : {"Main", "Assets/Scenes/Main.unity"})
        EXPECT_TRUE(Unbox<bool>(Engine("Application", "CanStreamedLevelBeLoadedByName", {String(name)}))) << name;
    EXPECT_FALSE(Unbox<bool>(Engine("Application", "CanStreamedLevelBeLoadedByName", {String("Other")})));
    // By name, streaming is complete for a scene it can load and has not
    // begun for any other name.
    const struct
    {
        const char* name;
        float progress;
    } names[] = {{"Main", 1.0f}, {"Assets/Scenes/Main.unity", 1.0f}, {"Other", 0.0f}, {"", 0.0f}};
    for (const auto& testCase : names)
        EXPECT_EQ(Unbox<float>(Engine("Application", "GetStreamProgressForLevelByName", {String(testCase.name)})),
                  testCase.progress)
            << testCase.name;
    EXPECT_EQ(Text(Engine("Application", "get_buildGUID")), "00000000000000000000000000000000");
    MonoArray* tags = reinterpret_cast<MonoArray*>(Engine("Application", "GetBuildTags"));
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(Scripting::GetArrayLength(tags), 0u);
    // The slot is emptied before the object is freed, so the context never holds a pointer to
    // freed settings.
    SetManagerInContext(kBuildSettingsSlot, nullptr);
    DestroyAndFreeObject(settings);

    EXPECT_EQ(Get<int32_t>("Application", "get_platform"), 2);
    EXPECT_EQ(Get<int32_t>("Application", "get_internetReachability"), 2);
    EXPECT_TRUE(Get<bool>("Application", "get_isPlaying"));
    EXPECT_EQ(Text(Engine("Application", "get_identifier")), "");
    EXPECT_EQ(Text(Engine("Application", "get_orvexVersion")), kSerializedFilePlayerVersion);
    EXPECT_EQ(Text(Engine("Application", "get_productName")), "") << "no player settings";
    EXPECT_EQ(Get<int32_t>("Application", "get_systemLanguage"), GetSystemLanguage());

    Set<int32_t>("Application", "set_targetFrameRate", 30);
    EXPECT_EQ(GetTargetFrameRate(), 30);
    // The target frame rate is global; -1 is set again so that 30 does not reach other tests.
    SetTargetFrameRate(-1);
    int32_t warningType = kLogTypeWarning;
    int32_t full = 2;
    // The setting for warnings is process-wide, so the value found is kept and put back after the
    // check.
    const int32_t kept = Unbox<int32_t>(Engine("Application", "GetStackTraceLogType", {&warningType}));
    Engine("Application", "SetStackTraceLogType", {&warningType, &full});
    EXPECT_EQ(GetStackTraceLogType(kLogTypeWarning), kStackTraceLogFull);
    SetStackTraceLogType(kLogTypeWarning, static_cast<StackTraceLogType>(kept));

    MonoArray* reports = reinterpret_cast<MonoArray*>(Engine("CrashReport", "GetReports"));
    ASSERT_NE(reports, nullptr);
    EXPECT_EQ(Scripting::GetArrayLength(reports), 0u);
    // Starts at 5 so that the check below can tell a time written as 0 from one left untouched.
    double time = 5.0;
    EXPECT_EQ(Engine("CrashReport", "GetReportData", {String("any"), &time}), nullptr);
    EXPECT_EQ(time, 0.0);
}

TEST_F(ApplicationBindingsTest, IdentityFoldersAndSwitchesReadTheirRecords)
{
    const std::string folder = testsupport::MakeScratchFolder("application-folders");
    // These folders are the roots from which the path getters build their answers. They are global
    // and are set back to empty at the end, before the scratch folder is removed.
    SetDataPath(CoreString((folder + "/Game_Data").c_str()));
    SetLocalLowAppDataFolder(CoreString((folder + "/low").c_str()));
    SetSystemTempFolder(CoreString((folder + "/temp").c_str()));
    // The folder code gets the names here, and the settings record gets its own copies below.
    SetCompanyAndProductName("Studio", "Game");
    PlayerSettings* settings = static_cast<PlayerSettings*>(
        Object::Produce(&PlayerSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    settings->companyName = "Studio";
    settings->productName = "Game";
    settings->srcValue = "src.unity3d";
    settings->absoluteURL = "https://example.invalid/game";
    settings->cloudProjectId = "cloud-1";
    settings->submitAnalytics = true;
    settings->runInBackground = false;
    SetManagerInContext(kPlayerSettingsSlot, settings);

    // The expected paths are composed from the roots: the streaming assets lie under the data
    // folder, and the persistent and temporary paths add company and product, as in
    // low/Studio/Game and temp/Studio/Game.
    const struct
    {
        const char* getter;
        std::string value;
    } texts[] = {
        {"get_dataPath", folder + "/Game_Data"},
        {"get_streamingAssetsPath", folder + "/Game_Data/StreamingAssets"},
        {"get_persistentDataPath", folder + "/low/Studio/Game"},
        {"get_temporaryCachePath", folder + "/temp/Studio/Game"},
        {"get_productName", "Game"},
        {"get_companyName", "Studio"},
        {"get_srcValue", "src.unity3d"},
        {"get_absoluteURL", "https://example.invalid/game"},
        {"get_cloudProjectId", "cloud-1"},
        // The version is the loaded settings' (their core view), not these.
        {"get_version", ""},
        {"get_installerName", ""},
        {"get_webSecurityHostUrl", ""},
    };
    for (const auto& text : texts)
        EXPECT_EQ(Text(Engine("Application", text.getter)), text.value) << text.getter;
    EXPECT_TRUE(Get<bool>("Application", "get_submitAnalytics"));
    EXPECT_FALSE(Get<bool>("Application", "get_runInBackground"));
    Set<bool>("Application", "set_runInBackground", true);
    // The setter has to write to the native record itself; the getter alone could not tell that
    // from a value kept elsewhere.
    EXPECT_TRUE(settings->runInBackground);
    EXPECT_TRUE(Get<bool>("Application", "get_runInBackground"));
    EXPECT_FALSE(Get<bool>("Application", "get_isLoadingLevel"));
    EXPECT_FALSE(Get<bool>("Application", "get_isTestRun"));
    EXPECT_EQ(Get<int32_t>("Application", "get_installMode"), 0);
    EXPECT_EQ(Get<int32_t>("Application", "get_sandboxType"), 0);
    EXPECT_FALSE(Unbox<bool>(Engine("Application", "RequestAdvertisingIdentifierAsync", {nullptr})));

    // The preload manager is not made by this test, so its priority is read first and put back
    // after the check.
    const int32_t priority = Get<int32_t>("Application", "get_backgroundLoadingPriority");
    Set<int32_t>("Application", "set_backgroundLoadingPriority", 4);
    EXPECT_EQ(GetPreloadManager().GetThreadPriority(), 4);
    Set<int32_t>("Application", "set_backgroundLoadingPriority", priority);
    // This property names no log type. It stands for the setting of kLogTypeLog, as the native
    // read below shows, and that entry is restored from `kind`.
    const int32_t kind = Get<int32_t>("Application", "get_stackTraceLogType");
    Set<int32_t>("Application", "set_stackTraceLogType", 0);
    EXPECT_EQ(GetStackTraceLogType(kLogTypeLog), kStackTraceLogNone);
    SetStackTraceLogType(kLogTypeLog, static_cast<StackTraceLogType>(kind));

    // The context lets go of the settings before they are freed; the slot would otherwise point to
    // freed memory.
    SetManagerInContext(kPlayerSettingsSlot, nullptr);
    DestroyAndFreeObject(settings);
    SetCompanyAndProductName(CoreString(), CoreString());
    SetSystemTempFolder(CoreString());
    SetLocalLowAppDataFolder(CoreString());
    SetDataPath(CoreString());
    testsupport::RemoveTree(folder);
}

TEST_F(ApplicationBindingsTest, TheClockReadsEveryTimeOfTheManager)
{
    TimeManager& time = GetTimeManager();
    // The expected values are read when the table is built, and the test does not advance the
    // manager's clock before the getters run, so exact comparison holds.
    const struct
    {
        const char* getter;
        float value;
    } cases[] = {
        {"get_timeSinceLevelLoad", static_cast<float>(time.GetTimeSinceLevelLoad())},
        {"get_unscaledTime", static_cast<float>(time.GetUnscaledTime())},
        {"get_unscaledDeltaTime", static_cast<float>(time.GetUnscaledDeltaTime())},
        {"get_smoothDeltaTime", time.GetSmoothDeltaTime()},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(Get<float>("Time", testCase.getter), testCase.value) << testCase.getter;
    EXPECT_EQ(Get<int32_t>("Time", "get_renderedFrameCount"), time.GetRenderedFrameCount());
    // Real time goes on between two calls, so only the order can be checked. Equal values are
    // allowed, since both reads may round to the same float.
    const float before = Get<float>("Time", "get_realtimeSinceStartup");
    EXPECT_GE(Get<float>("Time", "get_realtimeSinceStartup"), before);
}

TEST_F(ApplicationBindingsTest, FormattedLogsAndTheirContexts)
{
    EntryCapture entries;
    LogCapture log;
    // The format call takes its values as a managed object array, here with one element for the
    // placeholder {0}.
    MonoArray* arguments = Scripting::NewArray(Scripting::FindCorlibClass("Object", "System"), 1);
    // A managed string is an object, so the cast changes only the pointer's type.
    Scripting::SetArrayElementObject(arguments, 0, reinterpret_cast<MonoObject*>(String("two")));
    Engine("Debug", "LogFormat", {String("one {0}"), arguments});
    Engine("Debug", "LogError", {String("failed"), HolderWrapper()});
    ASSERT_EQ(EntryCapture::Entries().size(), 2u);
    EXPECT_EQ(EntryCapture::Entries()[0].message, "one two");
    // LogFormat is called without a context, which gives the id 0. LogError below it passes the
    // holder and has to carry the holder's id.
    EXPECT_EQ(EntryCapture::Entries()[0].instanceID, 0);
    EXPECT_EQ(EntryCapture::Entries()[1].mode, kLogModeError | kLogModeFromScripting);
    EXPECT_EQ(EntryCapture::Entries()[1].instanceID, m_Holder->GetInstanceID());
}

TEST_F(ApplicationBindingsTest, CallsThatOnlyLogOrDoNothing)
{
    // In this mode ForceCrash writes its line and returns, so the test can call it like the
    // others.
    int32_t fatalErrorMode = 1;
    // A null `logged` means that the call must write nothing at all; otherwise the line has to
    // appear exactly once.
    const struct
    {
        const char* method;
        std::vector<void*> arguments;
        const char* logged;
    } cases[] = {
        {"Unload", {}, "Application.Unload is only supported on iOS, Android and Windows Store apps."},
        {"Internal_ExternalCall", {String("alert('hi')")}, "External Call: alert('hi')"},
        {"DontDestroyOnLoad", {nullptr}, nullptr},
        {"ForceCrash", {&fatalErrorMode}, "Intentionally caused fatal error"},
    };
    for (const auto& testCase : cases)
    {
        // A new capture for each case, so that lines from the case before are not counted.
        LogCapture log;
        Engine("Application", testCase.method, testCase.arguments);
        if (testCase.logged == nullptr)
            EXPECT_TRUE(log.Get().empty()) << testCase.method;
        else
            EXPECT_EQ(log.Count(testCase.logged), 1) << testCase.method;
    }
    LogCapture log;
    // This mode does nothing: no line is logged and the process goes on.
    int32_t mode = 5;
    Engine("Application", "ForceCrash", {&mode});
    EXPECT_TRUE(log.Get().empty());
    EXPECT_FALSE(Get<bool>("Debug", "get_developerConsoleVisible")) << "no GUI module";
    // Asking for the console has no effect here, as the last check still reads false.
    Set<bool>("Debug", "set_developerConsoleVisible", true);
    Engine("Debug", "ClearDeveloperConsole");
    Engine("Debug", "OpenConsoleFile") /* no log file: nothing to open */;
    EXPECT_FALSE(Get<bool>("Debug", "get_developerConsoleVisible"));
}

TEST_F(ApplicationBindingsTest, UserAuthorizationIsAnOperationDoneAtOnceThatItsWrapperGivesBack)
{
    int32_t mode = 1;
    MonoObject* operation = Engine("Application", "RequestUserAuthorization", {&mode});
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(g_MonoFunctions.mono_object_get_class(operation), GetCoreScriptingClasses().asyncOperation);
    // `native` is only good until the wrapper is released below, because the wrapper holds the one
    // reference.
    AsyncOperation* native = static_cast<AsyncOperation*>(Scripting::GetCachedNativePointer(operation));
    ASSERT_NE(native, nullptr);
    EXPECT_TRUE(native->IsDone());
    // Being done does not depend on progress: the operation is finished while its progress still
    // reads 0.
    EXPECT_EQ(native->GetProgress(), 0.0f);
    EXPECT_EQ(native->GetPriority(), 0);
    EXPECT_TRUE(native->GetAllowSceneActivation());
    // The wrapper's release gives the one reference back; a second finds none.
    for (int i = 0; i < 2; ++i)
        CallOn(operation, "InternalDestroy");
    // The release clears the wrapper's native pointer, which is why the second call has nothing
    // left to give back.
    EXPECT_EQ(Scripting::GetCachedNativePointer(operation), nullptr);
}

TEST_F(ApplicationBindingsTest, DontDestroyOnLoadKeepsTheObjectThroughBothClasses)
{
    // Both managed classes offer the call, and both have to end in the scene manager's one list of
    // kept objects.
    for (const char* className : {"Application", "Object"})
    {
        GameObject* kept = NewGameObject(className);
        Engine(className, "DontDestroyOnLoad", {Scripting::ScriptingWrapperFor(kept)});
        // The list holds instance ids, not pointers. Only membership is checked, as the second
        // pass may still find the first object's id in it.
        const dynamic_array<int32_t>& ids = GetSceneManager().GetKeptObjects();
        EXPECT_NE(std::find(ids.begin(), ids.end(), kept->GetInstanceID()), ids.end()) << className;
    }
}
} // namespace
