// The avatar builder check's game script: builds a 25-bone T-pose hierarchy
// under "Model", builds a human avatar from a description of it, reads the
// human pose through a handler, writes it back with the spine bent and reads
// it again, then provokes the refusals, optimises and deoptimises the model
// with the avatar on its Animator, and calls the hierarchy optimisation on
// an Animator without an avatar; prints each answer on a line of its
// own ("<what> <answer>"), then "Done", and quits.
using System;
using System.Globalization;
using System.Reflection;
using OrvexEngine;

namespace AvatarBuilderCheck
{
    public class BuildScript : MonoBehaviour
    {
        // The body bones in the human trait's order, their parents and
        // global T-pose positions (Y up, facing +Z).
        static readonly string[] s_Names = {
            "Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot", "RightFoot",
            "Spine", "Chest", "UpperChest", "Neck", "Head", "LeftShoulder", "RightShoulder", "LeftUpperArm",
            "RightUpperArm", "LeftLowerArm", "RightLowerArm", "LeftHand", "RightHand", "LeftToes", "RightToes",
            "LeftEye", "RightEye", "Jaw" };
        static readonly int[] s_Parents = { -1, 0, 0, 1, 2, 3, 4, 0, 7, 8, 9, 10, 9, 9, 12, 13, 14, 15, 16, 17, 5, 6,
                                            11, 11, 11 };
        static readonly float[] s_Positions = {
            0f, 1f, 0f,        -0.1f, 0.95f, 0f,   0.1f, 0.95f, 0f,   -0.1f, 0.5f, 0.01f, 0.1f, 0.5f, 0.01f,
            -0.1f, 0.08f, 0f,  0.1f, 0.08f, 0f,    0f, 1.1f, 0f,      0f, 1.25f, 0f,      0f, 1.35f, 0f,
            0f, 1.5f, 0f,      0f, 1.6f, 0f,       -0.05f, 1.45f, 0f, 0.05f, 1.45f, 0f,   -0.18f, 1.45f, 0f,
            0.18f, 1.45f, 0f,  -0.45f, 1.45f, -0.01f, 0.45f, 1.45f, -0.01f, -0.7f, 1.45f, 0f, 0.7f, 1.45f, 0f,
            -0.1f, 0.02f, 0.12f, 0.1f, 0.02f, 0.12f, -0.03f, 1.68f, 0.08f, 0.03f, 1.68f, 0.08f, 0f, 1.58f, 0.05f };

        static void P(string what, object answer) { Console.WriteLine(what + " " + answer); }
        static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

        static Vector3 Global(int bone)
        {
            return new Vector3(s_Positions[3 * bone], s_Positions[3 * bone + 1], s_Positions[3 * bone + 2]);
        }

        static SkeletonBone Bone(Transform t)
        {
            SkeletonBone bone = new SkeletonBone();
            bone.name = t.name;
            bone.parentName = t.parent != null ? t.parent.name : "";
            bone.position = t.localPosition;
            bone.rotation = Quaternion.identity;
            bone.scale = Vector3.one;
            return bone;
        }

        static HumanDescription Describe(Transform root, Transform[] bones, string without)
        {
            HumanDescription description = new HumanDescription();
            int mapped = 0;
            foreach (string name in s_Names)
                if (name != without)
                    ++mapped;
            description.human = new HumanBone[mapped];
            description.skeleton = new SkeletonBone[bones.Length + 1];
            description.skeleton[0] = Bone(root);
            int k = 0;
            for (int b = 0; b < bones.Length; ++b)
            {
                description.skeleton[b + 1] = Bone(bones[b]);
                if (s_Names[b] == without)
                    continue;
                HumanBone human = new HumanBone();
                human.boneName = s_Names[b];
                human.humanName = s_Names[b];
                HumanLimit limit = new HumanLimit();
                limit.useDefaultValues = true;
                human.limit = limit;
                description.human[k++] = human;
            }
            description.armTwist = description.foreArmTwist = 0.5f;
            description.upperLegTwist = description.legTwist = 0.5f;
            description.armStretch = description.legStretch = 0.05f;
            return description;
        }

        static void PrintPose(string prefix, HumanPose pose)
        {
            Vector3 p = pose.bodyPosition;
            Quaternion q = pose.bodyRotation;
            P(prefix + "-position", F(p.x) + " " + F(p.y) + " " + F(p.z));
            P(prefix + "-rotation", F(q.x) + " " + F(q.y) + " " + F(q.z) + " " + F(q.w));
            for (int m = 0; m < pose.muscles.Length; ++m)
                P(prefix + "-muscle", m + " " + F(pose.muscles[m]));
        }

        static object Call(object target, string method, params object[] args)
        {
            MethodInfo info = target.GetType().GetMethod(method, BindingFlags.NonPublic | BindingFlags.Instance |
                                                                     BindingFlags.Static);
            return info.Invoke(target, args);
        }

        void Start()
        {
            Transform root = new GameObject("Model").transform;
            Transform[] bones = new Transform[s_Names.Length];
            for (int b = 0; b < s_Names.Length; ++b)
            {
                bones[b] = new GameObject(s_Names[b]).transform;
                int parent = s_Parents[b];
                bones[b].parent = parent == -1 ? root : bones[parent];
                bones[b].localPosition = parent == -1 ? Global(b) : Global(b) - Global(parent);
            }
            string[] names = HumanTrait.MuscleName;
            for (int m = 0; m < names.Length; ++m)
                P("name", m + " " + names[m]);

            Avatar avatar = AvatarBuilder.BuildHumanAvatar(root.gameObject, Describe(root, bones, null));
            P("isValid", avatar.isValid);
            P("isHuman", avatar.isHuman);
            P("axis-hips", F((float)Call(avatar, "GetAxisLength", 0)));
            P("axis-thumb", F((float)Call(avatar, "GetAxisLength", 24)));
            Quaternion roll = (Quaternion)Call(avatar, "GetZYRoll", 1, Vector3.zero);
            P("zyroll", F(roll.x) + " " + F(roll.y) + " " + F(roll.z) + " " + F(roll.w));

            // "Left Upper Leg Front-Back" (muscle 21) is the Z axis of the left
            // upper leg (script bone 1): its new limits set the roll of -1
            // and +1 along Z.
            Call(avatar, "SetMuscleMinMax", 21, -45f, 30f);
            Quaternion down = (Quaternion)Call(avatar, "GetZYRoll", 1, new Vector3(0f, 0f, -1f));
            Quaternion up = (Quaternion)Call(avatar, "GetZYRoll", 1, new Vector3(0f, 0f, 1f));
            P("roll-min", F(down.x) + " " + F(down.y) + " " + F(down.z) + " " + F(down.w));
            P("roll-max", F(up.x) + " " + F(up.y) + " " + F(up.z) + " " + F(up.w));
            Call(avatar, "SetMuscleMinMax", 95, 10f, 10f);
            Call(avatar, "SetParameter", 7, 1f);
            Vector3 sign = (Vector3)Call(avatar, "GetLimitSign", 24);
            P("sign-thumb", F(sign.x) + " " + F(sign.y) + " " + F(sign.z));
            Quaternion pre = (Quaternion)Call(avatar, "GetPreRotation", 24);
            P("pre-thumb", F(pre.x) + " " + F(pre.y) + " " + F(pre.z) + " " + F(pre.w));

            HumanPoseHandler handler = new HumanPoseHandler(avatar, root);
            HumanPose pose = new HumanPose();
            handler.GetHumanPose(ref pose);
            PrintPose("read", pose);
            pose.muscles[0] += 0.2f;
            handler.SetHumanPose(ref pose);
            HumanPose again = new HumanPose();
            handler.GetHumanPose(ref again);
            PrintPose("again", again);
            handler.Dispose();
            Vector3 position = Vector3.zero;
            Quaternion rotation = Quaternion.identity;
            object[] args = { handler, position, rotation, new float[95] };
            P("after-dispose", Call(handler, "INTERNAL_CALL_Internal_GetHumanPose", args));
            object[] shortArgs = { new HumanPoseHandler(avatar, root), position, rotation, new float[94] };
            P("short-muscles", Call(handler, "INTERNAL_CALL_Internal_GetHumanPose", shortArgs));

            // A handler dropped without Dispose: its own finalizer releases
            // the native handler, and a second run or a later Dispose finds
            // nothing to release. Then handlers left to the collector, whose
            // finalizers run on its thread.
            HumanPoseHandler dropped = new HumanPoseHandler(avatar, root);
            MethodInfo finalizer = typeof(HumanPoseHandler).GetMethod(
                "Finalize", BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.DeclaredOnly);
            P("finalizer", finalizer != null);
            if (finalizer != null)
            {
                finalizer.Invoke(dropped, null);
                object[] droppedArgs = { dropped, position, rotation, new float[95] };
                P("after-finalize", Call(dropped, "INTERNAL_CALL_Internal_GetHumanPose", droppedArgs));
                finalizer.Invoke(dropped, null);
                dropped.Dispose();
                P("finalized-twice", "survived");
            }
            for (int i = 0; i < 3; ++i)
                new HumanPoseHandler(avatar, root);
            GC.Collect();
            GC.WaitForPendingFinalizers();
            HumanPoseHandler later = new HumanPoseHandler(avatar, root);
            HumanPose afterCollection = new HumanPose();
            later.GetHumanPose(ref afterCollection);
            later.Dispose();
            P("after-collection", afterCollection.muscles.Length);

            Avatar headless = AvatarBuilder.BuildHumanAvatar(root.gameObject, Describe(root, bones, "Head"));
            P("headless-valid", headless.isValid);
            Avatar generic = AvatarBuilder.BuildGenericAvatar(root.gameObject, "Model");
            P("generic", generic.isValid + " " + generic.isHuman);
            try
            {
                AvatarBuilder.BuildGenericAvatar(null, "");
                P("null-go", "returned");
            }
            catch (NullReferenceException e)
            {
                P("null-go", e.Message);
            }

            // The model as a character: its Animator gets the built avatar;
            // optimising keeps the exposed hand alone under the model, and
            // deoptimising rebuilds the skeleton in its default pose, the
            // hand reused.
            Animator character = root.gameObject.AddComponent<Animator>();
            character.avatar = avatar;
            P("character", (character.avatar == avatar) + " " + character.isOptimizable + " " +
                               character.hasTransformHierarchy);
            Transform hand = bones[18];
            AnimatorUtility.OptimizeTransformHierarchy(
                root.gameObject, new string[] { "Hips/Spine/Chest/UpperChest/LeftShoulder/LeftUpperArm/LeftLowerArm/LeftHand" });
            string kept = "";
            for (int c = 0; c < root.childCount; ++c)
                kept += " " + root.GetChild(c).name;
            P("optimized", character.hasTransformHierarchy + kept);
            AnimatorUtility.DeoptimizeTransformHierarchy(root.gameObject);
            Transform spine = root.Find("Hips/Spine");
            Transform rebuiltHand = root.Find("Hips/Spine/Chest/UpperChest/LeftShoulder/LeftUpperArm/LeftLowerArm/LeftHand");
            P("deoptimized", character.hasTransformHierarchy + " " + root.childCount + " " + (rebuiltHand == hand));
            if (spine != null)
                P("spine-local", F(spine.localPosition.x) + " " + F(spine.localPosition.y) + " " +
                                     F(spine.localPosition.z));

            // The hierarchy calls leave an Animator without an avatar as it
            // is, whatever the names; a null game object is refused.
            GameObject rig = new GameObject("Rig");
            rig.AddComponent<Animator>();
            Transform rigHips = new GameObject("Hips").transform;
            rigHips.SetParent(rig.transform, false);
            AnimatorUtility.OptimizeTransformHierarchy(rig, null);
            AnimatorUtility.OptimizeTransformHierarchy(rig, new string[] { "Hips", null });
            AnimatorUtility.DeoptimizeTransformHierarchy(rig);
            P("optimize-no-avatar", rig.transform.childCount + " " + (rig.transform.Find("Hips") == rigHips));
            try
            {
                AnimatorUtility.OptimizeTransformHierarchy(null, new string[0]);
                P("optimize-null-go", "returned");
            }
            catch (NullReferenceException)
            {
                P("optimize-null-go", "refused");
            }
            try
            {
                AnimatorUtility.DeoptimizeTransformHierarchy(null);
                P("deoptimize-null-go", "returned");
            }
            catch (NullReferenceException)
            {
                P("deoptimize-null-go", "refused");
            }
            P("Done", "");
            Application.Quit();
        }
    }
}
