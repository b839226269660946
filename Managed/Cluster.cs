// Cluster input and the cluster network: named input values a rendering
// cluster's master reads from its devices (or scripts set) and every node
// sees, and which node of the cluster this player is.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public enum ClusterInputType
    {
        Button = 0,
        Axis = 1,
        Tracker = 2,
        CustomProvidedInput = 3,
    }

    public sealed class ClusterInput
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetAxis(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetButton(string name);

        public static Vector3 GetTrackerPosition(string name)
        {
            Vector3 value;
            INTERNAL_CALL_GetTrackerPosition(name, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetTrackerPosition(string name, out Vector3 value);

        public static Quaternion GetTrackerRotation(string name)
        {
            Quaternion value;
            INTERNAL_CALL_GetTrackerRotation(name, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetTrackerRotation(string name, out Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetAxis(string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetButton(string name, bool value);

        public static void SetTrackerPosition(string name, Vector3 value)
        {
            INTERNAL_CALL_SetTrackerPosition(name, ref value);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetTrackerPosition(string name, ref Vector3 value);

        public static void SetTrackerRotation(string name, Quaternion value)
        {
            INTERNAL_CALL_SetTrackerRotation(name, ref value);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetTrackerRotation(string name, ref Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool AddInput(string name, string deviceName, string serverUrl, int index,
                                           ClusterInputType type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool EditInput(string name, string deviceName, string serverUrl, int index,
                                            ClusterInputType type);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CheckConnectionToServer(string name);
    }

    public sealed class ClusterNetwork
    {
        public static extern bool isMasterOfCluster { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isDisconnected { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int nodeIndex
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
