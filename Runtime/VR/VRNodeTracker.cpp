/*
 * Keeps the latest pose of each tracked node by name, feeds the runtime's controllers into the
 * input manager, and combines node poses with the cameras bound to them. PollNodes refreshes the
 * poses and drops nodes that are no longer reported; the getters then read them without calling
 * the runtime. BindCamera records a transform's local pose as the base that tracking is added to,
 * and Reset puts that pose back and forgets both bindings and nodes. The getters work for an
 * unbound transform too, giving the bare node pose.
 */
#include "Runtime/VR/VRNodeTracker.h"

#include <cmath>
#include <cstring>

#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/JoystickNames.h"

const char* const kVRNodeLeftEye = "HMD1_LeftEye";
const char* const kVRNodeRightEye = "HMD1_RightEye";
const char* const kVRNodeCenterEye = "HMD1_CenterEye";

namespace
{
constexpr uint8_t kNotReported = 255;
constexpr float kAxisNotReported = 255.0f;

const char* const kNodeNames[] = {"HMD1_LeftEye",   "HMD1_RightEye", "HMD1_CenterEye",
                                  "HMD1_CenterEye", "HMD1_LeftHand", "HMD1_Righthand"};

// A name field read over at most its 64 bytes.
CoreString BoundedName(const char* field)
{
    // A name that fills all 64 bytes has no terminator, so the length is bounded by the field.
    size_t length = 0;
    while (length < static_cast<size_t>(kVRNameLength) && field[length] != '\0')
        ++length;
    return CoreString(field, length, kMemVR);
}

Vector3f SafePosition(const float (&p)[3])
{
    // One bad component discards the whole position, because a mixed one would be a place the
    // runtime never reported.
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(p[0], p[1], p[2]);
}

// Normalised; identity for a zero-length or non-finite quaternion.
Quaternionf SafeNormalize(const Quaternionf& q)
{
    const float length = Magnitude(q);
    // Dividing by such a length would spread infinities or NaN into every pose derived from the
    // rotation.
    if (!std::isfinite(length) || length <= 1e-30f)
        return Quaternionf::Identity();
    return q * (1.0f / length);
}

Transform* FindTransform(int32_t instanceID)
{
    // Bindings hold instance IDs, not pointers, so a transform destroyed since then is simply not
    // found.
    Object* object = InstanceIDToObject(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(Transform::GetTypeStatic()))
        return nullptr;
    return static_cast<Transform*>(object);
}
} // namespace

const char* GetVRNodeName(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(sizeof(kNodeNames) / sizeof(kNodeNames[0])))
        return "";
    return kNodeNames[index];
}

VRNodeTracker::VRNodeTracker(const VRDeviceCallbacks& record) : m_Record(record)
{
    // With every button marked as not reported, the first real report counts as a change in
    // PollControllers.
    std::memset(m_LastButtons, kNotReported, sizeof(m_LastButtons));
    Reset();
}

VRNodeTracker::Node& VRNodeTracker::FindOrAddNode(const char* name)
{
    return m_Nodes[CoreString(name, kMemVR)];
}

void VRNodeTracker::PollNodes()
{
    if (m_Record.getNode == nullptr)
        return;
    // The runtime ends the list by returning false, so the number of nodes isn't fixed here.
    for (int32_t index = 0;; ++index)
    {
        VRNodeRecord record;
        // Fields the runtime leaves unwritten read as zero; a zero rotation then becomes identity.
        std::memset(&record, 0, sizeof(record));
        if (!m_Record.getNode(index, &record))
            break;
        Node& node = m_Nodes[BoundedName(record.name)];
        node.position = SafePosition(record.position);
        node.rotation =
            SafeNormalize(Quaternionf(record.rotation[0], record.rotation[1], record.rotation[2], record.rotation[3]));
        node.updated = 1;
    }
    Node& left = FindOrAddNode(kVRNodeLeftEye);
    Node& right = FindOrAddNode(kVRNodeRightEye);
    // The eyes are marked even when the runtime left them out, so they survive the sweep below
    // with their last pose.
    left.updated = 1;
    right.updated = 1;
    if (m_PositionalTrackingDisabled)
    {
        // The distance is taken from the poses just polled, before they are replaced: 0.064 puts
        // the eyes at -0.032 and 0.032. Their rotations are kept.
        const float half = GetEyeDistance() * 0.5f;
        left.position = Vector3f(-half, 0.0f, 0.0f);
        right.position = Vector3f(half, 0.0f, 0.0f);
    }
    Node& centre = FindOrAddNode(kVRNodeCenterEye);
    // The centre is derived from the eyes and replaces any centre pose the runtime reported
    // itself.
    centre.position = (left.position + right.position) * 0.5f;
    Quaternionf other = right.rotation;
    // q and -q are the same rotation. Without the flip, (0, 0, 0, 1) and (0, 0, 0, -1) would add
    // up to zero instead of to their common rotation.
    if (Dot(left.rotation, other) < 0.0f)
        other = -other;
    centre.rotation = SafeNormalize(left.rotation + other);
    centre.updated = 1;
    for (auto it = m_Nodes.begin(); it != m_Nodes.end();)
    {
        // Nodes not seen in this poll are removed; the others lose their mark, so they must be
        // reported again next time.
        if (!it->second.updated)
        {
            it = m_Nodes.erase(it);
            continue;
        }
        it->second.updated = 0;
        ++it;
    }
}

void VRNodeTracker::PollControllers()
{
    if (m_Record.getControllerStates == nullptr)
        return;
    InputManager* input = GetInputManager();
    // Joystick 0 (all joysticks) as the window's own input left it.
    bool noted[kVRControllerButtons] = {};
    for (int32_t b = 0; b < kVRControllerButtons; ++b)
    {
        const int32_t code = JoystickButtonToKeyCode(0, b);
        // Read before anything is written below, since the last loop overwrites these same keys.
        noted[b] = input != nullptr && code != 0 && (input->GetKey(code) || input->GetKeyDown(code));
    }
    VRControllerRecord records[kVRMaxControllers];
    for (VRControllerRecord& record : records)
    {
        // An untouched record has an empty name and ends the list; untouched axes and buttons keep
        // the marker for not reported.
        std::memset(record.name, 0, sizeof(record.name));
        for (float& axis : record.axes)
            axis = kAxisNotReported;
        std::memset(record.buttons, kNotReported, sizeof(record.buttons));
    }
    m_Record.getControllerStates(records);
    // All known names start as absent. Those found below are set to 1, and the rest are reported
    // as disconnected at the end.
    for (auto& entry : m_JoystickNames)
        entry.second = 0;

    uint8_t combined[kVRControllerButtons];
    std::memset(combined, kNotReported, sizeof(combined));
    for (const VRControllerRecord& record : records)
    {
        if (record.name[0] == '\0')
            break;
        const CoreString name = BoundedName(record.name);
        const int32_t joystick = FindOrAddJoystickName(name, true);
        // A controller that got no joystick writes nothing: its row would be
        // joystick 0, every joystick.
        if (joystick < 0)
            continue;
        m_JoystickNames[name] = 1;
        for (int32_t b = 0; b < kVRControllerButtons; ++b)
        {
            if (record.buttons[b] == kNotReported)
                continue;
            const uint8_t down = record.buttons[b] != 0 ? 1 : 0;
            // Row 0 means all joysticks, so joystick index 0 writes to row 1.
            const int32_t code = JoystickButtonToKeyCode(joystick + 1, b);
            if (input != nullptr && code != 0)
                input->SetKeyState(code, down != 0);
            // The first report replaces the marker instead of being combined with it, because 255
            // | 0 would still read as not reported. After that, one controller holding the button
            // is enough.
            combined[b] = combined[b] == kNotReported ? down : static_cast<uint8_t>(combined[b] | down);
        }
        for (int32_t a = 0; a < kVRControllerAxes; ++a)
        {
            const float value = record.axes[a];
            // Skips the marker 255 and anything above it, as well as NaN and infinities, so the
            // axis keeps its earlier value.
            if (input != nullptr && std::isfinite(value) && value < kAxisNotReported)
                input->SetJoystickAxis(joystick + 1, a, value);
        }
    }
    for (int32_t b = 0; b < kVRControllerButtons; ++b)
    {
        const uint8_t c = combined[b];
        if (c == kNotReported)
            continue;
        const int32_t code = JoystickButtonToKeyCode(0, b);
        // On a release the noted state may still be the press written by the previous poll, so the
        // change forces the key up. While the controllers report no change, a key held through the
        // window's own input stays down.
        const bool down = c != m_LastButtons[b] ? (noted[b] && c != 0) : (noted[b] || c != 0);
        if (input != nullptr && code != 0)
            input->SetKeyState(code, down);
    }
    std::memcpy(m_LastButtons, combined, sizeof(m_LastButtons));
    for (const auto& entry : m_JoystickNames)
        SetJoystickConnected(entry.first, entry.second != 0);
}

void VRNodeTracker::Reset()
{
    // Cameras return to the pose they had when bound, which must happen before the bindings are
    // cleared.
    for (const auto& entry : m_Bindings)
    {
        Transform* transform = FindTransform(entry.first);
        if (transform == nullptr)
            continue;
        transform->SetLocalPosition(entry.second.localPosition);
        transform->SetLocalRotation(entry.second.localRotation);
    }
    m_Bindings.clear();
    m_Nodes.clear();
    // The eye and centre nodes exist again at once, so lookups by these names succeed before the
    // next poll.
    FindOrAddNode(kVRNodeLeftEye);
    FindOrAddNode(kVRNodeRightEye);
    FindOrAddNode(kVRNodeCenterEye);
    if (m_Record.onNodesReset != nullptr)
        m_Record.onNodesReset();
}

void VRNodeTracker::BindCamera(Transform& transform)
{
    const int32_t id = transform.GetInstanceID();
    // The first binding wins: binding again later could record an already tracked pose as the
    // base.
    if (m_Bindings.count(id) != 0)
        return;
    Binding binding;
    binding.localPosition = transform.GetLocalPosition();
    binding.localRotation = SafeNormalize(transform.GetLocalRotation());
    binding.inverseLocalPose.SetTRInverse(binding.localPosition, binding.localRotation);
    m_Bindings[id] = binding;
    if (m_Record.onNodeUpdated != nullptr)
    {
        const float position[3] = {binding.localPosition.x, binding.localPosition.y, binding.localPosition.z};
        const float rotation[4] = {binding.localRotation.x, binding.localRotation.y, binding.localRotation.z,
                                   binding.localRotation.w};
        // The transform's instance ID is passed as the node number.
        m_Record.onNodeUpdated(id, position, rotation);
    }
}

Vector3f VRNodeTracker::GetNodePosition(const CoreString& name, int32_t transformID) const
{
    const auto node = m_Nodes.find(name);
    if (node == m_Nodes.end())
        return Vector3f(0.0f, 0.0f, 0.0f);
    const auto binding = m_Bindings.find(transformID);
    if (binding == m_Bindings.end())
        return node->second.position;
    // The result is in the space of the camera's parent. A base at (0, 1, 0) turned 90 degrees
    // about y, with the node at (0, 0, 2), gives (2, 1, 0).
    return binding->second.localPosition + RotateVectorByQuat(binding->second.localRotation, node->second.position);
}

Quaternionf VRNodeTracker::GetNodeRotation(const CoreString& name, int32_t transformID) const
{
    const auto node = m_Nodes.find(name);
    if (node == m_Nodes.end())
        return Quaternionf::Identity();
    const auto binding = m_Bindings.find(transformID);
    if (binding == m_Bindings.end())
        return node->second.rotation;
    // The base rotation stands on the left, so the node's rotation is applied within the camera's
    // base pose.
    return binding->second.localRotation * node->second.rotation;
}

Matrix4x4f VRNodeTracker::GetNodeViewMatrix(const CoreString& name, int32_t transformID) const
{
    Matrix4x4f view;
    // The view looks down negative z, hence the flip. The inverses follow from the node outwards:
    // node, base pose, then parent.
    view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    const auto node = m_Nodes.find(name);
    if (node != m_Nodes.end())
    {
        Matrix4x4f rotation;
        // The conjugate is the inverse only for a unit quaternion, so the rotation is normalised
        // first.
        QuaternionToMatrix4x4(Conjugate(SafeNormalize(node->second.rotation)), rotation);
        view *= rotation;
        view.Translate(-node->second.position);
    }
    const auto binding = m_Bindings.find(transformID);
    if (binding == m_Bindings.end())
        return view;
    view *= binding->second.inverseLocalPose;
    const Transform* transform = FindTransform(transformID);
    const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    if (parent != nullptr)
    {
        const Vector3f scale = parent->GetLossyScale();
        // The parent matrix used next carries no scale, so the offset collected so far is scaled
        // here: under a parent scaled by 2, -1.5 becomes -3.
        view[12] *= scale.x;
        view[13] *= scale.y;
        view[14] *= scale.z;
        view *= parent->GetWorldToLocalMatrixNoScale();
    }
    return view;
}

float VRNodeTracker::GetEyeDistance() const
{
    const auto left = m_Nodes.find(CoreString(kVRNodeLeftEye, kMemVR));
    const auto right = m_Nodes.find(CoreString(kVRNodeRightEye, kMemVR));
    if (left == m_Nodes.end() || right == m_Nodes.end())
        return 0.0f;
    // Each position is turned back by its eye's rotation first. With the head turned 90 degrees
    // about y, the eyes differ in z and their raw x values would give 0; turned back, they give
    // the full distance.
    const float l = RotateVectorByQuat(Conjugate(left->second.rotation), left->second.position).x;
    const float r = RotateVectorByQuat(Conjugate(right->second.rotation), right->second.position).x;
    return std::fabs(l - r);
}
