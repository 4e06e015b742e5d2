/*
 * Brings one state's bytes into the store, from a path (Load, which opens and decodes) or from a
 * state already opened (FromOpened). Both note the stamp first, let the outcome of the decoding
 * decide what the store gets, and end in Finish, which hands over the snapshot if the file's stamp
 * is still the same. A return before that leaves Bytes null.
 */
#include "search/state_loader.h"

#include "decode/opened_state.h"

namespace marvek {

namespace {

// The state's bytes taken, unless the copy was cancelled or failed or the
// file was written while it was read (then it holds neither state whole).
StateLoader::Loaded Finish(StateLoader::Loaded loaded, SnapshotStore::Taken taken, const InputFile& file)
{
    if (taken.Cancelled) {
        loaded.Cancelled = true;
        return loaded;
    }
    if (taken.Failure) {
        loaded.Problem = *taken.Failure;
        return loaded;
    }
    // Checked after the copy, so that a write during the decoding or the copying shows too. Bytes
    // stays null then, and `taken` lets go of the snapshot.
    if (file.CurrentStamp() != loaded.Stamp) {
        loaded.Problem = "was being written while it was read; add it again once the write has ended";
        return loaded;
    }
    loaded.Bytes = std::move(taken.Snapshot);
    loaded.Shared = taken.Shared;
    return loaded;
}

} // namespace

StateLoader::Loaded StateLoader::Load(const std::string& path, const std::string& member, std::uint64_t decodeLimit,
                                      SnapshotStore& store, const std::atomic<bool>* cancel)
{
    Loaded loaded;
    OpenedState state;
    if (!state.Open(path)) {
        loaded.Problem = "cannot be read: " + state.Error();
        return loaded;
    }
    loaded.Stamp = state.Stamp();
    DecodeOptions options;
    options.Member = member;
    options.Limit = decodeLimit;
    options.Cancel = cancel;
    state.Decode(options);
    // A reference into `state`, which lives until Finish has compared the stamps.
    const InputFile& file = state.File();
    SnapshotStore::Taken taken;
    switch (state.GetKind()) {
    case OpenedState::Kind::Decoded:
        loaded.ReadAs = state.ReadAs();
        loaded.Innermost = state.Innermost();
        // The decoded content is handed over with its descriptor, so the store can keep that file
        // instead of copying it.
        taken = store.Adopt(state.TakeContentFile(), static_cast<std::int64_t>(state.Size()), true, cancel);
        break;
    case OpenedState::Kind::ChooseMember:
        loaded.Choices = state.Outcome().Members();
        loaded.Problem = "cannot be decoded: " + state.Outcome().ChoiceReason() + "; choose one of them";
        return loaded;
    case OpenedState::Kind::Failed:
        // A cancelled decoding ends here too and has both Cancelled and Problem set, so Cancelled
        // is the one to look at first.
        loaded.Cancelled = state.Outcome().Cancelled();
        loaded.Problem = "cannot be decoded: " + state.Outcome().Reason();
        return loaded;
    default: taken = store.Copy(file.Descriptor(), static_cast<std::int64_t>(state.FileSize()), cancel); break;
    }
    return Finish(std::move(loaded), std::move(taken), file);
}

StateLoader::Loaded StateLoader::FromOpened(OpenedState& state, SnapshotStore& store, const std::atomic<bool>* cancel)
{
    Loaded loaded;
    loaded.Stamp = state.Stamp();
    switch (state.GetKind()) {
    case OpenedState::Kind::Decoded:
        loaded.ReadAs = state.ReadAs();
        loaded.Innermost = state.Innermost();
        break;
    case OpenedState::Kind::Raw: break;
    case OpenedState::Kind::ChooseMember:
        loaded.Choices = state.Outcome().Members();
        loaded.Problem = "cannot be decoded: " + state.Outcome().ChoiceReason() + "; choose one of them";
        return loaded;
    case OpenedState::Kind::Failed: loaded.Problem = "cannot be decoded: " + state.Outcome().Reason(); return loaded;
    // Load copies the file itself for the kinds it does not name; here a state must be Raw for
    // that.
    default: loaded.Problem = "cannot be read: it was not decoded whole"; return loaded;
    }
    // Copied, not adopted: the opened state stays the caller's and keeps its content.
    SnapshotStore::Taken taken =
        store.Copy(state.Content().Descriptor(), static_cast<std::int64_t>(state.Size()), cancel);
    return Finish(std::move(loaded), std::move(taken), state.File());
}

} // namespace marvek
