#pragma once

// The table plug-in: rows of typed cells kept by a table service (a master
// server), queried, added, updated and removed over the peer the plug-in is
// attached to, and the reader of the service's tables.
//
// Every field is byte aligned on the bit stream; integers are most
// significant byte first. A text or a raw byte block is a 32-bit length and
// its bytes; a name is at most kMaxColumnNameLength bytes. A cell is one
// type byte (DatabaseCellType, or 255 for an empty cell) and its value: a
// numeric cell a 64-bit double, a text or raw cell its block.
//
//   75 query:   version block (8-bit length, bytes), table, password,
//               8-bit column count and the column names, 8-bit filter count
//               and per filter the column name and a cell (equality), 32-bit
//               row identifier count and the identifiers.
//   76 update:  version block, table, password, 8-bit update mode, 8-bit
//               "has a row identifier", 32-bit row identifier, 8-bit cell
//               count and per cell the column name and the cell.
//   77 remove:  table, password, 32-bit row identifier.
//   78 reply:   a table: 32-bit column count, per column its name and an
//               8-bit type; 32-bit row count, per row a 32-bit row
//               identifier, an 8-bit cell count and the cells.
//
// Every reader checks each field against the bytes that are there and
// answers false for anything that does not fit; a reader's counts are
// bounded by the bytes left before anything is reserved.

#include <cstdint>
#include <string>
#include <vector>

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/PluginInterface.h"
#include "Kits/RakNet/include/RakNetTypes.h"

namespace orvexrak
{
enum DatabaseCellType : uint8_t
{
    DATABASE_NUMERIC = 0,
    DATABASE_STRING = 1,
    DATABASE_BINARY = 2,
};

const uint8_t kDatabaseEmptyCell = 255;
const unsigned kMaxColumnNameLength = 64;

struct DatabaseCell
{
    bool isEmpty = true;
    DatabaseCellType type = DATABASE_NUMERIC;
    double number = 0.0;
    // A text's or a raw block's bytes.
    std::string bytes;

    static DatabaseCell Numeric(double value);
    static DatabaseCell Text(const std::string& value);
    static DatabaseCell Raw(const void* data, uint32_t size);
};

struct DatabaseColumn
{
    std::string name;
    DatabaseCellType type = DATABASE_NUMERIC;
};

struct DatabaseRow
{
    uint32_t rowId = 0;
    std::vector<DatabaseCell> cells;
};

struct DatabaseTable
{
    std::vector<DatabaseColumn> columns;
    std::vector<DatabaseRow> rows;
};

// A named cell of a row update or a query filter.
struct DatabaseNamedCell
{
    std::string column;
    DatabaseCell cell;
};

struct DatabaseQuery
{
    std::string version;
    std::string table;
    std::string password;
    std::vector<std::string> columns;
    std::vector<DatabaseNamedCell> filters;
    std::vector<uint32_t> rowIds;
};

struct DatabaseRowUpdate
{
    std::string version;
    std::string table;
    std::string password;
    uint8_t updateMode = 0;
    bool hasRowId = false;
    uint32_t rowId = 0;
    std::vector<DatabaseNamedCell> cells;
};

struct DatabaseRowRemoval
{
    std::string table;
    std::string password;
    uint32_t rowId = 0;
};

void WriteDatabaseCell(BitStream& out, const DatabaseCell& cell);
bool ReadDatabaseCell(BitStream& in, DatabaseCell& cell);
// The whole 78 reply, id byte first.
void WriteDatabaseTable(BitStream& out, const DatabaseTable& table);
// The table after the id byte of a 78 reply (the stream's read position at
// it). False, with the table cleared, when it does not fit.
bool ReadDatabaseTable(BitStream& in, DatabaseTable& table);
// The requests after their id byte.
bool ReadDatabaseQuery(BitStream& in, DatabaseQuery& query);
bool ReadDatabaseRowUpdate(BitStream& in, DatabaseRowUpdate& update);
bool ReadDatabaseRowRemoval(BitStream& in, DatabaseRowRemoval& removal);
// The requests, id byte first.
void WriteDatabaseQuery(BitStream& out, const DatabaseQuery& query);
void WriteDatabaseRowUpdate(BitStream& out, const DatabaseRowUpdate& update);
void WriteDatabaseRowRemoval(BitStream& out, const DatabaseRowRemoval& removal);

class LightweightDatabaseClient : public PluginInterface
{
public:
    // Each sends one request (reliable ordered, channel 0) to the table
    // service at `to`; false when the plug-in is not attached or the peer
    // refuses the send.
    bool QueryTable(const DatabaseQuery& query, SystemAddress to, bool broadcast);
    bool UpdateRow(const DatabaseRowUpdate& update, SystemAddress to, bool broadcast);
    bool RemoveRow(const DatabaseRowRemoval& removal, SystemAddress to, bool broadcast);
};
} // namespace orvexrak
