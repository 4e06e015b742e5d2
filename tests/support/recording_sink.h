#pragma once

#include "comparer.h"

#include <cstdint>
#include <functional>
#include <vector>

// A progress sink that remembers every call, with the position and the
// number of matches recorded at the moment of each tick.
class RecordingSink : public marvek::ProgressSink {
public:
    struct TickRecord {
        std::int64_t number;
        std::int64_t position;
        std::int64_t matchesBefore;
    };

    explicit RecordingSink(const marvek::Comparer* comparer = nullptr) : comparer(comparer) {}

    void BeginProgress() override { ++begins; }
    void Tick(std::int64_t k) override
    {
        ticks.push_back({k, comparer ? comparer->Position() : 0, comparer ? comparer->MatchCount() : 0});
        if (onTick) {
            onTick(k);
        }
    }

    std::vector<std::int64_t> numbers() const
    {
        std::vector<std::int64_t> out;
        for (const auto& t : ticks) {
            out.push_back(t.number);
        }
        return out;
    }

    int begins = 0;
    std::vector<TickRecord> ticks;
    std::function<void(std::int64_t)> onTick;

private:
    const marvek::Comparer* comparer;
};
