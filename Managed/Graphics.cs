// Drawing from scripts outside the renderer components: meshes queued for the
// next camera renders (plain, instanced with one matrix per instance, or
// with counts from an argument buffer), meshes and procedural geometry drawn
// now with the pass set last by Material.SetPass, the choice of render
// targets and the active buffers, random-write targets and the active
// graphics tier.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using OrvexEngine.Rendering;

namespace OrvexEngine.Rendering
{
    public enum RenderBufferLoadAction
    {
        Load = 0,
        Clear = 1,
        DontCare = 2,
    }

    public enum RenderBufferStoreAction
    {
        Store = 0,
        DontCare = 1,
    }
}

namespace OrvexEngine.Rendering
{
    public enum GraphicsTier
    {
        Tier1 = 0,
        Tier2 = 1,
        Tier3 = 2,
    }
}

namespace OrvexEngine
{
    [StructLayout(LayoutKind.Sequential)]
    internal struct Internal_DrawMeshMatrixArguments
    {
        public int layer;
        public int submeshIndex;
        public Matrix4x4 matrix;
        public int castShadows;
        public int receiveShadows;
        public int reflectionProbeAnchorInstanceID;
        public bool useLightProbes;
    }

    public sealed partial class Graphics
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_DrawMeshMatrix(ref Internal_DrawMeshMatrixArguments arguments,
                                                           MaterialPropertyBlock properties, Material material,
                                                           Mesh mesh, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material,
                                                              Matrix4x4[] matrices, int count,
                                                              MaterialPropertyBlock properties, int castShadows,
                                                              bool receiveShadows, int layer, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Internal_DrawMeshInstancedIndirect(
            Mesh mesh, int submeshIndex, Material material, ref Bounds bounds, ComputeBuffer bufferWithArgs,
            int argsOffset, MaterialPropertyBlock properties, int castShadows, bool receiveShadows, int layer,
            Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int Internal_GetMaxDrawMeshInstanceCount();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Internal_DrawMeshNow1(Mesh mesh, int subsetIndex, ref Vector3 position,
                                                                       ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Internal_DrawMeshNow2(Mesh mesh, int subsetIndex, ref Matrix4x4 matrix);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetRTSimple(ref RenderBuffer color, ref RenderBuffer depth, int mip,
                                                        int face, int depthSlice);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetMRTSimple(RenderBuffer[] color, ref RenderBuffer depth, int mip,
                                                         int face, int depthSlice);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetMRTFullSetup(RenderBuffer[] color, ref RenderBuffer depth, int mip,
                                                            int face, int depthSlice,
                                                            RenderBufferLoadAction[] colorLoadActions,
                                                            RenderBufferStoreAction[] colorStoreActions,
                                                            RenderBufferLoadAction depthLoadAction,
                                                            RenderBufferStoreAction depthStoreAction);

        // At most this many instances per DrawMeshInstanced call.
        public static int maxDrawMeshInstanceCount { get { return Internal_GetMaxDrawMeshInstanceCount(); } }

        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer)
        {
            DrawMesh(mesh, matrix, material, layer, null, 0, null, ShadowCastingMode.On, true, false);
        }

        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera,
                                    int submeshIndex, MaterialPropertyBlock properties,
                                    ShadowCastingMode castShadows, bool receiveShadows, bool useLightProbes)
        {
            Internal_DrawMeshMatrixArguments arguments = new Internal_DrawMeshMatrixArguments();
            arguments.layer = layer;
            arguments.submeshIndex = submeshIndex;
            arguments.matrix = matrix;
            arguments.castShadows = (int)castShadows;
            arguments.receiveShadows = receiveShadows ? 1 : 0;
            arguments.reflectionProbeAnchorInstanceID = 0;
            arguments.useLightProbes = useLightProbes;
            Internal_DrawMeshMatrix(ref arguments, properties, material, mesh, camera);
        }

        public static void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, Matrix4x4[] matrices)
        {
            DrawMeshInstanced(mesh, submeshIndex, material, matrices, matrices != null ? matrices.Length : 0, null,
                              ShadowCastingMode.On, true, 0, null);
        }

        public static void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, Matrix4x4[] matrices,
                                             int count, MaterialPropertyBlock properties,
                                             ShadowCastingMode castShadows, bool receiveShadows, int layer,
                                             Camera camera)
        {
            Internal_DrawMeshInstanced(mesh, submeshIndex, material, matrices, count, properties, (int)castShadows,
                                       receiveShadows, layer, camera);
        }

        public static void DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, Bounds bounds,
                                                     ComputeBuffer bufferWithArgs, int argsOffset,
                                                     MaterialPropertyBlock properties, ShadowCastingMode castShadows,
                                                     bool receiveShadows, int layer, Camera camera)
        {
            INTERNAL_CALL_Internal_DrawMeshInstancedIndirect(mesh, submeshIndex, material, ref bounds, bufferWithArgs,
                                                             argsOffset, properties, (int)castShadows, receiveShadows,
                                                             layer, camera);
        }

        public static void DrawMeshNow(Mesh mesh, Vector3 position, Quaternion rotation, int materialIndex)
        {
            INTERNAL_CALL_Internal_DrawMeshNow1(mesh, materialIndex, ref position, ref rotation);
        }

        public static void DrawMeshNow(Mesh mesh, Vector3 position, Quaternion rotation)
        {
            DrawMeshNow(mesh, position, rotation, -1);
        }

        public static void DrawMeshNow(Mesh mesh, Matrix4x4 matrix, int materialIndex)
        {
            INTERNAL_CALL_Internal_DrawMeshNow2(mesh, materialIndex, ref matrix);
        }

        public static void DrawMeshNow(Mesh mesh, Matrix4x4 matrix)
        {
            DrawMeshNow(mesh, matrix, -1);
        }

        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer, int mipLevel,
                                           CubemapFace face, int depthSlice)
        {
            Internal_SetRTSimple(ref colorBuffer, ref depthBuffer, mipLevel, (int)face, depthSlice);
        }

        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer)
        {
            SetRenderTarget(colorBuffer, depthBuffer, 0, CubemapFace.Unknown, 0);
        }

        public static void SetRenderTarget(RenderBuffer[] colorBuffers, RenderBuffer depthBuffer)
        {
            Internal_SetMRTSimple(colorBuffers, ref depthBuffer, 0, (int)CubemapFace.Unknown, 0);
        }

        public static void SetRenderTarget(RenderBuffer[] colorBuffers, RenderBuffer depthBuffer, int mipLevel,
                                           CubemapFace face, int depthSlice,
                                           RenderBufferLoadAction[] colorLoadActions,
                                           RenderBufferStoreAction[] colorStoreActions,
                                           RenderBufferLoadAction depthLoadAction,
                                           RenderBufferStoreAction depthStoreAction)
        {
            Internal_SetMRTFullSetup(colorBuffers, ref depthBuffer, mipLevel, (int)face, depthSlice, colorLoadActions,
                                     colorStoreActions, depthLoadAction, depthStoreAction);
        }

        // Procedural geometry with the pass set last (no mesh): counts given
        // here or read from the argument buffer (null logs an error).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DrawProcedural(MeshTopology topology, int vertexCount, int instanceCount);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DrawProceduralIndirect(MeshTopology topology, ComputeBuffer bufferWithArgs,
                                                         int argsOffset);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetNullRT();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetActiveColorBuffer(out RenderBuffer res);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetActiveDepthBuffer(out RenderBuffer res);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetRandomWriteTargetRT(int index, RenderTexture uav);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetRandomWriteTargetBuffer(int index, ComputeBuffer uav, bool preserveCounterValue);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Array ExtractArrayFromList(object list);

        public static void DrawProcedural(MeshTopology topology, int vertexCount)
        {
            DrawProcedural(topology, vertexCount, 1);
        }
        public static void DrawProceduralIndirect(MeshTopology topology, ComputeBuffer bufferWithArgs)
        {
            DrawProceduralIndirect(topology, bufferWithArgs, 0);
        }

        // The texture's colour and depth buffers; null: the screen.
        public static void SetRenderTarget(RenderTexture rt)
        {
            SetRenderTarget(rt, 0, CubemapFace.Unknown, 0);
        }
        public static void SetRenderTarget(RenderTexture rt, int mipLevel, CubemapFace face, int depthSlice)
        {
            if (rt == null)
                Internal_SetNullRT();
            else
                SetRenderTarget(rt.colorBuffer, rt.depthBuffer, mipLevel, face, depthSlice);
        }

        // The buffers being rendered into (texture 0: the screen).
        public static RenderBuffer activeColorBuffer
        {
            get { RenderBuffer buffer; GetActiveColorBuffer(out buffer); return buffer; }
        }
        public static RenderBuffer activeDepthBuffer
        {
            get { RenderBuffer buffer; GetActiveDepthBuffer(out buffer); return buffer; }
        }

        // Random-write target index (0 .. the device's count - 1) for the
        // next draws; a buffer's counter starts at 0 unless preserved.
        public static void SetRandomWriteTarget(int index, RenderTexture uav)
        {
            Internal_SetRandomWriteTargetRT(index, uav);
        }
        public static void SetRandomWriteTarget(int index, ComputeBuffer uav)
        {
            SetRandomWriteTarget(index, uav, false);
        }
        public static void SetRandomWriteTarget(int index, ComputeBuffer uav, bool preserveCounterValue)
        {
            Internal_SetRandomWriteTargetBuffer(index, uav, preserveCounterValue);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearRandomWriteTargets();

        public static extern GraphicsTier activeTier
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // The per-vertex light values of up to eight of the lights (null
        // elements are skipped) and the ambient term, for the next draws.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetupVertexLights(Light[] lights);
    }
}
