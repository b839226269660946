// The game script of the GL quads check on the windowed Vulkan device: on
// its third frame it draws two overlapping immediate quads with vertex
// colours, a render-target barrier between them, into a 64 x 64 render
// texture cleared to black (pixel matrix, the GUI texture shader over a
// white texture, which doubles the vertex colour), reads the texture back with ReadPixels, writes it with EncodeToPNG to
// ORVEX_GL_PNG and logs "check: ready".
using System;
using System.IO;
using OrvexEngine;

namespace GraphicsDrawingCheck
{
    public class GLQuadsScript : MonoBehaviour
    {
        const int Size = 64;
        int frame;

        static void Quad(float x0, float y0, float x1, float y1, Color color)
        {
            GL.Color(color);
            GL.TexCoord2(0.5f, 0.5f);
            GL.Vertex3(x0, y0, 0.0f);
            GL.Vertex3(x0, y1, 0.0f);
            GL.Vertex3(x1, y1, 0.0f);
            GL.Vertex3(x1, y0, 0.0f);
        }

        void Update()
        {
            if (++frame != 3)
                return;
            Texture2D white = new Texture2D(1, 1, 4 /* RGBA32 */, false);
            white.SetPixel(0, 0, new Color(1, 1, 1, 1));
            white.Apply();
            Material material = new Material(Shader.Find("Hidden/Internal-GUITexture"));
            material.SetTexture("_MainTex", white);

            RenderTexture target = new RenderTexture(Size, Size, 0);
            RenderTexture.active = target;
            GL.Clear(false, true, new Color(0, 0, 0, 1));
            material.SetPass(0);
            GL.PushMatrix();
            GL.LoadPixelMatrix(0, Size, 0, Size);
            // Halved colours: the shader doubles them. The barrier between
            // the quads ends the pass; the second quad's pass keeps the first.
            GL.Begin(GL.QUADS);
            Quad(8, 8, 40, 40, new Color(0.5f, 0.0f, 0.0f, 0.5f));
            GL.End();
            GL.RenderTargetBarrier();
            GL.Begin(GL.QUADS);
            Quad(24, 16, 56, 48, new Color(0.0f, 0.25f, 0.5f, 0.5f));
            GL.End();
            GL.PopMatrix();

            Texture2D read = new Texture2D(Size, Size, 3 /* RGB24 */, false);
            read.ReadPixels(new Rect(0f, 0f, Size, Size), 0, 0);
            read.Apply();
            RenderTexture.active = null;
            File.WriteAllBytes(Environment.GetEnvironmentVariable("ORVEX_GL_PNG"), read.EncodeToPNG());
            Debug.Log("check: ready");
        }
    }
}
