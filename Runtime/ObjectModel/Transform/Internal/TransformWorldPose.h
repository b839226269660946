#pragma once

// A node's world pose kept across a change of parent: captured before the
// move (world position, rotation and the world scale matrix in the rotated
// frame) and converted into local values under the new parent afterwards.
// Shear that a local scale cannot hold is dropped.

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchy.h"

struct TransformWorldPose
{
    Vector3f position;
    Quaternionf rotation;
    Matrix3x3f scale;
};

void CaptureTransformWorldPose(const TransformHierarchy& hierarchy, int node, TransformWorldPose& pose);
// Stores the local values that give the pose under the node's current parent;
// true when a local value changed.
bool RestoreTransformWorldPose(TransformHierarchy& hierarchy, int node, const TransformWorldPose& pose);
