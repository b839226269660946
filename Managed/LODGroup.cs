// Level-of-detail groups: up to eight levels, each drawn while the group's
// height relative to the screen is above the level's screenRelativeHeight,
// with an optional fade into the next level; forcing a level, bounds from
// the renderers, and the animated cross-fade duration shared by all groups.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    public enum LODFadeMode
    {
        None = 0,
        CrossFade = 1,
        SpeedTree = 2,
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct LOD
    {
        public float screenRelativeTransitionHeight;
        public float fadeTransitionWidth;
        public Renderer[] renderers;

        public LOD(float screenRelativeTransitionHeight, Renderer[] renderers)
        {
            this.screenRelativeTransitionHeight = screenRelativeTransitionHeight;
            this.fadeTransitionWidth = 0.0f;
            this.renderers = renderers;
        }
    }

    public sealed partial class LODGroup : Component
    {
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localReferencePoint(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localReferencePoint(ref Vector3 value);
        public Vector3 localReferencePoint
        {
            get { Vector3 value; INTERNAL_get_localReferencePoint(out value); return value; }
            set { INTERNAL_set_localReferencePoint(ref value); }
        }
        public extern float size
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int lodCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern LODFadeMode fadeMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool animateCrossFading
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float crossFadeAnimationDuration
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RecalculateBounds();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ForceLOD(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern LOD[] GetLODs();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetLODs(LOD[] lods);
    }
}
