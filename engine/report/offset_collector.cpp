#include "report/offset_collector.h"

#include <algorithm>

namespace marvek {

void OffsetCollector::OnMatch(std::int64_t offset, std::span<const std::int64_t>)
{
    if (Used == BlockOffsets) {
        Blocks.push_back(std::make_unique<std::int64_t[]>(BlockOffsets));
        Used = 0;
    }
    Blocks.back()[Used++] = offset;
    ++Total;
}

std::shared_ptr<std::vector<std::int64_t>> OffsetCollector::Take()
{
    auto list = std::make_shared<std::vector<std::int64_t>>();
    list->reserve(Total);
    for (std::size_t b = 0; b < Blocks.size(); ++b) {
        const std::size_t count = b + 1 == Blocks.size() ? Used : BlockOffsets;
        list->insert(list->end(), Blocks[b].get(), Blocks[b].get() + count);
        Blocks[b].reset();
    }
    Blocks.clear();
    Used = BlockOffsets;
    Total = 0;
    return list;
}

} // namespace marvek
