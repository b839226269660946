// The game script of the GUI draw check: in every Repaint its OnGUI draws a
// 1 x 1 texture of colour A with the GUI's blit material into (20, 30, 100,
// 50), and inside a group at (200, 100, 60, 40) a texture of colour B with
// the GUI's clip material into the group's (-20, -10, 100, 80), which the
// group's clip cuts to the group. Graphics.DrawTexture passes its grey
// (128, 128, 128, 128), which the blit shader doubles. A GUI.Box at
// (20.4, 120.6, 80.2, 40.5) draws with a style whose normal background is a
// 4 x 4 texture of colour C and whose overflow is 2 on every side, and a
// GUI.Label at (130, 170, 60, 50) shows a 16 x 16 image of colour D with a
// style of padding (4, 4, 6, 6) and middle-centre alignment. A GUI.Window
// at (230, 160, 70, 60) draws with a style whose background has colour E,
// and its function draws a box of colour F at the window's (10, 12, 20, 16).
// A GUI.Button at (20, 195, 60, 30) shows its style's white background and
// its text "Press" at the upper left in the built-in font. It prints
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
        Texture2D boxBackground;
        Texture2D labelImage;
        GUIStyle boxStyle;
        GUIStyle labelStyle;
        GUIStyle windowStyle;
        GUIStyle innerStyle;
        GUIStyle buttonStyle;

        static Texture2D Filled(Color color, int side = 1)
        {
            Texture2D texture = new Texture2D(side, side);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    texture.SetPixel(x, y, color);
            texture.Apply();
            return texture;
        }

        void Start()
        {
            first = Filled(new Color(0.8f, 0.4f, 0.2f, 1.0f));
            second = Filled(new Color(0.2f, 0.6f, 1.0f, 1.0f));
            boxBackground = Filled(new Color(0.4f, 0.8f, 0.2f, 1.0f), 4);
            labelImage = Filled(new Color(1.0f, 0.2f, 0.6f, 1.0f), 16);
            boxStyle = new GUIStyle();
            boxStyle.normal.background = boxBackground;
            boxStyle.overflow = new RectOffset(2, 2, 2, 2);
            labelStyle = new GUIStyle();
            labelStyle.padding = new RectOffset(4, 4, 6, 6);
            labelStyle.alignment = TextAnchor.MiddleCenter;
            windowStyle = new GUIStyle();
            windowStyle.normal.background = Filled(new Color(0.6f, 0.6f, 0.0f, 1.0f), 2);
            windowStyle.onNormal.background = windowStyle.normal.background;
            innerStyle = new GUIStyle();
            innerStyle.normal.background = Filled(new Color(0.0f, 0.4f, 0.4f, 1.0f), 2);
            buttonStyle = new GUIStyle();
            buttonStyle.normal.background = Filled(Color.white, 2);
        }

        void InsideWindow(int id)
        {
            GUI.Box(new Rect(10, 12, 20, 16), GUIContent.none, innerStyle);
        }

        void Update()
        {
            if (++frame == 20)
                Console.WriteLine("check: ready");
        }

        void OnGUI()
        {
            GUI.Window(1, new Rect(230, 160, 70, 60), InsideWindow, GUIContent.none, windowStyle);
            GUI.Button(new Rect(20, 195, 60, 30), "Press", buttonStyle);
            if (Event.current.type != EventType.Repaint)
                return;
            Graphics.DrawTexture(new Rect(20, 30, 100, 50), first, GUI.blitMaterial);
            GUI.BeginGroup(new Rect(200, 100, 60, 40));
            Graphics.DrawTexture(new Rect(-20, -10, 100, 80), second, GUI.blendMaterial);
            GUI.EndGroup();
            GUI.Box(new Rect(20.4f, 120.6f, 80.2f, 40.5f), GUIContent.none, boxStyle);
            GUI.Label(new Rect(130, 170, 60, 50), labelImage, labelStyle);
        }
    }
}
