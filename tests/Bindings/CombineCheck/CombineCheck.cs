// The game script of the combine check: it builds a quad, combines two
// copies of it under two transforms (the second mirrors), and runs the two
// static-batching steps over the same copies. It prints its inputs (the
// quad's vertices and triangles, each transform's matrix) and what came out
// (vertices, triangles, bounds, counts) as "name: value" lines, then
// "Done". Values print in full precision.
using System;
using System.Collections.Generic;
using System.Globalization;
using OrvexEngine;

namespace CombineCheck
{
    public class CombineScript : MonoBehaviour
    {
        bool done;

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }
        static string M(Matrix4x4 m)
        {
            float[] values = { m.m00, m.m10, m.m20, m.m30, m.m01, m.m11, m.m21, m.m31,
                               m.m02, m.m12, m.m22, m.m32, m.m03, m.m13, m.m23, m.m33 };
            List<string> texts = new List<string>();
            foreach (float value in values)
                texts.Add(F(value));
            return string.Join(" ", texts.ToArray());
        }
        static string Ints(int[] values)
        {
            List<string> texts = new List<string>();
            foreach (int value in values)
                texts.Add(value.ToString(CultureInfo.InvariantCulture));
            return string.Join(" ", texts.ToArray());
        }
        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }

        void Update()
        {
            if (done)
                return;
            done = true;
            Mesh quad = new Mesh();
            quad.name = "Quad";
            Vector3[] corners = { new Vector3(-0.5f, -0.5f, 0), new Vector3(0.5f, -0.5f, 0),
                                  new Vector3(0.5f, 0.5f, 0), new Vector3(-0.5f, 0.5f, 0) };
            quad.vertices = corners;
            quad.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
            for (int i = 0; i < corners.Length; ++i)
                Print("input vertex " + i, V(corners[i]));
            Print("input triangles", Ints(quad.triangles));

            Matrix4x4[] transforms = {
                Matrix4x4.TRS(new Vector3(3, 1, 0), new Quaternion(0, 0, 0, 1), new Vector3(2, 2, 2)),
                Matrix4x4.TRS(new Vector3(-4, 0, 1), new Quaternion(0, 0.38268343f, 0, 0.92387953f),
                              new Vector3(-1, 1, 1)),
            };
            CombineInstance[] combine = new CombineInstance[transforms.Length];
            for (int i = 0; i < transforms.Length; ++i)
            {
                combine[i].mesh = quad;
                combine[i].transform = transforms[i];
                Print("transform " + i, M(transforms[i]));
            }

            Mesh combined = new Mesh();
            combined.name = "Combined";
            combined.CombineMeshes(combine);
            Print("combined vertex count", combined.vertexCount);
            Print("combined submesh count", combined.subMeshCount);
            Vector3[] vertices = combined.vertices;
            for (int i = 0; i < vertices.Length; ++i)
                Print("combined vertex " + i, V(vertices[i]));
            Print("combined triangles", Ints(combined.triangles));
            Print("combined bounds", V(combined.bounds.center) + " " + V(combined.bounds.extents));
            Print("combined name", combined.name);

            combined.CombineMeshes(combine, false, false);
            Print("separate submesh count", combined.subMeshCount);
            Print("separate second triangles", Ints(combined.GetTriangles(1)));

            CombineInstance[] withSelf = { combine[0], combine[1] };
            withSelf[1].mesh = combined;
            combined.CombineMeshes(withSelf);
            Print("vertex count after self combine", combined.vertexCount);

            Mesh[] meshes = { quad, null, quad };
            Matrix4x4[] batchTransforms = { transforms[0], transforms[0], transforms[1] };
            int[] offsets = { 0, 0, 4 };
            var vertexRecords = new StaticBatchingHelper.MeshInstance[meshes.Length];
            var indexRecords = new StaticBatchingHelper.SubMeshInstance[meshes.Length];
            for (int i = 0; i < meshes.Length; ++i)
            {
                int id = StaticBatchingHelper.InstanceIDOf(meshes[i]);
                vertexRecords[i].meshInstanceID = id;
                vertexRecords[i].transform = batchTransforms[i];
                vertexRecords[i].lightmapScaleOffset = new Vector4(1, 1, 0, 0);
                vertexRecords[i].realtimeLightmapScaleOffset = new Vector4(1, 1, 0, 0);
                indexRecords[i].meshInstanceID = id;
                indexRecords[i].vertexOffset = offsets[i];
                indexRecords[i].transform = batchTransforms[i];
            }
            Mesh batch = StaticBatchingHelper.InternalCombineVertices(vertexRecords, "Batch");
            Print("batch vertex count", batch.vertexCount);
            Print("batch name", batch.name);
            StaticBatchingHelper.InternalCombineIndices(indexRecords, batch);
            Print("batch submesh count", batch.subMeshCount);
            Print("batch readable", batch.isReadable);
            Print("batch third index start", batch.GetIndexStart(2));
            Print("batch second index count", batch.GetIndexCount(1));
            Console.WriteLine("Done");
        }
    }
}
