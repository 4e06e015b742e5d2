#pragma once

#include "search/content_checksum.h"
#include "search/snapshot_store.h"
#include "search/state_snapshot.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marvek {

// A state's bytes packed with zstd for a saved search, and unpacked again
// into a store, checked against the size and checksum saved with them.
class SnapshotPacking {
public:
    // One zstd frame of the snapshot's bytes; the reason on failure.
    static std::optional<std::string> Pack(const StateSnapshot& snapshot, std::string& packed,
                                           const std::atomic<bool>* cancel = nullptr);
    // The bytes of `packed`, which must be exactly `size` bytes with the
    // checksum `sum`; the reason in Failure otherwise.
    static SnapshotStore::Taken Unpack(SnapshotStore& store, std::string_view packed, std::int64_t size,
                                       const ContentChecksum& sum);
};

} // namespace marvek
