/*
 * Takes one member out of a zip archive and later rebuilds the archive around new content. Unwrap
 * finds the end record, reads the central directory into entries, picks a member, works out where
 * its record lies and decodes it. The offsets it found travel to Wrap as a ZipFrame inside the
 * returned LayerUnwrap. Wrap compresses the new content, copies the old archive around it and
 * patches CRCs, sizes and offsets in the copy. Those offsets hold only for the bytes they were
 * read from, so Wrap must be given the same outer archive as Unwrap.
 */
#include "patch/containers/zip_rewriter.h"

#include "decode/decode_outcome.h"
#include "patch/codecs/zlib_codec.h"
#include "patch/codecs/zstd_codec.h"

#include <zlib.h>

#include <optional>
#include <string>
#include <vector>

namespace marvek {

namespace {

// Record signatures and layouts (little-endian fields).
constexpr std::uint32_t LocalSignature = 0x04034b50;
// Read as little-endian, the signatures spell "PK" and two more bytes: 0x02014b50 lies in the file
// as 50 4B 01 02.
constexpr std::uint32_t CentralSignature = 0x02014b50;
constexpr std::uint32_t EndSignature = 0x06054b50;
constexpr std::uint32_t Zip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t DescriptorSignature = 0x08074b50;
// The sizes are those of the fixed parts; names, extra fields and comments of varying length come
// after them.
constexpr std::size_t LocalSize = 30;
constexpr std::size_t CentralSize = 46;
constexpr std::size_t EndSize = 22;
constexpr std::size_t Zip64LocatorSize = 20;
// A 32-bit size or offset with this value says that the real one is in a zip64 field, so it can't
// be used as a number.
constexpr std::uint32_t Saturated = 0xFFFFFFFF;

constexpr unsigned FlagEncrypted = 0x0001;
// With this flag the CRC and sizes follow the member's data in a descriptor, as the writer did not
// know them when it wrote the local header.
constexpr unsigned FlagDescriptor = 0x0008;

constexpr unsigned Stored = 0;
constexpr unsigned Deflated = 8;
constexpr unsigned Zstandard = 93;

// One central directory entry. Its CRC and sizes are the ones decoding relies on, since the local
// header may leave them zero.
struct CentralEntry {
    std::size_t At = 0; // the entry's offset in the archive
    std::string Name;
    unsigned Flags = 0;
    unsigned Method = 0;
    std::uint32_t Crc = 0;
    std::uint64_t Packed = 0;
    std::uint64_t Unpacked = 0;
    std::uint64_t Local = 0;
};

// What Wrap needs to know of the chosen member. FrameMember's checks leave the offsets in the
// order Local < DataStart <= DataEnd <= RecordEnd <= Central <= Entry < CentralEnd, which keeps
// Wrap's unsigned subtractions from wrapping round.
struct ZipFrame {
    std::size_t Central = 0;      // the central directory's offset
    std::size_t CentralEnd = 0;   // the end record's offset
    std::size_t Entry = 0;        // the member's central directory entry
    std::size_t Local = 0;        // its local header
    std::size_t DataStart = 0;
    std::size_t DataEnd = 0;
    std::size_t RecordEnd = 0;    // past its data descriptor, if any
    bool DescriptorSigned = false;
    unsigned Method = 0;
    unsigned Flags = 0;
    std::string Name;
    // Filled by DecodeMember for zstd members; for the other methods it stays at its defaults and
    // is not read.
    ZstdCodec::Settings Zstd;
};

// Passes on a bare pointer, so the caller must know beforehand that `size` bytes from `at` lie
// within `bytes`.
std::uint64_t Field(const StateBytes& bytes, std::size_t at, int size) { return ReadLittle(bytes.data() + at, size); }

std::string MethodName(unsigned method)
{
    switch (method) {
    case 1: return "shrink";
    case 2: case 3: case 4: case 5: return "reduce";
    case 6: return "implode";
    case 9: return "deflate64";
    case 10: return "PKWARE DCL implode";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 18: return "IBM TERSE";
    case 19: return "IBM LZ77";
    case 95: return "xz";
    case 96: return "JPEG";
    case 97: return "WavPack";
    case 98: return "PPMd";
    case 99: return "AES encryption";
    default: return "method " + std::to_string(method);
    }
}

// The deflate level the general purpose flags name (bits 1 and 2).
int DeflateLevel(unsigned flags)
{
    // Flags 0x000A give (0x0A >> 1) & 3 = 1, so level 9: the mask drops the descriptor bit
    // (0x0008).
    static constexpr int Levels[] = {6, 9, 2, 1};
    return Levels[(flags >> 1) & 3];
}

bool IsFolder(const std::string& name) { return !name.empty() && name.back() == '/'; }

// The end record: the last signature whose comment reaches the file's end.
std::size_t FindEnd(const StateBytes& bytes)
{
    if (bytes.size() < EndSize) {
        return std::string::npos;
    }
    // A comment has at most 0xFFFF bytes, so the record can't start earlier than that. In a file
    // of 100000 bytes the lowest start is 100000 - 22 - 65535 = 34443.
    const std::size_t lowest = bytes.size() > EndSize + 0xFFFF ? bytes.size() - EndSize - 0xFFFF : 0;
    // The test compares before it decrements, so the body runs from size - EndSize down to
    // `lowest` itself, and the unsigned counter never goes below zero.
    for (std::size_t at = bytes.size() - EndSize + 1; at-- > lowest;) {
        // The signature alone could also occur inside the comment or a member's data; the comment
        // length at offset 20 must lead exactly to the end of the file as well.
        if (Field(bytes, at, 4) == EndSignature && at + EndSize + Field(bytes, at + 20, 2) == bytes.size()) {
            return at;
        }
    }
    return std::string::npos;
}

std::string Zip64Refusal() { return "the zip archive is in the zip64 format, which a patched copy does not support"; }

} // namespace

namespace {

// Reads the end record at `end` and the central directory it points to
// (`central`) into `entries`; the refusal, if any.
std::optional<std::string> ReadDirectory(const StateBytes& outer, std::size_t end, std::uint64_t& central,
                                         std::vector<CentralEntry>& entries)
{
    // The zip64 locator stands directly before the end record, so looking 20 bytes back is enough
    // to find it.
    if (end >= Zip64LocatorSize && Field(outer, end - Zip64LocatorSize, 4) == Zip64LocatorSignature) {
        return Zip64Refusal();
    }
    const std::uint64_t count = Field(outer, end + 10, 2);
    const std::uint64_t centralSize = Field(outer, end + 12, 4);
    central = Field(outer, end + 16, 4);
    if (count == 0xFFFF || centralSize == Saturated || central == Saturated) {
        return Zip64Refusal();
    }
    // The number of this disk, the disk the directory starts on, and the count of entries on this
    // disk against the total count.
    if (Field(outer, end + 4, 2) != 0 || Field(outer, end + 6, 2) != 0 || Field(outer, end + 8, 2) != count) {
        return "the zip archive spans several disks, which a patched copy does not support";
    }
    // The directory must end exactly where the end record starts. This also keeps `central` at or
    // below `end`, which the subtractions in the loop need, and refuses archives with bytes put in
    // front whose offsets were not adjusted.
    if (central + centralSize != end) {
        return "the zip archive is damaged: its central directory is not where its end record says";
    }
    // The central directory, in its order; folders are not members.
    for (std::size_t at = static_cast<std::size_t>(central); entries.size() < count;) {
        // `at` never passes `end`, because it moves on only by a length that was found to fit; the
        // difference therefore can't wrap round.
        if (end - at < CentralSize || Field(outer, at, 4) != CentralSignature) {
            return "the zip archive is damaged: its central directory is cut short";
        }
        CentralEntry entry;
        entry.At = at;
        entry.Flags = static_cast<unsigned>(Field(outer, at + 8, 2));
        entry.Method = static_cast<unsigned>(Field(outer, at + 10, 2));
        entry.Crc = static_cast<std::uint32_t>(Field(outer, at + 16, 4));
        entry.Packed = Field(outer, at + 20, 4);
        entry.Unpacked = Field(outer, at + 24, 4);
        entry.Local = Field(outer, at + 42, 4);
        const std::size_t nameLength = static_cast<std::size_t>(Field(outer, at + 28, 2));
        // Fixed part, name, extra field and comment: an entry with a name of 8 bytes and neither
        // of the others takes 46 + 8 = 54 bytes.
        const std::size_t length =
            CentralSize + nameLength + static_cast<std::size_t>(Field(outer, at + 30, 2) + Field(outer, at + 32, 2));
        if (end - at < length) {
            return "the zip archive is damaged: its central directory is cut short";
        }
        // Single entries can need zip64 even when the end record does not show it.
        if (entry.Packed == Saturated || entry.Unpacked == Saturated || entry.Local == Saturated) {
            return Zip64Refusal();
        }
        entry.Name.assign(reinterpret_cast<const char*>(outer.data() + at + CentralSize), nameLength);
        entries.push_back(std::move(entry));
        at += length;
    }
    return std::nullopt;
}

// Where the member of `entry` lies, its local header, data and descriptor,
// in `frame`, between the start and the central directory at `central`,
// whose end is `end`; the refusal, if any.
std::optional<std::string> FrameMember(const StateBytes& outer, const CentralEntry& entry, std::size_t central,
                                       std::size_t end, ZipFrame& frame)
{
    const std::string member = "the zip member " + entry.Name;
    if ((entry.Flags & FlagEncrypted) != 0 || entry.Method == 99) {
        return member + " is encrypted";
    }
    if (entry.Method != Stored && entry.Method != Deflated && entry.Method != Zstandard) {
        return member + " is compressed with " + MethodName(entry.Method) +
               ": a patched copy keeps only stored, deflate and zstd members";
    }
    frame.Central = central;
    frame.CentralEnd = end;
    frame.Entry = entry.At;
    frame.Local = static_cast<std::size_t>(entry.Local);
    frame.Method = entry.Method;
    frame.Flags = entry.Flags;
    frame.Name = entry.Name;
    const std::string damaged = member + " is damaged: ";
    // The order matters: the offset is compared with the directory's start first, so the
    // subtraction can't wrap round, and the signature is read only once a whole fixed header is
    // known to fit.
    if (frame.Local > frame.Central || frame.Central - frame.Local < LocalSize ||
        Field(outer, frame.Local, 4) != LocalSignature) {
        return damaged + "its local header is missing";
    }
    // The lengths come from the local header, not from the central entry, because the extra fields
    // of the two may differ.
    frame.DataStart = frame.Local + LocalSize + static_cast<std::size_t>(Field(outer, frame.Local + 26, 2)) +
                      static_cast<std::size_t>(Field(outer, frame.Local + 28, 2));
    if (frame.DataStart > frame.Central || entry.Packed > frame.Central - frame.DataStart) {
        return damaged + "its data runs into the central directory";
    }
    frame.DataEnd = frame.DataStart + static_cast<std::size_t>(entry.Packed);
    frame.RecordEnd = frame.DataEnd;
    if ((entry.Flags & FlagDescriptor) != 0) {
        // The descriptor's signature is optional in zip files, so its presence is tested and
        // remembered for Wrap: 16 bytes with it, 12 without (CRC and two 4-byte sizes).
        frame.DescriptorSigned = frame.Central - frame.DataEnd >= 16 && Field(outer, frame.DataEnd, 4) == DescriptorSignature;
        frame.RecordEnd += frame.DescriptorSigned ? 16 : 12;
        if (frame.RecordEnd > frame.Central) {
            return damaged + "its data descriptor runs into the central directory";
        }
    }
    return std::nullopt;
}

// The bytes of the member of `entry`, framed in `frame`, decoded within
// the limit of `options` and checked against its size and CRC-32.
LayerUnwrap DecodeMember(const StateBytes& outer, const CentralEntry& entry, ZipFrame& frame,
                         const DecodeOptions& options)
{
    const std::string member = "the zip member " + entry.Name;
    // The declared size is checked before anything is decoded. It then serves as the codecs' own
    // limit, so a stream that yields more than it declares fails there.
    if (entry.Unpacked > options.Limit) {
        return LayerUnwrap::Failed(member + " " + LayerUnwrap::OverLimit(options.Limit));
    }
    const unsigned char* data = outer.data() + frame.DataStart;
    const std::size_t packed = static_cast<std::size_t>(entry.Packed);
    StateBytes inner;
    std::string problem;
    bool decoded = true;
    if (entry.Method == Stored) {
        inner.assign(data, data + packed);
    } else if (entry.Method == Deflated) {
        std::size_t used = 0;
        decoded = ZlibCodec::Inflate(data, packed, ZlibCodec::Wrapper::Raw, entry.Unpacked, inner, used, problem);
    } else {
        decoded = ZstdCodec::Decode(data, packed, entry.Unpacked, inner, problem);
        // Settings are taken from the first frame; Wrap writes the whole content as one frame with
        // them.
        frame.Zstd = ZstdCodec::SettingsOf(data, packed);
    }
    if (!decoded) {
        return LayerUnwrap::Failed(member + " " + problem);
    }
    // The size test also catches a stored member whose packed and unpacked sizes differ, and a
    // stream that ends early with too little content.
    if (inner.size() != entry.Unpacked || crc32_z(0, inner.data(), inner.size()) != entry.Crc) {
        return LayerUnwrap::Failed(member + " is damaged: its CRC-32 or size does not match");
    }
    // The frame is copied into the record here, so it must be complete by now, the zstd settings
    // included.
    return LayerUnwrap::Unwrapped(std::move(inner), frame);
}

} // namespace

LayerUnwrap ZipRewriter::Unwrap(const StateBytes& outer, const DecodeOptions& options)
{
    const std::size_t end = FindEnd(outer);
    if (end == std::string::npos) {
        return LayerUnwrap::Failed("the zip archive is damaged: it has no end of central directory record");
    }
    std::uint64_t central = 0;
    std::vector<CentralEntry> entries;
    if (auto refusal = ReadDirectory(outer, end, central, entries)) {
        return LayerUnwrap::Failed(*refusal);
    }
    std::vector<ArchiveMember> members;
    // Maps a position in `members` back to one in `entries`; the two differ as soon as a folder
    // was left out.
    std::vector<std::size_t> memberEntry;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!IsFolder(entries[i].Name)) {
            members.push_back({entries[i].Name, entries[i].Unpacked});
            memberEntry.push_back(i);
        }
    }
    if (members.empty()) {
        return LayerUnwrap::Failed("the zip archive holds no file");
    }
    // A sole member is taken whatever name the options give. Among several, the first with exactly
    // the asked name wins, and no name at all hands the list back to the caller.
    std::size_t chosen = 0;
    if (members.size() > 1) {
        if (options.Member.empty()) {
            return LayerUnwrap::ChooseMember(std::move(members));
        }
        while (chosen < members.size() && members[chosen].Name != options.Member) {
            ++chosen;
        }
        if (chosen == members.size()) {
            return LayerUnwrap::Failed("the zip archive holds no member " + options.Member + "; it holds " +
                                       DecodeOutcome::MemberListText(members));
        }
    }
    const CentralEntry& entry = entries[memberEntry[chosen]];
    ZipFrame frame;
    if (auto refusal = FrameMember(outer, entry, static_cast<std::size_t>(central), end, frame)) {
        return LayerUnwrap::Failed(*refusal);
    }
    return DecodeMember(outer, entry, frame, options);
}

bool ZipRewriter::Wrap(const StateBytes& outer, const std::any& record, const StateBytes& inner, StateBytes& result,
                       std::string& error)
{
    const ZipFrame* frame = FrameOf<ZipFrame>(record, error);
    if (frame == nullptr) {
        return false;
    }
    // The codecs word their errors to follow a name, so this is put in front of them.
    const std::string member = "the zip member " + frame->Name;
    StateBytes data;
    if (frame->Method == Stored) {
        data = inner;
    } else if (frame->Method == Deflated) {
        ZlibCodec::Settings settings;
        settings.Level = DeflateLevel(frame->Flags);
        if (!ZlibCodec::Deflate(inner.data(), inner.size(), ZlibCodec::Wrapper::Raw, settings, data, error)) {
            error = member + " " + error;
            return false;
        }
    } else if (!ZstdCodec::Encode(inner.data(), inner.size(), frame->Zstd, data, error)) {
        error = member + " " + error;
        return false;
    }
    const std::uint64_t crc = crc32_z(0, inner.data(), inner.size());
    const std::uint64_t oldRecord = frame->RecordEnd - frame->Local;
    // Header and descriptor keep their length, so only the data changes it. With a 40-byte header,
    // a 16-byte descriptor and data going from 1000 to 1200 bytes, the record grows from 1056 to
    // 1256 and `shift` is 200; it is signed because the data may shrink.
    const std::uint64_t newRecord = (frame->DataStart - frame->Local) + data.size() + (frame->RecordEnd - frame->DataEnd);
    const std::int64_t shift = static_cast<std::int64_t>(newRecord) - static_cast<std::int64_t>(oldRecord);
    // Sizes and offsets must stay below the zip64 mark.
    if (inner.size() >= Saturated || data.size() >= Saturated ||
        static_cast<std::uint64_t>(static_cast<std::int64_t>(outer.size()) + shift) >= Saturated) {
        error = member + " would need the zip64 format, which a patched copy does not support";
        return false;
    }

    result.clear();
    // An upper bound, as the old member's data is not copied.
    result.reserve(outer.size() + data.size());
    AppendRange(result, outer, 0, frame->DataStart);
    // The local header's CRC and sizes, unless a data descriptor carries
    // them and the header leaves them zero.
    unsigned char* local = result.data() + frame->Local;
    // Each field is judged by itself: with `keepZero` a zero stays zero, while a value the
    // original had filled in is replaced.
    const auto update = [](unsigned char* field, std::uint64_t value, bool keepZero) {
        if (!keepZero || ReadLittle(field, 4) != 0) {
            WriteLittle(field, value, 4);
        }
    };
    const bool described = (frame->Flags & FlagDescriptor) != 0;
    // These writes go before the insert below, which may move the buffer and leave `local`
    // dangling.
    update(local + 14, crc, described);
    update(local + 18, data.size(), described);
    update(local + 22, inner.size(), described);
    result.insert(result.end(), data.begin(), data.end());
    if (described) {
        if (frame->DescriptorSigned) {
            AppendLittle(result, DescriptorSignature, 4);
        }
        AppendLittle(result, crc, 4);
        AppendLittle(result, data.size(), 4);
        AppendLittle(result, inner.size(), 4);
    }
    // The members after it, byte for byte, then the central directory with
    // this member's CRC and sizes and the moved offsets.
    AppendRange(result, outer, frame->RecordEnd, frame->Central);
    const std::size_t central = result.size();
    // Brings the directory, the end record and the archive comment over with their old values; the
    // lines below change them in place.
    AppendRange(result, outer, frame->Central, outer.size());
    for (std::size_t at = central; at < central + (frame->CentralEnd - frame->Central);) {
        unsigned char* entry = result.data() + at;
        const std::uint64_t offset = ReadLittle(entry + 42, 4);
        // Only records that start after this member move. Its own offset is equal, not greater,
        // and stays: with this member at 0 and `shift` 200, one at 1056 goes to 1256.
        if (offset > frame->Local) {
            WriteLittle(entry + 42, static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) + shift), 4);
        }
        // The entry is recognised by its place in the directory, not by its name, since names can
        // occur twice.
        if (at - central == frame->Entry - frame->Central) {
            WriteLittle(entry + 16, crc, 4);
            WriteLittle(entry + 20, data.size(), 4);
            WriteLittle(entry + 24, inner.size(), 4);
        }
        at += CentralSize + ReadLittle(entry + 28, 2) + ReadLittle(entry + 30, 2) + ReadLittle(entry + 32, 2);
    }
    // The end record's directory offset is its only field to change: no entry was added, removed
    // or resized, so counts and directory size still hold.
    WriteLittle(result.data() + central + (frame->CentralEnd - frame->Central) + 16, central, 4);
    return true;
}

} // namespace marvek
