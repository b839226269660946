// A polyline drawn as a ribbon facing the camera (or lying in the
// transform's x-y plane), shaped by widths and colours along its length.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public enum LineAlignment
    {
        View = 0,
        Local = 1,
    }

    public enum LineTextureMode
    {
        Stretch = 0,
        Tile = 1,
    }

    public sealed partial class LineRenderer : Renderer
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
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // The older name of positionCount.
        public extern int numPositions
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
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
        static extern void INTERNAL_CALL_GetPosition(LineRenderer self, int index, out Vector3 value);

        public void SetPosition(int index, Vector3 position) { INTERNAL_CALL_SetPosition(this, index, ref position); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPositions(Vector3[] positions);
        public extern bool useWorldSpace
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool loop
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetPosition(LineRenderer self, int index, ref Vector3 value);
    }
}
