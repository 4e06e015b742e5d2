// FCEUX states: a state FCEUX wrote decodes to its sections, the same data
// packed with zlib (as FCEUX loads it) decodes alike, and headers whose
// sizes do not match what follows are refused with the reason.

#include "decode/state_decoder.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using marvek::DecodeOutcome;
using marvek::StateDecoder;

namespace {

// Writes four bytes, lowest first, whatever the width of the argument: 20605, or 0x507D, becomes
// 7D 50 00 00.
void PutLittle(Bytes& out, std::uint64_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

Bytes Zlib(const Bytes& input)
{
    // Room for the worst case. compress2 then puts the real length into `size`, and the buffer is
    // cut down to it.
    uLongf size = compressBound(static_cast<uLong>(input.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, input.data(), static_cast<uLong>(input.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

// "FCSX", the decoded size, the version, the packed length, then `body`.
Bytes Fcsx(std::uint32_t decoded, std::uint32_t packed, const Bytes& body)
{
    // Four fields of four bytes make a 16-byte header. The sizes are passed in rather than taken
    // from `body`, so a test can make them disagree; the cases below give a packed length of
    // 0xFFFFFFFF for stored data.
    Bytes out = {'F', 'C', 'S', 'X'};
    PutLittle(out, decoded);
    PutLittle(out, 20605);
    PutLittle(out, packed);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// What a test needs of one decode, copied out so that it does not depend on the outcome object.
struct Decoded {
    DecodeOutcome::Kind kind;
    Bytes content;
    std::string text; // the description, or the reason of a failure
    std::string recognized;
};

Decoded Decode(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    // The format is recognised and the state decoded through one descriptor, which is closed
    // before the outcome is read. The outcome must therefore bring its own content file.
    Decoded result{DecodeOutcome::Kind::Raw, {}, {}, StateDecoder::RecognizeFormat(fd)};
    DecodeOutcome outcome = StateDecoder::Decode(fd, {});
    ::close(fd);
    result.kind = outcome.GetKind();
    if (result.kind == DecodeOutcome::Kind::Decoded) {
        result.text = outcome.Description();
        result.content.resize(outcome.Size());
        // Reads from offset 0 and expects the whole size in one call, so a short content file
        // fails here.
        EXPECT_EQ(::pread(outcome.Content().Get(), result.content.data(), result.content.size(), 0),
                  static_cast<ssize_t>(outcome.Size()));
    } else if (result.kind == DecodeOutcome::Kind::Failed) {
        result.text = outcome.Reason();
    }
    return result;
}

} // namespace

TEST(FcsxReader, DecodesStoredAndZlibData)
{
    TempDir dir;
    // FCEUX 2.6.5 wrote the machine stored (its Lua savestate object) and in
    // zlib (on closing the game), a few timing bytes apart.
    const std::string stored = TempDir::read(std::string(MARVEK_EMULATOR_STATES) + "/probe-nes-raw.fcs");
    const std::string zlib = TempDir::read(std::string(MARVEK_EMULATOR_STATES) + "/probe-nes.fcs");
    const Bytes file(stored.begin(), stored.end());
    // The decoded content is what follows the 16-byte header.
    const Bytes data(file.begin() + 16, file.end());
    ASSERT_EQ(data.size(), 79280u);
    const Bytes packed = Zlib(data);
    const auto size = static_cast<std::uint32_t>(data.size());
    const Bytes zlibFile(zlib.begin(), zlib.end());
    Bytes zlibData(size);
    uLongf inflated = size;
    // Unpacks FCEUX's own file with zlib directly, so the expected bytes do not come from the
    // decoder under test. The buffer has the size of the stored state, and the next check makes
    // sure the data fills it.
    ASSERT_EQ(uncompress(zlibData.data(), &inflated, zlibFile.data() + 16, static_cast<uLong>(zlibFile.size() - 16)),
              Z_OK);
    ASSERT_EQ(inflated, size);

    struct Case {
        const char* name;
        Bytes file;
        std::string description;
        // A reference to `data` or `zlibData`, both of which outlive the cases.
        const Bytes& content;
    };
    const std::vector<Case> cases = {
        {"written by FCEUX, stored", file, "FCEUX state (stored)", data},
        {"written by FCEUX, zlib", zlibFile, "FCEUX state (zlib)", zlibData},
        {"the stored data in zlib", Fcsx(size, static_cast<std::uint32_t>(packed.size()), packed),
         "FCEUX state (zlib)", data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded result = Decode(dir.write("state.fc0", c.file));
        ASSERT_EQ(result.kind, DecodeOutcome::Kind::Decoded) << result.text;
        EXPECT_EQ(result.text, c.description);
        EXPECT_EQ(result.recognized, "FCEUX state (FCSX)");
        // Compared inside EXPECT_TRUE, so that a mismatch does not print two blocks of 79280
        // bytes.
        EXPECT_TRUE(result.content == c.content);
    }
}

TEST(FcsxReader, SizesThatDoNotMatchAreRefused)
{
    TempDir dir;
    Bytes data(3000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 7);
    }
    const Bytes packed = Zlib(data);
    const auto length = static_cast<std::uint32_t>(packed.size());
    Bytes damaged = packed;
    // A byte in the middle is flipped, leaving the length right, so the fault can be found just by
    // decoding.
    damaged[damaged.size() / 2] ^= 0xFF;
    Bytes padded = packed;
    // Five zeros after a complete stream. The header's length counts them too, so the check
    // against the file size passes, and what is left to notice is the stream ending 5 bytes early.
    padded.insert(padded.end(), 5, 0);

    // The sizes miss by one in both directions: 3000 bytes of data with headers that give 2999 and
    // 3001, both stored and packed.
    const std::vector<std::tuple<const char*, Bytes, std::string>> cases = {
        {"header cut short", Bytes{'F', 'C', 'S', 'X', 1, 0, 0, 0}, "the FCEUX state's header is cut short"},
        {"stored, larger than the file", Fcsx(3001, 0xFFFFFFFF, data),
         "the FCEUX state's header gives 3001 bytes of stored data, but 3000 bytes follow it"},
        {"stored, bytes after the data", Fcsx(2999, 0xFFFFFFFF, data),
         "the FCEUX state's header gives 2999 bytes of stored data, but 3000 bytes follow it"},
        {"zlib, longer than the file", Fcsx(3000, length + 1, packed),
         "the FCEUX state's header gives " + std::to_string(length + 1) + " bytes of zlib data, but " +
             std::to_string(length) + " bytes follow it"},
        {"zlib, decoded size too small", Fcsx(2999, length, packed),
         "the FCEUX state's data decodes to more than the 2999 bytes its header gives"},
        {"zlib, decoded size too large", Fcsx(3001, length, packed),
         "the FCEUX state's data decodes to 3000 bytes, not the 3001 bytes its header gives"},
        {"zlib, the stream ends early", Fcsx(3000, length + 5, padded),
         "the FCEUX state's zlib stream ends 5 bytes before the length its header gives"},
        {"zlib, damaged", Fcsx(3000, length, damaged), "the FCEUX state's zlib data is damaged: "},
    };
    for (const auto& [name, file, reason] : cases) {
        SCOPED_TRACE(name);
        const Decoded result = Decode(dir.write("state.fc0", file));
        ASSERT_EQ(result.kind, DecodeOutcome::Kind::Failed) << result.text;
        // Just the beginning is compared, because the reason for damaged data goes on after the
        // colon with details the test does not fix.
        EXPECT_EQ(result.text.substr(0, reason.size()), reason);
    }
}
