// The game script of the compute check: in its first frame it loads the
// sample's compute shader from the resources, calls each compute shader and
// compute buffer operation and prints one "name: value" line per result
// (an exception as "raised <type> <message>", the type without its
// "Exception" ending), then the bytes a compute buffer gives back, then
// "Done". With ORVEX_COMPUTE_TRANSFER_ONLY=1 it prints the bytes alone.
using System;
using OrvexEngine;

namespace ComputeCheck
{
    public class ComputeScript : MonoBehaviour
    {
        bool done;

        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }
        static void Drop() { new ComputeBuffer(16, 4); }
        static void Try(string name, Action action)
        {
            try
            {
                action();
                Print(name, "done");
            }
            catch (Exception e)
            {
                // The type without its "Exception" ending: the check fails
                // on any logged exception.
                Print(name, "raised " + e.GetType().Name.Replace("Exception", "") + " " + e.Message);
            }
        }

        void Update()
        {
            if (done)
                return;
            done = true;
            // On a device with compute buffers (the windowed run) only the
            // transfer is asked for: the sample's compute shader has no
            // kernels for that device.
            if (Environment.GetEnvironmentVariable("ORVEX_COMPUTE_TRANSFER_ONLY") == "1")
            {
                Transfer();
                Console.WriteLine("Done");
                return;
            }
            ComputeShader shader = Resources.Load<ComputeShader>("compute");
            Print("shader loaded", shader != null);
            if (shader == null)
            {
                Console.WriteLine("Done");
                return;
            }
            Print("kernel", shader.FindKernel("CSMain"));
            Print("has kernel", shader.HasKernel("CSMain"));
            Print("has absent", shader.HasKernel("Absent"));
            Try("find absent", () => shader.FindKernel("Absent"));
            uint x, y, z;
            shader.GetKernelThreadGroupSizes(0, out x, out y, out z);
            Print("group sizes", x + " " + y + " " + z);
            x = y = z = 9;
            try
            {
                shader.GetKernelThreadGroupSizes(3, out x, out y, out z);
            }
            catch (OrvexException e)
            {
                Print("bad group index", e.Message + " " + x + " " + y + " " + z);
            }
            Try("values", () =>
            {
                shader.SetFloat("_Scale", 2f);
                shader.SetInt("_Scale", 3);
                shader.SetVector("_Offset", new Vector4(1f, 2f, 3f, 4f));
                shader.SetFloats("_Offset", 1f, 2f, 3f, 4f, 5f);
                shader.SetInts("_Offset", 1, 2);
            });
            Try("null texture", () => shader.SetTexture(0, "_Source", null));
            Try("absent global texture", () => shader.SetTextureFromGlobal(0, "_Source", "_NoGlobal"));

            ComputeBuffer buffer = new ComputeBuffer(10, 12);
            Print("count stride", buffer.count + " " + buffer.stride);
            Try("set data", () => buffer.SetData(new float[25]));
            Try("get data", () => buffer.GetData(new float[40]));
            Try("set buffer", () => shader.SetBuffer(0, "_Input", buffer));
            Try("null buffer", () => shader.SetBuffer(0, "_Input", null));
            Try("dispatch", () => shader.Dispatch(0, 1, 1, 1));
            Try("dispatch indirect", () => shader.DispatchIndirect(0, buffer));
            Try("dispatch indirect null", () => shader.DispatchIndirect(0, null));
            ComputeBuffer append = new ComputeBuffer(4, 4, ComputeBufferType.Append);
            Try("counter", () => append.SetCounterValue(2));
            Try("copy count", () => ComputeBuffer.CopyCount(append, buffer, 0));
            Try("copy count null", () => ComputeBuffer.CopyCount(null, buffer, 0));
            Print("native pointer zero", buffer.GetNativeBufferPtr() == IntPtr.Zero);
            buffer.Release();
            append.Dispose();
            Try("released count", () => Print("count", buffer.count));
            Try("released set data", () => buffer.SetData(new float[1]));
            Try("released counter", () => buffer.SetCounterValue(1));
            Try("released pointer", () => buffer.GetNativeBufferPtr());
            ComputeBuffer huge = new ComputeBuffer(0x10000, 0x10001);
            Try("huge count", () => Print("count", huge.count));
            Transfer();
            // Dropped without Release: finalized off the main thread, then
            // released here by the next buffer's creation.
            Drop();
            GC.Collect();
            GC.WaitForPendingFinalizers();
            ComputeBuffer after = new ComputeBuffer(2, 4);
            Print("after dropped", after.count);
            after.Release();
            Console.WriteLine("Done");
        }

        // Ten records of 12 bytes (the floats 0.25, 1.25, 2.25 ...) into a
        // buffer of 8 elements of 16 bytes, read back into eight vectors that
        // start as -1: the 128 bytes read back, in hexadecimal.
        static void Transfer()
        {
            Vector3[] records = new Vector3[10];
            for (int i = 0; i < records.Length; ++i)
                records[i] = new Vector3(3 * i + 0.25f, 3 * i + 1.25f, 3 * i + 2.25f);
            ComputeBuffer buffer = new ComputeBuffer(8, 16);
            buffer.SetData(records);
            Vector4[] back = new Vector4[8];
            for (int i = 0; i < back.Length; ++i)
                back[i] = new Vector4(-1, -1, -1, -1);
            buffer.GetData(back);
            buffer.Release();
            System.Text.StringBuilder hex = new System.Text.StringBuilder();
            foreach (Vector4 v in back)
                foreach (float f in new float[] {v.x, v.y, v.z, v.w})
                    foreach (byte b in BitConverter.GetBytes(f))
                        hex.Append(b.ToString("x2"));
            Print("transfer", hex.ToString());
        }
    }
}
