// The game script of the 2D queries check: two boxes and two circles made
// from default colliders scaled by their transforms, then, in the first
// fixed step, a fixed list of rays, lines and overlaps. Each hit prints as
// "ray <tag> <collider> <px> <py> <nx> <ny> <distance> <fraction>" (or
// "ray <tag> none"), each overlap as "overlap <tag> <names...>"; then "Done".
using System;
using System.Globalization;
using OrvexEngine;

namespace QueriesCheck
{
    public class QueriesScript : MonoBehaviour
    {
        bool done;

        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static void Make(string name, Vector3 position, Vector3 scale, bool circle, int layer)
        {
            GameObject gameObject = new GameObject(name);
            gameObject.transform.position = position;
            gameObject.transform.localScale = scale;
            gameObject.layer = layer;
            if (circle)
                gameObject.AddComponent<CircleCollider2D>();
            else
                gameObject.AddComponent<BoxCollider2D>();
        }

        void Start()
        {
            Make("BoxA", new Vector3(3.0f, 0.0f, 0.0f), new Vector3(1.0f, 2.0f, 1.0f), false, 8);
            Make("BoxB", new Vector3(6.0f, 1.0f, 2.0f), new Vector3(2.0f, 2.0f, 1.0f), false, 0);
            Make("CircleC", new Vector3(0.0f, 4.0f, 0.0f), new Vector3(2.0f, 2.0f, 1.0f), true, 0);
            Make("CircleD", new Vector3(-4.0f, -1.0f, 1.0f), new Vector3(1.0f, 1.0f, 1.0f), true, 0);
        }

        static void Print(string tag, RaycastHit2D hit)
        {
            if (hit.collider == null)
            {
                Console.WriteLine("ray " + tag + " none");
                return;
            }
            Console.WriteLine("ray " + tag + " " + hit.collider.gameObject.name + " " + F(hit.point.x) + " " +
                              F(hit.point.y) + " " + F(hit.normal.x) + " " + F(hit.normal.y) + " " +
                              F(hit.distance) + " " + F(hit.fraction));
        }

        static void Print(string tag, Collider2D[] found, int count)
        {
            string line = "overlap " + tag;
            for (int i = 0; i < count; ++i)
                line += " " + found[i].gameObject.name;
            Console.WriteLine(line);
        }

        void FixedUpdate()
        {
            if (done)
                return;
            done = true;
            Print("right", Physics2D.Raycast(new Vector2(0.0f, 0.0f), new Vector2(1.0f, 0.0f)));
            Print("up10", Physics2D.Raycast(new Vector2(0.0f, 0.0f), new Vector2(0.0f, 1.0f), 10.0f));
            Print("diagonal", Physics2D.Raycast(new Vector2(-10.0f, -2.0f), new Vector2(3.0f, 0.5f), 20.0f));
            Print("masked", Physics2D.Raycast(new Vector2(0.0f, 0.5f), new Vector2(1.0f, 0.0f), 20.0f, ~(1 << 8)));
            Print("deep", Physics2D.Raycast(new Vector2(0.0f, 0.5f), new Vector2(1.0f, 0.0f), 20.0f, Physics2D.AllLayers,
                                            1.0f, 5.0f));
            Print("miss", Physics2D.Raycast(new Vector2(0.0f, 0.0f), new Vector2(-1.0f, 1.0f)));
            Print("line", Physics2D.Linecast(new Vector2(0.0f, 8.0f), new Vector2(0.0f, 0.0f)));
            RaycastHit2D[] hits = new RaycastHit2D[4];
            int count = Physics2D.RaycastNonAlloc(new Vector2(0.0f, 0.5f), new Vector2(1.0f, 0.0f), hits, 20.0f);
            for (int i = 0; i < count; ++i)
                Print("all" + i, hits[i]);

            Collider2D[] found = new Collider2D[4];
            Collider2D one = Physics2D.OverlapCircle(new Vector2(3.0f, 1.5f), 0.6f);
            Print("circle", new Collider2D[] { one }, one != null ? 1 : 0);
            Print("circles", found, Physics2D.OverlapCircleNonAlloc(new Vector2(4.2f, 0.5f), 1.0f, found));
            one = Physics2D.OverlapPoint(new Vector2(0.3f, 4.2f));
            Print("point", new Collider2D[] { one }, one != null ? 1 : 0);
            Print("points", found, Physics2D.OverlapPointNonAlloc(new Vector2(10.0f, 10.0f), found));
            one = Physics2D.OverlapBox(new Vector2(0.0f, 2.7f), new Vector2(1.0f, 1.0f), 0.0f);
            Print("box", new Collider2D[] { one }, one != null ? 1 : 0);
            one = Physics2D.OverlapBox(new Vector2(0.0f, 2.0f), new Vector2(1.0f, 1.0f), 45.0f);
            Print("turned", new Collider2D[] { one }, one != null ? 1 : 0);
            Console.WriteLine("Done");
        }
    }
}
