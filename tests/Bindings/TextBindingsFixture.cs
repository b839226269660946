// Script-side probe of the text bindings suite: a handler of
// Font.textureRebuilt that logs the font it is given, and drivers of the
// font, text mesh, screen text and text generator calls that log what each
// answers (or the exception it raised).
using System;
using System.Collections.Generic;
using OrvexEngine;

namespace OrvexTextFixture
{
    public static class TextProbe
    {
        static void Heard(Font font)
        {
            Debug.Log("rebuilt heard " + (font == null ? "null" : font.name));
        }

        public static void Listen()
        {
            Font.textureRebuilt += Heard;
        }

        public static void StopListening()
        {
            Font.textureRebuilt -= Heard;
        }
    
        static void Try(string what, Action call)
        {
            try
            {
                call();
                Debug.Log(what + " heard no exception");
            }
            catch (Exception e)
            {
                Debug.Log(what + " heard " + e.GetType().Name + " [" + e.Message + "]");
            }
        }

        // Calls on wrappers without their native objects.
        public static void DriveGone(Font font, TextMesh mesh, GUIText text)
        {
            Try("font", () => { int size = font.fontSize; });
            Try("mesh", () => { string t = mesh.text; });
            Try("guitext", () => { text.text = "x"; });
            TextGenerator disposed = new TextGenerator();
            disposed.Dispose();
            disposed.Dispose();
            Try("generator", () => { int count = disposed.vertexCount; });
            TextGenerationSettings settings = new TextGenerationSettings();
            Try("populate without font", () => disposed.Populate("a", settings));
            TextGenerator live = new TextGenerator();
            Try("null list", () => live.GetVertices(null));
            live.Dispose();
        }

        public static void DriveGenerator(Font font)
        {
            TextGenerator generator = new TextGenerator();
            TextGenerationSettings settings = new TextGenerationSettings();
            settings.font = font;
            settings.color = Color.white;
            settings.scaleFactor = 1;
            settings.lineSpacing = 1;
            settings.generationExtents = new Vector2(200, 50);
            settings.pivot = new Vector2(0, 1);
            bool populated = generator.Populate("ab c", settings);
            List<UIVertex> vertices = new List<UIVertex>(new UIVertex[40]);
            vertices.Clear();
            generator.GetVertices(vertices);
            List<UICharInfo> characters = new List<UICharInfo>();
            generator.GetCharacters(characters);
            List<UILineInfo> lines = new List<UILineInfo>();
            generator.GetLines(lines);
            Debug.Log("generator heard " + populated + " " + generator.vertexCount + " " + vertices.Count + " " +
                      vertices.Capacity + " " + generator.characterCount + " " + characters.Count + " " +
                      generator.lineCount + " " + lines.Count + " " + generator.GetVerticesArray().Length + " " +
                      generator.GetCharactersArray().Length + " " + generator.GetLinesArray().Length + " " +
                      generator.rectExtents.width + " " + generator.fontSizeUsedForBestFit);
            // A failed population: no counts, but the arrays still copy.
            settings.font = null;
            Try("populate null font", () => generator.Populate("ab c", settings));
            generator.GetVertices(vertices);
            Debug.Log("failed heard " + generator.vertexCount + " " + vertices.Count);
            generator.Dispose();
        }

        public static void DriveFont(Font font)
        {
            CharacterInfo untouched = new CharacterInfo();
            untouched.index = 77;
            bool found = font.GetCharacterInfo('\u4e2d', out untouched, 16);
            font.RequestCharactersInTexture("Ab", 16);
            CharacterInfo a;
            bool hasA = font.GetCharacterInfo('A', out a, 16);
            Debug.Log("font heard " + found + " " + untouched.index + " " + hasA + " " + a.index + " " + a.size + " " +
                      (a.advance > 0) + " " + font.dynamic + " " + font.fontSize + " " + font.HasCharacter('\u001f') +
                      " " + font.HasCharacter(' ') + " " + string.Join(",", font.fontNames));
        }

        public static void DriveCharacterTable(Font font)
        {
            CharacterInfo first = new CharacterInfo();
            first.index = -1;
            first.size = 0;
            first.advance = 7;
            CharacterInfo second = new CharacterInfo();
            second.index = 40;
            second.size = 12;
            second.flipped = true;
            font.characterInfo = new CharacterInfo[] {first, second};
            CharacterInfo[] back = font.characterInfo;
            Debug.Log("table heard " + back.Length + " " + back[0].index + " " + back[0].size + " " + back[0].advance +
                      " " + back[1].index + " " + back[1].size + " " + back[1].flipped);
        }

        public static void DriveMesh(TextMesh mesh, GUIText text)
        {
            mesh.text = "hello";
            mesh.color = new Color(1, 0.5f, 0, 1);
            mesh.anchor = TextAnchor.MiddleCenter;
            mesh.characterSize = 0.5f;
            text.text = "screen";
            text.pixelOffset = new Vector2(3, 4);
            text.alignment = TextAlignment.Right;
            text.fontStyle = FontStyle.Bold;
            Debug.Log("mesh heard " + mesh.text + " " + mesh.color.g + " " + mesh.anchor + " " + mesh.characterSize +
                      " " + text.text + " " + text.pixelOffset.y + " " + text.alignment + " " + text.fontStyle + " " +
                      (text.font != null) + " " + (mesh.font != null));
        }
    }
}
