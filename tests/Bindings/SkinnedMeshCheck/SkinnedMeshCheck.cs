// The game script of the skinned mesh check: a skinned renderer on a game
// object of its own with two bones (bone 1 two units up), a three-vertex
// mesh with identity bind poses and two-bone weights; it sets and reads
// every member, bakes the mesh, calls on a renderer without a native object,
// prints one "name: value" line per result, then "Done".
using System;
using System.Globalization;
using System.Runtime.Serialization;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace SkinnedMeshCheck
{
    public class SkinnedMeshScript : MonoBehaviour
    {
        bool done;

        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }
        static string F(float v) { return v.ToString("0.###", CultureInfo.InvariantCulture); }
        static string V3(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }

        void Update()
        {
            if (done)
                return;
            done = true;
            GameObject holder = new GameObject("Skinned");
            SkinnedMeshRenderer renderer = (SkinnedMeshRenderer)holder.AddComponent("SkinnedMeshRenderer");
            GameObject bone0 = new GameObject("Bone0");
            GameObject bone1 = new GameObject("Bone1");
            bone0.transform.SetParent(holder.transform, false);
            bone1.transform.SetParent(bone0.transform, false);
            bone1.transform.localPosition = new Vector3(0, 2, 0);

            Mesh mesh = new Mesh();
            mesh.name = "Skin";
            mesh.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(0, 1, 0) };
            mesh.triangles = new int[] { 0, 1, 2 };
            BoneWeight[] weights = new BoneWeight[3];
            weights[0].weight0 = 1; weights[0].boneIndex0 = 0;
            weights[1].weight0 = 1; weights[1].boneIndex0 = 1;
            weights[2].weight0 = 0.5f; weights[2].boneIndex0 = 0; weights[2].weight1 = 0.5f; weights[2].boneIndex1 = 1;
            mesh.boneWeights = weights;
            Matrix4x4 identity = new Matrix4x4();
            identity.m00 = identity.m11 = identity.m22 = identity.m33 = 1;
            mesh.bindposes = new Matrix4x4[] { identity, identity };

            renderer.sharedMesh = mesh;
            Print("mesh", renderer.sharedMesh == mesh);
            renderer.bones = new Transform[] { bone0.transform, bone1.transform };
            Transform[] bones = renderer.bones;
            Print("bones", bones.Length + " " + (bones[0] == bone0.transform) + " " + (bones[1] == bone1.transform));
            // A null array sets none; a null element stays an empty slot.
            renderer.bones = null;
            int unset = renderer.bones.Length;
            renderer.bones = new Transform[] { null, bone1.transform };
            Print("bones null", unset + " " + renderer.bones.Length + " " + (renderer.bones[0] == null));
            renderer.bones = new Transform[] { bone0.transform, bone1.transform };
            Print("root unset", renderer.rootBone == null);
            renderer.rootBone = bone0.transform;
            Print("root", renderer.rootBone == bone0.transform);
            renderer.rootBone = null;
            Print("root cleared", renderer.rootBone == null);
            Print("quality", renderer.quality);
            renderer.quality = SkinQuality.Bone2;
            Print("quality set", renderer.quality);
            Print("offscreen", renderer.updateWhenOffscreen);
            renderer.updateWhenOffscreen = true;
            Print("offscreen set", renderer.updateWhenOffscreen);
            renderer.updateWhenOffscreen = false;
            Print("motion vectors", renderer.skinnedMotionVectors);
            renderer.skinnedMotionVectors = false;
            Print("motion vectors set", renderer.skinnedMotionVectors);
            renderer.localBounds = new Bounds(new Vector3(1, 2, 3), new Vector3(2, 4, 6));
            Bounds box = renderer.localBounds;
            Print("local bounds", V3(box.center) + " " + V3(box.extents));
            Print("weight", F(renderer.GetBlendShapeWeight(0)));
            renderer.SetBlendShapeWeight(0, 5);

            Mesh baked = new Mesh();
            renderer.BakeMesh(baked);
            Vector3[] vertices = baked.vertices;
            string text = vertices.Length.ToString();
            foreach (Vector3 v in vertices)
                text += " " + V3(v);
            Print("baked", text);
            Print("bake null", Outcome(() => renderer.BakeMesh(null)));

            SkinnedMeshRenderer none =
                (SkinnedMeshRenderer)FormatterServices.GetUninitializedObject(typeof(SkinnedMeshRenderer));
            string[] calls = {
                Outcome(() => { Transform[] unused = none.bones; }),
                Outcome(() => none.rootBone = null),
                Outcome(() => { Bounds unused = none.localBounds; }),
                Outcome(() => none.SetBlendShapeWeight(0, 1)),
            };
            Print("calls", string.Join(";", calls));
            Console.WriteLine("Done");
        }
    }
}
