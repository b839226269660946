#pragma once

// The "Oculus" runtime: the VR device definition that drives a head-mounted
// display through the plug-in "OVRPlugin" (OVRPluginApi.h), a native plug-in
// the game ships in its Plugins folder. The runtime finds the file, checks
// its signature against the accepted publisher chains before any of its code
// runs, loads exactly the verified file, binds the 63 entry points by name
// and answers the device's callbacks record by calling them.
//
// Signature check: the signature services of "wintrust" and "crypt32",
// found by name through the Win32 kit's modules (Kits/WinTrust/WinTrust.h,
// registered by the platform at start-up). The file is opened once (no link
// followed); its bytes are verified from that descriptor and the library is
// loaded from the same descriptor, so no search path and no second open are
// involved. The accepted chains are ExpectedSignerChainNames (the build's
// ORVEX_OCULUS_SIGNER_NAMES): none configured accepts nothing.
//
// State: one global OculusRuntimeState, made by `initialize` and deleted
// by the Shutdown event or a failed start; the plug-in stays loaded.
//
// Threading: main-thread events, nodes, information, controllers and the
// splash layer on the main thread; render-thread events on the graphics
// thread; the plug-in answers for calls from both.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Kits/WinTrust/WinTrust.h"
#include "Runtime/VR/Runtimes/OVRPluginApi.h"
#include "Runtime/VR/VRDeviceRecords.h"

struct PluginInterfaceRegistry;

struct OVRPluginEntryPoints
{
#define ORVEX_OVRP_SLOT(slot, name, result, parameters) name##_Function name;
    ORVEX_OVRP_ENTRY_POINTS(ORVEX_OVRP_SLOT)
#undef ORVEX_OVRP_SLOT
    uint8_t loaded;
};

struct OculusRuntimeState
{
    VRDeviceCallbacks* callbacks;
    OVRPluginEntryPoints entryPoints;
    int32_t renderer;
    float renderScale;
    float viewportScale;
    uint8_t mobile;
    uint8_t scalesDirty;
    // Each eye's occlusion-mesh indices widened from the plug-in's 16-bit
    // ones to the device layer's 32-bit ones.
    std::vector<uint32_t> occlusionIndices[2];
};

// One certificate's expected names: its issuer's name and its subject's
// common name, as UTF-16 texts.
struct OculusSignerNamePair
{
    const char16_t* issuer;
    const char16_t* subject;
};
// A publisher's chain: the signing certificate, the intermediate authority,
// the root.
struct OculusSignerNameSet
{
    OculusSignerNamePair pairs[3];
};
struct OculusSignerNameList
{
    const OculusSignerNameSet* sets;
    size_t count;
};

// The accepted chains: the build's, or the ones a test put in place.
OculusSignerNameList GetExpectedSignerChainNames();
// Test seam; null goes back to the build's.
void SetExpectedSignerChainNames(const OculusSignerNameList* names);

// The names of the entry points by slot.
const char* GetOVRPluginEntryPointName(int32_t slot);
// The render API code of an engine renderer; -1 when unsupported.
int32_t OculusRenderApiForRenderer(int32_t renderer);

// 0 when the signer's chain matches the set; -1 when the chain does not
// have exactly three certificates; -2 for a self-signed certificate that is
// not a trusted root, or a test certificate; -3 when a name differs (or does
// not fit 400 characters).
int32_t CheckSignerChainNames(const OculusSignerNameSet& set, const wintrust::ProviderSigner* signer,
                              wintrust::CertGetNameStringWFunction getName);
// Opens the file (no link followed) and checks its signature; the open
// descriptor when the signature is valid and its chain matches an accepted
// set, else -1 (nothing stays open).
int OpenVerifiedPlugin(const char* path);
// 1 when the file's signature is valid and its chain matches an accepted
// set, else 0.
int32_t VerifyPluginSignature(const char* path);
// Binds the table from the verified plug-in `libraryName` of the game's
// Plugins folder; true at once when the table is bound already.
bool LoadOculusPlugin(OVRPluginEntryPoints& entryPoints, const char* libraryName);

// The definition's entry points and the state, for tests.
bool OculusInitialize(VRDeviceCallbacks* callbacks);
bool OculusIsPresent();
const uint64_t* OculusGetAdapterLuid();
const uint8_t* OculusGetAudioOutputDeviceId();
const uint8_t* OculusGetAudioInputDeviceId();
OculusRuntimeState* GetOculusRuntimeState();
// Forgets the state and the adapter table (tests; the plug-in stays loaded).
void ResetOculusRuntime();

// Keeps the registry (for the graphics interface) and registers "Oculus".
void RegisterOculusVRDeviceDefinition(PluginInterfaceRegistry* registry);
