// Scripts of the 2D physics bindings suite: each probe builds its game
// objects, runs one table of calls (null, destroyed and live objects; null,
// empty, short and long arrays; bad indices and sizes) and answers one
// outcome per call ("ok", "null", a value, an array's length in brackets, or
// "Type: message"), joined by "|". Calls with a null self go through
// reflection, so that the native side, not the managed wrapper, meets them.
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.InteropServices;
using OrvexEngine;

namespace OrvexPhysics2DFixture
{
    // A bool whose byte is 2.
    [StructLayout(LayoutKind.Explicit)]
    struct OddBool
    {
        [FieldOffset(0)] public byte raw;
        [FieldOffset(0)] public bool value;
    }

    public static class Probe
    {
        static string Outcome(Func<object> call)
        {
            try
            {
                object result = call();
                if (result == null)
                    return "null";
                Array array = result as Array;
                return array != null ? "[" + array.Length + "]" : result.ToString();
            }
            catch (TargetInvocationException wrapped)
            {
                return wrapped.InnerException.GetType().Name + ": " + wrapped.InnerException.Message;
            }
            catch (ArgumentNullException exception)
            {
                return "ArgumentNullException: " + exception.ParamName;
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + ": " + exception.Message;
            }
        }

        static string Run(params Func<object>[] calls)
        {
            List<string> outcomes = new List<string>();
            foreach (Func<object> call in calls)
                outcomes.Add(Outcome(call));
            return string.Join("|", outcomes.ToArray());
        }

        static object Static(Type type, string name, params object[] arguments)
        {
            const BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Static;
            return type.GetMethod(name, flags).Invoke(null, arguments);
        }

        static object Instance(object target, string name, params object[] arguments)
        {
            const BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Instance;
            return target.GetType().GetMethod(name, flags).Invoke(target, arguments);
        }

        static T Made<T>(string name, float x, float y) where T : Component
        {
            GameObject made = new GameObject(name);
            made.transform.position = new Vector3(x, y, 0);
            return made.AddComponent<T>();
        }

        static string Names(Collider2D[] colliders, int count)
        {
            string[] names = new string[count];
            for (int i = 0; i < count; ++i)
                names[i] = colliders[i] != null ? colliders[i].gameObject.name : "-";
            Array.Sort(names, StringComparer.Ordinal);
            return string.Join(",", names);
        }

        static string HitNames(RaycastHit2D[] hits, int count)
        {
            string[] names = new string[count];
            for (int i = 0; i < count; ++i)
                names[i] = hits[i].collider != null ? hits[i].collider.gameObject.name : "-";
            return string.Join(",", names);
        }

        // The argument checks in their order, against null, destroyed and
        // live objects.
        public static string Arguments()
        {
            BoxCollider2D box = Made<BoxCollider2D>("Box", 0, 0);
            Rigidbody2D body = box.gameObject.AddComponent<Rigidbody2D>();
            CircleCollider2D circle = Made<CircleCollider2D>("Circle", 5, 0);
            BoxCollider2D goneBox = Made<BoxCollider2D>("GoneBox", 0, 9);
            Rigidbody2D goneBody = goneBox.gameObject.AddComponent<Rigidbody2D>();
            PolygonCollider2D gonePolygon = Made<PolygonCollider2D>("GonePolygon", 0, -9);
            PolygonCollider2D polygon = Made<PolygonCollider2D>("Polygon", 9, 9);
            CompositeCollider2D composite = Made<CompositeCollider2D>("Composite", -9, -9);
            Objects.Destroy(goneBox.gameObject);
            Objects.Destroy(gonePolygon.gameObject);
            QueryFilter2D filter = QueryFilter2D.NoFilter();
            ContactPoint2D[] noContacts = null;
            return Run(() => Physics2D.GetContacts((Collider2D)null, noContacts),
                       () => Physics2D.GetContacts((Rigidbody2D)null, noContacts),
                       () => Physics2D.GetContacts(box, noContacts),
                       () => Physics2D.GetContacts(goneBox, new ContactPoint2D[0]),
                       () => Physics2D.GetContacts(box, new ContactPoint2D[4]),
                       () => Physics2D.GetContacts(box, (Collider2D[])null),
                       () => Physics2D.GetContacts((Rigidbody2D)null, new Collider2D[2]),
                       () => Physics2D.Distance(null, null),
                       () => Physics2D.Distance(goneBox, null),
                       () => Physics2D.Distance(box, goneBox),
                       () => Physics2D.OverlapCollider(null, filter, null),
                       () => Physics2D.OverlapCollider(box, filter, null),
                       () => Physics2D.OverlapCollider(goneBox, filter, new Collider2D[0]),
                       () => Physics2D.OverlapCollider(goneBox, filter, new Collider2D[1]),
                       () => goneBody.mass,
                       () => goneBody.GetAttachedColliders(null),
                       () => goneBody.GetAttachedColliders(new Collider2D[0]),
                       () => goneBody.GetAttachedColliders(new Collider2D[1]),
                       () => body.GetAttachedColliders(new Collider2D[3]),
                       () => body.Distance(null),
                       () => body.Distance(goneBox),
                       () => body.Distance(box),
                       () => goneBody.Distance(box),
                       () => polygon.GetPath(-1),
                       () => polygon.GetPath(polygon.pathCount),
                       () => polygon.GetPath(0),
                       () => { gonePolygon.SetPath(-1, null); return "ok"; },
                       () => { gonePolygon.SetPath(0, null); return "ok"; },
                       () => { polygon.pathCount = -1; return polygon.pathCount; },
                       () => composite.GetPathPointCount(-1),
                       () => composite.GetPathPointCount(composite.pathCount),
                       () => composite.GetPath(7, new Vector2[4]),
                       () => body.Cast(Vector2.right, null),
                       () => body.Cast(Vector2.right, new RaycastHit2D[0]),
                       () => Static(typeof(Rigidbody2D), "INTERNAL_CALL_AddForce", null, Vector2.one, ForceMode2D.Force),
                       () => circle.IsTouching(circle));
        }

        // The calls that log instead of raising.
        public static string Logs()
        {
            EdgeCollider2D edge = Made<EdgeCollider2D>("Edge", 0, 20);
            PolygonCollider2D polygon = Made<PolygonCollider2D>("Shape", 5, 20);
            int points = polygon.GetTotalPointCount();
            return Run(() => { edge.points = new Vector2[1]; return edge.pointCount; },
                       () => { edge.points = null; return edge.pointCount; },
                       () => { edge.points = new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(2, 1) }; return edge.edgeCount; },
                       () => { polygon.CreatePrimitive(2); return polygon.GetTotalPointCount() == points; },
                       () => { polygon.CreatePrimitive(5, new Vector2(0, 1), Vector2.zero); return polygon.GetTotalPointCount() == points; },
                       () => Static(typeof(PolygonCollider2D), "INTERNAL_CALL_CreatePrimitive", null, 1, Vector2.one, Vector2.zero),
                       () => { polygon.CreatePrimitive(6); return polygon.GetTotalPointCount(); });
        }

        // Results of the queries over three unit boxes at x = 2, 4 and 6.
        public static string Results()
        {
            Collider2D[] boxes = { Made<BoxCollider2D>("B2", 2, 0), Made<BoxCollider2D>("B4", 4, 0),
                                   Made<BoxCollider2D>("B6", 6, 0) };
            RaycastHit2D[] two = new RaycastHit2D[2];
            RaycastHit2D[] five = Physics2D.RaycastAll(new Vector2(7, 0), Vector2.left, 10);
            Array.Resize(ref five, 5);
            Collider2D[] found = new Collider2D[5];
            found[4] = boxes[0];
            Collider2D[] swapped = new Collider2D[5];
            OddBool odd = new OddBool();
            odd.raw = 2;
            return Run(() => Physics2D.RaycastAll(Vector2.zero, Vector2.up, 10),
                       () => HitNames(Physics2D.RaycastAll(Vector2.zero, Vector2.right, 10), 3),
                       () => Physics2D.RaycastNonAlloc(Vector2.zero, Vector2.right, two, 10) + " " + HitNames(two, 2),
                       () => Physics2D.RaycastNonAlloc(Vector2.zero, Vector2.right, five, 4.2F) + " " + HitNames(five, 5),
                       () => Physics2D.RaycastNonAlloc(Vector2.zero, Vector2.right, null, 10),
                       () => Physics2D.Raycast(Vector2.zero, Vector2.up, 10).collider == null,
                       () => Physics2D.Raycast(Vector2.zero, Vector2.right, 10).distance,
                       () => Physics2D.OverlapBoxNonAlloc(new Vector2(4, 0), new Vector2(5, 1), 0, found) + " " + Names(found, 5),
                       () => Names(Physics2D.OverlapAreaAll(new Vector2(1, -1), new Vector2(4.6F, 1)), 2),
                       () => Physics2D.OverlapAreaNonAlloc(new Vector2(4.6F, 1), new Vector2(1, -1), swapped) + " " + Names(swapped, 2),
                       () => Physics2D.OverlapAreaNonAlloc(new Vector2(1, 1), new Vector2(4.6F, -1), swapped) + " " + Names(swapped, 2),
                       () => Physics2D.OverlapPointAll(new Vector2(20, 20)),
                       () => Physics2D.CircleCastAll(new Vector2(2, 3), 0.5F, Vector2.down, 10).Length,
                       () => { Physics2D.queriesHitTriggers = odd.value; return Physics2D.queriesHitTriggers; },
                       () => { Physics2D.queriesHitTriggers = false; return Physics2D.queriesHitTriggers; },
                       () => { Physics2D.queriesHitTriggers = true; return Physics2D.velocityIterations; });
        }

        // The body distance search and the joints' stored references.
        public static string BodiesAndJoints()
        {
            Rigidbody2D bare = Made<Rigidbody2D>("Bare", 0, 30);
            Rigidbody2D holder = Made<Rigidbody2D>("Holder", 0, 35);
            holder.gameObject.AddComponent<BoxCollider2D>();
            CircleCollider2D target = Made<CircleCollider2D>("Target", 4, 35);
            CircleCollider2D hidden = Made<CircleCollider2D>("Hidden", 4, 40);
            hidden.enabled = false;
            RelativeJoint2D joint = Made<RelativeJoint2D>("Joint", 10, 30);
            Rigidbody2D connected = Made<Rigidbody2D>("Connected", 12, 30);
            Rigidbody2D gone = Made<Rigidbody2D>("GoneBody", 14, 30);
            Objects.Destroy(gone.gameObject);
            HingeJoint2D goneHinge = Made<HingeJoint2D>("GoneHinge", 16, 30);
            Objects.Destroy(goneHinge);
            holder.constraints = RigidbodyConstraints2D.FreezePositionX | RigidbodyConstraints2D.FreezeRotation;
            return Run(() => { ColliderDistance2D d = bare.Distance(target); return d.isValid + " " + d.distance; },
                       () => { ColliderDistance2D d = holder.Distance(hidden); return d.isValid + " " + d.distance.ToString("R"); },
                       () => { ColliderDistance2D d = holder.Distance(target); return d.isValid + " " + d.distance.ToString("F3"); },
                       () => holder.freezeRotation + " " + holder.fixedAngle,
                       () => { holder.constraints = RigidbodyConstraints2D.FreezePosition; return holder.freezeRotation; },
                       () => { joint.connectedBody = gone; return joint.connectedBody; },
                       () => { joint.connectedBody = connected; return joint.connectedBody.gameObject.name; },
                       () => { Objects.Destroy(connected.gameObject); return joint.connectedBody; },
                       () => { joint.angularOffset = 90; return joint.angularOffset.ToString("F3"); },
                       () => { goneHinge.anchor = Vector2.one; return "set"; },
                       () => { goneHinge.connectedAnchor = Vector2.one; return "set"; },
                       () => { goneHinge.autoConfigureConnectedAnchor = false; return "set"; });
        }

        // Every call that takes an array, each with a null, an empty, a
        // one-element and a ten-element array: "<null> <empty> <short> <long>".
        static string Sizes<T>(Func<T[], object> call)
        {
            return Outcome(() => call(null)) + " " + Outcome(() => call(new T[0])) + " " +
                   Outcome(() => call(new T[1])) + " " + Outcome(() => call(new T[10]));
        }

        static Rigidbody2D crate;
        static Collider2D crateBox;
        static CompositeCollider2D merged;

        // A crate resting on a floor under a lid, three boxes in a row at
        // y = 5 and a composite of one box; the suite steps the world before
        // the table runs, so that the crate touches the floor.
        public static void ArrayScene()
        {
            BoxCollider2D floor = Made<BoxCollider2D>("Floor", 0, -1);
            floor.size = new Vector2(20, 1);
            crateBox = Made<BoxCollider2D>("Crate", 0, 0);
            crate = crateBox.gameObject.AddComponent<Rigidbody2D>();
            Made<BoxCollider2D>("Lid", 0, 3);
            for (int x = 2; x <= 6; x += 2)
                Made<BoxCollider2D>("R" + x, x, 5);
            Rigidbody2D holder = Made<Rigidbody2D>("Merged", 20, 20);
            holder.bodyType = RigidbodyType2D.Static;
            merged = holder.gameObject.AddComponent<CompositeCollider2D>();
            holder.gameObject.AddComponent<BoxCollider2D>().usedByComposite = true;
        }

        public static string Arrays()
        {
            Vector2 o = new Vector2(0, 5);
            Vector2 right = Vector2.right;
            Vector2 half = new Vector2(0.5F, 0.5F);
            Ray ray = new Ray(new Vector3(2, 5, -10), new Vector3(0, 0, 1));
            QueryFilter2D all = QueryFilter2D.NoFilter();
            EdgeCollider2D edge = Made<EdgeCollider2D>("Edge", -20, 20);
            PolygonCollider2D polygon = Made<PolygonCollider2D>("Polygon", -20, -20);
            return Run(() => Sizes<RaycastHit2D>(a => Physics2D.LinecastNonAlloc(o, new Vector2(10, 5), a)),
                       () => Sizes<RaycastHit2D>(a => Physics2D.RaycastNonAlloc(o, right, a, 10)),
                       () => Sizes<RaycastHit2D>(a => Physics2D.CircleCastNonAlloc(o, 0.25F, right, a, 10)),
                       () => Sizes<RaycastHit2D>(a => Physics2D.BoxCastNonAlloc(o, half, 0, right, a, 10)),
                       () => Sizes<RaycastHit2D>(a => Physics2D.CapsuleCastNonAlloc(o, half, CapsuleDirection2D.Vertical, 0, right, a, 10)),
                       () => Sizes<RaycastHit2D>(a => Physics2D.GetRayIntersectionNonAlloc(ray, a, 20)),
                       () => Sizes<Collider2D>(a => Physics2D.OverlapPointNonAlloc(new Vector2(2, 5), a)),
                       () => Sizes<Collider2D>(a => Physics2D.OverlapCircleNonAlloc(new Vector2(4, 5), 2.2F, a)),
                       () => Sizes<Collider2D>(a => Physics2D.OverlapBoxNonAlloc(new Vector2(4, 5), new Vector2(5, 1), 0, a)),
                       () => Sizes<Collider2D>(a => Physics2D.OverlapAreaNonAlloc(new Vector2(1.4F, 4.6F), new Vector2(6.6F, 5.4F), a)),
                       () => Sizes<Collider2D>(a => Physics2D.OverlapCapsuleNonAlloc(new Vector2(4, 5), new Vector2(5, 1), CapsuleDirection2D.Horizontal, 0, a)),
                       () => Sizes<ContactPoint2D>(a => Physics2D.GetContacts(crateBox, a)),
                       () => Sizes<ContactPoint2D>(a => Physics2D.GetContacts(crate, a)),
                       () => Sizes<Collider2D>(a => Physics2D.GetContacts(crateBox, a)),
                       () => Sizes<Collider2D>(a => Physics2D.GetContacts(crate, a)),
                       () => Sizes<Collider2D>(a => Physics2D.OverlapCollider(crateBox, all, a)),
                       () => Sizes<Collider2D>(a => crate.GetAttachedColliders(a)),
                       () => Sizes<Collider2D>(a => crate.OverlapCollider(all, a)),
                       () => Sizes<RaycastHit2D>(a => crate.Cast(Vector2.up, a, 10)),
                       () => Sizes<RaycastHit2D>(a => crate.Cast(Vector2.up, all, a, 10)),
                       () => Sizes<RaycastHit2D>(a => crateBox.Raycast(Vector2.up, a, 10)),
                       () => Sizes<RaycastHit2D>(a => crateBox.Cast(Vector2.up, a, 10)),
                       () => Sizes<Vector2>(a => { edge.points = a; return edge.pointCount; }),
                       () => Sizes<Vector2>(a => { polygon.points = a; return polygon.GetTotalPointCount(); }),
                       () => Sizes<Vector2>(a => { polygon.SetPath(0, a); return polygon.GetTotalPointCount(); }),
                       () => Sizes<Vector2>(a => Instance(merged, "Internal_GetPath", 0, a)));
        }

        // The touching, point and layer rules over the array scene after
        // its steps: the crate rests on the floor.
        public static string Touching()
        {
            Collider2D floor = Physics2D.OverlapPoint(new Vector2(5, -1));
            QueryFilter2D all = QueryFilter2D.NoFilter();
            Vector2 at = crate.position;
            return Run(() => floor.gameObject.name,
                       () => crateBox.IsTouching(floor) + " " + crateBox.IsTouching(floor, all) + " " + crateBox.IsTouching(all),
                       () => crate.IsTouching(floor) + " " + crate.IsTouching(all) + " " + crate.IsTouchingLayers(1) + " " + crate.IsTouchingLayers(2),
                       () => Physics2D.IsTouching(crateBox, floor) + " " + Physics2D.IsTouchingLayers(crateBox, 1) + " " + Physics2D.IsTouching(crateBox, null),
                       () => crateBox.OverlapPoint(at) + " " + crate.OverlapPoint(at + new Vector2(0.6F, 0)),
                       () => { Bounds b = crateBox.bounds; return Math.Abs(b.center.x - at.x).ToString("F3") + " " + Math.Abs(b.center.y - at.y).ToString("F3") + " " + b.extents.x.ToString("F3") + " " + b.extents.y.ToString("F3") + " " + b.extents.z; },
                       () =>
                       {
                           // The crate settles a little turned: (1, 0) turned by its rotation.
                           float turn = crate.rotation * Mathf.Deg2Rad;
                           Vector2 expected = at + new Vector2(Mathf.Cos(turn), Mathf.Sin(turn));
                           return (crate.GetRelativePoint(new Vector2(1, 0)) - expected).magnitude < 1e-5F;
                       },
                       () => (crate.worldCenterOfMass - at).magnitude < 1e-4F,
                       () => crate.attachedColliderCount + " " + crateBox.shapeCount + " " + (crateBox.attachedRigidbody == crate),
                       () => { Physics2D.IgnoreCollision(crateBox, floor); return Physics2D.GetIgnoreCollision(floor, crateBox); },
                       () => { Physics2D.IgnoreLayerCollision(8, 9); return Physics2D.GetIgnoreLayerCollision(9, 8) + " " + ((Physics2D.GetLayerCollisionMask(8) >> 9) & 1); },
                       () => Static(typeof(Physics2D), "GetColliderFromInstanceID", crate.GetInstanceID()),
                       () => Static(typeof(Physics2D), "GetRigidbodyFromInstanceID", crateBox.GetInstanceID()),
                       () => ((Collider2D)Static(typeof(Physics2D), "GetColliderFromInstanceID", crateBox.GetInstanceID())).gameObject.name);
        }

        // What scripts read of a converted collision.
        public static string Describe(Collision2D collision)
        {
            ContactPoint2D[] contacts = collision.contacts;
            string text = collision.collider.gameObject.name + " " + collision.otherCollider.gameObject.name + " " +
                          (collision.rigidbody == null) + " " + contacts.Length + " " + collision.enabled + " " +
                          collision.relativeVelocity.x + " " + collision.relativeVelocity.y;
            foreach (ContactPoint2D contact in contacts)
                text += " (" + contact.normal.x + "," + contact.normal.y + "," + contact.separation + "," +
                        contact.normalImpulse + "," + contact.collider.gameObject.name + ")";
            return text;
        }
    }

    static class Objects
    {
        public static void Destroy(OrvexEngine.Object target) { OrvexEngine.Object.DestroyImmediate(target); }
    }
}
