// The game script of the GUI draw check: in every Repaint its OnGUI draws a
// 1 x 1 texture of colour A with the GUI's blit material into (20, 30, 100,
// 50), and inside a group at (200, 100, 60, 40) a texture of colour B with
// the GUI's clip material into the group's (-20, -10, 100, 80), which the
// group's clip cuts to the group. Graphics.DrawTexture passes its grey
// (128, 128, 128, 128), which the blit shader doubles. It prints
// "check: ready" once the frames have settled.
using System;
using OrvexEngine;

namespace IMGUICheck
{
    public class IMGUIDrawScript : MonoBehaviour
    {
        int frame;
        Texture2D first;
        Texture2D second;

        static Texture2D Filled(Color color)
        {
            Texture2D texture = new Texture2D(1, 1);
            texture.SetPixel(0, 0, color);
            texture.Apply();
            return texture;
        }

        void Start()
        {
            first = Filled(new Color(0.8f, 0.4f, 0.2f, 1.0f));
            second = Filled(new Color(0.2f, 0.6f, 1.0f, 1.0f));
        }

        void Update()
        {
            if (++frame == 20)
                Console.WriteLine("check: ready");
        }

        void OnGUI()
        {
            if (Event.current.type != EventType.Repaint)
                return;
            Graphics.DrawTexture(new Rect(20, 30, 100, 50), first, GUI.blitMaterial);
            GUI.BeginGroup(new Rect(200, 100, 60, 40));
            Graphics.DrawTexture(new Rect(-20, -10, 100, 80), second, GUI.blendMaterial);
            GUI.EndGroup();
        }
    }
}
