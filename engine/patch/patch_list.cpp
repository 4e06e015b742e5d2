/*
 * Turns typed offsets and values into bytes and writes them into a decoded state. Parse splits a
 * list into pairs and hands each to Add, which reads the number, checks that it fits the encoding
 * and overlaps no earlier write, and stores its bytes in final order; Apply then only checks
 * bounds and copies. Refusals leave their reason in Problem, and both Add and Parse leave the list
 * unchanged when they refuse.
 */
#include "patch/patch_list.h"

#include "text/byte_count_text.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <utility>

namespace marvek {

namespace {

// A number as typed: decimal, or hex with 0x, after an optional minus sign.
struct TypedNumber {
    enum class Read { Number, NotANumber, TooLarge };
    Read Status = Read::NotANumber;
    bool Negative = false;
    std::uint64_t Magnitude = 0;
};

// `text` in double quotes.
std::string Quoted(std::string_view text)
{
    std::string quoted(1, '"');
    quoted.append(text);
    quoted.push_back('"');
    return quoted;
}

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

TypedNumber ReadTyped(std::string_view text)
{
    TypedNumber number;
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '-') {
        number.Negative = true;
        digits.remove_prefix(1);
    }
    int base = 10;
    // More than two characters are needed, so a bare "0x" stays decimal, stops at the x and is not
    // a number. The sign comes before the prefix: "-0x10" is minus 16.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty() || digits.front() == '-' || digits.front() == '+') {
        return number;
    }
    // On overflow from_chars still moves past all the digits, so the pointer test comes first:
    // twenty nines give TooLarge, the same with a letter after them NotANumber.
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number.Magnitude, base);
    if (result.ptr != digits.data() + digits.size()) {
        return number;
    }
    if (result.ec == std::errc::result_out_of_range) {
        number.Status = TypedNumber::Read::TooLarge;
    } else if (result.ec == std::errc()) {
        number.Status = TypedNumber::Read::Number;
    }
    return number;
}

// The smallest and largest value of `encoding` as text, e.g. "-128 to 127".
std::string RangeText(const ValueEncoding& encoding)
{
    const int bits = 8 * encoding.Width;
    if (!encoding.Signed) {
        // A shift by 64 is undefined for a 64-bit type, so the full width takes its maximum from
        // numeric_limits.
        const std::uint64_t max = bits == 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
        return "0 to " + std::to_string(max);
    }
    const std::uint64_t half = std::uint64_t{1} << (bits - 1);
    std::string text(1, '-');
    text += std::to_string(half);
    text += " to ";
    text += std::to_string(half - 1);
    return text;
}

// Compares magnitudes, so the lowest negative value needs no signed type: with one signed byte
// half is 128, and -128 fits while 128 does not. Unsigned encodings accept "-0".
bool Fits(const ValueEncoding& encoding, const TypedNumber& number)
{
    const int bits = 8 * encoding.Width;
    if (!encoding.Signed) {
        return (!number.Negative || number.Magnitude == 0) && (bits == 64 || number.Magnitude >> bits == 0);
    }
    const std::uint64_t half = std::uint64_t{1} << (bits - 1);
    return number.Negative ? number.Magnitude <= half : number.Magnitude < half;
}

} // namespace

std::string PatchList::OffsetText(std::uint64_t offset)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(offset));
    return text;
}

bool PatchList::Fail(std::string reason)
{
    Problem = std::move(reason);
    return false;
}

bool PatchList::Add(std::uint64_t offset, std::string_view value)
{
    // Comes first because RangeText and Fits shift by amounts worked out from the width.
    if (Encoding.Width < 1 || Encoding.Width > ValueEncoding::MaxWidth) {
        return Fail("the width must be 1 to 8 bytes, not " + std::to_string(Encoding.Width));
    }
    const std::string at = " at offset " + OffsetText(offset);
    value = Trimmed(value);
    const TypedNumber number = ReadTyped(value);
    if (number.Status == TypedNumber::Read::NotANumber) {
        return Fail("the value " + Quoted(value) + at + " is not a number (decimal, or hex with 0x)");
    }
    if (number.Status == TypedNumber::Read::TooLarge || !Fits(Encoding, number)) {
        return Fail("the value " + std::string(value) + at + " does not fit " + Encoding.Name() + " (" +
                    RangeText(Encoding) + ")");
    }
    // Keeps offset plus width from wrapping, which the overlap test below relies on for both the
    // new and the stored writes.
    if (offset > std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(Encoding.Width)) {
        return Fail("the offset " + OffsetText(offset) + " is past the end of any state");
    }
    for (const Write& other : List) {
        // Ranges are half open: 4-byte values at 0x10 and 0x14 touch and are accepted, 0x10 and
        // 0x13 are refused, as is the same offset twice.
        if (offset < other.Offset + static_cast<std::uint64_t>(other.Width) &&
            other.Offset < offset + static_cast<std::uint64_t>(Encoding.Width)) {
            return Fail("the values at offsets " + OffsetText(other.Offset) + " and " + OffsetText(offset) +
                        " overlap (" + std::to_string(Encoding.Width) + "-byte values)");
        }
    }
    // Two's complement of the magnitude for a negative value, then its low
    // Width bytes in the encoding's order.
    const std::uint64_t bits = number.Negative ? 0 - number.Magnitude : number.Magnitude;
    Write write;
    write.Offset = offset;
    write.Width = Encoding.Width;
    for (int i = 0; i < Encoding.Width; ++i) {
        // For 0x1234 in two bytes, the low byte 0x34 goes to index 1 when big-endian and to index
        // 0 otherwise.
        const int index = Encoding.BigEndian ? Encoding.Width - 1 - i : i;
        write.Bytes[static_cast<std::size_t>(index)] = static_cast<unsigned char>(bits >> (8 * i));
    }
    List.push_back(write);
    return true;
}

bool PatchList::Parse(std::string_view list)
{
    const std::size_t before = List.size();
    // Drops the pairs this call has added. The reason is taken by value, so Problem itself can be
    // passed in.
    const auto refuse = [&](std::string reason) {
        List.resize(before);
        return Fail(std::move(reason));
    };
    if (Trimmed(list).empty()) {
        return refuse("the list of values to write is empty");
    }
    for (;;) {
        const std::size_t comma = list.find(',');
        // With no comma left, substr takes the rest. A trailing comma leaves an empty pair, which
        // is refused for want of an equals sign.
        const std::string_view pair = Trimmed(list.substr(0, comma));
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            return refuse(Quoted(pair) + " is not OFFSET=VALUE");
        }
        const std::string_view offsetText = Trimmed(pair.substr(0, equals));
        const TypedNumber offset = ReadTyped(offsetText);
        if (offset.Status != TypedNumber::Read::Number || offset.Negative) {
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
    // Every write is checked before the first byte changes, so a refusal leaves `content`
    // untouched. The offset is compared with the size before the subtraction, which would
    // otherwise wrap: in 10 bytes a 4-byte value fits at 6 but not at 7.
    for (const Write& write : List) {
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
