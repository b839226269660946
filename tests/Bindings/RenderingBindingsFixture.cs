// Script-side probes of the property block, command buffer, render loop and
// compute suites: each runs a group of calls as a script would and answers
// them as one text ("a|b|c"; an exception as "Type: message"), or hands the
// suite an object whose native record it looks at.
using System;
using System.Collections.Generic;
using System.Reflection;
using OrvexEngine;
using OrvexEngine.Experimental.Rendering;
using OrvexEngine.Rendering;

namespace OrvexBehaviourFixture
{
    static class Outcomes
    {
        internal static string Of(Func<object> call)
        {
            try
            {
                return "" + call();
            }
            catch (TargetInvocationException wrapped)
            {
                return wrapped.InnerException.GetType().Name + ": " + wrapped.InnerException.Message;
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + ": " + exception.Message;
            }
        }

        internal static string Of(Action call)
        {
            return Of(() => { call(); return "done"; });
        }

        internal static string All(params string[] outcomes) { return string.Join("|", outcomes); }

        // A private member of an engine class, called past its managed checks.
        internal static object Private(object target, Type type, string method, params object[] arguments)
        {
            MethodInfo found = type.GetMethod(method, BindingFlags.Instance | BindingFlags.Static |
                                                          BindingFlags.NonPublic | BindingFlags.Public);
            return found.Invoke(target, arguments);
        }

        internal static string Text(Vector4 v) { return v.x + "," + v.y + "," + v.z + "," + v.w; }

        internal static Matrix4x4 Identity()
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = m.m11 = m.m22 = m.m33 = 1.0f;
            return m;
        }
    }

    public static class PropertyBlockProbe
    {
        static MaterialPropertyBlock s_Kept;

        // Every reading of a block that holds nothing.
        public static string Empty()
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            int name = Shader.PropertyToID("_Never");
            Matrix4x4 m = block.GetMatrix(name);
            return Outcomes.All("" + block.isEmpty, "" + block.GetFloat(name), Outcomes.Text(block.GetVector("_Never")),
                                "" + (m.m00 == 1 && m.m11 == 1 && m.m22 == 1 && m.m33 == 1 && m.m01 == 0 && m.m30 == 0),
                                "" + (block.GetTexture(name) == null), "" + (block.GetFloatArray(name) == null),
                                "" + (block.GetVectorArray(name) == null), "" + (block.GetMatrixArray(name) == null));
        }

        // Each kind is found only by its own getter; colours come back as set.
        public static string Kinds()
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetFloat("_F", 1.5f);
            block.SetVector("_V", new Vector4(1, 2, 3, 4));
            block.SetColor("_C", new Color(0.25f, 0.5f, 0.75f, 1));
            Matrix4x4 m = Outcomes.Identity();
            m.m03 = 7;
            block.SetMatrix("_M", m);
            block.SetFloat("_F", 2.5f);
            return Outcomes.All("" + block.isEmpty, "" + block.GetFloat("_F"), Outcomes.Text(block.GetVector("_F")),
                                "" + block.GetFloat("_V"), Outcomes.Text(block.GetVector("_V")),
                                Outcomes.Text(block.GetVector("_C")),
                                "" + block.GetMatrix("_M").m03, "" + block.GetMatrix("_F").m03);
        }

        public static string Clear()
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetFloat("_F", 1);
            block.SetFloatArray("_A", new float[] {1, 2});
            string before = "" + block.isEmpty;
            block.Clear();
            return Outcomes.All(before, "" + block.isEmpty, "" + block.GetFloat("_F"), "" + (block.GetFloatArray("_A") == null));
        }

        // The lists give their elements up to their count; list getters
        // replace the caller's elements.
        public static string Arrays()
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            List<float> floats = new List<float>(16) {1, 2, 3};
            block.SetFloatArray("_A", floats);
            block.SetVectorArray("_V", new Vector4[] {new Vector4(1, 0, 0, 0), new Vector4(0, 2, 0, 0)});
            block.SetMatrixArray("_M", new List<Matrix4x4> {Outcomes.Identity()});
            List<Vector4> vectors = new List<Vector4> {new Vector4(), new Vector4(), new Vector4()};
            block.GetVectorArray("_V", vectors);
            List<float> never = new List<float> {9};
            block.GetFloatArray("_Never", never);
            Array items = (Array)Outcomes.Private(null, typeof(MaterialPropertyBlock), "ExtractArrayFromList", floats);
            return Outcomes.All(string.Join(",", block.GetFloatArray("_A")), "" + vectors.Count + " " + vectors[1].y,
                                "" + block.GetMatrixArray("_M").Length, "" + never.Count, "" + items.Length,
                                "" + (Outcomes.Private(null, typeof(MaterialPropertyBlock), "ExtractArrayFromList",
                                                       new object[] {null}) == null),
                                Outcomes.Of(() => block.SetFloatArray("_A", new float[0])),
                                Outcomes.Of(() => block.SetVectorArray("_V", (Vector4[])null)),
                                Outcomes.Of(() => block.GetFloatArray("_A", null)));
        }

        public static void KeepTexture(Texture texture)
        {
            s_Kept = new MaterialPropertyBlock();
            s_Kept.SetTexture("_MainTex", texture);
        }

        public static string KeptTexture()
        {
            Texture texture = s_Kept.GetTexture("_MainTex");
            return texture == null ? "null" : texture.name;
        }

        public static MaterialPropertyBlock Made() { return new MaterialPropertyBlock(); }

        // The constructor's call again, past the managed side.
        public static void InitAgain(MaterialPropertyBlock block)
        {
            Outcomes.Private(block, typeof(MaterialPropertyBlock), "InitBlock");
        }

        // Every call of a disposed block, and a second disposal.
        public static string Disposed()
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.Dispose();
            return Outcomes.All(Outcomes.Of(() => block.isEmpty), Outcomes.Of(() => block.Clear()),
                                Outcomes.Of(() => block.SetFloat("_F", 1)), Outcomes.Of(() => block.GetFloat("_F")),
                                Outcomes.Of(() => block.SetColor("_C", new Color())),
                                Outcomes.Of(() => block.GetMatrix("_M")), Outcomes.Of(() => block.GetTexture("_T")),
                                Outcomes.Of(() => block.SetBuffer("_B", null)),
                                Outcomes.Of(() => block.SetFloatArray("_A", new float[1])),
                                Outcomes.Of(() => block.GetVectorArray("_V")), Outcomes.Of(() => block.Dispose()));
        }
    }

    public static class CommandBufferProbe
    {
        public static CommandBuffer Made() { return new CommandBuffer(); }

        public static string Fresh()
        {
            CommandBuffer buffer = new CommandBuffer();
            string text = buffer.name + "|" + buffer.sizeInBytes;
            buffer.GetTemporaryRT(1, 8, 8);
            int size = buffer.sizeInBytes;
            buffer.ReleaseTemporaryRT(1);
            buffer.BeginSample("s");
            buffer.EndSample("s");
            return text + "|" + (buffer.sizeInBytes == size);
        }

        public static void Colour(CommandBuffer buffer) { buffer.SetGlobalColor(5, new Color(1, 2, 3, 4)); }
        public static void Vector(CommandBuffer buffer) { buffer.SetGlobalVector(5, new Vector4(1, 2, 3, 4)); }

        public static void Targets(CommandBuffer buffer, int count)
        {
            RenderTargetIdentifier[] colours = new RenderTargetIdentifier[count];
            for (int i = 0; i < count; ++i)
                colours[i] = new RenderTargetIdentifier(100 + i);
            buffer.SetRenderTarget(colours, BuiltinRenderTextureType.CameraTarget);
        }

        public static void ColourAndDepth(CommandBuffer buffer)
        {
            buffer.SetRenderTarget(new RenderTargetIdentifier(7), BuiltinRenderTextureType.Depth, 2, CubemapFace.Unknown, 1);
        }

        public static void Temporary(CommandBuffer buffer, int depth) { buffer.GetTemporaryRT(3, 16, 16, depth); }

        // The compute checks in their order, and the arguments buffer's.
        public static string Compute(ComputeShader shader)
        {
            CommandBuffer buffer = new CommandBuffer();
            CommandBuffer released = new CommandBuffer();
            released.Release();
            ComputeBuffer gone = new ComputeBuffer(4, 4);
            gone.Release();
            return Outcomes.All(Outcomes.Of(() => released.DispatchCompute(null, -1, 1, 1, 1)),
                                Outcomes.Of(() => released.DispatchCompute(shader, -1, 1, 1, 1)),
                                Outcomes.Of(() => released.DispatchCompute(shader, 0, 1, 1, 1)),
                                Outcomes.Of(() => released.SetComputeFloatParam(null, "_F", 1)),
                                Outcomes.Of(() => buffer.SetComputeBufferParam(shader, 0, "_B", null)),
                                Outcomes.Of(() => buffer.SetComputeBufferParam(shader, 0, "_B", gone)),
                                Outcomes.Of(() => buffer.DispatchCompute(shader, 0, null, 0)),
                                Outcomes.Of(() => buffer.DrawProceduralIndirect(Outcomes.Identity(), null, 0,
                                                                                MeshTopology.Triangles, null)),
                                Outcomes.Of(() => buffer.DrawMeshInstancedIndirect(new Mesh(), 0, null, 0, gone)),
                                "" + buffer.sizeInBytes);
        }

        // Refusals of the argument checks; nothing is recorded.
        public static string Refused()
        {
            CommandBuffer buffer = new CommandBuffer();
            CommandBuffer released = new CommandBuffer();
            released.Release();
            Mesh mesh = new Mesh();
            return Outcomes.All(
                Outcomes.Of(() => buffer.SetGlobalFloatArray(1, (float[])null)),
                Outcomes.Of(() => buffer.SetGlobalFloatArray(1, new float[0])),
                Outcomes.Of(() => buffer.SetGlobalMatrixArray(1, new Matrix4x4[0])),
                // Past the managed count check: the call itself compares with the array.
                Outcomes.Of(() => Outcomes.Private(buffer, typeof(CommandBuffer), "Internal_DrawMeshInstanced", mesh, 0,
                                                   null, 0, new Matrix4x4[1], 5, null)),
                Outcomes.Of(() => Outcomes.Private(buffer, typeof(CommandBuffer), "Internal_DrawMeshInstanced", mesh, 0,
                                                   null, 0, new Matrix4x4[1], -1, null)),
                Outcomes.Of(() => buffer.DrawMeshInstanced(mesh, 0, null, 0, new Matrix4x4[1], 2)),
                Outcomes.Of(() => released.BeginSample("s")), Outcomes.Of(() => released.EndSample("s")),
                Outcomes.Of(() => released.SetRenderTarget(1, 2)), Outcomes.Of(() => released.Release()),
                "" + buffer.sizeInBytes);
        }

        public static void InitAgain(CommandBuffer buffer)
        {
            Outcomes.Private(null, typeof(CommandBuffer), "InitBuffer", buffer);
        }

        public static void ReleaseTwice(CommandBuffer buffer)
        {
            buffer.Release();
            buffer.Release();
        }
    }

    public static class RenderLoopProbe
    {
        static ScriptableRenderContext Context(IntPtr handle)
        {
            ConstructorInfo make = typeof(ScriptableRenderContext).GetConstructor(
                BindingFlags.Instance | BindingFlags.NonPublic, null, new Type[] {typeof(IntPtr)}, null);
            return (ScriptableRenderContext)make.Invoke(new object[] {handle});
        }

        static CullResults Results(IntPtr handle)
        {
            object boxed = new CullResults();
            typeof(CullResults).GetField("cullResults", BindingFlags.Instance | BindingFlags.NonPublic)
                .SetValue(boxed, handle);
            return (CullResults)boxed;
        }

        // A default context and results, and made-up handles, are refused.
        public static string Stale()
        {
            ScriptableRenderContext none = new ScriptableRenderContext();
            ScriptableRenderContext madeUp = Context(new IntPtr(0x7654321));
            CullResults noResults = new CullResults();
            CullResults madeUpResults = Results(new IntPtr(0x7654321));
            CommandBuffer buffer = new CommandBuffer();
            Bounds bounds;
            Matrix4x4 view, projection;
            ShadowSplitData split;
            CullingParameters parameters = new CullingParameters();
            return Outcomes.All(Outcomes.Of(() => none.Submit()), Outcomes.Of(() => madeUp.Submit()),
                                Outcomes.Of(() => none.ExecuteCommandBuffer(buffer)),
                                Outcomes.Of(() => madeUp.DrawSkybox(null)),
                                Outcomes.Of(() => CullResults.Cull(ref parameters, madeUp)),
                                Outcomes.Of(() => noResults.GetLightIndicesCount()),
                                Outcomes.Of(() => madeUpResults.FillLightIndices(null)),
                                Outcomes.Of(() => madeUpResults.GetShadowCasterBounds(0, out bounds)),
                                Outcomes.Of(() => noResults.ComputeSpotShadowMatricesAndCullingPrimitives(
                                                0, out view, out projection, out split)),
                                Outcomes.Of(() => noResults.ComputePointShadowMatricesAndCullingPrimitives(
                                                0, CubemapFace.PositiveX, 0, out view, out projection, out split)),
                                Outcomes.Of(() => noResults.ComputeDirectionalShadowMatricesAndCullingPrimitives(
                                                0, 0, 1, Vector3.one, 256, 0, out view, out projection, out split)));
        }

        // Executes a buffer on the live context, then releases the script's
        // reference; a null and a released buffer, a null camera, refused.
        public static CommandBuffer ExecuteAndRelease(long handle)
        {
            ScriptableRenderContext context = Context(new IntPtr(handle));
            CommandBuffer buffer = new CommandBuffer();
            buffer.SetGlobalFloat(1, 1);
            context.ExecuteCommandBuffer(buffer);
            return buffer;
        }

        public static string Refused(long handle)
        {
            ScriptableRenderContext context = Context(new IntPtr(handle));
            CommandBuffer released = new CommandBuffer();
            released.Release();
            return Outcomes.All(Outcomes.Of(() => context.ExecuteCommandBuffer(null)),
                                Outcomes.Of(() => context.ExecuteCommandBuffer(released)),
                                Outcomes.Of(() => context.SetupCameraProperties(null)),
                                Outcomes.Of(() => context.DrawSkybox(null)));
        }

        public static string SortOrthographic(Camera camera)
        {
            CullResults results = new CullResults();
            DrawRendererSettings settings = new DrawRendererSettings(results, camera, new ShaderPassName("Always"));
            return "" + settings.sorting.sortOrthographic;
        }

        public static string Objects(int instanceID)
        {
            VisibleLight light = new VisibleLight();
            object boxed = light;
            typeof(VisibleLight).GetField("m_InstanceId", BindingFlags.Instance | BindingFlags.NonPublic)
                .SetValue(boxed, instanceID);
            light = (VisibleLight)boxed;
            return Outcomes.Of(() => light.light == null);
        }
    }

    public static class ComputeProbe
    {
        // 10 records of 12 bytes into 8 of 16, read back into 8 x 16 bytes:
        // the floats 0, 1, 2 ... as they lie in memory.
        public static float[] Transfer()
        {
            Vector3[] records = new Vector3[10];
            for (int i = 0; i < records.Length; ++i)
                records[i] = new Vector3(3 * i, 3 * i + 1, 3 * i + 2);
            ComputeBuffer buffer = new ComputeBuffer(8, 16);
            buffer.SetData(records);
            Vector4[] back = new Vector4[8];
            buffer.GetData(back);
            buffer.Release();
            float[] floats = new float[8 * 4];
            for (int i = 0; i < back.Length; ++i)
            {
                floats[4 * i] = back[i].x;
                floats[4 * i + 1] = back[i].y;
                floats[4 * i + 2] = back[i].z;
                floats[4 * i + 3] = back[i].w;
            }
            return floats;
        }

        public static string Kernel(ComputeShader shader)
        {
            uint x, y, z;
            shader.GetKernelThreadGroupSizes(shader.FindKernel("CSMain"), out x, out y, out z);
            return Outcomes.All("" + shader.FindKernel("CSMain"), "" + shader.HasKernel("CSMain"), x + " " + y + " " + z);
        }

        public static void SetFloat(ComputeShader shader, float value) { shader.SetFloat("_Scale", value); }
        public static void SetInt(ComputeShader shader, int value) { shader.SetInt(OrvexEngine.Shader.PropertyToID("_Scale"), value); }

        // 1 into _Scale; the vector (2, 3, 4, 5) into _Offset; nothing from an
        // empty array.
        public static void SetFloats(ComputeShader shader)
        {
            shader.SetFloats("_Scale", 1, 2, 3, 4, 5);
            shader.SetVector("_Offset", new Vector4(2, 3, 4, 5));
            shader.SetFloats("_Offset");
            shader.SetInts("_Offset", new int[0]);
        }

        public static string Shader(ComputeShader shader)
        {
            uint x = 9, y = 9, z = 9;
            string sizes = Outcomes.Of(() => shader.GetKernelThreadGroupSizes(0, out x, out y, out z));
            return Outcomes.All(Outcomes.Of(() => shader.FindKernel("Missing")), "" + shader.HasKernel("Missing"),
                                sizes + " " + x + " " + y + " " + z,
                                Outcomes.Of(() => shader.SetTextureFromGlobal(0, "_T", "_NeverSetGlobal")),
                                Outcomes.Of(() => shader.SetTexture(0, "_T", null)),
                                Outcomes.Of(() => shader.SetBuffer(0, "_B", null)),
                                Outcomes.Of(() => shader.DispatchIndirect(0, null)),
                                Outcomes.Of(() => shader.SetFloats("_F")), Outcomes.Of(() => shader.SetInt("_I", 1)));
        }

        // An element size larger than the array's elements (past the managed
        // member): only the array's own 16 bytes go in, and come back.
        public static string Oversized()
        {
            ComputeBuffer buffer = new ComputeBuffer(64, 16);
            Outcomes.Private(buffer, typeof(ComputeBuffer), "InternalSetData", new float[] {1, 2, 3, 4}, 256);
            float[] back = new float[4];
            Outcomes.Private(buffer, typeof(ComputeBuffer), "InternalGetData", back, 256);
            buffer.Release();
            return string.Join(",", back);
        }

        // The constructor's call again on a live buffer (4 x 4, then 8 x 4):
        // its first device buffer goes.
        public static ComputeBuffer InitAgain()
        {
            ComputeBuffer buffer = new ComputeBuffer(4, 4);
            Outcomes.Private(null, typeof(ComputeBuffer), "InitBuffer", buffer, 8, 4, ComputeBufferType.Default);
            return buffer;
        }

        // Calls on a disposed buffer; a second disposal does nothing.
        public static string Released()
        {
            ComputeBuffer buffer = new ComputeBuffer(4, 4);
            buffer.Dispose();
            IntPtr field = (IntPtr)typeof(ComputeBuffer).GetField("m_Ptr", BindingFlags.Instance | BindingFlags.NonPublic)
                               .GetValue(buffer);
            return Outcomes.All("" + (field == IntPtr.Zero), Outcomes.Of(() => buffer.count),
                                Outcomes.Of(() => buffer.SetData(new float[1])),
                                Outcomes.Of(() => buffer.GetNativeBufferPtr()), Outcomes.Of(() => buffer.Dispose()));
        }
    }
}
