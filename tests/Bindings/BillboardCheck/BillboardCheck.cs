// The game script of the billboard check: on a new asset it reads the empty
// asset, sets the size (the stored order is width, bottom, height; reads
// answer each), the three arrays and reads them back, asks for the material
// properties of eight images for a camera, links a new renderer to the asset
// and reads its bounds as the size sets them; the arrays through lists both
// ways; then the null arguments. It
// prints one "name: value" line per result, then "Done".
using System;
using System.Collections.Generic;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace BillboardCheck
{
    public class BillboardScript : MonoBehaviour
    {
        int frame;

        // The parameter an ArgumentNullException names, or the outcome.
        static string Parameter(Action call)
        {
            try
            {
                call();
                return "ok";
            }
            catch (ArgumentNullException e)
            {
                return "ArgumentNull " + e.ParamName;
            }
        }

        void Update()
        {
            if (++frame != 1)
                return;
            BillboardAsset asset = new BillboardAsset();
            Print("empty", Join(asset.width, asset.height, asset.bottom) + " " + asset.imageCount + " " +
                  asset.vertexCount + " " + asset.indexCount + " " + (asset.material == null));
            asset.width = 2;
            asset.height = 3;
            asset.bottom = 0.5f;
            Print("size", Join(asset.width, asset.height, asset.bottom));

            Vector4[] images = new Vector4[8];
            for (int i = 0; i < 8; ++i)
                images[i] = new Vector4(i / 8.0f, 0, 0.125f, 1);
            asset.SetImageTexCoords(images);
            asset.SetVertices(new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1), new Vector2(0, 1) });
            asset.SetIndices(new ushort[] { 0, 1, 2, 0, 2, 3 });
            Vector4[] readImages = asset.GetImageTexCoords();
            Vector2[] readVertices = asset.GetVertices();
            ushort[] readIndices = asset.GetIndices();
            Print("arrays", asset.imageCount + " " + asset.vertexCount + " " + asset.indexCount + " " +
                  Join(readImages[3].x, readVertices[2].y) + " " + readIndices[5]);

            Camera camera = (Camera)new GameObject("Billboard Camera").AddComponent("Camera");
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            asset.MakeMaterialProperties(block, camera);
            Vector4[] made = block.GetVectorArray(Shader.PropertyToID("orvex_BillboardImageTexCoords"));
            Print("properties", made.Length + " " + Join(made[7].x));

            BillboardRenderer renderer = (BillboardRenderer)new GameObject("Billboard").AddComponent("BillboardRenderer");
            Print("renderer", (renderer.billboard == null) + "");
            renderer.billboard = asset;
            asset.width = 4;
            Print("linked", (renderer.billboard == asset) + " " + Join(renderer.bounds.extents.x, renderer.bounds.extents.y));

            // Lists: a long enough array is kept and the size set; only the
            // first Count items are read.
            List<Vector2> vertexList = new List<Vector2>(16);
            vertexList.Add(new Vector2(7, 7));
            asset.GetVertices(vertexList);
            List<ushort> indexList = new List<ushort>();
            asset.GetIndices(indexList);
            List<Vector4> imageList = new List<Vector4>(2);
            asset.GetImageTexCoords(imageList);
            Print("lists", vertexList.Count + " " + vertexList.Capacity + " " + Join(vertexList[1].x) + " " +
                  indexList.Count + " " + indexList[4] + " " + imageList.Count + " " + Join(imageList[7].x));
            List<Vector2> three = new List<Vector2>(10);
            three.Add(new Vector2(0, 0));
            three.Add(new Vector2(2, 0));
            three.Add(new Vector2(1, 2));
            asset.SetVertices(three);
            asset.SetIndices(new List<ushort> { 0, 1, 2 });
            asset.SetImageTexCoords(new List<Vector4>());
            Print("lists set", asset.vertexCount + " " + Join(asset.GetVertices()[2].y) + " " + asset.indexCount + " " +
                  asset.imageCount);

            // Extreme arguments are stored as given: indices past the
            // vertices, NaN rectangles and sizes.
            asset.SetIndices(new ushort[] { 0, 1, 65535 });
            asset.SetImageTexCoords(new Vector4[] { new Vector4(float.NaN, 0, 1, 1) });
            asset.height = float.PositiveInfinity;
            Print("hostile", asset.indexCount + " " + asset.GetIndices()[2] + " " + float.IsNaN(asset.GetImageTexCoords()[0].x) +
                  " " + float.IsPositiveInfinity(asset.height));

            Print("nulls", Parameter(() => asset.SetVertices((Vector2[])null)) + "," +
                  Parameter(() => asset.SetIndices((List<ushort>)null)) + "," +
                  Parameter(() => asset.GetImageTexCoords(null)) + "," +
                  Outcome(() => asset.MakeMaterialProperties(null, camera), true) + "," +
                  Outcome(() => asset.MakeMaterialProperties(block, null), true));
            Console.WriteLine("Done");
        }
    }
}
