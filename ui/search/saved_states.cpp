/*
 * Brings back the states of a saved search in their saved order, from the bytes kept in the search
 * file or else from the state's own file. A state that fails keeps its place in the list with its
 * problem, so one failure does not end the reading; only a cancel does.
 */
#include "saved_states.h"

#include "decode/decode_options.h"
#include "scan/tick_spread.h"
#include "search/snapshot_packing.h"
#include "search_file.h"

#include <string_view>

void SavedStates::read(const SearchFile& saved, const QString& path, marvek::SnapshotStore& store,
                       marvek::ProgressSink& progress, const std::atomic<bool>* cancel)
{
    progress.BeginProgress();
    const std::size_t total = saved.states.size();
    marvek::TickSpread ticks(progress, static_cast<std::int64_t>(total));
    for (std::size_t k = 0; k < total; ++k) {
        const SearchFile::State& state = saved.states[k];
        marvek::StateLoader::Loaded loaded;
        // Kept bytes take precedence over the file. Such a state must carry a checksum, which
        // Unpack() is given along with the size.
        if (!state.packed.isEmpty()) {
            auto taken = marvek::SnapshotPacking::Unpack(
                store, std::string_view(state.packed.constData(), static_cast<std::size_t>(state.packed.size())),
                state.size, *state.checksum);
            loaded.Bytes = taken.Snapshot;
            loaded.ReadAs = state.readAs.toStdString();
            loaded.Innermost = state.innermost;
            if (taken.Failure) {
                loaded.Problem = *taken.Failure;
            }
        } else {
            loaded = marvek::StateLoader::Load(SearchFile::statePath(path, state.path).toStdString(),
                                               state.member.toStdString(), marvek::DefaultDecodeLimit, store, cancel);
            if (loaded.Cancelled) {
                cancelled = true;
                return;
            }
            // The file may have changed since the save, so size and checksum must both match. A
            // state saved without a checksum is taken as the file now gives it.
            if (loaded.Bytes && state.checksum &&
                (loaded.Bytes->Size() != state.size || !(loaded.Bytes->Sum() == *state.checksum))) {
                loaded.Bytes.reset();
                loaded.Problem = "no longer holds the state the search took: the file was changed after the "
                                 "search was saved, and the search did not keep its bytes";
            }
        }
        states.push_back(std::move(loaded));
        ticks.Reach(static_cast<std::int64_t>(k + 1));
    }
}
