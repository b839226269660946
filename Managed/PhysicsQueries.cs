// The scene queries of the scripts: raycasts, sphere, capsule and box casts,
// overlap checks and lists, penetration, closest point and ignored collider
// pairs. The engine runs them on the physics scene
// ("OrvexEngine.Physics::<method>"); directions need not be unit length.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public partial class Physics
    {
        public const int IgnoreRaycastLayer = 1 << 2;
        public const int DefaultRaycastLayers = ~IgnoreRaycastLayer;
        public const int AllLayers = ~0;
        const float Infinity = float.PositiveInfinity;
        const QueryTriggerInteraction Global = QueryTriggerInteraction.UseGlobal;

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_Raycast(ref Vector3 origin, ref Vector3 direction, out RaycastHit hitInfo,
                                                          float maxDistance, int layerMask, QueryTriggerInteraction q);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_RaycastTest(ref Vector3 origin, ref Vector3 direction, float maxDistance,
                                                              int layerMask, QueryTriggerInteraction q);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern RaycastHit[] INTERNAL_CALL_RaycastAll(ref Ray ray, float maxDistance, int layerMask,
                                                            QueryTriggerInteraction q);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_RaycastNonAlloc(ref Ray ray, RaycastHit[] results, float maxDistance, int layerMask,
                                                        QueryTriggerInteraction q);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_CapsuleCast(ref Vector3 point1, ref Vector3 point2, float radius,
                                                              ref Vector3 direction, out RaycastHit hitInfo,
                                                              float maxDistance, int layerMask, QueryTriggerInteraction q);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern RaycastHit[] INTERNAL_CALL_CapsuleCastAll(ref Vector3 point1, ref Vector3 point2, float radius,
                                                                ref Vector3 direction, float maxDistance, int layerMask,
                                                                QueryTriggerInteraction q);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_CapsuleCastNonAlloc(ref Vector3 point1, ref Vector3 point2, float radius,
                                                            ref Vector3 direction, RaycastHit[] results, float maxDistance,
                                                            int layerMask, QueryTriggerInteraction q);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_BoxCast(ref Vector3 center, ref Vector3 halfExtents,
                                                          ref Quaternion orientation, ref Vector3 direction,
                                                          out RaycastHit hitInfo, float maxDistance, int layerMask,
                                                          QueryTriggerInteraction q);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern RaycastHit[] INTERNAL_CALL_BoxCastAll(ref Vector3 center, ref Vector3 halfExtents,
                                                            ref Vector3 direction, ref Quaternion orientation,
                                                            float maxDistance, int layerMask, QueryTriggerInteraction q);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_BoxCastNonAlloc(ref Vector3 center, ref Vector3 halfExtents, ref Vector3 direction,
                                                        RaycastHit[] results, ref Quaternion orientation,
                                                        float maxDistance, int layerMask, QueryTriggerInteraction q);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_CheckSphere(ref Vector3 position, float radius, int layerMask,
                                                     QueryTriggerInteraction q);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_CheckCapsule(ref Vector3 start, ref Vector3 end, float radius, int layerMask,
                                                      QueryTriggerInteraction q);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_CheckBox(ref Vector3 center, ref Vector3 halfExtents, ref Quaternion orientation,
                                                  int layerMask, QueryTriggerInteraction q);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Collider[] INTERNAL_CALL_OverlapSphere(ref Vector3 position, float radius, int layerMask,
                                                             QueryTriggerInteraction q);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Collider[] INTERNAL_CALL_OverlapCapsule(ref Vector3 point0, ref Vector3 point1, float radius,
                                                              int layerMask, QueryTriggerInteraction q);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Collider[] INTERNAL_CALL_OverlapBox(ref Vector3 center, ref Vector3 halfExtents,
                                                          ref Quaternion orientation, int layerMask,
                                                          QueryTriggerInteraction q);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_OverlapSphereNonAlloc(ref Vector3 position, float radius, Collider[] results,
                                                              int layerMask, QueryTriggerInteraction q);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_OverlapCapsuleNonAlloc(ref Vector3 point0, ref Vector3 point1, float radius,
                                                               Collider[] results, int layerMask, QueryTriggerInteraction q);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_OverlapBoxNonAlloc(ref Vector3 center, ref Vector3 halfExtents, Collider[] results,
                                                           ref Quaternion orientation, int layerMask,
                                                           QueryTriggerInteraction q);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_ComputePenetration(Collider colliderA, ref Vector3 positionA,
                                                            ref Quaternion rotationA, Collider colliderB,
                                                            ref Vector3 positionB, ref Quaternion rotationB,
                                                            out Vector3 direction, out float distance);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ClosestPoint(ref Vector3 point, Collider collider, ref Vector3 position,
                                                      ref Quaternion rotation, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void IgnoreCollision(Collider collider1, Collider collider2, bool ignore);
        public static void IgnoreCollision(Collider collider1, Collider collider2) { IgnoreCollision(collider1, collider2, true); }

        // Raycasts.
        public static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = Infinity,
                                   int layerMask = DefaultRaycastLayers, QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return INTERNAL_CALL_Internal_RaycastTest(ref origin, ref direction, maxDistance, layerMask, queryTriggerInteraction);
        }
        public static bool Raycast(Vector3 origin, Vector3 direction, out RaycastHit hitInfo, float maxDistance = Infinity,
                                   int layerMask = DefaultRaycastLayers, QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return INTERNAL_CALL_Internal_Raycast(ref origin, ref direction, out hitInfo, maxDistance, layerMask,
                                                  queryTriggerInteraction);
        }
        public static bool Raycast(Ray ray, float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                                   QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return Raycast(ray.origin, ray.direction, maxDistance, layerMask, queryTriggerInteraction);
        }
        public static bool Raycast(Ray ray, out RaycastHit hitInfo, float maxDistance = Infinity,
                                   int layerMask = DefaultRaycastLayers, QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return Raycast(ray.origin, ray.direction, out hitInfo, maxDistance, layerMask, queryTriggerInteraction);
        }
        public static RaycastHit[] RaycastAll(Ray ray, float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return INTERNAL_CALL_RaycastAll(ref ray, maxDistance, layerMask, queryTriggerInteraction);
        }
        public static RaycastHit[] RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = Infinity,
                                              int layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return RaycastAll(new Ray(origin, direction), maxDistance, layerMask, queryTriggerInteraction);
        }
        public static int RaycastNonAlloc(Ray ray, RaycastHit[] results, float maxDistance = Infinity,
                                          int layerMask = DefaultRaycastLayers,
                                          QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return INTERNAL_CALL_RaycastNonAlloc(ref ray, results, maxDistance, layerMask, queryTriggerInteraction);
        }
        public static int RaycastNonAlloc(Vector3 origin, Vector3 direction, RaycastHit[] results,
                                          float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                                          QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return RaycastNonAlloc(new Ray(origin, direction), results, maxDistance, layerMask, queryTriggerInteraction);
        }
        public static bool Linecast(Vector3 start, Vector3 end, int layerMask = DefaultRaycastLayers,
                                    QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            Vector3 dir = end - start;
            return Raycast(start, dir, dir.magnitude, layerMask, queryTriggerInteraction);
        }
        public static bool Linecast(Vector3 start, Vector3 end, out RaycastHit hitInfo, int layerMask = DefaultRaycastLayers,
                                    QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            Vector3 dir = end - start;
            return Raycast(start, dir, out hitInfo, dir.magnitude, layerMask, queryTriggerInteraction);
        }

        // Casts: a sphere cast is a capsule cast of equal points.
        public static bool CapsuleCast(Vector3 point1, Vector3 point2, float radius, Vector3 direction, out RaycastHit hitInfo,
                                       float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                                       QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return INTERNAL_CALL_Internal_CapsuleCast(ref point1, ref point2, radius, ref direction, out hitInfo,
                                                      maxDistance, layerMask, queryTriggerInteraction);
        }
        public static bool CapsuleCast(Vector3 point1, Vector3 point2, float radius, Vector3 direction,
                                       float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                                       QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            RaycastHit hitInfo;
            return CapsuleCast(point1, point2, radius, direction, out hitInfo, maxDistance, layerMask, queryTriggerInteraction);
        }
        public static RaycastHit[] CapsuleCastAll(Vector3 point1, Vector3 point2, float radius, Vector3 direction,
                                                  float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                                                  QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return INTERNAL_CALL_CapsuleCastAll(ref point1, ref point2, radius, ref direction, maxDistance, layerMask,
                                                queryTriggerInteraction);
        }
        public static int CapsuleCastNonAlloc(Vector3 point1, Vector3 point2, float radius, Vector3 direction,
                                              RaycastHit[] results, float maxDistance = Infinity,
                                              int layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return INTERNAL_CALL_CapsuleCastNonAlloc(ref point1, ref point2, radius, ref direction, results, maxDistance,
                                                     layerMask, queryTriggerInteraction);
        }
        public static bool SphereCast(Vector3 origin, float radius, Vector3 direction, out RaycastHit hitInfo,
                                      float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                                      QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return CapsuleCast(origin, origin, radius, direction, out hitInfo, maxDistance, layerMask, queryTriggerInteraction);
        }
        public static bool SphereCast(Ray ray, float radius, out RaycastHit hitInfo, float maxDistance = Infinity,
                                      int layerMask = DefaultRaycastLayers,
                                      QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return SphereCast(ray.origin, radius, ray.direction, out hitInfo, maxDistance, layerMask, queryTriggerInteraction);
        }
        public static RaycastHit[] SphereCastAll(Vector3 origin, float radius, Vector3 direction,
                                                 float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                                                 QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return CapsuleCastAll(origin, origin, radius, direction, maxDistance, layerMask, queryTriggerInteraction);
        }
        public static int SphereCastNonAlloc(Vector3 origin, float radius, Vector3 direction, RaycastHit[] results,
                                             float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                                             QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return CapsuleCastNonAlloc(origin, origin, radius, direction, results, maxDistance, layerMask,
                                       queryTriggerInteraction);
        }
        public static bool BoxCast(Vector3 center, Vector3 halfExtents, Vector3 direction, out RaycastHit hitInfo,
                                   Quaternion orientation, float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                                   QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return INTERNAL_CALL_Internal_BoxCast(ref center, ref halfExtents, ref orientation, ref direction, out hitInfo,
                                                  maxDistance, layerMask, queryTriggerInteraction);
        }
        public static bool BoxCast(Vector3 center, Vector3 halfExtents, Vector3 direction, out RaycastHit hitInfo)
        {
            return BoxCast(center, halfExtents, direction, out hitInfo, Quaternion.identity);
        }
        public static RaycastHit[] BoxCastAll(Vector3 center, Vector3 halfExtents, Vector3 direction,
                                              Quaternion orientation, float maxDistance = Infinity,
                                              int layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return INTERNAL_CALL_BoxCastAll(ref center, ref halfExtents, ref direction, ref orientation, maxDistance,
                                            layerMask, queryTriggerInteraction);
        }
        public static int BoxCastNonAlloc(Vector3 center, Vector3 halfExtents, Vector3 direction, RaycastHit[] results,
                                          Quaternion orientation, float maxDistance = Infinity,
                                          int layerMask = DefaultRaycastLayers,
                                          QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return INTERNAL_CALL_BoxCastNonAlloc(ref center, ref halfExtents, ref direction, results, ref orientation,
                                                 maxDistance, layerMask, queryTriggerInteraction);
        }

        // Checks and overlaps.
        public static bool CheckSphere(Vector3 position, float radius, int layerMask = DefaultRaycastLayers,
                                       QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return INTERNAL_CALL_CheckSphere(ref position, radius, layerMask, queryTriggerInteraction);
        }
        public static bool CheckCapsule(Vector3 start, Vector3 end, float radius, int layerMask = DefaultRaycastLayers,
                                        QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return INTERNAL_CALL_CheckCapsule(ref start, ref end, radius, layerMask, queryTriggerInteraction);
        }
        public static bool CheckBox(Vector3 center, Vector3 halfExtents, Quaternion orientation,
                                    int layerMask = DefaultRaycastLayers, QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return INTERNAL_CALL_CheckBox(ref center, ref halfExtents, ref orientation, layerMask, queryTriggerInteraction);
        }
        public static Collider[] OverlapSphere(Vector3 position, float radius, int layerMask = AllLayers,
                                               QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return INTERNAL_CALL_OverlapSphere(ref position, radius, layerMask, queryTriggerInteraction);
        }
        public static Collider[] OverlapCapsule(Vector3 point0, Vector3 point1, float radius, int layerMask = AllLayers,
                                                QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return INTERNAL_CALL_OverlapCapsule(ref point0, ref point1, radius, layerMask, queryTriggerInteraction);
        }
        public static Collider[] OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion orientation,
                                            int layerMask = AllLayers, QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return INTERNAL_CALL_OverlapBox(ref center, ref halfExtents, ref orientation, layerMask, queryTriggerInteraction);
        }
        public static int OverlapSphereNonAlloc(Vector3 position, float radius, Collider[] results, int layerMask = AllLayers,
                                                QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return INTERNAL_CALL_OverlapSphereNonAlloc(ref position, radius, results, layerMask, queryTriggerInteraction);
        }
        public static int OverlapCapsuleNonAlloc(Vector3 point0, Vector3 point1, float radius, Collider[] results,
                                                 int layerMask = AllLayers,
                                                 QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return INTERNAL_CALL_OverlapCapsuleNonAlloc(ref point0, ref point1, radius, results, layerMask,
                                                        queryTriggerInteraction);
        }
        public static int OverlapBoxNonAlloc(Vector3 center, Vector3 halfExtents, Collider[] results, Quaternion orientation,
                                             int layerMask = AllLayers, QueryTriggerInteraction queryTriggerInteraction = Global)
        {
            return INTERNAL_CALL_OverlapBoxNonAlloc(ref center, ref halfExtents, results, ref orientation, layerMask,
                                                    queryTriggerInteraction);
        }

        public static bool ComputePenetration(Collider colliderA, Vector3 positionA, Quaternion rotationA, Collider colliderB,
                                              Vector3 positionB, Quaternion rotationB, out Vector3 direction,
                                              out float distance)
        {
            return INTERNAL_CALL_ComputePenetration(colliderA, ref positionA, ref rotationA, colliderB, ref positionB,
                                                    ref rotationB, out direction, out distance);
        }
        public static Vector3 ClosestPoint(Vector3 point, Collider collider, Vector3 position, Quaternion rotation)
        {
            Vector3 value;
            INTERNAL_CALL_ClosestPoint(ref point, collider, ref position, ref rotation, out value);
            return value;
        }
    }
}
