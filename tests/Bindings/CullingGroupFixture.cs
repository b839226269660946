// Drives a culling group from a script for the culling group suite: makes a
// group on a camera with three spheres and distances, notes every event the
// engine's SendEvents hands on as "index:previous>current", and answers the
// bindings' refusals as "Type: message".
using System;
using OrvexEngine;

namespace OrvexBehaviourFixture
{
    public static class CullingGroupProbe
    {
        static CullingGroup group;
        static BoundingSphere[] spheres;

        static string Outcome(Func<object> call)
        {
            try
            {
                return "" + call();
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + ": " + exception.Message;
            }
        }

        public static void Create(Camera camera)
        {
            group = new CullingGroup();
            group.targetCamera = camera;
            spheres = new BoundingSphere[] {
                new BoundingSphere(new Vector3(0, 0, 5), 1),
                new BoundingSphere(new Vector3(0, 0, -50), 1),
                new BoundingSphere(new Vector3(0, 0, 30), 1),
            };
            group.SetBoundingSpheres(spheres);
            group.SetBoundingDistances(new float[] { 10, 20, float.PositiveInfinity });
            group.SetDistanceReferencePoint(Vector3.zero);
            group.onStateChanged = e => Journal.Add(e.index + ":" + (e.wasVisible ? "v" : "-") + e.previousDistance +
                                                    ">" + (e.isVisible ? "v" : "-") + e.currentDistance);
        }

        public static void Move(int index, float z) { spheres[index].position = new Vector3(0, 0, z); }

        public static string Calls()
        {
            int[] all = new int[3];
            int[] two = new int[2];
            return string.Join(",", new string[] {
                Outcome(() => group.targetCamera != null),
                Outcome(() => group.QueryIndices(false, 0, 3, all, 0)),
                Outcome(() => group.QueryIndices(false, 0, 3, two, 0) + "@" + two[1]),
                Outcome(() => group.QueryIndices(true, 2, 0, null, 0)),
                Outcome(() => group.IsVisible(0)),
                Outcome(() => group.GetDistance(2)),
                Outcome(() => group.IsVisible(3)),
                Outcome(() => group.GetDistance(-1)),
                Outcome(() => group.QueryIndices(true, 0, 0, all, -1)),
            });
        }

        public static string Dispose()
        {
            group.Dispose();
            string after = Outcome(() => group.enabled);
            group.Dispose();
            return after;
        }
    }
}
