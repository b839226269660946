// The particle system's own calls and its renderer's from a game script: it
// adds a particle system and its renderer to the cube, prints the particle
// and collision event records' layouts, emits three particles at different
// times, reads them back with their ages as the script counted them, writes
// them back (clamped counts, lifetimes capped), reads custom data, sets the
// renderer's modes, meshes, trail material and vertex streams, asks the
// extension calls with nothing hit and ends with "Done".
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Runtime.InteropServices;
using OrvexEngine;

namespace ParticleAccessCheck
{
    public class ParticleAccessScript : MonoBehaviour
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }

        static string C(Color32 c) { return c.r + " " + c.g + " " + c.b + " " + c.a; }

        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }

        static string Offsets(Type type, params string[] fields)
        {
            string text = Marshal.SizeOf(type).ToString(CultureInfo.InvariantCulture);
            foreach (string field in fields)
                text += " " + Marshal.OffsetOf(type, field).ToInt32();
            return text;
        }

        static string Failure(Action call)
        {
            try
            {
                call();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name.Replace("Exception", "") + " '" + e.Message + "'";
            }
        }

        // The mesh slots as the renderer gives them back: their indices in
        // `known` (- for one not among them).
        static string Slots(ParticleSystemRenderer renderer, Mesh[] known)
        {
            Mesh[] got = new Mesh[6];
            int count = renderer.GetMeshes(got);
            string text = renderer.meshCount + " " + count;
            for (int i = 0; i < count; ++i)
                text += " " + Array.IndexOf(known, got[i]);
            return text;
        }

        static string Streams(ParticleSystemRenderer renderer)
        {
            List<ParticleSystemVertexStream> streams = new List<ParticleSystemVertexStream>();
            renderer.GetActiveVertexStreams(streams);
            string text = renderer.activeVertexStreamsCount + ":";
            foreach (ParticleSystemVertexStream stream in streams)
                text += " " + stream;
            return text;
        }

        unsafe void Layouts()
        {
            Print("particle layout", Offsets(typeof(ParticleSystem.Particle), "m_Position", "m_Velocity",
                                             "m_AnimatedVelocity", "m_InitialVelocity", "m_AxisOfRotation",
                                             "m_Rotation", "m_AngularVelocity", "m_StartSize", "m_StartColor",
                                             "m_RandomSeed", "m_Lifetime", "m_StartLifetime", "m_EmitAccumulator0",
                                             "m_EmitAccumulator1") + " " + sizeof(ParticleSystem.Particle));
            Print("collision event layout", Offsets(typeof(ParticleCollisionEvent), "m_Intersection", "m_Normal",
                                                    "m_Velocity", "m_ColliderInstanceID") + " " +
                                                sizeof(ParticleCollisionEvent));
            Print("emit params size", sizeof(ParticleSystem.EmitParams));
        }

        void Start()
        {
            Layouts();

            ParticleSystem ps = gameObject.AddComponent<ParticleSystem>();
            ParticleSystemRenderer renderer = GetComponent<ParticleSystemRenderer>();
            if (renderer == null)
                renderer = gameObject.AddComponent<ParticleSystemRenderer>();
            ps.Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear);
            ParticleSystem.EmissionModule emission = ps.emission;
            emission.enabled = false;
            ParticleSystem.ShapeModule shape = ps.shape;
            shape.enabled = false;
            ps.startLifetime = 2f;
            ps.startSpeed = 3f;
            ps.startSize = 0.5f;
            ps.startColor = new Color(1f, 0.5f, 0f, 1f);
            Gradient gradient = new Gradient();
            gradient.SetKeys(new GradientColorKey[] {new GradientColorKey(new Color(0f, 1f, 0f, 1f), 0f)},
                             new GradientAlphaKey[] {new GradientAlphaKey(1f, 0f)});
            ParticleSystem.MainModule main = ps.main;
            main.startColor = gradient;
            ps.startColor = new Color(0f, 0f, 1f, 1f);
            Print("start color on a gradient", (int)main.startColor.mode + " " + F(ps.startColor.b));
            main.startColor = new Color(1f, 0.5f, 0f, 1f);
            ps.randomSeed = 7;
            Print("random seed", ps.randomSeed + " " + ps.useAutoRandomSeed);

            // Three particles, born 0.4 s apart from each other's point of view.
            float[] simulated = {0.2f, 0.2f, 0.4f};
            float[] ages = new float[3];
            for (int i = 0; i < 3; ++i)
            {
                ps.Emit(1);
                ps.Simulate(simulated[i], true, false, false);
                for (int j = 0; j <= i; ++j)
                    ages[j] += simulated[i];
            }
            Print("state", ps.particleCount + " " + ps.isPlaying + " " + ps.isPaused + " " + ps.isStopped + " " +
                               ps.IsAlive());

            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[10];
            for (int i = 0; i < particles.Length; ++i)
            {
                particles[i].position = new Vector3(9f, 9f, 9f);
                particles[i].remainingLifetime = 1f;
                particles[i].startLifetime = 1f;
                particles[i].startSize = 1f;
                particles[i].angularVelocity3D = new Vector3(0f, 0f, 90f);
            }
            int got = ps.GetParticles(particles);
            int untouched = 0;
            for (int i = got; i < particles.Length; ++i)
                untouched += particles[i].position == new Vector3(9f, 9f, 9f) ? 1 : 0;
            Print("get particles", got + " " + untouched);
            for (int i = 0; i < got; ++i)
                Print("particle " + i, F(ages[i]) + " " + F(particles[i].startLifetime) + " " +
                                           F(particles[i].remainingLifetime) + " " + V(particles[i].position) + " " +
                                           V(particles[i].velocity));
            // The storage keeps no angular velocity: the array's stays.
            Print("angular velocity kept", V(particles[0].angularVelocity3D));
            ParticleSystem.Particle first = particles[0];
            Print("first particle", V(first.startSize3D) + " " + C(first.startColor) + " " + V(first.axisOfRotation) +
                                        " " + V(first.rotation3D) + " " + V(first.animatedVelocity));
            Print("current size", F(first.GetCurrentSize(ps)) + " " + V(first.GetCurrentSize3D(ps)) + " " +
                                      C(first.GetCurrentColor(ps)));
            Print("current size without system", Failure(() => first.GetCurrentSize(null)));

            particles[0].remainingLifetime = 5f;
            particles[0].startLifetime = 2f;
            ps.SetParticles(particles, 3);
            ParticleSystem.Particle[] back = new ParticleSystem.Particle[3];
            ps.GetParticles(back);
            Print("capped lifetime", ps.particleCount + " " + F(back[0].remainingLifetime));
            ps.SetParticles(particles, -1);
            Print("whole array", ps.particleCount);
            ps.SetParticles(particles, 0);
            Print("size zero", ps.particleCount);
            ps.SetParticles(particles, 25);
            Print("past the array", ps.particleCount);

            List<Vector4> custom = new List<Vector4>();
            for (int i = 0; i < 10; ++i)
                custom.Add(new Vector4(i, 2 * i, 0f, 1f));
            ps.SetCustomParticleData(custom, ParticleSystemCustomData.Custom2);
            List<Vector4> read = new List<Vector4>();
            int customCount = ps.GetCustomParticleData(read, ParticleSystemCustomData.Custom2);
            Print("custom data", customCount + " " + read.Count + " " + F(read[9].y));
            Print("custom data stream 2",
                  Failure(() => ps.GetCustomParticleData(read, (ParticleSystemCustomData)2)));
            Print("custom data null", Failure(() => ps.SetCustomParticleData(null, ParticleSystemCustomData.Custom1)));
            ps.Clear();
            Print("cleared", ps.particleCount + " " + ps.GetCustomParticleData(read, ParticleSystemCustomData.Custom1) +
                                 " " + read.Count);

            ParticleSystem.EmitParams emit = new ParticleSystem.EmitParams();
            emit.position = new Vector3(1f, 2f, 3f);
            emit.startLifetime = 4f;
            ps.Emit(emit, 2);
            back = new ParticleSystem.Particle[3];
            Print("emit params", ps.GetParticles(back) + " " + V(back[1].position) + " " + F(back[1].startLifetime) +
                                     " " + F(back[1].startSize));

            GameObject middle = new GameObject("middle");
            middle.transform.parent = transform;
            ParticleSystem child = middle.AddComponent<ParticleSystem>();
            GameObject bottom = new GameObject("bottom");
            bottom.transform.parent = middle.transform;
            ParticleSystem grandchild = bottom.AddComponent<ParticleSystem>();
            child.playOnAwake = false;
            Print("play on awake", ps.playOnAwake + " " + child.playOnAwake + " " + grandchild.playOnAwake);
            grandchild.playOnAwake = true;
            Print("play on awake again", ps.playOnAwake + " " + child.playOnAwake + " " + grandchild.playOnAwake);

            renderer.renderMode = (ParticleSystemRenderMode)65537;
            renderer.sortMode = ParticleSystemSortMode.OldestInFront;
            renderer.lengthScale = 3.5f;
            renderer.sortingFudge = -2f;
            renderer.alignment = ParticleSystemRenderSpace.Local;
            renderer.pivot = new Vector3(0.25f, 0.5f, 1f);
            Print("renderer", (int)renderer.renderMode + " " + renderer.sortMode + " " + F(renderer.lengthScale) + " " +
                                  F(renderer.sortingFudge) + " " + renderer.alignment + " " + V(renderer.pivot));

            Mesh[] meshes = new Mesh[6];
            for (int i = 0; i < meshes.Length; ++i)
                meshes[i] = new Mesh();
            renderer.SetMeshes(meshes, -1);
            Print("six meshes", Slots(renderer, meshes));
            renderer.SetMeshes(new Mesh[] {meshes[4], meshes[5]});
            Print("two meshes", Slots(renderer, meshes));
            renderer.SetMeshes(new Mesh[] {null, meshes[2]});
            Print("second slot", Slots(renderer, meshes) + " " + (renderer.mesh == null ? "null" : "mesh"));
            renderer.mesh = meshes[3];
            Print("mesh", Slots(renderer, meshes) + " " + Array.IndexOf(meshes, renderer.mesh));
            Mesh[] none = new Mesh[0];
            Print("no room", renderer.GetMeshes(none));

            Material material = GetComponent<MeshRenderer>().sharedMaterial;
            Material trail = new Material(material);
            renderer.sharedMaterials = new Material[] {material};
            Print("trail before", (renderer.trailMaterial == null ? "null" : "material") + " " +
                                      renderer.sharedMaterials.Length);
            renderer.trailMaterial = trail;
            Print("trail", renderer.sharedMaterials.Length + " " + (renderer.trailMaterial == trail) + " " +
                               (renderer.sharedMaterials[0] == material));

            renderer.SetActiveVertexStreams(new List<ParticleSystemVertexStream> {
                ParticleSystemVertexStream.Position, ParticleSystemVertexStream.Color,
                ParticleSystemVertexStream.UV, ParticleSystemVertexStream.Custom1XYZW});
            Print("streams", Streams(renderer));
            renderer.SetActiveVertexStreams(new List<ParticleSystemVertexStream> {
                ParticleSystemVertexStream.Color, ParticleSystemVertexStream.Velocity});
            Print("streams without position", Streams(renderer));
            Print("streams null", Failure(() => renderer.GetActiveVertexStreams(null)));

            List<ParticleCollisionEvent> events = new List<ParticleCollisionEvent>();
            events.Add(new ParticleCollisionEvent());
            Print("collision events", ps.GetSafeCollisionEventSize() + " " + ps.GetCollisionEvents(gameObject, events) +
                                          " " + events.Count + " " +
                                          ps.GetCollisionEvents(gameObject, new ParticleCollisionEvent[4]));
            Print("collision events without object", Failure(() => ps.GetCollisionEvents(null, events)));
            Print("collider", new ParticleCollisionEvent().colliderComponent == null ? "null" : "component");
            List<ParticleSystem.Particle> inside = new List<ParticleSystem.Particle>();
            Print("trigger particles", ps.GetSafeTriggerParticlesSize((ParticleSystemTriggerEventType)4) + " " +
                                           ps.GetTriggerParticles(ParticleSystemTriggerEventType.Inside, inside) + " " +
                                           inside.Count);
            inside.Add(first);
            Print("trigger writes", Failure(() => ps.SetTriggerParticles((ParticleSystemTriggerEventType)7, inside, 0, 1)) +
                                        " " + Failure(() => ps.SetTriggerParticles(ParticleSystemTriggerEventType.Enter, inside, -1, 1)) +
                                        " " + Failure(() => ps.SetTriggerParticles(ParticleSystemTriggerEventType.Enter, inside, 0, -5)) +
                                        " " + ps.particleCount);

            Destroy(ps);
            Console.WriteLine("Done");
            Application.Quit();
        }
    }
}
