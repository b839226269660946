// The avatar mask check's game script: builds a hierarchy Rig / Hips /
// (Spine / Chest, Spines), fills a new mask from it and edits it, printing
// each answer on a line of its own ("<what> <answer>"), then "Done".
using System;
using OrvexEngine;

namespace AvatarMaskCheck
{
    public class MaskScript : MonoBehaviour
    {
        static void P(string what, object answer) { Console.WriteLine(what + " " + answer); }

        static Transform Child(string name, Transform parent)
        {
            Transform t = new GameObject(name).transform;
            t.parent = parent;
            return t;
        }

        static string Paths(AvatarMask mask)
        {
            string all = "";
            for (int i = 0; i < mask.transformCount; ++i)
                all += "[" + mask.GetTransformPath(i) + "]";
            return all;
        }

        void Start()
        {
            Transform rig = new GameObject("Rig").transform;
            Transform hips = Child("Hips", rig);
            Transform spine = Child("Spine", hips);
            Child("Chest", spine);
            Child("Spines", hips);

            AvatarMask mask = new AvatarMask();
            P("feet", mask.GetHumanoidBodyPartActive(AvatarMaskBodyPart.LeftFootIK));
            P("part12", mask.GetHumanoidBodyPartActive(AvatarMaskBodyPart.RightHandIK));
            mask.SetHumanoidBodyPartActive(AvatarMaskBodyPart.LeftFootIK, false);
            P("feet-after", mask.GetHumanoidBodyPartActive(AvatarMaskBodyPart.LeftFootIK));
            P("part13", mask.GetHumanoidBodyPartActive(AvatarMaskBodyPart.LastBodyPart));
            mask.AddTransformPath(rig);
            P("added", Paths(mask));
            P("active3", mask.GetTransformActive(3));
            mask.SetTransformActive(3, false);
            P("active3-after", mask.GetTransformActive(3));
            mask.RemoveTransformPath(spine);
            P("removed", Paths(mask));
            mask.SetTransformPath(0, "Root");
            P("renamed", mask.GetTransformPath(0));
            P("outside", "[" + mask.GetTransformPath(9) + "]");
            mask.transformCount = 5;
            P("grown", Paths(mask) + " " + mask.GetTransformActive(4));
            mask.transformCount = -2;
            P("count", mask.transformCount);
            try
            {
                mask.AddTransformPath(null);
            }
            catch (NullReferenceException)
            {
                P("null-transform", "raised");
            }
            Console.WriteLine("Done");
            Application.Quit();
        }
    }
}
