/*
 * Keeps dependency links symmetric: adding a link records it in both nodes, and a node dropping
 * its links first takes itself out of each partner's list. Messages travel over the same links to
 * the partners' owners. The apparent speed is derived from the virtual averages.
 */
#include "Runtime/Animation/Motion.h"

#include <cmath>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"

// Registered with the module's other classes (AnimationModule.cpp).
ORVEX_IMPLEMENT_UNLISTED_CLASS(Motion, 207, .isAbstract = true)

void MotionDependencyNode::AddLink(MotionDependencyNode& other)
{
    // A self-link would make RemoveAllLinks erase from the list it is walking.
    if (&other == this)
        return;
    for (MotionDependencyNode* link : m_Links)
        if (link == &other)
            return;
    m_Links.push_back(&other);
    other.m_Links.push_back(this);
}

void MotionDependencyNode::RemoveLinkTo(const MotionDependencyNode& other)
{
    for (uint32_t i = 0; i < m_Links.size(); ++i)
    {
        if (m_Links[i] == &other)
        {
            m_Links.erase(m_Links.begin() + i);
            return;
        }
    }
}

void MotionDependencyNode::RemoveAllLinks()
{
    for (MotionDependencyNode* link : m_Links)
        link->RemoveLinkTo(*this);
    m_Links.clear();
}

void MotionDependencyNode::SendToDependents(const ScriptMessageId& message) const
{
    // A copy: a receiver may unlink itself or others while it hears it.
    dynamic_array<MotionDependencyNode*> links(m_Links);
    for (MotionDependencyNode* link : links)
    {
        if (link->m_Owner == nullptr)
            continue;
        MessageData data;
        SendMessageToObject(*link->m_Owner, message, data);
    }
}

float Motion::GetApparentSpeed() const
{
    const Vector3f v = GetAverageSpeed();
    const double squares = double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z;
    const float length = std::sqrt(float(squares));
    const float half = 0.5f * GetAverageAngularSpeed();
    // Velocity (3, 0, 4) with angular speed 2 gives length 5 and half 1, so the result is 5 * (1 +
    // 1) = 10.
    return length * (1.0f + half * half);
}
