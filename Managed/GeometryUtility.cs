// The geometry queries over planes and points: the frustum planes of a
// camera or matrix, the box against planes test and the bounds of points (the Plane layout is in ValueTypes.cs).
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public static class GeometryUtility
    {
        // The six planes (left, right, bottom, top, near, far) of the
        // camera's frustum or of a world-to-clip matrix.
        public static Plane[] CalculateFrustumPlanes(Camera camera)
        {
            return CalculateFrustumPlanes(Multiply(camera.projectionMatrix, camera.worldToCameraMatrix));
        }

        public static Plane[] CalculateFrustumPlanes(Matrix4x4 worldToProjectionMatrix)
        {
            Plane[] planes = new Plane[6];
            Internal_ExtractPlanes(planes, worldToProjectionMatrix);
            return planes;
        }

        // a * b, column-major as the engine keeps matrices.
        static unsafe Matrix4x4 Multiply(Matrix4x4 a, Matrix4x4 b)
        {
            Matrix4x4 result = new Matrix4x4();
            float* x = (float*)&a;
            float* y = (float*)&b;
            float* r = (float*)&result;
            for (int column = 0; column < 4; ++column)
                for (int row = 0; row < 4; ++row)
                    r[column * 4 + row] = x[row] * y[column * 4] + x[4 + row] * y[column * 4 + 1] +
                                          x[8 + row] * y[column * 4 + 2] + x[12 + row] * y[column * 4 + 3];
            return result;
        }

        // Into the first six elements of planes (at least six).
        internal static void Internal_ExtractPlanes(Plane[] planes, Matrix4x4 worldToProjectionMatrix)
        {
            INTERNAL_CALL_Internal_ExtractPlanes(planes, ref worldToProjectionMatrix);
        }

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
        static extern void INTERNAL_CALL_Internal_ExtractPlanes(Plane[] planes, ref Matrix4x4 worldToProjectionMatrix);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_TestPlanesAABB(Plane[] planes, ref Bounds bounds);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_CalculateBounds(Vector3[] positions, ref Matrix4x4 transform,
                                                                  out Bounds result);
    }
}
