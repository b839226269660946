// The game script of the command-buffer check: it records every command the
// scripting side offers into one buffer and prints the stream size after
// each, clears it, lists buffers on the main camera and a light (added twice,
// removed, refused events, a null buffer), runs a buffer at once and reads
// back the global array it set, and calls a released buffer. It prints one
// "name: value" line per result, then "Done".
using OrvexEngine;
using OrvexEngine.Rendering;
using static CheckScripts.CheckScript;

namespace CommandBufferCheck
{
    public class CommandBufferScript : MonoBehaviour
    {
        bool done;

        static void Print(string name, object value) { System.Console.WriteLine(name + ": " + value); }

        void Update()
        {
            if (done)
                return;
            done = true;
            Record();
            RecordMore();
            Block();
            Lists();
            Execute();
            System.Console.WriteLine("Done");
        }

        static Matrix4x4 Identity()
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = m.m11 = m.m22 = m.m33 = 1.0f;
            return m;
        }

        void Record()
        {
            CommandBuffer buffer = new CommandBuffer();
            Print("new name", buffer.name);
            Print("new size", buffer.sizeInBytes);
            buffer.name = "Check";
            int temp = Shader.PropertyToID("_CheckTemp");
            buffer.GetTemporaryRT(temp, 64, 32);
            Print("temporary", buffer.sizeInBytes);
            buffer.SetRenderTarget(temp);
            Print("target", buffer.sizeInBytes);
            buffer.ClearRenderTarget(false, true, new Color(0.25f, 0.5f, 0.75f, 1.0f));
            Print("clear", buffer.sizeInBytes);
            buffer.Blit(temp, BuiltinRenderTextureType.CameraTarget);
            Print("blit", buffer.sizeInBytes);
            buffer.Blit((Texture)null, BuiltinRenderTextureType.CameraTarget);
            Print("blit texture", buffer.sizeInBytes);
            buffer.SetGlobalFloat("_CheckFloat", 1.0f);
            Print("float", buffer.sizeInBytes);
            buffer.SetGlobalVector("_CheckVector", new Vector4(1, 2, 3, 4));
            buffer.SetGlobalMatrix("_CheckMatrix", Identity());
            buffer.SetGlobalTexture("_CheckTexture", temp);
            buffer.SetGlobalFloatArray("_CheckArray", new float[] {1, 2, 3});
            Print("globals", buffer.sizeInBytes);
            buffer.SetViewport(new Rect(0.4f, 1.6f, 10.2f, 20.5f));
            buffer.SetViewMatrix(Identity());
            buffer.SetProjectionMatrix(Identity());
            buffer.SetGlobalDepthBias(1.0f, 2.0f);
            buffer.EnableShaderKeyword("CHECK_ON");
            buffer.DisableShaderKeyword("CHECK_ON");
            Print("state", buffer.sizeInBytes);
            buffer.ReleaseTemporaryRT(temp);
            Print("release records nothing", buffer.sizeInBytes);
            buffer.SetRenderTarget(new RenderTargetIdentifier[0], BuiltinRenderTextureType.CameraTarget);
            Print("no colours", buffer.sizeInBytes);
            buffer.SetRenderTarget(new RenderTargetIdentifier[] {temp}, BuiltinRenderTextureType.CameraTarget);
            Print("one colour", buffer.sizeInBytes);
            buffer.BeginSample("Check");
            buffer.EndSample("Check");
            Print("samples record nothing", buffer.sizeInBytes);
            buffer.SetRenderTarget(temp, BuiltinRenderTextureType.Depth);
            Print("colour and depth", buffer.sizeInBytes);
            RenderTargetIdentifier noTexture = new RenderTargetIdentifier((Texture)null);
            buffer.SetGlobalTexture("_CheckNone", noTexture);

            Mesh mesh = new Mesh();
            int before = buffer.sizeInBytes;
            buffer.DrawMesh(mesh, Identity(), null, 0, -1, new MaterialPropertyBlock());
            buffer.DrawRenderer((Renderer)GetComponent("MeshRenderer"), null);
            buffer.DrawProcedural(Identity(), null, 0, MeshTopology.Triangles, 3);
            buffer.DrawMeshInstanced(mesh, 0, null, 0, new Matrix4x4[] {Identity(), Identity()});
            Print("draws", buffer.sizeInBytes - before);
            string[] refused = {
                Outcome(() => buffer.SetComputeFloatParams(null, "_Values", 1, 2, 3)),
                Outcome(() => buffer.DrawMeshInstanced(mesh, 0, null, 0, new Matrix4x4[1], 2)),
            };
            Print("refused", string.Join(",", refused));
            buffer.Clear();
            Print("cleared", buffer.sizeInBytes + " " + buffer.name);
            buffer.Release();
            string[] released = {
                Outcome(() => { int unused = buffer.sizeInBytes; }, true),
                Outcome(() => buffer.SetGlobalFloat(1, 1.0f), true),
            };
            Print("released", string.Join(",", released));
        }

        // The indirect draws, the compute commands, texture copies, shadow
        // sampling, buffers and arrays as globals and plugin events: the
        // stream size after each (one line), then the refused arguments.
        void RecordMore()
        {
            CommandBuffer buffer = new CommandBuffer();
            ComputeShader shader = Resources.Load<ComputeShader>("compute");
            ComputeBuffer arguments = new ComputeBuffer(5, 4, ComputeBufferType.IndirectArguments);
            ComputeBuffer counter = new ComputeBuffer(4, 4, ComputeBufferType.Counter);
            Mesh mesh = new Mesh();
            int temp = Shader.PropertyToID("_CheckTemp");
            System.Collections.Generic.List<int> sizes = new System.Collections.Generic.List<int>();
            System.Action<System.Action> record = call => { call(); sizes.Add(buffer.sizeInBytes); };
            record(() => buffer.DrawProceduralIndirect(Identity(), null, 0, MeshTopology.Triangles, arguments, 4));
            record(() => buffer.DrawMeshInstancedIndirect(mesh, 0, null, 0, arguments, 0, new MaterialPropertyBlock()));
            record(() => buffer.SetComputeFloatParam(shader, "_F", 1.0f));
            record(() => buffer.SetComputeIntParam(shader, "_I", 2));
            record(() => buffer.SetComputeVectorParam(shader, "_V", new Vector4(1, 2, 3, 4)));
            record(() => buffer.SetComputeIntParams(shader, "_Is", 1, 2, 3));
            record(() => buffer.SetComputeFloatParams(shader, "_Fs", 1, 2, 3));
            record(() => buffer.SetComputeTextureParam(shader, 0, "_T", temp));
            record(() => buffer.SetComputeBufferParam(shader, 0, "_B", counter));
            record(() => buffer.DispatchCompute(shader, 0, 1, 2, 3));
            record(() => buffer.DispatchCompute(shader, 0, arguments, 8));
            record(() => buffer.CopyCounterValue(counter, arguments, 4));
            record(() => buffer.CopyTexture(temp, BuiltinRenderTextureType.CameraTarget));
            record(() => buffer.CopyTexture(temp, 0, BuiltinRenderTextureType.CameraTarget, 0));
            record(() => buffer.CopyTexture(temp, 0, 0, BuiltinRenderTextureType.CameraTarget, 0, 0));
            record(() => buffer.CopyTexture(temp, 0, 0, 1, 2, 3, 4, BuiltinRenderTextureType.CameraTarget, 0, 0, 5, 6));
            record(() => buffer.SetShadowSamplingMode(temp, ShadowSamplingMode.RawDepth));
            record(() => buffer.SetGlobalBuffer("_CheckBuffer", counter));
            record(() => buffer.SetGlobalBuffer("_CheckNoBuffer", null));
            record(() => buffer.SetGlobalVectorArray("_CheckVectors", new Vector4[2]));
            record(() => buffer.SetGlobalMatrixArray("_CheckMatrices", new Matrix4x4[] {Identity(), Identity()}));
            // The list forms carry the elements up to the list's count, not its capacity.
            System.Collections.Generic.List<float> floats = new System.Collections.Generic.List<float>(16) {1, 2, 3};
            record(() => buffer.SetGlobalFloatArray("_CheckList", floats));
            record(() => buffer.SetGlobalVectorArray(Shader.PropertyToID("_CheckList"),
                new System.Collections.Generic.List<Vector4> {new Vector4(1, 2, 3, 4), new Vector4()}));
            record(() => buffer.SetGlobalMatrixArray("_CheckList", new System.Collections.Generic.List<Matrix4x4>()));
            record(() => buffer.SetGlobalColor("_CheckColor", new Color(1, 0, 0, 1)));
            record(() => buffer.SetViewProjectionMatrices(Identity(), Identity()));
            // Recorded only: this buffer never runs, so the callback is never called.
            record(() => buffer.IssuePluginEvent(new System.IntPtr(1), 7));
            Print("more sizes", string.Join(",", sizes));
            int nodes = buffer.sizeInBytes;
            string[] refused = {
                Outcome(() => buffer.DrawProceduralIndirect(Identity(), null, 0, MeshTopology.Triangles, null)),
                Outcome(() => buffer.DrawMeshInstancedIndirect(mesh, 0, null, 0, arguments, -4)),
                Outcome(() => buffer.DrawMeshInstancedIndirect(null, 0, null, 0, arguments)),
                Outcome(() => buffer.DrawMeshInstancedIndirect(new Mesh(), 0, null, 0, null)),
                Outcome(() => buffer.SetComputeIntParam(null, "_I", 1)),
                Outcome(() => buffer.SetComputeVectorParam(null, "_V", new Vector4())),
                Outcome(() => buffer.DispatchCompute(shader, -1, 1, 1, 1), true),
                Outcome(() => buffer.DispatchCompute(null, 0, 1, 1, 1), true),
                Outcome(() => buffer.DispatchCompute(shader, 0, null, 0)),
                Outcome(() => buffer.SetComputeBufferParam(shader, -2, "_B", counter)),
                Outcome(() => buffer.CopyCounterValue(null, arguments, 0)),
                Outcome(() => buffer.SetShadowSamplingMode(temp, (ShadowSamplingMode)3)),
                Outcome(() => buffer.SetGlobalVectorArray("_CheckVectors", new Vector4[0])),
                Outcome(() => buffer.SetGlobalMatrixArray("_CheckMatrices", (Matrix4x4[])null)),
                Outcome(() => buffer.SetGlobalFloatArray("_CheckList", (System.Collections.Generic.List<float>)null)),
                Outcome(() => buffer.IssuePluginEvent(System.IntPtr.Zero, 1)),
            };
            Print("more refused", string.Join(",", refused) + " " + (buffer.sizeInBytes - nodes));
            buffer.Release();
            arguments.Release();
            counter.Release();
        }

        // A property block filled by name and read back: each kind by its own
        // getter, the defaults of names never set, and a cleared block.
        void Block()
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            Print("block empty", block.isEmpty);
            block.SetFloat("_CheckFloat", 0.5f);
            block.SetVector("_CheckVector", new Vector4(1, 2, 3, 4));
            block.SetColor("_CheckColor", new Color(0.25f, 0.5f, 0.75f, 1));
            Matrix4x4 m = Identity();
            m.m03 = 6;
            block.SetMatrix("_CheckMatrix", m);
            Vector4 v = block.GetVector("_CheckVector");
            Vector4 c = block.GetVector("_CheckColor");
            Vector4 f = block.GetVector("_CheckFloat");
            Print("block values", block.GetFloat("_CheckFloat") + " " + v.x + "," + v.y + "," + v.z + "," + v.w + " " +
                  c.x + "," + c.y + "," + c.z + "," + c.w + " " + block.GetMatrix("_CheckMatrix").m03);
            Print("block other kinds", f.x + "," + f.y + "," + f.z + "," + f.w + " " + block.GetFloat("_CheckVector") +
                  " " + block.GetMatrix("_CheckFloat").m00 + " " + (block.GetTexture("_CheckTexture") == null));
            block.Clear();
            Print("block cleared", block.isEmpty + " " + block.GetFloat("_CheckFloat"));
            block.Dispose();
            Print("block disposed", Outcome(() => block.SetFloat("_CheckFloat", 1), true));
        }

        void Lists()
        {
            CommandBuffer buffer = new CommandBuffer();
            Camera camera = (Camera)GameObject.Find("Main Camera").GetComponent("Camera");
            camera.AddCommandBuffer(CameraEvent.AfterEverything, buffer);
            camera.AddCommandBuffer(CameraEvent.AfterEverything, buffer);
            camera.AddCommandBuffer(CameraEvent.BeforeSkybox, buffer);
            Print("camera count", camera.commandBufferCount);
            CommandBuffer[] listed = camera.GetCommandBuffers(CameraEvent.AfterEverything);
            Print("camera listed", listed.Length + " " + listed[0].name);
            camera.RemoveCommandBuffer(CameraEvent.AfterEverything, buffer);
            Print("camera removed", camera.commandBufferCount);
            camera.RemoveCommandBuffers(CameraEvent.BeforeSkybox);
            camera.AddCommandBuffer(CameraEvent.BeforeDepthTexture, buffer);
            camera.RemoveAllCommandBuffers();
            Print("camera none", camera.commandBufferCount);
            string[] cameraRefused = {
                Outcome(() => camera.AddCommandBuffer((CameraEvent)23, buffer)),
                Outcome(() => camera.GetCommandBuffers((CameraEvent)(-1))),
            };
            Print("camera refused", string.Join(",", cameraRefused) + " " + camera.commandBufferCount);

            Light light = (Light)gameObject.AddComponent("Light");
            light.AddCommandBuffer(LightEvent.BeforeShadowMap, null);
            light.AddCommandBuffer(LightEvent.BeforeShadowMapPass, buffer, ShadowMapPass.DirectionalCascade0);
            light.AddCommandBuffer(LightEvent.AfterShadowMap, buffer);
            Print("light count", light.commandBufferCount);
            Print("light listed", light.GetCommandBuffers(LightEvent.BeforeShadowMapPass).Length);
            light.RemoveCommandBuffer(LightEvent.BeforeShadowMapPass, buffer);
            light.RemoveCommandBuffers(LightEvent.AfterShadowMap);
            light.AddCommandBuffer(LightEvent.AfterShadowMap, buffer);
            light.RemoveAllCommandBuffers();
            string lightRefused = Outcome(() => light.AddCommandBuffer((LightEvent)6, buffer));
            Print("light refused", lightRefused + " " + light.commandBufferCount);
            foreach (CommandBuffer wrapper in listed)
                wrapper.Dispose();
            buffer.Dispose();
        }

        void Execute()
        {
            CommandBuffer buffer = new CommandBuffer();
            buffer.SetGlobalFloatArray("_CheckExecuted", new float[] {4, 5, 6});
            Graphics.ExecuteCommandBuffer(buffer);
            Print("executed", string.Join(",", Shader.GetGlobalFloatArray(Shader.PropertyToID("_CheckExecuted"))));
            buffer.Dispose();
        }
    }
}
