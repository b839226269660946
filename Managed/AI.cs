// Navigation: the per-agent-type build settings with their validation
// report, the navigation data asset, the project's area costs and agent
// types, the queries (positions, surface raycasts, nearest edges, paths and
// their corners, the triangulation), data instances and run-time links.
// The components: NavMeshAgent, NavMeshObstacle and OffMeshLink, with
// OffMeshLinkData. NavMeshBuildSettings has the native record's 52-byte
// layout (each bool one byte, then padding to the next float or int),
// NavMeshHit the 36-byte query hit, NavMeshLinkData the 44-byte link
// description and OffMeshLinkData the 40-byte link record.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Threading;

namespace OrvexEngine.AI
{
    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshBuildSettings
    {
        public int agentTypeID;
        public float agentRadius;
        public float agentHeight;
        public float agentSlope;
        public float agentClimb;
        public float ledgeDropHeight;
        public float maxJumpAcrossDistance;
        public float minRegionArea;
        public bool manualCellSize;
        public float cellSize;
        public bool manualTileSize;
        public int tileSize;
        public bool accuratePlacement;

        // The corrections the build would make to these settings inside the
        // given bounds, one message each.
        public string[] ValidationReport(Bounds buildBounds)
        {
            return INTERNAL_CALL_InternalValidationReport(ref this, ref buildBounds);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string[] INTERNAL_CALL_InternalValidationReport(ref NavMeshBuildSettings settings,
                                                                      ref Bounds buildBounds);
    }

    public sealed partial class NavMeshData : Object
    {
        public NavMeshData() { Internal_Create(this, 0); }
        public NavMeshData(int agentTypeID) { Internal_Create(this, agentTypeID); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(NavMeshData self, int agentTypeID);

        public Bounds sourceBounds
        {
            get { Bounds value; INTERNAL_get_sourceBounds(out value); return value; }
        }
        public Vector3 position
        {
            get { Vector3 value; INTERNAL_get_position(out value); return value; }
            set { INTERNAL_set_position(ref value); }
        }
        public Quaternion rotation
        {
            get { Quaternion value; INTERNAL_get_rotation(out value); return value; }
            set { INTERNAL_set_rotation(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_sourceBounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_position(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_position(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_rotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_rotation(ref Quaternion value);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshHit
    {
        Vector3 m_Position;
        Vector3 m_Normal;
        float m_Distance;
        int m_Mask;
        int m_Hit;

        public Vector3 position { get { return m_Position; } }
        public Vector3 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } }
        public int mask { get { return m_Mask; } }
        public bool hit { get { return m_Hit != 0; } }
    }

    public enum NavMeshPathStatus
    {
        PathComplete = 0,
        PathPartial = 1,
        PathInvalid = 2,
    }

    // The native path lives until the finaliser (or Dispose) takes the
    // pointer out; taking it is atomic, so it is freed once.
    public sealed class NavMeshPath : IDisposable
    {
        internal IntPtr m_Ptr;

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern NavMeshPath();

        ~NavMeshPath() { Free(); }
        public void Dispose()
        {
            Free();
            GC.SuppressFinalize(this);
        }
        void Free()
        {
            IntPtr pointer = Interlocked.Exchange(ref m_Ptr, IntPtr.Zero);
            if (pointer != IntPtr.Zero)
                DestroyNavMeshPath(pointer);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DestroyNavMeshPath(IntPtr pointer);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetCornersNonAlloc(Vector3[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Vector3[] CalculateCornersInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ClearCornersInternal();

        public void ClearCorners() { ClearCornersInternal(); }
        public Vector3[] corners { get { return CalculateCornersInternal(); } }
        public extern NavMeshPathStatus status
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public sealed class NavMeshTriangulation
    {
        public Vector3[] vertices;
        public int[] indices;
        public int[] areas;
    }

    // The filter of the "...Filter" queries: the area mask, the agent type
    // and up to 32 area costs (1 where none was set).
    public struct NavMeshQueryFilter
    {
        float[] m_AreaCost;
        public int areaMask { get; set; }
        public int agentTypeID { get; set; }

        internal float[] costs { get { return m_AreaCost; } }

        public float GetAreaCost(int areaIndex)
        {
            if (m_AreaCost == null)
            {
                if (areaIndex < 0 || areaIndex >= 32)
                    throw new IndexOutOfRangeException("The valid range is [0:31]");
                return 1.0f;
            }
            return m_AreaCost[areaIndex];
        }
        public void SetAreaCost(int areaIndex, float cost)
        {
            if (m_AreaCost == null)
            {
                m_AreaCost = new float[32];
                for (int i = 0; i < 32; ++i)
                    m_AreaCost[i] = 1.0f;
            }
            m_AreaCost[areaIndex] = cost;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshLinkData
    {
        Vector3 m_StartPosition;
        Vector3 m_EndPosition;
        float m_CostModifier;
        int m_Bidirectional;
        float m_Width;
        int m_Area;
        int m_AgentTypeID;

        public Vector3 startPosition { get { return m_StartPosition; } set { m_StartPosition = value; } }
        public Vector3 endPosition { get { return m_EndPosition; } set { m_EndPosition = value; } }
        public float costModifier { get { return m_CostModifier; } set { m_CostModifier = value; } }
        public bool bidirectional { get { return m_Bidirectional != 0; } set { m_Bidirectional = value ? 1 : 0; } }
        public float width { get { return m_Width; } set { m_Width = value; } }
        public int area { get { return m_Area; } set { m_Area = value; } }
        public int agentTypeID { get { return m_AgentTypeID; } set { m_AgentTypeID = value; } }
    }

    public struct NavMeshDataInstance
    {
        internal int id;
        public bool valid { get { return id != 0 && NavMesh.IsValidNavMeshDataHandle(id); } }
        public void Remove() { NavMesh.RemoveNavMeshDataInternal(id); }
        public Object owner
        {
            get { return NavMesh.InternalGetOwner(id); }
            set
            {
                int ownerID = value != null ? value.GetInstanceID() : 0;
                if (!NavMesh.InternalSetOwner(id, ownerID))
                    Debug.LogError("Cannot set 'owner' on an invalid NavMeshDataInstance");
            }
        }
    }

    public struct NavMeshLinkInstance
    {
        internal int id;
        public bool valid { get { return id != 0 && NavMesh.IsValidLinkHandle(id); } }
        public void Remove() { NavMesh.RemoveLinkInternal(id); }
        public Object owner
        {
            get { return NavMesh.InternalGetLinkOwner(id); }
            set
            {
                int ownerID = value != null ? value.GetInstanceID() : 0;
                if (!NavMesh.InternalSetLinkOwner(id, ownerID))
                    Debug.LogError("Cannot set 'owner' on an invalid NavMeshLinkInstance");
            }
        }
    }

    public static partial class NavMesh
    {
        public const int AllAreas = -1;

        public delegate void OnNavMeshPreUpdate();
        public static OnNavMeshPreUpdate onPreUpdate;

        static void Internal_CallOnNavMeshPreUpdate()
        {
            if (onPreUpdate != null)
                onPreUpdate();
        }

        public static bool SamplePosition(Vector3 sourcePosition, out NavMeshHit hit, float maxDistance, int areaMask)
        {
            return INTERNAL_CALL_SamplePosition(ref sourcePosition, out hit, maxDistance, areaMask);
        }
        public static bool SamplePosition(Vector3 sourcePosition, out NavMeshHit hit, float maxDistance,
                                          NavMeshQueryFilter filter)
        {
            return INTERNAL_CALL_SamplePositionFilter(ref sourcePosition, out hit, maxDistance, filter.agentTypeID,
                                                      filter.areaMask);
        }
        public static bool FindClosestEdge(Vector3 sourcePosition, out NavMeshHit hit, int areaMask)
        {
            return INTERNAL_CALL_FindClosestEdge(ref sourcePosition, out hit, areaMask);
        }
        public static bool FindClosestEdge(Vector3 sourcePosition, out NavMeshHit hit, NavMeshQueryFilter filter)
        {
            return INTERNAL_CALL_FindClosestEdgeFilter(ref sourcePosition, out hit, filter.agentTypeID,
                                                       filter.areaMask);
        }
        public static bool Raycast(Vector3 sourcePosition, Vector3 targetPosition, out NavMeshHit hit, int areaMask)
        {
            return INTERNAL_CALL_Raycast(ref sourcePosition, ref targetPosition, out hit, areaMask);
        }
        public static bool Raycast(Vector3 sourcePosition, Vector3 targetPosition, out NavMeshHit hit,
                                   NavMeshQueryFilter filter)
        {
            return INTERNAL_CALL_RaycastFilter(ref sourcePosition, ref targetPosition, out hit, filter.agentTypeID,
                                               filter.areaMask);
        }
        public static bool CalculatePath(Vector3 sourcePosition, Vector3 targetPosition, int areaMask, NavMeshPath path)
        {
            path.ClearCorners();
            return INTERNAL_CALL_CalculatePathInternal(ref sourcePosition, ref targetPosition, areaMask, path);
        }
        public static bool CalculatePath(Vector3 sourcePosition, Vector3 targetPosition, NavMeshQueryFilter filter,
                                         NavMeshPath path)
        {
            path.ClearCorners();
            return INTERNAL_CALL_CalculatePathFilterInternal(ref sourcePosition, ref targetPosition, path,
                                                             filter.agentTypeID, filter.areaMask, filter.costs);
        }
        public static NavMeshTriangulation CalculateTriangulation() { return TriangulateInternal(); }

        // Kept for old scripts; they do nothing.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void AddOffMeshLinks();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RestoreNavMesh();

        public static float avoidancePredictionTime
        {
            get { return GetAvoidancePredictionTime(); }
            set { SetAvoidancePredictionTime(value); }
        }
        public static int pathfindingIterationsPerFrame
        {
            get { return GetPathfindingIterationsPerFrame(); }
            set { SetPathfindingIterationsPerFrame(value); }
        }

        public static NavMeshDataInstance AddNavMeshData(NavMeshData navMeshData)
        {
            if (navMeshData == null)
                throw new ArgumentNullException("navMeshData");
            NavMeshDataInstance instance;
            instance.id = AddNavMeshDataInternal(navMeshData);
            return instance;
        }
        public static NavMeshDataInstance AddNavMeshData(NavMeshData navMeshData, Vector3 position, Quaternion rotation)
        {
            if (navMeshData == null)
                throw new ArgumentNullException("navMeshData");
            NavMeshDataInstance instance;
            instance.id = INTERNAL_CALL_AddNavMeshDataTransformedInternal(navMeshData, ref position, ref rotation);
            return instance;
        }
        public static void RemoveNavMeshData(NavMeshDataInstance handle) { RemoveNavMeshDataInternal(handle.id); }

        public static NavMeshLinkInstance AddLink(NavMeshLinkData link)
        {
            return AddLink(link, Vector3.zero, Quaternion.identity);
        }
        public static NavMeshLinkInstance AddLink(NavMeshLinkData link, Vector3 position, Quaternion rotation)
        {
            NavMeshLinkInstance instance;
            instance.id = INTERNAL_CALL_AddLinkInternal(ref link, ref position, ref rotation);
            return instance;
        }
        public static void RemoveLink(NavMeshLinkInstance handle) { RemoveLinkInternal(handle.id); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_SamplePosition(ref Vector3 sourcePosition, out NavMeshHit hit,
                                                        float maxDistance, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_SamplePositionFilter(ref Vector3 sourcePosition, out NavMeshHit hit,
                                                              float maxDistance, int agentTypeID, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_FindClosestEdge(ref Vector3 sourcePosition, out NavMeshHit hit, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_FindClosestEdgeFilter(ref Vector3 sourcePosition, out NavMeshHit hit,
                                                               int agentTypeID, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Raycast(ref Vector3 sourcePosition, ref Vector3 targetPosition,
                                                 out NavMeshHit hit, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_RaycastFilter(ref Vector3 sourcePosition, ref Vector3 targetPosition,
                                                       out NavMeshHit hit, int agentTypeID, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_CalculatePathInternal(ref Vector3 sourcePosition, ref Vector3 targetPosition,
                                                               int areaMask, NavMeshPath path);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_CalculatePathFilterInternal(ref Vector3 sourcePosition,
                                                                     ref Vector3 targetPosition, NavMeshPath path,
                                                                     int agentTypeID, int areaMask, float[] costs);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern NavMeshTriangulation TriangulateInternal();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Triangulate(out Vector3[] vertices, out int[] indices);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAvoidancePredictionTime(float t);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetAvoidancePredictionTime();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPathfindingIterationsPerFrame(int iter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetPathfindingIterationsPerFrame();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int AddNavMeshDataInternal(NavMeshData navMeshData);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_AddNavMeshDataTransformedInternal(NavMeshData navMeshData, ref Vector3 position,
                                                                          ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void RemoveNavMeshDataInternal(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool IsValidNavMeshDataHandle(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool InternalSetOwner(int handle, int ownerID);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Object InternalGetOwner(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_AddLinkInternal(ref NavMeshLinkData link, ref Vector3 position,
                                                        ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void RemoveLinkInternal(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool IsValidLinkHandle(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool InternalSetLinkOwner(int handle, int ownerID);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Object InternalGetLinkOwner(int handle);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetAreaCost(int areaIndex, float cost);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetAreaCost(int areaIndex);
        [Obsolete("Use SetAreaCost instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetLayerCost(int layer, float cost);
        [Obsolete("Use GetAreaCost instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetLayerCost(int layer);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetAreaFromName(string areaName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNavMeshLayerFromName(string layerName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetSettingsCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetSettingsNameFromID(int agentTypeID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RemoveSettings(int agentTypeID);

        // A copy of the record; the defaults with agentTypeID -1 when there
        // is none.
        public static NavMeshBuildSettings GetSettingsByIndex(int index)
        {
            NavMeshBuildSettings value;
            INTERNAL_CALL_GetSettingsByIndex(index, out value);
            return value;
        }
        public static NavMeshBuildSettings GetSettingsByID(int agentTypeID)
        {
            NavMeshBuildSettings value;
            INTERNAL_CALL_GetSettingsByID(agentTypeID, out value);
            return value;
        }
        public static NavMeshBuildSettings CreateSettings()
        {
            NavMeshBuildSettings value;
            INTERNAL_CALL_CreateSettings(out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetSettingsByIndex(int index, out NavMeshBuildSettings value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetSettingsByID(int agentTypeID, out NavMeshBuildSettings value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_CreateSettings(out NavMeshBuildSettings value);
    }
    public enum NavMeshBuildSourceShape
    {
        Mesh = 0,
        Terrain = 1,
        Box = 2,
        Sphere = 3,
        Capsule = 4,
        ModifierBox = 5,
    }

    public enum NavMeshCollectGeometry
    {
        RenderMeshes = 0,
        PhysicsColliders = 1,
    }

    // One piece of build geometry: the native 92-byte record (objects by
    // instance identifier).
    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshBuildSource
    {
        Matrix4x4 m_Transform;
        Vector3 m_Size;
        NavMeshBuildSourceShape m_Shape;
        int m_Area;
        int m_InstanceID;
        int m_ComponentID;

        public Matrix4x4 transform { get { return m_Transform; } set { m_Transform = value; } }
        public Vector3 size { get { return m_Size; } set { m_Size = value; } }
        public NavMeshBuildSourceShape shape { get { return m_Shape; } set { m_Shape = value; } }
        public int area { get { return m_Area; } set { m_Area = value; } }
        public Object sourceObject
        {
            get { return InternalGetObject(m_InstanceID); }
            set { m_InstanceID = value != null ? value.GetInstanceID() : 0; }
        }
        public Component component
        {
            get { return InternalGetComponent(m_ComponentID); }
            set { m_ComponentID = value != null ? value.GetInstanceID() : 0; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Component InternalGetComponent(int instanceID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object InternalGetObject(int instanceID);
    }

    // What a collection does below a transform: the native 16-byte record.
    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshBuildMarkup
    {
        int m_OverrideArea;
        int m_Area;
        int m_IgnoreFromBuild;
        int m_InstanceID;

        public bool overrideArea { get { return m_OverrideArea != 0; } set { m_OverrideArea = value ? 1 : 0; } }
        public int area { get { return m_Area; } set { m_Area = value; } }
        public bool ignoreFromBuild
        {
            get { return m_IgnoreFromBuild != 0; }
            set { m_IgnoreFromBuild = value ? 1 : 0; }
        }
        public Transform root
        {
            get { return InternalGetRootGO(m_InstanceID) as Transform; }
            set { m_InstanceID = value != null ? value.GetInstanceID() : 0; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object InternalGetRootGO(int instanceID);
    }

    // Builds navigation data from scene geometry while the game runs.
    public static class NavMeshBuilder
    {
        public static void CollectSources(Bounds includedWorldBounds, int includedLayerMask,
                                          NavMeshCollectGeometry geometry, int defaultArea,
                                          System.Collections.Generic.List<NavMeshBuildMarkup> markups,
                                          System.Collections.Generic.List<NavMeshBuildSource> results)
        {
            Collect(includedLayerMask, includedWorldBounds, null, true, geometry, defaultArea, markups, results);
        }

        public static void CollectSources(Transform root, int includedLayerMask, NavMeshCollectGeometry geometry,
                                          int defaultArea,
                                          System.Collections.Generic.List<NavMeshBuildMarkup> markups,
                                          System.Collections.Generic.List<NavMeshBuildSource> results)
        {
            Collect(includedLayerMask, new Bounds(), root, false, geometry, defaultArea, markups, results);
        }

        static void Collect(int mask, Bounds bounds, Transform root, bool useBounds, NavMeshCollectGeometry geometry,
                            int defaultArea, System.Collections.Generic.List<NavMeshBuildMarkup> markups,
                            System.Collections.Generic.List<NavMeshBuildSource> results)
        {
            if (markups == null)
                throw new ArgumentNullException("markups");
            if (results == null)
                throw new ArgumentNullException("results");
            NavMeshBuildSource[] found = INTERNAL_CALL_CollectSourcesInternal(mask, ref bounds, root, useBounds,
                                                                             geometry, defaultArea, markups.ToArray());
            results.Clear();
            if (found != null)
                results.AddRange(found);
        }

        public static NavMeshData BuildNavMeshData(NavMeshBuildSettings buildSettings,
                                                   System.Collections.Generic.List<NavMeshBuildSource> sources,
                                                   Bounds localBounds, Vector3 position, Quaternion rotation)
        {
            if (sources == null)
                throw new ArgumentNullException("sources");
            NavMeshData data = new NavMeshData(buildSettings.agentTypeID);
            data.position = position;
            data.rotation = rotation;
            UpdateNavMeshData(data, buildSettings, sources, localBounds);
            return data;
        }

        public static bool UpdateNavMeshData(NavMeshData data, NavMeshBuildSettings buildSettings,
                                             System.Collections.Generic.List<NavMeshBuildSource> sources,
                                             Bounds localBounds)
        {
            return INTERNAL_CALL_UpdateNavMeshDataListInternal(data, ref buildSettings, Arguments(data, sources),
                                                               ref localBounds);
        }

        public static AsyncOperation UpdateNavMeshDataAsync(NavMeshData data, NavMeshBuildSettings buildSettings,
                                                            System.Collections.Generic.List<NavMeshBuildSource> sources,
                                                            Bounds localBounds)
        {
            return INTERNAL_CALL_UpdateNavMeshDataAsyncListInternal(data, ref buildSettings,
                                                                    Arguments(data, sources), ref localBounds);
        }

        // The sources of an update, after the checks of its two arguments.
        static NavMeshBuildSource[] Arguments(NavMeshData data,
                                              System.Collections.Generic.List<NavMeshBuildSource> sources)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            if (sources == null)
                throw new ArgumentNullException("sources");
            return sources.ToArray();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Cancel(NavMeshData data);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern NavMeshBuildSource[] INTERNAL_CALL_CollectSourcesInternal(
            int includedLayerMask, ref Bounds includedWorldBounds, Transform root, bool useBounds,
            NavMeshCollectGeometry geometry, int defaultArea, NavMeshBuildMarkup[] markups);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_UpdateNavMeshDataListInternal(NavMeshData data,
                                                                       ref NavMeshBuildSettings buildSettings,
                                                                       NavMeshBuildSource[] sources,
                                                                       ref Bounds localBounds);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AsyncOperation INTERNAL_CALL_UpdateNavMeshDataAsyncListInternal(
            NavMeshData data, ref NavMeshBuildSettings buildSettings, NavMeshBuildSource[] sources,
            ref Bounds localBounds);
    }

    public enum ObstacleAvoidanceType
    {
        NoObstacleAvoidance = 0,
        LowQualityObstacleAvoidance = 1,
        MedQualityObstacleAvoidance = 2,
        GoodQualityObstacleAvoidance = 3,
        HighQualityObstacleAvoidance = 4,
    }

    public enum OffMeshLinkType
    {
        LinkTypeManual = 0,
        LinkTypeDropDown = 1,
        LinkTypeJumpAcross = 2,
    }

    // The 40-byte link record of an agent's current or next link.
    [StructLayout(LayoutKind.Sequential)]
    public struct OffMeshLinkData
    {
        int m_Valid;
        int m_Activated;
        int m_InstanceID;
        OffMeshLinkType m_LinkType;
        Vector3 m_StartPos;
        Vector3 m_EndPos;

        public bool valid { get { return m_Valid != 0; } }
        public bool activated { get { return m_Activated != 0; } }
        public OffMeshLinkType linkType { get { return m_LinkType; } }
        public Vector3 startPos { get { return m_StartPos; } }
        public Vector3 endPos { get { return m_EndPos; } }
        public OffMeshLink offMeshLink { get { return GetOffMeshLinkInternal(m_InstanceID); } }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern OffMeshLink GetOffMeshLinkInternal(int instanceID);
    }

    public sealed class NavMeshAgent : Behaviour
    {
        public bool SetDestination(Vector3 target) { return INTERNAL_CALL_SetDestination(this, ref target); }
        public Vector3 destination
        {
            get { Vector3 value; INTERNAL_get_destination(out value); return value; }
            set { INTERNAL_set_destination(ref value); }
        }
        public extern float stoppingDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector3 velocity
        {
            get { Vector3 value; INTERNAL_get_velocity(out value); return value; }
            set { INTERNAL_set_velocity(ref value); }
        }
        public Vector3 nextPosition
        {
            get { Vector3 value; INTERNAL_get_nextPosition(out value); return value; }
            set { INTERNAL_set_nextPosition(ref value); }
        }
        public Vector3 steeringTarget
        {
            get { Vector3 value; INTERNAL_get_steeringTarget(out value); return value; }
        }
        public Vector3 desiredVelocity
        {
            get { Vector3 value; INTERNAL_get_desiredVelocity(out value); return value; }
        }
        public extern float remainingDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float baseOffset
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool isOnOffMeshLink { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public OffMeshLinkData currentOffMeshLinkData
        {
            get { OffMeshLinkData value; GetCurrentOffMeshLinkDataInternal(out value); return value; }
        }
        public OffMeshLinkData nextOffMeshLinkData
        {
            get { OffMeshLinkData value; GetNextOffMeshLinkDataInternal(out value); return value; }
        }
        public extern bool autoTraverseOffMeshLink
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool autoBraking
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool autoRepath
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool hasPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool pathPending { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isPathStale { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern NavMeshPathStatus pathStatus { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Vector3 pathEndPosition
        {
            get { Vector3 value; INTERNAL_get_pathEndPosition(out value); return value; }
        }
        public extern bool isStopped
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int walkableMask
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int areaMask
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float speed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float angularSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float acceleration
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool updatePosition
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool updateRotation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool updateUpAxis
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float radius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float height
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern ObstacleAvoidanceType obstacleAvoidanceType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int avoidancePriority
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool isOnNavMesh { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Object navMeshOwner { get { return GetOwnerInternal(); } }

        public bool Warp(Vector3 newPosition) { return INTERNAL_CALL_Warp(this, ref newPosition); }
        public void Move(Vector3 offset) { INTERNAL_CALL_Move(this, ref offset); }
        [Obsolete("Set isStopped to true instead.")]
        public void Stop() { StopInternal(); }
        [Obsolete("Set isStopped to false instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Resume();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ResetPath();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool SetPath(NavMeshPath path);
        public NavMeshPath path
        {
            get { NavMeshPath value = new NavMeshPath(); CopyPathTo(value); return value; }
            set { SetPath(value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ActivateCurrentOffMeshLink(bool activated);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CompleteOffMeshLink();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool FindClosestEdge(out NavMeshHit hit);
        public bool Raycast(Vector3 targetPosition, out NavMeshHit hit)
        {
            return INTERNAL_CALL_Raycast(this, ref targetPosition, out hit);
        }
        public bool CalculatePath(Vector3 targetPosition, NavMeshPath path)
        {
            path.ClearCorners();
            return INTERNAL_CALL_CalculatePathInternal(this, ref targetPosition, path);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SamplePathPosition(int areaMask, float maxDistance, out NavMeshHit hit);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetAreaCost(int areaIndex, float areaCost);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetAreaCost(int areaIndex);
        [Obsolete("Use SetAreaCost instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetLayerCost(int layer, float cost);
        [Obsolete("Use GetAreaCost instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetLayerCost(int layer);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_destination(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_destination(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_velocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_velocity(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_nextPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_nextPosition(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_steeringTarget(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_desiredVelocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_pathEndPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_SetDestination(NavMeshAgent self, ref Vector3 target);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetCurrentOffMeshLinkDataInternal(out OffMeshLinkData data);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetNextOffMeshLinkDataInternal(out OffMeshLinkData data);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Warp(NavMeshAgent self, ref Vector3 newPosition);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Move(NavMeshAgent self, ref Vector3 offset);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void StopInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void CopyPathTo(NavMeshPath path);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Raycast(NavMeshAgent self, ref Vector3 targetPosition, out NavMeshHit hit);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_CalculatePathInternal(NavMeshAgent self, ref Vector3 targetPosition,
                                                               NavMeshPath path);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Object GetOwnerInternal();
    }

    public enum NavMeshObstacleShape
    {
        Capsule = 0,
        Box = 1,
    }

    public sealed class NavMeshObstacle : Behaviour
    {
        public extern float height
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float radius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector3 velocity
        {
            get { Vector3 value; INTERNAL_get_velocity(out value); return value; }
            set { INTERNAL_set_velocity(ref value); }
        }
        public extern bool carving
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool carveOnlyStationary
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float carvingMoveThreshold
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float carvingTimeToStationary
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern NavMeshObstacleShape shape
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
            set { INTERNAL_set_center(ref value); }
        }
        public Vector3 size
        {
            get { Vector3 value; INTERNAL_get_size(out value); return value; }
            set { INTERNAL_set_size(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void FitExtents();

        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_velocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_velocity(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_center(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_center(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_size(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_size(ref Vector3 value);
    }

    public sealed class OffMeshLink : Behaviour
    {
        public extern bool activated
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool occupied { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float costOverride
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool biDirectional
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void UpdatePositions();
        [Obsolete("Use area instead.")]
        public extern int navMeshLayer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int area
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool autoUpdatePositions
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Transform startTransform
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Transform endTransform
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
