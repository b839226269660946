// Immediate drawing on the current device: vertices, colours and texture
// coordinates between Begin and End (lines, line strips, triangles, triangle
// strips or quads), the fixed-function style matrix stack (push and pop
// save and restore the device's world, view and projection matrices; 15 can
// be outstanding), the loaders of an orthographic, pixel or given
// projection, the viewport, device states (wireframe, sRGB writes, inverted
// culling), clears, plug-in events and the render-target barrier.
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public sealed partial class GL
    {
        public const int TRIANGLES = 4;
        public const int TRIANGLE_STRIP = 5;
        public const int QUADS = 7;
        public const int LINES = 1;
        public const int LINE_STRIP = 2;

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void PushMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void PopMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void InvalidateState();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LoadIdentity();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LoadOrtho();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LoadPixelMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void LoadPixelMatrixArgs(float left, float right, float bottom, float top);

        public static void LoadPixelMatrix(float left, float right, float bottom, float top)
        {
            LoadPixelMatrixArgs(left, right, bottom, top);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Vertex3(float x, float y, float z);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Vertex(ref Vector3 v);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Color(ref Color c);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_TexCoord(ref Vector3 v);
        // The coordinate on every texture unit; TexCoord2 sets z to 0.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void TexCoord2(float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void TexCoord3(float x, float y, float z);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void MultiTexCoord2(int unit, float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void MultiTexCoord3(int unit, float x, float y, float z);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_MultiTexCoord(int unit, ref Vector3 v);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void BeginInternal(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void End();

        public static void Vertex(Vector3 v) { INTERNAL_CALL_Vertex(ref v); }
        public static void Color(Color c) { INTERNAL_CALL_Color(ref c); }
        public static void TexCoord(Vector3 v) { INTERNAL_CALL_TexCoord(ref v); }
        public static void MultiTexCoord(int unit, Vector3 v) { INTERNAL_CALL_MultiTexCoord(unit, ref v); }
        // One of LINES, LINE_STRIP, TRIANGLES, TRIANGLE_STRIP, QUADS; any
        // other mode raises OrvexException.
        public static void Begin(int mode) { BeginInternal(mode); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Viewport(ref Rect pixelRect);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_LoadProjectionMatrix(ref Matrix4x4 mat);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_modelview(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_modelview(ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_MultMatrix(ref Matrix4x4 mat);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetGPUProjectionMatrix(ref Matrix4x4 proj, bool renderIntoTexture,
                                                                out Matrix4x4 value);

        public static void Viewport(Rect pixelRect) { INTERNAL_CALL_Viewport(ref pixelRect); }
        public static void LoadProjectionMatrix(Matrix4x4 mat) { INTERNAL_CALL_LoadProjectionMatrix(ref mat); }
        // The world matrix for the next vertices.
        public static void MultMatrix(Matrix4x4 mat) { INTERNAL_CALL_MultMatrix(ref mat); }
        public static Matrix4x4 modelview
        {
            get { Matrix4x4 value; INTERNAL_get_modelview(out value); return value; }
            set { INTERNAL_set_modelview(ref value); }
        }
        // The projection as the device takes it (depth range, and flipped for
        // a texture target where the device renders textures upside down).
        public static Matrix4x4 GetGPUProjectionMatrix(Matrix4x4 proj, bool renderIntoTexture)
        {
            Matrix4x4 value;
            INTERNAL_CALL_GetGPUProjectionMatrix(ref proj, renderIntoTexture, out value);
            return value;
        }

        public static extern bool wireframe
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool sRGBWrite
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool invertCulling
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // The older name of setting invertCulling.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetRevertBackfacing(bool revertBackFaces);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_Clear(bool clearDepth, bool clearColor, ref Color backgroundColor,
                                                        float depth);
        public static void Clear(bool clearDepth, bool clearColor, Color backgroundColor)
        {
            Clear(clearDepth, clearColor, backgroundColor, 1.0f);
        }
        public static void Clear(bool clearDepth, bool clearColor, Color backgroundColor, float depth)
        {
            INTERNAL_CALL_Internal_Clear(clearDepth, clearColor, ref backgroundColor, depth);
        }
        // Clears the target and draws the camera's skybox.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ClearWithSkybox(bool clearDepth, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Flush();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RenderTargetBarrier();

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void IssuePluginEvent(int eventID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void IssuePluginEventInternal(IntPtr callback, int eventID);
        // The device calls the native function the pointer names, by design
        // (a native plug-in's render-event entry): nothing checks what it is.
        public static void IssuePluginEvent(IntPtr callback, int eventID)
        {
            if (callback == IntPtr.Zero)
                throw new ArgumentException("Null callback specified.");
            IssuePluginEventInternal(callback, eventID);
        }
    }
}
