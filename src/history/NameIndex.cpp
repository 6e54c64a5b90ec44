/*
 * Packs entry names into blocks and finds the ids whose name holds a given part. Update calls
 * PackOneBlock until nothing is left, and ForEachMatchingBlock unpacks the blocks from the newest
 * and hands the matches to its visitor. Names and ids run in parallel, the nth name belonging to
 * the nth difference, so the packing and the reading loop must change together.
 */
#include "history/NameIndex.h"

#include "history/HistoryDatabase.h"

#include <sqlite3.h>

#include <string>

namespace {

unsigned char FoldAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// A block's ids are stored as the differences to the id before, each in
// seven-bit groups, lowest first, the high bit set on all but the last.
void AppendDelta(std::string &ids, std::uint64_t delta)
{
    // For example 300 becomes the bytes AC 02: its low seven bits, 2C, with the high bit set, then
    // 300 >> 7 = 2.
    while (delta >= 0x80) {
        ids.push_back(static_cast<char>((delta & 0x7f) | 0x80));
        delta >>= 7;
    }
    ids.push_back(static_cast<char>(delta));
}

bool ReadDelta(std::string_view ids, std::size_t &at, std::uint64_t &delta)
{
    delta = 0;
    // Reads at most ten bytes, with shifts 0 to 63. A number that has not ended by then, or is cut
    // off by the end of ids, gives false.
    for (unsigned shift = 0; at < ids.size() && shift < 64; shift += 7) {
        const auto byte = static_cast<unsigned char>(ids[at++]);
        delta |= std::uint64_t(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

// A block being filled: its names, each ended by NUL (no file name holds
// one), and their ids.
struct Block {
    std::int64_t First = 0, Last = 0, Count = 0;
    std::string Names, Ids;

    void Add(std::int64_t id, std::string_view name)
    {
        // The first difference is the id itself, since readers start each block from 0: ids 100,
        // 103 and 110 are stored as 100, 3 and 7. Ids must be added in rising order, or the
        // unsigned difference would wrap.
        AppendDelta(Ids, static_cast<std::uint64_t>(id - (Count == 0 ? 0 : Last)));
        if (Count++ == 0)
            First = id;
        Last = id;
        Names.append(name);
        Names.push_back('\0');
    }
};

// Packs up to one block of the entries after the last block, topping up a
// last block that is not full; false when nothing was left to pack or on failure.
bool PackOneBlock(HistoryDatabase &db, bool &failed)
{
    Block block;
    {
        HistoryStatement last(db.Handle(), "SELECT last_id, first_id, count, names, ids FROM name_blocks "
                                           "ORDER BY last_id DESC LIMIT 1");
        if (last.Step()) {
            // Taken even from a full block, because the query for new entries starts after it; the
            // rest is loaded only when there is room.
            block.Last = last.Integer(0);
            if (last.Integer(2) < NameIndex::BlockEntries) {
                block.First = last.Integer(1);
                block.Count = last.Integer(2);
                block.Names = last.Bytes(3);
                block.Ids = last.Bytes(4);
            }
        }
        failed = last.Failed();
    }
    // Remembers the key of the row being topped up before Add moves Last on; 0 means a new block
    // with no row to replace.
    const std::int64_t topped = block.Count > 0 ? block.Last : 0;
    HistoryStatement entries(db.Handle(), "SELECT id, name FROM events WHERE id > ?1 AND name != x'' ORDER BY id LIMIT ?2");
    // Asks for no more than fits: a block holding 4000 names takes up to 96.
    entries.Bind(1, block.Last).Bind(2, NameIndex::BlockEntries - block.Count);
    std::int64_t added = 0;
    while (entries.Step()) {
        block.Add(entries.Integer(0), entries.Bytes(1));
        ++added;
    }
    if (entries.Failed() || failed) {
        failed = true;
        return false;
    }
    if (added == 0)
        return false;
    HistoryStatement removeTopped(db.Handle(), "DELETE FROM name_blocks WHERE last_id = ?1");
    HistoryStatement insert(db.Handle(),
                            "INSERT INTO name_blocks(last_id, first_id, count, names, ids) VALUES(?1, ?2, ?3, ?4, ?5)");
    insert.Bind(1, block.Last).Bind(2, block.First).Bind(3, block.Count).BindBytes(4, block.Names).BindBytes(5, block.Ids);
    // Replacing the row takes a delete and an insert, which share the caller's transaction, so a
    // failure between them does not lose the old block.
    failed = (topped > 0 && !removeTopped.Bind(1, topped).Run()) || !insert.Run();
    return !failed;
}

} // namespace

bool NameContainsPart(std::string_view name, std::string_view part)
{
    // An empty part matches any name, and part[0] below needs at least one byte.
    if (part.empty())
        return true;
    const auto first = FoldAscii(static_cast<unsigned char>(part[0]));
    // Written as a sum because name.size() - part.size() would wrap when the part is longer than
    // the name.
    for (std::size_t at = 0; at + part.size() <= name.size(); ++at) {
        if (FoldAscii(static_cast<unsigned char>(name[at])) != first)
            continue;
        std::size_t i = 1;
        while (i < part.size() &&
               FoldAscii(static_cast<unsigned char>(name[at + i])) == FoldAscii(static_cast<unsigned char>(part[i])))
            ++i;
        if (i == part.size())
            return true;
    }
    return false;
}

namespace NameIndex {

bool Update(HistoryDatabase &db)
{
    for (;;) {
        if (!db.Exec("BEGIN IMMEDIATE"))
            return false;
        bool failed = false;
        const bool packed = PackOneBlock(db, failed);
        // Blocks committed in earlier rounds stay when a later one fails, and the next update goes
        // on after them.
        if (!db.Exec(failed ? "ROLLBACK" : "COMMIT") || failed)
            return false;
        if (!packed)
            return true;
    }
}

std::int64_t IndexedUpTo(sqlite3 *db)
{
    HistoryStatement last(db, "SELECT max(last_id) FROM name_blocks");
    // max() gives one row even for an empty table, holding null, hence the second check.
    return last.Step() && !last.IsNull(0) ? last.Integer(0) : 0;
}

bool ForEachMatchingBlock(sqlite3 *db, std::string_view part, std::int64_t beforeId, const BlockVisitor &visit)
{
    HistoryStatement blocks(
        db, "SELECT first_id, last_id, names, ids FROM name_blocks WHERE first_id < ?1 ORDER BY last_id DESC");
    blocks.Bind(1, beforeId);
    std::vector<std::int64_t> found;
    while (blocks.Step()) {
        const std::string_view names = blocks.Bytes(2), ids = blocks.Bytes(3);
        found.clear();
        std::size_t nameAt = 0, idAt = 0;
        std::int64_t id = 0;
        std::uint64_t delta = 0;
        // Ends when either column runs out, so a short ids column yields fewer matches instead of
        // mismatched ones.
        while (nameAt < names.size() && ReadDelta(ids, idAt, delta)) {
            id += static_cast<std::int64_t>(delta);
            std::size_t end = names.find('\0', nameAt);
            if (end == std::string_view::npos)
                end = names.size();
            // The query picks blocks by their first id, so one may reach past the limit: with
            // beforeId 12, a block of 10 to 20 can report only 10 and 11.
            if (id < beforeId && NameContainsPart(names.substr(nameAt, end - nameAt), part))
                found.push_back(id);
            nameAt = end + 1;
        }
        if (found.empty())
            continue;
        std::vector<std::int64_t> newestFirst(found.rbegin(), found.rend());
        // Being stopped by the visitor counts as success; false is kept for a failed read.
        if (!visit(blocks.Integer(0), blocks.Integer(1), newestFirst))
            return true;
    }
    return !blocks.Failed();
}

} // namespace NameIndex
