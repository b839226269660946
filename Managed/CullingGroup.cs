// Culling groups: a script's bounding spheres that the engine tests against
// one target camera and sorts into distance bands from a reference point.
// The managed group owns a native group (its first field) from its
// constructor to Dispose, which must be called on the main thread; a group
// that reaches its finaliser undisposed is reported and freed there.
// After each cull of the target camera the engine calls SendEvents twice:
// first with the spheres visible now whose state changed, then with the
// other changes.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    // 16 bytes: the centre, then the radius.
    [StructLayout(LayoutKind.Sequential)]
    public struct BoundingSphere
    {
        public Vector3 position;
        public float radius;
        public BoundingSphere(Vector3 pos, float rad) { position = pos; radius = rad; }
    }

    // 8 bytes: the sphere index, the state bytes before and after (bit 7
    // visible, bits 0-6 the distance band), two bytes without meaning.
    [StructLayout(LayoutKind.Sequential)]
    public struct CullingGroupEvent
    {
        int m_Index;
        byte m_PrevState;
        byte m_ThisState;
        const byte kIsVisibleMask = 1 << 7;
        const byte kDistanceMask = (1 << 7) - 1;

        public int index { get { return m_Index; } }
        public bool isVisible { get { return (m_ThisState & kIsVisibleMask) != 0; } }
        public bool wasVisible { get { return (m_PrevState & kIsVisibleMask) != 0; } }
        public int currentDistance { get { return m_ThisState & kDistanceMask; } }
        public int previousDistance { get { return m_PrevState & kDistanceMask; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class CullingGroup : IDisposable
    {
        internal IntPtr m_Ptr;
        StateChanged m_OnStateChanged = null;

        public delegate void StateChanged(CullingGroupEvent sphere);

        public CullingGroup() { Init(); }

        ~CullingGroup()
        {
            if (m_Ptr != IntPtr.Zero)
                FinalizerFailure();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispose();

        public StateChanged onStateChanged
        {
            get { return m_OnStateChanged; }
            set { m_OnStateChanged = value; }
        }

        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern Camera targetCamera
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBoundingSpheres(BoundingSphere[] array);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBoundingSphereCount(int count);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void EraseSwapBack(int index);

        // Options bit 0: any visibility, bit 1: any band. With a result array
        // at most its length of spheres from firstIndex are scanned.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int QueryIndices(bool visible, int distanceIndex, int options, int[] result, int firstIndex);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsVisible(int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetDistance(int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBoundingDistances(float[] distances);

        public void SetDistanceReferencePoint(Vector3 point)
        {
            INTERNAL_CALL_SetDistanceReferencePoint(this, ref point);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetDistanceReferencePoint(CullingGroup self, ref Vector3 point);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetDistanceReferencePoint(Transform transform);

        // Called by the engine after a cull of the target camera, with the
        // address and count of its event array.
        unsafe void SendEvents(IntPtr eventsPtr, int count)
        {
            CullingGroupEvent* events = (CullingGroupEvent*)eventsPtr.ToPointer();
            if (m_OnStateChanged == null)
                return;
            for (int i = 0; i < count; i++)
                m_OnStateChanged(events[i]);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void FinalizerFailure();
    }
}
