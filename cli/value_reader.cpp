/*
 * Turns option texts into the raw bits of one value type, with ValueText doing the parsing and
 * this class the wording of refusals. Single values pass through One, which separates a text that
 * is no number from a number the type cannot hold. Values, Bounds and List build on it, while
 * WayOut adds the options that would hold an integer out of range. A failing method returns
 * nothing and leaves its message in the caller's refusal string, so the result must be tested
 * before use.
 */
#include "value_reader.h"

#include "report/value_text.h"
#include "text/trimmed.h"
#include "text/whole_number.h"

#include <cstdio>

using marvek::ValueText;
using marvek::WholeNumber;

// Why a value out of range does not fit, and the options that would hold
// it: a wider width, or --signed for a value below 0.
std::string ValueReader::WayOut(const std::string& text, std::int64_t value) const
{
    // Callers come here only for integer types and with a text already known to be a number, since
    // the advice is worked out from its value.
    const std::string bytes = std::to_string(Type.Width) + (Type.Width == 1 ? " byte" : " bytes");
    if (Ways == WaysOut::Left) {
        return text + (!Type.Signed && value < 0 ? " is below 0" : " does not fit in " + bytes);
    }
    // The search runs on a copy, made signed if the value is below 0, so the type being read stays
    // as it was.
    marvek::ValueType wider = Type;
    wider.Signed = Type.Signed || value < 0;
    // The loop also ends at 8 bytes when even that width is too small, which is why the fit is
    // tested again below.
    while (wider.Width < 8 && !wider.Holds(value)) {
        wider.Width = marvek::ValueType::WiderWidth(wider.Width);
    }
    const bool fits = wider.Holds(value);
    std::string options;
    if (!Type.Signed && value < 0) {
        options = "--signed";
    }
    // The width is named only if it had to grow. For an unsigned single byte, -1 yields --signed
    // alone, while -200 needs --signed and a larger --width.
    if (fits && wider.Width > Type.Width) {
        options += (options.empty() ? "" : " and ") + std::string("--width ") + std::to_string(wider.Width);
    }
    if (!Type.Signed && value < 0) {
        return text + (fits ? " is below 0, try " + options : " does not fit in 8 bytes even with --signed");
    }
    return text + " does not fit in " + bytes + (fits ? ", try " + options : "");
}

std::optional<std::uint64_t> ValueReader::One(const std::string& text, std::string& why, bool& notANumber) const
{
    const auto raw = ValueText::Read(Type, text, why);
    // The BCD reason is matched by its beginning, as more text may follow it. These comparisons
    // depend on the exact wording ValueText gives, so a change there must be made here too.
    notANumber = !raw && (why == "is not a number" || why.rfind("is not BCD", 0) == 0);
    return raw;
}

std::optional<std::vector<std::uint64_t>> ValueReader::Values(const std::string& option,
                                                              const std::vector<std::string>& texts,
                                                              std::string& refusal) const
{
    std::string why;
    bool notANumber = false;
    // The first pass stops only at texts that are no number. One out of range is passed over here
    // and caught by the second loop, so in "300 save.bin" for a single byte the file name is
    // reported first.
    for (const std::string& text : texts) {
        if (!One(text, why, notANumber) && notANumber) {
            refusal = option + ": \"" + text + "\" " + why;
            return std::nullopt;
        }
    }
    std::vector<std::uint64_t> values;
    for (const std::string& text : texts) {
        const auto raw = One(text, why, notANumber);
        if (!raw) {
            if (Type.IsInteger()) {
                // Reading the text again as a whole number is sound here, because the first pass
                // has turned away what is not a number.
                refusal = option + " must be " + ValueText::RangeText(Type) + "; " +
                          WayOut(text, WholeNumber::Read(text).Value());
            } else {
                refusal = option + ": " + text + " " + why;
            }
            return std::nullopt;
        }
        values.push_back(*raw);
    }
    return values;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> ValueReader::Bounds(const std::string& option,
                                                                           const std::string& text,
                                                                           std::string& refusal) const
{
    const std::size_t colon = text.find(':');
    // Exactly one colon is accepted: "5" and "1:2:3" are both refused. An empty side, as in ":5",
    // gets past this test and is left to Values.
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) {
        refusal = option + " must be LOW:HIGH with two values, not \"" + text + "\"";
        return std::nullopt;
    }
    const auto values = Values(option, {text.substr(0, colon), text.substr(colon + 1)}, refusal);
    if (!values) {
        return std::nullopt;
    }
    const auto low = marvek::MatchRule::Number::Of(Type, (*values)[0]);
    const auto high = marvek::MatchRule::Number::Of(Type, (*values)[1]);
    // Raw bits do not sort as numbers for signed or float types, so the comparison uses the Number
    // made from them. Equal bounds pass, and 5:5 is a range of one value.
    if (Type.IsFloat() ? low.Real > high.Real : low.Key > high.Key) {
        refusal = option + " " + text + " is empty: LOW is above HIGH";
        return std::nullopt;
    }
    return std::make_pair((*values)[0], (*values)[1]);
}

std::optional<marvek::MatchRule::Number> ValueReader::Amount(const std::string& option, const std::string& text,
                                                             std::uint64_t low, std::string& refusal) const
{
    std::string why;
    const auto amount = ValueText::ReadAmount(Type, text, low, why);
    if (amount) {
        return amount;
    }
    if (why == "is not a number" || !Type.IsInteger()) {
        refusal = option + ": \"" + text + "\" " + why;
        return std::nullopt;
    }
    refusal = option + " must be " + ValueText::AmountRangeText(Type, low) + ", not \"" + text + "\"";
    const WholeNumber number = WholeNumber::Read(text);
    // Other options help only if the amount is too large for the type. A 0 where the lowest is 1,
    // or a negative amount, gets the range alone.
    if (number.Value() > 0 && !Type.Holds(number.Value())) {
        refusal += "; " + WayOut(text, number.Value());
    }
    return std::nullopt;
}

std::optional<std::vector<std::optional<std::uint64_t>>> ValueReader::List(const std::string& text,
                                                                          std::size_t inputs,
                                                                          std::string& refusal) const
{
    std::vector<std::optional<std::uint64_t>> wanted;
    std::size_t start = 0;
    while (true) {
        // A trailing comma leaves one more, empty entry, so "1,2," is read as three entries and
        // not two.
        const std::size_t comma = text.find(',', start);
        const std::string entry = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (entry == "*") {
            // An empty optional holds the place of this file, keeping later values in step with
            // their inputs.
            wanted.emplace_back();
        } else {
            std::string why;
            bool notANumber = false;
            const auto raw = One(entry, why, notANumber);
            if (!raw && notANumber) {
                refusal = "--values: \"" + entry + "\" " + why + (why == "is not a number" ? " or *" : "");
                return std::nullopt;
            }
            if (!raw) {
                refusal = "--values: " + entry + " " + why;
                if (Type.IsInteger()) {
                    refusal += "; " + WayOut(entry, WholeNumber::Read(entry).Value());
                }
                return std::nullopt;
            }
            wanted.push_back(*raw);
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    // The count is compared after the whole list is read, so a bad entry is reported before a
    // wrong number of entries.
    if (wanted.size() != inputs) {
        refusal = "--values lists " + std::to_string(wanted.size()) + " values for " + std::to_string(inputs) +
                  " files; give one per file";
        return std::nullopt;
    }
    return wanted;
}

std::optional<double> ValueReader::Tolerance(const std::string& text, std::string& refusal)
{
    std::string why;
    const auto tolerance = ValueText::ReadTolerance(text, why);
    if (!tolerance) {
        refusal = "--tolerance: \"" + text + "\" " + why;
    }
    return tolerance;
}

std::optional<std::string> ValueReader::Edits(const std::string& option, const std::string& edits,
                                              std::string& refusal, std::vector<std::string>* shown) const
{
    // Integer edits return unparsed, and `shown` gets nothing for them.
    if (Type.IsInteger()) {
        return edits;
    }
    std::string out;
    std::string_view rest = edits;
    for (;;) {
        const std::size_t comma = rest.find(',');
        // Without a comma the count is npos, and the pair is all that remains.
        const std::string_view pair = rest.substr(0, comma);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            out.append(pair);  // refused by the patch or the cheat in its own words
        } else {
            const std::string offset(marvek::Trimmed(pair.substr(0, equals)));
            const std::string value(marvek::Trimmed(pair.substr(equals + 1)));
            std::string why;
            const auto raw = ValueText::Read(Type, value, why);
            if (!raw) {
                refusal = option + ": the value \"" + value + "\" at offset " + offset + " " + why;
                return std::nullopt;
            }
            // The longest text is 0x with 16 digits and the terminator, 19 characters in all.
            char hex[24];
            std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(*raw));
            // For a 4-byte float, "0x10=1.5" becomes "0x10=0x3FC00000"; the offset is copied as
            // text and not checked here.
            out.append(offset).append("=").append(hex);
            if (shown != nullptr) {
                shown->push_back(ValueText::Text(Type, *raw));
            }
        }
        if (comma == std::string_view::npos) {
            return out;
        }
        // The comma is put back even after a pair without an equals sign, so the pairs keep their
        // number and order.
        out.push_back(',');
        rest.remove_prefix(comma + 1);
    }
}
