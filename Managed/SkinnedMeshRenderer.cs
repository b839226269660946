// A renderer that deforms its mesh by bones and blend shapes. Bounds are in
// the root bone's space; blend shape weights are in the unit of the mesh's
// frames.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public partial class Renderer : Component {}

    public sealed partial class SkinnedMeshRenderer : Renderer
    {
        public extern Transform[] bones
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Transform rootBone
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern SkinQuality quality
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Mesh sharedMesh
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool updateWhenOffscreen
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool skinnedMotionVectors
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localBounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localBounds(ref Bounds value);
        public Bounds localBounds
        {
            get { Bounds value; INTERNAL_get_localBounds(out value); return value; }
            set { INTERNAL_set_localBounds(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void BakeMesh(Mesh mesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetBlendShapeWeight(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBlendShapeWeight(int index, float value);
    }

    // Bones per vertex; Auto takes the quality level's setting.
    public enum SkinQuality
    {
        Auto = 0,
        Bone1 = 1,
        Bone2 = 2,
        Bone4 = 4,
    }
}
