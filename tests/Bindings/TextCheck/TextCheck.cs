// The game script of the text check: on its first frame it takes the built-in
// font, requests characters, lays one unwrapped line and one paragraph
// wrapped at 120 pixels out with a TextGenerator (upper left, pivot (0, 1))
// and prints the counts, every character's cursor x and width and every
// line's start and top, the character records of a few characters, a
// TextMesh's mesh bounds and a GUIText's screen rectangle; then it asks for
// enough large characters to overflow the atlas and prints what the
// Font.textureRebuilt handler heard, and quits.
using System.Collections.Generic;
using System.Globalization;
using OrvexEngine;

namespace TextCheck
{
    public class TextScript : MonoBehaviour
    {
        int rebuilt;
        string rebuiltFont = "";

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        void Heard(Font font)
        {
            ++rebuilt;
            rebuiltFont = font == null ? "null" : font.name;
        }

        static void Lay(string name, string text, Font font, float width, bool wrap)
        {
            TextGenerationSettings settings = new TextGenerationSettings();
            settings.font = font;
            settings.color = Color.white;
            settings.scaleFactor = 1;
            settings.lineSpacing = 1;
            settings.richText = true;
            settings.generationExtents = new Vector2(width, 1000);
            settings.pivot = new Vector2(0, 1);
            settings.horizontalOverflow = wrap ? HorizontalWrapMode.Wrap : HorizontalWrapMode.Overflow;
            settings.verticalOverflow = VerticalWrapMode.Overflow;
            TextGenerator generator = new TextGenerator();
            bool populated = generator.Populate(text, settings);
            System.Console.WriteLine(name + " counts " + populated + " " + generator.vertexCount + " " +
                                     generator.characterCount + " " + generator.lineCount);
            List<UICharInfo> characters = new List<UICharInfo>();
            generator.GetCharacters(characters);
            for (int i = 0; i < characters.Count; ++i)
                System.Console.WriteLine(name + " char " + i + " " + F(characters[i].cursorPos.x) + " " +
                                         F(characters[i].charWidth));
            List<UILineInfo> lines = new List<UILineInfo>();
            generator.GetLines(lines);
            for (int i = 0; i < lines.Count; ++i)
                System.Console.WriteLine(name + " line " + i + " " + lines[i].startCharIdx + " " + F(lines[i].topY) +
                                         " " + lines[i].height);
            generator.Dispose();
        }

        void Update()
        {
            Font font = (Font)Resources.GetBuiltinResource(typeof(Font), "Arial.ttf");
            System.Console.WriteLine("font " + font.name + " " + font.dynamic + " " + font.fontSize + " " +
                                     font.ascent + " " + font.lineHeight);
            Font.textureRebuilt += Heard;
            font.RequestCharactersInTexture("Hello, world! The quick brown fox.", 16);
            Lay("line", "Hello, world!", font, 1000, false);
            Lay("paragraph", "The quick brown fox jumps over the lazy dog", font, 120, true);
            foreach (char c in "Hw!")
            {
                CharacterInfo info;
                bool found = font.GetCharacterInfo(c, out info, 16);
                System.Console.WriteLine("info " + (int)c + " " + found + " " + info.index + " " + F(info.advance) +
                                         " " + F(info.vert.width) + " " + info.size);
            }
            GameObject holder = new GameObject("Texts");
            TextMesh mesh = holder.AddComponent<TextMesh>();
            mesh.text = "Mesh";
            mesh.characterSize = 0.5f;
            Bounds bounds = holder.GetComponent<Renderer>().bounds;
            System.Console.WriteLine("mesh " + mesh.text + " " + F(bounds.size.x) + " " + F(bounds.size.y) + " " +
                                     (mesh.font != null));
            GUIText screen = holder.AddComponent<GUIText>();
            screen.text = "Screen";
            Rect rect = screen.GetScreenRect();
            System.Console.WriteLine("guitext " + F(rect.width) + " " + F(rect.height));
            rebuilt = 0;
            string many = "";
            for (char c = 'A'; c <= 'Z'; ++c)
                many += c;
            font.RequestCharactersInTexture(many, 200);
            System.Console.WriteLine("rebuilt " + rebuilt + " " + rebuiltFont);
            Font.textureRebuilt -= Heard;
            System.Console.WriteLine("Done");
            Application.Quit();
            enabled = false;
        }
    }
}
