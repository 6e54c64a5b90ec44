#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

class HistoryDatabase;
struct sqlite3;

// Whether the bytes of part occur in name, letters A to Z in either case:
// the history's one rule for a search by name, on exact bytes whatever
// their encoding.
bool NameContainsPart(std::string_view name, std::string_view part);

// The names of the history's entries packed many to a row (name_blocks), so
// that a search reads all of them as a few hundred blobs instead of a
// million rows. The entries table stays the truth: the blocks only point
// at entries to look at, entries newer than the last block are searched
// directly, and a pruned entry's block goes with it.
namespace NameIndex {

// Entries per block.
constexpr std::int64_t BlockEntries = 4096;

// Packs the names of the entries added since the last block, one block per
// transaction so that movers writing meanwhile wait only briefly. False
// when the history cannot be written.
bool Update(HistoryDatabase &db);

// The newest entry the blocks cover; 0 without blocks. Read it and scan
// within one read transaction.
std::int64_t IndexedUpTo(sqlite3 *db);

// The blocks from the newest, each with the ids below beforeId whose name
// holds part, newest first; a block without such a name is not reported.
// visit(first, last, ids) returns false to stop.
using BlockVisitor = std::function<bool(std::int64_t first, std::int64_t last, const std::vector<std::int64_t> &ids)>;
bool ForEachMatchingBlock(sqlite3 *db, std::string_view part, std::int64_t beforeId, const BlockVisitor &visit);

} // namespace NameIndex
