#pragma once

// The joint records that bodies and contacts read: the link of a joint in
// a body's joint list and the joint base's collide-connected flag. Joint
// kinds, their factory and the world's joint list use come with the step.
//
// Threading: main thread. Ownership: joints belong to their world.

namespace orvex
{
class b2Body;
class b2Joint;

// One link of a body's joint list.
struct b2JointEdge
{
    b2Body* other = nullptr;
    b2Joint* joint = nullptr;
    b2JointEdge* prev = nullptr;
    b2JointEdge* next = nullptr;
};

class b2Joint
{
public:
    virtual ~b2Joint() = default;

    bool GetCollideConnected() const { return collideConnected; }

    bool collideConnected = false;
};
} // namespace orvex
