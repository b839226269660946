// The game script of the 2D physics check: far from the sample's own objects
// it makes its scene with new game objects. A unit box with a body falls
// from y = 3 onto an edge collider along y = 0 through a thin trigger zone;
// three static unit boxes at x = 2, 4 and 6 on y = 50 meet a ray; a body
// hangs on a hinge whose break force its weight exceeds at once. It prints
// the ray's hits ("all ..." from RaycastAll, "some ..." from a two-element
// RaycastNonAlloc), the texts of the exceptions of bad arguments, every fixed
// step's "fall <step> <y>" of the box, the messages its listeners hear
// ("enter <contacts> <normal x> <normal y> <relative velocity y> <other>",
// "trigger <other>", "broke <joint class> <game object>"), then "Done", and
// quits.
using System;
using System.Globalization;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace Physics2DCheck
{
    public class Listener : MonoBehaviour
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        void OnCollisionEnter2D(Collision2D collision)
        {
            ContactPoint2D[] contacts = collision.contacts;
            Vector2 normal = contacts.Length > 0 ? contacts[0].normal : Vector2.zero;
            Console.WriteLine("enter " + contacts.Length + " " + F(normal.x) + " " + F(normal.y) + " " +
                              F(collision.relativeVelocity.y) + " " + collision.collider.gameObject.name + " " +
                              collision.otherCollider.gameObject.name + " " + (collision.rigidbody == null));
        }

        void OnTriggerEnter2D(Collider2D other) { Console.WriteLine("trigger " + other.gameObject.name); }

        void OnJointBreak2D(Joint2D joint)
        {
            Console.WriteLine("broke " + joint.GetType().Name + " " + joint.gameObject.name);
        }
    }

    public class Physics2DScript : MonoBehaviour
    {
        static readonly CultureInfo Invariant = CultureInfo.InvariantCulture;
        Rigidbody2D box;
        int step;

        static GameObject Make(string name, float x, float y)
        {
            GameObject made = new GameObject(name);
            made.transform.position = new Vector3(x, y, 0);
            return made;
        }

        static string Hits(RaycastHit2D[] hits, int count)
        {
            string text = "";
            for (int i = 0; i < count; ++i)
                text += " " + hits[i].collider.gameObject.name + " " + hits[i].distance.ToString("R", Invariant) + " " +
                        hits[i].fraction.ToString("R", Invariant) + " " + hits[i].point.x.ToString("R", Invariant);
            return count + text;
        }

        void Start()
        {
            Console.WriteLine("fixed " + Time.fixedDeltaTime.ToString("R", Invariant));
            GameObject ground = Make("Ground", 0, 0);
            ground.AddComponent<EdgeCollider2D>().points = new Vector2[] { new Vector2(-5, 0), new Vector2(5, 0) };
            BoxCollider2D zone = Make("Zone", 0, 1.5F).AddComponent<BoxCollider2D>();
            zone.size = new Vector2(3, 0.2F);
            zone.isTrigger = true;
            GameObject falling = Make("Box", 0, 3);
            box = falling.AddComponent<Rigidbody2D>();
            falling.AddComponent<BoxCollider2D>();
            falling.AddComponent<Listener>();

            for (int x = 2; x <= 6; x += 2)
                Make("Row" + x, x, 50).AddComponent<BoxCollider2D>();
            Console.WriteLine("all " + Hits(Physics2D.RaycastAll(new Vector2(0, 50), Vector2.right, 10), 3));
            RaycastHit2D[] two = new RaycastHit2D[2];
            Console.WriteLine("some " + Hits(two, Physics2D.RaycastNonAlloc(new Vector2(0, 50), Vector2.right, two, 10)));
            Console.WriteLine("none " + Physics2D.RaycastAll(new Vector2(0, 50), Vector2.up, 10).Length);

            GameObject hanger = Make("Hanger", 30, 0);
            hanger.AddComponent<Rigidbody2D>();
            hanger.AddComponent<HingeJoint2D>().breakForce = 0.1F;
            hanger.AddComponent<Listener>();

            PolygonCollider2D polygon = Make("Polygon", -30, 0).AddComponent<PolygonCollider2D>();
            Print("distance", Outcome(() => Physics2D.Distance(null, zone), true));
            Print("path", Outcome(() => polygon.GetPath(-1), true));
            Print("own", Outcome(() => box.Distance(falling.GetComponent<BoxCollider2D>()), true));
            Print("contacts", Outcome(() => Physics2D.GetContacts(zone, (ContactPoint2D[])null), true));
        }

        void FixedUpdate()
        {
            if (step > 120)
                return;
            Console.WriteLine("fall " + step + " " + box.position.y.ToString("R", Invariant));
            if (step == 120)
            {
                Console.WriteLine("Done");
                Application.Quit();
            }
            ++step;
        }
    }
}
