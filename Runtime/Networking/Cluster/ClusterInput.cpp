/*
 * Maps named inputs to button, axis and tracker values, and carries those values between the
 * machines of a cluster. Inputs come from two lists, the serialized ones and those added at run
 * time, which are searched and numbered in that order. Update, run on the master or where no
 * cluster module exists, copies device states from the registry into the inputs. WriteSyncRecord
 * packs the values and ReadSyncRecord unpacks them, so both must walk the same inputs and fields
 * in the same order.
 */
#include "Runtime/Networking/Cluster/ClusterInput.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Networking/Cluster/ClusterDevices.h"
#include "Runtime/ObjectModel/Interfaces/ClusterRendererModuleInterface.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
bool SameName(const CoreString& a, const char* b)
{
    const size_t length = std::strlen(b);
    return a.size() == length && std::memcmp(a.c_str(), b, length) == 0;
}

// Returns the first match. The pointer goes into the array, so it must not be held across an
// AddInput, which may move the elements.
ClusterInput* FindIn(dynamic_array<ClusterInput>& inputs, const char* name)
{
    for (ClusterInput& input : inputs)
    {
        if (SameName(input.m_Name, name))
            return &input;
    }
    return nullptr;
}

// Replaces the description but not the name or the current values. The device key depends on the
// kind and device name, so it is marked for rebuilding.
void Describe(ClusterInput& input, const char* deviceName, const char* serverUrl, int32_t index, int32_t type)
{
    input.m_DeviceName = deviceName;
    input.m_ServerUrl = serverUrl;
    input.m_Index = index;
    input.m_Type = type;
    input.rebuildKey = true;
}

// Copies bytes rather than storing through a typed pointer, since the packed fields need not be
// aligned.
template<class T>
void Put(uint8_t*& cursor, const T& value)
{
    std::memcpy(cursor, &value, sizeof(T));
    cursor += sizeof(T);
}

template<class T>
void Take(const uint8_t*& cursor, T& value)
{
    std::memcpy(&value, cursor, sizeof(T));
    cursor += sizeof(T);
}
} // namespace

// The one place that turns the raw stored number into a kind: type 7, for instance, is handled as
// custom while m_Type keeps the 7.
ClusterInputType ClusterInput::GetKind() const
{
    return m_Type >= kClusterInputButton && m_Type <= kClusterInputCustom ? ClusterInputType(m_Type)
                                                                            : kClusterInputCustom;
}

template<class TransferFunction>
void ClusterInput::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_DeviceName, "m_DeviceName");
    transfer.Transfer(m_ServerUrl, "m_ServerUrl");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_Type, "m_Type");
    // Loaded fields may name another device, so a key made before the read can no longer be used.
    if constexpr (TransferFunction::IsReading())
        rebuildKey = true;
}
INSTANTIATE_TEMPLATE_TRANSFER(ClusterInput)

const char* GetClusterInputKindWord(ClusterInputType kind)
{
    switch (kind)
    {
    case kClusterInputButton:
        return "button";
    case kClusterInputAxis:
        return "axis";
    case kClusterInputTracker:
        return "tracker";
    default:
        return "custom";
    }
}

ORVEX_IMPLEMENT_CLASS(ClusterInputManager, 236)
IMPLEMENT_OBJECT_SERIALIZE(ClusterInputManager)

ClusterInputManager::ClusterInputManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Inputs(kMemClusterInput), m_AddedInputs(kMemClusterInput)
{
}

ClusterInputManager::~ClusterInputManager() = default;

template<class TransferFunction>
void ClusterInputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Inputs, "m_Inputs");
    // The discarded branch is not instantiated for other transfers, so they need no
    // GetCachedReader.
    if constexpr (TransferFunction::IsReading())
        WarnAboutStoredInputs(transfer.GetCachedReader().GetPathName());
}

void ClusterInputManager::WarnAboutStoredInputs(const char* path) const
{
    for (const ClusterInput& input : m_Inputs)
    {
        const bool badType = input.m_Type < kClusterInputButton || input.m_Type > kClusterInputCustom;
        // Goes through GetKind, so an input with a bad type counts as custom and its index is not
        // faulted as well. The input is only reported; its stored values stay as they are.
        const bool badIndex = input.GetKind() != kClusterInputCustom && !input.HasDeviceIndex();
        if (!badType && !badIndex)
            continue;
        ORVEX_WARNING("Cluster Input : input %s in %s has type %d and index %d; a type outside 0..3 is read as "
                      "custom and an index outside 0..31 reads the defaults",
                      input.m_Name.c_str(), path != nullptr ? path : "", int(input.m_Type), int(input.m_Index));
    }
}

// A serialized input hides an added one of the same name.
ClusterInput* ClusterInputManager::FindInput(const char* name)
{
    if (name == nullptr)
        return nullptr;
    if (ClusterInput* input = FindIn(m_Inputs, name))
        return input;
    return FindIn(m_AddedInputs, name);
}

// An unknown name reads as 0, which callers cannot tell from an axis at rest.
float ClusterInputManager::GetAxis(const char* name)
{
    ClusterInput* input = FindInput(name);
    return input != nullptr ? input->axisValue : 0.0f;
}

bool ClusterInputManager::GetButton(const char* name)
{
    ClusterInput* input = FindInput(name);
    return input != nullptr && input->buttonValue != 0;
}

Vector3f ClusterInputManager::GetTrackerPosition(const char* name)
{
    ClusterInput* input = FindInput(name);
    return input != nullptr ? input->trackerPosition : Vector3f();
}

Quaternionf ClusterInputManager::GetTrackerRotation(const char* name)
{
    ClusterInput* input = FindInput(name);
    return input != nullptr ? input->trackerRotation : Quaternionf();
}

// The kind is not checked. On an axis input the next polling Update overwrites the value; on a
// custom input it stays until it is set again or a sync record is read.
void ClusterInputManager::SetAxis(const char* name, float value)
{
    if (ClusterInput* input = FindInput(name))
        input->axisValue = value;
}

void ClusterInputManager::SetButton(const char* name, bool value)
{
    if (ClusterInput* input = FindInput(name))
        input->buttonValue = value ? 1 : 0;
}

void ClusterInputManager::SetTrackerPosition(const char* name, const Vector3f& value)
{
    if (ClusterInput* input = FindInput(name))
        input->trackerPosition = value;
}

void ClusterInputManager::SetTrackerRotation(const char* name, const Quaternionf& value)
{
    if (ClusterInput* input = FindInput(name))
        input->trackerRotation = value;
}

// Refuses a name found in either list, since FindInput could reach only the first of the two. The
// new input gets its device key at the next polling Update.
bool ClusterInputManager::AddInput(const char* name, const char* deviceName, const char* serverUrl, int32_t index,
                                   int32_t type)
{
    if (FindIn(m_Inputs, name) != nullptr)
    {
        ConsolePrintf("Cluster Input : Cannot add input %s. It existed in serialized Cluster Input. Check Project "
                      "Settings > Cluster Input.\n",
                      name);
        return false;
    }
    if (FindIn(m_AddedInputs, name) != nullptr)
    {
        ConsolePrintf("Cluster Input : Cannot add input %s. It was added before. Use EditInput if you like to edit "
                      "added input.\n",
                      name);
        return false;
    }
    ClusterInput input;
    input.m_Name = name;
    Describe(input, deviceName, serverUrl, index, type);
    m_AddedInputs.push_back(input);
    return true;
}

// Only inputs added at run time can be changed. Their values stay, and the old device key remains
// in use until the next polling Update.
bool ClusterInputManager::EditInput(const char* name, const char* deviceName, const char* serverUrl, int32_t index,
                                    int32_t type)
{
    if (FindIn(m_Inputs, name) != nullptr)
    {
        ConsolePrintf("Cluster Input : Cannot Edit input %s. It existed in serialized Cluster Input. Edit at Project "
                      "Settings > Cluster Input.\n",
                      name);
        return false;
    }
    ClusterInput* input = FindIn(m_AddedInputs, name);
    if (input == nullptr)
    {
        ConsolePrintf("Cluster Input : Cannot find input %s. Use AddInput if you like to add a new input entry.\n",
                      name);
        return false;
    }
    Describe(*input, deviceName, serverUrl, index, type);
    return true;
}

// Uses Find, not FindOrCreate, so asking never opens a connection. The answer is false until
// Update has made the device, and stays false for custom inputs, which get none.
bool ClusterInputManager::CheckConnectionToServer(const char* name)
{
    ClusterInput* input = FindInput(name);
    ClusterDeviceRegistry* registry = GetClusterDeviceRegistry();
    if (input == nullptr || registry == nullptr)
        return false;
    ClusterDevice* device = registry->Find(input->deviceKey);
    return device != nullptr && device->remote->connected() != 0;
}

// Treats both lists as one sequence: with 3 serialized inputs, index 4 is added input 1. The
// caller keeps the index below the total count.
ClusterInput& ClusterInputManager::GetInput(size_t index)
{
    return index < m_Inputs.size() ? m_Inputs[index] : m_AddedInputs[index - m_Inputs.size()];
}

void ClusterInputManager::Update(ClusterDeviceRegistry& registry)
{
    if (ClusterRendererModuleInterface* cluster = GetClusterRendererModuleInterface())
    {
        // Other machines of the cluster do not poll, so their inputs keep the values they have,
        // such as those read from a sync record.
        if (!cluster->IsMaster())
            return;
    }
    for (size_t i = 0; i < GetInputCount(); ++i)
    {
        ClusterInput& input = GetInput(i);
        const ClusterInputType kind = input.GetKind();
        if (input.rebuildKey)
        {
            // An input of type tracker on device "wand" gets the key "trackerwand". The kind word
            // lets a button input and an axis input share a device name yet have separate records.
            input.deviceKey = GetClusterInputKindWord(kind);
            input.deviceKey += input.m_DeviceName;
            input.rebuildKey = false;
        }
        // Skipped before any value is written, which is what lets values given through the setters
        // last.
        if (kind == kClusterInputCustom)
            continue;
        ClusterDevice* device = registry.FindOrCreate(input);
        // A device of another kind under the key cannot be: the key starts
        // with the kind word.
        const bool usable = device != nullptr && input.HasDeviceIndex();
        // The index is used only when usable; otherwise the values fall back to defaults rather
        // than keeping the last device state.
        const int32_t index = usable ? input.m_Index : 0;
        switch (kind)
        {
        case kClusterInputButton:
            input.buttonValue = usable ? device->buttons[index] : 0;
            break;
        case kClusterInputAxis:
            input.axisValue = usable ? device->channels[index] : 0.0f;
            break;
        default:
            input.trackerPosition = usable ? device->positions[index] : Vector3f();
            input.trackerRotation = usable ? device->rotations[index] : Quaternionf();
            break;
        }
    }
    // Runs after the copying, so what the handlers receive here reaches the inputs at the next
    // Update. Devices opened in the loop above are already served in this pass.
    registry.RunMainLoops();
}

// Appends to out and keeps what it already holds. The record carries no names or count, so the
// reader must have the same inputs in the same order.
void ClusterInputManager::WriteSyncRecord(dynamic_array<uint8_t>& out) const
{
    const size_t start = out.size();
    // The new bytes start uninitialized, so the fields written below must add up to exactly
    // GetSyncRecordSize. A field added here also has to be added to that size and to
    // ReadSyncRecord.
    out.resize_uninitialized(start + GetSyncRecordSize());
    uint8_t* cursor = out.data() + start;
    // Serialized inputs first, then added ones, which is the order GetInput gives the reader.
    for (const dynamic_array<ClusterInput>* list : {&m_Inputs, &m_AddedInputs})
    {
        for (const ClusterInput& input : *list)
        {
            Put(cursor, input.buttonValue);
            Put(cursor, input.axisValue);
            Put(cursor, input.trackerPosition.x);
            Put(cursor, input.trackerPosition.y);
            Put(cursor, input.trackerPosition.z);
            Put(cursor, input.trackerRotation.x);
            Put(cursor, input.trackerRotation.y);
            Put(cursor, input.trackerRotation.z);
            Put(cursor, input.trackerRotation.w);
        }
    }
}

bool ClusterInputManager::ReadSyncRecord(const uint8_t* bytes, size_t size)
{
    // Checked before anything is read, so a record of the wrong size leaves every input untouched.
    // A different input order with the same total size would not be noticed.
    if (size != GetSyncRecordSize())
        return false;
    const uint8_t* cursor = bytes;
    for (size_t i = 0; i < GetInputCount(); ++i)
    {
        ClusterInput& input = GetInput(i);
        Take(cursor, input.buttonValue);
        Take(cursor, input.axisValue);
        Take(cursor, input.trackerPosition.x);
        Take(cursor, input.trackerPosition.y);
        Take(cursor, input.trackerPosition.z);
        Take(cursor, input.trackerRotation.x);
        Take(cursor, input.trackerRotation.y);
        Take(cursor, input.trackerRotation.z);
        Take(cursor, input.trackerRotation.w);
    }
    return true;
}

ClusterInputManager* GetClusterInputManager()
{
    return GetManagerOfClass<ClusterInputManager>(kClusterInputManagerSlot);
}

// Does nothing until both the manager and the device registry exist.
void ClusterInputUpdate()
{
    ClusterInputManager* manager = GetClusterInputManager();
    ClusterDeviceRegistry* registry = GetClusterDeviceRegistry();
    if (manager != nullptr && registry != nullptr)
        manager->Update(*registry);
}
