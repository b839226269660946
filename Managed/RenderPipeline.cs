// The scriptable render loop: a render pipeline asset set in the graphics
// settings receives the cameras of each display (RenderPipelineManager, which
// the engine calls) with a ScriptableRenderContext to record on and submit,
// and culls with CullResults. The context and the native culling result are
// engine handles (plain integers, never addresses) valid only inside the
// call that handed them out; a call with one kept past it raises
// InvalidOperationException.
//
// The structs are the engine's records block for block (sequential layout,
// IntPtr for every handle, bool as one byte as the engine lays it out); the
// engine checks each size when this assembly loads. Culling planes are
// fixed blocks of normal and distance, read and written through
// GetCullingPlane and SetCullingPlane.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine.Experimental.Rendering
{
    // A pipeline: what a graphics settings' render pipeline asset is.
    public abstract class RenderPipelineAsset : ScriptableObject
    {
        // Draws the cameras of one call; `context` is valid during it only.
        public abstract void Render(ScriptableRenderContext context, Camera[] cameras);
        // The pipeline is replaced or removed.
        public virtual void Cleanup() {}
    }

    public static class RenderPipelineManager
    {
        static RenderPipelineAsset s_Current;

        static void CleanupRenderPipeline()
        {
            if (s_Current != null)
                s_Current.Cleanup();
            s_Current = null;
        }

        static void DoRenderLoop_Internal(object pipe, Camera[] cameras, IntPtr loopPtr)
        {
            RenderPipelineAsset asset = pipe as RenderPipelineAsset;
            if (asset == null)
                return;
            s_Current = asset;
            asset.Render(new ScriptableRenderContext(loopPtr), cameras);
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct ScriptableRenderContext
    {
        IntPtr m_Ptr;

        internal ScriptableRenderContext(IntPtr ptr) { m_Ptr = ptr; }

        // Each call raises InvalidOperationException for a context that is not
        // (or no longer) the one a pipeline call handed out.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Submit();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ExecuteCommandBuffer(OrvexEngine.Rendering.CommandBuffer commandBuffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetupCameraProperties(Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DrawSkybox(Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DrawRenderers(ref DrawRendererSettings settings);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DrawShadows(ref DrawShadowsSettings settings);

        internal IntPtr ptr { get { return m_Ptr; } }
    }

    public enum ReflectionProbeSortOptions
    {
        None = 0,
        Importance = 1,
        Size = 2,
        ImportanceThenSize = 3,
    }

    [Flags]
    public enum CullFlag
    {
        None = 0,
        OcclusionCull = 2,
        NeedsLighting = 4,
    }

    [StructLayout(LayoutKind.Sequential)]
    public unsafe struct CullingParameters
    {
        public const int kMaxCullingPlanes = 10;

        public bool isOrthographic;
        public Vector3 position;
        public float fieldOfView;
        public float orthographicSize;
        public int viewportHeight;
        fixed float m_CullingPlanes[kMaxCullingPlanes * 4];
        int m_CullingPlaneCount;
        public int cullingMask;
        fixed float m_LayerFarCullDistances[32];
        public int layerCull;
        public Matrix4x4 cullingMatrix;
        public Vector3 distanceOrigin;
        public float shadowDistance;
        public CullFlag cullingFlags;
        int m_CameraInstanceId;
        public ReflectionProbeSortOptions reflectionProbeSortOptions;

        public int cullingPlaneCount { get { return m_CullingPlaneCount; } set { m_CullingPlaneCount = value; } }

        public Plane GetCullingPlane(int index)
        {
            fixed (float* p = m_CullingPlanes)
                return ReadPlane(p, index);
        }

        // Plane `index` of a block of kMaxCullingPlanes planes.
        internal static Plane ReadPlane(float* planes, int index)
        {
            if (index < 0 || index >= kMaxCullingPlanes)
                throw new IndexOutOfRangeException("Invalid plane index");
            float* p = planes + index * 4;
            return new Plane(new Vector3(p[0], p[1], p[2]), p[3]);
        }

        public void SetCullingPlane(int index, Plane plane)
        {
            if (index < 0 || index >= kMaxCullingPlanes)
                throw new IndexOutOfRangeException("Invalid plane index");
            fixed (float* p = m_CullingPlanes)
            {
                p[index * 4] = plane.normal.x;
                p[index * 4 + 1] = plane.normal.y;
                p[index * 4 + 2] = plane.normal.z;
                p[index * 4 + 3] = plane.distance;
            }
        }

        public float GetLayerCullDistance(int layer)
        {
            if (layer < 0 || layer >= 32)
                throw new IndexOutOfRangeException("Invalid layer index");
            fixed (float* p = m_LayerFarCullDistances)
                return p[layer];
        }

        public void SetLayerCullDistance(int layer, float distance)
        {
            if (layer < 0 || layer >= 32)
                throw new IndexOutOfRangeException("Invalid layer index");
            fixed (float* p = m_LayerFarCullDistances)
                p[layer] = distance;
        }
    }

    [Flags]
    public enum VisibleLightFlags
    {
        None = 0,
        IntersectsNearPlane = 1,
        IntersectsFarPlane = 2,
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct VisibleLight
    {
        public LightType lightType;
        public Color finalColor;
        public Rect screenRect;
        public Matrix4x4 localToWorld;
        public float range;
        public float spotAngle;
        int m_InstanceId;
        public VisibleLightFlags flags;

        public Light light { get { return (Light)GetLightObject(m_InstanceId); } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static Object GetLightObject(int instanceId);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct VisibleReflectionProbe
    {
        public Bounds bounds;
        public Matrix4x4 localToWorld;
        public Vector4 hdr;
        public Vector3 center;
        public float blendDistance;
        public int importance;
        int m_BoxProjection;
        int m_TextureInstanceId;
        int m_InstanceId;

        public bool boxProjection { get { return m_BoxProjection != 0; } }
        public Texture texture { get { return (Texture)GetTextureObject(m_TextureInstanceId); } }
        public ReflectionProbe probe { get { return (ReflectionProbe)GetReflectionProbeObject(m_InstanceId); } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static Object GetTextureObject(int instanceId);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static Object GetReflectionProbeObject(int instanceId);
    }

    [StructLayout(LayoutKind.Sequential)]
    public unsafe struct ShadowSplitData
    {
        public int cullingPlaneCount;
        fixed float m_CullingPlanes[CullingParameters.kMaxCullingPlanes * 4];
        public Vector4 cullingSphere;

        public Plane GetCullingPlane(int index)
        {
            fixed (float* p = m_CullingPlanes)
                return CullingParameters.ReadPlane(p, index);
        }
    }

    [Flags]
    public enum SortFlags
    {
        None = 0,
        SortingLayer = 1,
        RenderQueue = 2,
        BackToFront = 4,
        QuantizedFrontToBack = 8,
        OptimizeStateChanges = 16,
        CanvasOrder = 32,
        CommonOpaque = SortingLayer | RenderQueue | QuantizedFrontToBack | OptimizeStateChanges | CanvasOrder,
        CommonTransparent = SortingLayer | RenderQueue | BackToFront | OptimizeStateChanges,
    }

    [Flags]
    public enum RendererConfiguration
    {
        None = 0,
        PerObjectLightmaps = 1,
        PerObjectLightProbe = 2,
        PerObjectLightProbeProxyVolume = 4,
        PerObjectLightmapsST = 8,
        PerObjectLightIndices = 16,
    }

    [Flags]
    public enum DrawRendererFlags
    {
        None = 0,
        EnableDynamicBatching = 1,
        EnableInstancing = 2,
    }

    // A shader pass by the value of its "LightMode" tag.
    [StructLayout(LayoutKind.Sequential)]
    public struct ShaderPassName
    {
        int m_NameIndex;

        public ShaderPassName(string name) { m_NameIndex = Init(name); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static int Init(string name);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct RenderQueueRange
    {
        public int min;
        public int max;

        public static RenderQueueRange all { get { return new RenderQueueRange { min = 0, max = 5000 }; } }
        public static RenderQueueRange opaque { get { return new RenderQueueRange { min = 0, max = 2500 }; } }
        public static RenderQueueRange transparent { get { return new RenderQueueRange { min = 2501, max = 5000 }; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct DrawRendererSortSettings
    {
        public Matrix4x4 worldToCameraMatrix;
        public Vector3 cameraPosition;
        public SortFlags flags;
        int m_SortOrthographic;

        public bool sortOrthographic { get { return m_SortOrthographic != 0; } set { m_SortOrthographic = value ? 1 : 0; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct DrawRendererSettings
    {
        public DrawRendererSortSettings sorting;
        public ShaderPassName shaderPassName;
        public RenderQueueRange renderQueueRange;
        public int layerMask;
        public RendererConfiguration rendererConfiguration;
        public DrawRendererFlags flags;
        IntPtr m_CullResults;

        public DrawRendererSettings(CullResults cullResults, Camera camera, ShaderPassName shaderPassName)
        {
            sorting = new DrawRendererSortSettings();
            InitializeSortSettings(camera, out sorting);
            this.shaderPassName = shaderPassName;
            renderQueueRange = RenderQueueRange.all;
            layerMask = -1;
            rendererConfiguration = RendererConfiguration.None;
            flags = DrawRendererFlags.EnableInstancing;
            m_CullResults = cullResults.cullResults;
        }

        public CullResults cullResults { set { m_CullResults = value.cullResults; } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void InitializeSortSettings(Camera camera, out DrawRendererSortSettings sortSettings);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct DrawShadowsSettings
    {
        IntPtr m_CullResults;
        public int lightIndex;
        public ShadowSplitData splitData;

        public DrawShadowsSettings(CullResults cullResults, int lightIndex)
        {
            m_CullResults = cullResults.cullResults;
            this.lightIndex = lightIndex;
            splitData = new ShadowSplitData();
        }

        public CullResults cullResults { set { m_CullResults = value.cullResults; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct CullResults
    {
        public VisibleLight[] visibleLights;
        public VisibleReflectionProbe[] visibleReflectionProbes;
        internal IntPtr cullResults;

        public static bool GetCullingParameters(Camera camera, out CullingParameters cullingParameters)
        {
            return GetCullingParameters_Internal(camera, out cullingParameters);
        }

        public static CullResults Cull(ref CullingParameters parameters, ScriptableRenderContext renderLoop)
        {
            CullResults results;
            INTERNAL_CALL_Internal_Cull(ref parameters, renderLoop.ptr, out results);
            return results;
        }

        public int GetLightIndicesCount() { return GetLightIndicesCount(cullResults); }
        public void FillLightIndices(ComputeBuffer computeBuffer) { FillLightIndices(cullResults, computeBuffer); }
        public bool GetShadowCasterBounds(int lightIndex, out Bounds outBounds)
        {
            return GetShadowCasterBounds(cullResults, lightIndex, out outBounds);
        }
        public bool ComputeSpotShadowMatricesAndCullingPrimitives(int activeLightIndex, out Matrix4x4 viewMatrix,
                                                                  out Matrix4x4 projMatrix,
                                                                  out ShadowSplitData shadowSplitData)
        {
            return ComputeSpotShadowMatricesAndCullingPrimitives(cullResults, activeLightIndex, out viewMatrix,
                                                                 out projMatrix, out shadowSplitData);
        }
        public bool ComputePointShadowMatricesAndCullingPrimitives(int activeLightIndex, CubemapFace cubemapFace,
                                                                   float fovBias, out Matrix4x4 viewMatrix,
                                                                   out Matrix4x4 projMatrix,
                                                                   out ShadowSplitData shadowSplitData)
        {
            return ComputePointShadowMatricesAndCullingPrimitives(cullResults, activeLightIndex, (int)cubemapFace,
                                                                  fovBias, out viewMatrix, out projMatrix,
                                                                  out shadowSplitData);
        }
        public bool ComputeDirectionalShadowMatricesAndCullingPrimitives(int activeLightIndex, int splitIndex,
                                                                         int splitCount, Vector3 splitRatio,
                                                                         int shadowResolution,
                                                                         float shadowNearPlaneOffset,
                                                                         out Matrix4x4 viewMatrix,
                                                                         out Matrix4x4 projMatrix,
                                                                         out ShadowSplitData shadowSplitData)
        {
            return INTERNAL_CALL_ComputeDirectionalShadowMatricesAndCullingPrimitives(
                cullResults, activeLightIndex, splitIndex, splitCount, ref splitRatio, shadowResolution,
                shadowNearPlaneOffset, out viewMatrix, out projMatrix, out shadowSplitData);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static bool GetCullingParameters_Internal(Camera camera, out CullingParameters cullingParameters);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void INTERNAL_CALL_Internal_Cull(ref CullingParameters parameters, IntPtr renderLoop,
                                                       out CullResults results);
        // The calls below take the native results' handle; one that is not
        // live raises InvalidOperationException.
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static int GetLightIndicesCount(IntPtr cullResults);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void FillLightIndices(IntPtr cullResults, ComputeBuffer computeBuffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static bool GetShadowCasterBounds(IntPtr cullResults, int lightIndex, out Bounds bounds);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static bool ComputeSpotShadowMatricesAndCullingPrimitives(IntPtr cullResults, int activeLightIndex,
                                                                         out Matrix4x4 viewMatrix,
                                                                         out Matrix4x4 projMatrix,
                                                                         out ShadowSplitData shadowSplitData);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static bool ComputePointShadowMatricesAndCullingPrimitives(IntPtr cullResults, int activeLightIndex,
                                                                          int cubemapFace, float fovBias,
                                                                          out Matrix4x4 viewMatrix,
                                                                          out Matrix4x4 projMatrix,
                                                                          out ShadowSplitData shadowSplitData);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static bool INTERNAL_CALL_ComputeDirectionalShadowMatricesAndCullingPrimitives(
            IntPtr cullResults, int activeLightIndex, int splitIndex, int splitCount, ref Vector3 splitRatio,
            int shadowResolution, float shadowNearPlaneOffset, out Matrix4x4 viewMatrix, out Matrix4x4 projMatrix,
            out ShadowSplitData shadowSplitData);
    }
}

namespace OrvexEngine.Rendering
{
    public sealed partial class GraphicsSettings
    {
        // The scriptable render pipeline; null renders with the built-in loop.
        public static OrvexEngine.Experimental.Rendering.RenderPipelineAsset renderPipelineAsset
        {
            get { return INTERNAL_renderPipelineAsset as OrvexEngine.Experimental.Rendering.RenderPipelineAsset; }
            set { INTERNAL_renderPipelineAsset = value; }
        }
        static extern ScriptableObject INTERNAL_renderPipelineAsset
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
