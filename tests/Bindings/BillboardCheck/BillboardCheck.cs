// The game script of the billboard check: on a new asset it reads the empty
// asset, sets the size (the stored order is width, bottom, height; reads
// answer each), the three arrays and reads them back, asks for the material
// properties of eight images for a camera, links a new renderer to the asset
// and reads its bounds as the size sets them; then the null arguments. It
// prints one "name: value" line per result, then "Done".
using System;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace BillboardCheck
{
    public class BillboardScript : MonoBehaviour
    {
        int frame;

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

            Print("nulls", Outcome(() => asset.SetVertices(null)) + "," + Outcome(() => asset.MakeMaterialProperties(null, camera)) +
                  "," + Outcome(() => asset.MakeMaterialProperties(block, null)));
            Console.WriteLine("Done");
        }
    }
}
