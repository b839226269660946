// The game script of the collider check: it makes box, sphere and capsule
// colliders and physic materials from script, writes and reads back their
// properties, reads a collider's own material copy, its bounds, the closest
// points on the collider and on its bounds, and calls a collider without a native component.
// It prints one "name: value" line per result, then "Done".
using System;
using System.Runtime.Serialization;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace ColliderCheck
{
    public class ColliderScript : MonoBehaviour
    {
        bool done;

        static string Text(Vector3 v) { return Join(v.x, v.y, v.z); }

        void Update()
        {
            if (done)
                return;
            done = true;
            GameObject crate = new GameObject("Crate");
            crate.transform.position = new Vector3(1, 2, 3);
            BoxCollider box = (BoxCollider)crate.AddComponent("BoxCollider");
            box.size = new Vector3(2, 2, 2);
            box.center = new Vector3(0, 0, 0);
            Print("box", Text(box.size) + " " + Text(box.center) + " " + box.isTrigger + " " + (box.attachedRigidbody == null));
            Print("bounds", Text(box.bounds.center) + " " + Text(box.bounds.extents));
            Print("closest", Text(box.ClosestPointOnBounds(new Vector3(10, 2, 3))) + " " +
                             Text(box.ClosestPoint(new Vector3(1, 2, 9))) + " " + Text(box.ClosestPoint(new Vector3(1.5f, 2, 3))));
            RaycastHit hit;
            bool struck = box.Raycast(new Ray(new Vector3(1, 2, -5), new Vector3(0, 0, 1)), out hit, float.PositiveInfinity);
            Print("raycast", struck + " " + Join(hit.distance) + " " + Text(hit.normal) + " " + ReferenceEquals(hit.collider, box) +
                             " " + box.Raycast(new Ray(new Vector3(1, 2, -5), new Vector3(0, 0, -1)), out hit, 100));
            box.isTrigger = true;
            box.contactOffset = -1;
            Print("trigger", box.isTrigger + " " + Join(box.contactOffset));

            Print("shared before", box.sharedMaterial == null);
            PhysicMaterial own = box.material;
            Print("own material", own.name + " " + ReferenceEquals(own, box.material) + " " + ReferenceEquals(own, box.sharedMaterial));

            GameObject ball = new GameObject("Ball");
            ball.transform.position = new Vector3(0, 30, 0);
            SphereCollider sphere = (SphereCollider)ball.AddComponent("SphereCollider");
            Rigidbody body = (Rigidbody)ball.AddComponent("Rigidbody");
            sphere.radius = 0.25f;
            Print("sphere", Join(sphere.radius) + " " + ReferenceEquals(sphere.attachedRigidbody, body));

            CapsuleCollider capsule = (CapsuleCollider)new GameObject("Pill").AddComponent("CapsuleCollider");
            capsule.height = 3;
            capsule.direction = 2;
            capsule.center = new Vector3(0, 1, 0);
            Print("capsule", Join(capsule.radius, capsule.height) + " " + capsule.direction + " " + Text(capsule.center));

            PhysicMaterial rubber = new PhysicMaterial("Rubber");
            rubber.bounciness = 1.5f;
            rubber.frictionCombine = PhysicMaterialCombine.Minimum;
            rubber.bounceCombine = PhysicMaterialCombine.Multiply;
            rubber.dynamicFriction2 = 5;
            rubber.dynamicFriction = 0.25f;
            Print("rubber", rubber.name + " " + Join(rubber.bounciness, rubber.dynamicFriction, rubber.dynamicFriction2) +
                                " " + rubber.frictionCombine + " " + rubber.bounceCombine);
            sphere.sharedMaterial = rubber;
            Print("assigned", ReferenceEquals(sphere.sharedMaterial, rubber) + " " + ReferenceEquals(sphere.material, rubber));

            BoxCollider none = (BoxCollider)FormatterServices.GetUninitializedObject(typeof(BoxCollider));
            string[] calls = {
                Outcome(() => { var v = none.size; }), Outcome(() => none.isTrigger = true),
                Outcome(() => { var v = none.material; }), Outcome(() => none.ClosestPointOnBounds(Vector3.zero)),
                Outcome(() => none.ClosestPoint(Vector3.zero)),
                Outcome(() => { RaycastHit h; none.Raycast(new Ray(Vector3.zero, Vector3.up), out h, 1); }),
            };
            Print("calls", string.Join(",", calls));
            Console.WriteLine("Done");
        }
    }
}
