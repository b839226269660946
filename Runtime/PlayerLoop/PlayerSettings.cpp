/*
 * Gives the player options their defaults, repairs loaded values and publishes some of them to the
 * core. The constructor runs Reset; after a load, CheckConsistency corrects ranges and
 * AwakeAfterLoad fills m_CoreView and registers it. The registration is shared by the whole
 * process, so the instance that awoke last holds it, and the destructor withdraws it only if it is
 * still its own.
 */
#include "Runtime/PlayerLoop/PlayerSettings.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

#include <cmath>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"

namespace
{
const char kClassName[] = "PlayerSettings";
// Wide enough that 4:3 (1.333) and 5:4 (1.25) overlap: an aspect of 1.29 lies within 0.05 of both.
const float kAspectTolerance = 0.05f;
// Indexed by the AspectRatios enum, so the order must follow it. Slot 0 is a filler for kOthers,
// which has no ratio of its own.
const float kAspectRatioValues[AspectRatios::kCount] = {0.0f, 4.0f / 3.0f, 5.0f / 4.0f, 1.6f, 16.0f / 9.0f};

int ActiveColorSpace()
{
    // Looks the manager up on every call instead of holding an instance, so it can answer -1 when
    // there is none.
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr ? settings->m_ActiveColorSpace : -1;
}
} // namespace

PlayerSettings::PlayerSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), companyName(label), productName(label), m_SplashScreen(label),
      m_StackTraceTypes(label), bundleVersion(label), preloadedAssets(label), cloudProjectId(label), projectName(label),
      organizationId(label), absoluteURL(label), srcValue(label)
{
    // Most plain members have no initialiser in the class, so this call gives them their first
    // values. absoluteURL and srcValue are left as constructed.
    Reset();
}

PlayerSettings::~PlayerSettings()
{
    // A newer instance may have installed its own view since; clearing then would remove hooks
    // that are still in use.
    if (!AreCoreHooksInstalled())
        return;
    // The registered view is a member of this object, so the pointer would dangle once destruction
    // finishes.
    SetPlayerSettingsView(nullptr);
    SetActiveColorSpaceProvider(nullptr);
}

ORVEX_IMPLEMENT_CLASS(PlayerSettings, 129, .initCallback = PlayerSettings::InitializeClass)
IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings)

void PlayerSettings::InitializeClass()
{
    // The former key comes first, the current one second; the second must match the key used in
    // Transfer.
    RegisterSerializedFieldRename(kClassName, "defaultWebScreenWidth", "defaultScreenWidthWeb");
    RegisterSerializedFieldRename(kClassName, "defaultWebScreenHeight", "defaultScreenHeightWeb");
    RegisterSerializedFieldRename(kClassName, "iPhoneBundleVersion", "bundleVersion");
    RegisterSerializedFieldRename(kClassName, "enableHWStatistics", "submitAnalytics");
    RegisterSerializedFieldRename(kClassName, "preloadShaders", "keepLoadedShadersAlive");
    RegisterSerializedFieldRename(kClassName, "Override IPod Music", "muteOtherAudioSources");
    RegisterSerializedFieldRename(kClassName, "singlePassStereoRendering", "m_StereoRenderingPath");
}

void PlayerSettings::Reset()
{
    Super::Reset();
    productGUID = GUID();
    androidProfiler = false;
    defaultScreenOrientation = 4;
    targetDevice = 2;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    companyName.clear();
    productName.clear();
    defaultCursor = PPtr<Object>();
    cursorHotspot = Vector2f(0.0f, 0.0f);
    m_SplashScreen.Reset();
    m_HolographicTrackingLossScreen = PPtr<Object>();
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    m_StereoRenderingPath = 0;
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    m_MobileMTRendering = false;
    // On a fresh object the array is empty, so all six entries become 1.
    ResizeStackTraceTypes();
    iosShowActivityIndicatorOnLoading = -1;
    androidShowActivityIndicatorOnLoading = -1;
    tizenShowActivityIndicatorOnLoading = -1;
    iosAppInBackgroundBehavior = 0;
    displayResolutionDialog = 1;
    iosAllowHTTPDownload = true;
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    use32BitDisplayBuffer = true;
    disableDepthAndStencilBuffers = false;
    defaultIsFullScreen = true;
    defaultIsNativeResolution = true;
    runInBackground = false;
    captureSingleScreen = false;
    muteOtherAudioSources = false;
    prepareIOSForRecording = false;
    submitAnalytics = true;
    usePlayerLog = true;
    bakeCollisionMeshes = false;
    forceSingleInstance = false;
    resizableWindow = false;
    reservedFlag = false;
    gpuSkinning = false;
    graphicsJobs = false;
    xboxPIXTextureCapture = false;
    xboxEnableAvatar = false;
    xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = false;
    xboxEnableFitness = false;
    visibleInBackground = false;
    allowFullscreenSwitch = true;
    graphicsJobMode = 0;
    macFullscreenMode = 2;
    d3d9FullscreenMode = 1;
    d3d11FullscreenMode = 1;
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = false;
    xboxEnableGuest = false;
    xboxEnablePIXSampling = false;
    n3dsDisableStereoscopicView = false;
    n3dsEnableSharedListOpt = true;
    n3dsEnableVSync = false;
    ignoreAlphaClear = false;
    xboxOneResolution = 0;
    xboxOneMonoLoggingLevel = 0;
    xboxOneLoggingLevel = 1;
    videoMemoryForVertexBuffers = 0;
    psp2PowerMode = 0;
    psp2AcquireBGM = true;
    wiiUTVResolution = 0;
    wiiUGamePadMSAA = 1;
    wiiUSupportsNunchuk = false;
    wiiUSupportsClassicController = false;
    wiiUSupportsBalanceBoard = false;
    wiiUSupportsMotionPlus = false;
    wiiUSupportsProController = false;
    wiiUAllowScreenCapture = true;
    wiiUControllerCount = 0;
    // A default-constructed value marks all five entries, including "Others", as supported.
    m_SupportedAspectRatios = AspectRatios();
    bundleVersion = "1.0";
    preloadedAssets.clear();
    metroInputSource = 0;
    m_HolographicPauseOnTrackingLoss = true;
    xboxOneDisableKinectGpuReservation = false;
    xboxOneEnable7thCore = false;
    vrSettings = VRSettings();
    protectGraphicsMemory = false;
    useHDRDisplay = false;
    cloudProjectId.clear();
    projectName.clear();
    organizationId.clear();
    cloudEnabled = false;
    enableNewInputSystem = false;
}

void PlayerSettings::ResizeStackTraceTypes()
{
    // Must be read before the resize, because it marks where the uninitialised entries begin. With
    // 4 stored entries, slots 4 and 5 are set to 1; with 8, the array is cut to six and the loop
    // does nothing.
    const uint32_t kept = m_StackTraceTypes.size();
    m_StackTraceTypes.resize_uninitialized(kStackTraceTypeCount);
    for (uint32_t i = kept; i < kStackTraceTypeCount; ++i)
        m_StackTraceTypes[i] = 1;
}

void PlayerSettings::FixMacFullscreenMode()
{
    // Only 0 is replaced; other values, such as the default 2, pass unchanged.
    if (macFullscreenMode == 0)
        macFullscreenMode = 1;
}

void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // For example, -3 becomes 0 and 7 becomes 1.
    if (m_ActiveColorSpace < 0)
        m_ActiveColorSpace = 0;
    else if (m_ActiveColorSpace > 1)
        m_ActiveColorSpace = 1;
    ResizeStackTraceTypes();
}

void PlayerSettings::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Data that skipped the consistency check still gives six kinds.
    ResizeStackTraceTypes();
    // Fills the view that the next call applies; in the other order the log would get the view's
    // previous contents.
    InstallCoreHooks();
    m_CoreView.ApplyStackTraceLogTypes();
    if (auto applyCursor = GetPlayerLoopEnvironmentHooks().applyDefaultCursor)
    {
        const Object* cursor = defaultCursor;
        applyCursor(cursor, cursorHotspot.x, cursorHotspot.y);
    }
}

void PlayerSettings::InstallCoreHooks()
{
    m_CoreView.usePlayerLog = usePlayerLog;
    // Reads six entries without checking the size, so ResizeStackTraceTypes must have run before.
    for (uint32_t i = 0; i < kStackTraceTypeCount; ++i)
        m_CoreView.stackTraceTypes[i] = m_StackTraceTypes[i];
    m_CoreView.bundleVersion = bundleVersion;
    // Registers an address inside this object, which therefore has to stay in place while
    // installed.
    SetPlayerSettingsView(&m_CoreView);
    SetActiveColorSpaceProvider(&ActiveColorSpace);
    SetCompanyAndProductName(companyName, productName);
}

bool PlayerSettings::AreCoreHooksInstalled() const
{
    // Compares addresses, not contents, so another instance with equal settings does not count.
    // The colour space provider is not checked separately.
    return GetPlayerSettingsView() == &m_CoreView;
}

bool PlayerSettings::IsAspectRatioSupported(int32_t width, int32_t height) const
{
    bool matched = false;
    if (width != 0 && height != 0)
    {
        const float aspect = static_cast<float>(width) / static_cast<float>(height);
        // Starts at 1 to skip the filler in slot 0.
        for (int i = AspectRatios::k4by3; i < AspectRatios::kCount; ++i)
        {
            if (std::fabs(aspect - kAspectRatioValues[i]) >= kAspectTolerance)
                continue;
            // An unsupported match does not end the search, since the next ratio may also fit:
            // 1290x1000 matches 4:3 and 5:4, and is accepted if only 5:4 is supported.
            if (m_SupportedAspectRatios.supported[i])
                return true;
            matched = true;
        }
    }
    // With 16:9 switched off, 1920x1080 is refused even if "Others" is on, whereas 2560x1080
    // (2.37) matches no ratio and gets the "Others" flag.
    return matched ? false : m_SupportedAspectRatios.supported[AspectRatios::kOthers];
}

PlayerSettings* GetPlayerSettings()
{
    return GetManagerOfClass<PlayerSettings>(kPlayerSettingsSlot);
}
