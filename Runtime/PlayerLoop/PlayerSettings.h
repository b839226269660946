#pragma once

// The game's build-time player options (manager table slot 0,
// "PlayerSettings", persistent type id 129, class version 11): company and
// product, version, default screen size and window behaviour, fullscreen
// styles, colour space, stereo path, graphics jobs, log and stack-trace
// options, the splash-screen block (SplashScreenSettings.h), aspect ratios,
// VR settings and the online services' identifiers. The editor writes it into
// "globalgamemanagers"; the player reads it first of the settings managers.
//
// The stored layout carries the options of every platform the editor
// targets. The player acts on few of them; the others are read, kept and
// never consulted, but read exactly, since data without type trees is
// positional. Field members carry the stored key (without "m_" where the key
// has none). The reserved bool of the layout is stored under the key
// "reservedFlag" (this player chose the name; it only matters for comparing
// type trees).
//
// Loading fixes three values: a "macFullscreenMode" of 0 becomes 1 after
// every transfer but the type-tree one; CheckConsistency clamps
// "m_ActiveColorSpace" into 0..1 and brings "m_StackTraceTypes" to six
// entries (new ones 1). Renames registered at class initialisation let the
// converting reader take data stored under the former keys
// ("defaultWebScreenWidth", "iPhoneBundleVersion", the old bool
// "singlePassStereoRendering" into the int "m_StereoRenderingPath", ...).
//
// Awake applies the stack-trace kinds to the log pipeline and installs the
// core's hooks: the view of the log pipeline and the scripts' version
// (PlayerSettingsView, Runtime/Core/Log/PlayerSettingsHook.h), the active
// colour space provider (Runtime/Core/Math/ColorConversion.h) and the company
// and product names of the per-application folders
// (Runtime/Core/Plugins/DataFolders.h, cleaned there). The destructor removes
// what the instance installed.
//
// Threading: created, read and written on the main thread; other threads
// only read fields (through the view).
//
// Where the pieces live (settings managers):
// Runtime/PlayerLoop/PlayerSettings.h, BuildSettings.h, ResourceManager.h;
// Runtime/Renderers/QualitySettings.h; Runtime/Cameras/GraphicsSettings.h.

#include <cstdint>

#include "Runtime/Core/Log/PlayerSettingsHook.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/PlayerLoop/SplashScreenSettings.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

// The supported aspect ratios. In memory index 0 is "Others", 1 to 4 the
// ratios 4/3, 5/4, 16/10, 16/9; stored as "4:3", "5:4", "16:10", "16:9",
// "Others".
struct AspectRatios
{
    enum
    {
        kOthers = 0,
        k4by3 = 1,
        k5by4 = 2,
        k16by10 = 3,
        k16by9 = 4,
        kCount = 5
    };
    bool supported[kCount] = {true, true, true, true, true};

    static const char* GetTypeString() { return "AspectRatios"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(supported[k4by3], "4:3");
        transfer.Transfer(supported[k5by4], "5:4");
        transfer.Transfer(supported[k16by10], "16:10");
        transfer.Transfer(supported[k16by9], "16:9");
        transfer.Transfer(supported[kOthers], "Others");
        transfer.Align();
    }
};

// The VR block: four members, each followed by an align. Both "Google"
// members share the type name with different fields.
struct VRSettings
{
    struct DeviceNone
    {
        static const char* GetTypeString() { return "DeviceNone"; }
        template<class TransferFunction>
        void Transfer(TransferFunction&)
        {
        }
    };
    struct Cardboard
    {
        int32_t depthFormat = 0;
        bool enableTransitionView = false;
        static const char* GetTypeString() { return "Google"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(depthFormat, "depthFormat");
            transfer.Align();
            transfer.Transfer(enableTransitionView, "enableTransitionView");
        }
    };
    struct Daydream
    {
        int32_t depthFormat = 0;
        bool useSustainedPerformanceMode = false;
        static const char* GetTypeString() { return "Google"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(depthFormat, "depthFormat");
            transfer.Transfer(useSustainedPerformanceMode, "useSustainedPerformanceMode");
            transfer.Align();
        }
    };
    struct HoloLens
    {
        int32_t depthFormat = 1;
        static const char* GetTypeString() { return "HoloLens"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(depthFormat, "depthFormat");
        }
    };

    DeviceNone none;
    Cardboard cardboard;
    Daydream daydream;
    HoloLens hololens;

    static const char* GetTypeString() { return "VRSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(none, "none");
        transfer.Align();
        transfer.Transfer(cardboard, "cardboard");
        transfer.Align();
        transfer.Transfer(daydream, "daydream");
        transfer.Align();
        transfer.Transfer(hololens, "hololens");
        transfer.Align();
    }
};

class PlayerSettings : public GlobalGameManager
{
    DECLARE_OBJECT_SERIALIZE()

public:
    enum
    {
        kStackTraceTypeCount = 6
    };

    PlayerSettings(MemoryLabel label, ObjectCreationMode mode);
    ~PlayerSettings() override;

    ORVEX_DECLARE_CLASS(PlayerSettings, GlobalGameManager)

    // Registers the former keys of the stored layout.
    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    // Applies "m_StackTraceTypes" to log types 0 to 5 and installs the core's
    // hooks (see the top of this file).
    void AwakeAfterLoad(int32_t awakeMode) override;

    // For each ratio whose shape the size matches (within 0.05): true when
    // that ratio is supported; a size that matched only unsupported ratios is
    // refused; a size that matches none (or has a zero side) answers the
    // "Others" flag.
    bool IsAspectRatioSupported(int32_t width, int32_t height) const;
    bool GetSubmitAnalytics() const { return submitAnalytics; }

    // Whether this instance's hooks are the installed ones.
    bool AreCoreHooksInstalled() const;

    GUID productGUID;
    bool androidProfiler;
    int32_t defaultScreenOrientation;
    int32_t targetDevice;
    bool useOnDemandResources;
    int32_t accelerometerFrequency;
    CoreString companyName;
    CoreString productName;
    // A Texture2D (the texture class has no library yet).
    PPtr<Object> defaultCursor;
    Vector2f cursorHotspot;
    SplashScreenSettings m_SplashScreen;
    PPtr<Object> m_HolographicTrackingLossScreen;
    int32_t defaultScreenWidth;
    int32_t defaultScreenHeight;
    int32_t defaultScreenWidthWeb;
    int32_t defaultScreenHeightWeb;
    int32_t m_StereoRenderingPath;
    int32_t m_ActiveColorSpace;
    bool m_MTRendering;
    bool m_MobileMTRendering;
    dynamic_array<int32_t> m_StackTraceTypes;
    int32_t iosShowActivityIndicatorOnLoading;
    int32_t androidShowActivityIndicatorOnLoading;
    int32_t tizenShowActivityIndicatorOnLoading;
    int32_t iosAppInBackgroundBehavior;
    int32_t displayResolutionDialog;
    bool iosAllowHTTPDownload;
    bool allowedAutorotateToPortrait;
    bool allowedAutorotateToPortraitUpsideDown;
    bool allowedAutorotateToLandscapeRight;
    bool allowedAutorotateToLandscapeLeft;
    bool useOSAutorotation;
    bool use32BitDisplayBuffer;
    bool disableDepthAndStencilBuffers;
    bool defaultIsFullScreen;
    bool defaultIsNativeResolution;
    bool runInBackground;
    bool captureSingleScreen;
    bool muteOtherAudioSources;
    bool prepareIOSForRecording;
    bool submitAnalytics;
    bool usePlayerLog;
    bool bakeCollisionMeshes;
    bool forceSingleInstance;
    bool resizableWindow;
    bool reservedFlag;
    bool gpuSkinning;
    bool graphicsJobs;
    bool xboxPIXTextureCapture;
    bool xboxEnableAvatar;
    bool xboxEnableKinect;
    bool xboxEnableKinectAutoTracking;
    bool xboxEnableFitness;
    bool visibleInBackground;
    bool allowFullscreenSwitch;
    int32_t graphicsJobMode;
    int32_t macFullscreenMode;
    int32_t d3d9FullscreenMode;
    int32_t d3d11FullscreenMode;
    uint32_t xboxSpeechDB;
    bool xboxEnableHeadOrientation;
    bool xboxEnableGuest;
    bool xboxEnablePIXSampling;
    bool n3dsDisableStereoscopicView;
    bool n3dsEnableSharedListOpt;
    bool n3dsEnableVSync;
    bool ignoreAlphaClear;
    int32_t xboxOneResolution;
    int32_t xboxOneMonoLoggingLevel;
    int32_t xboxOneLoggingLevel;
    int32_t videoMemoryForVertexBuffers;
    int32_t psp2PowerMode;
    bool psp2AcquireBGM;
    int32_t wiiUTVResolution;
    int32_t wiiUGamePadMSAA;
    bool wiiUSupportsNunchuk;
    bool wiiUSupportsClassicController;
    bool wiiUSupportsBalanceBoard;
    bool wiiUSupportsMotionPlus;
    bool wiiUSupportsProController;
    bool wiiUAllowScreenCapture;
    int32_t wiiUControllerCount;
    AspectRatios m_SupportedAspectRatios;
    CoreString bundleVersion;
    dynamic_array<PPtr<Object>> preloadedAssets;
    int32_t metroInputSource;
    bool m_HolographicPauseOnTrackingLoss;
    bool xboxOneDisableKinectGpuReservation;
    bool xboxOneEnable7thCore;
    VRSettings vrSettings;
    bool protectGraphicsMemory;
    bool useHDRDisplay;
    CoreString cloudProjectId;
    CoreString projectName;
    CoreString organizationId;
    bool cloudEnabled;
    bool enableNewInputSystem;

    // Run-time only, never serialized or reset: what a browser-hosted player
    // fills; empty here.
    CoreString absoluteURL;
    CoreString srcValue;

private:
    void FixMacFullscreenMode();
    void ResizeStackTraceTypes();
    void InstallCoreHooks();

    // What the core reads, filled at awake.
    PlayerSettingsView m_CoreView;
};

// The manager of slot 0, or null before the settings managers are loaded.
PlayerSettings* GetPlayerSettings();

template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(11);
    transfer.Transfer(productGUID, "productGUID");
    transfer.Transfer(androidProfiler, "AndroidProfiler");
    transfer.Align();
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(useOnDemandResources, "useOnDemandResources");
    transfer.Align();
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(companyName, "companyName");
    transfer.Transfer(productName, "productName");
    transfer.TransferWithTypeString(defaultCursor, "defaultCursor", "PPtr<Texture2D>", kNoTransferFlags);
    transfer.Transfer(cursorHotspot, "cursorHotspot");
    m_SplashScreen.Transfer(transfer);
    transfer.TransferWithTypeString(m_HolographicTrackingLossScreen, "m_HolographicTrackingLossScreen",
                                    "PPtr<Texture2D>", kNoTransferFlags);
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_StereoRenderingPath, "m_StereoRenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    transfer.Transfer(m_MobileMTRendering, "m_MobileMTRendering");
    transfer.Align();
    transfer.Transfer(m_StackTraceTypes, "m_StackTraceTypes");
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(tizenShowActivityIndicatorOnLoading, "tizenShowActivityIndicatorOnLoading");
    transfer.Transfer(iosAppInBackgroundBehavior, "iosAppInBackgroundBehavior");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(iosAllowHTTPDownload, "iosAllowHTTPDownload");
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Align();
    transfer.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    transfer.Transfer(muteOtherAudioSources, "muteOtherAudioSources");
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(submitAnalytics, "submitAnalytics");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(bakeCollisionMeshes, "bakeCollisionMeshes");
    transfer.Transfer(forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(resizableWindow, "resizableWindow");
    transfer.Transfer(reservedFlag, "reservedFlag");
    transfer.Transfer(gpuSkinning, "gpuSkinning");
    transfer.Transfer(graphicsJobs, "graphicsJobs");
    transfer.Transfer(xboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(visibleInBackground, "visibleInBackground");
    transfer.Transfer(allowFullscreenSwitch, "allowFullscreenSwitch");
    transfer.Align();
    transfer.Transfer(graphicsJobMode, "graphicsJobMode");
    transfer.Transfer(macFullscreenMode, "macFullscreenMode");
    if constexpr (!TransferFunction::IsBuildingTypeTree())
        FixMacFullscreenMode();
    transfer.Transfer(d3d9FullscreenMode, "d3d9FullscreenMode");
    transfer.Transfer(d3d11FullscreenMode, "d3d11FullscreenMode");
    transfer.Align();
    transfer.Transfer(xboxSpeechDB, "xboxSpeechDB");
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Align();
    transfer.Transfer(xboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(xboxEnablePIXSampling, "xboxEnablePIXSampling");
    transfer.Align();
    transfer.Transfer(n3dsDisableStereoscopicView, "n3dsDisableStereoscopicView");
    transfer.Transfer(n3dsEnableSharedListOpt, "n3dsEnableSharedListOpt");
    transfer.Transfer(n3dsEnableVSync, "n3dsEnableVSync");
    transfer.Transfer(ignoreAlphaClear, "ignoreAlphaClear");
    transfer.Align();
    transfer.Transfer(xboxOneResolution, "xboxOneResolution");
    transfer.Transfer(xboxOneMonoLoggingLevel, "xboxOneMonoLoggingLevel");
    transfer.Transfer(xboxOneLoggingLevel, "xboxOneLoggingLevel");
    transfer.Transfer(videoMemoryForVertexBuffers, "videoMemoryForVertexBuffers");
    transfer.Transfer(psp2PowerMode, "psp2PowerMode");
    transfer.Transfer(psp2AcquireBGM, "psp2AcquireBGM");
    transfer.Align();
    transfer.Transfer(wiiUTVResolution, "wiiUTVResolution");
    transfer.Transfer(wiiUGamePadMSAA, "wiiUGamePadMSAA");
    transfer.Transfer(wiiUSupportsNunchuk, "wiiUSupportsNunchuk");
    transfer.Transfer(wiiUSupportsClassicController, "wiiUSupportsClassicController");
    transfer.Transfer(wiiUSupportsBalanceBoard, "wiiUSupportsBalanceBoard");
    transfer.Transfer(wiiUSupportsMotionPlus, "wiiUSupportsMotionPlus");
    transfer.Transfer(wiiUSupportsProController, "wiiUSupportsProController");
    transfer.Transfer(wiiUAllowScreenCapture, "wiiUAllowScreenCapture");
    transfer.Align();
    transfer.Transfer(wiiUControllerCount, "wiiUControllerCount");
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(bundleVersion, "bundleVersion");
    transfer.Transfer(preloadedAssets, "preloadedAssets");
    transfer.Transfer(metroInputSource, "metroInputSource");
    transfer.Transfer(m_HolographicPauseOnTrackingLoss, "m_HolographicPauseOnTrackingLoss");
    transfer.Transfer(xboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    transfer.Transfer(xboxOneEnable7thCore, "xboxOneEnable7thCore");
    transfer.Align();
    transfer.Transfer(vrSettings, "vrSettings");
    transfer.Align();
    transfer.Transfer(protectGraphicsMemory, "protectGraphicsMemory");
    transfer.Align();
    transfer.Transfer(useHDRDisplay, "useHDRDisplay");
    transfer.Align();
    transfer.Align();
    transfer.Transfer(cloudProjectId, "cloudProjectId");
    transfer.Transfer(projectName, "projectName");
    transfer.Transfer(organizationId, "organizationId");
    transfer.Transfer(cloudEnabled, "cloudEnabled");
    transfer.Transfer(enableNewInputSystem, "enableNewInputSystem");
}
