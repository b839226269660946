// The game script of the physics check: far from the sample's own objects
// it builds a box 4.5 m ahead of a ray's origin, a row of five boxes and one
// more on the ignore-raycast layer, a body pushed up by a constant force of twice its weight and a
// body launched by a velocity change without gravity. It prints the
// queries' answers ("name: value" lines), then for one second of fixed
// steps the lifted body's "lift <step> <y> <vy>" and the launched body's
// "launch <step> <x>", and a ball dropped 1.5 m onto a floor ("drop <step>
// <y>", "enter <other>" per collision message and what the first one
// carries), then "Done", and quits.
using System;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace PhysicsCheck
{
    // On the dropped ball: what its first collision message carries.
    public class CollisionReporter : MonoBehaviour
    {
        int heard;

        void OnCollisionEnter(Collision collision)
        {
            Console.WriteLine("enter " + collision.gameObject.name);
            if (heard++ > 0)
                return;
            ContactPoint[] contacts = collision.contacts;
            Print("collision", collision.gameObject.name + " " + collision.collider.gameObject.name + " " +
                               (collision.rigidbody == null) + " " + (contacts.Length > 0));
            if (contacts.Length > 0)
                Print("contact", Join(contacts[0].normal.y) + " " + contacts[0].thisCollider.gameObject.name + " " +
                                 contacts[0].otherCollider.gameObject.name + " " +
                                 (collision.relativeVelocity.y > 0));
        }
    }

    public class PhysicsScript : MonoBehaviour
    {
        static readonly Vector3 Origin = new Vector3(0, 100, 0);
        Rigidbody lifted;
        Rigidbody launched;
        Rigidbody dropped;
        int steps;

        static GameObject Make(string name, Vector3 position, params string[] components)
        {
            return MakeOnLayer(name, position, 0, components);
        }

        static GameObject MakeOnLayer(string name, Vector3 position, int layer, params string[] components)
        {
            GameObject made = new GameObject(name);
            made.layer = layer;
            made.transform.position = position;
            foreach (string component in components)
                made.AddComponent(component);
            return made;
        }

        static string Names(Collider[] colliders)
        {
            string[] names = new string[colliders.Length];
            for (int i = 0; i < colliders.Length; ++i)
                names[i] = colliders[i].gameObject.name;
            Array.Sort(names, StringComparer.Ordinal);
            return string.Join(",", names);
        }

        void Start()
        {
            Make("Box", Origin + new Vector3(0, 0, 4.5F), "BoxCollider");
            Collider[] row = new Collider[5];
            for (int i = 1; i <= 5; ++i)
                row[i - 1] = (Collider)Make("Row" + i, Origin + new Vector3(10, 0, 2 * i), "BoxCollider").GetComponent("BoxCollider");
            MakeOnLayer("Hidden", Origin + new Vector3(10, 0, 13), 2, "BoxCollider");

            RaycastHit hit;
            bool found = Physics.Raycast(Origin, new Vector3(0, 0, 2), out hit);
            Print("hit", found + " " + (found ? hit.collider.gameObject.name : "") + " " + Join(hit.distance));
            Print("hit point", Join(hit.point.x, hit.point.y, hit.point.z, hit.normal.z) + " " + hit.triangleIndex);
            Print("miss", Physics.Raycast(Origin, new Vector3(0, 0, 1), out hit, 3.9F) + " " + (hit.collider == null));
            Print("degenerate", Physics.Raycast(Origin, new Vector3(0, 0, 0.000001F)));

            Vector3 rowStart = Origin + new Vector3(10, 0, 0);
            RaycastHit[] all = Physics.RaycastAll(rowStart, Vector3.forward);
            float[] distances = new float[all.Length];
            for (int i = 0; i < all.Length; ++i)
                distances[i] = all[i].distance;
            Array.Sort(distances);
            Print("all", all.Length + " " + Join(distances));
            Print("all layers", Physics.RaycastAll(rowStart, Vector3.forward, 100, Physics.AllLayers).Length);
            RaycastHit[] two = new RaycastHit[2];
            int written = Physics.RaycastNonAlloc(new Ray(rowStart, Vector3.forward), two);
            Print("non alloc", written + " " + (two[0].collider != null) + " " + (two[1].collider != null));
            Print("null array", Outcome(() => Physics.RaycastNonAlloc(new Ray(rowStart, Vector3.forward), null)));

            Print("overlap", Names(Physics.OverlapSphere(Origin + new Vector3(10, 0, 5), 1.6F)));
            Collider[] four = new Collider[4];
            Print("overlap non alloc", Physics.OverlapSphereNonAlloc(Origin + new Vector3(10, 0, 5), 1.6F, four) + " " +
                                       (four[1] != null) + " " + (four[2] == null));
            Print("derived array", Outcome(() => Physics.OverlapSphereNonAlloc(Origin + new Vector3(10, 0, 5), 1.6F,
                                                                              new SphereCollider[4])));
            Print("check", Physics.CheckSphere(Origin + new Vector3(0, 0, 4.5F), 0.1F) + " " +
                           Physics.CheckSphere(Origin + new Vector3(0, 0, 2), 0.1F));
            RaycastHit swept;
            bool sphereHit = Physics.SphereCast(Origin, 0.25F, Vector3.forward, out swept);
            Print("sphere cast", sphereHit + " " + Join(swept.distance));

            Collider boxA = row[0];
            Collider boxB = row[1];
            Vector3 direction;
            float depth;
            bool overlapping = Physics.ComputePenetration(boxA, new Vector3(0, 0, 0.7F), Quaternion.identity, boxB,
                                                          Vector3.zero, Quaternion.identity, out direction, out depth);
            Print("penetration", overlapping + " " + Join(direction.z, depth));
            try
            {
                Physics.ComputePenetration(null, Vector3.zero, Quaternion.identity, boxB, Vector3.zero,
                                           Quaternion.identity, out direction, out depth);
                Print("penetration null", "none");
            }
            catch (ArgumentNullException e)
            {
                Print("penetration null", e.ParamName);
            }

            lifted = (Rigidbody)Make("Lifted", Origin + new Vector3(30, 0, 0), "SphereCollider", "Rigidbody").GetComponent("Rigidbody");
            lifted.mass = 1;
            ConstantForce push = (ConstantForce)lifted.gameObject.AddComponent("ConstantForce");
            push.force = new Vector3(0, 19.62F, 0);
            launched = (Rigidbody)Make("Launched", Origin + new Vector3(60, 0, 0), "SphereCollider", "Rigidbody").GetComponent("Rigidbody");
            launched.useGravity = false;
            launched.AddForce(new Vector3(3, 0, 0), ForceMode.VelocityChange);
            Make("Floor", Origin + new Vector3(80, -2.5F, 0), "BoxCollider");
            GameObject ball = Make("Ball", Origin + new Vector3(80, 0, 0), "SphereCollider", "Rigidbody");
            ball.AddComponent(typeof(CollisionReporter));
            dropped = (Rigidbody)ball.GetComponent("Rigidbody");
            Print("fixed delta", Join(Time.fixedDeltaTime));
        }

        void FixedUpdate()
        {
            if (lifted == null)
                return;
            Vector3 at = lifted.position;
            Console.WriteLine("lift " + steps + " " + at.y.ToString("R") + " " + lifted.velocity.y.ToString("R"));
            Console.WriteLine("launch " + steps + " " + launched.position.x.ToString("R"));
            Console.WriteLine("drop " + steps + " " + dropped.position.y.ToString("R"));
            if (++steps == 51)
            {
                Console.WriteLine("Done");
                Application.Quit();
            }
        }
    }
}
