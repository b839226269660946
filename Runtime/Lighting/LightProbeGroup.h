#pragma once

// The component that marks where light probes go when lighting is baked
// (persistent id 220, registered as "LightProbeGroup"). The player keeps no
// probe data in it (the baked result is the LightProbes asset): only the
// Behaviour part is stored, and fields that authoring tools add (probe
// positions) are skipped by the converting reader. While active and enabled
// a group is linked at the front of the process-wide list of active groups,
// which nothing in the player walks.
//
// Threading: main thread.

#include "Runtime/ObjectModel/Behaviour.h"

class LightProbeGroup;

// A link of the list of active groups: a circular doubly linked list whose
// head (GetActiveLightProbeGroups) is a sentinel with no owner, pointing to
// itself when the list is empty. A node outside the list has null links.
struct LightProbeGroupListNode
{
    LightProbeGroupListNode* next = nullptr;
    LightProbeGroupListNode* previous = nullptr;
    LightProbeGroup* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
};

class LightProbeGroup : public Behaviour
{
public:
    LightProbeGroup(MemoryLabel label, ObjectCreationMode mode);
    ~LightProbeGroup() override;

    ORVEX_DECLARE_CLASS(LightProbeGroup, Behaviour)

    // Unlinked first when linked, then inserted at the front.
    void RegisterActive() override;
    void UnregisterActive() override;

    const LightProbeGroupListNode& GetListNode() const { return m_Node; }

private:
    LightProbeGroupListNode m_Node;
};

LightProbeGroupListNode& GetActiveLightProbeGroups();
