#pragma once

#include "decode/archive_member.h"
#include "decode/decoded_layer.h"
#include "io/content_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace marvek {

// What decoding one file gave: the file is raw (compare it as it is), its
// decoded content, a zip archive whose member the user has to choose, or a
// failure with its reason. Reasons never name the file: the caller puts the
// file's name in front ("File 1 (name): " + Reason()).
class DecodeOutcome {
public:
    enum class Kind { Raw, Decoded, ChooseMember, Failed };

    static DecodeOutcome Raw();
    // `content` is an unnamed file holding `size` bytes, its offset at 0,
    // with its share of the memory budget; `layers` are those taken off,
    // outermost first.
    static DecodeOutcome Decoded(ContentFile content, std::uint64_t size, std::vector<DecodedLayer> layers);
    static DecodeOutcome ChooseMember(std::vector<ArchiveMember> members);
    static DecodeOutcome Failed(std::string reason, bool cancelled = false);

    Kind GetKind() const { return TheKind; }

    // Decoded: the unnamed file with the content, to be read only; whoever
    // takes it (InputFile::Adopt) holds its share of the memory budget.
    ContentFile& Content() { return TheContent; }
    // Decoded: the count of decoded bytes.
    std::uint64_t Size() const { return ContentSize; }
    // Decoded: the layers taken off, outermost first.
    const std::vector<DecodedLayer>& Layers() const { return LayerList; }
    std::vector<DecodedLayer>& Layers() { return LayerList; }
    // Decoded: the layers' descriptions joined by " → ", e.g.
    // "zip member eeMemory.bin (zstd) → RASTATE MEM block".
    const std::string& Description() const { return Text; }
    // ChooseMember: the archive's members (folders left out), in its order.
    const std::vector<ArchiveMember>& Members() const { return MemberList; }
    // ChooseMember: the reason to show where no member can be chosen, e.g.
    // "the zip archive holds several members: a.bin (123 bytes), b.bin (4 bytes)".
    std::string ChoiceReason() const;
    // Failed: what is wrong, to be read after the file's name.
    const std::string& Reason() const { return Text; }
    // Failed: the failure is the caller's cancel request.
    bool Cancelled() const { return WasCancelled; }

    // "a.bin (123 bytes), b.bin (4 bytes)", the first 20 members and a count
    // of the others.
    static std::string MemberListText(const std::vector<ArchiveMember>& members);

private:
    Kind TheKind = Kind::Raw;
    ContentFile TheContent;
    std::uint64_t ContentSize = 0;
    std::string Text;
    std::vector<DecodedLayer> LayerList;
    std::vector<ArchiveMember> MemberList;
    bool WasCancelled = false;
};

} // namespace marvek
