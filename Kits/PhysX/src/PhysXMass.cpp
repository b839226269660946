// Mass properties from shapes: volume, centre and inertia tensor of each box,
// sphere and X-axis capsule, summed about the centre of mass and turned into
// principal axes (Jacobi rotations).

#include "Kits/PhysX/include/PxCooking.h"
#include "Kits/PhysX/src/PhysXInternal.h"

namespace orvexpx
{
using namespace detail;

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Indexed as m[row][column]. The zero initialiser matters: the tensor sum in UpdateMass and the
// reset in Jacobi both start from it.
struct Mat3
{
    double m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
};

// Column j of the result is the image of axis j under q, so the matrix takes shape-frame vectors
// to the parent frame. The columns come from rotating the three unit axes, hence the swapped
// indices in the copy.
Mat3 RotationOf(const PxQuat& q)
{
    PxVec3 c[3] = {q.rotate(PxVec3(1, 0, 0)), q.rotate(PxVec3(0, 1, 0)), q.rotate(PxVec3(0, 0, 1))};
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = c[j][i];
    return r;
}

// Volume and the diagonal inertia per unit density of a shape in its frame.
double VolumeAndInertia(const PxGeometryHolder& g, double inertia[3])
{
    switch (g.getType())
    {
    case PxGeometryType::eBOX:
    {
        // Half extents, so the usual m/12 * (height^2 + depth^2) becomes v/3 * (y*y + z*z). Half
        // extents 1, 2, 3 give v = 48 and inertia 208, 160, 80.
        double x = g.box().halfExtents.x, y = g.box().halfExtents.y, z = g.box().halfExtents.z;
        double v = 8 * x * y * z;
        inertia[0] = v / 3 * (y * y + z * z);
        inertia[1] = v / 3 * (x * x + z * z);
        inertia[2] = v / 3 * (x * x + y * y);
        return v;
    }
    case PxGeometryType::eSPHERE:
    {
        double r = g.sphere().radius;
        double v = 4.0 / 3.0 * kPi * r * r * r;
        inertia[0] = inertia[1] = inertia[2] = 0.4 * v * r * r;
        return v;
    }
    case PxGeometryType::eCAPSULE:
    {
        // `length` is the cylinder part alone. The two half-sphere caps together make one full
        // sphere, which is why `caps` uses the sphere volume.
        double r = g.capsule().radius, h = g.capsule().halfHeight, length = 2 * h;
        double cylinder = kPi * r * r * length;
        double caps = 4.0 / 3.0 * kPi * r * r * r;
        inertia[0] = cylinder * r * r / 2 + caps * 0.4 * r * r;
        // Across the axis each cap is moved out to its end of the cylinder. A half sphere's
        // centroid lies 3r/8 beyond its flat face, which gives the 3 * length * r / 8 term next to
        // length^2 / 4. With length 0 the sum falls back to the sphere's 0.4 * caps * r * r.
        double across = cylinder * (length * length / 12 + r * r / 4) +
                        caps * (0.4 * r * r + length * length / 4 + 3 * length * r / 8);
        inertia[1] = inertia[2] = across;
        return cylinder + caps;
    }
    case PxGeometryType::eCONVEXMESH:
    {
        // A hull weighs as the box of its scaled bounds.
        const PxConvexMeshGeometry& hull = g.convexMesh();
        const PxBounds3 b = hull.convexMesh->getLocalBounds();
        const PxVec3& s = hull.scale.scale;
        // The absolute value keeps a mirrored (negative) scale from giving a negative extent, and
        // with it a negative volume.
        double x = std::fabs(0.5 * (b.maximum.x - b.minimum.x) * s.x);
        double y = std::fabs(0.5 * (b.maximum.y - b.minimum.y) * s.y);
        double z = std::fabs(0.5 * (b.maximum.z - b.minimum.z) * s.z);
        double v = 8 * x * y * z;
        inertia[0] = v / 3 * (y * y + z * z);
        inertia[1] = v / 3 * (x * x + z * z);
        inertia[2] = v / 3 * (x * x + y * y);
        return v;
    }
    // Other geometry types add neither volume nor inertia. A body made only of them reaches the
    // zero-volume branch of UpdateMass.
    default:
        inertia[0] = inertia[1] = inertia[2] = 0;
        return 0;
    }
}

// Eigenvalues (diagonal of `a` on return) and eigenvectors (columns of v) of
// a symmetric matrix.
void Jacobi(Mat3& a, Mat3& v)
{
    // v starts as the identity and gathers every rotation applied to `a`, so its column k stays
    // paired with diagonal entry k.
    v = Mat3();
    for (int i = 0; i < 3; ++i)
        v.m[i][i] = 1;
    for (int sweep = 0; sweep < 50; ++sweep)
    {
        // Both sums are of squares, so the 1e-24 limit means off-diagonal terms about 1e-12 of the
        // diagonal ones. The test is relative so that very light and very heavy bodies converge
        // alike; the sweep count only bounds the loop.
        double off = a.m[0][1] * a.m[0][1] + a.m[0][2] * a.m[0][2] + a.m[1][2] * a.m[1][2];
        double diag = a.m[0][0] * a.m[0][0] + a.m[1][1] * a.m[1][1] + a.m[2][2] * a.m[2][2];
        if (off <= 1e-24 * diag || off == 0)
            return;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q)
            {
                // An entry that is already zero needs no rotation, and would be a division by zero
                // in theta.
                if (a.m[p][q] == 0)
                    continue;
                // t is the tangent of the smaller of the two angles that zero a[p][q], so the turn
                // is at most 45 degrees. With a[p][p] = a[q][q] = 2 and a[p][q] = 1, theta is 0, t
                // is 1, c and s are 0.7071, and the diagonal becomes 1 and 3.
                double theta = (a.m[q][q] - a.m[p][p]) / (2 * a.m[p][q]);
                double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                double c = 1 / std::sqrt(t * t + 1), s = t * c;
                // Columns first, then rows: together they form J^T * a * J, which keeps the matrix
                // symmetric. Both old values are read before either is written.
                for (int k = 0; k < 3; ++k)
                {
                    double akp = a.m[k][p], akq = a.m[k][q];
                    a.m[k][p] = c * akp - s * akq;
                    a.m[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k)
                {
                    double apk = a.m[p][k], aqk = a.m[q][k];
                    a.m[p][k] = c * apk - s * aqk;
                    a.m[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k)
                {
                    double vkp = v.m[k][p], vkq = v.m[k][q];
                    v.m[k][p] = c * vkp - s * vkq;
                    v.m[k][q] = s * vkp + c * vkq;
                }
            }
    }
}

// Expects a proper rotation (determinant +1). Each branch takes the root of a component that is
// well away from zero and divides by four times that component, so half turns, where w is 0, stay
// accurate.
PxQuat QuatOf(const Mat3& r)
{
    double trace = r.m[0][0] + r.m[1][1] + r.m[2][2];
    double x, y, z, w;
    // The trace is 4w^2 - 1, so here w is above 0.5. The identity has trace 3, s = 4 and w = 1.
    if (trace > 0)
    {
        double s = std::sqrt(trace + 1) * 2;
        w = s / 4, x = (r.m[2][1] - r.m[1][2]) / s, y = (r.m[0][2] - r.m[2][0]) / s, z = (r.m[1][0] - r.m[0][1]) / s;
    }
    else if (r.m[0][0] > r.m[1][1] && r.m[0][0] > r.m[2][2])
    {
        // s is 4x. A half turn about X has diagonal 1, -1, -1, so s = 4, x = 1 and w = 0.
        double s = std::sqrt(1 + r.m[0][0] - r.m[1][1] - r.m[2][2]) * 2;
        w = (r.m[2][1] - r.m[1][2]) / s, x = s / 4, y = (r.m[0][1] + r.m[1][0]) / s, z = (r.m[0][2] + r.m[2][0]) / s;
    }
    else if (r.m[1][1] > r.m[2][2])
    {
        double s = std::sqrt(1 + r.m[1][1] - r.m[0][0] - r.m[2][2]) * 2;
        w = (r.m[0][2] - r.m[2][0]) / s, x = (r.m[0][1] + r.m[1][0]) / s, y = s / 4, z = (r.m[1][2] + r.m[2][1]) / s;
    }
    else
    {
        double s = std::sqrt(1 + r.m[2][2] - r.m[0][0] - r.m[1][1]) * 2;
        w = (r.m[1][0] - r.m[0][1]) / s, x = (r.m[0][2] + r.m[2][0]) / s, y = (r.m[1][2] + r.m[2][1]) / s, z = s / 4;
    }
    return PxQuat(float(x), float(y), float(z), float(w)).getNormalized();
}

// Shared body of both public calls: `value` is a density or a total mass depending on `byDensity`.
// Shapes are gathered first, then the centre, then the tensor about that centre, since the last
// step needs the final centre.
bool UpdateMass(PxRigidDynamic& body, bool byDensity, float value, const PxVec3* massLocalPose, bool includeNonSim)
{
    const char* what = byDensity ? "PxRigidBodyExt::updateMassAndInertia" : "PxRigidBodyExt::setMassAndUpdateInertia";
    // Refused input returns before the body is touched, so its old mass properties remain.
    if (!IsFinite(value) || value <= 0 || (massLocalPose != nullptr && !massLocalPose->isFinite()))
    {
        ORVEXPX_REFUSE("%s: invalid mass, density or centre of mass", what);
        return false;
    }
    PxShape* shapes[256];
    PxU32 count = body.getNbShapes();
    struct Part
    {
        double volume;
        double inertia[3];
        PxTransform pose;
    };
    KitVector<Part> parts;
    double volume = 0, centre[3] = {0, 0, 0};
    // Shapes are fetched in pages of 256 to fit the fixed array. A body with 300 shapes takes two
    // passes, starting at 0 and 256.
    for (PxU32 start = 0; start < count; start += 256)
    {
        PxU32 n = body.getShapes(shapes, 256, start);
        for (PxU32 i = 0; i < n; ++i)
        {
            const ShapeCore& s = ShapeCore::Of(*shapes[i]);
            if (!s.IsSimulation() && !includeNonSim)
                continue;
            Part p;
            p.volume = VolumeAndInertia(s.geometry, p.inertia);
            p.pose = s.localPose;
            parts.push_back(p);
            volume += p.volume;
            // The centre is weighted by volume, which equals weighting by mass because all parts
            // share one density.
            for (int k = 0; k < 3; ++k)
                centre[k] += p.volume * p.pose.p[k];
        }
    }
    // Without volume there is nothing to divide by below, so the body gets an equal inertia on all
    // three axes, about the given centre or the actor's origin.
    if (parts.empty() || volume <= 0)
    {
        float mass = byDensity ? value : value;
        body.setMass(mass);
        body.setCMassLocalPose(PxTransform(massLocalPose != nullptr ? *massLocalPose : PxVec3()));
        body.setMassSpaceInertiaTensor(PxVec3(mass));
        return true;
    }
    // A requested mass is turned into a density so both modes share the rest: mass 10 over volume
    // 2 works as density 5, and the product gives 10 back.
    double density = byDensity ? value : value / volume;
    double mass = density * volume;
    for (double& c : centre)
        c /= volume;
    // A given centre replaces the computed one before the offsets are taken, so the tensor is
    // about the point the body will really use.
    if (massLocalPose != nullptr)
        for (int k = 0; k < 3; ++k)
            centre[k] = (*massLocalPose)[k];
    // The tensor about the centre: each part's, rotated into the actor frame,
    // moved by the parallel-axis term.
    Mat3 total;
    for (const Part& p : parts)
    {
        Mat3 r = RotationOf(p.pose.q);
        double d[3] = {p.pose.p.x - centre[0], p.pose.p.y - centre[1], p.pose.p.z - centre[2]};
        double m = density * p.volume;
        double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
            {
                // One entry of R * D * R^T, where D is the part's diagonal inertia times the
                // density.
                double rotated = 0;
                for (int k = 0; k < 3; ++k)
                    rotated += r.m[i][k] * density * p.inertia[k] * r.m[j][k];
                // A part of mass 2 offset by (3, 0, 0) has dd = 9: it adds nothing about X and 18
                // about each of Y and Z.
                total.m[i][j] += rotated + m * ((i == j ? dd : 0) - d[i] * d[j]);
            }
    }
    Mat3 axes;
    // From here `total` holds the principal moments on its diagonal and `axes` the matching
    // directions as columns; the actor-frame tensor is gone.
    Jacobi(total, axes);
    // A right-handed frame for the rotation.
    double det = axes.m[0][0] * (axes.m[1][1] * axes.m[2][2] - axes.m[1][2] * axes.m[2][1]) -
                 axes.m[0][1] * (axes.m[1][0] * axes.m[2][2] - axes.m[1][2] * axes.m[2][0]) +
                 axes.m[0][2] * (axes.m[1][0] * axes.m[2][1] - axes.m[1][1] * axes.m[2][0]);
    // A negated eigenvector is still an eigenvector for the same moment, so flipping one column
    // repairs the handedness without changing the inertia.
    if (det < 0)
        for (int i = 0; i < 3; ++i)
            axes.m[i][2] = -axes.m[i][2];
    body.setMass(float(mass));
    // The rotation of this pose is the frame in which the inertia below is diagonal. The two must
    // be set from the same result, or the moments would apply to the wrong axes.
    body.setCMassLocalPose(PxTransform(PxVec3(float(centre[0]), float(centre[1]), float(centre[2])), QuatOf(axes)));
    body.setMassSpaceInertiaTensor(PxVec3(float(total.m[0][0]), float(total.m[1][1]), float(total.m[2][2])));
    return true;
}
} // namespace

bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidDynamic& body, float mass, const PxVec3* massLocalPose,
                                             bool includeNonSimShapes)
{
    return UpdateMass(body, false, mass, massLocalPose, includeNonSimShapes);
}

bool PxRigidBodyExt::updateMassAndInertia(PxRigidDynamic& body, float density, const PxVec3* massLocalPose,
                                          bool includeNonSimShapes)
{
    return UpdateMass(body, true, density, massLocalPose, includeNonSimShapes);
}

} // namespace orvexpx
