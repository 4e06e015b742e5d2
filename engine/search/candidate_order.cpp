#include "search/candidate_order.h"

#include "search/candidate_values.h"

#include <algorithm>

namespace marvek {

namespace {

// Keeps the rows that pass the filter, each with its key above the index.
class RowKeys : public CandidateValues::Visitor {
public:
    RowKeys(const CandidateOrder::Request& request, const ValueType& type, std::size_t keyValue,
            std::size_t keyBefore, RowList& rows)
        : Request(request), Type(type), KeyValue(keyValue), KeyBefore(keyBefore), Rows(rows)
    {
    }

    void OnValues(std::size_t index, std::int64_t offset, std::span<const std::uint64_t> values) override
    {
        if (Request.Filter && offset != *Request.Filter &&
            std::none_of(values.begin(), values.end(), [this](std::uint64_t v) { return Type.Whole(v) == *Request.Filter; })) {
            return;
        }
        // Keys from 0 up, at most 33 bits: a value's key (the value less the
        // type's minimum), or a difference plus the largest drop.
        const std::uint64_t span = Type.Mask();
        std::uint64_t key = 0;
        switch (Request.SortKey) {
        case CandidateOrder::Key::Offset: key = 0; break;
        case CandidateOrder::Key::Value: key = Type.Key(values[KeyValue]); break;
        case CandidateOrder::Key::Difference: key = Type.Key(values[KeyValue]) - Type.Key(values[KeyBefore]) + span; break;
        }
        if (Request.Descending && Request.SortKey != CandidateOrder::Key::Offset) {
            key = (std::uint64_t{1} << 33) - 1 - key;
        }
        Failed = !Rows.Push(key << 31 | static_cast<std::uint64_t>(index)) || Failed;
    }
    bool Stopped() const override { return Failed; }
    bool Failed = false;

private:
    const CandidateOrder::Request& Request;
    const ValueType& Type;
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
    RowKeys keys(request, from.Settings.Type, keyValue, keyBefore, *rows);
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
