// The dictation check's script: a dictation recognizer whose auto-silence
// timeout is set to 1.5 seconds and read back; prints every hypothesis,
// result (with its confidence), completion cause and error, with whether it
// arrived on the main thread. Once the session completes it starts a keyword
// recognizer and tries to start a second dictation, printing the refusal.
// Quits after the completion, after an error, at once when the recognizer
// cannot be made, or after 30 seconds.
using System;
using System.Globalization;
using System.Threading;
using OrvexEngine;
using OrvexEngine.Windows.Speech;

namespace Scenes
{
    public class DictationListener : MonoBehaviour
    {
        int m_MainThread;
        bool m_Finished;
        DictationRecognizer m_Dictation;
        KeywordRecognizer m_Keywords;

        static void Print(string text) { Console.WriteLine("dictation: " + text); }

        bool OnMain() { return Thread.CurrentThread.ManagedThreadId == m_MainThread; }

        void Start()
        {
            m_MainThread = Thread.CurrentThread.ManagedThreadId;
            try
            {
                m_Dictation = new DictationRecognizer();
            }
            catch (OrvexException e)
            {
                Print("refused " + e.Message);
                Finish();
                return;
            }
            m_Dictation.AutoSilenceTimeoutSeconds = 1.5f;
            Print("auto silence " + m_Dictation.AutoSilenceTimeoutSeconds.ToString(CultureInfo.InvariantCulture));
            m_Dictation.DictationHypothesis += text => Print("hypothesis " + text + " main " + OnMain());
            m_Dictation.DictationResult += (text, confidence) =>
                Print("result " + text + " confidence " + (int)confidence + " main " + OnMain());
            m_Dictation.DictationComplete += Completed;
            m_Dictation.DictationError += (error, hresult) =>
            {
                Print("error " + error + " hresult " + hresult.ToString("X8") + " main " + OnMain());
                Print("status " + m_Dictation.Status);
                Finish();
            };
            m_Dictation.Start();
            Print("started " + m_Dictation.Status);
        }

        void Completed(DictationCompletionCause cause)
        {
            Print("complete " + cause + " code " + (int)cause + " main " + OnMain());
            Print("status " + m_Dictation.Status);
            m_Keywords = new KeywordRecognizer(new string[] { "hello" });
            m_Keywords.Start();
            DictationRecognizer second = new DictationRecognizer();
            try
            {
                second.Start();
                Print("second started");
            }
            catch (OrvexException e)
            {
                Print("second " + e.Message);
            }
            second.Dispose();
            Finish();
        }

        void Update()
        {
            if (!m_Finished && Time.realtimeSinceStartup > 30)
            {
                Print("timed out");
                Finish();
            }
        }

        void Finish()
        {
            if (m_Finished)
                return;
            m_Finished = true;
            if (m_Keywords != null)
                m_Keywords.Dispose();
            if (m_Dictation != null)
                m_Dictation.Dispose();
            PhraseRecognitionSystem.Shutdown();
            Print("done");
            Application.Quit();
        }
    }
}
