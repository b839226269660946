// The game script of the shader property array check: it sets float,
// vector, colour and matrix arrays on a material over the built-in error
// shader and as global values, reads them back into arrays and lists,
// prints one "name: value" line per result, then "Done".
using System;
using System.Collections.Generic;
using System.Globalization;
using OrvexEngine;

namespace ShaderArrayCheck
{
    public class ShaderArrayScript : MonoBehaviour
    {
        bool done;

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }

        void Update()
        {
            if (done)
                return;
            done = true;
            Shader shader = Shader.FindBuiltin("Internal-ErrorShader.shader");
            Print("shader found", shader != null);
            Material material = new Material(shader);

            float[] many = new float[1500];
            for (int i = 0; i < many.Length; ++i)
                many[i] = i;
            material.SetFloatArray("_Weights", many);
            float[] weights = material.GetFloatArray("_Weights");
            Print("capped length", weights.Length);
            Print("last kept", F(weights[weights.Length - 1]));
            Print("never set", material.GetFloatArray("_NeverSet") == null);
            List<float> floats = new List<float>(new float[] { 7, 7 });
            material.GetFloatArray(Shader.PropertyToID("_NeverSet"), floats);
            Print("never set list", floats.Count);

            int matrices = Shader.PropertyToID("_Bones");
            Matrix4x4[] bones = new Matrix4x4[4];
            bones[3].m03 = 5;
            bones[3].m33 = 1;
            material.SetMatrixArray(matrices, bones);
            List<Matrix4x4> list = new List<Matrix4x4>(10);
            for (int i = 0; i < 10; ++i)
                list.Add(new Matrix4x4());
            material.GetMatrixArray(matrices, list);
            Print("matrix list count", list.Count);
            Print("matrix list capacity", list.Capacity);
            Print("matrix value", F(list[3].m03));
            Print("matrix array length", material.GetMatrixArray(matrices).Length);

            int tints = Shader.PropertyToID("_Tints");
            material.SetColorArray(tints, new List<Color> { new Color(0.25f, 0.5f, 0.75f, 1), new Color(1, 0, 0, 1) });
            Color[] colors = material.GetColorArray(tints);
            Print("colour count", colors.Length);
            Print("colour value", F(colors[0].g) + " " + F(colors[1].r));
            Vector4[] asVectors = material.GetVectorArray(tints);
            Print("colour as vector", F(asVectors[0].z));
            List<Vector4> vectors = new List<Vector4>();
            material.GetVectorArray(tints, vectors);
            Print("vector list count", vectors.Count);
            material.SetVectorArray("_Offsets", new Vector4[] { new Vector4(1, 2, 3, 4) });
            Print("vector value", F(material.GetVectorArray(Shader.PropertyToID("_Offsets"))[0].w));
            List<Color> colorList = new List<Color>();
            material.GetColorArray(tints, colorList);
            Print("colour list count", colorList.Count);
            try
            {
                material.SetFloatArray("_Empty", new float[0]);
                Print("empty array", "accepted");
            }
            catch (ArgumentException)
            {
                Print("empty array", "refused");
            }

            int global = Shader.PropertyToID("_GlobalWeights");
            Shader.SetGlobalFloatArray(global, new float[] { 1, 2, 3 });
            float[] globals = Shader.GetGlobalFloatArray(global);
            Print("global length", globals == null ? -1 : globals.Length);
            Print("global never set", Shader.GetGlobalFloatArray(Shader.PropertyToID("_GlobalNever")) == null);
            List<float> globalList = new List<float>();
            Shader.GetGlobalFloatArray(global, globalList);
            Print("global list", globalList.Count == 3 ? F(globalList[2]) : "missing");
            int globalVectors = Shader.PropertyToID("_GlobalVectors");
            Shader.SetGlobalVectorArray(globalVectors, new Vector4[] { new Vector4(0, 0, 0, 9), new Vector4() });
            List<Vector4> globalVectorList = new List<Vector4>();
            Shader.GetGlobalVectorArray(globalVectors, globalVectorList);
            Print("global vectors", globalVectorList.Count + " " + Shader.GetGlobalVectorArray(globalVectors).Length);
            int globalMatrices = Shader.PropertyToID("_GlobalMatrices");
            Shader.SetGlobalMatrixArray(globalMatrices, bones);
            List<Matrix4x4> globalMatrixList = new List<Matrix4x4>();
            Shader.GetGlobalMatrixArray(globalMatrices, globalMatrixList);
            Print("global matrices", globalMatrixList.Count + " " + Shader.GetGlobalMatrixArray(globalMatrices).Length);

            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetFloatArray("_BlockWeights", many);
            Print("block capped length", block.GetFloatArray(Shader.PropertyToID("_BlockWeights")).Length);
            Print("block never set", block.GetFloatArray(Shader.PropertyToID("_BlockNever")) == null);
            List<Vector4> blockVectors = new List<Vector4>(new Vector4[3]);
            block.GetVectorArray(Shader.PropertyToID("_BlockNever"), blockVectors);
            Print("block never set list", blockVectors.Count);
            int blockMatrices = Shader.PropertyToID("_BlockBones");
            block.SetMatrixArray(blockMatrices, bones);
            List<Matrix4x4> blockList = new List<Matrix4x4>(new Matrix4x4[10]);
            block.GetMatrixArray(blockMatrices, blockList);
            Print("block matrix list", blockList.Count + " " + blockList.Capacity + " " + F(blockList[3].m03));
            block.SetVectorArray(Shader.PropertyToID("_BlockOffsets"), new Vector4[] { new Vector4(0, 0, 6, 0) });
            Print("block vector", F(block.GetVectorArray(Shader.PropertyToID("_BlockOffsets"))[0].z));
            List<float> blockFloats = new List<float>();
            block.GetFloatArray(Shader.PropertyToID("_BlockWeights"), blockFloats);
            Print("block float list", blockFloats.Count);
            Print("block matrix array", block.GetMatrixArray(blockMatrices).Length);
            Print("block texture", block.GetTexture(Shader.PropertyToID("_MainTex")) == null);
            Print("global texture", Shader.GetGlobalTexture(Shader.PropertyToID("_NeverSetTex")) == null);
            Console.WriteLine("Done");
        }
    }
}
