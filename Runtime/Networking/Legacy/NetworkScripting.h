#pragma once

// The scripts' side of network views over the scripting runtime: the
// calls by name of [RPC] methods (finding the method on a game object's
// scripts in component order, checking and coding the arguments by the
// declared parameter types, reading them back and invoking the method of
// the first script that takes them), the state a script serializes in
// "OnSerializeNetworkView" through a managed BitStream bound to the packer
// for the call, and "OnNetworkInstantiate" on a network-instantiated
// hierarchy.
//
// Argument coding by declared type: bool 1 bit, byte 8 bits, int and
// NetworkPlayer 32 bits, float its 32-bit pattern, string the kit's text
// coding (at most 4096 characters), Vector3 3 floats, Quaternion 4 floats
// (x, y, z, w), NetworkViewID its packed form; an array of bool, byte, int,
// float, NetworkPlayer, NetworkViewID, Vector3 or Quaternion a 32-bit count
// and then the elements field by field little-endian (1, 1, 4, 4, 4, 12,
// 12 and 16 bytes). A trailing NetworkMessageInfo is not sent: it receives
// the arriving call's info. A count is checked against the bits left
// before any array is made.
//
// The legacy networking's wiring installs it; every entry answers as
// "no such method" while the scripting runtime is not loaded.
//
// Threading: main thread, attached to the scripting domain.

#include "Runtime/Core/Utilities/CoreString.h"

namespace orvexrak
{
class BitStream;
}
typedef struct _MonoArray MonoArray;
typedef struct _MonoString MonoString;

void InstallNetworkScripting();
// Leaves the call and serializer slots alone when someone else filled them.
void UninstallNetworkScripting();

// Logs "Strings sent via RPC calls may not be larger than 4096 UTF8
// characters" for 4096 or more bytes; the text still goes, cut by the coding.
void WriteRPCString(orvexrak::BitStream& stream, const CoreString& text);
// Null when the text does not decode (the read position stays).
MonoString* ReadRPCString(orvexrak::BitStream& stream);
