/*
 * Stores match offsets in blocks of 131072 and joins them into one shared vector in Take, which
 * empties the collector. Used counts the filled slots of the last block, and a failed allocation
 * sets OutOfMemory, which Clear leaves set.
 */
#include "report/offset_collector.h"

#include <algorithm>
#include <new>

namespace marvek {

void OffsetCollector::OnMatch(std::int64_t offset, std::span<const std::uint64_t>)
{
    if (OutOfMemory) {
        return;
    }
    // Used starts at BlockOffsets, so the first match allocates a block without a separate test
    // for an empty list.
    if (Used == BlockOffsets) {
        try {
            Blocks.push_back(std::make_unique<std::int64_t[]>(BlockOffsets));
        } catch (const std::bad_alloc&) {
            OutOfMemory = true;
            Clear();
            return;
        }
        Used = 0;
    }
    Blocks.back()[Used++] = offset;
    ++Total;
}

std::shared_ptr<std::vector<std::int64_t>> OffsetCollector::Take()
{
    std::shared_ptr<std::vector<std::int64_t>> list;
    if (!OutOfMemory) {
        try {
            list = std::make_shared<std::vector<std::int64_t>>();
            // Reserving the full count keeps the inserts below from reallocating, which would need
            // a second copy of the list.
            list->reserve(Total);
        } catch (const std::bad_alloc&) {
            OutOfMemory = true;
            list.reset();
        }
    }
    for (std::size_t b = 0; list && b < Blocks.size(); ++b) {
        // The last block may be partly filled: 200000 offsets give counts of 131072 and 68928.
        const std::size_t count = b + 1 == Blocks.size() ? Used : BlockOffsets;
        list->insert(list->end(), Blocks[b].get(), Blocks[b].get() + count);
        Blocks[b].reset();
    }
    Clear();
    return list;
}

void OffsetCollector::Clear()
{
    Blocks.clear();
    Used = BlockOffsets;
    Total = 0;
}

} // namespace marvek
