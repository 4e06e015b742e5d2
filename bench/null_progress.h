#pragma once

#include "scan/progress_sink.h"

#include <cstdint>

// A progress sink that shows nothing: the scan alone is measured.
class NullProgress : public marvek::ProgressSink {
public:
    void BeginProgress() override {}
    void Tick(std::int64_t k) override { lastTick = k; }

    std::int64_t lastTick = 0;
};
