#include "search/candidate_order.h"

#include "search/candidate_values.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace marvek {

namespace {

// The largest sort key: keys take the 33 bits above a row's index.
constexpr std::uint64_t KeyLimit = (std::uint64_t{1} << 33) - 1;

// A double's bits as a number in the double's order (NaN above infinity).
std::uint64_t OrderOf(double value)
{
    if (std::isnan(value)) {
        return ~std::uint64_t{0};
    }
    // Minus zero becomes plus zero, so that the two, which compare equal, also get equal keys.
    const auto bits = std::bit_cast<std::uint64_t>(value == 0 ? 0.0 : value);
    // Negative doubles have their bits inverted, so that a larger magnitude sorts lower; the
    // others get the top bit set and land above them: -1.0 gives 0x400FFFFFFFFFFFFF and 1.0 gives
    // 0xBFF0000000000000.
    return bits >> 63 != 0 ? ~bits : bits | std::uint64_t{1} << 63;
}

// The number a value stands for, of any type: what the rows of a search
// over several types sort by.
double NumberOf(const ValueType& type, std::uint64_t raw)
{
    if (type.IsFloat()) {
        return type.Real(raw);
    }
    if (type.IsBcd() || !type.Signed) {
        return static_cast<double>(type.IsBcd() ? type.Key(raw) : raw);
    }
    return static_cast<double>(type.Whole(raw));
}

// Keeps the rows that pass the filter, each with its key above the index.
// Values of up to 4 bytes sort exactly; 8-byte values and float
// differences by the top 33 bits of their order, rows that share them in
// offset order. Over several types each row's values are read in its
// lane's type and the keys of all the lanes are the top 33 bits of the
// order of the numbers they stand for (as doubles), so that the lanes sort
// together by value.
class RowKeys : public CandidateValues::Visitor {
public:
    RowKeys(const CandidateOrder::Request& request, const SearchSettings& settings, std::size_t keyValue,
            std::size_t keyBefore, RowList& rows)
        : Request(request), Type(settings.Type), Lanes(settings.Lanes), KeyValue(keyValue), KeyBefore(keyBefore),
          Rows(rows)
    {
    }

    void OnValues(std::size_t index, std::int64_t offset, std::span<const std::uint64_t> values) override
    {
        if (!Passes(Type, offset, values)) {
            return;
        }
        std::uint64_t key = 0;
        switch (Request.SortKey) {
        case CandidateOrder::Key::Offset: key = 0; break;
        case CandidateOrder::Key::Value: key = ValueKey(values[KeyValue]); break;
        case CandidateOrder::Key::Difference: key = DifferenceKey(values[KeyBefore], values[KeyValue]); break;
        }
        Keep(index, key);
    }
    void OnTypedValues(std::size_t index, std::int64_t offset, std::size_t lane,
                       std::span<const std::uint64_t> values) override
    {
        const ValueType& type = Lanes.at(lane);
        if (!Passes(type, offset, values)) {
            return;
        }
        std::uint64_t key = 0;
        const auto comparable = [&](std::uint64_t raw) { return type.Comparable(raw); };
        switch (Request.SortKey) {
        case CandidateOrder::Key::Offset: key = 0; break;
        case CandidateOrder::Key::Value:
            key = comparable(values[KeyValue]) ? OrderOf(NumberOf(type, values[KeyValue])) >> 31 : KeyLimit;
            break;
        case CandidateOrder::Key::Difference:
            key = comparable(values[KeyValue]) && comparable(values[KeyBefore])
                      ? OrderOf(NumberOf(type, values[KeyValue]) - NumberOf(type, values[KeyBefore])) >> 31
                      : KeyLimit;
            break;
        }
        Keep(index, key);
    }
    bool Stopped() const override { return Failed; }
    bool Failed = false;

private:
    bool Passes(const ValueType& type, std::int64_t offset, std::span<const std::uint64_t> values) const
    {
        return !Request.Filter || offset == *Request.Filter ||
               std::any_of(values.begin(), values.end(),
                           [&](std::uint64_t v) { return Holds(type, v, *Request.Filter); });
    }
    void Keep(std::size_t index, std::uint64_t key)
    {
        if (Request.Descending && Request.SortKey != CandidateOrder::Key::Offset) {
            key = KeyLimit - key;
        }
        Failed = !Rows.Push(key << 31 | static_cast<std::uint64_t>(index)) || Failed;
    }
    // Whether the value is the number the filter holds.
    static bool Holds(const ValueType& type, std::uint64_t raw, std::int64_t number)
    {
        if (type.IsFloat()) {
            return type.Real(raw) == static_cast<double>(number);
        }
        return type.IsBcd() ? number >= 0 && type.Key(raw) == static_cast<std::uint64_t>(number)
                            : type.Whole(raw) == number;
    }
    std::uint64_t ValueKey(std::uint64_t raw) const
    {
        if (Type.IsFloat()) {
            const std::uint64_t order = OrderOf(Type.Real(raw));
            return Type.Width == 4 ? order >> 32 : order >> 31;
        }
        if (Type.IsBcd() && !Type.Comparable(raw)) {
            return KeyLimit;
        }
        return Type.Width == 8 ? Type.Key(raw) >> 31 : Type.Key(raw);
    }
    std::uint64_t DifferenceKey(std::uint64_t before, std::uint64_t after) const
    {
        if (!Type.Comparable(before) || !Type.Comparable(after)) {
            return KeyLimit;
        }
        if (Type.IsFloat()) {
            return OrderOf(Type.Real(after) - Type.Real(before)) >> 31;
        }
        if (Type.Width == 8) {
            // The difference plus 2^64 lies below 2^65.
            const unsigned __int128 shifted =
                (static_cast<unsigned __int128>(1) << 64) + Type.Key(after) - Type.Key(before);
            return static_cast<std::uint64_t>(shifted >> 32);
        }
        // Keys from 0 up: a difference plus the largest drop.
        return Type.Key(after) - Type.Key(before) + Type.Mask();
    }

    const CandidateOrder::Request& Request;
    const ValueType& Type;
    const std::vector<ValueType>& Lanes;
    std::size_t KeyValue;
    std::size_t KeyBefore;
    RowList& Rows;
};

} // namespace

CandidateOrder::Outcome CandidateOrder::Build(const StateSearch::Snapshot& from, const Request& request,
                                              ProgressSink& progress, const std::atomic<bool>* cancel)
{
    Outcome outcome;
    const std::size_t count = from.Candidates ? from.Candidates->Count() : 0;
    if (count > MaxCandidates) {
        outcome.Failure = Message::Error("Too many candidates to sort or filter: " + std::to_string(count) +
                                         "; narrow the search first");
        return outcome;
    }
    const bool plain = request.SortKey == Key::Offset && !request.Filter;
    if (plain && !request.Descending) {
        return outcome;
    }
    const auto noMemory = [&outcome] {
        outcome.Failure = Message::Error("Not enough memory to sort or filter the candidates");
        return outcome;
    };
    auto rows = std::make_shared<RowList>();
    if (plain) {
        if (!rows->Reserve(count)) {
            return noMemory();
        }
        for (std::size_t i = 0; i < count; ++i) {
            rows->Push(i);
        }
        rows->Compact(true);
        outcome.Rows = std::move(rows);
        return outcome;
    }

    // The states to read: all of them for a filter, else the key's own.
    const std::size_t states = from.States.size();
    if ((request.SortKey == Key::Value && request.State >= states) ||
        (request.SortKey == Key::Difference && states < 2)) {
        outcome.Failure = Message::Error("The column to sort by is not a state of the search");
        return outcome;
    }
    // The difference is the one of the current step's two states.
    const std::size_t base = from.Pair ? from.Pair->first : states - 2;
    const std::size_t newer = from.Pair ? from.Pair->second : states - 1;
    std::vector<std::size_t> read;
    std::size_t keyValue = 0;
    std::size_t keyBefore = 0;
    if (request.Filter) {
        for (std::size_t i = 0; i < states; ++i) {
            read.push_back(i);
        }
        keyValue = request.SortKey == Key::Value ? request.State : newer;
        keyBefore = base;
    } else if (request.SortKey == Key::Value) {
        read = {request.State};
    } else {
        read = {base, newer};
        keyValue = 1;
    }
    if (!request.Filter && !rows->Reserve(count)) {
        return noMemory();
    }
    RowKeys keys(request, from.Settings, keyValue, keyBefore, *rows);
    progress.BeginProgress();
    const CandidateValues::Outcome values = CandidateValues::Read(from, read, progress, cancel, keys);
    if (values.Failure || values.Cancelled) {
        outcome.Failure = values.Failure;
        outcome.Cancelled = values.Cancelled;
        return outcome;
    }
    if (keys.Failed) {
        return noMemory();
    }
    if (request.SortKey != Key::Offset) {
        rows->SortAndCompact();
    } else {
        rows->Compact(request.Descending);
    }
    outcome.Rows = std::move(rows);
    return outcome;
}

} // namespace marvek
