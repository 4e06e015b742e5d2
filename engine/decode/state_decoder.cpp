/*
 * Finds out how a save state is packed and takes the packing off. Decode runs a loop in which the
 * format that bids for the current bytes decodes them, and its output becomes the next input,
 * until nothing bids or a format finds its input raw. Stream is the quick way for a single layer
 * and gives null whenever Decode has to do the work; RecognizeFormat only names the outer format.
 * Exceptions end here, as a failed outcome, a null stream or an empty name.
 */
#include "decode/state_decoder.h"

#include "decode/file_head.h"
#include "decode/format_table.h"
#include "io/posix_io.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marvek {

namespace {

// A failure inside decoded layers says where: "inside gzip → ...: reason".
DecodeOutcome FailedInside(const std::vector<DecodedLayer>& layers, const std::string& reason, bool cancelled)
{
    std::string where;
    for (const DecodedLayer& layer : layers) {
        where += (where.empty() ? "" : " → ") + layer.Description;
    }
    // With no layer taken off yet the reason stands alone. `cancelled` is handed on, so that a
    // cancel inside a layer is still told apart from damage.
    return DecodeOutcome::Failed(layers.empty() ? reason : "inside " + where + ": " + reason, cancelled);
}

// For a gzip file around an RZIP file, the first round decodes the gzip data, the second reads a
// new head from the result and decodes the RZIP, and the third finds no format and leaves the loop
// with two layers.
DecodeOutcome DecodeLayers(const FileHead& outer, const DecodeOptions& options)
{
    if (options.Cancel != nullptr && options.Cancel->load()) {
        return DecodeOutcome::Failed("the decoding was cancelled", true);
    }
    std::vector<DecodedLayer> layers;
    // Owns the file behind `current` from the second round on, so it has to stay in place while
    // the next layer is decoded from it.
    ContentFile content; // the last decoded layer; the caller's file before it
    int current = outer.Fd;
    std::uint64_t size = outer.Size;
    for (;;) {
        // The file's own head is read once, by the caller.
        const FileHead head = current == outer.Fd ? outer : FileHead::Read(current, size);
        const ContainerFormat* format = FormatTable::Find(head);
        if (format == nullptr) {
            break;
        }
        // Checked after the lookup, so four layers around raw content pass and only a format
        // recognised beneath them is refused.
        if (static_cast<int>(layers.size()) == StateDecoder::MaxLayers) {
            return FailedInside(layers,
                                "the content is still packed (" + format->Describe(head) + ") after " +
                                    std::to_string(StateDecoder::MaxLayers) + " layers, the most that are taken off",
                                false);
        }
        DecodeOutcome layer = format->Decode(current, size, options);
        // A format can bid on the head and still find that the data is not its own, as with bare
        // zlib. The layers taken off before it stay valid and are returned.
        if (layer.GetKind() == DecodeOutcome::Kind::Raw) {
            break;
        }
        // Choosing is up to the caller, so the members go back as they are, without the "inside
        // ..." text that failures get.
        if (layer.GetKind() == DecodeOutcome::Kind::ChooseMember) {
            return layer;
        }
        if (layer.GetKind() == DecodeOutcome::Kind::Failed) {
            return FailedInside(layers, layer.Reason(), layer.Cancelled());
        }
        for (DecodedLayer& taken : layer.Layers()) {
            layers.push_back(std::move(taken));
        }
        // The layer has been read to its end by now, so its input may be replaced. `current` is
        // taken after the move, as it must refer to the new file.
        content = std::move(layer.Content());
        current = content.Get();
        size = layer.Size();
    }
    // Nothing was taken off, so `content` is empty and the caller goes on with its own file.
    if (layers.empty()) {
        return DecodeOutcome::Raw();
    }
    return DecodeOutcome::Decoded(std::move(content), size, std::move(layers));
}

// A PNG is told by its chunks, which a head without a file cannot show.
constexpr std::string_view PngSignature("\x89PNG\r\n\x1a\n", 8);

} // namespace

std::unique_ptr<StreamedContent> StateDecoder::Stream(int fd, const DecodeOptions& options)
{
    const std::int64_t length = FileLength(fd);
    if (length <= 0) {
        return nullptr;
    }
    return Stream(FileHead::Read(fd, static_cast<std::uint64_t>(length)), options);
}

std::unique_ptr<StreamedContent> StateDecoder::Stream(const FileHead& head, const DecodeOptions& options)
{
    try {
        if (head.Size == 0) {
            return nullptr;
        }
        const ContainerFormat* format = FormatTable::Find(head);
        if (format == nullptr || format->Stream == nullptr) {
            return nullptr;
        }
        std::unique_ptr<StreamedContent> stream = format->Stream(head.Fd, head.Size, options);
        if (!stream) {
            return nullptr;
        }
        // Only a content that is not packed again is streamed: its head
        // (read again by the scan from the block it lies in) is bid on as
        // the next layer would be.
        FileHead inner;
        // The decoded size is known before the data is, so the head can be sized first: a content
        // of 500 bytes gives a head of 500, a large one is capped at FileHead::MostBytes.
        inner.Size = static_cast<std::uint64_t>(stream->Length());
        inner.Bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(inner.Size, FileHead::MostBytes)));
        std::string error;
        // A short or failed read also gives up the stream, which leaves it to Decode to name the
        // reason. The signature is tested apart because this head has no file whose chunks could
        // be walked, so a PNG is refused here with or without a state in it.
        if (stream->ReadAt(0, inner.Bytes.data(), inner.Bytes.size(), error) !=
                static_cast<std::int64_t>(inner.Bytes.size()) ||
            inner.StartsWith(PngSignature) || FormatTable::Find(inner) != nullptr) {
            return nullptr;
        }
        return stream;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::string StateDecoder::RecognizeFormat(int fd)
{
    try {
        const std::int64_t length = FileLength(fd);
        // An empty file and one whose length cannot be read both count as having no format.
        if (length <= 0) {
            return {};
        }
        return RecognizeFormat(FileHead::Read(fd, static_cast<std::uint64_t>(length)));
    } catch (const std::exception&) {
        return {};
    }
}

std::string StateDecoder::RecognizeFormat(const FileHead& head)
{
    try {
        const ContainerFormat* format = head.Size == 0 ? nullptr : FormatTable::Find(head);
        return format != nullptr ? format->Describe(head) : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

DecodeOutcome StateDecoder::Decode(int fd, const DecodeOptions& options)
{
    const std::int64_t length = FileLength(fd);
    // Only a negative length is an error; an empty file goes on to the decoder.
    if (length < 0) {
        return DecodeOutcome::Failed("cannot read the file: " + SystemReason(errno));
    }
    try {
        // The overload turns its own exceptions into outcomes; the handler below is for running
        // out of memory while the head is read.
        return Decode(FileHead::Read(fd, static_cast<std::uint64_t>(length)), options);
    } catch (const std::bad_alloc&) {
        return DecodeOutcome::Failed("there is not enough memory to decode the content");
    }
}

DecodeOutcome StateDecoder::Decode(const FileHead& head, const DecodeOptions& options)
{
    try {
        return DecodeLayers(head, options);
    } catch (const std::bad_alloc&) {
        // Has to stand before the general handler, since std::bad_alloc is a std::exception too
        // and would otherwise be reported with the generic text.
        return DecodeOutcome::Failed("there is not enough memory to decode the content");
    } catch (const std::exception& error) {
        return DecodeOutcome::Failed(std::string("the content cannot be decoded: ") + error.what());
    }
}

} // namespace marvek
