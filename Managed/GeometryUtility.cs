// The geometry queries over planes and points: the box against planes test
// and the bounds of points (the Plane layout is in ValueTypes.cs).
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public static class GeometryUtility
    {
        // False when the box lies wholly outside one of the planes; more
        // than 31 planes are refused with an error (false).
        public static bool TestPlanesAABB(Plane[] planes, Bounds bounds)
        {
            return INTERNAL_CALL_TestPlanesAABB(planes, ref bounds);
        }

        // The bounds of the positions after the transform; no positions give
        // infinite extents around the origin.
        public static Bounds CalculateBounds(Vector3[] positions, Matrix4x4 transform)
        {
            Bounds result;
            INTERNAL_CALL_Internal_CalculateBounds(positions, ref transform, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_TestPlanesAABB(Plane[] planes, ref Bounds bounds);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_CalculateBounds(Vector3[] positions, ref Matrix4x4 transform,
                                                                  out Bounds result);
    }
}
