/*
 * Turns database queries, row updates, row removals and result tables into message bytes and back,
 * and sends the three kinds of request through the attached peer. Each Write function has a Read
 * partner that must take the same fields in the same order. The message writers put the message id
 * first while their readers start behind it, so a caller skips that byte before reading. 32-bit
 * counts and sizes from the stream are compared with the bytes left before memory is sized by
 * them.
 */
#include "Kits/RakNet/include/LightweightDatabaseClient.h"

#include "Kits/RakNet/include/MessageIdentifiers.h"
#include "Kits/RakNet/include/RakPeerInterface.h"

namespace orvexrak
{
namespace
{
// Whole bytes still unread, a started byte being rounded away. The readers use it as the ceiling
// for counts and sizes.
uint32_t BytesLeft(const BitStream& in)
{
    return in.GetNumberOfUnreadBits() / 8;
}

// A 32-bit size, then the bytes from a byte boundary. An empty string writes no padding, and
// ReadBlock skips the alignment for size 0 to match.
void WriteBlock(BitStream& out, const std::string& bytes)
{
    out.Write(uint32_t(bytes.size()));
    if (!bytes.empty())
        out.WriteAlignedBytes(reinterpret_cast<const unsigned char*>(bytes.data()), unsigned(bytes.size()));
}

bool ReadBlock(BitStream& in, std::string& bytes, uint32_t limit)
{
    uint32_t size = 0;
    // The size is tested before the resize, so a large number in a short message allocates
    // nothing.
    if (!in.Read(size) || size > limit || size > BytesLeft(in))
        return false;
    bytes.resize(size);
    return size == 0 || in.ReadAlignedBytes(reinterpret_cast<unsigned char*>(&bytes[0]), size);
}

bool ReadName(BitStream& in, std::string& name)
{
    return ReadBlock(in, name, kMaxColumnNameLength);
}

bool ReadText(BitStream& in, std::string& text)
{
    return ReadBlock(in, text, ~0u);
}

// The count travels in one byte, so a list may hold at most 255 cells.
void WriteNamedCells(BitStream& out, const std::vector<DatabaseNamedCell>& cells)
{
    out.Write(uint8_t(cells.size()));
    for (const DatabaseNamedCell& named : cells)
    {
        WriteBlock(out, named.column);
        WriteDatabaseCell(out, named.cell);
    }
}

bool ReadNamedCells(BitStream& in, std::vector<DatabaseNamedCell>& cells)
{
    uint8_t count = 0;
    if (!in.Read(count))
        return false;
    cells.resize(count);
    for (DatabaseNamedCell& named : cells)
        if (!ReadName(in, named.column) || !ReadDatabaseCell(in, named.cell))
            return false;
    return true;
}

// Queues the stream with the plugin's peer, reliable and ordered on channel 0, so that requests to
// one receiver keep their order. False when the plugin has no peer or Send refuses.
bool SendTo(PluginInterface& plugin, const BitStream& stream, SystemAddress to, bool broadcast)
{
    RakPeerInterface* peer = plugin.GetPeer();
    return peer != nullptr && peer->Send(&stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, broadcast);
}
} // namespace

DatabaseCell DatabaseCell::Numeric(double value)
{
    DatabaseCell cell;
    cell.isEmpty = false;
    cell.type = DATABASE_NUMERIC;
    cell.number = value;
    return cell;
}

DatabaseCell DatabaseCell::Text(const std::string& value)
{
    DatabaseCell cell;
    cell.isEmpty = false;
    cell.type = DATABASE_STRING;
    cell.bytes = value;
    return cell;
}

DatabaseCell DatabaseCell::Raw(const void* data, uint32_t size)
{
    DatabaseCell cell;
    cell.isEmpty = false;
    cell.type = DATABASE_BINARY;
    cell.bytes.assign(static_cast<const char*>(data), size);
    return cell;
}

// An empty cell is one marker byte without a value. Other cells are the type byte followed by the
// number, or by a sized block for text and binary.
void WriteDatabaseCell(BitStream& out, const DatabaseCell& cell)
{
    if (cell.isEmpty)
    {
        out.Write(kDatabaseEmptyCell);
        return;
    }
    out.Write(uint8_t(cell.type));
    if (cell.type == DATABASE_NUMERIC)
        out.Write(cell.number);
    else
        WriteBlock(out, cell.bytes);
}

bool ReadDatabaseCell(BitStream& in, DatabaseCell& cell)
{
    cell = DatabaseCell();
    uint8_t type = 0;
    if (!in.Read(type))
        return false;
    // Tested before the range check, so the marker does not have to lie among the cell types. The
    // cell then stays as reset above.
    if (type == kDatabaseEmptyCell)
        return true;
    if (type > DATABASE_BINARY)
        return false;
    cell.isEmpty = false;
    cell.type = DatabaseCellType(type);
    if (cell.type == DATABASE_NUMERIC)
        return in.Read(cell.number);
    return ReadText(in, cell.bytes);
}

// The columns come first, each as name and type, then the rows. A row carries its own one-byte
// cell count, independent of the number of columns.
void WriteDatabaseTable(BitStream& out, const DatabaseTable& table)
{
    out.Write(uint8_t(ID_DATABASE_QUERY_REPLY));
    out.Write(uint32_t(table.columns.size()));
    for (const DatabaseColumn& column : table.columns)
    {
        WriteBlock(out, column.name);
        out.Write(uint8_t(column.type));
    }
    out.Write(uint32_t(table.rows.size()));
    for (const DatabaseRow& row : table.rows)
    {
        out.Write(row.rowId);
        out.Write(uint8_t(row.cells.size()));
        for (const DatabaseCell& cell : row.cells)
            WriteDatabaseCell(out, cell);
    }
}

// Rebuilds table from a reply. On failure table is emptied, so a caller never sees half a result.
bool ReadDatabaseTable(BitStream& in, DatabaseTable& table)
{
    table = DatabaseTable();
    // The 5 bytes of a column are its 32-bit name size and its type byte, so 20 bytes left allow
    // at most 4 columns. The 5 of a row are its id and its cell count.
    uint32_t columns = 0;
    // A column takes at least 5 bytes, a row at least 5.
    if (!in.Read(columns) || columns > BytesLeft(in) / 5)
        return false;
    table.columns.resize(columns);
    for (DatabaseColumn& column : table.columns)
    {
        uint8_t type = 0;
        if (!ReadName(in, column.name) || !in.Read(type) || type > DATABASE_BINARY)
        {
            table = DatabaseTable();
            return false;
        }
        column.type = DatabaseCellType(type);
    }
    uint32_t rows = 0;
    if (!in.Read(rows) || rows > BytesLeft(in) / 5)
    {
        table = DatabaseTable();
        return false;
    }
    table.rows.resize(rows);
    for (DatabaseRow& row : table.rows)
    {
        uint8_t cells = 0;
        if (!in.Read(row.rowId) || !in.Read(cells))
        {
            table = DatabaseTable();
            return false;
        }
        row.cells.resize(cells);
        for (DatabaseCell& cell : row.cells)
        {
            if (!ReadDatabaseCell(in, cell))
            {
                table = DatabaseTable();
                return false;
            }
        }
    }
    return true;
}

// The version has a one-byte length, the other strings a 32-bit one. It follows two whole bytes,
// so in a stream that starts on a byte boundary its alignment adds nothing, even for an empty
// version.
void WriteDatabaseQuery(BitStream& out, const DatabaseQuery& query)
{
    out.Write(uint8_t(ID_DATABASE_QUERY_REQUEST));
    out.Write(uint8_t(query.version.size()));
    out.WriteAlignedBytes(reinterpret_cast<const unsigned char*>(query.version.data()), unsigned(query.version.size()));
    WriteBlock(out, query.table);
    WriteBlock(out, query.password);
    out.Write(uint8_t(query.columns.size()));
    for (const std::string& column : query.columns)
        WriteBlock(out, column);
    WriteNamedCells(out, query.filters);
    out.Write(uint32_t(query.rowIds.size()));
    for (uint32_t id : query.rowIds)
        out.Write(id);
}

static bool ReadVersion(BitStream& in, std::string& version)
{
    uint8_t size = 0;
    if (!in.Read(size) || size > BytesLeft(in))
        return false;
    version.resize(size);
    return size == 0 || in.ReadAlignedBytes(reinterpret_cast<unsigned char*>(&version[0]), size);
}

// Takes the fields in the order of WriteDatabaseQuery. On false, query may hold the fields read so
// far.
bool ReadDatabaseQuery(BitStream& in, DatabaseQuery& query)
{
    query = DatabaseQuery();
    uint8_t columns = 0;
    if (!ReadVersion(in, query.version) || !ReadText(in, query.table) || !ReadText(in, query.password) ||
        !in.Read(columns))
        return false;
    query.columns.resize(columns);
    for (std::string& column : query.columns)
        if (!ReadName(in, column))
            return false;
    uint32_t ids = 0;
    if (!ReadNamedCells(in, query.filters) || !in.Read(ids) || ids > BytesLeft(in) / 4)
        return false;
    query.rowIds.resize(ids);
    // The test above proved 4 bytes for each id, so these reads cannot fail.
    for (uint32_t& id : query.rowIds)
        in.Read(id);
    return true;
}

void WriteDatabaseRowUpdate(BitStream& out, const DatabaseRowUpdate& update)
{
    out.Write(uint8_t(ID_DATABASE_UPDATE_ROW));
    out.Write(uint8_t(update.version.size()));
    out.WriteAlignedBytes(reinterpret_cast<const unsigned char*>(update.version.data()),
                          unsigned(update.version.size()));
    WriteBlock(out, update.table);
    WriteBlock(out, update.password);
    out.Write(update.updateMode);
    out.Write(uint8_t(update.hasRowId ? 1 : 0));
    // Sent even when there is no row id, so the layout is the same in both cases and the reader
    // needs no branch.
    out.Write(update.rowId);
    WriteNamedCells(out, update.cells);
}

bool ReadDatabaseRowUpdate(BitStream& in, DatabaseRowUpdate& update)
{
    update = DatabaseRowUpdate();
    uint8_t hasRowId = 0;
    if (!ReadVersion(in, update.version) || !ReadText(in, update.table) || !ReadText(in, update.password) ||
        !in.Read(update.updateMode) || !in.Read(hasRowId) || !in.Read(update.rowId))
        return false;
    update.hasRowId = hasRowId != 0;
    return ReadNamedCells(in, update.cells);
}

// Unlike the other two requests, a removal carries no version.
void WriteDatabaseRowRemoval(BitStream& out, const DatabaseRowRemoval& removal)
{
    out.Write(uint8_t(ID_DATABASE_REMOVE_ROW));
    WriteBlock(out, removal.table);
    WriteBlock(out, removal.password);
    out.Write(removal.rowId);
}

bool ReadDatabaseRowRemoval(BitStream& in, DatabaseRowRemoval& removal)
{
    removal = DatabaseRowRemoval();
    return ReadText(in, removal.table) && ReadText(in, removal.password) && in.Read(removal.rowId);
}

// True says that the peer accepted the message for sending, not that it arrived.
bool LightweightDatabaseClient::QueryTable(const DatabaseQuery& query, SystemAddress to, bool broadcast)
{
    BitStream out;
    WriteDatabaseQuery(out, query);
    return SendTo(*this, out, to, broadcast);
}

bool LightweightDatabaseClient::UpdateRow(const DatabaseRowUpdate& update, SystemAddress to, bool broadcast)
{
    BitStream out;
    WriteDatabaseRowUpdate(out, update);
    return SendTo(*this, out, to, broadcast);
}

bool LightweightDatabaseClient::RemoveRow(const DatabaseRowRemoval& removal, SystemAddress to, bool broadcast)
{
    BitStream out;
    WriteDatabaseRowRemoval(out, removal);
    return SendTo(*this, out, to, broadcast);
}
} // namespace orvexrak
