#pragma once

// Motion: the abstract base of what an Animator plays (clips here; blend
// trees come with the controller assets), a NamedObject with the motion
// queries of its virtual interface and a dependency node. MotionDependencyNode
// is the two-sided list of links through which a motion (or a controller)
// tells the objects that depend on it, controllers and playables, that it
// changed ("OnDidModifyMotion") or goes away ("OnDidDeleteMotion").
//
// Threading: main thread. Ownership: a node owns its link storage; linked
// nodes drop their side of a link when either side is destroyed.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/ClassDeclaration.h"
#include "Runtime/ObjectModel/NamedObject.h"

class ScriptMessageId;

class MotionDependencyNode
{
public:
    explicit MotionDependencyNode(Object* owner) : m_Owner(owner) {}
    ~MotionDependencyNode() { RemoveAllLinks(); }
    MotionDependencyNode(const MotionDependencyNode&) = delete;
    MotionDependencyNode& operator=(const MotionDependencyNode&) = delete;

    // Links the two nodes (both sides record it); linking twice does nothing.
    void AddLink(MotionDependencyNode& other);
    void RemoveAllLinks();
    // Sends `message` to the owner of every linked node (a receiver may
    // unlink while it hears it).
    void SendToDependents(const ScriptMessageId& message) const;

    uint32_t GetLinkCount() const { return m_Links.size(); }
    Object* GetOwner() const { return m_Owner; }

private:
    void RemoveLinkTo(const MotionDependencyNode& other);

    Object* m_Owner;
    dynamic_array<MotionDependencyNode*> m_Links{kMemAnimation};
};

class Motion : public NamedObject
{
public:
    Motion(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_DependencyNode(this) {}

    ORVEX_DECLARE_CLASS(Motion, NamedObject)

    virtual float GetAverageDuration() const = 0;
    virtual float GetAverageAngularSpeed() const = 0;
    virtual Vector3f GetAverageSpeed() const = 0;
    // |v|·(1 + (0.5·ω)²) of the two averages above.
    virtual float GetApparentSpeed() const;
    virtual bool IsHumanMotion() const = 0;
    virtual bool IsLooping() const = 0;
    virtual bool IsLegacy() const = 0;
    virtual void AddDependent(MotionDependencyNode& dependent) { m_DependencyNode.AddLink(dependent); }

    MotionDependencyNode& GetDependencyNode() { return m_DependencyNode; }

protected:
    MotionDependencyNode m_DependencyNode;
};
