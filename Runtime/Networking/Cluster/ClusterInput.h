#pragma once

// Cluster input: named input values (buttons, axes, tracker poses) that come
// from the devices of the device kit (Kits/VRPN) or that scripts set.
// ClusterInputManager (class 236, manager slot 18) holds the inputs of the
// project settings ("m_Inputs") and a second list of inputs added by scripts
// (not stored); look-ups by name search the stored list first. The device
// registry exists only with cluster rendering (the module's start-up makes
// it): one device record per key (kind word + device name, so inputs of one
// kind and device share one remote, opened with the first one's server),
// each with 32 states.
//
// Stored data is taken as it is: a type outside 0..3 is read as custom and an
// index outside 0..31 reads the defaults (0, zero, identity); neither is
// ever used as an index, and each such input gets one warning naming it and
// its file when it is read.
//
// The synchronisation record of the frame data: per input (stored list
// first, then the added one) the button byte, the axis, the position (three
// floats) and the rotation (x, y, z, w), 33 bytes in native byte order
// written field by field, no count and no names.
//
// Threading: main thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class ClusterDeviceRegistry;

enum ClusterInputType : int32_t
{
    kClusterInputButton = 0,
    kClusterInputAxis = 1,
    kClusterInputTracker = 2,
    kClusterInputCustom = 3,
};

enum : int32_t
{
    kClusterDeviceStates = 32,
    kClusterInputRecordSize = 1 + 4 + 12 + 16,
};

struct ClusterInput
{
    ClusterInput() : m_Name(kMemClusterInput), m_DeviceName(kMemClusterInput), m_ServerUrl(kMemClusterInput),
                     deviceKey(kMemClusterInput) {}

    CoreString m_Name;
    CoreString m_DeviceName;
    CoreString m_ServerUrl;
    int32_t m_Index = 0;
    int32_t m_Type = 0;

    // Run-time state.
    uint8_t buttonValue = 0;
    float axisValue = 0.0f;
    Vector3f trackerPosition;
    Quaternionf trackerRotation;
    CoreString deviceKey;
    bool rebuildKey = true;

    // The stored type, custom for a value outside 0..3.
    ClusterInputType GetKind() const;
    bool HasDeviceIndex() const { return m_Index >= 0 && m_Index < kClusterDeviceStates; }

    static const char* GetTypeString() { return "ClusterInput"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// "button", "axis", "tracker" or "custom".
const char* GetClusterInputKindWord(ClusterInputType kind);

class ClusterInputManager : public GlobalGameManager
{
public:
    DECLARE_OBJECT_SERIALIZE()

    ClusterInputManager(MemoryLabel label, ObjectCreationMode mode);
    ~ClusterInputManager() override;

    ORVEX_DECLARE_CLASS(ClusterInputManager, GlobalGameManager)

    // Stored list first, then the added one; null for an unknown name.
    ClusterInput* FindInput(const char* name);
    float GetAxis(const char* name);
    bool GetButton(const char* name);
    Vector3f GetTrackerPosition(const char* name);
    Quaternionf GetTrackerRotation(const char* name);
    void SetAxis(const char* name, float value);
    void SetButton(const char* name, bool value);
    void SetTrackerPosition(const char* name, const Vector3f& value);
    void SetTrackerRotation(const char* name, const Quaternionf& value);

    // Refused, with its console text, for a stored name or one added before.
    bool AddInput(const char* name, const char* deviceName, const char* serverUrl, int32_t index, int32_t type);
    // Refused, with its console text, for a stored name or an unknown one;
    // the edited input's key is rebuilt by the next update.
    bool EditInput(const char* name, const char* deviceName, const char* serverUrl, int32_t index, int32_t type);
    // The named input's device exists in the registry and hears its server.
    bool CheckConnectionToServer(const char* name);

    // The update at player-loop order 5 against a registry: reads every
    // input from its device, then runs every remote's mainloop once. Reads
    // nothing on a node that is not the master.
    void Update(ClusterDeviceRegistry& registry);

    size_t GetInputCount() const { return m_Inputs.size() + m_AddedInputs.size(); }
    ClusterInput& GetInput(size_t index);
    size_t GetSyncRecordSize() const { return GetInputCount() * kClusterInputRecordSize; }
    void WriteSyncRecord(dynamic_array<uint8_t>& out) const;
    // Exactly GetSyncRecordSize() bytes, else false and nothing changes.
    bool ReadSyncRecord(const uint8_t* bytes, size_t size);

    dynamic_array<ClusterInput>& GetStoredInputs() { return m_Inputs; }
    dynamic_array<ClusterInput>& GetAddedInputs() { return m_AddedInputs; }

private:
    void WarnAboutStoredInputs(const char* path) const;

    dynamic_array<ClusterInput> m_Inputs;
    dynamic_array<ClusterInput> m_AddedInputs;
};

// The manager in slot 18, or null.
ClusterInputManager* GetClusterInputManager();

// The update hook of order 5: the manager over the module's registry.
void ClusterInputUpdate();
