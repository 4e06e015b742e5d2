/*
 * Reads an earlier report back into the offsets, or offsets with types, that it lists. The file is
 * taken in blocks and cut into lines, and each line goes to ParseLine. The first line must be the
 * header: it fixes the number of values on each later line and whether lines name a type, so lines
 * have to be parsed in order. Typed lines continue in TakeType and fill the pair list; the others
 * fill the plain offset list. Value texts are kept only on request.
 */
#include "report/listed_offsets.h"

#include "io/input_file.h"
#include "report/report_header.h"
#include "text/value_type.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <new>

namespace marvek {

namespace {

constexpr std::size_t ReadBlock = 1 << 20;

std::string Named(const std::string& path) { return "The earlier report \"" + path + "\""; }

// The file count of a header "# Offset File1 File2 ... FileK" (quotes
// included, as the report writes it), or 0 when it is not one of at least
// two files.
std::size_t HeaderFiles(std::string_view line, bool& typed)
{
    const std::size_t files = ReportHeader::Files(line, &typed);
    return files >= 2 ? files : 0;
}

// One decimal number without a sign, up to the next comma.
bool TakeNumber(const char*& at, const char* end, std::int64_t& value)
{
    // from_chars would accept a minus sign for this signed type, so it is refused beforehand. A
    // plus sign is not accepted by from_chars itself.
    if (at != end && *at == '-') {
        return false;
    }
    // Parsing stops at the first character that is no digit: for "12,34" the value is 12 and `at`
    // is left on the comma for the caller to test. A number too large for 64 bits sets an error
    // and is refused.
    const auto result = std::from_chars(at, end, value);
    if (result.ec != std::errc() || result.ptr == at) {
        return false;
    }
    at = result.ptr;
    return true;
}

// One value up to the next comma, in the text of any value type: a
// decimal number with an optional sign, fraction and exponent, inf or nan,
// or the hex nibbles of a BCD window that holds no value.
bool TakeValue(const char*& at, const char* end, std::vector<std::string>* keep)
{
    const char* stop = static_cast<const char*>(std::memchr(at, ',', static_cast<std::size_t>(end - at)));
    stop = stop == nullptr ? end : stop;
    // Two commas in a row, or a comma at the end of the line, would make an empty value. It is
    // refused here, because the nibble test below would accept an empty range.
    if (stop == at) {
        return false;
    }
    double number = 0;
    const auto result = std::from_chars(at, stop, number, std::chars_format::general);
    // The whole text up to the comma must be used. A number out of a double's range, such as
    // 1e999, is still well formed, and since only the text is kept, the lost magnitude does not
    // matter.
    bool valid = result.ptr == stop && (result.ec == std::errc() || result.ec == std::errc::result_out_of_range);
    if (!valid) {
        // For "1A" from_chars stops before the A, so the text is tried again as nibbles. Only
        // upper-case letters count.
        valid = std::all_of(at, stop, [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
    }
    if (valid) {
        if (keep != nullptr) {
            keep->emplace_back(at, stop);
        }
        // `at` moves only past a valid value; on a refusal it stays where it was.
        at = stop;
    }
    return valid;
}

} // namespace

std::optional<Message> ListedOffsets::Read(const std::string& path)
{
    // The list grows with the lines it reads, never by what the file's size
    // suggests: a huge or sparse file is refused at its first bad line, and
    // a list too long for the memory is a message, not an abort.
    try {
        return ReadLines(path);
    } catch (const std::bad_alloc&) {
        List.clear();
        List.shrink_to_fit();
        Files = 0;
        return Message::Error(Named(path) + " lists more offsets than the memory can hold");
    }
}

std::optional<Message> ListedOffsets::ReadLines(const std::string& path)
{
    // The object may hold an earlier report, so everything read from it goes before the new file
    // is opened.
    List.clear();
    PairList.clear();
    ValueTexts.clear();
    Files = 0;
    IsTyped = false;
    InputFile file;
    if (!file.Open(path, false)) {
        return Message::Error("Cannot read the earlier report \"" + path + "\": " + file.Error());
    }
    // Failures after the file is opened go through here, so that no half-read list is left behind
    // with the message.
    auto fail = [this](Message message) {
        List.clear();
        List.shrink_to_fit();
        PairList.clear();
        PairList.shrink_to_fit();
        ValueTexts.clear();
        Files = 0;
        IsTyped = false;
        return message;
    };
    auto tooLong = [&path](std::int64_t line) {
        return Message::Error(Named(path) + " has a line longer than " + std::to_string(MaxLine / 1024) +
                              " KiB at line " + std::to_string(line));
    };
    const auto block = std::make_unique<unsigned char[]>(ReadBlock);
    std::string pending;  // a line cut by the end of a block
    std::int64_t offset = 0;
    std::int64_t lineNumber = 0;
    bool ended = false;
    while (!ended) {
        const std::int64_t got = file.ReadAt(offset, block.get(), ReadBlock);
        if (got < 0) {
            return fail(Message::Error("Cannot read the earlier report \"" + path + "\": " + file.Error()));
        }
        offset += got;
        // A read of zero bytes marks the end of the file. That last pass has no new data and
        // serves only to deliver a final line that lacks its newline.
        ended = got == 0;
        const char* at = reinterpret_cast<const char*>(block.get());
        const char* const stop = at + got;
        // The second condition lets the loop run once more at the end of the file when text is
        // still pending. Clearing `pending` after the parse is what stops it again.
        while (at != stop || (ended && !pending.empty())) {
            const char* newline = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(stop - at)));
            if (newline == nullptr && !ended) {
                pending.append(at, stop);
                // Tested as the pieces arrive, so a file without newlines is refused early instead
                // of being gathered whole in memory.
                if (pending.size() > MaxLine) {
                    return fail(tooLong(lineNumber + 1));
                }
                break;
            }
            const char* lineEnd = newline != nullptr ? newline : stop;
            const char* begin = at;
            if (!pending.empty()) {
                // Joins the cut line: a block ending in "3,12" followed by one starting with
                // "8,5,6" gives "3,128,5,6". A line that lies within one block is parsed in place,
                // without a copy.
                pending.append(at, lineEnd);
                begin = pending.data();
                lineEnd = pending.data() + pending.size();
            }
            if (static_cast<std::size_t>(lineEnd - begin) > MaxLine) {
                return fail(tooLong(lineNumber + 1));
            }
            // Lines may end in CR LF; the CR is dropped after the length test, so it still counts
            // towards the limit.
            if (lineEnd != begin && lineEnd[-1] == '\r') {
                --lineEnd;
            }
            ++lineNumber;
            // `begin` and `lineEnd` may point into `pending`, so it must not be cleared until the
            // line has been parsed.
            if (auto failure = ParseLine(path, lineNumber, begin, lineEnd)) {
                return fail(*failure);
            }
            pending.clear();
            at = newline != nullptr ? newline + 1 : stop;
        }
    }
    // Without any line ParseLine never ran, and the missing header would go unnoticed.
    if (lineNumber == 0) {
        return fail(Message::Error(Named(path) + " is empty; it is not a report of this tool"));
    }
    return std::nullopt;
}

std::optional<Message> ListedOffsets::ParseLine(const std::string& path, std::int64_t lineNumber, const char* begin,
                                                const char* end)
{
    if (lineNumber == 1) {
        Files = HeaderFiles(std::string_view(begin, static_cast<std::size_t>(end - begin)), IsTyped);
        if (Files == 0) {
            return Message::Error(Named(path) +
                                  " is not a report of this tool: its first line is not \"# Offset File1 File2 ...\"");
        }
        return std::nullopt;
    }
    if (begin == end) {
        // Blank lines, such as one after the last line, list nothing.
        return std::nullopt;
    }
    auto bad = [&](const std::string& why) {
        return Message::Error(Named(path) + " line " + std::to_string(lineNumber) + " does not parse: " + why);
    };
    const char* at = begin;
    std::int64_t number = 0;
    std::int64_t offset = 0;
    // The match number has to be at least 1 but is not compared with the line before. The order of
    // the tests matters: `at` is read and stepped over the comma only once it is known not to be
    // at the end.
    if (!TakeNumber(at, end, number) || number < 1 || at == end || *at++ != ',') {
        return bad("it does not start with a match number and a comma");
    }
    if (!TakeNumber(at, end, offset)) {
        return bad("the offset is not a whole number");
    }
    // From here `at` stands just after the offset, where TakeType expects the comma before the
    // type's name.
    if (IsTyped) {
        return TakeType(path, lineNumber, at, end, offset);
    }
    // Each pass takes one comma and one value, so with two files ",5,7" is used up exactly. A line
    // that runs short fails inside the loop, and one with more is caught by the test after it.
    for (std::size_t k = 0; k < Files; ++k) {
        if (at == end || *at++ != ',' || !TakeValue(at, end, Keep ? &ValueTexts : nullptr)) {
            return bad("it does not hold " + std::to_string(Files) + " values");
        }
    }
    if (at != end) {
        return bad("it holds more than " + std::to_string(Files) + " values");
    }
    // An equal offset is refused as well as a smaller one, so List holds no duplicates. The values
    // of this line may already be in ValueTexts by now; the caller clears them on failure.
    if (!List.empty() && offset <= List.back()) {
        return Message::Error(Named(path) + " line " + std::to_string(lineNumber) + ": the offset " +
                              std::to_string(offset) + " does not follow " + std::to_string(List.back()) +
                              "; the offsets of a report must strictly increase");
    }
    List.push_back(offset);
    return std::nullopt;
}

std::optional<Message> ListedOffsets::TakeType(const std::string& path, std::int64_t lineNumber, const char*& at,
                                               const char* end, std::int64_t offset)
{
    auto bad = [&](const std::string& why) {
        return Message::Error(Named(path) + " line " + std::to_string(lineNumber) + " does not parse: " + why);
    };
    if (at == end || *at++ != ',') {
        return bad("it names no type after the offset");
    }
    const char* stop = static_cast<const char*>(std::memchr(at, ',', static_cast<std::size_t>(end - at)));
    stop = stop == nullptr ? end : stop;
    const std::string name(at, stop);
    const std::vector<ValueType>& every = ValueType::Every();
    const auto type = ValueType::FromShortName(name);
    if (!type) {
        return bad("\"" + name + "\" is not the name of a type");
    }
    at = stop;
    // The type is stored as its index in ValueType::Every, and the message below uses the same
    // index to get the name back.
    const auto place = static_cast<std::size_t>(std::find(every.begin(), every.end(), *type) - every.begin());
    for (std::size_t k = 0; k < Files; ++k) {
        if (at == end || *at++ != ',' || !TakeValue(at, end, Keep ? &ValueTexts : nullptr)) {
            return bad("it does not hold " + std::to_string(Files) + " values");
        }
    }
    if (at != end) {
        return bad("it holds more than " + std::to_string(Files) + " values");
    }
    const TypedOffset pair{offset, place};
    // Asking whether the previous pair is less than this one, and refusing otherwise, rules out a
    // repeated pair as well as a step back.
    if (!PairList.empty() && !(PairList.back() < pair)) {
        return Message::Error(Named(path) + " line " + std::to_string(lineNumber) + ": " + std::to_string(offset) +
                              "," + name + " does not follow " + std::to_string(PairList.back().Offset) + "," +
                              every[PairList.back().Lane].ShortName() +
                              "; the offsets and types of a report must strictly increase");
    }
    PairList.push_back(pair);
    return std::nullopt;
}

} // namespace marvek
