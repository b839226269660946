#pragma once

// HTTP header names to values, ordered by an ASCII case-insensitive byte
// comparison ("content-type" and "Content-Type" are one key), and the
// request-header rules of web requests: the name and value validators, the
// reserved names scripts cannot set (SetChecked) and the parser of the
// header lines a server sends (ParseLines).
//
// Names and values are byte strings of their own length (a value may hold a
// zero byte); the validators and the parser read only the bytes they are
// given.
//
// Threading: none of its own; the owner guards a map that two threads see.

#include <cstddef>
#include <map>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Web/WebRequestError.h"

// Every byte in '!'..'~' and none of the 17 separators; false when empty.
bool IsValidHeaderName(const char* name, size_t length);
// Quoted strings must close, a backslash escapes only inside one, no
// comment parenthesis outside one, CR only as CR LF + space or tab (a folded
// line), every other byte in ' '..'~'.
bool IsValidHeaderValue(const char* value, size_t length);
// Byte for byte, with case: one of the names only the engine sets.
bool IsReservedHeaderName(const char* name, size_t length);

class HeaderMap
{
public:
    struct Less
    {
        bool operator()(const CoreString& a, const CoreString& b) const;
    };
    typedef std::map<CoreString, CoreString, Less> Map;

    // An absent name is inserted; a present one takes the new value when
    // `replace` is set, else becomes existing + "," + value.
    void Set(const CoreString& name, const CoreString& value, bool replace);
    // Validation first (32 name, 33 value, 34 reserved name), then Set.
    WebRequestError SetChecked(const CoreString& name, const CoreString& value, bool replace);
    // Null when absent.
    const CoreString* Find(const CoreString& name) const;
    bool Contains(const CoreString& name) const { return Find(name) != nullptr; }
    void Erase(const CoreString& name) { m_Map.erase(name); }
    void Clear() { m_Map.clear(); }
    size_t Size() const { return m_Map.size(); }
    const Map& Entries() const { return m_Map; }

    // Stores the "name: value" lines of the bytes: a status line and a line
    // without ":" store nothing; the name is kept as sent, the value loses
    // its leading white space and keeps its trailing; a non-empty value joins
    // an earlier one with ",", an empty one replaces it.
    void ParseLines(const char* bytes, size_t length);

private:
    Map m_Map;
};
