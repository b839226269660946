#pragma once

// The internal calls of the scripts' JsonUtility (Managed/JsonUtility.cs):
//   "OrvexEngine.JsonUtility::ToJson"             (object, bool prettyPrint) -> string
//   "OrvexEngine.JsonUtility::FromJson"           (string json, Type type) -> object
//   "OrvexEngine.JsonUtility::FromJsonOverwrite"  (string json, object objectToOverwrite)
// They pass transfer flags 0 and refuse engine objects (classes deriving from
// the engine's Object that are no script behaviours) with an
// ArgumentException; a refused text raises an ArgumentException carrying the
// error text. ToJson of null gives the empty string.
//
// The JSON serialization module registers them through its module entry
// (kModuleJsonSerialization); RegisterJsonUtilityInternalCalls may be called
// directly as well (registering twice is harmless).
//
// Threading: main thread.

void RegisterJsonUtilityInternalCalls();
