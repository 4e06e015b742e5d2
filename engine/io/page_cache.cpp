/*
 * Serves small reads from a fixed table of file pages, allocated on first use. Read splits a
 * request at page borders and asks Load for each page, which reads the file only when the page's
 * slot holds another one.
 */
#include "io/page_cache.h"

#include "io/posix_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace marvek {

const PageCache::Page* PageCache::Load(std::int64_t index)
{
    if (!Pages) {
        Pages = std::make_unique<Page[]>(Slots);
    }
    // Each page has just one possible slot: pages 3 and 67 both use slot 3 and evict each other.
    Page& page = Pages[static_cast<std::size_t>(index) % Slots];
    if (page.Index == index) {
        return &page;
    }
    // A failed read may leave the data half overwritten, so the slot counts as empty until the
    // read succeeds.
    page.Index = -1;
    const std::int64_t got = Fd < 0 ? -1 : ReadFullAt(Fd, index * static_cast<std::int64_t>(PageBytes), page.Data.data(), PageBytes);
    if (got < 0) {
        LastError = Fd < 0 ? "the file is not open" : SystemReason(errno);
        return nullptr;
    }
    page.Index = index;
    page.Bytes = static_cast<std::size_t>(got);
    return &page;
}

std::int64_t PageCache::Read(std::int64_t offset, unsigned char* out, std::size_t size)
{
    std::memset(out, 0, size);
    std::int64_t present = 0;
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        const std::int64_t index = at / static_cast<std::int64_t>(PageBytes);
        const std::size_t within = static_cast<std::size_t>(at % static_cast<std::int64_t>(PageBytes));
        // Ten bytes at offset 4090 take 6 from page 0, then 4 from the start of page 1.
        const std::size_t take = std::min(size - done, PageBytes - within);
        const Page* page = Load(index);
        if (page == nullptr) {
            std::memset(out, 0, size);
            return -1;
        }
        if (within < page->Bytes) {
            const std::size_t have = std::min(take, page->Bytes - within);
            std::memcpy(out + done, page->Data.data() + within, have);
            present += static_cast<std::int64_t>(have);
        }
        if (page->Bytes < PageBytes) {
            break;  // the end of the file: the rest stays 0
        }
        done += take;
    }
    return present;
}

void PageCache::Clear()
{
    if (Pages) {
        for (std::size_t s = 0; s < Slots; ++s) {
            Pages[s].Index = -1;
        }
    }
    LastError.clear();
}

} // namespace marvek
