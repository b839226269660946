// The particle modules' calls from a game script: it adds a particle system
// to the cube, writes curves, colour ranges, bursts and one setting of each
// module (collision planes and trigger colliders past their six slots, the
// sub-emitter list with its index and null errors), prints what reads back,
// then prints what module values made without a system answer, and ends
// with "Done".
using System;
using OrvexEngine;
using static OrvexParticleText.ParticleValueText;

namespace ParticleSystemCheck
{
    public class ParticleSystemScript : MonoBehaviour
    {
        static void Print(string name, string value) { Console.WriteLine(name + ": " + value); }

        // "none", or the label and the message of the exception the call raised.
        static string Outcome<E>(string label, Action call) where E : Exception
        {
            try
            {
                call();
                return "none";
            }
            catch (E e)
            {
                return label + ": " + e.Message;
            }
        }

        static string Failure(Action call) { return Outcome<NullReferenceException>("null reference", call); }

        static string Range(Action call) { return Outcome<IndexOutOfRangeException>("out of range", call); }

        void Start()
        {
            ParticleSystem ps = gameObject.AddComponent<ParticleSystem>();
            ParticleSystem.MainModule main = ps.main;

            main.startLifetime = new ParticleSystem.MinMaxCurve(2f, 5f);
            Print("two constants", Curve(main.startLifetime));
            Print("two constants scalar", F(main.startLifetimeMultiplier));
            main.startLifetime = new ParticleSystem.MinMaxCurve(-5f, -2f);
            Print("negative constants", Curve(main.startLifetime));
            Print("negative constants scalar", F(main.startLifetimeMultiplier));
            main.startLifetimeMultiplier = 1f;
            Print("negative constants keys", Curve(main.startLifetime));
            main.startLifetime = new ParticleSystem.MinMaxCurve(0f, 0f);
            Print("zero constants scalar", F(main.startLifetimeMultiplier));
            main.startLifetimeMultiplier = 1f;
            Print("zero constants keys", Curve(main.startLifetime));

            main.startSpeed = new ParticleSystem.MinMaxCurve(3f, (AnimationCurve)null);
            Print("curve without curve", Curve(main.startSpeed));
            main.startSpeed = 4f;
            Print("constant", Curve(main.startSpeed));

            ParticleSystem.MinMaxCurve seven = new ParticleSystem.MinMaxCurve(2f, 5f);
            seven.mode = (ParticleSystemCurveMode)7;
            main.gravityModifier = seven;
            Print("mode seven", Curve(main.gravityModifier));

            AnimationCurve ramp = new AnimationCurve(new Keyframe(0f, 0.5f), new Keyframe(1f, 2f));
            main.startSizeY = new ParticleSystem.MinMaxCurve(1.5f, ramp);
            ParticleSystem.MinMaxCurve first = main.startSizeY;
            ParticleSystem.MinMaxCurve second = main.startSizeY;
            Print("curve", Curve(first));
            Print("curve copies", (ReferenceEquals(first.curveMax, second.curveMax) ? "same" : "distinct") + " " +
                                      (ReferenceEquals(first.curveMax, ramp) ? "same" : "distinct"));
            main.startRotationX = new ParticleSystem.MinMaxCurve(2f, ramp, new AnimationCurve(new Keyframe(0.5f, 3f)));
            Print("two curves", Curve(main.startRotationX));

            main.startColor = new ParticleSystem.MinMaxGradient(new Color(1f, 0f, 0f, 1f), new Color(0f, 0f, 1f, 0.5f));
            ParticleSystem.MinMaxGradient colors = main.startColor;
            Print("two colors", (int)colors.mode + " " + C(colors.colorMin) + " " + C(colors.colorMax));
            Gradient gradient = new Gradient();
            gradient.SetKeys(new GradientColorKey[] {new GradientColorKey(new Color(0f, 1f, 0f, 1f), 0f),
                                                     new GradientColorKey(new Color(1f, 1f, 1f, 1f), 1f)},
                             new GradientAlphaKey[] {new GradientAlphaKey(1f, 0f), new GradientAlphaKey(0.25f, 1f)});
            main.startColor = gradient;
            ParticleSystem.MinMaxGradient read = main.startColor;
            Print("gradient", (int)read.mode + " " + (ReferenceEquals(read.gradient, gradient) ? "same" : "distinct") +
                                  " " + C(read.gradient.Evaluate(0f)) + " " + C(read.gradient.Evaluate(1f)));

            ParticleSystem.EmissionModule emission = ps.emission;
            ParticleSystem.Burst[] bursts = new ParticleSystem.Burst[10];
            for (int i = 0; i < bursts.Length; ++i)
                bursts[i] = new ParticleSystem.Burst(0.1f * i, (short)(i - 1), (short)(i + 20), i % 2, 0.5f);
            emission.SetBursts(bursts, -1);
            ParticleSystem.Burst[] back = new ParticleSystem.Burst[3];
            int got = emission.GetBursts(back);
            Print("bursts", emission.burstCount + " " + got + " " + F(back[2].time) + " " + back[0].minCount + " " +
                                back[2].maxCount + " " + back[0].cycleCount + " " + back[1].cycleCount + " " +
                                F(back[1].repeatInterval));
            emission.rateOverTimeMultiplier = 12.5f;
            emission.enabled = false;
            Print("emission", emission.enabled + " " + F(emission.rateOverTimeMultiplier) + " " +
                                  Curve(emission.rateOverTime));

            ParticleSystem.ShapeModule shape = ps.shape;
            shape.radiusSpeed = new ParticleSystem.MinMaxCurve(1f, 3f);
            Print("shape radius speed", Curve(shape.radiusSpeed));
            ParticleSystem.VelocityOverLifetimeModule velocity = ps.velocityOverLifetime;
            velocity.yMultiplier = -2f;
            velocity.space = ParticleSystemSimulationSpace.World;
            Print("velocity", F(velocity.yMultiplier) + " " + velocity.space);
            ParticleSystem.LimitVelocityOverLifetimeModule limit = ps.limitVelocityOverLifetime;
            limit.dampen = 0.25f;
            limit.limit = new ParticleSystem.MinMaxCurve(7f);
            Print("limit velocity", F(limit.dampen) + " " + F(limit.limitMultiplier));
            ParticleSystem.InheritVelocityModule inherit = ps.inheritVelocity;
            inherit.mode = ParticleSystemInheritVelocityMode.Current;
            Print("inherit velocity", inherit.mode.ToString());
            ParticleSystem.ForceOverLifetimeModule force = ps.forceOverLifetime;
            force.randomized = true;
            force.z = new ParticleSystem.MinMaxCurve(-1f, 1f);
            Print("force", force.randomized + " " + Curve(force.z));

            ParticleSystem.SizeBySpeedModule sizeBySpeed = ps.sizeBySpeed;
            sizeBySpeed.range = new Vector2(2f, 8f);
            Print("size by speed", F(sizeBySpeed.range.x) + " " + F(sizeBySpeed.range.y));
            ParticleSystem.RotationOverLifetimeModule rotation = ps.rotationOverLifetime;
            rotation.z = new ParticleSystem.MinMaxCurve(0.75f);
            Print("rotation", F(rotation.zMultiplier) + " " + Curve(rotation.z));
            ParticleSystem.RotationBySpeedModule rotationBySpeed = ps.rotationBySpeed;
            rotationBySpeed.separateAxes = true;
            Print("rotation by speed", rotationBySpeed.separateAxes.ToString());
            ParticleSystem.ExternalForcesModule external = ps.externalForces;
            external.multiplier = -3.5f;
            Print("external forces", F(external.multiplier));
            ParticleSystem.NoiseModule noise = ps.noise;
            noise.octaveCount = -4;
            noise.remapY = new ParticleSystem.MinMaxCurve(-2f, 4f);
            Print("noise", noise.octaveCount + " " + Curve(noise.remapY));

            ParticleSystem.CustomDataModule custom = ps.customData;
            custom.SetMode(ParticleSystemCustomData.Custom2, (ParticleSystemCustomDataMode)5);
            custom.SetVector(ParticleSystemCustomData.Custom1, 3, new ParticleSystem.MinMaxCurve(6f));
            Print("custom data", (int)custom.GetMode(ParticleSystemCustomData.Custom2) + " " +
                                     Curve(custom.GetVector(ParticleSystemCustomData.Custom1, 3)));
            Print("custom data stream 2", Range(() => custom.SetMode((ParticleSystemCustomData)2, ParticleSystemCustomDataMode.Vector)));
            Print("custom data stream -1", Range(() => custom.SetMode((ParticleSystemCustomData)(-1), ParticleSystemCustomDataMode.Vector)));
            Print("custom data component 4", Range(() => custom.GetVector(ParticleSystemCustomData.Custom1, 4)));
            Print("custom data component -1", Range(() => custom.SetVector(ParticleSystemCustomData.Custom2, -1, 1f)));

            ParticleSystem.ColorOverLifetimeModule colorOverLifetime = ps.colorOverLifetime;
            colorOverLifetime.enabled = true;
            colorOverLifetime.color = new Color(0.25f, 0.5f, 0.75f, 1f);
            ParticleSystem.MinMaxGradient lifeColor = colorOverLifetime.color;
            Print("color over lifetime", colorOverLifetime.enabled + " " + (int)lifeColor.mode + " " + C(lifeColor.colorMax));
            ParticleSystem.ColorBySpeedModule colorBySpeed = ps.colorBySpeed;
            colorBySpeed.range = new Vector2(4f, 1f);
            colorBySpeed.color = new ParticleSystem.MinMaxGradient(gradient, gradient);
            ParticleSystem.MinMaxGradient speedColor = colorBySpeed.color;
            Print("color by speed", F(colorBySpeed.range.x) + " " + F(colorBySpeed.range.y) + " " + (int)speedColor.mode + " " +
                                        (ReferenceEquals(speedColor.gradientMin, speedColor.gradientMax) ? "same" : "distinct") + " " +
                                        C(speedColor.gradientMin.Evaluate(1f)));
            ParticleSystem.SizeOverLifetimeModule size = ps.sizeOverLifetime;
            size.separateAxes = true;
            size.y = new ParticleSystem.MinMaxCurve(0.5f, 2.5f);
            size.zMultiplier = -1.5f;
            Print("size over lifetime", size.separateAxes + " " + F(size.yMultiplier) + " " + Curve(size.y) + " " + F(size.zMultiplier));

            ParticleSystem.TextureSheetAnimationModule sheet = ps.textureSheetAnimation;
            sheet.cycleCount = 7;
            sheet.numTilesX = -2;
            sheet.uvChannelMask = UVChannelFlags.UV1 | UVChannelFlags.UV3;
            sheet.animation = ParticleSystemAnimationType.SingleRow;
            sheet.startFrame = new ParticleSystem.MinMaxCurve(0.25f, 0.75f);
            Print("texture sheet", sheet.cycleCount + " " + sheet.numTilesX + " " + (int)sheet.uvChannelMask + " " + sheet.animation + " " + Curve(sheet.startFrame));

            ParticleSystem.LightsModule lights = ps.lights;
            Light lamp = new GameObject("lamp").AddComponent<Light>();
            lights.light = lamp;
            lights.maxLights = -3;
            lights.intensity = new ParticleSystem.MinMaxCurve(2f, 3f);
            lights.rangeMultiplier = 0.5f;
            Print("lights", (ReferenceEquals(lights.light, lamp) ? "lamp" : "other") + " " + lights.maxLights + " " +
                                F(lights.rangeMultiplier) + " " + Curve(lights.intensity));
            lights.light = null;
            Print("lights cleared", lights.light == null ? "null" : "light");

            ParticleSystem.TrailModule trails = ps.trails;
            trails.textureMode = ParticleSystemTrailTextureMode.Tile;
            trails.worldSpace = true;
            trails.widthOverTrail = new ParticleSystem.MinMaxCurve(-3f, 6f);
            trails.colorOverTrail = new ParticleSystem.MinMaxGradient(new Color(0f, 1f, 0f, 1f), new Color(1f, 0f, 1f, 0.5f));
            ParticleSystem.MinMaxGradient trailColor = trails.colorOverTrail;
            Print("trails", trails.textureMode + " " + trails.worldSpace + " " + Curve(trails.widthOverTrail) + " " + (int)trailColor.mode + " " +
                                C(trailColor.colorMin) + " " + C(trailColor.colorMax));

            ParticleSystem.CollisionModule collision = ps.collision;
            Transform low = new GameObject("plane low").transform;
            Transform high = new GameObject("plane high").transform;
            collision.SetPlane(-3, low);
            collision.SetPlane(9, high);
            collision.bounce = new ParticleSystem.MinMaxCurve(0.2f, 0.9f);
            collision.quality = ParticleSystemCollisionQuality.Low;
            collision.collidesWith = new LayerMask { value = 5 };
            Print("collision", collision.maxPlaneCount + " " + collision.GetPlane(0).name.Replace(' ', '_') + " " +
                                   collision.GetPlane(9).name.Replace(' ', '_') + " " + collision.GetPlane(5).name.Replace(' ', '_') + " " +
                                   (collision.GetPlane(1) == null ? "null" : "plane") + " " + collision.quality + " " +
                                   collision.collidesWith.value + " " + Curve(collision.bounce));

            ParticleSystem.TriggerModule trigger = ps.trigger;
            trigger.inside = ParticleSystemOverlapAction.Callback;
            trigger.radiusScale = -1f;
            trigger.SetCollider(7, low);
            Print("trigger", trigger.maxColliderCount + " " + trigger.inside + " " + F(trigger.radiusScale) + " " +
                                 trigger.GetCollider(5).name.Replace(' ', '_') + " " + (trigger.GetCollider(0) == null ? "null" : "collider"));

            ParticleSystem.SubEmittersModule sub = ps.subEmitters;
            ParticleSystem spark = new GameObject("spark").AddComponent<ParticleSystem>();
            sub.AddSubEmitter(spark, ParticleSystemSubEmitterType.Death, ParticleSystemSubEmitterProperties.InheritColor);
            Print("sub emitters", sub.subEmittersCount + " " + sub.GetSubEmitterType(0) + " " + (int)sub.GetSubEmitterProperties(0) + " " +
                                      (ReferenceEquals(sub.death0, spark) ? "spark" : "other") + " " + (sub.birth0 == null ? "null" : "birth"));
            Print("sub emitter remove 1", Range(() => sub.RemoveSubEmitter(1)));
            Print("sub emitter null", Failure(() => sub.AddSubEmitter(null, ParticleSystemSubEmitterType.Birth, 0)));
            sub.birth1 = spark;
            Print("sub emitter by type", sub.subEmittersCount + " " + sub.GetSubEmitterType(1) + " " + (ReferenceEquals(sub.GetSubEmitterSystem(1), spark) ? "spark" : "other"));
            sub.RemoveSubEmitter(0);
            sub.RemoveSubEmitter(0);
            Print("sub emitter removed", sub.subEmittersCount.ToString());
            Print("sub emitter remove -1", Range(() => sub.RemoveSubEmitter(-1)));

            ParticleSystem.MainModule unboundMain = new ParticleSystem.MainModule();
            ParticleSystem.EmissionModule unboundEmission = new ParticleSystem.EmissionModule();
            ParticleSystem.ShapeModule unboundShape = new ParticleSystem.ShapeModule();
            Print("unbound setter", Failure(() => unboundMain.maxParticles = 3));
            Print("unbound curve setter", Failure(() => unboundMain.startSpeed = 2f));
            Print("unbound curve getter", Failure(() => { ParticleSystem.MinMaxCurve c = unboundMain.startSpeed; }));
            Print("unbound gradient getter",
                  Failure(() => { ParticleSystem.MinMaxGradient g = unboundMain.startColor; }));
            Print("unbound multiplier setter", Failure(() => unboundEmission.rateOverTimeMultiplier = 2f));
            Print("unbound getters", unboundMain.maxParticles + " " + F(unboundMain.duration) + " " +
                                         unboundEmission.enabled + " " + F(unboundEmission.rateOverTimeMultiplier) +
                                         " " + unboundEmission.burstCount + " " + unboundEmission.GetBursts(back) + " " +
                                         (unboundShape.mesh == null ? "null" : "mesh") + " " + F(unboundShape.box.x) + "," + F(unboundShape.box.y) + "," + F(unboundShape.box.z));
            ParticleSystem.SizeBySpeedModule unboundSize = new ParticleSystem.SizeBySpeedModule();
            Print("unbound range", F(unboundSize.range.x) + " " + F(unboundSize.range.y));
            Print("unbound bursts", Failure(() => unboundEmission.SetBursts(bursts)));
            ParticleSystem.SubEmittersModule unboundSub = new ParticleSystem.SubEmittersModule();
            ParticleSystem.CollisionModule unboundCollision = new ParticleSystem.CollisionModule();
            ParticleSystem.TrailModule unboundTrails = new ParticleSystem.TrailModule();
            Print("unbound sub emitter index", Failure(() => unboundSub.RemoveSubEmitter(-1)));
            Print("unbound plane", Failure(() => unboundCollision.GetPlane(0)));
            Print("unbound trail gradient", Failure(() => { ParticleSystem.MinMaxGradient g = unboundTrails.colorOverTrail; }));
            Print("unbound module getters", unboundSub.subEmittersCount + " " + unboundCollision.maxPlaneCount + " " + (int)unboundTrails.textureMode + " " +
                                                new ParticleSystem.TextureSheetAnimationModule().cycleCount + " " + F(new ParticleSystem.ColorBySpeedModule().range.y) + " " +
                                                (new ParticleSystem.LightsModule().light == null ? "null" : "light"));
            Console.WriteLine("Done");
            Application.Quit();
        }
    }
}
