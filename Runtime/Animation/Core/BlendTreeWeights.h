#pragma once

// The weights of a blend tree's children for the current parameter values:
// one-dimensional nodes share the weight between the two children whose
// thresholds surround the parameter; two-dimensional simple directional
// nodes between the two children whose directions surround the parameter
// point (and a centre child); freeform directional and cartesian nodes weigh
// every child by the gradient bands its neighbours' pair data describe;
// direct nodes take one parameter per child. EvaluateBlendTree
// (StateMachineRecords.h) multiplies them down the tree.
//
// Threading: pure functions of their arguments; they write only the arrays
// passed in. Ownership: none.

#include <cstdint>

#include "Runtime/Animation/Core/StateMachineRecords.h"

// n zeros.
void ClearBlendWeights(float* weights, uint32_t count);

// One weight per threshold; thresholds ascending.
void ComputeBlend1DWeights(const Blend1dDataConstant& data, float* weights, float x);
// One weight per child position.
void ComputeBlend2DSimpleDirectionalWeights(const Blend2dDataConstant& data, float* weights, float x, float y);
// `neighbours` and `work` hold a scratch entry per child.
void ComputeBlend2DFreeformDirectionalWeights(const Blend2dDataConstant& data, float* weights, int32_t* neighbours,
                                              Vector2fRecord* work, float x, float y);
void ComputeBlend2DFreeformCartesianWeights(const Blend2dDataConstant& data, float* weights, int32_t* neighbours,
                                            Vector2fRecord* work, float x, float y);
// By the node's kind into `weights` (one per child; the workspace's scratch
// arrays serve the freeform kinds); a direct node only clears them.
void ComputeBlendNodeWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weights, float x,
                             float y);
