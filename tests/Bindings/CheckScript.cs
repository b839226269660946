// What the game scripts of the checks from outside share.
using System;

namespace CheckScripts
{
    public static class CheckScript
    {
        // The exception's type and message, or the answer.
        public static string Try(Func<object> call)
        {
            try
            {
                return "" + call();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        // Counts a frame; past 600 says which step was waited for and quits
        // (a slow machine only takes more frames).
        public static bool TimedOut(ref int frame, int step)
        {
            if (++frame <= 600)
                return false;
            Console.WriteLine("Timed out in step " + step);
            OrvexEngine.Application.Quit();
            return true;
        }

        // One "name: value" line.
        public static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }

        // The values with at most three decimals, space-separated.
        public static string Join(params float[] values)
        {
            string[] texts = new string[values.Length];
            for (int i = 0; i < values.Length; ++i)
                texts[i] = values[i].ToString("0.###", System.Globalization.CultureInfo.InvariantCulture);
            return string.Join(" ", texts);
        }

        // "ok", or the exception's type without the word "Exception" (the
        // checks count a logged exception as a failure), with its message
        // when asked; one thrown through reflection counts as the one inside.
        public static string Outcome(Action call, bool message = false)
        {
            try
            {
                call();
                return "ok";
            }
            catch (Exception e)
            {
                if (e is System.Reflection.TargetInvocationException && e.InnerException != null)
                    e = e.InnerException;
                string type = e.GetType().Name.Replace("Exception", "");
                return message ? type + ": " + e.Message : type;
            }
        }
    }
}
