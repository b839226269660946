// A master server's host list reply of 1,000 rows read into HostData
// records: the kit's table reader over the reply, then each row's cells
// checked by position and cut into the record (the address cell split into
// dotted texts), as the master server interface takes a reply. Floor: the
// same reply read with the kit's table reader alone and its cells copied
// into plain structs. Target: at most 1.5x the floor (the cell checks and
// the address parsing are the interface's rule). items/s is rows per
// second.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/LightweightDatabaseClient.h"
#include "Runtime/Networking/Legacy/MasterServerInterface.h"

namespace
{
constexpr uint32_t kRows = 1000;

// The reply, id byte first: rows of the master server's 13 cells, each with
// two addresses.
const std::vector<uint8_t>& Reply()
{
    static const std::vector<uint8_t> bytes = []
    {
        using orvexrak::DatabaseCell;
        orvexrak::DatabaseTable table;
        table.columns.resize(kHostCellCount);
        for (uint32_t i = 0; i < kRows; ++i)
        {
            char ips[32] = {};
            std::snprintf(ips, 16, "10.0.%u.%u", i / 250, i % 250 + 1);
            std::memcpy(ips + 16, "127.0.0.1", 9);
            orvexrak::DatabaseRow row;
            row.rowId = i;
            row.cells = {DatabaseCell::Numeric(i),
                         DatabaseCell::Text("127.0.0.1"),
                         DatabaseCell::Numeric(0),
                         DatabaseCell::Numeric(0),
                         DatabaseCell::Numeric(i % 2),
                         DatabaseCell::Text("game " + std::to_string(i)),
                         DatabaseCell::Numeric(3),
                         DatabaseCell::Numeric(16),
                         DatabaseCell::Numeric(0),
                         DatabaseCell::Raw(ips, 32),
                         DatabaseCell::Numeric(25000 + i),
                         DatabaseCell::Text("a comment"),
                         DatabaseCell::Text(std::to_string(1000003ull * i))};
            table.rows.push_back(row);
        }
        orvexrak::BitStream out;
        orvexrak::WriteDatabaseTable(out, table);
        return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetNumberOfBytesUsed());
    }();
    return bytes;
}

struct PlainHost
{
    double nat = 0, players = 0, limit = 0, password = 0, port = 0;
    std::string name, ips, comment, guid;
};

void BM_HostList_HostData(benchmark::State& state)
{
    std::vector<uint8_t> bytes = Reply();
    const CoreString gameType("test-type");
    for (auto _ : state)
    {
        orvexrak::BitStream in(bytes.data(), unsigned(bytes.size()), false);
        in.IgnoreBits(8);
        orvexrak::DatabaseTable table;
        orvexrak::ReadDatabaseTable(in, table);
        dynamic_array<HostData> hosts(kMemNetwork);
        for (const orvexrak::DatabaseRow& row : table.rows)
        {
            HostData host;
            if (ReadHostRow(row, gameType, host))
                hosts.push_back(host);
        }
        benchmark::DoNotOptimize(hosts.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_HostList_PluginReaderFloor(benchmark::State& state)
{
    std::vector<uint8_t> bytes = Reply();
    for (auto _ : state)
    {
        orvexrak::BitStream in(bytes.data(), unsigned(bytes.size()), false);
        in.IgnoreBits(8);
        orvexrak::DatabaseTable table;
        orvexrak::ReadDatabaseTable(in, table);
        std::vector<PlainHost> hosts;
        hosts.reserve(table.rows.size());
        for (const orvexrak::DatabaseRow& row : table.rows)
        {
            PlainHost host;
            host.nat = row.cells[kHostCellUseNat].number;
            host.name = row.cells[kHostCellGameName].bytes;
            host.players = row.cells[kHostCellConnectedPlayers].number;
            host.limit = row.cells[kHostCellPlayerLimit].number;
            host.password = row.cells[kHostCellPasswordProtected].number;
            host.ips = row.cells[kHostCellIP].bytes;
            host.port = row.cells[kHostCellPort].number;
            host.comment = row.cells[kHostCellComment].bytes;
            host.guid = row.cells[kHostCellGUID].bytes;
            hosts.push_back(std::move(host));
        }
        benchmark::DoNotOptimize(hosts.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
} // namespace

BENCHMARK(BM_HostList_HostData);
BENCHMARK(BM_HostList_PluginReaderFloor);
