// The speech check's script: a keyword recognizer for "hello" and
// "goodbye" and a grammar recognizer on the file SPEECH_CHECK_GRAMMAR names;
// prints every recognized phrase with its confidence, meanings and whether
// it arrived on the main thread, the system's status changes and errors, and
// the message of a grammar recognizer on a missing file, a dictation
// recognizer's status; at the end the system's status and its shutdown.
// Quits after two phrases, at once when speech recognition is not
// supported, or after 30 seconds.
using System;
using System.Threading;
using OrvexEngine;
using OrvexEngine.Windows.Speech;

namespace Scenes
{
    public class SpeechListener : MonoBehaviour
    {
        int m_MainThread;
        int m_Heard;
        KeywordRecognizer m_Keywords;
        GrammarRecognizer m_Grammar;

        static void Print(string text) { Console.WriteLine("speech: " + text); }

        void Start()
        {
            m_MainThread = Thread.CurrentThread.ManagedThreadId;
            PhraseRecognitionSystem.OnStatusChanged += status => Print("status " + (int)status);
            PhraseRecognitionSystem.OnError += error => Print("error " + (int)error);
            Print("supported " + PhraseRecognitionSystem.isSupported);
            try
            {
                m_Keywords = new KeywordRecognizer(new string[] { "hello", "goodbye" }, ConfidenceLevel.Low);
                m_Keywords.OnPhraseRecognized += Heard;
                m_Keywords.Start();
                Print("keywords running " + m_Keywords.IsRunning);
            }
            catch (OrvexException e)
            {
                Print("keywords refused " + e.Message);
            }
            string path = Environment.GetEnvironmentVariable("SPEECH_CHECK_GRAMMAR");
            try
            {
                m_Grammar = new GrammarRecognizer(path, ConfidenceLevel.Low);
                m_Grammar.OnPhraseRecognized += Heard;
                m_Grammar.Start();
                Print("grammar running " + m_Grammar.IsRunning);
            }
            catch (OrvexException e)
            {
                Print("grammar refused " + e.Message);
            }
            try
            {
                new GrammarRecognizer(path + ".missing");
                Print("missing made");
            }
            catch (OrvexException e)
            {
                Print("missing " + e.Message);
            }
            // Script input the platform never matches: an empty keyword list
            // and an empty path.
            Print("empty keywords " + CheckScriptOutcome(() => new KeywordRecognizer(new string[0]).Dispose()));
            Print("empty path " + CheckScriptOutcome(() => new GrammarRecognizer("").Dispose()));
            try
            {
                DictationRecognizer dictation = new DictationRecognizer();
                Print("dictation " + dictation.Status);
                dictation.Dispose();
            }
            catch (OrvexException e)
            {
                Print("dictation refused " + e.Message);
            }
            if (!PhraseRecognitionSystem.isSupported)
                Finish();
        }

        static string CheckScriptOutcome(Action call)
        {
            try
            {
                call();
                return "made";
            }
            catch (OrvexException e)
            {
                return e.Message;
            }
        }

        void Heard(PhraseRecognizedEventArgs args)
        {
            string meanings = "-";
            if (args.semanticMeanings != null)
            {
                string[] parts = new string[args.semanticMeanings.Length];
                for (int i = 0; i < parts.Length; ++i)
                    parts[i] = args.semanticMeanings[i].key + "=" + string.Join(",", args.semanticMeanings[i].values);
                meanings = string.Join("|", parts);
            }
            Print("heard " + args.text + " confidence " + (int)args.confidence + " meanings " + meanings + " main " +
                  (Thread.CurrentThread.ManagedThreadId == m_MainThread) + " duration " + args.phraseDuration.Ticks);
            if (++m_Heard == 2)
                Finish();
        }

        void Update()
        {
            if (Time.realtimeSinceStartup > 30)
            {
                Print("timed out");
                Finish();
            }
        }

        void Finish()
        {
            if (m_Keywords != null)
                m_Keywords.Dispose();
            if (m_Grammar != null)
                m_Grammar.Dispose();
            Print("system " + PhraseRecognitionSystem.Status);
            PhraseRecognitionSystem.Shutdown();
            Print("done");
            Application.Quit();
        }
    }
}
