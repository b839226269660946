/*
 * Records a node's world pose and later converts it back to local values, under whatever parent
 * the node then has.
 */
#include "Runtime/ObjectModel/Transform/Internal/TransformWorldPose.h"

void CaptureTransformWorldPose(const TransformHierarchy& h, int node, TransformWorldPose& pose)
{
    h.CalculateGlobalPositionAndRotation(node, pose.position, pose.rotation);
    h.CalculateGlobalScaleMatrix(node, pose.scale);
}

bool RestoreTransformWorldPose(TransformHierarchy& h, int node, const TransformWorldPose& pose)
{
    return h.ConvertWorldToLocalTRS(node, pose.position, pose.rotation, pose.scale);
}
