/*
 * Loads the queued paths one by one and can be called again to go on after a stop.
 */
#include "pending_states.h"

#include "decode/decode_options.h"
#include "scan/tick_spread.h"

void PendingStates::readRest(marvek::SnapshotStore& store, marvek::ProgressSink& progress,
                             const std::atomic<bool>* cancel)
{
    progress.BeginProgress();
    const int total = static_cast<int>(paths.size());
    marvek::TickSpread ticks(progress, total);
    for (; next < total; ++next) {
        const std::string path = paths[next].toStdString();
        std::string chosen = member;
        auto loaded = marvek::StateLoader::Load(path, chosen, marvek::DefaultDecodeLimit, store, cancel);
        if (!loaded.Bytes && !loaded.Cancelled && !chosen.empty() && loaded.Choices.empty()) {
            // The archive lacks the member chosen before: ask again.
            chosen.clear();
            loaded = marvek::StateLoader::Load(path, chosen, marvek::DefaultDecodeLimit, store, cancel);
        }
        if (loaded.Cancelled) {
            cancelled = true;
            return;
        }
        if (!loaded.Choices.empty()) {
            choices = loaded.Choices;
            // `next` stays on this archive, so a later call, with `member` set, starts with it
            // again and keeps what `done` holds.
            return;
        }
        // A state that failed to load is added too, with its result, and does not stop the rest.
        done.push_back({paths[next], chosen, std::move(loaded)});
        ticks.Reach(next + 1);
    }
}
