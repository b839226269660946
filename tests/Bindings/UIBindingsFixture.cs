// Script-side probe of the UI bindings suite: each case works on the
// canvases, renderers and groups the native side passes in and answers its
// values, space-separated, or "Type[message]" when a call threw.
using System;
using System.Collections.Generic;
using System.Globalization;
using OrvexEngine;

namespace OrvexUIFixture
{
    public static class UIProbe
    {
        static string Run(Func<string> body)
        {
            try
            {
                return body();
            }
            catch (Exception e)
            {
                return e.GetType().Name + "[" + e.Message + "]";
            }
        }

        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        // Every instance call of a destroyed canvas, renderer and group: the
        // exceptions they raise, counted by kind.
        public static string DestroyedCalls(Canvas canvas, CanvasRenderer renderer, CanvasGroup group)
        {
            var calls = new List<Action> {
                () => { var v = canvas.renderMode; }, () => canvas.renderMode = RenderMode.WorldSpace,
                () => { var v = canvas.isRootCanvas; }, () => { var v = canvas.worldCamera; },
                () => canvas.worldCamera = null, () => { var v = canvas.pixelRect; },
                () => { var v = canvas.scaleFactor; }, () => canvas.scaleFactor = 2f,
                () => { var v = canvas.referencePixelsPerUnit; }, () => canvas.referencePixelsPerUnit = 2f,
                () => { var v = canvas.overridePixelPerfect; }, () => canvas.overridePixelPerfect = true,
                () => { var v = canvas.pixelPerfect; }, () => canvas.pixelPerfect = true,
                () => { var v = canvas.planeDistance; }, () => canvas.planeDistance = 2f,
                () => { var v = canvas.renderOrder; }, () => { var v = canvas.overrideSorting; },
                () => canvas.overrideSorting = true, () => { var v = canvas.sortingOrder; },
                () => canvas.sortingOrder = 1, () => { var v = canvas.targetDisplay; }, () => canvas.targetDisplay = 1,
#pragma warning disable 618
                () => { var v = canvas.sortingGridNormalizedSize; }, () => canvas.sortingGridNormalizedSize = 1,
#pragma warning restore 618
                () => { var v = canvas.normalizedSortingGridSize; }, () => canvas.normalizedSortingGridSize = 1f,
                () => { var v = canvas.sortingLayerID; }, () => canvas.sortingLayerID = 1,
                () => { var v = canvas.cachedSortingLayerValue; }, () => { var v = canvas.additionalShaderChannels; },
                () => canvas.additionalShaderChannels = AdditionalCanvasShaderChannels.Normal,
                () => { var v = canvas.sortingLayerName; }, () => canvas.sortingLayerName = "Default",
                () => { var v = canvas.rootCanvas; },
                () => renderer.SetColor(Color.red), () => renderer.GetColor(), () => renderer.GetAlpha(),
                () => renderer.SetAlpha(1f), () => renderer.EnableRectClipping(new Rect(0, 0, 1, 1)),
                () => renderer.DisableRectClipping(), () => { var v = renderer.hasRectClipping; },
                () => { var v = renderer.hasPopInstruction; }, () => renderer.hasPopInstruction = true,
                () => { var v = renderer.materialCount; }, () => renderer.materialCount = 1,
                () => renderer.SetMaterial(null, 0), () => renderer.GetMaterial(0),
                () => { var v = renderer.popMaterialCount; }, () => renderer.popMaterialCount = 1,
                () => renderer.SetPopMaterial(null, 0), () => renderer.GetPopMaterial(0),
                () => renderer.SetTexture(null), () => renderer.SetAlphaTexture(null), () => renderer.SetMesh(null),
                () => renderer.Clear(), () => { var v = renderer.relativeDepth; }, () => { var v = renderer.cull; },
                () => renderer.cull = true, () => { var v = renderer.absoluteDepth; },
                () => { var v = renderer.hasMoved; },
                () => { var v = group.alpha; }, () => group.alpha = 1f, () => { var v = group.interactable; },
                () => group.interactable = true, () => { var v = group.blocksRaycasts; },
                () => group.blocksRaycasts = true, () => { var v = group.ignoreParentGroups; },
                () => group.ignoreParentGroups = true,
            };
            int nulls = 0;
            var others = new List<string>();
            foreach (Action call in calls)
            {
                string result = Run(() => { call(); return "none"; });
                if (result == "NullReferenceException[]")
                    ++nulls;
                else
                    others.Add(result);
            }
            // The mask pair never looks at the renderer.
            string mask = Run(() => { renderer.isMask = true; return renderer.isMask ? "mask" : "no mask"; });
            return nulls + " " + string.Join(",", others.ToArray()) + " " + mask;
        }

        public static string GridSizes(Canvas root)
        {
#pragma warning disable 618
            var values = new List<string> { root.sortingGridNormalizedSize.ToString(), F(root.normalizedSortingGridSize) };
            root.normalizedSortingGridSize = 0.99f;
            values.Add(root.sortingGridNormalizedSize.ToString());
            root.sortingGridNormalizedSize = 5;
            values.Add(F(root.normalizedSortingGridSize));
            values.Add(root.sortingGridNormalizedSize.ToString());
#pragma warning restore 618
            return string.Join(" ", values.ToArray());
        }

        public static string NestedValues(Canvas root, Canvas nested)
        {
            root.sortingLayerName = "Front";
            root.planeDistance = 50f;
            nested.planeDistance = 7f;
            nested.scaleFactor = 3f;
            return nested.sortingLayerName + " " + nested.sortingLayerID + " " + root.sortingLayerID + " " +
                   F(nested.planeDistance) + " " + F(root.planeDistance) + " " + F(root.scaleFactor) + " " +
                   nested.isRootCanvas + " " + (nested.rootCanvas == root) + " " + nested.renderOrder + " " +
                   root.renderOrder;
        }

        static string Sizes(List<Vector3> positions, List<Color32> colors, List<Vector2> uv0S, List<Vector2> uv1S,
                            List<Vector3> normals, List<Vector4> tangents)
        {
            return positions.Count + "," + colors.Count + "," + uv0S.Count + "," + uv1S.Count + "," + normals.Count +
                   "," + tangents.Count;
        }

        static UIVertex Vertex(float seed)
        {
            var v = new UIVertex();
            v.position = new Vector3(seed, seed + 1, seed + 2);
            v.normal = new Vector3(seed + 3, seed + 4, seed + 5);
            v.color = new Color32((byte)seed, (byte)(seed + 1), (byte)(seed + 2), (byte)(seed + 3));
            v.uv0 = new Vector2(seed + 6, seed + 7);
            v.uv1 = new Vector2(seed + 8, seed + 9);
            v.uv2 = new Vector2(seed + 10, seed + 11);
            v.uv3 = new Vector2(seed + 12, seed + 13);
            v.tangent = new Vector4(seed + 14, seed + 15, seed + 16, seed + 17);
            return v;
        }

        static string Describe(UIVertex v)
        {
            return F(v.position.z) + "/" + F(v.normal.x) + "/" + v.color.a + "/" + F(v.uv0.y) + "/" + F(v.uv1.x) +
                   "/" + F(v.uv2.x) + "/" + F(v.uv3.y) + "/" + F(v.tangent.w);
        }

        // The split of an empty list and of two vertices, and a vertex list
        // built back from streams (the first two indices equal), then an
        // index outside the streams.
        public static string Streams()
        {
            var positions = new List<Vector3> { Vector3.one };
            var colors = new List<Color32> { new Color32(1, 2, 3, 4) };
            var uv0S = new List<Vector2> { Vector2.one };
            var uv1S = new List<Vector2> { Vector2.one };
            var normals = new List<Vector3> { Vector3.one };
            var tangents = new List<Vector4> { Vector4.one };
            var indices = new List<int> { 7 };
            var lists = new System.Collections.IList[] { positions, colors, uv0S, uv1S, normals, tangents, indices };
            var versions = new List<int>();
            foreach (var list in lists)
                versions.Add((int)list.GetType().GetField("_version",
                    System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance).GetValue(list));
            CanvasRenderer.SplitUIVertexStreams(new List<UIVertex>(), positions, colors, uv0S, uv1S, normals, tangents,
                                                indices);
            var parts = new List<string> { Sizes(positions, colors, uv0S, uv1S, normals, tangents) + "," + indices.Count };
            bool bumped = true;
            for (int i = 0; i < lists.Length; ++i)
                bumped &= (int)lists[i].GetType().GetField("_version",
                    System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance)
                    .GetValue(lists[i]) > versions[i];
            parts.Add(bumped ? "versions up" : "versions kept");

            var verts = new List<UIVertex> { Vertex(0f), Vertex(20f) };
            CanvasRenderer.SplitUIVertexStreams(verts, positions, colors, uv0S, uv1S, normals, tangents, indices);
            parts.Add(Sizes(positions, colors, uv0S, uv1S, normals, tangents) + "," + indices.Count);
            parts.Add(F(positions[1].x) + "/" + F(normals[1].z) + "/" + colors[1].a + "/" + F(uv0S[1].x) + "/" +
                      F(uv1S[1].y) + "/" + F(tangents[1].w) + "/" + indices[1]);

            var built = new List<UIVertex>();
            CanvasRenderer.CreateUIVertexStream(built, positions, colors, uv0S, uv1S, normals, tangents,
                                                new List<int> { 1, 1, 0 });
            parts.Add(built.Count + " " + Describe(built[0]) + " " + (Describe(built[0]) == Describe(built[1])) + " " +
                      Describe(built[2]));

            string thrown = Run(() => {
                CanvasRenderer.CreateUIVertexStream(built, positions, colors, uv0S, uv1S, normals, tangents,
                                                    new List<int> { 0, 2 });
                return "none";
            });
            parts.Add(thrown.Substring(0, thrown.IndexOf('[')) + " " + built.Count + " " + Describe(built[2]));
            return string.Join(" | ", parts.ToArray());
        }
    }
}
