#include "reference_scan.h"

namespace {

std::int64_t valueAt(const std::vector<std::uint8_t>& file, std::int64_t position, int byteSize)
{
    std::int64_t value = 0;
    std::int64_t scale = 1;
    for (int i = 0; i < byteSize; ++i) {
        const auto index = static_cast<std::size_t>(position - 1 + i);
        const std::int64_t byte = index < file.size() ? file[index] : 0;
        value += byte * scale;
        scale *= 256;
    }
    return value;
}

} // namespace

void ReferenceScan::run(const std::vector<std::uint8_t>& file1, const std::vector<std::uint8_t>& file2)
{
    report.clear();
    ticks.clear();
    matches = 0;
    const std::int64_t scanLength = static_cast<std::int64_t>(file1.size()) - (byteSize - 1);
    std::int64_t step = 0;
    if (scanLength >= 255) {
        step = scanLength / 255;
    }
    std::int64_t count = 1;
    for (std::int64_t position = 1; position <= scanLength; ++position) {
        const std::int64_t v1 = valueAt(file1, position, byteSize);
        const std::int64_t v2 = valueAt(file2, position, byteSize);
        if (position == step * count) {
            ticks.push_back({count, matches});
            ++count;
        }
        bool match = false;
        if (method == 1) {
            match = zeroFile == 1 ? (v1 == zeroValue && v2 != zeroValue) : (v2 == zeroValue && v1 != zeroValue);
        } else if (method == 2) {
            match = static_cast<double>(v1) == exact[0] && static_cast<double>(v2) == exact[1];
        } else {
            match = v1 != v2;
        }
        if (match) {
            if (matches == 0) {
                report = "\"# Offset File1 File2\"\r\n";
            }
            ++matches;
            report += std::to_string(matches) + "," + std::to_string(position - 1) + "," + std::to_string(v1) + "," +
                      std::to_string(v2) + "\r\n";
        }
    }
}
