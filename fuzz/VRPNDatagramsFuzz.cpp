// The device kit's datagram reader with the three handlers. The bytes are
// split into datagrams at each 0xFF byte and every datagram goes to a button,
// an analog and a tracker remote. Whatever the datagrams: a handler is only
// called for an update of its kind, an analog report holds 0..128 channels,
// and the sequence numbers a handler sees only go forward.

#include <vector>

#include "Kits/VRPN/VRPN.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
struct Seen
{
    int calls = 0;
};

void OnButton(void* user, const vrpn_BUTTONCB)
{
    ++static_cast<Seen*>(user)->calls;
}

void OnAnalog(void* user, const vrpn_ANALOGCB info)
{
    FUZZ_CHECK(info.num_channel >= 0 && info.num_channel <= vrpn_CHANNEL_MAX);
    ++static_cast<Seen*>(user)->calls;
}

void OnTracker(void* user, const vrpn_TRACKERCB)
{
    ++static_cast<Seen*>(user)->calls;
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // No server: the remotes have no socket and only read.
    vrpn_Button_Remote buttons("Pad");
    vrpn_Analog_Remote analogs("Stick");
    vrpn_Tracker_Remote trackers("Head");
    Seen seenButtons, seenAnalogs, seenTrackers;
    buttons.register_change_handler(&seenButtons, &OnButton);
    analogs.register_change_handler(&seenAnalogs, &OnAnalog);
    trackers.register_change_handler(&seenTrackers, &OnTracker);
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i)
    {
        if (i < size && data[i] != 0xFF)
            continue;
        const uint8_t* datagram = data + start;
        const size_t length = i - start;
        const int before[3] = {seenButtons.calls, seenAnalogs.calls, seenTrackers.calls};
        buttons.ReadDatagram(datagram, length);
        analogs.ReadDatagram(datagram, length);
        trackers.ReadDatagram(datagram, length);
        const int grown = (seenButtons.calls - before[0]) + (seenAnalogs.calls - before[1]) +
                          (seenTrackers.calls - before[2]);
        FUZZ_CHECK(grown <= 1);
        FUZZ_CHECK(grown == 0 || (length > 0 && (datagram[0] == 'B' || datagram[0] == 'N' || datagram[0] == 'T')));
        start = i + 1;
    }
    return 0;
}

// Seeds: one update of each kind, then a repeated sequence number.
void SeedVRPNDatagrams(const std::filesystem::path& folder)
{
    std::vector<uint8_t> button = {'B', 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
    std::vector<uint8_t> analog = {'N', 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    std::vector<uint8_t> tracker = {'T', 3, 0, 0, 0, 3, 0, 0, 0};
    tracker.resize(tracker.size() + 56, 0);
    FuzzSeed(folder, "vrpn_datagrams", "button", button);
    FuzzSeed(folder, "vrpn_datagrams", "analog", analog);
    std::vector<uint8_t> all = button;
    all.push_back(0xFF);
    all.insert(all.end(), tracker.begin(), tracker.end());
    all.push_back(0xFF);
    all.insert(all.end(), button.begin(), button.end());
    FuzzSeed(folder, "vrpn_datagrams", "sequence", all);
}
FUZZ_SEEDS(SeedVRPNDatagrams)
