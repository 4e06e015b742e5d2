#include "decode/content_writer.h"

#include "text/byte_count_text.h"

#include <cerrno>
#include <utility>

namespace marvek {

ContentWriter::ContentWriter(const DecodeOptions& options) : Options(options) {}

bool ContentWriter::Start()
{
    File = CreateAnonymousFile("marvek-decoded");
    if (!File.Valid()) {
        Problem = "no temporary file for the decoded content: " + SystemReason(errno);
        return false;
    }
    return true;
}

bool ContentWriter::Append(const void* data, std::size_t size)
{
    if (size > Options.Limit - Written) {
        Problem = LimitReason(Options.Limit);
        OverLimit = true;
        return false;
    }
    if (!WriteAll(File.Get(), data, size)) {
        Problem = "the decoded content cannot be stored in a temporary file: " + SystemReason(errno);
        return false;
    }
    Written += size;
    return true;
}

bool ContentWriter::CancelRequested()
{
    if (Options.Cancel == nullptr || !Options.Cancel->load(std::memory_order_relaxed)) {
        return false;
    }
    Problem = "the decoding was cancelled";
    Cancelled = true;
    return true;
}

bool ContentWriter::WithinLimit(std::uint64_t size)
{
    if (size <= Options.Limit) {
        return true;
    }
    Problem = LimitReason(Options.Limit);
    OverLimit = true;
    return false;
}

DecodeOutcome ContentWriter::Finish(DecodedLayer layer)
{
    if (!RewindFile(File.Get())) {
        return DecodeOutcome::Failed("the temporary file of the decoded content cannot be read back: " +
                                     SystemReason(errno));
    }
    std::vector<DecodedLayer> layers;
    layers.push_back(std::move(layer));
    return DecodeOutcome::Decoded(std::move(File), Written, std::move(layers));
}

DecodeOutcome ContentWriter::Failure() const { return DecodeOutcome::Failed(Problem, Cancelled); }

std::string ContentWriter::LimitReason(std::uint64_t limit)
{
    return "the decoded content exceeds the limit of " + ByteCountText(limit);
}

} // namespace marvek
