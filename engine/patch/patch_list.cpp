/*
 * Collects typed values to write at offsets and puts them into a decoded state. Parse splits a
 * list of OFFSET=VALUE pairs and hands each to Add, which checks the value against the current
 * Type and stores it as ready bytes in List; Apply then copies those bytes into the content. A
 * refused Add or Parse leaves its reason in Problem, while Apply reports through its own `error`.
 */
#include "patch/patch_list.h"

#include "text/byte_count_text.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

namespace marvek {

namespace {

// `text` in double quotes.
std::string Quoted(std::string_view text)
{
    std::string quoted(1, '"');
    quoted.append(text);
    quoted.push_back('"');
    return quoted;
}

// Strips spaces and tabs only; a line break stays part of the text.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::string PatchList::OffsetText(std::uint64_t offset)
{
    // Room enough for the longest result: "0x", 16 digits and the final null make 19.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(offset));
    return text;
}

// Returns false so that a caller can record the reason and refuse in one statement.
bool PatchList::Fail(std::string reason)
{
    Problem = std::move(reason);
    return false;
}

bool PatchList::Add(std::uint64_t offset, std::string_view value)
{
    if (Type.Width < 1 || Type.Width > MaxWidth) {
        return Fail("the width must be 1 to 8 bytes, not " + std::to_string(Type.Width));
    }
    const std::string at = " at offset " + OffsetText(offset);
    value = Trimmed(value);
    const ValueType::Typed number = ValueType::ReadTyped(value);
    if (number.Status == ValueType::Typed::Read::NotANumber) {
        return Fail("the value " + Quoted(value) + at + " is not a number (decimal, or hex with 0x)");
    }
    if (!Type.HoldsTyped(number)) {
        return Fail("the value " + std::string(value) + at + " does not fit " + Type.Name() + " (" +
                    Type.IntegerRange() + ")");
    }
    // Keeps offset + width from wrapping round in the overlap test below; writes already listed
    // passed the same test.
    if (offset > std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(Type.Width)) {
        return Fail("the offset " + OffsetText(offset) + " is past the end of any state");
    }
    for (const Write& other : List) {
        // Two ranges overlap when each starts before the other ends. With 4-byte values, 16 and 18
        // collide (18 < 20 and 16 < 22), while 16 and 20 only touch and are allowed. The same
        // offset given twice is refused too.
        if (offset < other.Offset + static_cast<std::uint64_t>(other.Width) &&
            other.Offset < offset + static_cast<std::uint64_t>(Type.Width)) {
            return Fail("the values at offsets " + OffsetText(other.Offset) + " and " + OffsetText(offset) +
                        " overlap (" + std::to_string(Type.Width) + "-byte values)");
        }
    }
    // Two's complement of the magnitude for a negative value, then its low
    // Width bytes in the type's order.
    const std::uint64_t bits = number.Negative ? 0 - number.Magnitude : number.Magnitude;
    Write write;
    write.Offset = offset;
    write.Width = Type.Width;
    for (int i = 0; i < Type.Width; ++i) {
        // `i` counts from the lowest byte: 0x1234 in two bytes is stored as 34 12, or as 12 34
        // when big-endian.
        const int index = Type.BigEndian ? Type.Width - 1 - i : i;
        write.Bytes[static_cast<std::size_t>(index)] = static_cast<unsigned char>(bits >> (8 * i));
    }
    List.push_back(write);
    return true;
}

void PatchList::SetBigEndian(bool bigEndian)
{
    if (Type.BigEndian == bigEndian) {
        return;
    }
    Type.BigEndian = bigEndian;
    // Values already listed were laid out in the old order, so they are turned round as well; the
    // order can thus be set before or after adding.
    for (Write& write : List) {
        std::reverse(write.Bytes.begin(), write.Bytes.begin() + write.Width);
    }
}

bool PatchList::Parse(std::string_view list)
{
    // All or nothing: a refusal drops the pairs this call added and keeps the earlier ones.
    const std::size_t before = List.size();
    const auto refuse = [&](std::string reason) {
        List.resize(before);
        return Fail(std::move(reason));
    };
    if (Trimmed(list).empty()) {
        return refuse("the list of values to write is empty");
    }
    for (;;) {
        const std::size_t comma = list.find(',');
        // Without a comma, substr takes the rest of the list. A comma at the end leaves an empty
        // last pair, which is refused for lacking an equals sign.
        const std::string_view pair = Trimmed(list.substr(0, comma));
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            return refuse(Quoted(pair) + " is not OFFSET=VALUE");
        }
        const std::string_view offsetText = Trimmed(pair.substr(0, equals));
        const ValueType::Typed offset = ValueType::ReadTyped(offsetText);
        if (offset.Status != ValueType::Typed::Read::Number || offset.Negative) {
            return refuse("the offset " + Quoted(offsetText) + " is not a number (decimal, or hex with 0x)");
        }
        if (!Add(offset.Magnitude, pair.substr(equals + 1))) {
            return refuse(Problem);
        }
        if (comma == std::string_view::npos) {
            return true;
        }
        list.remove_prefix(comma + 1);
    }
}

bool PatchList::Apply(StateBytes& content, std::string& error) const
{
    // Every write is checked before the first byte changes, so a failure leaves the content as it
    // was.
    for (const Write& write : List) {
        // Subtracting after the first test avoids overflow. In 100 bytes a 4-byte value fits at 96
        // (4 left) but not at 97 (3 left).
        if (write.Offset > content.size() || content.size() - write.Offset < static_cast<std::uint64_t>(write.Width)) {
            error = "the " + std::to_string(write.Width) + "-byte value at offset " + OffsetText(write.Offset) +
                    " lies past the end of the decoded state (" + GroupedCount(content.size()) + " bytes)";
            return false;
        }
    }
    for (const Write& write : List) {
        for (int i = 0; i < write.Width; ++i) {
            content[static_cast<std::size_t>(write.Offset) + static_cast<std::size_t>(i)] =
                write.Bytes[static_cast<std::size_t>(i)];
        }
    }
    return true;
}

} // namespace marvek
