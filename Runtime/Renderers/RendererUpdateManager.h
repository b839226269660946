#pragma once

// Keeps the transform-derived data of renderers current. Each of ten
// renderer types (indexed by the low 6 bits of a renderer's type field) may
// register an entry: an interest bit (a system of the transform-change
// dispatch, Runtime/ObjectModel/Transform/TransformChangeDispatch.h) and its
// callbacks. Renderers mark their transforms with their type's bit; once a
// frame, before culling, UpdateAll lets every type process in batched jobs
// exactly the transforms that changed: the pre-update callbacks run first
// (a type may mark more of its renderers changed there), then all begins, then each
// type's changed transforms are dispatched to its job callback, then all
// finishes. UpdateSingleRenderer brings one renderer up to date on demand.
//
// An update context is the type's own record; it starts with the two-word
// head RendererUpdateContextHead, which the begin callbacks fill (the nodes
// they were given, counter -1) and the manager completes with its counter.
// A type that needs nothing more allocates the head alone
// (AllocateRendererUpdateContextHead) and frees it in its finish.
//
// Threading: main thread; job callbacks run on job threads between the
// dispatch's start and its return, which is before any finish.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchy.h"

class Renderer;

struct RendererUpdateContextHead
{
    // The renderer scene's node array given to the begin call, or the
    // caller's output for a renderer outside the scene.
    void* nodes;
    // -1 until the manager writes its counter.
    int32_t counter;
};

struct RendererUpdateTypeCallbacks
{
    // The context for all changed renderers of the type; `label` is the
    // memory label to allocate it under.
    RendererUpdateContextHead* (*begin)(void* nodes, MemoryLabel label) = nullptr;
    // The context for one renderer; null refuses single updates.
    RendererUpdateContextHead* (*beginSingle)(void* nodes, Renderer& renderer, MemoryLabel label) = nullptr;
    void (*finish)(RendererUpdateContextHead* context, MemoryLabel label) = nullptr;
    void (*job)(RendererUpdateContextHead* context, int jobIndex, const TransformAccess* nodes, int count) = nullptr;
};

class RendererUpdateManager
{
public:
    enum
    {
        kTypeCount = 10,
    };

    RendererUpdateManager();

    // Fills the type's entry. A type whose job, begin and finish equal
    // another entry's shares that entry's transform-change system (its
    // changed transforms are collected and run once, by the owner);
    // otherwise a new system for every change kind becomes the type's
    // interest bit. False for a type index outside 0..9, a type already
    // registered, missing begin, finish or job callbacks, or no free system.
    bool RegisterTransformCallbacks(int32_t typeIndex, const RendererUpdateTypeCallbacks& callbacks);
    // Whether the type runs its own system (false for a sharing type).
    bool OwnsSystem(int32_t typeIndex) const;
    // Called with the renderer scene and the counter, in type order, before
    // the render preparation; null clears.
    typedef void (*PreUpdateCallback)(void* scene, int32_t counter);
    void SetPreUpdateCallback(int32_t typeIndex, PreUpdateCallback callback);
    void CallPreUpdateCallbacks(void* scene);
    // The type's registered callbacks, null for a type without an entry.
    const RendererUpdateTypeCallbacks* GetTransformCallbacks(int32_t typeIndex) const;
    // The entry's system index, -1 for a type without one.
    int32_t GetInterestBit(int32_t typeIndex) const;
    // The bits of all registered systems.
    uint32_t GetInterestMask() const { return m_InterestMask; }

    // Written into every context the manager makes.
    void SetUpdateCounter(int32_t counter) { m_Counter = counter; }
    int32_t GetUpdateCounter() const { return m_Counter; }

    void UpdateAll(void* nodes);
    // `outsideOutput` (for a renderer not in the renderer scene) becomes the
    // context's first word when not null.
    void UpdateSingleRenderer(Renderer& renderer, void* nodes, void* outsideOutput = nullptr);

    // Marks the renderer's transform changed for every registered bit it is
    // interested in, and queues its hierarchy.
    void DirtyRenderer(Renderer& renderer);
    // Sets the type's bit on the renderer's transform and marks it changed;
    // Remove clears the bit.
    void AddRendererInterest(Renderer& renderer);
    void RemoveRendererInterest(Renderer& renderer);
    // The transform is interested in the type's bit and the bit is not
    // marked; false for a type without a bit or a renderer without a
    // transform in a hierarchy.
    bool IsRendererUpToDate(const Renderer& renderer) const;
    // One further system bit (a dispatch system index) on the renderer's
    // transform.
    void SetTransformInterest(Renderer& renderer, int32_t system, bool on);

private:
    struct Entry
    {
        PreUpdateCallback preUpdate = nullptr;
        int32_t interestBit = -1;
        RendererUpdateTypeCallbacks callbacks;
        bool enabled = false;
        bool ownsSystem = false;
    };
    const Entry* EntryOf(const Renderer& renderer) const;
    static void RunJob(void* userData, int jobIndex, const TransformAccess* nodes, int count);

    Entry m_Entries[kTypeCount];
    uint32_t m_InterestMask = 0;
    int32_t m_Counter = 0;
};

// A bare head (16-byte aligned) with `nodes` and counter -1, and its release.
RendererUpdateContextHead* AllocateRendererUpdateContextHead(void* nodes, MemoryLabel label);
void FreeRendererUpdateContextHead(RendererUpdateContextHead* head, MemoryLabel label);

// The global instance (label "Renderer"): made on first use, freed by
// DestroyRendererUpdateManager at shut-down.
RendererUpdateManager& GetRendererUpdateManager();
void DestroyRendererUpdateManager();
