/*
 * Provides the millisecond clock and the address and guid values, with their conversions to and
 * from text.
 */
#include "Kits/RakNet/include/RakNetTypes.h"

#include <arpa/inet.h>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvexrak
{
const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;
const RakNetGUID UNASSIGNED_RAKNET_GUID;

// Milliseconds since the first call in this process, from a clock that does not jump when the
// system time is set.
RakNetTime GetTime()
{
    static const std::chrono::steady_clock::time_point s_Zero = std::chrono::steady_clock::now();
    return RakNetTime(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - s_Zero).count());
}

SystemAddress::SystemAddress(const char* dottedText, uint16_t portNumber) : port(portNumber)
{
    // A bad text drops the port as well, which leaves the unassigned address that callers can
    // compare with.
    if (!SetBinaryAddress(dottedText))
        *this = SystemAddress();
}

// Accepts numeric IPv4 only; host names are not looked up. binaryAddress is in network byte order
// and is untouched on failure.
bool SystemAddress::SetBinaryAddress(const char* dottedText)
{
    in_addr parsed;
    if (dottedText == nullptr || inet_pton(AF_INET, dottedText, &parsed) != 1)
        return false;
    binaryAddress = parsed.s_addr;
    return true;
}

void SystemAddress::ToString(bool writePort, char* dest) const
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&binaryAddress);
    if (writePort)
        snprintf(dest, 22, "%u.%u.%u.%u|%u", b[0], b[1], b[2], b[3], unsigned(port));
    else
        snprintf(dest, 22, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

// The text is overwritten by the next call on the same thread.
const char* SystemAddress::ToString(bool writePort) const
{
    static thread_local char s_Text[22];
    ToString(writePort, s_Text);
    return s_Text;
}

void RakNetGUID::ToString(char* dest) const
{
    snprintf(dest, 21, "%" PRIu64, g);
}

const char* RakNetGUID::ToString() const
{
    static thread_local char s_Text[21];
    ToString(s_Text);
    return s_Text;
}

bool RakNetGUID::FromString(const char* text)
{
    if (text == nullptr || *text < '0' || *text > '9')
        return false;
    uint64_t value = 0;
    for (const char* p = text; *p; ++p)
    {
        if (*p < '0' || *p > '9')
            return false;
        const uint64_t digit = uint64_t(*p - '0');
        // Refuses a digit that would overflow: after 1844674407370955161 a 5 still fits in 64
        // bits, a 6 does not.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    g = value;
    return true;
}

SocketDescriptor::SocketDescriptor(uint16_t portNumber, const char* host) : port(portNumber)
{
    if (host)
        snprintf(hostAddress, sizeof(hostAddress), "%s", host);
}
} // namespace orvexrak
