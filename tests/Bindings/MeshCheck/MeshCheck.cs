// The game script of the mesh check: in its first frame it builds meshes
// through every Mesh call, prints one "name: value" line per result, then
// "Done". Values print in full precision.
using System;
using System.Collections.Generic;
using System.Globalization;
using OrvexEngine;

namespace MeshCheck
{
    public class MeshScript : MonoBehaviour
    {
        bool done;

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }
        static string Ints(IEnumerable<int> values)
        {
            List<string> texts = new List<string>();
            foreach (int value in values)
                texts.Add(value.ToString(CultureInfo.InvariantCulture));
            return string.Join(",", texts.ToArray());
        }
        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }

        static string Vs(Vector3[] values)
        {
            List<string> texts = new List<string>();
            foreach (Vector3 value in values)
                texts.Add(V(value));
            return string.Join(";", texts.ToArray());
        }
        static string Try(Action call)
        {
            try
            {
                call();
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().Name.Replace("Exception", "") + ": " + e.Message;
            }
        }

        // The deltas of frame `frame` of vertex `i` (normals and tangents
        // follow from it), which the check recomputes.
        static Vector3 Delta(int frame, int i, int kind)
        {
            return new Vector3(0.25f * i + frame + kind, -0.5f * i * (frame + 1), 0.125f * kind - frame);
        }
        static Vector3[] Deltas(int frame, int kind, int count)
        {
            Vector3[] values = new Vector3[count];
            for (int i = 0; i < count; ++i)
                values[i] = Delta(frame, i, kind);
            return values;
        }

        // Blend shapes, bone weights and bind poses set from the script and
        // read back, and the calls' refusals.
        static void CheckSkinAndShapes()
        {
            Mesh mesh = new Mesh();
            mesh.name = "Skinned";
            mesh.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(1, 1, 0),
                                            new Vector3(0, 1, 0) };
            mesh.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
            mesh.AddBlendShapeFrame("Smile", 50f, Deltas(0, 0, 4), Deltas(0, 1, 4), Deltas(0, 2, 4));
            mesh.AddBlendShapeFrame("Smile", 100f, Deltas(1, 0, 4), null, null);
            Print("shape count", mesh.blendShapeCount + " " + mesh.GetBlendShapeName(0) + " " +
                                     mesh.GetBlendShapeIndex("Smile") + " " + mesh.GetBlendShapeIndex("Frown"));
            Print("frames", mesh.GetBlendShapeFrameCount(0) + " " + F(mesh.GetBlendShapeFrameWeight(0, 0)) + " " +
                                F(mesh.GetBlendShapeFrameWeight(0, 1)));
            for (int frame = 0; frame < 2; ++frame)
            {
                Vector3[] v = new Vector3[4], n = new Vector3[4], t = new Vector3[4];
                mesh.GetBlendShapeFrameVertices(0, frame, v, n, t);
                Print("frame " + frame + " deltas", Vs(v) + "|" + Vs(n) + "|" + Vs(t));
            }
            Print("frame out of range", Try(() => mesh.GetBlendShapeFrameWeight(0, 2)));
            Print("short deltas", Try(() => mesh.AddBlendShapeFrame("Frown", 1f, new Vector3[3], null, null)).Split(':')[0]);

            BoneWeight[] weights = new BoneWeight[4];
            for (int i = 0; i < 4; ++i)
            {
                weights[i].weight0 = 1f - 0.25f * i;
                weights[i].weight1 = 0.25f * i;
                weights[i].boneIndex0 = i % 2;
                weights[i].boneIndex1 = 1 - i % 2;
            }
            mesh.boneWeights = weights;
            List<string> texts = new List<string>();
            foreach (BoneWeight w in mesh.boneWeights)
                texts.Add(F(w.weight0) + " " + F(w.weight1) + " " + w.boneIndex0 + " " + w.boneIndex1);
            Print("bone weights", string.Join(";", texts.ToArray()));
            Matrix4x4[] poses = new Matrix4x4[2];
            poses[0] = Matrix4x4.TRS(new Vector3(1, 2, 3), new Quaternion(0, 0, 0, 1), new Vector3(1, 1, 1));
            poses[1] = Matrix4x4.TRS(new Vector3(0, -1, 0), new Quaternion(0, 0, 0, 1), new Vector3(2, 2, 2));
            mesh.bindposes = poses;
            texts.Clear();
            foreach (Matrix4x4 m in mesh.bindposes)
                texts.Add(F(m.m00) + " " + F(m.m03) + " " + F(m.m13) + " " + F(m.m23) + " " + F(m.m33));
            Print("bind poses", mesh.bindposeCount + " " + string.Join(";", texts.ToArray()));
            List<BoneWeight> weightList = new List<BoneWeight>(64);
            mesh.GetBoneWeights(weightList);
            List<Matrix4x4> poseList = new List<Matrix4x4>();
            mesh.GetBindposes(poseList);
            Print("lists", weightList.Count + " " + weightList.Capacity + " " + poseList.Count + " " +
                               F(poseList[1].m11));
            List<int> triangles = new List<int>(100);
            mesh.GetTriangles(triangles, 0);
            Print("triangle list capacity", triangles.Count + " " + triangles.Capacity);
            mesh.ClearBlendShapes();
            Print("shapes cleared", mesh.blendShapeCount);

            Print("index start minus one", Try(() => mesh.GetIndexStart(-1)));
            Print("channel minus one", mesh.HasChannel(-1) + " " + mesh.HasChannel(2));
            mesh.subMeshCount = 3;
            mesh.SetTriangles(new int[] { 0, 1, 2 }, -1);
            Print("triangles on submesh minus one", mesh.subMeshCount + " " + Ints(mesh.GetTriangles(0)));
            Bounds box = new Bounds(new Vector3(1, 2, 3), new Vector3(4, 6, 8));
            mesh.bounds = box;
            Print("bounds set", V(mesh.bounds.center) + " / " + V(mesh.bounds.extents));
            mesh.MarkDynamic();
            mesh.Optimize();
            int buffers = mesh.vertexBufferCount;
            Print("vertex buffers", buffers);
            Print("buffer past the last", Try(() => mesh.GetNativeVertexBufferPtr(buffers)));
            mesh.GetNativeIndexBufferPtr();

            Mesh destroyed = new Mesh();
            OrvexEngine.Object.DestroyImmediate(destroyed);
            destroyed.subMeshCount = -1;
            Print("destroyed negative submeshes", "ok");
            Print("destroyed member", Try(() => { int unused = destroyed.blendShapeCount; }).Split(':')[0]);
        }

        void Update()
        {
            if (done)
                return;
            done = true;
            CheckSkinAndShapes();
            Mesh mesh = new Mesh();
            mesh.name = "Quad";
            mesh.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(1, 2, 0),
                                            new Vector3(0, 2, 0) };
            mesh.uv = new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1), new Vector2(0, 1) };
            mesh.triangles = new int[] { 0, 2, 1, 0, 3, 2 };
            Print("vertex count", mesh.vertexCount);
            Print("submesh count", mesh.subMeshCount);
            Print("triangles", Ints(mesh.triangles));
            Print("bounds", V(mesh.bounds.center) + " / " + V(mesh.bounds.extents));
            Print("uv read", F(mesh.uv[2].y));
            Print("has normals", mesh.HasChannel(1));
            mesh.RecalculateNormals();
            Print("normal", V(mesh.normals[0]));
            mesh.RecalculateTangents();
            Print("tangent w", F(Math.Abs(mesh.tangents[0].w)));

            mesh.colors = new Color[] { new Color(1.5f, 0.5f, 0, 1), new Color(0, 0, 0, 1), new Color(0, 0, 0, 1),
                                        new Color(0, 0, 0, 1) };
            Color32 c = mesh.colors32[0];
            Print("colour as bytes", c.r + " " + c.g + " " + c.b + " " + c.a);

            mesh.vertices = new Vector3[65536];
            Print("vertex count after too many", mesh.vertexCount);
            mesh.triangles = new int[] { 0, 1, -1 };
            Print("triangles after bad index", Ints(mesh.triangles));

            mesh.subMeshCount = 2;
            mesh.SetIndices(new int[] { 0, 1, 2, 3 }, MeshTopology.Quads, 1);
            Print("quad triangles", Ints(mesh.GetTriangles(1)));
            Print("quad topology", mesh.GetTopology(1));
            Print("index start", mesh.GetIndexStart(1));
            Print("index count", mesh.GetIndexCount(1));
            List<int> list = new List<int>(new int[] { 9, 9, 9, 9, 9, 9, 9, 9, 9, 9 });
            mesh.GetIndices(list, 1);
            Print("index list", Ints(list));
            mesh.GetTriangles(list, 0);
            Print("triangle list", Ints(list));
            Print("triangles of a missing submesh", mesh.GetTriangles(7).Length);
            mesh.SetIndices(new int[] { 0, 1, 2, 3, 0 }, MeshTopology.Lines, 1);
            Print("line triangles", mesh.GetTriangles(1).Length);
            Print("line indices", Ints(mesh.GetIndices(1)));
            try
            {
                mesh.GetIndexCount(5);
                Print("index count out of range", "no exception");
            }
            catch (IndexOutOfRangeException e)
            {
                Print("index count out of range", e.Message);
            }
            Print("topology out of range", mesh.GetTopology(5));
            mesh.subMeshCount = -1;
            Print("submesh count after negative", mesh.subMeshCount);

            BoneWeight[] weights = new BoneWeight[4];
            weights[0].weight0 = 1;
            mesh.boneWeights = weights;
            mesh.boneWeights = new BoneWeight[3];
            mesh.bindposes = new Matrix4x4[2];

            Vector3[] into = new Vector3[4];
            mesh.GetVertices(into);
            Print("vertices into array", V(into[3]));
            mesh.Clear(false);
            Print("vertex count after clear", mesh.vertexCount);
            Print("submesh count after clear", mesh.subMeshCount);

            mesh.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(4, 0, 0), new Vector3(0, 4, 0) };
            mesh.triangles = new int[] { 0, 1, 2 };
            mesh.RecalculateBounds();
            Print("readable", mesh.isReadable);
            mesh.UploadMeshData(true);
            Print("readable after upload", mesh.isReadable);
            Print("vertices after upload", mesh.vertices.Length);
            mesh.RecalculateBounds();
            Console.WriteLine("Done");
        }
    }
}
