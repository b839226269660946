// Camera as scripts use it: projection and viewport settings, the explicit
// matrices and their resets, the pixel size, the target and active textures,
// the coordinate conversions, the registered cameras and the renders from
// script (once, with a replacement shader, without restoring, into
// cubemaps), the sort settings, the stereo eyes' matrices, the frustum
// corners, the oblique near plane, copying another camera and the mouse
// events' ray casts. The engine calls FireOnPreCull before it culls a camera,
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

    public enum CameraType
    {
        Game = 1,
        SceneView = 2,
        Preview = 4,
        VR = 8,
    }

    [System.Flags]
    public enum StereoTargetEyeMask
    {
        None = 0,
        Left = 1,
        Right = 2,
        Both = 3,
    }

    namespace Rendering
    {
        public enum OpaqueSortMode
        {
            Default = 0,
            FrontToBack = 1,
            NoDistanceSort = 2,
        }
    }

    public sealed partial class Camera : Behaviour
    {
        public enum StereoscopicEye
        {
            Left = 0,
            Right = 1,
        }

        public enum MonoOrStereoscopicEye
        {
            Left = 0,
            Right = 1,
            Mono = 2,
        }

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
        // The older name of allowHDR: the same field.
        public extern bool hdr
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool forceIntoRenderTexture
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Rendering.OpaqueSortMode opaqueSortMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // Setting a mode or an axis stops taking the graphics settings' sort
        // until ResetTransparencySortSettings.
        public extern TransparencySortMode transparencySortMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool useJitteredProjectionMatrixForTransparentRendering
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float stereoSeparation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float stereoConvergence
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern CameraType cameraType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool stereoMirrorMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern StereoTargetEyeMask stereoTargetEye
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // Mono (2) unless the camera renders in stereo.
        public extern MonoOrStereoscopicEye stereoActiveEye
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool clearStencilAfterLightingPass
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        internal static extern int PreviewCullingLayer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool IsFiltered(GameObject go);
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
        extern void INTERNAL_get_transparencySortAxis(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_transparencySortAxis(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_cameraToWorldMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_velocity(out Vector3 value);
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
        // Stored normalised; an axis too short to normalise is +z.
        public Vector3 transparencySortAxis
        {
            get { Vector3 value; INTERNAL_get_transparencySortAxis(out value); return value; }
            set { INTERNAL_set_transparencySortAxis(ref value); }
        }
        public Matrix4x4 cameraToWorldMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_cameraToWorldMatrix(out value); return value; }
        }
        // World units per second, as the camera last moved.
        public Vector3 velocity
        {
            get { Vector3 value; INTERNAL_get_velocity(out value); return value; }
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
        static extern void INTERNAL_CALL_ResetAspect(Camera self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ResetFieldOfView(Camera self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ResetWorldToCameraMatrix(Camera self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ResetProjectionMatrix(Camera self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ResetCullingMatrix(Camera self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ResetReplacementShader(Camera self);

        public void ResetAspect() { INTERNAL_CALL_ResetAspect(this); }
        public void ResetFieldOfView() { INTERNAL_CALL_ResetFieldOfView(this); }
        public void ResetWorldToCameraMatrix() { INTERNAL_CALL_ResetWorldToCameraMatrix(this); }
        public void ResetProjectionMatrix() { INTERNAL_CALL_ResetProjectionMatrix(this); }
        public void ResetCullingMatrix() { INTERNAL_CALL_ResetCullingMatrix(this); }
        public void ResetReplacementShader() { INTERNAL_CALL_ResetReplacementShader(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetTransparencySortSettings();
        // A null shader renders without replacement.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetReplacementShader(Shader shader, string replacementTag);

        // The per-eye matrices (left, right); the resets make them follow the
        // camera again.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Matrix4x4[] GetStereoViewMatrices();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetStereoViewMatrix(Camera self, StereoscopicEye eye, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetStereoViewMatrices(Camera self, ref Matrix4x4 leftMatrix,
                                                               ref Matrix4x4 rightMatrix);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetStereoViewMatrix(Camera self, StereoscopicEye eye, ref Matrix4x4 matrix);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetStereoViewMatrices();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Matrix4x4[] GetStereoProjectionMatrices();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetStereoProjectionMatrix(Camera self, StereoscopicEye eye,
                                                                   out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetStereoProjectionMatrices(Camera self, ref Matrix4x4 leftMatrix,
                                                                     ref Matrix4x4 rightMatrix);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetStereoProjectionMatrix(Camera self, StereoscopicEye eye,
                                                                   ref Matrix4x4 matrix);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetStereoProjectionMatrices();

        public Matrix4x4 GetStereoViewMatrix(StereoscopicEye eye)
        {
            Matrix4x4 value; INTERNAL_CALL_GetStereoViewMatrix(this, eye, out value); return value;
        }
        public void SetStereoViewMatrices(Matrix4x4 leftMatrix, Matrix4x4 rightMatrix)
        {
            INTERNAL_CALL_SetStereoViewMatrices(this, ref leftMatrix, ref rightMatrix);
        }
        public void SetStereoViewMatrix(StereoscopicEye eye, Matrix4x4 matrix)
        {
            INTERNAL_CALL_SetStereoViewMatrix(this, eye, ref matrix);
        }
        public Matrix4x4 GetStereoProjectionMatrix(StereoscopicEye eye)
        {
            Matrix4x4 value; INTERNAL_CALL_GetStereoProjectionMatrix(this, eye, out value); return value;
        }
        public void SetStereoProjectionMatrices(Matrix4x4 leftMatrix, Matrix4x4 rightMatrix)
        {
            INTERNAL_CALL_SetStereoProjectionMatrices(this, ref leftMatrix, ref rightMatrix);
        }
        public void SetStereoProjectionMatrix(StereoscopicEye eye, Matrix4x4 matrix)
        {
            INTERNAL_CALL_SetStereoProjectionMatrix(this, eye, ref matrix);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_CalculateFrustumCornersInternal(Camera self, ref Rect viewport, float z,
                                                                         MonoOrStereoscopicEye eye,
                                                                         Vector3[] outCorners);
        // The four corners of the viewport's part of the frustum at distance
        // z, in camera space, into elements 0..3 (at least four).
        public void CalculateFrustumCorners(Rect viewport, float z, MonoOrStereoscopicEye eye, Vector3[] outCorners)
        {
            INTERNAL_CALL_CalculateFrustumCornersInternal(this, ref viewport, z, eye, outCorners);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_CalculateObliqueMatrix(Camera self, ref Vector4 clipPlane,
                                                                out Matrix4x4 value);
        // The projection with its near plane on clipPlane (camera space); the
        // camera's own projection stays.
        public Matrix4x4 CalculateObliqueMatrix(Vector4 clipPlane)
        {
            Matrix4x4 value; INTERNAL_CALL_CalculateObliqueMatrix(this, ref clipPlane, out value); return value;
        }

        // Every setting of the other camera; null logs an error.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CopyFrom(Camera other);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern string[] GetCameraBufferWarnings();

        // What a mouse event's ray hits in 3D or 2D physics (the hit body's
        // game object), within distance on the culling and event masks;
        // null without the physics module.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern GameObject INTERNAL_CALL_RaycastTry(Camera self, ref Ray ray, float distance);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern GameObject INTERNAL_CALL_RaycastTry2D(Camera self, ref Ray ray, float distance);
        internal GameObject RaycastTry(Ray ray, float distance) { return INTERNAL_CALL_RaycastTry(this, ref ray, distance); }
        internal GameObject RaycastTry2D(Ray ray, float distance)
        {
            return INTERNAL_CALL_RaycastTry2D(this, ref ray, distance);
        }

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
        // Fills the array (at least allCamerasCount long) with the on-screen
        // cameras, then the off-screen ones; answers how many.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetAllCameras(Camera[] cameras);
        public static extern Camera[] allCameras
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}
