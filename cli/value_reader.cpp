#include "value_reader.h"

#include "text/whole_number.h"

using marvek::WholeNumber;

std::string ValueReader::TypeName() const
{
    return std::string(Type.Signed ? "a signed " : "an unsigned ") + std::to_string(Type.Width) + "-byte value";
}

std::string ValueReader::RangeText(std::int64_t low) const
{
    return "from " + std::to_string(low) + " to " + std::to_string(Type.Max()) + " for " + TypeName();
}

// Why a value out of range does not fit, and the options that would hold
// it: a wider width, or --signed for a value below 0.
std::string ValueReader::WayOut(const std::string& text, std::int64_t value) const
{
    marvek::ValueType wider = Type;
    wider.Signed = Type.Signed || value < 0;
    while (wider.Width < 4 && !wider.Holds(value)) {
        ++wider.Width;
    }
    const bool fits = wider.Holds(value);
    std::string options;
    if (!Type.Signed && value < 0) {
        options = "--signed";
    }
    if (fits && wider.Width > Type.Width) {
        options += (options.empty() ? "" : " and ") + std::string("--width ") + std::to_string(wider.Width);
    }
    if (!Type.Signed && value < 0) {
        return text + (fits ? " is below 0, try " + options : " does not fit in 4 bytes even with --signed");
    }
    const std::string bytes = std::to_string(Type.Width) + (Type.Width == 1 ? " byte" : " bytes");
    return text + " does not fit in " + bytes + (fits ? ", try " + options : "");
}

std::optional<std::vector<std::int64_t>> ValueReader::Values(const std::string& option,
                                                             const std::vector<std::string>& texts,
                                                             std::string& refusal) const
{
    for (const std::string& text : texts) {
        if (WholeNumber::Read(text).Result() == WholeNumber::Status::NotANumber) {
            refusal = option + ": \"" + text + "\" is not a number";
            return std::nullopt;
        }
    }
    std::vector<std::int64_t> values;
    for (const std::string& text : texts) {
        const WholeNumber number = WholeNumber::Read(text, Type.Min(), Type.Max());
        if (!number.Valid()) {
            refusal = option + " must be " + RangeText(Type.Min()) + "; " + WayOut(text, number.Value());
            return std::nullopt;
        }
        values.push_back(number.Value());
    }
    return values;
}

std::optional<std::int64_t> ValueReader::Amount(const std::string& option, const std::string& text,
                                                std::string& refusal) const
{
    const WholeNumber number = WholeNumber::Read(text, 1, Type.Max());
    switch (number.Result()) {
    case WholeNumber::Status::Valid: return number.Value();
    case WholeNumber::Status::NotANumber: refusal = option + ": \"" + text + "\" is not a number"; break;
    case WholeNumber::Status::OutOfRange:
        refusal = option + " must be " + RangeText(1) + ", not \"" + text + "\"";
        if (number.Value() > Type.Max()) {
            refusal += "; " + WayOut(text, number.Value());
        }
        break;
    }
    return std::nullopt;
}

std::optional<std::vector<std::optional<std::int64_t>>> ValueReader::List(const std::string& text,
                                                                         std::size_t inputs,
                                                                         std::string& refusal) const
{
    std::vector<std::optional<std::int64_t>> wanted;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string entry = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (entry == "*") {
            wanted.emplace_back();
        } else {
            const WholeNumber number = WholeNumber::Read(entry, Type.Min(), Type.Max());
            if (number.Result() == WholeNumber::Status::NotANumber) {
                refusal = "--values: \"" + entry + "\" is not a number or *";
                return std::nullopt;
            }
            if (!number.Valid()) {
                refusal = "--values: " + entry + " is out of range: a value must be " + RangeText(Type.Min()) + "; " +
                          WayOut(entry, number.Value());
                return std::nullopt;
            }
            wanted.push_back(number.Value());
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    if (wanted.size() != inputs) {
        refusal = "--values lists " + std::to_string(wanted.size()) + " values for " + std::to_string(inputs) +
                  " files; give one per file";
        return std::nullopt;
    }
    return wanted;
}
