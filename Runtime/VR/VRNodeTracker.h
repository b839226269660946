#pragma once

// VRNodeTracker: the tracked nodes a runtime reports (eyes, head, hands,
// trackers) by name, the cameras bound to the head, and the runtime's
// controllers as joysticks of the input manager.
//
// Nodes: polled through the record's `getNode` (index 0, 1, ... while it
// answers true). The two eye nodes always exist; the centre eye is derived
// from them at every poll; any other node lives while the runtime keeps
// reporting it.
//
// Bindings: a camera transform, by instance id, seen for the first time
// keeps its local pose as the origin of the head pose; Reset puts every bound
// transform that still exists back at that pose.
//
// Outside data: names are read over at most 64 bytes; a zero-length or
// non-finite rotation reads as identity and a non-finite position as zero.
//
// Threading: main thread.

#include <cstdint>
#include <map>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/VR/VRDeviceRecords.h"

class Transform;

extern const char* const kVRNodeLeftEye;
extern const char* const kVRNodeRightEye;
extern const char* const kVRNodeCenterEye;

// The node name of a scripting node index; "" outside 0..5.
const char* GetVRNodeName(int32_t index);

class VRNodeTracker
{
public:
    struct Node
    {
        Vector3f position{0.0f, 0.0f, 0.0f};
        Quaternionf rotation;
        uint8_t updated = 0;
    };
    struct Binding
    {
        Vector3f localPosition{0.0f, 0.0f, 0.0f};
        Quaternionf localRotation;
        Matrix4x4f inverseLocalPose;
    };

    explicit VRNodeTracker(const VRDeviceCallbacks& record);

    void PollNodes();
    void PollControllers();
    void Reset();
    // Remembers the transform's local pose on its first sight.
    void BindCamera(Transform& transform);

    Vector3f GetNodePosition(const CoreString& name, int32_t transformID) const;
    Quaternionf GetNodeRotation(const CoreString& name, int32_t transformID) const;
    Matrix4x4f GetNodeViewMatrix(const CoreString& name, int32_t transformID) const;
    float GetEyeDistance() const;

    void SetPositionalTrackingDisabled(bool disabled) { m_PositionalTrackingDisabled = disabled ? 1 : 0; }
    bool IsPositionalTrackingDisabled() const { return m_PositionalTrackingDisabled != 0; }
    bool HasNode(const CoreString& name) const { return m_Nodes.count(name) != 0; }
    bool HasBinding(int32_t transformID) const { return m_Bindings.count(transformID) != 0; }
    size_t GetNodeCount() const { return m_Nodes.size(); }

private:
    Node& FindOrAddNode(const char* name);

    const VRDeviceCallbacks& m_Record;
    std::map<int32_t, Binding> m_Bindings;
    std::map<CoreString, Node> m_Nodes;
    uint8_t m_PositionalTrackingDisabled = 0;
    // The controller names seen, each with its seen-this-poll mark.
    std::map<CoreString, uint8_t> m_JoystickNames;
    // The combined button states of the previous poll (255: not reported).
    uint8_t m_LastButtons[kVRControllerButtons];
};
