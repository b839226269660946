using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Threading;

namespace OrvexEngine.Windows.Speech
{
    // The platform's confidence scale: a recognizer hears phrases at least
    // as confident as its minimum.
    public enum ConfidenceLevel
    {
        High = 0,
        Medium = 1,
        Low = 2,
        Rejected = 3,
    }

    public enum SpeechSystemStatus
    {
        Stopped = 0,
        Running = 1,
        Failed = 2,
    }

    public enum SpeechError
    {
        NoError = 0,
        TopicLanguageNotSupported = 1,
        GrammarLanguageMismatch = 2,
        GrammarCompilationFailure = 3,
        AudioQualityFailure = 4,
        PauseLimitExceeded = 5,
        TimeoutExceeded = 6,
        NetworkFailure = 7,
        MicrophoneUnavailable = 8,
        UnknownError = 9,
    }

    public enum DictationTopicConstraint
    {
        WebSearch = 0,
        Form = 1,
        Dictation = 2,
    }

    // One semantic property of a recognized phrase: its key and values.
    public struct SemanticMeaning
    {
        public string key;
        public string[] values;
    }

    public struct PhraseRecognizedEventArgs
    {
        public readonly ConfidenceLevel confidence;
        public readonly SemanticMeaning[] semanticMeanings;
        public readonly string text;
        public readonly DateTime phraseStartTime;
        public readonly TimeSpan phraseDuration;

        internal PhraseRecognizedEventArgs(string text, ConfidenceLevel confidence, SemanticMeaning[] semanticMeanings,
                                           DateTime phraseStartTime, TimeSpan phraseDuration)
        {
            this.text = text;
            this.confidence = confidence;
            this.semanticMeanings = semanticMeanings;
            this.phraseStartTime = phraseStartTime;
            this.phraseDuration = phraseDuration;
        }
    }

    // The shared recognition system of every phrase recognizer; its events
    // are raised on the main thread.
    public static class PhraseRecognitionSystem
    {
        public delegate void ErrorDelegate(SpeechError errorCode);
        public delegate void StatusDelegate(SpeechSystemStatus status);

        public static event ErrorDelegate OnError;
        public static event StatusDelegate OnStatusChanged;

        public static extern bool isSupported
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern SpeechSystemStatus Status
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Restart();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Shutdown();

        static void PhraseRecognitionSystem_InvokeErrorEvent(SpeechError errorCode)
        {
            ErrorDelegate handler = OnError;
            if (handler != null)
                handler(errorCode);
        }

        static void PhraseRecognitionSystem_InvokeStatusChangedEvent(SpeechSystemStatus status)
        {
            StatusDelegate handler = OnStatusChanged;
            if (handler != null)
                handler(status);
        }
    }

    // A recognizer of phrases; the native recognizer lives until Dispose or
    // the finaliser takes the pointer out (atomically, so it goes once).
    public abstract class PhraseRecognizer : IDisposable
    {
        public delegate void PhraseRecognizedDelegate(PhraseRecognizedEventArgs args);

        protected IntPtr m_Recognizer;

        public event PhraseRecognizedDelegate OnPhraseRecognized;

        internal PhraseRecognizer() {}

        ~PhraseRecognizer()
        {
            IntPtr pointer = Interlocked.Exchange(ref m_Recognizer, IntPtr.Zero);
            if (pointer != IntPtr.Zero)
                DestroyThreaded(pointer);
        }

        protected IntPtr CreateFromKeywords(string[] keywords, ConfidenceLevel minimumConfidence)
        {
            IntPtr made;
            INTERNAL_CALL_CreateFromKeywords(this, keywords, minimumConfidence, out made);
            return made;
        }

        protected IntPtr CreateFromGrammarFile(string grammarFilePath, ConfidenceLevel minimumConfidence)
        {
            IntPtr made;
            INTERNAL_CALL_CreateFromGrammarFile(this, grammarFilePath, minimumConfidence, out made);
            return made;
        }

        public void Start()
        {
            if (m_Recognizer != IntPtr.Zero)
                Start_Internal(m_Recognizer);
        }

        public void Stop()
        {
            if (m_Recognizer != IntPtr.Zero)
                Stop_Internal(m_Recognizer);
        }

        public bool IsRunning
        {
            get { return m_Recognizer != IntPtr.Zero && IsRunning_Internal(m_Recognizer); }
        }

        public void Dispose()
        {
            IntPtr pointer = Interlocked.Exchange(ref m_Recognizer, IntPtr.Zero);
            if (pointer != IntPtr.Zero)
                Destroy(pointer);
            GC.SuppressFinalize(this);
        }

        // Called by the engine on the main thread.
        void InvokePhraseRecognizedEvent(string text, int confidence, SemanticMeaning[] semanticMeanings,
                                         long phraseStartTime, long phraseDuration)
        {
            PhraseRecognizedDelegate handler = OnPhraseRecognized;
            if (handler == null)
                return;
            DateTime start = phraseStartTime > 0 ? DateTime.FromFileTimeUtc(phraseStartTime) : DateTime.MinValue;
            handler(new PhraseRecognizedEventArgs(text, (ConfidenceLevel)confidence, semanticMeanings, start,
                                                  TimeSpan.FromTicks(phraseDuration)));
        }

        // The engine's three parallel arrays: key texts, every value text in
        // key order, the value count of each key.
        static SemanticMeaning[] MarshalSemanticMeaning(IntPtr keys, IntPtr values, IntPtr valueCounts, int keyCount)
        {
            SemanticMeaning[] meanings = new SemanticMeaning[keyCount];
            int value = 0;
            for (int i = 0; i < keyCount; ++i)
            {
                int count = Marshal.ReadInt32(valueCounts, i * 4);
                meanings[i].key = Marshal.PtrToStringUni(Marshal.ReadIntPtr(keys, i * IntPtr.Size));
                meanings[i].values = new string[count];
                for (int j = 0; j < count; ++j, ++value)
                    meanings[i].values[j] = Marshal.PtrToStringUni(Marshal.ReadIntPtr(values, value * IntPtr.Size));
            }
            return meanings;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_CreateFromKeywords(PhraseRecognizer self, string[] keywords,
                                                            ConfidenceLevel minimumConfidence, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_CreateFromGrammarFile(PhraseRecognizer self, string grammarFilePath,
                                                               ConfidenceLevel minimumConfidence, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Start_Internal(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Stop_Internal(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsRunning_Internal(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Destroy(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DestroyThreaded(IntPtr recognizer);
    }

    public sealed class KeywordRecognizer : PhraseRecognizer
    {
        readonly string[] m_Keywords;

        public KeywordRecognizer(string[] keywords) : this(keywords, ConfidenceLevel.Medium) {}

        // A null or empty list makes a recognizer that hears nothing.
        public KeywordRecognizer(string[] keywords, ConfidenceLevel minimumConfidence)
        {
            m_Keywords = keywords != null ? (string[])keywords.Clone() : new string[0];
            m_Recognizer = CreateFromKeywords(m_Keywords, minimumConfidence);
        }

        public IEnumerable<string> Keywords
        {
            get { return m_Keywords; }
        }
    }

    public sealed class GrammarRecognizer : PhraseRecognizer
    {
        readonly string m_GrammarFilePath;

        public GrammarRecognizer(string grammarFilePath) : this(grammarFilePath, ConfidenceLevel.Medium) {}

        public GrammarRecognizer(string grammarFilePath, ConfidenceLevel minimumConfidence)
        {
            m_GrammarFilePath = grammarFilePath;
            m_Recognizer = CreateFromGrammarFile(grammarFilePath, minimumConfidence);
        }

        public string GrammarFilePath
        {
            get { return m_GrammarFilePath; }
        }
    }

    // Why a dictation session completed.
    public enum DictationCompletionCause
    {
        Complete = 0,
        AudioQualityFailure = 1,
        Canceled = 2,
        TimeoutExceeded = 3,
        PauseLimitExceeded = 4,
        NetworkFailure = 5,
        MicrophoneUnavailable = 6,
        UnknownError = 7,
    }

    // Free-form dictation: hypotheses while the user speaks, results at
    // least as confident as the minimum, the session's completion and
    // errors, all on the main thread.
    public sealed class DictationRecognizer : IDisposable
    {
        IntPtr m_Recognizer;

        public delegate void DictationHypothesisDelegate(string text);
        public delegate void DictationResultDelegate(string text, ConfidenceLevel confidence);
        public delegate void DictationCompletedDelegate(DictationCompletionCause cause);
        public delegate void DictationErrorHandler(string error, int hresult);

        public event DictationHypothesisDelegate DictationHypothesis;
        public event DictationResultDelegate DictationResult;
        public event DictationCompletedDelegate DictationComplete;
        public event DictationErrorHandler DictationError;

        public DictationRecognizer() : this(ConfidenceLevel.Medium, DictationTopicConstraint.Dictation) {}

        public DictationRecognizer(ConfidenceLevel confidenceLevel) : this(confidenceLevel, DictationTopicConstraint.Dictation) {}

        public DictationRecognizer(DictationTopicConstraint topic) : this(ConfidenceLevel.Medium, topic) {}

        public DictationRecognizer(ConfidenceLevel minimumConfidence, DictationTopicConstraint topic)
        {
            INTERNAL_CALL_Create(this, minimumConfidence, topic, out m_Recognizer);
        }

        ~DictationRecognizer()
        {
            IntPtr pointer = Interlocked.Exchange(ref m_Recognizer, IntPtr.Zero);
            if (pointer != IntPtr.Zero)
                DestroyThreaded(pointer);
        }

        public SpeechSystemStatus Status
        {
            get { return m_Recognizer != IntPtr.Zero ? GetStatus(m_Recognizer) : SpeechSystemStatus.Stopped; }
        }

        // Seconds of silence after which the session completes by itself.
        public float AutoSilenceTimeoutSeconds
        {
            get { return m_Recognizer != IntPtr.Zero ? GetAutoSilenceTimeoutSeconds(m_Recognizer) : 0.0f; }
            set
            {
                if (m_Recognizer != IntPtr.Zero)
                    SetAutoSilenceTimeoutSeconds(m_Recognizer, value);
            }
        }

        // Seconds of silence at the start after which the session completes.
        public float InitialSilenceTimeoutSeconds
        {
            get { return m_Recognizer != IntPtr.Zero ? GetInitialSilenceTimeoutSeconds(m_Recognizer) : 0.0f; }
            set
            {
                if (m_Recognizer != IntPtr.Zero)
                    SetInitialSilenceTimeoutSeconds(m_Recognizer, value);
            }
        }

        public void Start()
        {
            if (m_Recognizer != IntPtr.Zero)
                Start(m_Recognizer);
        }

        public void Stop()
        {
            if (m_Recognizer != IntPtr.Zero)
                Stop(m_Recognizer);
        }

        public void Dispose()
        {
            IntPtr pointer = Interlocked.Exchange(ref m_Recognizer, IntPtr.Zero);
            if (pointer != IntPtr.Zero)
                Destroy(pointer);
            GC.SuppressFinalize(this);
        }

        // Called by the engine on the main thread.
        void DictationRecognizer_InvokeHypothesisGeneratedEvent(string keyword)
        {
            DictationHypothesisDelegate handler = DictationHypothesis;
            if (handler != null)
                handler(keyword);
        }

        void DictationRecognizer_InvokeResultGeneratedEvent(string keyword, ConfidenceLevel minimumConfidence)
        {
            DictationResultDelegate handler = DictationResult;
            if (handler != null)
                handler(keyword, minimumConfidence);
        }

        void DictationRecognizer_InvokeCompletedEvent(DictationCompletionCause cause)
        {
            DictationCompletedDelegate handler = DictationComplete;
            if (handler != null)
                handler(cause);
        }

        void DictationRecognizer_InvokeErrorEvent(string error, int hresult)
        {
            DictationErrorHandler handler = DictationError;
            if (handler != null)
                handler(error, hresult);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Create(DictationRecognizer self, ConfidenceLevel minimumConfidence,
                                                DictationTopicConstraint topic, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Start(IntPtr self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Stop(IntPtr self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Destroy(IntPtr self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DestroyThreaded(IntPtr self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern SpeechSystemStatus GetStatus(IntPtr self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetAutoSilenceTimeoutSeconds(IntPtr self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetAutoSilenceTimeoutSeconds(IntPtr self, float seconds);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetInitialSilenceTimeoutSeconds(IntPtr self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetInitialSilenceTimeoutSeconds(IntPtr self, float seconds);
    }
}
