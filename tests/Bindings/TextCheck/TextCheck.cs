// The game script of the text check: on its first frame it takes the built-in
// font, requests characters, lays one unwrapped line and one paragraph
// wrapped at 120 pixels out with a TextGenerator (upper left, pivot (0, 1))
// and prints the counts, every character's cursor x and width and every
// line's start and top, the character records of a few characters, a
// TextMesh's mesh bounds and a GUIText's screen rectangle; then it asks for
// enough large characters to overflow the atlas and prints what the
// Font.textureRebuilt handler heard; then it makes every other call of the
// four text classes (fonts made by name and from the system's fonts, every
// property of a screen text and a text mesh set and read back, the
// generator's outputs as lists and arrays) and prints what they answer, and
// quits.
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

        static string C(Color c) { return F(c.r) + " " + F(c.g) + " " + F(c.b) + " " + F(c.a); }
        static string M(Material m) { return m == null ? "null" : m.name; }

        // Every property of a screen text set, then read back.
        static void ScreenProperties(GameObject holder, Font other)
        {
            GUIText screen = holder.GetComponent<GUIText>();
            System.Console.WriteLine("guitext material " + M(screen.material));
            screen.material = other.material;
            System.Console.WriteLine("guitext material set " + M(screen.material));
            screen.text = "Props";
            screen.pixelOffset = new Vector2(2.5f, -1);
            screen.font = other;
            screen.alignment = TextAlignment.Right;
            screen.anchor = TextAnchor.MiddleRight;
            screen.lineSpacing = 1.5f;
            screen.tabSize = 3;
            screen.fontSize = 20;
            screen.fontStyle = FontStyle.Bold;
            screen.richText = false;
            screen.color = new Color(0.5f, 0.25f, 1, 0.75f);
            System.Console.WriteLine("guitext props " + screen.text + " " + F(screen.pixelOffset.x) + " " +
                                     F(screen.pixelOffset.y) + " " + screen.font.name + " " + (int)screen.alignment +
                                     " " + (int)screen.anchor + " " + F(screen.lineSpacing) + " " + F(screen.tabSize) +
                                     " " + screen.fontSize + " " + (int)screen.fontStyle + " " + screen.richText +
                                     " " + C(screen.color));
        }

        // Every property of a text mesh set, then read back.
        static void MeshProperties(TextMesh mesh, Font font)
        {
            mesh.text = "Other";
            mesh.font = font;
            mesh.fontSize = 20;
            mesh.fontStyle = FontStyle.Italic;
            mesh.offsetZ = 0.25f;
            mesh.alignment = TextAlignment.Center;
            mesh.anchor = TextAnchor.LowerRight;
            mesh.characterSize = 0.75f;
            mesh.lineSpacing = 1.25f;
            mesh.tabSize = 2;
            mesh.richText = false;
            mesh.color = new Color(0.2f, 0.4f, 0.6f, 0.8f);
            System.Console.WriteLine("textmesh props " + mesh.text + " " + mesh.font.name + " " + mesh.fontSize + " " +
                                     (int)mesh.fontStyle + " " + F(mesh.offsetZ) + " " + (int)mesh.alignment + " " +
                                     (int)mesh.anchor + " " + F(mesh.characterSize) + " " + F(mesh.lineSpacing) + " " +
                                     F(mesh.tabSize) + " " + mesh.richText + " " + C(mesh.color));
        }

        // The font calls the layout does not make: fonts made by name and from
        // the system's fonts, their names, materials and character tables.
        static Font FontCalls(Font builtin)
        {
            Font blank = new Font("Blank");
            CharacterInfo[] records = new CharacterInfo[2];
            records[0].index = -1;
            records[0].advance = 7;
            records[1].index = 66;
            records[1].size = 12;
            records[1].advance = 9;
            blank.characterInfo = records;
            CharacterInfo[] back = blank.characterInfo;
            System.Console.WriteLine("blank " + blank.name + " " + blank.dynamic + " " + blank.fontSize + " " +
                                     back.Length + " " + back[0].index + " " + back[0].size + " " + F(back[0].advance) +
                                     " " + back[1].index + " " + back[1].size + " " + F(back[1].advance));
            string[] installed = Font.GetOSInstalledFontNames();
            bool dejavu = false;
            foreach (string name in installed)
                dejavu |= name == "DejaVu Sans";
            System.Console.WriteLine("installed " + dejavu);
            Font system = Font.CreateDynamicFontFromOSFont("DejaVu Sans", 20);
            System.Console.WriteLine("system " + system.name + " " + system.dynamic + " " + system.fontSize + " " +
                                     string.Join(",", system.fontNames) + " " +
                                     (system.material != null ? system.material.shader.name : "null"));
            system.fontNames = new string[] {"DejaVu Sans", "Arial"};
            system.material = builtin.material;
            System.Console.WriteLine("system set " + string.Join(",", system.fontNames) + " " + M(system.material) +
                                     " " + system.HasCharacter('A'));
            System.Console.WriteLine("builtin " + string.Join(",", builtin.fontNames) + " " +
                                     builtin.HasCharacter('A') + " " + M(builtin.material));
            return system;
        }

        // The generator's outputs as lists and as arrays, its extents and
        // its best-fit size.
        static void GeneratorOutputs(Font font)
        {
            TextGenerationSettings settings = new TextGenerationSettings();
            settings.font = font;
            settings.color = Color.white;
            settings.fontSize = 16;
            settings.scaleFactor = 1;
            settings.lineSpacing = 1;
            settings.generationExtents = new Vector2(300, 50);
            settings.horizontalOverflow = HorizontalWrapMode.Overflow;
            settings.verticalOverflow = VerticalWrapMode.Overflow;
            TextGenerator generator = new TextGenerator();
            generator.Populate("Two\nlines", settings);
            List<UIVertex> vertices = new List<UIVertex>();
            generator.GetVertices(vertices);
            Rect extents = generator.rectExtents;
            System.Console.WriteLine("outputs " + generator.vertexCount + " " + vertices.Count + " " +
                                     generator.GetVerticesArray().Length + " " + generator.characterCount + " " +
                                     generator.GetCharactersArray().Length + " " + generator.lineCount + " " +
                                     generator.GetLinesArray().Length + " " + F(extents.width) + " " +
                                     F(extents.height) + " " + generator.fontSizeUsedForBestFit);
            generator.Dispose();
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
            Font system = FontCalls(font);
            ScreenProperties(holder, system);
            MeshProperties(mesh, system);
            GeneratorOutputs(font);
            System.Console.WriteLine("Done");
            Application.Quit();
            enabled = false;
        }
    }
}
