// The game script of the sprite check: it makes a texture and sprites from
// rectangles of it, reads their rectangles, pivot, border, bounds, packing
// state, mesh and UV rectangles, overrides the geometry of a sprite that
// allows it (and of one that does not), and sets and reads back everything a
// sprite renderer on a new game object keeps. Refused calls print their
// exception's type and message. It prints one "name: value" line per result,
// then "Done".
using System;
using System.Globalization;
using System.Runtime.Serialization;
using OrvexEngine;
using OrvexEngine.Sprites;
using static CheckScripts.CheckScript;

namespace SpriteCheck
{
    public class SpriteScript : MonoBehaviour
    {
        bool done;

        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }
        static string F(float v) { return v.ToString("0.###", CultureInfo.InvariantCulture); }
        static string V2(Vector2 v) { return F(v.x) + "," + F(v.y); }
        static string V4(Vector4 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z) + "," + F(v.w); }
        static string R(Rect r) { return F(r.x) + "," + F(r.y) + "," + F(r.width) + "," + F(r.height); }
        static string V3(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }

        void Update()
        {
            if (done)
                return;
            done = true;
            Texture2D texture = new Texture2D(64, 64);
            Sprite sprite = Sprite.Create(texture, new Rect(0, 0, 64, 32), new Vector2(0.25f, 0.5f), 32, 0,
                                          SpriteMeshType.FullRect, new Vector4(8, 16, 16, 8));
            Print("rect", R(sprite.rect));
            Print("pixels per unit", F(sprite.pixelsPerUnit));
            Print("pivot", V2(sprite.pivot));
            Print("border", V4(sprite.border));
            Print("bounds centre", V3(sprite.bounds.center));
            Print("bounds extents", V3(sprite.bounds.extents));
            Print("texture", sprite.texture == texture);
            Print("alpha texture", sprite.associatedAlphaSplitTexture == null);
            Print("packed", sprite.packed);
            Print("packing mode", Outcome(() => { SpritePackingMode unused = sprite.packingMode; }, true));
            Print("packing rotation", Outcome(() => { SpritePackingRotation unused = sprite.packingRotation; }, true));
            Print("texture rect", R(sprite.textureRect));
            Print("texture rect offset", V2(sprite.textureRectOffset));
            Print("vertices", sprite.vertices.Length + " " + V2(sprite.vertices[0]));
            Print("uv", sprite.uv.Length + " " + V2(sprite.uv[3]));
            Print("triangles", string.Join(",", Array.ConvertAll(sprite.triangles, t => t.ToString())));
            Print("outer uv", V4(DataUtility.GetOuterUV(sprite)));
            Print("inner uv", V4(DataUtility.GetInnerUV(sprite)));
            Print("padding", V4(DataUtility.GetPadding(sprite)));
            Print("min size", V2(DataUtility.GetMinSize(sprite)));
            Print("utility null", Outcome(() => DataUtility.GetOuterUV(null)));

            // A full-rectangle sprite keeps its mesh.
            sprite.name = "Plain";
            sprite.OverrideGeometry(new Vector2[] { new Vector2(0, 0), new Vector2(8, 0), new Vector2(0, 8) },
                                    new ushort[] { 0, 1, 2 });
            Print("plain vertices", sprite.vertices.Length);
            Sprite tight = Sprite.Create(texture, new Rect(0, 0, 16, 16), new Vector2(0, 0), 16, 0,
                                         SpriteMeshType.Tight, new Vector4());
            tight.OverrideGeometry(new Vector2[] { new Vector2(0, 0), new Vector2(16, 0), new Vector2(0, 16) },
                                   new ushort[] { 0, 1, 2 });
            Print("override", tight.vertices.Length + " " + V2(tight.vertices[1]));
            tight.OverrideGeometry(new Vector2[] { new Vector2(0, 0) }, new ushort[] { 0, 1, 2 });
            Print("override kept", tight.vertices.Length);

            Vector4 none4 = new Vector4();
            Print("create outside", Outcome(() => Sprite.Create(texture, new Rect(32, 0, 40, 8), new Vector2(0, 0), 10,
                                                                0, SpriteMeshType.FullRect, none4), true));
            Print("create scale", Outcome(() => Sprite.Create(texture, new Rect(0, 0, 8, 8), new Vector2(0, 0), 0, 0,
                                                              SpriteMeshType.FullRect, none4), true));
            Print("create without texture", Sprite.Create(null, new Rect(0, 0, 8, 8), new Vector2(0, 0), 1, 0,
                                                          SpriteMeshType.FullRect, new Vector4()) == null);

            GameObject holder = new GameObject("SpriteHolder");
            SpriteRenderer renderer = (SpriteRenderer)holder.AddComponent("SpriteRenderer");
            renderer.sprite = sprite;
            renderer.color = new Color(1, 0.5f, 0.25f, 1);
            renderer.flipX = true;
            renderer.flipY = false;
            renderer.drawMode = SpriteDrawMode.Tiled;
            renderer.size = new Vector2(3, 2);
            renderer.adaptiveModeThreshold = 0.75f;
            renderer.tileMode = SpriteTileMode.Adaptive;
            Print("renderer sprite", renderer.sprite == sprite);
            Color color = renderer.color;
            Print("renderer color", F(color.r) + "," + F(color.g) + "," + F(color.b) + "," + F(color.a));
            Print("renderer flips", renderer.flipX + "," + renderer.flipY);
            Print("renderer draw mode", renderer.drawMode);
            Print("renderer size", V2(renderer.size));
            Print("renderer threshold", F(renderer.adaptiveModeThreshold));
            Print("renderer tile mode", renderer.tileMode);
            Bounds spriteBounds = renderer.GetSpriteBounds();
            Print("renderer bounds", V3(spriteBounds.center) + " " + V3(spriteBounds.extents));
            Print("renderer tiling", renderer.shouldSupportTiling);
            renderer.sprite = null;
            Print("renderer cleared", renderer.sprite == null);

            Sprite none = (Sprite)FormatterServices.GetUninitializedObject(typeof(Sprite));
            SpriteRenderer noRenderer =
                (SpriteRenderer)FormatterServices.GetUninitializedObject(typeof(SpriteRenderer));
            string[] calls = {
                Outcome(() => { Rect unused = none.rect; }),
                Outcome(() => { Vector2[] unused = none.vertices; }),
                Outcome(() => { ushort[] unused = none.triangles; }),
                Outcome(() => { bool unused = none.packed; }),
                Outcome(() => { Sprite unused = noRenderer.sprite; }),
                Outcome(() => noRenderer.size = new Vector2(1, 1)),
                Outcome(() => { SpriteDrawMode unused = noRenderer.drawMode; }),
                Outcome(() => { bool unused = noRenderer.shouldSupportTiling; }),
            };
            Print("calls", string.Join(";", calls));
            Console.WriteLine("Done");
        }
    }
}
