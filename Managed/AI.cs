// Navigation: the per-agent-type build settings with their validation
// report, the navigation data asset and the project's area costs and agent
// types. NavMeshBuildSettings has the native record's 52-byte layout (each
// bool one byte, then padding to the next float or int).
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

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

    public static partial class NavMesh
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetAreaCost(int areaIndex, float cost);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetAreaCost(int areaIndex);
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
}
