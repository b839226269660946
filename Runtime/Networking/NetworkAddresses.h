#pragma once

// The host's addresses: local IPv4 addresses and whether one is public, the
// broadcast addresses of its interfaces, the DNS look-up of a service host
// and the local address a routed datagram would leave from.
//
// The interface lists are read with getifaddrs (IPv4 entries in interface
// order); the Collect forms take a list given to them, so that the rules can
// be checked on any list.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"

struct ifaddrs;

enum
{
    kMaxLocalAddresses = 10,
    kLocalAddressTextSize = 16,
};
typedef char LocalAddressText[kLocalAddressTextSize];

// Dotted texts of the IPv4 addresses, "127.0.0.1" skipped, at most 10.
int CollectLocalAddresses(const ifaddrs* interfaces, LocalAddressText* list);
// The same over the system's list; 0 after printing why it failed.
int GetLocalAddressList(LocalAddressText* list);

// The last address of the list decides: public unless it is 127.0.0.1 or
// lies in one of the private ranges. False for an empty list.
bool HasPublicAddress(const LocalAddressText* list, int count);
bool HasPublicAddress();

// (interface address | ~netmask) of every interface that is up, not loopback
// and broadcast-capable, in host byte order, without duplicates and sorted,
// at most `capacity`; the count.
int CollectBroadcastAddresses(const ifaddrs* interfaces, uint32_t* addresses, int capacity);
// The same over the system's list; -1 when it cannot be read.
int GetBroadcastAddresses(uint32_t* addresses, int capacity);

// The dotted IPv4 text of the name (following its alias once), empty after
// printing "DNSLookup: Error looking up %s (%d)\n".
CoreString DNSLookup(const char* hostName);

// The local address of a UDP socket connected (nothing is sent) to the probe
// address and port; "0.0.0.0" after printing why it failed. The player gives
// a documentation address (kLocalIPProbeAddress).
#define kLocalIPProbeAddress "192.0.2.1"
CoreString GetLocalIP(const char* probeAddress = kLocalIPProbeAddress, uint16_t probePort = 80);
