#pragma once

// The device registry of cluster input: one device record per key (kind
// word + device name), each owning one remote of the device kit opened on
// device name + "@" + server, with 32 states the remote's change handler
// fills: button bytes (1 for a non-zero state), channel values (at most 32
// of a report) or sensor poses (sensors outside 0..31 ignored). A record is
// made on first use and kept until the registry goes; a server text of
// length 0 makes none.
//
// Threading: main thread (the handlers run inside mainloop).

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Kits/VRPN/VRPN.h"
#include "Runtime/Networking/Cluster/ClusterInput.h"

struct ClusterDevice
{
    ClusterInputType kind = kClusterInputCustom;
    std::unique_ptr<vrpn_BaseRemote> remote;
    uint8_t buttons[kClusterDeviceStates] = {};
    float channels[kClusterDeviceStates] = {};
    Vector3f positions[kClusterDeviceStates];
    Quaternionf rotations[kClusterDeviceStates];
};

class ClusterDeviceRegistry
{
public:
    ClusterDeviceRegistry() = default;
    ClusterDeviceRegistry(const ClusterDeviceRegistry&) = delete;
    ClusterDeviceRegistry& operator=(const ClusterDeviceRegistry&) = delete;

    ClusterDevice* Find(const CoreString& key);
    // The input's device (its key must be built), made with the input's
    // server when missing; null for custom inputs and an empty server.
    ClusterDevice* FindOrCreate(const ClusterInput& input);
    void RunMainLoops();
    size_t GetDeviceCount() const { return m_Devices.size(); }

private:
    std::map<std::string, std::unique_ptr<ClusterDevice>> m_Devices;
};

// The registry the module's start-up made (null without cluster rendering).
ClusterDeviceRegistry* GetClusterDeviceRegistry();
void CreateClusterDeviceRegistry();
void DestroyClusterDeviceRegistry();
