/*
 * Turns a report back into ranking pairs: ListedOffsets reads the lines and keeps the value texts,
 * and RawOf converts each text to raw bits by the type of its line. One text that cannot be
 * converted fails the whole read.
 */
#include "report/report_pairs.h"

#include "report/listed_offsets.h"
#include "report/value_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace marvek {

std::optional<std::uint64_t> ReportPairs::RawOf(const ValueType& type, const std::string& text)
{
    std::string why;
    if (const auto raw = ValueText::Read(type, text, why)) {
        return raw;
    }
    // ValueText::Read refuses NaN, yet a report can contain it. The text gives only the sign, so a
    // quiet NaN stands in for whatever NaN bits were scanned.
    if (type.IsFloat() && (text == "nan" || text == "-nan")) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return type.RawOfReal(text[0] == '-' ? -nan : nan);
    }
    // A text of decimal digits was already taken above, so what arrives here holds something else,
    // such as "1A", which becomes raw 0x1A. Bits beyond the type's width are refused.
    if (type.IsBcd()) {
        std::uint64_t raw = 0;
        const auto read = std::from_chars(text.data(), text.data() + text.size(), raw, 16);
        if (read.ec == std::errc() && read.ptr == text.data() + text.size() && (raw & ~type.Mask()) == 0) {
            return raw;
        }
    }
    return std::nullopt;
}

std::optional<Message> ReportPairs::Read(const std::string& path, const ValueType& untyped,
                                         std::vector<CandidateRanking::Pair>& pairs)
{
    ListedOffsets report;
    report.KeepValues(true);
    if (auto failure = report.Read(path)) {
        return failure;
    }
    const std::vector<ValueType>& every = ValueType::Every();
    const std::size_t lines = report.Typed() ? report.Pairs().size() : report.Offsets().size();
    pairs.clear();
    pairs.reserve(lines);
    for (std::size_t i = 0; i < lines; ++i) {
        CandidateRanking::Pair pair;
        pair.Offset = report.Typed() ? report.Pairs()[i].Offset : report.Offsets()[i];
        pair.Type = report.Typed() ? every.at(report.Pairs()[i].Lane) : untyped;
        for (const std::string& text : report.Values(i)) {
            const auto raw = RawOf(pair.Type, text);
            if (!raw) {
                return Message::Error("\"" + path + "\" line " + std::to_string(i + 2) + ": \"" + text +
                                      "\" is no value of " + pair.Type.Name());
            }
            pair.Values.push_back(*raw);
        }
        pairs.push_back(std::move(pair));
    }
    return std::nullopt;
}

} // namespace marvek
