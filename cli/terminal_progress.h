#pragma once

#include "scan/progress_sink.h"

#include <cstdio>

// A progress bar on a terminal, fed by the scan's 255 ticks.
class TerminalProgress : public marvek::ProgressSink {
public:
    explicit TerminalProgress(std::FILE* out) : out(out) {}
    void BeginProgress() override;
    void Tick(std::int64_t k) override;
    // Ends the bar's line, if one was started.
    void finish();

private:
    static constexpr int width = 40;
    void draw(int filled);

    std::FILE* out;
    int shown = -1;
};
