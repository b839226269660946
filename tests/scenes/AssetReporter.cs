// The asset test scene's script: in the first scene, lines with the pixels
// of the PNG texture (a few of them, and the pixel counts of two of its
// mips), the bottom row of the compressed one, the sprite made from the
// first, and the OBJ and quad meshes; then it loads
// the second scene, whose copy of the script says so and quits.
using System;
using OrvexEngine;
using OrvexEngine.SceneManagement;

namespace Scenes
{
    public class AssetReporter : MonoBehaviour
    {
        public Texture2D texture;
        public Texture2D packed;
        public Texture2D photo;
        public Sprite sprite;
        public Mesh obj;
        public Mesh quad;
        public bool second;
        public int width;

        void Start()
        {
            if (second)
            {
                Console.WriteLine("AssetReporter: second scene " + SceneManager.GetActiveScene().name);
                Application.Quit();
                return;
            }
            // Rows from the bottom, `width` pixels a row.
            Color32[] pixels = texture.GetPixels32(0);
            foreach (int[] at in new int[][] { new int[] { 0, 0 }, new int[] { 7, 0 }, new int[] { 2, 3 }, new int[] { 6, 1 } })
            {
                Color32 pixel = pixels[at[1] * width + at[0]];
                Console.WriteLine("AssetReporter: pixel " + at[0] + " " + at[1] + " = " + pixel.r + " " + pixel.g + " " +
                                  pixel.b + " " + pixel.a);
            }
            // The compressed texture's bottom row, decoded.
            Color32[] packedPixels = packed.GetPixels32(0);
            string decoded = "";
            for (int i = 0; i < 8; ++i)
                decoded += " " + packedPixels[i].r + " " + packedPixels[i].g + " " + packedPixels[i].b + " " +
                           packedPixels[i].a;
            Console.WriteLine("AssetReporter: packed " + packedPixels.Length + " pixels, bottom row" + decoded);
            // The JPEG texture's pixel (3, 0), rows from the bottom, 16 a row.
            Color32 photoPixel = photo.GetPixels32(0)[3];
            Console.WriteLine("AssetReporter: photo " + photo.GetPixels32(0).Length + " pixels, (3, 0) = " +
                              photoPixel.r + " " + photoPixel.g + " " + photoPixel.b + " " + photoPixel.a);
            Console.WriteLine("AssetReporter: mip pixels " + texture.GetPixels32(0).Length + " " +
                              texture.GetPixels32(1).Length + " " + texture.GetPixels32(3).Length);
            Console.WriteLine("AssetReporter: sprite " + sprite.name + " " + sprite.rect.width + "x" + sprite.rect.height +
                              " at " + sprite.pixelsPerUnit + " pixels a unit");
            Console.WriteLine("AssetReporter: obj " + obj.vertexCount + " vertices " + obj.triangles.Length / 3 +
                              " triangles; quad " + quad.vertexCount + " vertices " + quad.triangles.Length / 3 +
                              " triangles");
            SceneManager.LoadScene(1);
        }
    }
}
