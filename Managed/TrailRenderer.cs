// The path the transform travelled, drawn as a ribbon that fades out as
// its points age.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public sealed partial class TrailRenderer : Renderer
    {
        public extern float startWidth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float endWidth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float widthMultiplier
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int numCornerVertices
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int numCapVertices
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern LineAlignment alignment
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern LineTextureMode textureMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Color startColor
        {
            get { Color c; INTERNAL_get_startColor(out c); return c; }
            set { INTERNAL_set_startColor(ref value); }
        }
        public Color endColor
        {
            get { Color c; INTERNAL_get_endColor(out c); return c; }
            set { INTERNAL_set_endColor(ref value); }
        }
        // Copies: changing the returned curve or gradient changes nothing
        // until it is assigned back.
        public extern AnimationCurve widthCurve
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Gradient colorGradient
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int positionCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        // The older name of positionCount.
        public extern int numPositions
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public Vector3 GetPosition(int index) { Vector3 p; INTERNAL_CALL_GetPosition(this, index, out p); return p; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetPositions(Vector3[] positions);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_startColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_startColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_endColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_endColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetPosition(TrailRenderer self, int index, out Vector3 value);

        public extern float time
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float minVertexDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool autodestruct
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear();
    }
}
