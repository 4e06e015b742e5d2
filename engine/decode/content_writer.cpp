/*
 * Collects one layer's decoded bytes in an unnamed file and hands that file over as a
 * DecodeOutcome. Start must succeed before Append, and Finish or Failure ends the work. Append
 * charges the memory share before it writes, and MoveToDisk swaps the file underneath it when
 * memory runs out. Steps that record a failure leave its text in Problem, which Failure returns.
 */
#include "decode/content_writer.h"

#include "text/byte_count_text.h"

#include <cerrno>
#include <utility>

namespace marvek {

namespace {

std::string DiskProblem(const MemoryBudget& budget, const std::string& what, int error)
{
    return "the decoded content does not fit: beyond the memory budget of " + ByteCountText(budget.Total()) +
           " it goes to a temporary file in " + TemporaryFolder() + ", and " + what + ": " + SystemReason(error);
}

} // namespace

// Keeps a reference to the options, so they must outlive the writer.
ContentWriter::ContentWriter(const DecodeOptions& options)
    : Options(options), Budget(options.Budget != nullptr ? *options.Budget : MemoryBudget::Shared()), Share(Budget)
{
}

bool ContentWriter::Start()
{
    File = CreateMemoryFile("marvek-decoded");
    InMemory = File.Valid();
    if (!InMemory) {
        File = CreateDiskFile();
    }
    if (!File.Valid()) {
        Problem = "no temporary file for the decoded content: " + SystemReason(errno);
        return false;
    }
    return true;
}

bool ContentWriter::MoveToDisk()
{
    UniqueFd disk = CreateDiskFile();
    if (!disk.Valid()) {
        Problem = DiskProblem(Budget, "none can be made there", errno);
        return false;
    }
    // Copies just the Written bytes, so the remains of a write that failed halfway stay behind. On
    // failure File is still the memory file.
    if (!CopyFileStart(File.Get(), disk.Get(), Written)) {
        Problem = DiskProblem(Budget, "the disk cannot hold it", errno);
        return false;
    }
    File = std::move(disk);
    Share.Release();
    InMemory = false;
    return true;
}

bool ContentWriter::Append(const void* data, std::size_t size)
{
    // Written never exceeds the limit, so this subtraction cannot wrap, whereas Written + size
    // could. With a limit of 100 and 90 written, 10 more bytes pass and 11 are refused.
    if (size > Options.Limit - Written) {
        Problem = LimitReason(Options.Limit);
        OverLimit = true;
        return false;
    }
    if (InMemory && !Share.Grow(size) && !MoveToDisk()) {
        return false;
    }
    // A memory file that cannot grow (the system is short of memory) hands
    // its content to the disk too.
    const bool written = WriteAll(File.Get(), data, size) || (InMemory && MoveToDisk() && WriteAll(File.Get(), data, size));
    if (!written) {
        // A failed MoveToDisk has already recorded its own reason, which must not be overwritten.
        if (Problem.empty()) {
            Problem = DiskProblem(Budget, "the disk cannot hold it", errno);
        }
        return false;
    }
    Written += size;
    return true;
}

bool ContentWriter::CancelRequested()
{
    // Relaxed order is enough because the flag alone is read.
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
    // Moves the file and its share out, so nothing can be appended afterwards.
    return DecodeOutcome::Decoded(ContentFile(std::move(File), std::move(Share), InMemory), Written, std::move(layers));
}

DecodeOutcome ContentWriter::Failure() const { return DecodeOutcome::Failed(Problem, Cancelled); }

std::string ContentWriter::LimitReason(std::uint64_t limit)
{
    return "the decoded content exceeds the limit of " + ByteCountText(limit);
}

} // namespace marvek
