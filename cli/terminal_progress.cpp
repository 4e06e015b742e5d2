/*
 * Redraws one line in place, and only when the number of filled cells changes; finish closes that
 * line and makes a second call do nothing.
 */
#include "terminal_progress.h"

#include <algorithm>

void TerminalProgress::BeginProgress() { draw(0); }

void TerminalProgress::Tick(std::int64_t k)
{
    // Ticks beyond the last are held at BarTicks. With 255 ticks, tick 128 fills 128 * 40 / 255 =
    // 20 cells.
    const auto ticks = static_cast<int>(std::min<std::int64_t>(k, BarTicks));
    const int filled = ticks * width / BarTicks;
    if (filled != shown) {
        draw(filled);
    }
}

void TerminalProgress::finish()
{
    if (shown >= 0) {
        std::fputc('\n', out);
        std::fflush(out);
        shown = -1;
    }
}

void TerminalProgress::draw(int filled)
{
    char line[width + 16];
    int n = 0;
    line[n++] = '\r';
    line[n++] = '[';
    for (int i = 0; i < width; ++i) {
        line[n++] = i < filled ? '#' : '.';
    }
    line[n++] = ']';
    std::fwrite(line, 1, static_cast<std::size_t>(n), out);
    std::fprintf(out, " %3d%%", filled * 100 / width);
    std::fflush(out);
    shown = filled;
}
