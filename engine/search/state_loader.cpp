#include "search/state_loader.h"

#include "decode/state_decoder.h"

namespace marvek {

StateLoader::Loaded StateLoader::Load(const std::string& path, const std::string& member, std::uint64_t decodeLimit,
                                      SnapshotStore& store, const std::atomic<bool>* cancel)
{
    Loaded loaded;
    InputFile file;
    if (!file.Open(path, false)) {
        loaded.Problem = "cannot be read: " + file.Error();
        return loaded;
    }
    loaded.Stamp = file.CurrentStamp();
    const std::int64_t length = file.Length();
    if (!loaded.Stamp || length < 0) {
        loaded.Problem = "cannot be read: " + file.Error();
        return loaded;
    }
    DecodeOptions options;
    options.Member = member;
    options.Limit = decodeLimit;
    options.Cancel = cancel;
    DecodeOutcome outcome = StateDecoder::Decode(file.Descriptor(), options);
    SnapshotStore::Taken taken;
    switch (outcome.GetKind()) {
    case DecodeOutcome::Kind::Raw: taken = store.Copy(file.Descriptor(), length, cancel); break;
    case DecodeOutcome::Kind::Decoded:
        loaded.ReadAs = outcome.Description();
        if (!outcome.Layers().empty()) {
            loaded.Innermost = outcome.Layers().back().Kind;
        }
        taken = store.Adopt(std::move(outcome.Content()), static_cast<std::int64_t>(outcome.Size()), true, cancel);
        break;
    case DecodeOutcome::Kind::ChooseMember:
        loaded.Choices = outcome.Members();
        loaded.Problem = "cannot be decoded: " + outcome.ChoiceReason() + "; choose one of them";
        return loaded;
    case DecodeOutcome::Kind::Failed:
        loaded.Cancelled = outcome.Cancelled();
        loaded.Problem = "cannot be decoded: " + outcome.Reason();
        return loaded;
    }
    if (taken.Cancelled) {
        loaded.Cancelled = true;
        return loaded;
    }
    if (taken.Failure) {
        loaded.Problem = *taken.Failure;
        return loaded;
    }
    // A file written while it was read holds neither state whole.
    if (file.CurrentStamp() != loaded.Stamp) {
        loaded.Problem = "was being written while it was read; add it again once the write has ended";
        return loaded;
    }
    loaded.Bytes = std::move(taken.Snapshot);
    loaded.Shared = taken.Shared;
    return loaded;
}

} // namespace marvek
