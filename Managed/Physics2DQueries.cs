// The static Physics2D of the scripts: the 2D settings' properties, the
// world's queries (lines, rays, circle, box and capsule casts, 3D rays
// through the colliders' depths, point, circle, box, area and capsule
// overlaps) in their single, All and NonAlloc forms, the layer and pair
// rules, touching and contact queries and the distance of two colliders.
// The engine implements the calls natively ("OrvexEngine.Physics2D::<method>");
// the filter record and the hit keep the engine's field order.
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

        // Triggers allowed (the 2D settings still decide), nothing filtered.
        public static QueryFilter2D NoFilter()
        {
            QueryFilter2D filter = new QueryFilter2D();
            filter.acceptTriggers = true;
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

    public class Physics2D
    {
        public const int AllLayers = -1;
        public const int DefaultRaycastLayers = -5;

        public static extern int velocityIterations
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int positionIterations
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static Vector2 gravity
        {
            get { Vector2 value; INTERNAL_get_gravity(out value); return value; }
            set { INTERNAL_set_gravity(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_gravity(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_gravity(ref Vector2 value);
        public static extern bool queriesHitTriggers
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool queriesStartInColliders
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool changeStopsCallbacks
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float velocityThreshold
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float maxLinearCorrection
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float maxAngularCorrection
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float maxTranslationSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float maxRotationSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float defaultContactOffset
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float baumgarteScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float baumgarteTOIScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float timeToSleep
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float linearSleepTolerance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float angularSleepTolerance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool alwaysShowColliders
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool showColliderSleep
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool showColliderContacts
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool showColliderAABB
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float contactArrowScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static Color colliderAwakeColor
        {
            get { Color value; INTERNAL_get_colliderAwakeColor(out value); return value; }
            set { INTERNAL_set_colliderAwakeColor(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_colliderAwakeColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_colliderAwakeColor(ref Color value);
        public static Color colliderAsleepColor
        {
            get { Color value; INTERNAL_get_colliderAsleepColor(out value); return value; }
            set { INTERNAL_set_colliderAsleepColor(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_colliderAsleepColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_colliderAsleepColor(ref Color value);
        public static Color colliderContactColor
        {
            get { Color value; INTERNAL_get_colliderContactColor(out value); return value; }
            set { INTERNAL_set_colliderContactColor(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_colliderContactColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_colliderContactColor(ref Color value);
        public static Color colliderAABBColor
        {
            get { Color value; INTERNAL_get_colliderAABBColor(out value); return value; }
            set { INTERNAL_set_colliderAABBColor(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_colliderAABBColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_colliderAABBColor(ref Color value);

        static QueryFilter2D Filter(int layerMask, float minDepth, float maxDepth)
        {
            return QueryFilter2D.Layers(layerMask, minDepth, maxDepth);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_Linecast(ref Vector2 start, ref Vector2 end, ref QueryFilter2D filter, out RaycastHit2D hit);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern RaycastHit2D[] INTERNAL_CALL_Internal_LinecastAll(ref Vector2 start, ref Vector2 end, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_LinecastNonAlloc(ref Vector2 start, ref Vector2 end, ref QueryFilter2D filter, RaycastHit2D[] results);
        public static RaycastHit2D Linecast(Vector2 start, Vector2 end, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            RaycastHit2D hit;
            INTERNAL_CALL_Internal_Linecast(ref start, ref end, ref filter, out hit);
            return hit;
        }
        public static RaycastHit2D[] LinecastAll(Vector2 start, Vector2 end, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_LinecastAll(ref start, ref end, ref filter);
        }
        public static int LinecastNonAlloc(Vector2 start, Vector2 end, RaycastHit2D[] results, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_LinecastNonAlloc(ref start, ref end, ref filter, results);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_Raycast(ref Vector2 origin, ref Vector2 direction, float distance, ref QueryFilter2D filter, out RaycastHit2D hit);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern RaycastHit2D[] INTERNAL_CALL_Internal_RaycastAll(ref Vector2 origin, ref Vector2 direction, float distance, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_RaycastNonAlloc(ref Vector2 origin, ref Vector2 direction, float distance, ref QueryFilter2D filter, RaycastHit2D[] results);
        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance = Mathf.Infinity, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            RaycastHit2D hit;
            INTERNAL_CALL_Internal_Raycast(ref origin, ref direction, distance, ref filter, out hit);
            return hit;
        }
        public static RaycastHit2D[] RaycastAll(Vector2 origin, Vector2 direction, float distance = Mathf.Infinity, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_RaycastAll(ref origin, ref direction, distance, ref filter);
        }
        public static int RaycastNonAlloc(Vector2 origin, Vector2 direction, RaycastHit2D[] results, float distance = Mathf.Infinity, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_RaycastNonAlloc(ref origin, ref direction, distance, ref filter, results);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_CircleCast(ref Vector2 origin, float radius, ref Vector2 direction, float distance, ref QueryFilter2D filter, out RaycastHit2D hit);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern RaycastHit2D[] INTERNAL_CALL_Internal_CircleCastAll(ref Vector2 origin, float radius, ref Vector2 direction, float distance, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_CircleCastNonAlloc(ref Vector2 origin, float radius, ref Vector2 direction, float distance, ref QueryFilter2D filter, RaycastHit2D[] results);
        public static RaycastHit2D CircleCast(Vector2 origin, float radius, Vector2 direction, float distance = Mathf.Infinity, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            RaycastHit2D hit;
            INTERNAL_CALL_Internal_CircleCast(ref origin, radius, ref direction, distance, ref filter, out hit);
            return hit;
        }
        public static RaycastHit2D[] CircleCastAll(Vector2 origin, float radius, Vector2 direction, float distance = Mathf.Infinity, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_CircleCastAll(ref origin, radius, ref direction, distance, ref filter);
        }
        public static int CircleCastNonAlloc(Vector2 origin, float radius, Vector2 direction, RaycastHit2D[] results, float distance = Mathf.Infinity, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_CircleCastNonAlloc(ref origin, radius, ref direction, distance, ref filter, results);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_BoxCast(ref Vector2 origin, ref Vector2 size, float angle, ref Vector2 direction, float distance, ref QueryFilter2D filter, out RaycastHit2D hit);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern RaycastHit2D[] INTERNAL_CALL_Internal_BoxCastAll(ref Vector2 origin, ref Vector2 size, float angle, ref Vector2 direction, float distance, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_BoxCastNonAlloc(ref Vector2 origin, ref Vector2 size, float angle, ref Vector2 direction, float distance, ref QueryFilter2D filter, RaycastHit2D[] results);
        public static RaycastHit2D BoxCast(Vector2 origin, Vector2 size, float angle, Vector2 direction, float distance = Mathf.Infinity, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            RaycastHit2D hit;
            INTERNAL_CALL_Internal_BoxCast(ref origin, ref size, angle, ref direction, distance, ref filter, out hit);
            return hit;
        }
        public static RaycastHit2D[] BoxCastAll(Vector2 origin, Vector2 size, float angle, Vector2 direction, float distance = Mathf.Infinity, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_BoxCastAll(ref origin, ref size, angle, ref direction, distance, ref filter);
        }
        public static int BoxCastNonAlloc(Vector2 origin, Vector2 size, float angle, Vector2 direction, RaycastHit2D[] results, float distance = Mathf.Infinity, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_BoxCastNonAlloc(ref origin, ref size, angle, ref direction, distance, ref filter, results);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_CapsuleCast(ref Vector2 origin, ref Vector2 size, CapsuleDirection2D capsuleDirection, float angle, ref Vector2 direction, float distance, ref QueryFilter2D filter, out RaycastHit2D hit);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern RaycastHit2D[] INTERNAL_CALL_Internal_CapsuleCastAll(ref Vector2 origin, ref Vector2 size, CapsuleDirection2D capsuleDirection, float angle, ref Vector2 direction, float distance, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_CapsuleCastNonAlloc(ref Vector2 origin, ref Vector2 size, CapsuleDirection2D capsuleDirection, float angle, ref Vector2 direction, float distance, ref QueryFilter2D filter, RaycastHit2D[] results);
        public static RaycastHit2D CapsuleCast(Vector2 origin, Vector2 size, CapsuleDirection2D capsuleDirection, float angle, Vector2 direction, float distance = Mathf.Infinity, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            RaycastHit2D hit;
            INTERNAL_CALL_Internal_CapsuleCast(ref origin, ref size, capsuleDirection, angle, ref direction, distance, ref filter, out hit);
            return hit;
        }
        public static RaycastHit2D[] CapsuleCastAll(Vector2 origin, Vector2 size, CapsuleDirection2D capsuleDirection, float angle, Vector2 direction, float distance = Mathf.Infinity, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_CapsuleCastAll(ref origin, ref size, capsuleDirection, angle, ref direction, distance, ref filter);
        }
        public static int CapsuleCastNonAlloc(Vector2 origin, Vector2 size, CapsuleDirection2D capsuleDirection, float angle, Vector2 direction, RaycastHit2D[] results, float distance = Mathf.Infinity, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_CapsuleCastNonAlloc(ref origin, ref size, capsuleDirection, angle, ref direction, distance, ref filter, results);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetRayIntersection(ref Ray ray, float distance, int layerMask, out RaycastHit2D hit);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern RaycastHit2D[] INTERNAL_CALL_GetRayIntersectionAll(ref Ray ray, float distance, int layerMask);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetRayIntersectionNonAlloc(ref Ray ray, RaycastHit2D[] results, float distance, int layerMask);
        public static RaycastHit2D GetRayIntersection(Ray ray, float distance = Mathf.Infinity, int layerMask = AllLayers)
        {
            RaycastHit2D hit;
            INTERNAL_CALL_Internal_GetRayIntersection(ref ray, distance, layerMask, out hit);
            return hit;
        }
        public static RaycastHit2D[] GetRayIntersectionAll(Ray ray, float distance = Mathf.Infinity, int layerMask = AllLayers)
        {
            return INTERNAL_CALL_GetRayIntersectionAll(ref ray, distance, layerMask);
        }
        public static int GetRayIntersectionNonAlloc(Ray ray, RaycastHit2D[] results, float distance = Mathf.Infinity, int layerMask = AllLayers)
        {
            return INTERNAL_CALL_GetRayIntersectionNonAlloc(ref ray, results, distance, layerMask);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D INTERNAL_CALL_Internal_OverlapPoint(ref Vector2 point, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D[] INTERNAL_CALL_Internal_OverlapPointAll(ref Vector2 point, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_OverlapPointNonAlloc(ref Vector2 point, ref QueryFilter2D filter, Collider2D[] results);
        public static Collider2D OverlapPoint(Vector2 point, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapPoint(ref point, ref filter);
        }
        public static Collider2D[] OverlapPointAll(Vector2 point, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapPointAll(ref point, ref filter);
        }
        public static int OverlapPointNonAlloc(Vector2 point, Collider2D[] results, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapPointNonAlloc(ref point, ref filter, results);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D INTERNAL_CALL_Internal_OverlapCircle(ref Vector2 point, float radius, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D[] INTERNAL_CALL_Internal_OverlapCircleAll(ref Vector2 point, float radius, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_OverlapCircleNonAlloc(ref Vector2 point, float radius, ref QueryFilter2D filter, Collider2D[] results);
        public static Collider2D OverlapCircle(Vector2 point, float radius, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapCircle(ref point, radius, ref filter);
        }
        public static Collider2D[] OverlapCircleAll(Vector2 point, float radius, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapCircleAll(ref point, radius, ref filter);
        }
        public static int OverlapCircleNonAlloc(Vector2 point, float radius, Collider2D[] results, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapCircleNonAlloc(ref point, radius, ref filter, results);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D INTERNAL_CALL_Internal_OverlapBox(ref Vector2 point, ref Vector2 size, float angle, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D[] INTERNAL_CALL_Internal_OverlapBoxAll(ref Vector2 point, ref Vector2 size, float angle, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_OverlapBoxNonAlloc(ref Vector2 point, ref Vector2 size, float angle, ref QueryFilter2D filter, Collider2D[] results);
        public static Collider2D OverlapBox(Vector2 point, Vector2 size, float angle, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapBox(ref point, ref size, angle, ref filter);
        }
        public static Collider2D[] OverlapBoxAll(Vector2 point, Vector2 size, float angle, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapBoxAll(ref point, ref size, angle, ref filter);
        }
        public static int OverlapBoxNonAlloc(Vector2 point, Vector2 size, float angle, Collider2D[] results, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapBoxNonAlloc(ref point, ref size, angle, ref filter, results);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D INTERNAL_CALL_Internal_OverlapArea(ref Vector2 pointA, ref Vector2 pointB, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D[] INTERNAL_CALL_Internal_OverlapAreaAll(ref Vector2 pointA, ref Vector2 pointB, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_OverlapAreaNonAlloc(ref Vector2 pointA, ref Vector2 pointB, ref QueryFilter2D filter, Collider2D[] results);
        public static Collider2D OverlapArea(Vector2 pointA, Vector2 pointB, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapArea(ref pointA, ref pointB, ref filter);
        }
        public static Collider2D[] OverlapAreaAll(Vector2 pointA, Vector2 pointB, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapAreaAll(ref pointA, ref pointB, ref filter);
        }
        public static int OverlapAreaNonAlloc(Vector2 pointA, Vector2 pointB, Collider2D[] results, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapAreaNonAlloc(ref pointA, ref pointB, ref filter, results);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D INTERNAL_CALL_Internal_OverlapCapsule(ref Vector2 point, ref Vector2 size, CapsuleDirection2D direction, float angle, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D[] INTERNAL_CALL_Internal_OverlapCapsuleAll(ref Vector2 point, ref Vector2 size, CapsuleDirection2D direction, float angle, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_OverlapCapsuleNonAlloc(ref Vector2 point, ref Vector2 size, CapsuleDirection2D direction, float angle, ref QueryFilter2D filter, Collider2D[] results);
        public static Collider2D OverlapCapsule(Vector2 point, Vector2 size, CapsuleDirection2D direction, float angle, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapCapsule(ref point, ref size, direction, angle, ref filter);
        }
        public static Collider2D[] OverlapCapsuleAll(Vector2 point, Vector2 size, CapsuleDirection2D direction, float angle, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapCapsuleAll(ref point, ref size, direction, angle, ref filter);
        }
        public static int OverlapCapsuleNonAlloc(Vector2 point, Vector2 size, CapsuleDirection2D direction, float angle, Collider2D[] results, int layerMask = AllLayers, float minDepth = Mathf.NegativeInfinity, float maxDepth = Mathf.Infinity)
        {
            QueryFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapCapsuleNonAlloc(ref point, ref size, direction, angle, ref filter, results);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetIgnoreLayerCollision(int layer1, int layer2);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetLayerCollisionMask(int layer, int layerMask);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetLayerCollisionMask(int layer);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void IgnoreCollision(Collider2D collider1, Collider2D collider2, bool ignore = true);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetIgnoreCollision(Collider2D collider1, Collider2D collider2);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsTouching(Collider2D collider1, Collider2D collider2);
        public static bool IsTouching(Collider2D collider1, Collider2D collider2, QueryFilter2D filter)
        {
            return INTERNAL_CALL_Internal_IsTouching(collider1, collider2, ref filter);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Internal_IsTouching(Collider2D collider1, Collider2D collider2, ref QueryFilter2D filter);
        public static bool IsTouching(Collider2D collider, QueryFilter2D filter) { return INTERNAL_CALL_IsTouching(collider, ref filter); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_IsTouching(Collider2D collider, ref QueryFilter2D filter);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsTouchingLayers(Collider2D collider, int layerMask = AllLayers);

        public static int GetContacts(Collider2D collider, ContactPoint2D[] contacts)
        {
            QueryFilter2D filter = QueryFilter2D.NoFilter();
            return INTERNAL_CALL_GetColliderContacts(collider, ref filter, contacts);
        }
        public static int GetContacts(Collider2D collider, QueryFilter2D filter, ContactPoint2D[] contacts)
        {
            return INTERNAL_CALL_GetColliderContacts(collider, ref filter, contacts);
        }
        public static int GetContacts(Rigidbody2D rigidbody, ContactPoint2D[] contacts)
        {
            QueryFilter2D filter = QueryFilter2D.NoFilter();
            return INTERNAL_CALL_GetRigidbodyContacts(rigidbody, ref filter, contacts);
        }
        public static int GetContacts(Rigidbody2D rigidbody, QueryFilter2D filter, ContactPoint2D[] contacts)
        {
            return INTERNAL_CALL_GetRigidbodyContacts(rigidbody, ref filter, contacts);
        }
        public static int GetContacts(Collider2D collider, Collider2D[] colliders)
        {
            QueryFilter2D filter = QueryFilter2D.NoFilter();
            return INTERNAL_CALL_GetColliderContactsCollidersOnly(collider, ref filter, colliders);
        }
        public static int GetContacts(Collider2D collider, QueryFilter2D filter, Collider2D[] colliders)
        {
            return INTERNAL_CALL_GetColliderContactsCollidersOnly(collider, ref filter, colliders);
        }
        public static int GetContacts(Rigidbody2D rigidbody, Collider2D[] colliders)
        {
            QueryFilter2D filter = QueryFilter2D.NoFilter();
            return INTERNAL_CALL_GetRigidbodyContactsCollidersOnly(rigidbody, ref filter, colliders);
        }
        public static int GetContacts(Rigidbody2D rigidbody, QueryFilter2D filter, Collider2D[] colliders)
        {
            return INTERNAL_CALL_GetRigidbodyContactsCollidersOnly(rigidbody, ref filter, colliders);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetColliderContacts(Collider2D collider, ref QueryFilter2D filter, ContactPoint2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetRigidbodyContacts(Rigidbody2D rigidbody, ref QueryFilter2D filter, ContactPoint2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetColliderContactsCollidersOnly(Collider2D collider, ref QueryFilter2D filter, Collider2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetRigidbodyContactsCollidersOnly(Rigidbody2D rigidbody, ref QueryFilter2D filter, Collider2D[] results);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern ColliderDistance2D Distance(Collider2D colliderA, Collider2D colliderB);
        public static int OverlapCollider(Collider2D collider, QueryFilter2D filter, Collider2D[] results)
        {
            return INTERNAL_CALL_OverlapCollider(collider, ref filter, results);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_OverlapCollider(Collider2D collider, ref QueryFilter2D filter, Collider2D[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Collider2D GetColliderFromInstanceID(int instanceID);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Rigidbody2D GetRigidbodyFromInstanceID(int instanceID);
    }
}
