#pragma once

// Helpers of the JSON suites: one field written into a compact document, one
// field read from a document, and a small record with a nested value.

#include <string>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Serialization/Json/JSONRead.h"
#include "Runtime/Serialization/Json/JSONWrite.h"

namespace jsontest
{
// The compact document holding `value` as the member "f".
template<class T>
std::string WriteField(T value, TransferMetaFlags meta = kNoTransferFlags,
                       TransferFlags flags = kNoTransferInstructionFlags)
{
    JSONWrite writer(flags);
    writer.Transfer(value, "f", meta);
    CoreString text;
    writer.OutputToString(text, false);
    return text.c_str();
}

// Reads the member "f" of `json` into `value`; true when it was there.
template<class T>
bool ReadField(const char* json, T& value, TransferMetaFlags meta = kNoTransferFlags,
               TransferFlags flags = kNoTransferInstructionFlags)
{
    JSONRead reader(json, flags);
    reader.Transfer(value, "f", meta);
    return reader.DidReadLastField();
}

struct Record
{
    int32_t a = 5;
    Vector3f v = Vector3f(1, 2, 3);
    bool b = true;

    static const char* GetTypeString() { return "Record"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(v, "v");
        transfer.Transfer(b, "b");
    }
};
} // namespace jsontest
