// The 2D world's queries for scripts: rays, lines and point, circle and box
// overlaps. The engine implements the calls natively
// ("OrvexEngine.Physics2D::<method>"); the filter record and the hit keep
// the engine's field order.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    // Which colliders a query may report: triggers, layers, depths and
    // normal angles (degrees), each test switched on by its flag.
    [StructLayout(LayoutKind.Sequential)]
    public struct QueryFilter2D
    {
        public bool acceptTriggers;
        public bool filterByLayer;
        public bool filterByDepth;
        public bool filterByNormalAngle;
        public int layerMask;
        public float depthMin;
        public float depthMax;
        public float normalAngleMin;
        public float normalAngleMax;

        // Triggers allowed (the 2D settings still decide), the layers of
        // `mask`, depths within [minDepth, maxDepth].
        public static QueryFilter2D Layers(int mask, float minDepth, float maxDepth)
        {
            QueryFilter2D filter = new QueryFilter2D();
            filter.acceptTriggers = true;
            filter.filterByLayer = true;
            filter.layerMask = mask;
            filter.filterByDepth = true;
            filter.depthMin = minDepth;
            filter.depthMax = maxDepth;
            return filter;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct RaycastHit2D
    {
        Vector2 m_Centroid;
        Vector2 m_Point;
        Vector2 m_Normal;
        float m_Distance;
        float m_Fraction;
        Collider2D m_Collider;

        public Vector2 centroid { get { return m_Centroid; } }
        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } }
        public float fraction { get { return m_Fraction; } }
        public Collider2D collider { get { return m_Collider; } }
    }

    public partial class Physics2D
    {
        public const int AllLayers = -1;

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_Raycast(ref Vector2 origin, ref Vector2 direction, float distance,
                                                          ref QueryFilter2D filter, out RaycastHit2D hit);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_Internal_RaycastNonAlloc(ref Vector2 origin, ref Vector2 direction,
                                                                 float distance, ref QueryFilter2D filter,
                                                                 RaycastHit2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_Linecast(ref Vector2 start, ref Vector2 end, ref QueryFilter2D filter,
                                                           out RaycastHit2D hit);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Collider2D INTERNAL_CALL_Internal_OverlapPoint(ref Vector2 point, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_Internal_OverlapPointNonAlloc(ref Vector2 point, ref QueryFilter2D filter,
                                                                      Collider2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Collider2D INTERNAL_CALL_Internal_OverlapCircle(ref Vector2 point, float radius,
                                                                      ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_Internal_OverlapCircleNonAlloc(ref Vector2 point, float radius,
                                                                       ref QueryFilter2D filter, Collider2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Collider2D INTERNAL_CALL_Internal_OverlapBox(ref Vector2 point, ref Vector2 size, float angle,
                                                                   ref QueryFilter2D filter);

        static QueryFilter2D Filter(int layerMask, float minDepth, float maxDepth)
        {
            return QueryFilter2D.Layers(layerMask, minDepth, maxDepth);
        }

        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance = Mathf.Infinity,
                                           int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity,
                                           float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            RaycastHit2D hit;
            INTERNAL_CALL_Internal_Raycast(ref origin, ref direction, distance, ref filter, out hit);
            return hit;
        }

        public static int RaycastNonAlloc(Vector2 origin, Vector2 direction, RaycastHit2D[] results,
                                          float distance = Mathf.Infinity, int layerMask = AllLayers)
        {
            QueryFilter2D filter = Filter(layerMask, Mathf.NegativeInfinity, Mathf.Infinity);
            return INTERNAL_CALL_Internal_RaycastNonAlloc(ref origin, ref direction, distance, ref filter, results);
        }

        public static RaycastHit2D Linecast(Vector2 start, Vector2 end, int layerMask = AllLayers)
        {
            QueryFilter2D filter = Filter(layerMask, Mathf.NegativeInfinity, Mathf.Infinity);
            RaycastHit2D hit;
            INTERNAL_CALL_Internal_Linecast(ref start, ref end, ref filter, out hit);
            return hit;
        }

        public static Collider2D OverlapPoint(Vector2 point, int layerMask = AllLayers)
        {
            QueryFilter2D filter = Filter(layerMask, Mathf.NegativeInfinity, Mathf.Infinity);
            return INTERNAL_CALL_Internal_OverlapPoint(ref point, ref filter);
        }

        public static int OverlapPointNonAlloc(Vector2 point, Collider2D[] results, int layerMask = AllLayers)
        {
            QueryFilter2D filter = Filter(layerMask, Mathf.NegativeInfinity, Mathf.Infinity);
            return INTERNAL_CALL_Internal_OverlapPointNonAlloc(ref point, ref filter, results);
        }

        public static Collider2D OverlapCircle(Vector2 point, float radius, int layerMask = AllLayers)
        {
            QueryFilter2D filter = Filter(layerMask, Mathf.NegativeInfinity, Mathf.Infinity);
            return INTERNAL_CALL_Internal_OverlapCircle(ref point, radius, ref filter);
        }

        public static int OverlapCircleNonAlloc(Vector2 point, float radius, Collider2D[] results,
                                                int layerMask = AllLayers)
        {
            QueryFilter2D filter = Filter(layerMask, Mathf.NegativeInfinity, Mathf.Infinity);
            return INTERNAL_CALL_Internal_OverlapCircleNonAlloc(ref point, radius, ref filter, results);
        }

        public static Collider2D OverlapBox(Vector2 point, Vector2 size, float angle, int layerMask = AllLayers)
        {
            QueryFilter2D filter = Filter(layerMask, Mathf.NegativeInfinity, Mathf.Infinity);
            return INTERNAL_CALL_Internal_OverlapBox(ref point, ref size, angle, ref filter);
        }
    }
}
