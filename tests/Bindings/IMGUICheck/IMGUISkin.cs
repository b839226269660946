// The game script of the GUI skin check: its OnGUI draws a GUI.Button at
// (40, 50, 120, 40) without a style of its own, so the current skin's button
// style draws it (the built-in game skin; no text drawn without a text
// module). Once, it prints what the skin it found holds: its name, its
// font's name, the button's normal background and overflow. It prints
// "check: ready" once the frames have settled.
using System;
using OrvexEngine;

namespace IMGUICheck
{
    public class IMGUISkinScript : MonoBehaviour
    {
        int frame;
        bool told;

        void Update()
        {
            if (++frame == 20)
                Console.WriteLine("check: ready");
        }

        static string NameOf(OrvexEngine.Object thing) { return thing != null ? thing.name : "none"; }

        void OnGUI()
        {
            if (!told)
            {
                told = true;
                GUISkin skin = GUI.skin;
                Console.WriteLine("check: skin=" + NameOf(skin));
                if (skin != null)
                {
                    Console.WriteLine("check: font=" + NameOf(skin.font));
                    Console.WriteLine("check: background=" + NameOf(skin.button.normal.background));
                    RectOffset overflow = skin.button.overflow;
                    Console.WriteLine("check: overflow=" + overflow.left + " " + overflow.right + " " + overflow.top +
                                      " " + overflow.bottom);
                    Console.WriteLine("check: style=" + skin.FindStyle("BUTTON").name);
                }
            }
            GUI.Button(new Rect(40, 50, 120, 40), "Press");
        }
    }
}
