/*
 * Creates and destroys joints by their type tag, and writes the text shared by the kinds' dumps.
 * Create picks the class, takes a block of its size and constructs in place; Destroy looks the
 * size up again from the tag, so the two switches must list the same kinds. A kind missing from
 * JointSize would be destructed without its block being freed.
 */
#include "Runtime/Physics2D/Solver/Joint.h"

#include <new>

#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/DistanceJoint.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"

namespace orvex
{
namespace
{
template<typename Joint, typename Def>
b2Joint* Build(const b2JointDef* def, b2BlockAllocator* allocator)
{
    void* memory = allocator->Allocate(static_cast<int32_t>(sizeof(Joint)));
    // The cast is unchecked: def must really be the Def that its type tag names.
    return new (memory) Joint(static_cast<const Def*>(def));
}

// The block size of a built kind, 0 for the others.
int32_t JointSize(b2JointType type)
{
    switch (type)
    {
    case e_distanceJoint:
        return static_cast<int32_t>(sizeof(b2DistanceJoint));
    case e_ropeJoint:
        return static_cast<int32_t>(sizeof(b2RopeJoint));
    default:
        return 0;
    }
}
} // namespace

b2Joint::b2Joint(const b2JointDef* def)
    : type(def->type), bodyA(def->bodyA), bodyB(def->bodyB), collideConnected(def->collideConnected),
      userData(def->userData)
{
}

b2Joint* b2Joint::Create(const b2JointDef* def, b2BlockAllocator* allocator)
{
    switch (def->type)
    {
    case e_distanceJoint:
        return Build<b2DistanceJoint, b2DistanceJointDef>(def, allocator);
    case e_ropeJoint:
        return Build<b2RopeJoint, b2RopeJointDef>(def, allocator);
    default:
        return nullptr;
    }
}

void b2Joint::Destroy(b2Joint* joint, b2BlockAllocator* allocator)
{
    // Read before the destructor runs, because type may not be read from a destroyed object.
    int32_t size = JointSize(joint->type);
    joint->~b2Joint();
    if (size > 0)
        allocator->Free(joint, size);
}

void b2Joint::Dump()
{
    b2Log("// Dump is not supported for this joint type.\n");
}

void b2Joint::DumpHead(const char* header) const
{
    b2Log("%s", header);
    // Bodies are named by islandIndex, so the numbers must have been set there beforehand.
    b2Log("  jd.bodyA = bodies[%d];\n", bodyA->islandIndex);
    b2Log("  jd.bodyB = bodies[%d];\n", bodyB->islandIndex);
    b2Log("  jd.collideConnected = bool(%d);\n", collideConnected ? 1 : 0);
}

void b2Joint::DumpTail() const
{
    b2Log("  joints[%d] = m_world->CreateJoint(&jd);\n", index);
}
} // namespace orvex
