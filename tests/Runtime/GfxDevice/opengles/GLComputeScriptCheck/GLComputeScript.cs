// Compute on the OpenGL device, from a game script: the game's compute
// shader (its field `kernels`: main.comp and append.comp, which the data
// builder wrote as GLSL for OpenGL), 256 inputs of the
// script's formula 0.5 i - 20 in a compute buffer, CSMain dispatched over
// them with _Scale 2.5 and _Offset (1, -3.25, 7, 9) into a second buffer,
// CSAppend appending the indices of the inputs of at least _Scale into an
// append buffer whose count CopyCount writes into a third; everything read
// back with GetData and printed ("results: ..." in round-trip form, "picked
// count: N", "picked: ..." sorted), then "Done". gl_compute_script_check.py
// holds the kernels' formulas.
using System;
using System.Globalization;
using System.Text;
using OrvexEngine;

namespace GLComputeCheck
{
    public class GLComputeScript : MonoBehaviour
    {
        const int Count = 256;
        public ComputeShader kernels;
        int frame;

        void Update()
        {
            if (++frame != 2)
                return;
            ComputeShader shader = kernels;
            Console.WriteLine("kernels given: " + (shader != null));
            if (shader == null)
            {
                Console.WriteLine("Done");
                return;
            }
            int main = shader.FindKernel("CSMain");
            int pick = shader.FindKernel("CSAppend");
            uint x, y, z;
            shader.GetKernelThreadGroupSizes(main, out x, out y, out z);
            Console.WriteLine("group sizes: " + x + " " + y + " " + z);

            float[] inputs = new float[Count];
            for (int i = 0; i < Count; ++i)
                inputs[i] = 0.5f * i - 20f;
            ComputeBuffer input = new ComputeBuffer(Count, 4);
            input.SetData(inputs);
            ComputeBuffer result = new ComputeBuffer(Count, 4);
            ComputeBuffer picked = new ComputeBuffer(Count, 4, ComputeBufferType.Append);
            ComputeBuffer count = new ComputeBuffer(4, 4);
            count.SetData(new uint[] {7, 7, 7, 7});

            shader.SetFloat("_Scale", 2.5f);
            shader.SetVector("_Offset", new Vector4(1f, -3.25f, 7f, 9f));
            shader.SetBuffer(main, "_Input", input);
            shader.SetBuffer(main, "_Result", result);
            shader.Dispatch(main, Count / 64, 1, 1);
            picked.SetCounterValue(0);
            shader.SetBuffer(pick, "_Input", input);
            shader.SetBuffer(pick, "_Picked", picked);
            shader.Dispatch(pick, Count / 64, 1, 1);
            ComputeBuffer.CopyCount(picked, count, 4);

            float[] results = new float[Count];
            result.GetData(results);
            StringBuilder text = new StringBuilder();
            foreach (float f in results)
                text.Append(text.Length > 0 ? " " : "").Append(f.ToString("R", CultureInfo.InvariantCulture));
            Console.WriteLine("results: " + text);
            uint[] counted = new uint[4];
            count.GetData(counted);
            Console.WriteLine("picked count: " + counted[1]);
            Console.WriteLine("count untouched: " + counted[0] + " " + counted[2] + " " + counted[3]);
            uint[] indices = new uint[Count];
            picked.GetData(indices);
            int n = (int)Math.Min(counted[1], (uint)Count);
            uint[] first = new uint[n];
            Array.Copy(indices, first, n);
            Array.Sort(first);
            Console.WriteLine("picked: " + string.Join(" ", Array.ConvertAll(first, v => v.ToString())));
            input.Release();
            result.Release();
            picked.Release();
            count.Release();
            Console.WriteLine("Done");
        }
    }
}
