// The game script of the canvas check: in its first frame it builds a root
// canvas at run time (overlay, scale factor 2), a nested canvas that
// overrides sorting with a canvas renderer and a canvas group below it, and
// a camera-plane canvas on a new camera, and calls every canvas, canvas
// renderer, canvas group and rect-transform utility call once on a scratch
// canvas; two frames later (the canvases fitted by the frame) it prints the
// screen, the root's fit, the nested canvas's order, the camera canvas's
// scale and distance with the camera's values, the split of three vertices
// and a bad index's outcome, then "Done" and quits.
using System.Collections.Generic;
using System.Globalization;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace CanvasCheck
{
    public class CanvasScript : MonoBehaviour
    {
        int frame;
        Canvas root;
        Canvas nested;
        Canvas onCamera;
        Camera uiCamera;

        static string R(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static string R(Vector2 v)
        {
            return R(v.x) + " " + R(v.y);
        }

        static string R(Vector3 v)
        {
            return R(v.x) + " " + R(v.y) + " " + R(v.z);
        }

        static Mesh Quad()
        {
            var mesh = new Mesh();
            mesh.vertices = new[] { new Vector3(0, 0, 0), new Vector3(10, 0, 0), new Vector3(0, 10, 0),
                                    new Vector3(10, 10, 0) };
            mesh.triangles = new[] { 0, 2, 1, 1, 2, 3 };
            return mesh;
        }

        static Canvas MakeCanvas(string name, Transform parent)
        {
            var gameObject = new GameObject(name);
            if (parent != null)
                gameObject.transform.SetParent(parent, false);
            return gameObject.AddComponent<Canvas>();
        }

        void Build()
        {
            root = MakeCanvas("Root", null);
            root.renderMode = RenderMode.ScreenSpaceOverlay;
            root.scaleFactor = 2f;
            nested = MakeCanvas("Nested", root.transform);
            nested.overrideSorting = true;
            nested.sortingOrder = 3;
            nested.gameObject.AddComponent<CanvasGroup>().alpha = 0.5f;
            var element = new GameObject("Element");
            element.transform.SetParent(nested.transform, false);
            CanvasRenderer renderer = element.AddComponent<CanvasRenderer>();
            renderer.SetMesh(Quad());
            renderer.materialCount = 1;
            renderer.SetMaterial(Canvas.GetDefaultCanvasMaterial(), 0);

            var cameraObject = new GameObject("UI Camera");
            cameraObject.transform.position = new Vector3(1f, 2f, -10f);
            uiCamera = cameraObject.AddComponent<Camera>();
            uiCamera.fieldOfView = 50f;
            onCamera = MakeCanvas("Camera Canvas", null);
            onCamera.renderMode = RenderMode.ScreenSpaceCamera;
            onCamera.worldCamera = uiCamera;
            onCamera.planeDistance = 20f;
            CallEverything(renderer);
        }

        // Every call of the four tables once, on a scratch canvas and the
        // element; the values the checks read are left as they were.
        static void CallEverything(CanvasRenderer renderer)
        {
            Canvas scratch = MakeCanvas("Scratch", null);
            scratch.renderMode = scratch.renderMode;
            bool flag = scratch.isRootCanvas;
            scratch.worldCamera = scratch.worldCamera;
            Rect rect = scratch.pixelRect;
            scratch.scaleFactor = scratch.scaleFactor;
            scratch.referencePixelsPerUnit = scratch.referencePixelsPerUnit;
            scratch.overridePixelPerfect = scratch.overridePixelPerfect;
            scratch.pixelPerfect = scratch.pixelPerfect;
            scratch.planeDistance = scratch.planeDistance;
            int order = scratch.renderOrder;
            scratch.overrideSorting = scratch.overrideSorting;
            scratch.sortingOrder = scratch.sortingOrder;
            scratch.targetDisplay = scratch.targetDisplay;
#pragma warning disable 618
            scratch.sortingGridNormalizedSize = scratch.sortingGridNormalizedSize;
            Material text = Canvas.GetDefaultCanvasTextMaterial();
#pragma warning restore 618
            scratch.normalizedSortingGridSize = scratch.normalizedSortingGridSize;
            scratch.sortingLayerID = scratch.sortingLayerID;
            order += scratch.cachedSortingLayerValue;
            scratch.additionalShaderChannels = scratch.additionalShaderChannels;
            scratch.sortingLayerName = scratch.sortingLayerName;
            Canvas top = scratch.rootCanvas;
            Material etc = Canvas.GetETC1SupportedCanvasMaterial();
            Print("scratch", flag + " " + (top == scratch) + " " + (text == Canvas.GetDefaultCanvasMaterial()) + " " +
                             (etc != null) + " " + rect.width);

            renderer.SetColor(renderer.GetColor());
            renderer.SetAlpha(renderer.GetAlpha());
            renderer.isMask = renderer.isMask;
            renderer.EnableRectClipping(new Rect(0, 0, 100, 100));
            renderer.DisableRectClipping();
            flag = renderer.hasRectClipping;
            renderer.hasPopInstruction = renderer.hasPopInstruction;
            renderer.SetMaterial(renderer.GetMaterial(0), 0);
            renderer.popMaterialCount = renderer.popMaterialCount + 1;
            renderer.SetPopMaterial(renderer.GetPopMaterial(0), 0);
            renderer.SetTexture(null);
            renderer.SetAlphaTexture(null);
            renderer.cull = renderer.cull;
            order += renderer.relativeDepth + renderer.absoluteDepth;
            flag = renderer.hasMoved;
            var cleared = new GameObject("Cleared").AddComponent<CanvasRenderer>();
            cleared.Clear();

            CanvasGroup group = scratch.gameObject.AddComponent<CanvasGroup>();
            group.alpha = group.alpha;
            group.interactable = group.interactable;
            group.blocksRaycasts = group.blocksRaycasts;
            group.ignoreParentGroups = group.ignoreParentGroups;

            var rectTransform = (RectTransform)scratch.transform;
            Print("utility", RectTransformUtility.RectangleContainsScreenPoint(rectTransform, new Vector2(1, 1)) + " " +
                                 R(RectTransformUtility.PixelAdjustPoint(new Vector2(1.25f, 2.5f), rectTransform,
                                                                         scratch)) + " " +
                                 RectTransformUtility.PixelAdjustRect(rectTransform, scratch).width);
        }

        void Report()
        {
            Print("screen", Screen.width + " " + Screen.height);
            var rect = (RectTransform)root.transform;
            Print("root size", R(rect.sizeDelta));
            Print("root position", R(rect.anchoredPosition));
            Print("root scale", R(rect.lossyScale));
            Print("root order", root.renderOrder);
            Print("nested", nested.renderOrder + " " + nested.sortingOrder + " " + nested.rootCanvas.name + " " +
                                nested.isRootCanvas + " " + R(nested.scaleFactor));
            Print("camera", R(uiCamera.fieldOfView) + " " + uiCamera.pixelHeight + " " + (uiCamera.orthographic ? 1 : 0) + " " +
                                R(onCamera.planeDistance) + " " + R(onCamera.scaleFactor));
            Print("camera canvas", R(onCamera.transform.localScale.x) + " " +
                                       R(Vector3.Distance(onCamera.transform.position, uiCamera.transform.position)) +
                                       " " + (int)onCamera.renderMode);

            var vertices = new List<UIVertex>();
            for (int i = 0; i < 3; ++i)
            {
                UIVertex v = UIVertex.simpleVert;
                v.position = new Vector3(i, i + 1, i + 2);
                v.color = new Color32((byte)(10 * i), 20, 30, 255);
                v.uv0 = new Vector2(i, 0.5f);
                v.uv2 = new Vector2(9, 9);
                vertices.Add(v);
            }
            var positions = new List<Vector3>();
            var colors = new List<Color32>();
            var uv0S = new List<Vector2>();
            var uv1S = new List<Vector2>();
            var normals = new List<Vector3>();
            var tangents = new List<Vector4>();
            var indices = new List<int>();
            CanvasRenderer.SplitUIVertexStreams(vertices, positions, colors, uv0S, uv1S, normals, tangents, indices);
            Print("split", positions.Count + " " + R(positions[2]) + " " + colors[1].r + " " + R(uv0S[2]) + " " +
                               R(normals[0]) + " " + tangents[0].w + " " + string.Join(",", indices.ConvertAll(i => "" + i)));
            var built = new List<UIVertex>();
            CanvasRenderer.CreateUIVertexStream(built, positions, colors, uv0S, uv1S, normals, tangents,
                                                new List<int> { 2, 2, 0 });
            Print("built", built.Count + " " + R(built[0].position) + " " + R(built[2].position) + " " +
                               R(built[0].uv2));
            indices.Add(5);
            Print("bad index", Outcome(() => CanvasRenderer.CreateUIVertexStream(built, positions, colors, uv0S, uv1S,
                                                                                 normals, tangents, indices)) +
                                   " " + built.Count);
        }

        void Update()
        {
            ++frame;
            if (frame == 1)
                Build();
            else if (frame == 3)
            {
                Report();
                System.Console.WriteLine("Done");
                Application.Quit();
            }
        }
    }
}
