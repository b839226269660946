// Camera as scripts use it: projection and viewport settings, the explicit
// matrices and their resets, the pixel size, the target and active textures,
// the coordinate conversions, the registered cameras and the renders from
// script (once, with a replacement shader, without restoring, into
// cubemaps). The engine calls FireOnPreCull before it culls a camera,
// FireOnPreRender before and FireOnPostRender after it renders one, which
// hand the camera to the onPreCull, onPreRender and onPostRender delegates.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public enum CameraClearFlags
    {
        Skybox = 1,
        Color = 2,
        SolidColor = 2,
        Depth = 3,
        Nothing = 4,
    }

    public enum RenderingPath
    {
        UsePlayerSettings = -1,
        VertexLit = 0,
        Forward = 1,
        DeferredLighting = 2,
        DeferredShading = 3,
    }

    [System.Flags]
    public enum DepthTextureMode
    {
        None = 0,
        Depth = 1,
        DepthNormals = 2,
        MotionVectors = 4,
    }

    public sealed partial class Camera : Behaviour
    {
        public delegate void CameraCallback(Camera cam);

        public static CameraCallback onPreCull;
        public static CameraCallback onPreRender;
        public static CameraCallback onPostRender;

        static void FireOnPreCull(Camera cam)
        {
            if (onPreCull != null)
                onPreCull(cam);
        }

        static void FireOnPreRender(Camera cam)
        {
            if (onPreRender != null)
                onPreRender(cam);
        }

        static void FireOnPostRender(Camera cam)
        {
            if (onPostRender != null)
                onPostRender(cam);
        }

        public extern float fieldOfView
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float nearClipPlane
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float farClipPlane
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool orthographic
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float orthographicSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float aspect
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float depth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int cullingMask
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int eventMask
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern CameraClearFlags clearFlags
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern RenderingPath renderingPath
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern RenderingPath actualRenderingPath
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool allowHDR
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public bool hdr { get { return allowHDR; } set { allowHDR = value; } }
        public extern bool allowMSAA
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool useOcclusionCulling
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool layerCullSpherical
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float[] layerCullDistances
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern DepthTextureMode depthTextureMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int targetDisplay
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int pixelWidth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int pixelHeight
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool stereoEnabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        // Null renders to the screen.
        public extern RenderTexture targetTexture
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // The texture the camera currently renders into.
        public extern RenderTexture activeTexture
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_rect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_rect(ref Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_pixelRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_pixelRect(ref Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_backgroundColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_backgroundColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_worldToCameraMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_worldToCameraMatrix(ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_projectionMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_projectionMatrix(ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_nonJitteredProjectionMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_nonJitteredProjectionMatrix(ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_cullingMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_cullingMatrix(ref Matrix4x4 value);

        public Rect rect
        {
            get { Rect value; INTERNAL_get_rect(out value); return value; }
            set { INTERNAL_set_rect(ref value); }
        }
        public Rect pixelRect
        {
            get { Rect value; INTERNAL_get_pixelRect(out value); return value; }
            set { INTERNAL_set_pixelRect(ref value); }
        }
        public Color backgroundColor
        {
            get { Color value; INTERNAL_get_backgroundColor(out value); return value; }
            set { INTERNAL_set_backgroundColor(ref value); }
        }
        public Matrix4x4 worldToCameraMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_worldToCameraMatrix(out value); return value; }
            set { INTERNAL_set_worldToCameraMatrix(ref value); }
        }
        public Matrix4x4 projectionMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_projectionMatrix(out value); return value; }
            set { INTERNAL_set_projectionMatrix(ref value); }
        }
        public Matrix4x4 nonJitteredProjectionMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_nonJitteredProjectionMatrix(out value); return value; }
            set { INTERNAL_set_nonJitteredProjectionMatrix(ref value); }
        }
        public Matrix4x4 cullingMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_cullingMatrix(out value); return value; }
            set { INTERNAL_set_cullingMatrix(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_WorldToScreenPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ScreenToWorldPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_WorldToViewportPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ViewportToWorldPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ScreenToViewportPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ViewportToScreenPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ScreenPointToRay(Camera self, ref Vector3 position, out Ray value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ViewportPointToRay(Camera self, ref Vector3 position, out Ray value);

        public Vector3 WorldToScreenPoint(Vector3 position)
        {
            Vector3 value; INTERNAL_CALL_WorldToScreenPoint(this, ref position, out value); return value;
        }
        public Vector3 ScreenToWorldPoint(Vector3 position)
        {
            Vector3 value; INTERNAL_CALL_ScreenToWorldPoint(this, ref position, out value); return value;
        }
        public Vector3 WorldToViewportPoint(Vector3 position)
        {
            Vector3 value; INTERNAL_CALL_WorldToViewportPoint(this, ref position, out value); return value;
        }
        public Vector3 ViewportToWorldPoint(Vector3 position)
        {
            Vector3 value; INTERNAL_CALL_ViewportToWorldPoint(this, ref position, out value); return value;
        }
        public Vector3 ScreenToViewportPoint(Vector3 position)
        {
            Vector3 value; INTERNAL_CALL_ScreenToViewportPoint(this, ref position, out value); return value;
        }
        public Vector3 ViewportToScreenPoint(Vector3 position)
        {
            Vector3 value; INTERNAL_CALL_ViewportToScreenPoint(this, ref position, out value); return value;
        }
        public Ray ScreenPointToRay(Vector3 position)
        {
            Ray value; INTERNAL_CALL_ScreenPointToRay(this, ref position, out value); return value;
        }
        public Ray ViewportPointToRay(Vector3 position)
        {
            Ray value; INTERNAL_CALL_ViewportPointToRay(this, ref position, out value); return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetAspect();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetFieldOfView();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetWorldToCameraMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetProjectionMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetCullingMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetTransparencySortSettings();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetReplacementShader();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Render();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RenderWithShader(Shader shader, string replacementTag);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RenderDontRestore();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetupCurrent(Camera cur);

        // Explicit buffers of one size, all from render textures or all from
        // the screen.
        public void SetTargetBuffers(RenderBuffer colorBuffer, RenderBuffer depthBuffer)
        {
            SetTargetBuffersImpl(ref colorBuffer, ref depthBuffer);
        }
        public void SetTargetBuffers(RenderBuffer[] colorBuffer, RenderBuffer depthBuffer)
        {
            SetTargetBuffersMRTImpl(colorBuffer, ref depthBuffer);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetTargetBuffersImpl(ref RenderBuffer color, ref RenderBuffer depth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetTargetBuffersMRTImpl(RenderBuffer[] color, ref RenderBuffer depth);
        public bool RenderToCubemap(Cubemap cubemap) { return Internal_RenderToCubemapTexture(cubemap, 63); }
        public bool RenderToCubemap(Cubemap cubemap, int faceMask)
        {
            return Internal_RenderToCubemapTexture(cubemap, faceMask);
        }
        public bool RenderToCubemap(RenderTexture cubemap) { return Internal_RenderToCubemapRT(cubemap, 63); }
        public bool RenderToCubemap(RenderTexture cubemap, int faceMask)
        {
            return Internal_RenderToCubemapRT(cubemap, faceMask);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool Internal_RenderToCubemapRT(RenderTexture cubemap, int faceMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool Internal_RenderToCubemapTexture(Cubemap cubemap, int faceMask);

        public static extern Camera main
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern Camera current
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int allCamerasCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetAllCameras(Camera[] cameras);
        public static Camera[] allCameras
        {
            get
            {
                Camera[] cameras = new Camera[allCamerasCount];
                GetAllCameras(cameras);
                return cameras;
            }
        }
    }
}
