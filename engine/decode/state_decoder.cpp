#include "decode/state_decoder.h"

#include "decode/formats/bare_zlib_reader.h"
#include "decode/formats/ducc_reader.h"
#include "decode/formats/fcsx_reader.h"
#include "decode/format_probe.h"
#include "decode/streams/gzip_reader.h"
#include "decode/formats/png_state_reader.h"
#include "io/posix_io.h"
#include "decode/formats/rastate_reader.h"
#include "decode/formats/rzip_reader.h"
#include "decode/streams/stream_reader.h"
#include "decode/formats/zip_reader.h"

#include <cerrno>
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace marvek {

namespace {

DecodeOutcome DecodeLayer(const FormatProbe::Finding& finding, int fd, std::uint64_t size,
                          const DecodeOptions& options)
{
    using Format = FormatProbe::Format;
    using Filter = StreamReader::Filter;
    switch (finding.Kind) {
    case Format::Gzip:
        return GzipReader::Decode(fd, size, options);
    case Format::Zstd:
        return StreamReader::Decode(fd, size, Filter::Zstd, options);
    case Format::Xz:
        return StreamReader::Decode(fd, size, Filter::Xz, options);
    case Format::Bzip2:
        return StreamReader::Decode(fd, size, Filter::Bzip2, options);
    case Format::Lz4:
        return StreamReader::Decode(fd, size, Filter::Lz4, options);
    case Format::Zip:
        return ZipReader::Decode(fd, size, options);
    case Format::Rzip:
        return RzipReader::Decode(fd, size, options);
    case Format::Rastate:
        return RastateReader::Decode(fd, size, options);
    case Format::Ducc:
        return DuccReader::Decode(fd, size, options);
    case Format::PngState:
        return PngStateReader::Decode(fd, size, options);
    case Format::Fcsx:
        return FcsxReader::Decode(fd, size, options);
    case Format::Zlib:
        return BareZlibReader::Decode(fd, size, options);
    case Format::None:
        break;
    }
    return DecodeOutcome::Raw();
}

std::string Joined(const std::vector<std::string>& layers)
{
    std::string text;
    for (const std::string& layer : layers) {
        text += (text.empty() ? "" : " → ") + layer;
    }
    return text;
}

// A failure inside decoded layers says where: "inside gzip → ...: reason".
DecodeOutcome FailedInside(const std::vector<std::string>& layers, const std::string& reason, bool cancelled)
{
    return DecodeOutcome::Failed(layers.empty() ? reason : "inside " + Joined(layers) + ": " + reason, cancelled);
}

DecodeOutcome DecodeLayers(int fd, const DecodeOptions& options)
{
    const std::int64_t length = FileLength(fd);
    if (length < 0) {
        return DecodeOutcome::Failed("cannot read the file: " + SystemReason(errno));
    }
    if (options.Cancel != nullptr && options.Cancel->load()) {
        return DecodeOutcome::Failed("the decoding was cancelled", true);
    }
    std::vector<std::string> layers;
    UniqueFd content; // the last decoded layer; the caller's file before it
    int current = fd;
    std::uint64_t size = static_cast<std::uint64_t>(length);
    for (;;) {
        const FormatProbe::Finding finding = FormatProbe::Identify(current, size);
        if (finding.Kind == FormatProbe::Format::None) {
            break;
        }
        if (static_cast<int>(layers.size()) == StateDecoder::MaxLayers) {
            return FailedInside(layers,
                                "the content is still packed (" + FormatProbe::Describe(finding) + ") after " +
                                    std::to_string(StateDecoder::MaxLayers) + " layers, the most that are taken off",
                                false);
        }
        DecodeOutcome layer = DecodeLayer(finding, current, size, options);
        if (layer.GetKind() == DecodeOutcome::Kind::Raw) {
            break;
        }
        if (layer.GetKind() == DecodeOutcome::Kind::ChooseMember) {
            return layer;
        }
        if (layer.GetKind() == DecodeOutcome::Kind::Failed) {
            return FailedInside(layers, layer.Reason(), layer.Cancelled());
        }
        layers.push_back(layer.Description());
        content = std::move(layer.Content());
        current = content.Get();
        size = layer.Size();
    }
    if (layers.empty()) {
        return DecodeOutcome::Raw();
    }
    return DecodeOutcome::Decoded(std::move(content), size, Joined(layers));
}

} // namespace

std::string StateDecoder::RecognizeFormat(int fd)
{
    try {
        const std::int64_t length = FileLength(fd);
        if (length <= 0) {
            return {};
        }
        return FormatProbe::Describe(FormatProbe::IdentifyForDisplay(fd, static_cast<std::uint64_t>(length)));
    } catch (const std::exception&) {
        return {};
    }
}

DecodeOutcome StateDecoder::Decode(int fd, const DecodeOptions& options)
{
    try {
        return DecodeLayers(fd, options);
    } catch (const std::bad_alloc&) {
        return DecodeOutcome::Failed("there is not enough memory to decode the content");
    } catch (const std::exception& error) {
        return DecodeOutcome::Failed(std::string("the content cannot be decoded: ") + error.what());
    }
}

} // namespace marvek
