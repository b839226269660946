// World-space queries and node setters of TransformHierarchy. Queries walk the
// parent indices and compose the local entries; the walks that must start at
// the root collect the chain first instead of recursing, so any depth is safe.

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/ObjectModel/Transform/Internal/TransformMathPrimitives.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchy.h"
#include "Runtime/ObjectModel/Transform/TransformTempArray.h"

namespace
{
Matrix3x3f RotationMatrix(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    return m;
}

// R(q) * S
Matrix3x3f RotationScale(const TransformTRS& pose)
{
    Matrix3x3f m = RotationMatrix(pose.rotation);
    m.Scale(pose.scale);
    return m;
}

// S^-1 * R(q)^T with the safe reciprocal.
Matrix3x3f InverseRotationScale(const TransformTRS& pose)
{
    const Matrix3x3f r = RotationMatrix(pose.rotation);
    const Vector3f inv = SafeReciprocal(pose.scale);
    Matrix3x3f m;
    // Reading r at (column, row) transposes it, and the reciprocal then scales whole rows. With
    // scale.x = 2, row 0 of the transposed matrix is halved.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m.Get(row, column) = inv[row] * r.Get(column, row);
    return m;
}

// The result is a * b, so b acts on a vector first. The callers rely on this order when they put a
// parent on the left or an ancestor's inverse on the right.
Matrix3x3f Multiply(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f m = a;
    m *= b;
    return m;
}

Matrix3x3f Transposed(const Matrix3x3f& a)
{
    Matrix3x3f m = a;
    m.Transpose();
    return m;
}

Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    return RotateVectorByQuat(q, v);
}

// Multiplies by the transposed rotation matrix: each result component is the dot product of one
// matrix column with v. The transpose is the inverse only for a unit quaternion.
Vector3f InverseRotate(const Quaternionf& q, const Vector3f& v)
{
    const Matrix3x3f m = RotationMatrix(q);
    return Vector3f(m.Get(0, 0) * v.x + m.Get(1, 0) * v.y + m.Get(2, 0) * v.z,
                    m.Get(0, 1) * v.x + m.Get(1, 1) * v.y + m.Get(2, 1) * v.z,
                    m.Get(0, 2) * v.x + m.Get(1, 2) * v.y + m.Get(2, 2) * v.z);
}

// Takes over the sign of the scale and ignores its size: v = (1, 2, 3) with scale (-2, 1, 0) gives
// (-1, 2, 3). A zero scale flips nothing.
Vector3f NegateWhereNegative(const Vector3f& v, const Vector3f& scale)
{
    return Vector3f(scale.x < 0.0f ? -v.x : v.x, scale.y < 0.0f ? -v.y : v.y, scale.z < 0.0f ? -v.z : v.z);
}

// Copies the columns of a 3x3 part and a translation; the bottom row is (0, 0, 0, 1).
void CopyAffineMatrix4x4(const Matrix3x3f& m, const Vector3f& t, Matrix4x4f& out)
{
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            out.Get(row, column) = m.Get(row, column);
        out.Get(3, column) = 0.0f;
    }
    out.Get(0, 3) = t.x;
    out.Get(1, 3) = t.y;
    out.Get(2, 3) = t.z;
    out.Get(3, 3) = 1.0f;
}

// Written as !(a == b) per component so that a NaN counts as a difference. The comparison is
// exact, without a tolerance, and 0 equals -0.
bool Differs(const Vector3f& a, const Vector3f& b)
{
    return !(a.x == b.x) || !(a.y == b.y) || !(a.z == b.z);
}

bool Differs(const Quaternionf& a, const Quaternionf& b)
{
    return !(a.x == b.x) || !(a.y == b.y) || !(a.z == b.z) || !(a.w == b.w);
}

// One step of the walks: a child value through a node's local pose (to its
// parent's space) and back.
Vector3f PointToParent(const TransformTRS& pose, const Vector3f& p)
{
    // Scale first, then rotate, then translate: p = (1, 0, 0) with scale 2, no rotation and
    // position (10, 0, 0) becomes (12, 0, 0).
    return Rotate(pose.rotation, Scale(pose.scale, p)) + pose.position;
}

// A quaternion cannot hold a reflection, so negative scale is expressed by mirroring the child
// rotation before the node's own rotation is multiplied on the left.
Quaternionf RotationToParent(const TransformTRS& pose, const Quaternionf& r)
{
    return pose.rotation * MirrorRotationBySigns(r, ScaleSignVector(pose.scale));
}

// Undoes rotation and scale in the reverse order of PointToParent. The position is not handled
// here, so callers that convert points subtract it beforehand.
Vector3f VectorFromParent(const TransformTRS& pose, const Vector3f& v)
{
    return Scale(SafeReciprocal(pose.scale), InverseRotate(pose.rotation, v));
}

// Runs the steps of RotationToParent backwards; mirroring by the same signs a second time cancels
// the first.
Quaternionf RotationFromParent(const TransformTRS& pose, const Quaternionf& r)
{
    return MirrorRotationBySigns(Conjugate(pose.rotation) * r, ScaleSignVector(pose.scale));
}

// The node's chain from the root down to the node itself.
class RootFirstChain
{
public:
    // Fills the array from the back while climbing, so index 0 holds the root and Count() - 1 the
    // node. A grandchild of the root has a count of 3.
    RootFirstChain(const TransformHierarchy& h, int node) : m_Count(Depth(h, node)), m_Nodes(m_Count)
    {
        int n = node;
        for (int i = m_Count - 1; i >= 0; --i, n = h.parentIndices[n])
            m_Nodes[i] = n;
    }
    int Count() const { return m_Count; }
    int operator[](int i) { return m_Nodes[i]; }

private:
    static int Depth(const TransformHierarchy& h, int node)
    {
        int depth = 0;
        for (int n = node; n != -1; n = h.parentIndices[n])
            ++depth;
        return depth;
    }
    // Has to stay declared before m_Nodes: members are initialized in declaration order, and the
    // array is sized from this count.
    int m_Count;
    TransformTempArray<int> m_Nodes;
};
} // namespace

// --- World queries ---

Vector3f TransformHierarchy::CalculateGlobalPosition(int node) const
{
    // The local position is already expressed in the parent's space, so the walk begins at the
    // parent and the node's own rotation and scale have no influence.
    Vector3f p = localTransforms[node].position;
    for (int a = parentIndices[node]; a != -1; a = parentIndices[a])
        p = PointToParent(localTransforms[a], p);
    return p;
}

// Scale signs of the ancestors mirror the result on the way up; those of the node itself are left
// out.
Quaternionf TransformHierarchy::CalculateGlobalRotation(int node) const
{
    Quaternionf r = localTransforms[node].rotation;
    for (int a = parentIndices[node]; a != -1; a = parentIndices[a])
        r = RotationToParent(localTransforms[a], r);
    return r;
}

// Gives the same values as the two separate queries while climbing the chain only once.
void TransformHierarchy::CalculateGlobalPositionAndRotation(int node, Vector3f& position, Quaternionf& rotation) const
{
    Vector3f p = localTransforms[node].position;
    Quaternionf r = localTransforms[node].rotation;
    for (int a = parentIndices[node]; a != -1; a = parentIndices[a])
    {
        p = PointToParent(localTransforms[a], p);
        r = RotationToParent(localTransforms[a], r);
    }
    position = p;
    rotation = r;
}

// Ancestors are multiplied on the left, so the root's matrix ends up leftmost and the node's own
// scale acts first.
void TransformHierarchy::CalculateGlobalRotationScaleMatrix(int node, Matrix3x3f& out) const
{
    Matrix3x3f m = RotationScale(localTransforms[node]);
    for (int a = parentIndices[node]; a != -1; a = parentIndices[a])
        m = Multiply(RotationScale(localTransforms[a]), m);
    out = m;
}

// Takes the global rotation out of the accumulated matrix and leaves the scale part. The result is
// a full 3x3 because a rotated node under a non-uniformly scaled parent can produce off-diagonal
// entries, which a scale vector could not hold.
void TransformHierarchy::CalculateGlobalScaleMatrix(int node, Matrix3x3f& out) const
{
    Matrix3x3f m;
    CalculateGlobalRotationScaleMatrix(node, m);
    out = Multiply(Transposed(RotationMatrix(CalculateGlobalRotation(node))), m);
}

// The inverse of a product is the product of the inverses in reverse order, so each ancestor is
// appended on the right, where the forward matrix puts it on the left.
void TransformHierarchy::CalculateWorldToLocalRotationScaleMatrix(int node, Matrix3x3f& out) const
{
    Matrix3x3f w = InverseRotationScale(localTransforms[node]);
    for (int a = parentIndices[node]; a != -1; a = parentIndices[a])
        w = Multiply(w, InverseRotationScale(localTransforms[a]));
    out = w;
}

void TransformHierarchy::CalculateLocalToWorldMatrix(int node, Matrix4x4f& out) const
{
    Matrix3x3f m = RotationScale(localTransforms[node]);
    Vector3f t = localTransforms[node].position;
    for (int a = parentIndices[node]; a != -1; a = parentIndices[a])
    {
        const Matrix3x3f parent = RotationScale(localTransforms[a]);
        m = Multiply(parent, m);
        // This is PointToParent in matrix form: t is still in this ancestor's space and moves up
        // one level.
        t = parent.MultiplyVector3(t) + localTransforms[a].position;
    }
    CopyAffineMatrix4x4(m, t, out);
}

void TransformHierarchy::CalculateWorldToLocalMatrix(int node, Matrix4x4f& out) const
{
    Matrix3x3f w = InverseRotationScale(localTransforms[node]);
    // From local = w * (x - position) follows the constant part -w * position.
    Vector3f t = -w.MultiplyVector3(localTransforms[node].position);
    for (int a = parentIndices[node]; a != -1; a = parentIndices[a])
    {
        const Matrix3x3f inverse = InverseRotationScale(localTransforms[a]);
        // Has to run before w takes in this ancestor. In one dimension, take a node with scale 2
        // at 3 under a parent with scale 4 at 10: w = 0.5 and t = -1.5 at first, then t = -1.5 +
        // 0.5 * 0.25 * -10 = -2.75 and w = 0.125. World 30 then maps to 3.75 - 2.75 = 1, and
        // forward 1 gives 10 + 4 * (3 + 2) = 30.
        t = t + w.MultiplyVector3(inverse.MultiplyVector3(-localTransforms[a].position));
        w = Multiply(w, inverse);
    }
    CopyAffineMatrix4x4(w, t, out);
}

// Only the axes are free of scale; the position still contains the effect of the ancestors'
// scales.
void TransformHierarchy::CalculateLocalToWorldMatrixNoScale(int node, Matrix4x4f& out) const
{
    Vector3f p;
    Quaternionf r;
    CalculateGlobalPositionAndRotation(node, p, r);
    CopyAffineMatrix4x4(RotationMatrix(r), p, out);
}

void TransformHierarchy::CalculateWorldToLocalMatrixNoScale(int node, Matrix4x4f& out) const
{
    Vector3f p;
    Quaternionf r;
    CalculateGlobalPositionAndRotation(node, p, r);
    // Without scale the matrix is a pure rotation and translation, so the transpose is its inverse
    // and no reciprocal is needed.
    const Matrix3x3f inverse = Transposed(RotationMatrix(r));
    CopyAffineMatrix4x4(inverse, -inverse.MultiplyVector3(p), out);
}

// The point is given in the node's own space, so the walk starts at the node itself, one step
// earlier than in CalculateGlobalPosition.
Vector3f TransformHierarchy::TransformPoint(int node, const Vector3f& point) const
{
    Vector3f v = point;
    for (int n = node; n != -1; n = parentIndices[n])
        v = PointToParent(localTransforms[n], v);
    return v;
}

Vector3f TransformHierarchy::TransformVector(int node, const Vector3f& vector) const
{
    Vector3f v = vector;
    for (int n = node; n != -1; n = parentIndices[n])
    {
        const TransformTRS& pose = localTransforms[n];
        v = Rotate(pose.rotation, Scale(pose.scale, v));
    }
    return v;
}

// Scale enters only through the signs of the ancestors, so unit rotations keep the length of the
// direction. The node's own scale is not applied, not even its sign.
Vector3f TransformHierarchy::TransformDirection(int node, const Vector3f& direction) const
{
    Vector3f d = Rotate(localTransforms[node].rotation, direction);
    for (int a = parentIndices[node]; a != -1; a = parentIndices[a])
    {
        const TransformTRS& pose = localTransforms[a];
        d = Rotate(pose.rotation, NegateWhereNegative(d, pose.scale));
    }
    return d;
}

// Undoes TransformPoint, so the root's pose has to come off first and the node's last. The parent
// indices lead only upwards, which is why the chain is collected beforehand.
Vector3f TransformHierarchy::InverseTransformPoint(int node, const Vector3f& point) const
{
    RootFirstChain chain(*this, node);
    Vector3f p = point;
    for (int i = 0; i < chain.Count(); ++i)
    {
        const TransformTRS& pose = localTransforms[chain[i]];
        p = VectorFromParent(pose, p - pose.position);
    }
    return p;
}

Vector3f TransformHierarchy::InverseTransformVector(int node, const Vector3f& vector) const
{
    RootFirstChain chain(*this, node);
    Vector3f v = vector;
    for (int i = 0; i < chain.Count(); ++i)
        v = VectorFromParent(localTransforms[chain[i]], v);
    return v;
}

Vector3f TransformHierarchy::InverseTransformDirection(int node, const Vector3f& direction) const
{
    RootFirstChain chain(*this, node);
    Vector3f d = direction;
    for (int i = 0; i < chain.Count(); ++i)
    {
        const TransformTRS& pose = localTransforms[chain[i]];
        d = InverseRotate(pose.rotation, d);
        // TransformDirection leaves out the node's own scale signs, so they are left out here too;
        // otherwise a node with negative scale would not get its direction back after a round
        // trip.
        if (chain[i] != node)
            d = NegateWhereNegative(d, pose.scale);
    }
    return d;
}

// The chain includes the node and its scale signs, so the result is the local rotation that a
// child of this node would need. SetGlobalRotation therefore passes the parent.
Quaternionf TransformHierarchy::InverseTransformRotation(int node, const Quaternionf& rotation) const
{
    RootFirstChain chain(*this, node);
    Quaternionf r = rotation;
    for (int i = 0; i < chain.Count(); ++i)
        r = RotationFromParent(localTransforms[chain[i]], r);
    return r;
}

// Both references are input and output: they come in as world values and are carried down one
// level per step.
void TransformHierarchy::InverseTransformPositionAndRotation(int node, Vector3f& position, Quaternionf& rotation) const
{
    RootFirstChain chain(*this, node);
    for (int i = 0; i < chain.Count(); ++i)
    {
        const TransformTRS& pose = localTransforms[chain[i]];
        position = VectorFromParent(pose, position - pose.position);
        rotation = RotationFromParent(pose, rotation);
    }
}

// --- Node setters ---

uint32_t TransformHierarchy::StoreLocalPosition(int node, const Vector3f& position)
{
    TransformTRS& pose = localTransforms[node];
    // Compared before the write, which would hide the difference. The Store functions write the
    // value and return the interest mask for a change, or 0; marking is left to the Set functions.
    const bool changed = Differs(pose.position, position);
    pose.position = position;
    pose.positionPad = 0.0f;
    return changed ? positionInterestMask : 0u;
}

uint32_t TransformHierarchy::StoreLocalRotation(int node, const Quaternionf& rotation)
{
    TransformTRS& pose = localTransforms[node];
    // Normalized before the comparison, because that is the form the node stores.
    const Quaternionf q = NormalizeRotationSafe(rotation);
    const bool changed = Differs(pose.rotation, q);
    pose.rotation = q;
    // A new rotation also swings the descendants around this node, so systems interested in
    // positions are included.
    return changed ? rotationInterestMask | positionInterestMask : 0u;
}

uint32_t TransformHierarchy::StoreLocalScale(int node, const Vector3f& scale)
{
    TransformTRS& pose = localTransforms[node];
    const bool changed = Differs(pose.scale, scale);
    pose.scale = scale;
    pose.scalePad = 0.0f;
    if (!changed)
        return 0u;
    // Gets only the hierarchy and the node index, so the new scale must already be stored.
    UpdateLocalTransformType(*this, node);
    // Scale moves the descendants, and its signs mirror their rotations, so all three masks apply.
    return scaleInterestMask | rotationInterestMask | positionInterestMask;
}

bool TransformHierarchy::SetLocalPosition(int node, const Vector3f& position)
{
    return MarkIfChanged(node, StoreLocalPosition(node, position));
}

bool TransformHierarchy::SetLocalRotation(int node, const Quaternionf& rotation)
{
    return MarkIfChanged(node, StoreLocalRotation(node, rotation));
}

bool TransformHierarchy::SetLocalScale(int node, const Vector3f& scale)
{
    return MarkIfChanged(node, StoreLocalScale(node, scale));
}

// Writes both values before a single MarkChanged call instead of marking once per setter. Position
// interest is part of the mask in either case, since a rotation alone moves descendants.
bool TransformHierarchy::SetLocalPositionAndRotation(int node, const Vector3f& position, const Quaternionf& rotation)
{
    TransformTRS& pose = localTransforms[node];
    const Quaternionf q = NormalizeRotationSafe(rotation);
    const bool positionChanged = Differs(pose.position, position);
    const bool rotationChanged = Differs(pose.rotation, q);
    pose.position = position;
    pose.positionPad = 0.0f;
    pose.rotation = q;
    if (positionChanged || rotationChanged)
        MarkChanged(node, positionInterestMask | (rotationChanged ? rotationInterestMask : 0u));
    return positionChanged || rotationChanged;
}

bool TransformHierarchy::SetLocalTRS(int node, const Vector3f& position, const Quaternionf& rotation,
                                     const Vector3f& scale)
{
    TransformTRS& pose = localTransforms[node];
    const Quaternionf q = NormalizeRotationSafe(rotation);
    const bool positionChanged = Differs(pose.position, position);
    const bool rotationChanged = Differs(pose.rotation, q);
    const bool scaleChanged = Differs(pose.scale, scale);
    pose.position = position;
    pose.positionPad = 0.0f;
    pose.rotation = q;
    pose.scale = scale;
    pose.scalePad = 0.0f;
    if (scaleChanged)
        UpdateLocalTransformType(*this, node);
    if (!(positionChanged || rotationChanged || scaleChanged))
        return false;
    // The mask grows with the reach of the change: a new position alone gives position, a new
    // rotation gives position and rotation, and a new scale gives all three.
    uint32_t mask = positionInterestMask;
    if (rotationChanged || scaleChanged)
        mask |= rotationInterestMask;
    if (scaleChanged)
        mask |= scaleInterestMask;
    MarkChanged(node, mask);
    return true;
}

bool TransformHierarchy::SetGlobalPosition(int node, const Vector3f& position)
{
    const int parent = parentIndices[node];
    // The point is converted into the parent's space, not the node's, because that is where a
    // local position lives. A root's local values are world values already.
    return SetLocalPosition(node, parent == -1 ? position : InverseTransformPoint(parent, position));
}

bool TransformHierarchy::SetGlobalRotation(int node, const Quaternionf& rotation)
{
    const int parent = parentIndices[node];
    return SetLocalRotation(node, parent == -1 ? rotation : InverseTransformRotation(parent, rotation));
}

bool TransformHierarchy::SetGlobalPositionAndRotation(int node, const Vector3f& position, const Quaternionf& rotation)
{
    Vector3f p = position;
    Quaternionf r = rotation;
    const int parent = parentIndices[node];
    // Position and rotation go down the chain together, so the parent's ancestors are collected
    // only once.
    if (parent != -1)
        InverseTransformPositionAndRotation(parent, p, r);
    return SetLocalPositionAndRotation(node, p, r);
}

bool TransformHierarchy::SetLocalEulerAngles(int node, const Vector3f& degrees, int order)
{
    return SetLocalRotation(node, EulerDegreesToQuaternionPolynomial(degrees, order));
}

bool TransformHierarchy::RotateAroundWorldAxis(int node, const Vector3f& axis, float radians)
{
    const Quaternionf delta = AxisAngleToQuaternionPolynomial(axis, radians);
    // Multiplying delta on the left turns about an axis in world space; on the right it would turn
    // about the node's own axis.
    return SetGlobalRotation(node, delta * CalculateGlobalRotation(node));
}

// Sets the world pose and then picks the local scale that comes closest to worldScale in its
// diagonal. Under an unrotated parent with scale 2, a world scale of 6 gives 0.5 * 6 = 3.
bool TransformHierarchy::ConvertWorldToLocalTRS(int node, const Vector3f& position, const Quaternionf& rotation,
                                                const Matrix3x3f& worldScale)
{
    // Has to come first, since the scale step below reads the local rotation stored here.
    bool changed = SetGlobalPositionAndRotation(node, position, rotation);
    // Rebuilds the full world rotation-scale matrix, the reverse of the split in
    // CalculateGlobalScaleMatrix.
    Matrix3x3f kept = Multiply(RotationMatrix(rotation), worldScale);
    const int parent = parentIndices[node];
    if (parent != -1)
    {
        Matrix3x3f parentInverse;
        CalculateWorldToLocalRotationScaleMatrix(parent, parentInverse);
        kept = Multiply(parentInverse, kept);
    }
    // With the parent's part gone, taking off the local rotation leaves the local scale matrix.
    // Only its diagonal fits a scale vector; off-diagonal entries are dropped.
    const Matrix3x3f local = Multiply(Transposed(RotationMatrix(localTransforms[node].rotation)), kept);
    changed |= SetLocalScale(node, Vector3f(local.Get(0, 0), local.Get(1, 1), local.Get(2, 2)));
    return changed;
}
