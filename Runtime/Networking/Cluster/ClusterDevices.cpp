/*
 * Keeps the VRPN remotes that feed cluster input and the latest state each has reported. An
 * input's first lookup opens a remote and registers a handler on it; RunMainLoops then lets the
 * handlers write into the device records, which input code reads by index.
 */
#include "Runtime/Networking/Cluster/ClusterDevices.h"

namespace
{
ClusterDeviceRegistry* s_Registry = nullptr;

void OnButton(void* user, const vrpn_BUTTONCB info)
{
    ClusterDevice& device = *static_cast<ClusterDevice*>(user);
    if (info.button >= 0 && info.button < kClusterDeviceStates)
        device.buttons[info.button] = info.state != 0 ? 1 : 0;
}

void OnAnalog(void* user, const vrpn_ANALOGCB info)
{
    ClusterDevice& device = *static_cast<ClusterDevice*>(user);
    // Channels past the report's count keep their earlier values.
    int32_t count = info.num_channel;
    if (count > kClusterDeviceStates)
        count = kClusterDeviceStates;
    for (int32_t i = 0; i < count; ++i)
        device.channels[i] = float(info.channel[i]);
}

void OnTracker(void* user, const vrpn_TRACKERCB info)
{
    ClusterDevice& device = *static_cast<ClusterDevice*>(user);
    if (info.sensor < 0 || info.sensor >= kClusterDeviceStates)
        return;
    device.positions[info.sensor] = Vector3f(float(info.pos[0]), float(info.pos[1]), float(info.pos[2]));
    device.rotations[info.sensor] =
        Quaternionf(float(info.quat[0]), float(info.quat[1]), float(info.quat[2]), float(info.quat[3]));
}
} // namespace

// The string is built with an explicit length, so the whole key is compared.
ClusterDevice* ClusterDeviceRegistry::Find(const CoreString& key)
{
    auto found = m_Devices.find(std::string(key.c_str(), key.size()));
    return found != m_Devices.end() ? found->second.get() : nullptr;
}

ClusterDevice* ClusterDeviceRegistry::FindOrCreate(const ClusterInput& input)
{
    if (ClusterDevice* device = Find(input.deviceKey))
        return device;
    const ClusterInputType kind = input.GetKind();
    if (kind == kClusterInputCustom || input.m_ServerUrl.empty())
        return nullptr;
    std::unique_ptr<ClusterDevice> device(new ClusterDevice);
    device->kind = kind;
    // A device "wand" on server "host" is opened as "wand@host".
    const std::string name = std::string(input.m_DeviceName.c_str()) + "@" + input.m_ServerUrl.c_str();
    if (kind == kClusterInputButton)
    {
        auto* remote = new vrpn_Button_Remote(name.c_str());
        // The handler keeps the record's raw address. Moving the unique_ptr into the map later
        // does not move the record, so the address stays good.
        remote->register_change_handler(device.get(), &OnButton);
        device->remote.reset(remote);
    }
    else if (kind == kClusterInputAxis)
    {
        auto* remote = new vrpn_Analog_Remote(name.c_str());
        remote->register_change_handler(device.get(), &OnAnalog);
        device->remote.reset(remote);
    }
    else
    {
        auto* remote = new vrpn_Tracker_Remote(name.c_str());
        remote->register_change_handler(device.get(), &OnTracker, vrpn_ALL_SENSORS);
        device->remote.reset(remote);
    }
    // Taken before the move below, which leaves device empty.
    ClusterDevice* result = device.get();
    m_Devices[std::string(input.deviceKey.c_str(), input.deviceKey.size())] = std::move(device);
    return result;
}

void ClusterDeviceRegistry::RunMainLoops()
{
    for (auto& entry : m_Devices)
        entry.second->remote->mainloop();
}

ClusterDeviceRegistry* GetClusterDeviceRegistry()
{
    return s_Registry;
}

void CreateClusterDeviceRegistry()
{
    // A second call keeps the existing registry and its open remotes.
    if (s_Registry == nullptr)
        s_Registry = new ClusterDeviceRegistry;
}

void DestroyClusterDeviceRegistry()
{
    delete s_Registry;
    // Reset so the getter reports no registry and a later create makes a new one.
    s_Registry = nullptr;
}
