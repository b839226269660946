#pragma once

// The layered blend: each input port is a layer, blended in port order over
// the layers below it (override or additive) through its own mask of the
// slots it may write, its body mask and whether its root motion counts. A
// float always passes a layer's mask; a transform passes only when the
// layer's skeleton mask gives its path a positive weight. Without the
// controller's layers every layer writes every slot and only layer 0's root
// motion counts; with them the masks and root-motion bytes come from the
// controller's skeleton masks. A layer whose port weight is 0 is skipped.
//
// The per-layer node states and masks are made when the memory is
// allocated for a binding set and dropped with it, never per evaluation.
//
// Threading: Evaluate in the owning Animator's job (touching only this
// playable's layer states and the output passed in); memory on the main
// thread or in that job. Ownership: the graph owns the playable; the layer
// states and masks live in its arena.

#include "Runtime/Animation/Playables/AnimationPlayable.h"

struct ControllerConstant;

class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    struct LayerRecord
    {
        // Null: the evaluation input's.
        const HumanPoseMask* m_BodyMask = nullptr;
        float m_Weight = 0.0f;
        uint8_t m_Speed = 0;
        bool m_Additive = false;
    };

    AnimationLayerMixerPlayable() : AnimationPlayable(kAnimationPlayableLayerMixer) {}

    bool SetInput(Playable* playable, int32_t port) override;
    void SetInputWeight(int32_t port, float weight) override;
    void Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                  AnimationNodeOutput& output) override;
    // Only layers whose record weight is above 0 report events.
    void CollectEvents(float weight, dynamic_array<AnimationEventRequest>& events) override;
    void AllocateMemory(const AnimationBindingSet& bindings) override;
    void DeallocateMemory() override;

    // Null past the ports.
    LayerRecord* GetLayer(uint32_t index);
    const LayerRecord* GetLayer(uint32_t index) const;
    // The layers' masks and root motion follow the controller's layers.
    void SetControllerConstant(const ControllerConstant* constant) { m_ControllerConstant = constant; }
    const ControllerConstant* GetControllerConstant() const { return m_ControllerConstant; }
    // While memory is allocated: the layer's state, mask and root-motion
    // byte (null / false past the layers).
    AnimationNodeState* GetLayerState(uint32_t index) const;
    const ValueArrayMask* GetLayerMask(uint32_t index) const;
    bool GetLayerRootMotion(uint32_t index) const;

private:
    void SyncLayerRecords();

    dynamic_array<AnimationNodeState*> m_LayerStates{kMemDynamicArray};
    ValueArrayMask** m_LayerMasks = nullptr;
    uint8_t* m_LayerRootMotion = nullptr;
    uint32_t m_AllocatedLayerCount = 0;
    dynamic_array<LayerRecord> m_Layers{kMemDynamicArray};
    const ControllerConstant* m_ControllerConstant = nullptr;
};

// The slots a layer may write: every float, and each int or transform value
// whose ID some element of the (non-empty) skeleton mask names with a
// positive weight (ID 0 matches any such element).
void ApplySkeletonMask(const ValueArrayConstant& constant, const SkeletonMask* skeletonMask, ValueArrayMask& mask);
// Per controller layer whether its root motion counts: layer 0 unless its
// skeleton mask names the avatar's root-motion bone with weight 0, another
// layer only when its mask names that bone with a positive weight.
void ApplyRootMotionMask(const AvatarConstant* avatar, const ControllerConstant& controller, uint8_t* rootMotion,
                         uint32_t count);
