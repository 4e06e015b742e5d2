/*
 * Makes the patched copy in memory and hands it out only after decoding it again. The state is
 * read once into bytes, decoded for its content, checked by the caller, and patched on a second
 * copy of that content. A recursive repacker then unwraps the state layer by layer, swaps the
 * content at the core and wraps each layer again on the way back. The result goes through the same
 * decoding as the input, and its layers and content must match. Each step that fails ends the work
 * with an outcome, and exceptions become failures too.
 */
#include "patch/state_patcher.h"

#include "decode/format_table.h"
#include "decode/opened_state.h"
#include "decode/state_decoder.h"
#include "io/input_file.h"
#include "io/posix_io.h"
#include "patch/layer_file.h"
#include "patch/rewriter_table.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <new>
#include <optional>

namespace marvek {

namespace {

// What the decoder reads from a file: raw, or its content and layers.
struct DecoderReading {
    // While this is true, Content, Description and Innermost stay empty, and the content is the
    // bytes that were given to the decoder.
    bool Raw = true;
    StateBytes Content;
    std::string Description;
    std::optional<ContainerKind> Innermost;
};

// `bytes` as an input file, read through a descriptor of their own; false
// with `error`.
bool AsInput(const StateBytes& bytes, InputFile& input, std::string& error)
{
    ContentFile file;
    file.Fd = LayerFile::Holding(bytes, error);
    if (!file.Valid()) {
        return false;
    }
    // The input takes over the descriptor, so the caller need not keep the bytes' file open
    // itself.
    input.Adopt(std::move(file));
    return true;
}

// Reads `file` as every reader of a state opens it; a failure or a member
// choice in `stop`.
bool ReadAsDecoder(const InputFile& file, const DecodeOptions& options, DecoderReading& reading,
                   std::optional<PatchOutcome>& stop)
{
    OpenedState decoded;
    if (!decoded.OpenSameAs(file)) {
        stop = PatchOutcome::Failed(decoded.Error());
        return false;
    }
    decoded.Decode(options);
    switch (decoded.GetKind()) {
    case OpenedState::Kind::Decoded: break;
    case OpenedState::Kind::ChooseMember:
        stop = PatchOutcome::ChooseMember(decoded.Outcome().Members());
        return false;
    case OpenedState::Kind::Failed:
        stop = PatchOutcome::Failed(decoded.Outcome().Reason());
        return false;
    // Each kind other than the three above counts as a raw state. Content is left empty on
    // purpose: callers that see Raw use their own bytes instead of a second copy.
    default:
        reading.Raw = true;
        return true;
    }
    reading.Raw = false;
    reading.Description = decoded.ReadAs();
    reading.Innermost = decoded.Innermost();
    // The decoder's content file itself, with its share of the budget.
    reading.Content = StateBytes::Adopt(decoded.TakeContentFile(), decoded.Size());
    return true;
}

// Packs the intended content into the containers of a state. Repack calls itself once for each
// layer: going down it unwraps, at the core it exchanges the expected content for the intended
// one, and coming back it wraps. The original layer and its frame are handed to Wrap, so each
// container is rebuilt with its own original at hand.
class Repacker {
public:
    // Only references are kept, so the options and both contents must outlive the repacker and
    // stay unchanged while it works.
    Repacker(const DecodeOptions& options, const StateBytes& expected, const StateBytes& intended)
        : Options(options), Expected(expected), Intended(intended)
    {
    }

    // `layer` with the intended content packed in each of its containers
    // again, into `result`; false with the failure or member choice in Stop.
    bool Repack(const StateBytes& layer, int depth, StateBytes& result)
    {
        std::string error;
        // The layer as a file while the formats bid for it and name it: a
        // PNG's bid walks its chunk headers.
        const UniqueFd file = LayerFile::Holding(layer, error);
        if (!file.Valid()) {
            return Fail(error);
        }
        const FileHead head = FileHead::Read(file.Get(), layer.size());
        const ContainerFormat* format = FormatTable::Find(head);
        const ContainerRewriter* row = nullptr;
        LayerUnwrap unwrapped = LayerUnwrap::NotPacked();
        if (format != nullptr) {
            // `depth` is the number of layers already taken off. Were the limit 2, containers at
            // depths 0 and 1 would be unwrapped and one found at depth 2 refused, while plain
            // content at depth 2 is still accepted.
            if (depth == StateDecoder::MaxLayers) {
                return Fail("the content is still packed (" + format->Describe(head) + ") after " +
                            std::to_string(StateDecoder::MaxLayers) + " layers, the most that are taken off");
            }
            row = RewriterTable::Find(format->Kind, head);
            if (row == nullptr) {
                return Fail("a patched copy cannot be packed as " + format->Describe(head));
            }
            unwrapped = row->Unwrap(layer, Options);
        }
        // NotPacked is reached in two ways: no format claimed the layer, or its row looked closer
        // and declined it. In both cases `row` is not used again.
        switch (unwrapped.GetKind()) {
        case LayerUnwrap::Kind::NotPacked:
            // The patch offsets count within the decoder's content. If unwrapping here ended at
            // other bytes, the intended content would replace the wrong thing, so the core must
            // equal what the decoder gave.
            if (layer != Expected) {
                return Fail("the containers read differently here than in the decoder, so the copy is not made");
            }
            result = Intended;
            return true;
        case LayerUnwrap::Kind::ChooseMember:
            Stop = PatchOutcome::ChooseMember(unwrapped.Members());
            return false;
        case LayerUnwrap::Kind::Failed:
            return Fail(unwrapped.Reason());
        case LayerUnwrap::Kind::Unwrapped:
            break;
        }
        StateBytes inner;
        // With RZIP around RASTATE, the RASTATE layer is finished first and comes back as `inner`,
        // which is then wrapped as RZIP.
        if (!Repack(unwrapped.Inner(), depth + 1, inner)) {
            return false;
        }
        // The inner layer is no longer needed once the call above has returned. Swapping it with
        // an empty one lets its storage go before Wrap builds the result, so that fewer large
        // buffers are held at once.
        StateBytes().swap(unwrapped.Inner());
        if (!row->Wrap(layer, unwrapped.Frame(), inner, result, error)) {
            return Fail(error);
        }
        return true;
    }

    // Set on each path where Repack returns false, which is why PatchFile reads it without testing
    // it.
    std::optional<PatchOutcome> Stop;

private:
    bool Fail(std::string reason)
    {
        Stop = PatchOutcome::Failed(std::move(reason));
        return false;
    }

    const DecodeOptions& Options;
    const StateBytes& Expected;
    const StateBytes& Intended;
};

// Empty when `copy` decodes as `original` did, to exactly `intended`; else
// what differs.
std::string CheckCopy(const StateBytes& copy, const DecoderReading& original, const StateBytes& intended,
                      const DecodeOptions& options)
{
    std::string error;
    InputFile file;
    if (!AsInput(copy, file, error)) {
        return error;
    }
    DecoderReading reading;
    std::optional<PatchOutcome> stop;
    if (!ReadAsDecoder(file, options, reading, stop)) {
        // `stop` is filled whenever ReadAsDecoder returns false, with either a failure or a member
        // choice, so these two texts cover both cases.
        return stop->GetKind() == PatchOutcome::Kind::Failed ? "it cannot be decoded: " + stop->Reason()
                                                              : std::string("it reads as a zip archive to choose from");
    }
    const auto name = [](const DecoderReading& r) { return r.Raw ? std::string("a raw state") : r.Description; };
    // Equal content is not enough: a copy with the right bytes in other layers is refused. Two raw
    // readings both have an empty description and so compare equal.
    if (reading.Raw != original.Raw || reading.Description != original.Description) {
        return "it reads as " + name(reading) + ", not as " + name(original);
    }
    const StateBytes& content = reading.Raw ? copy : reading.Content;
    if (content.size() != intended.size()) {
        return "it decodes to " + std::to_string(content.size()) + " bytes, not " + std::to_string(intended.size());
    }
    // This form of std::mismatch takes no end for the second range. The size test above is what
    // keeps it from reading past `intended`.
    const auto differ = std::mismatch(content.begin(), content.end(), intended.begin());
    if (differ.first != content.end()) {
        return "its decoded byte at offset " +
               PatchList::OffsetText(static_cast<std::uint64_t>(differ.first - content.begin())) +
               " is not the intended one";
    }
    return {};
}

PatchOutcome PatchFile(int fd, const PatchList& patch, const DecodeOptions& options,
                       const StatePatcher::ContentCheck& check)
{
    const std::int64_t length = FileLength(fd);
    if (length < 0) {
        return PatchOutcome::Failed("cannot read the file: " + SystemReason(errno));
    }
    std::string error;
    StateBytes state;
    if (!LayerFile::Read(fd, static_cast<std::uint64_t>(length), state, error)) {
        return PatchOutcome::Failed(error);
    }
    // The file is read once: the decoder reads the bytes read.
    InputFile whole;
    if (!AsInput(state, whole, error)) {
        return PatchOutcome::Failed(error);
    }
    DecoderReading original;
    std::optional<PatchOutcome> stop;
    if (!ReadAsDecoder(whole, options, original, stop)) {
        return std::move(*stop);
    }
    whole.Close();
    // A reference into `state` or `original`, not a copy, so both must stay as they are until the
    // repacker is done.
    const StateBytes& expected = original.Raw ? state : original.Content;
    if (check) {
        InputFile content;
        if (!AsInput(expected, content, error)) {
            return PatchOutcome::Failed(error);
        }
        // The check sees the content before any value is written, and an outcome it returns ends
        // the work before anything is packed.
        if (auto refusal = check(content, expected.size(), original.Innermost)) {
            return std::move(*refusal);
        }
    }
    // The values go into a copy because the repacker still needs the unpatched content to
    // recognise the core. Memory therefore holds both contents at this point.
    StateBytes intended = expected;
    if (!patch.Apply(intended, error)) {
        return PatchOutcome::Failed(error);
    }
    StateBytes copy;
    Repacker repacker(options, expected, intended);
    if (!repacker.Repack(state, 0, copy)) {
        return std::move(*repacker.Stop);
    }
    // An empty string is CheckCopy's word for success; anything else is the difference, put into
    // the failure's text.
    const std::string difference = CheckCopy(copy, original, intended, options);
    if (!difference.empty()) {
        return PatchOutcome::Failed("the patched copy does not read back as intended: " + difference);
    }
    return PatchOutcome::Patched(std::move(copy), original.Description);
}

} // namespace

PatchOutcome StatePatcher::Patch(int fd, const PatchList& patch, const DecodeOptions& options,
                                 const ContentCheck& check)
{
    // No standard exception leaves Patch. std::bad_alloc has to be caught first, since it derives
    // from std::exception and would otherwise get the general message.
    try {
        return PatchFile(fd, patch, options, check);
    } catch (const std::bad_alloc&) {
        return PatchOutcome::Failed("there is not enough memory to make the patched copy");
    } catch (const std::exception& error) {
        return PatchOutcome::Failed(std::string("the patched copy cannot be made: ") + error.what());
    }
}

} // namespace marvek
