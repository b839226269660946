// The human trait check's game script: at Start it prints the trait's
// counts, every muscle name and every bone name with its index, two muscles'
// default limits and two bones' parents, then "Done".
using System;
using System.Globalization;
using OrvexEngine;

namespace HumanTraitCheck
{
    public class Script : MonoBehaviour
    {
        void Start()
        {
            Console.WriteLine("trait: counts " + HumanTrait.MuscleCount + " " + HumanTrait.BoneCount + " " +
                              HumanTrait.RequiredBoneCount);
            string[] muscles = HumanTrait.MuscleName;
            for (int i = 0; i < muscles.Length; ++i)
                Console.WriteLine("trait: muscle " + i + " " + muscles[i]);
            string[] bones = HumanTrait.BoneName;
            for (int i = 0; i < bones.Length; ++i)
                Console.WriteLine("trait: bone " + i + " " + bones[i]);
            foreach (int muscle in new int[] { 21, 56 })
                Console.WriteLine("trait: limits " + muscle + " " +
                                  HumanTrait.GetMuscleDefaultMin(muscle).ToString(CultureInfo.InvariantCulture) + " " +
                                  HumanTrait.GetMuscleDefaultMax(muscle).ToString(CultureInfo.InvariantCulture));
            foreach (int bone in new int[] { 9, 0 })
                Console.WriteLine("trait: parent " + bone + " " + HumanTrait.GetParentBone(bone));
            Console.WriteLine("Done");
        }
    }
}
