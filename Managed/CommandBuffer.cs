// Command buffers: lists of rendering commands a script records once and the
// engine runs later, at once (Graphics.ExecuteCommandBuffer) or at the
// events of a camera's or a light's rendering. Targets are named by
// RenderTargetIdentifier: a built-in target, a temporary by property name
// (GetTemporaryRT) or a texture. A buffer holds its native record from
// construction to Release (or Dispose).
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine.Rendering
{
    public enum BuiltinRenderTextureType
    {
        PropertyName = -4,
        BufferPtr = -3,
        RenderTexture = -2,
        BindableTexture = -1,
        None = 0,
        CurrentActive = 1,
        CameraTarget = 2,
        Depth = 3,
        DepthNormals = 4,
        ResolvedDepth = 5,
        PrepassNormalsSpec = 7,
        PrepassLight = 8,
        PrepassLightSpec = 9,
        GBuffer0 = 10,
        GBuffer1 = 11,
        GBuffer2 = 12,
        GBuffer3 = 13,
        Reflections = 14,
        MotionVectors = 15,
    }

    public enum CameraEvent
    {
        BeforeDepthTexture = 0,
        AfterDepthTexture = 1,
        BeforeDepthNormalsTexture = 2,
        AfterDepthNormalsTexture = 3,
        BeforeGBuffer = 4,
        AfterGBuffer = 5,
        BeforeLighting = 6,
        AfterLighting = 7,
        BeforeFinalPass = 8,
        AfterFinalPass = 9,
        BeforeForwardOpaque = 10,
        AfterForwardOpaque = 11,
        BeforeImageEffectsOpaque = 12,
        AfterImageEffectsOpaque = 13,
        BeforeSkybox = 14,
        AfterSkybox = 15,
        BeforeForwardAlpha = 16,
        AfterForwardAlpha = 17,
        BeforeImageEffects = 18,
        AfterImageEffects = 19,
        AfterEverything = 20,
        BeforeReflections = 21,
        AfterReflections = 22,
    }

    public enum LightEvent
    {
        BeforeShadowMap = 0,
        AfterShadowMap = 1,
        BeforeScreenspaceMask = 2,
        AfterScreenspaceMask = 3,
        BeforeShadowMapPass = 4,
        AfterShadowMapPass = 5,
    }

    // How a shadow map is sampled: compared with a depth, read as raw depth,
    // or not a shadow map.
    public enum ShadowSamplingMode
    {
        CompareDepths = 0,
        RawDepth = 1,
        None = 2,
    }

    // The shadow passes a light's buffer runs in.
    [Flags]
    public enum ShadowMapPass
    {
        PointlightPositiveX = 1 << 0,
        PointlightNegativeX = 1 << 1,
        PointlightPositiveY = 1 << 2,
        PointlightNegativeY = 1 << 3,
        PointlightPositiveZ = 1 << 4,
        PointlightNegativeZ = 1 << 5,
        DirectionalCascade0 = 1 << 6,
        DirectionalCascade1 = 1 << 7,
        DirectionalCascade2 = 1 << 8,
        DirectionalCascade3 = 1 << 9,
        Spotlight = 1 << 10,
        Pointlight = PointlightPositiveX | PointlightNegativeX | PointlightPositiveY | PointlightNegativeY |
                     PointlightPositiveZ | PointlightNegativeZ,
        Directional = DirectionalCascade0 | DirectionalCascade1 | DirectionalCascade2 | DirectionalCascade3,
        All = Pointlight | Directional | Spotlight,
    }

    // The three fields as the engine reads them: built-in type, property
    // name id (-1 none), texture instance id (0 none).
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderTargetIdentifier
    {
        int m_Type;
        int m_NameID;
        int m_InstanceID;

        public RenderTargetIdentifier(BuiltinRenderTextureType type)
        {
            m_Type = (int)type;
            m_NameID = -1;
            m_InstanceID = 0;
        }

        public RenderTargetIdentifier(string name)
        {
            m_Type = (int)BuiltinRenderTextureType.PropertyName;
            m_NameID = Shader.PropertyToID(name);
            m_InstanceID = 0;
        }

        public RenderTargetIdentifier(int nameID)
        {
            m_Type = (int)BuiltinRenderTextureType.PropertyName;
            m_NameID = nameID;
            m_InstanceID = 0;
        }

        public RenderTargetIdentifier(Texture tex)
        {
            m_Type = (int)BuiltinRenderTextureType.RenderTexture;
            m_NameID = -1;
            m_InstanceID = Internal_GetTextureInstanceID(tex);
        }

        // 0 for null.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetTextureInstanceID(Texture tex);

        public static implicit operator RenderTargetIdentifier(BuiltinRenderTextureType type)
        {
            return new RenderTargetIdentifier(type);
        }

        public static implicit operator RenderTargetIdentifier(string name) { return new RenderTargetIdentifier(name); }
        public static implicit operator RenderTargetIdentifier(int nameID) { return new RenderTargetIdentifier(nameID); }
        public static implicit operator RenderTargetIdentifier(Texture tex) { return new RenderTargetIdentifier(tex); }
    }

    public sealed class CommandBuffer : IDisposable
    {
        internal IntPtr m_Ptr;

        public CommandBuffer() { InitBuffer(this); }
        ~CommandBuffer() { Dispose(false); }

        public void Dispose()
        {
            Dispose(true);
            GC.SuppressFinalize(this);
        }

        void Dispose(bool disposing)
        {
            ReleaseBuffer();
            m_Ptr = IntPtr.Zero;
        }

        public void Release() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void InitBuffer(CommandBuffer buf);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ReleaseBuffer();

        public extern string name
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int sizeInBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear();

        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex = 0,
                             int shaderPass = -1, MaterialPropertyBlock properties = null)
        {
            if (mesh == null)
                throw new ArgumentNullException("mesh");
            INTERNAL_CALL_Internal_DrawMesh(this, mesh, ref matrix, material, submeshIndex, shaderPass, properties);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DrawMesh(CommandBuffer self, Mesh mesh, ref Matrix4x4 matrix,
                                                           Material material, int submeshIndex, int shaderPass,
                                                           MaterialPropertyBlock properties);

        public void DrawRenderer(Renderer renderer, Material material, int submeshIndex = 0, int shaderPass = -1)
        {
            if (renderer == null)
                throw new ArgumentNullException("renderer");
            Internal_DrawRenderer(renderer, material, submeshIndex, shaderPass);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_DrawRenderer(Renderer renderer, Material material, int submeshIndex, int shaderPass);

        public void DrawProcedural(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology,
                                   int vertexCount, int instanceCount = 1, MaterialPropertyBlock properties = null)
        {
            INTERNAL_CALL_Internal_DrawProcedural(this, ref matrix, material, shaderPass, (int)topology, vertexCount,
                                                  instanceCount, properties);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DrawProcedural(CommandBuffer self, ref Matrix4x4 matrix,
                                                                 Material material, int shaderPass, int topology,
                                                                 int vertexCount, int instanceCount,
                                                                 MaterialPropertyBlock properties);

        public void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass,
                                      Matrix4x4[] matrices, int count, MaterialPropertyBlock properties = null)
        {
            if (mesh == null)
                throw new ArgumentNullException("mesh");
            if (matrices == null)
                throw new ArgumentNullException("matrices");
            if (count < 0 || count > matrices.Length || count > 1023)
                throw new ArgumentOutOfRangeException("count",
                                                      "Count must be in the range of 0 to the matrices given (at most 1023).");
            if (count > 0)
                Internal_DrawMeshInstanced(mesh, submeshIndex, material, shaderPass, matrices, count, properties);
        }
        public void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass,
                                      Matrix4x4[] matrices)
        {
            DrawMeshInstanced(mesh, submeshIndex, material, shaderPass, matrices,
                              matrices != null ? matrices.Length : 0, null);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass,
                                               Matrix4x4[] matrices, int count, MaterialPropertyBlock properties);

        // The arguments buffer of an indirect draw: byte offsets are not
        // negative; a null or released buffer raises NullReferenceException.
        static void CheckArguments(ComputeBuffer bufferWithArgs, int argsOffset)
        {
            if (argsOffset < 0)
                throw new ArgumentOutOfRangeException("argsOffset", "argsOffset must not be negative.");
        }

        public void DrawProceduralIndirect(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology,
                                           ComputeBuffer bufferWithArgs, int argsOffset = 0,
                                           MaterialPropertyBlock properties = null)
        {
            CheckArguments(bufferWithArgs, argsOffset);
            INTERNAL_CALL_Internal_DrawProceduralIndirect(this, ref matrix, material, shaderPass, (int)topology,
                                                          bufferWithArgs, argsOffset, properties);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DrawProceduralIndirect(CommandBuffer self, ref Matrix4x4 matrix,
                                                                         Material material, int shaderPass,
                                                                         int topology, ComputeBuffer bufferWithArgs,
                                                                         int argsOffset,
                                                                         MaterialPropertyBlock properties);

        public void DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, int shaderPass,
                                              ComputeBuffer bufferWithArgs, int argsOffset = 0,
                                              MaterialPropertyBlock properties = null)
        {
            if (mesh == null)
                throw new ArgumentNullException("mesh");
            CheckArguments(bufferWithArgs, argsOffset);
            Internal_DrawMeshInstancedIndirect(mesh, submeshIndex, material, shaderPass, bufferWithArgs, argsOffset,
                                               properties);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, int shaderPass,
                                                       ComputeBuffer bufferWithArgs, int argsOffset,
                                                       MaterialPropertyBlock properties);

        // Compute shader values by name, set when the buffer runs. A null
        // shader raises NullReferenceException; a negative kernel index
        // ArgumentException.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetComputeFloatParam(ComputeShader computeShader, string name, float val);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetComputeIntParam(ComputeShader computeShader, string name, int val);
        public void SetComputeVectorParam(ComputeShader computeShader, string name, Vector4 val)
        {
            INTERNAL_CALL_SetComputeVectorParam(this, computeShader, name, ref val);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetComputeVectorParam(CommandBuffer self, ComputeShader computeShader,
                                                               string name, ref Vector4 val);
        public void SetComputeFloatParams(ComputeShader computeShader, string name, params float[] values)
        {
            Internal_SetComputeFloats(computeShader, name, values);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetComputeFloats(ComputeShader computeShader, string name, float[] values);
        public void SetComputeIntParams(ComputeShader computeShader, string name, params int[] values)
        {
            Internal_SetComputeInts(computeShader, name, values);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetComputeInts(ComputeShader computeShader, string name, int[] values);
        public void SetComputeTextureParam(ComputeShader computeShader, int kernelIndex, string name,
                                           RenderTargetIdentifier rt)
        {
            Internal_SetComputeTextureParam(computeShader, kernelIndex, name, ref rt);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetComputeTextureParam(ComputeShader computeShader, int kernelIndex, string name,
                                                    ref RenderTargetIdentifier rt);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetComputeBufferParam(ComputeShader computeShader, int kernelIndex, string name,
                                                 ComputeBuffer buffer);

        public void DispatchCompute(ComputeShader computeShader, int kernelIndex, int threadGroupsX, int threadGroupsY,
                                    int threadGroupsZ)
        {
            Internal_DispatchCompute(computeShader, kernelIndex, threadGroupsX, threadGroupsY, threadGroupsZ);
        }
        public void DispatchCompute(ComputeShader computeShader, int kernelIndex, ComputeBuffer indirectBuffer,
                                    uint argsOffset)
        {
            Internal_DispatchComputeIndirect(computeShader, kernelIndex, indirectBuffer, argsOffset);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_DispatchCompute(ComputeShader computeShader, int kernelIndex, int threadGroupsX,
                                             int threadGroupsY, int threadGroupsZ);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_DispatchComputeIndirect(ComputeShader computeShader, int kernelIndex,
                                                     ComputeBuffer indirectBuffer, uint argsOffset);

        // The hidden counter of src written into dst at dstOffsetBytes.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CopyCounterValue(ComputeBuffer src, ComputeBuffer dst, uint dstOffsetBytes);

        // The whole texture, one element with all its mips, one element and
        // mip, or a region of one.
        public void CopyTexture(RenderTargetIdentifier src, RenderTargetIdentifier dst)
        {
            CopyTexture_Internal(ref src, 0, 0, 0, 0, 0, 0, ref dst, 0, 0, 0, 0, 1);
        }
        public void CopyTexture(RenderTargetIdentifier src, int srcElement, RenderTargetIdentifier dst, int dstElement)
        {
            CopyTexture_Internal(ref src, srcElement, 0, 0, 0, 0, 0, ref dst, dstElement, 0, 0, 0, 2);
        }
        public void CopyTexture(RenderTargetIdentifier src, int srcElement, int srcMip, RenderTargetIdentifier dst,
                                int dstElement, int dstMip)
        {
            CopyTexture_Internal(ref src, srcElement, srcMip, 0, 0, 0, 0, ref dst, dstElement, dstMip, 0, 0, 3);
        }
        public void CopyTexture(RenderTargetIdentifier src, int srcElement, int srcMip, int srcX, int srcY,
                                int srcWidth, int srcHeight, RenderTargetIdentifier dst, int dstElement, int dstMip,
                                int dstX, int dstY)
        {
            CopyTexture_Internal(ref src, srcElement, srcMip, srcX, srcY, srcWidth, srcHeight, ref dst, dstElement,
                                 dstMip, dstX, dstY, 4);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void CopyTexture_Internal(ref RenderTargetIdentifier src, int srcElement, int srcMip, int srcX,
                                         int srcY, int srcWidth, int srcHeight, ref RenderTargetIdentifier dst,
                                         int dstElement, int dstMip, int dstX, int dstY, int mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GetTemporaryRT(int nameID, int width, int height, int depthBuffer, int filter, int format,
                                          RenderTextureReadWrite readWrite, int antiAliasing, bool enableRandomWrite);
        // Filter 0 point; format 7 the default one.
        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer = 0, int filter = 0)
        {
            GetTemporaryRT(nameID, width, height, depthBuffer, filter, 7, RenderTextureReadWrite.Default, 1, false);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ReleaseTemporaryRT(int nameID);

        public void SetRenderTarget(RenderTargetIdentifier rt) { SetRenderTarget_Single(ref rt, 0, -1, 0); }
        public void SetRenderTarget(RenderTargetIdentifier rt, int mipLevel, CubemapFace cubemapFace = CubemapFace.Unknown,
                                    int depthSlice = 0)
        {
            SetRenderTarget_Single(ref rt, mipLevel, (int)cubemapFace, depthSlice);
        }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth)
        {
            SetRenderTarget_ColDepth(ref color, ref depth, 0, -1, 0);
        }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth, int mipLevel,
                                    CubemapFace cubemapFace = CubemapFace.Unknown, int depthSlice = 0)
        {
            SetRenderTarget_ColDepth(ref color, ref depth, mipLevel, (int)cubemapFace, depthSlice);
        }
        public void SetRenderTarget(RenderTargetIdentifier[] colors, RenderTargetIdentifier depth)
        {
            if (colors == null)
                throw new ArgumentNullException("colors");
            SetRenderTarget_Multiple(colors, ref depth);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetRenderTarget_Single(ref RenderTargetIdentifier rt, int mipLevel, int cubemapFace, int depthSlice);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetRenderTarget_ColDepth(ref RenderTargetIdentifier color, ref RenderTargetIdentifier depth,
                                             int mipLevel, int cubemapFace, int depthSlice);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetRenderTarget_Multiple(RenderTargetIdentifier[] colors, ref RenderTargetIdentifier depth);

        public void SetViewport(Rect pixelRect) { INTERNAL_CALL_SetViewport(this, ref pixelRect); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetViewport(CommandBuffer self, ref Rect pixelRect);

        public void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor, float depth = 1.0f)
        {
            INTERNAL_CALL_ClearRenderTarget(this, clearDepth, clearColor, ref backgroundColor, depth);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ClearRenderTarget(CommandBuffer self, bool clearDepth, bool clearColor,
                                                           ref Color backgroundColor, float depth);

        public void Blit(Texture source, RenderTargetIdentifier dest) { Blit_Texture(source, ref dest, null, -1); }
        public void Blit(Texture source, RenderTargetIdentifier dest, Material mat, int pass = -1)
        {
            Blit_Texture(source, ref dest, mat, pass);
        }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest)
        {
            Blit_Identifier(ref source, ref dest, null, -1);
        }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Material mat, int pass = -1)
        {
            Blit_Identifier(ref source, ref dest, mat, pass);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Blit_Texture(Texture source, ref RenderTargetIdentifier dest, Material mat, int pass);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Blit_Identifier(ref RenderTargetIdentifier source, ref RenderTargetIdentifier dest, Material mat,
                                    int pass);

        public void SetGlobalFloat(string name, float value) { SetGlobalFloat(Shader.PropertyToID(name), value); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalFloat(int nameID, float value);
        public void SetGlobalVector(int nameID, Vector4 value) { INTERNAL_CALL_SetGlobalVector(this, nameID, ref value); }
        public void SetGlobalVector(string name, Vector4 value) { SetGlobalVector(Shader.PropertyToID(name), value); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetGlobalVector(CommandBuffer self, int nameID, ref Vector4 value);
        public void SetGlobalColor(int nameID, Color value) { INTERNAL_CALL_SetGlobalColor(this, nameID, ref value); }
        public void SetGlobalColor(string name, Color value) { SetGlobalColor(Shader.PropertyToID(name), value); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetGlobalColor(CommandBuffer self, int nameID, ref Color value);
        public void SetGlobalMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetGlobalMatrix(this, nameID, ref value); }
        public void SetGlobalMatrix(string name, Matrix4x4 value) { SetGlobalMatrix(Shader.PropertyToID(name), value); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetGlobalMatrix(CommandBuffer self, int nameID, ref Matrix4x4 value);
        public void SetGlobalTexture(string name, RenderTargetIdentifier value)
        {
            SetGlobalTexture_Impl(Shader.PropertyToID(name), ref value);
        }
        public void SetGlobalTexture(int nameID, RenderTargetIdentifier value) { SetGlobalTexture_Impl(nameID, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetGlobalTexture_Impl(int nameID, ref RenderTargetIdentifier rt);
        public void SetGlobalFloatArray(string name, float[] values)
        {
            SetGlobalFloatArray(Shader.PropertyToID(name), values);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalFloatArray(int nameID, float[] values);
        public void SetGlobalVectorArray(string name, Vector4[] values)
        {
            SetGlobalVectorArray(Shader.PropertyToID(name), values);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalVectorArray(int nameID, Vector4[] values);
        public void SetGlobalMatrixArray(string name, Matrix4x4[] values)
        {
            SetGlobalMatrixArray(Shader.PropertyToID(name), values);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalMatrixArray(int nameID, Matrix4x4[] values);
        // The list forms take the list's elements up to its count; an empty
        // list records an empty array.
        public void SetGlobalFloatArray(string name, List<float> values) { SetGlobalFloatArray(Shader.PropertyToID(name), values); }
        public void SetGlobalFloatArray(int nameID, List<float> values) { SetGlobalFloatArrayListImpl(nameID, PropertyArrayChecks.Checked(values)); }
        public void SetGlobalVectorArray(string name, List<Vector4> values) { SetGlobalVectorArray(Shader.PropertyToID(name), values); }
        public void SetGlobalVectorArray(int nameID, List<Vector4> values) { SetGlobalVectorArrayListImpl(nameID, PropertyArrayChecks.Checked(values)); }
        public void SetGlobalMatrixArray(string name, List<Matrix4x4> values) { SetGlobalMatrixArray(Shader.PropertyToID(name), values); }
        public void SetGlobalMatrixArray(int nameID, List<Matrix4x4> values) { SetGlobalMatrixArrayListImpl(nameID, PropertyArrayChecks.Checked(values)); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetGlobalFloatArrayListImpl(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetGlobalVectorArrayListImpl(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetGlobalMatrixArrayListImpl(int nameID, object values);
        // A null buffer sets none.
        public void SetGlobalBuffer(string name, ComputeBuffer value) { SetGlobalBuffer(Shader.PropertyToID(name), value); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalBuffer(int nameID, ComputeBuffer value);

        public void SetViewMatrix(Matrix4x4 view) { INTERNAL_CALL_SetViewMatrix(this, ref view); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetViewMatrix(CommandBuffer self, ref Matrix4x4 view);
        public void SetProjectionMatrix(Matrix4x4 proj) { INTERNAL_CALL_SetProjectionMatrix(this, ref proj); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetProjectionMatrix(CommandBuffer self, ref Matrix4x4 proj);
        public void SetViewProjectionMatrices(Matrix4x4 view, Matrix4x4 proj)
        {
            INTERNAL_CALL_SetViewProjectionMatrices(this, ref view, ref proj);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetViewProjectionMatrices(CommandBuffer self, ref Matrix4x4 view,
                                                                   ref Matrix4x4 proj);
        public void SetShadowSamplingMode(RenderTargetIdentifier shadowmap, ShadowSamplingMode mode)
        {
            SetShadowSamplingMode_Impl(ref shadowmap, mode);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetShadowSamplingMode_Impl(ref RenderTargetIdentifier shadowmap, ShadowSamplingMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalDepthBias(float bias, float slopeBias);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void EnableShaderKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DisableShaderKeyword(string keyword);

        // Calls a native plugin's callback with eventID when the buffer runs.
        public void IssuePluginEvent(IntPtr callback, int eventID)
        {
            if (callback == IntPtr.Zero)
                throw new ArgumentException("Null callback specified.");
            IssuePluginEventInternal(callback, eventID);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void IssuePluginEventInternal(IntPtr callback, int eventID);

        // Profiler samples: nothing is recorded in this player.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void BeginSample(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void EndSample(string name);
    }
}

namespace OrvexEngine
{
    using OrvexEngine.Rendering;

    public sealed partial class Camera
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddCommandBuffer(CameraEvent evt, CommandBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RemoveCommandBuffer(CameraEvent evt, CommandBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RemoveCommandBuffers(CameraEvent evt);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RemoveAllCommandBuffers();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern CommandBuffer[] GetCommandBuffers(CameraEvent evt);
        public extern int commandBufferCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    public sealed partial class Light : Behaviour
    {
        public void AddCommandBuffer(LightEvent evt, CommandBuffer buffer)
        {
            AddCommandBuffer(evt, buffer, ShadowMapPass.All);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddCommandBuffer(LightEvent evt, CommandBuffer buffer, ShadowMapPass shadowPassMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RemoveCommandBuffer(LightEvent evt, CommandBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RemoveCommandBuffers(LightEvent evt);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RemoveAllCommandBuffers();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern CommandBuffer[] GetCommandBuffers(LightEvent evt);
        public extern int commandBufferCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    public sealed partial class Graphics
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ExecuteCommandBuffer(CommandBuffer buffer);
    }
}
