// Script-side probe of the particle bindings suite: drivers of the
// collision event and trigger particle calls that log what each answers
// (or the exception it raised), one "probe ..." line per call.
using System;
using System.Collections.Generic;
using OrvexEngine;

namespace OrvexBindingsFixture
{
    public static class ParticleProbe
    {
        static void Log(string text) { Debug.Log("probe " + text); }

        static string Outcome(Action call)
        {
            try
            {
                call();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }

        static string Colliders(List<ParticleCollisionEvent> events, int count)
        {
            string text = "";
            for (int i = 0; i < count; ++i)
            {
                Component collider = events[i].colliderComponent;
                text += " " + (collider != null ? collider.gameObject.name : "null") + "@" + events[i].intersection.x;
            }
            return text;
        }

        public static void CollisionEvents(ParticleSystem ps, GameObject hit, GameObject missed)
        {
            List<ParticleCollisionEvent> events = new List<ParticleCollisionEvent>();
            Log("collision size " + ps.GetSafeCollisionEventSize());
            Log("collision missed " + ps.GetCollisionEvents(missed, events) + " " + events.Count);
            int count = ps.GetCollisionEvents(hit, events);
            Log("collision hit " + count + " " + events.Count + Colliders(events, count));
            ParticleCollisionEvent[] one = new ParticleCollisionEvent[1];
            Log("collision array " + ps.GetCollisionEvents(hit, one) + " " + one[0].intersection.x);
            Log("collision null list " + Outcome(() => ps.GetCollisionEvents(hit, (List<ParticleCollisionEvent>)null)));
            Log("collision null array " + Outcome(() => ps.GetCollisionEvents(hit, (ParticleCollisionEvent[])null)));
        }

        public static void PutMeshInSecondSlot(ParticleSystemRenderer renderer)
        {
            Mesh mesh = new Mesh();
            mesh.name = "second";
            renderer.SetMeshes(new Mesh[] {null, mesh});
        }

        public static void ReadMeshes(ParticleSystemRenderer renderer)
        {
            object[] meshes = new Mesh[4];
            int count = renderer.GetMeshes((Mesh[])meshes);
            string text = renderer.meshCount + " " + count;
            foreach (object mesh in meshes)
                text += " " + (mesh == null ? "null" : mesh is Mesh ? ((Mesh)mesh).name : "other");
            Log("meshes " + text + " " + (renderer.mesh == null ? "null" : "mesh"));
            foreach (object mesh in meshes)
                if (mesh is Mesh)
                    OrvexEngine.Object.DestroyImmediate((Mesh)mesh);
        }

        public static void SetRenderMode(ParticleSystemRenderer renderer)
        {
            renderer.renderMode = (ParticleSystemRenderMode)(65536 + (int)ParticleSystemRenderMode.Mesh);
        }

        public static void TriggerParticles(ParticleSystem ps)
        {
            List<ParticleSystem.Particle> inside = new List<ParticleSystem.Particle>();
            Log("trigger sizes " + ps.GetSafeTriggerParticlesSize(ParticleSystemTriggerEventType.Inside) + " " +
                ps.GetSafeTriggerParticlesSize(ParticleSystemTriggerEventType.Exit) + " " +
                ps.GetSafeTriggerParticlesSize((ParticleSystemTriggerEventType)4));
            int count = ps.GetTriggerParticles(ParticleSystemTriggerEventType.Inside, inside);
            Log("trigger read " + count + " " + inside.Count + " " + inside[2].position.x);
            for (int i = 0; i < inside.Count; ++i)
            {
                ParticleSystem.Particle p = inside[i];
                p.position = new Vector3(100f + i, 0f, 0f);
                inside[i] = p;
            }
            ps.SetTriggerParticles(ParticleSystemTriggerEventType.Inside, inside, 0, 10);
        }

        // The writes that must copy nothing, then one that runs off the list.
        public static void TriggerWritesOutOfRange(ParticleSystem ps)
        {
            List<ParticleSystem.Particle> inside = new List<ParticleSystem.Particle>();
            ps.GetTriggerParticles(ParticleSystemTriggerEventType.Inside, inside);
            for (int i = 0; i < inside.Count; ++i)
            {
                ParticleSystem.Particle p = inside[i];
                p.position = new Vector3(200f + i, 0f, 0f);
                inside[i] = p;
            }
            ps.SetTriggerParticles((ParticleSystemTriggerEventType)4, inside, 0, 3);
            ps.SetTriggerParticles((ParticleSystemTriggerEventType)(-1), inside, 0, 3);
            ps.SetTriggerParticles(ParticleSystemTriggerEventType.Inside, inside, 0, -2);
            ps.SetTriggerParticles(ParticleSystemTriggerEventType.Inside, inside, -1, 3);
            Log("trigger null list " + Outcome(() => ps.SetTriggerParticles(ParticleSystemTriggerEventType.Inside, null, 0, 1)));
            ps.SetTriggerParticles(ParticleSystemTriggerEventType.Inside, inside, 2, 3);
        }
    }
}
