#pragma once

#include "decode/archive_member.h"
#include "decode/container_kind.h"
#include "decode/opened_state.h"
#include "io/input_file.h"
#include "search/snapshot_store.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marvek {

// Reads one state for a search: opens the file, decodes a packed state and
// hands the bytes to the store. Safe on a worker thread; the file is only
// read.
class StateLoader {
public:
    struct Loaded {
        std::shared_ptr<const StateSnapshot> Bytes;  // null unless it worked
        std::string ReadAs;
        std::optional<ContainerKind> Innermost;  // the innermost layer's kind
        std::optional<InputFile::Stamp> Stamp;
        bool Shared = false;  // the store held these bytes already
        // A zip archive with several members and none asked for.
        std::vector<ArchiveMember> Choices;
        // Why it cannot be taken, to be read after the file's name.
        std::string Problem;
        bool Cancelled = false;
    };

    static Loaded Load(const std::string& path, const std::string& member, std::uint64_t decodeLimit,
                       SnapshotStore& store, const std::atomic<bool>* cancel);
    // The same for a state a front end opened and decoded already (for its
    // layout): its content, decoded or the file as it is, copied into the
    // store without being decoded again.
    static Loaded FromOpened(OpenedState& state, SnapshotStore& store, const std::atomic<bool>* cancel);
};

} // namespace marvek
