// The game script of the canvas group check: it adds a group to the sample's
// cube, reads its defaults, sets alphas outside [0, 1] and the three flags,
// and calls everything on a wrapper without a native group. It prints one
// "name: value" line per result, then "Done".
using System.Runtime.Serialization;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace CanvasGroupCheck
{
    public class CanvasGroupScript : MonoBehaviour
    {
        bool done;

        void Update()
        {
            if (done)
                return;
            done = true;
            CanvasGroup group = (CanvasGroup)gameObject.AddComponent("CanvasGroup");
            Print("added", group != null);
            Print("defaults", group.alpha + "," + group.interactable + "," + group.blocksRaycasts + "," +
                              group.ignoreParentGroups);
            group.alpha = 1.5f;
            Print("above", group.alpha);
            group.alpha = -0.2f;
            Print("below", group.alpha);
            group.alpha = 0.25f;
            Print("inside", group.alpha);
            group.interactable = false;
            group.blocksRaycasts = false;
            group.ignoreParentGroups = true;
            Print("flags", group.interactable + "," + group.blocksRaycasts + "," + group.ignoreParentGroups);

            CanvasGroup none = (CanvasGroup)FormatterServices.GetUninitializedObject(typeof(CanvasGroup));
            string[] calls = {
                Outcome(() => { float unused = none.alpha; }),
                Outcome(() => none.alpha = 1.0f),
                Outcome(() => { bool unused = none.interactable; }),
                Outcome(() => none.interactable = true),
                Outcome(() => { bool unused = none.blocksRaycasts; }),
                Outcome(() => none.blocksRaycasts = true),
                Outcome(() => { bool unused = none.ignoreParentGroups; }),
                Outcome(() => none.ignoreParentGroups = true),
            };
            Print("calls", string.Join(",", calls));
            System.Console.WriteLine("Done");
        }
    }
}
