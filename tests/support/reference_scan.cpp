#include "reference_scan.h"

#include <algorithm>

namespace {

std::int64_t valueAt(const std::vector<std::uint8_t>& file, std::int64_t position, const ReferenceScan& scan)
{
    std::int64_t value = 0;
    for (int i = 0; i < scan.byteSize; ++i) {
        // Little-endian: byte i weighs 256^i; big-endian: 256^(b-1-i).
        const auto index = static_cast<std::size_t>(position - 1 + i);
        const std::int64_t byte = index < file.size() ? file[index] : 0;
        const int weight = scan.bigEndian ? scan.byteSize - 1 - i : i;
        std::int64_t scale = 1;
        for (int w = 0; w < weight; ++w) {
            scale *= 256;
        }
        value += byte * scale;
    }
    std::int64_t full = 1;
    for (int i = 0; i < scan.byteSize; ++i) {
        full *= 256;
    }
    if (scan.isSigned && value >= full / 2) {
        value -= full;
    }
    return value;
}

bool matchesAt(const ReferenceScan& scan, const std::vector<std::int64_t>& v)
{
    switch (scan.method) {
    case 1:
        return scan.zeroFile == 1 ? (v[0] == scan.zeroValue && v[1] != scan.zeroValue)
                                  : (v[1] == scan.zeroValue && v[0] != scan.zeroValue);
    case 2: return static_cast<double>(v[0]) == scan.exact[0] && static_cast<double>(v[1]) == scan.exact[1];
    case 9:
        for (std::size_t k = 0; k < v.size(); ++k) {
            if (k < scan.wanted.size() && scan.wanted[k] && *scan.wanted[k] != v[k]) {
                return false;
            }
        }
        return true;
    default: break;
    }
    for (std::size_t k = 1; k < v.size(); ++k) {
        const std::int64_t before = v[k - 1];
        const std::int64_t now = v[k];
        const bool ok = scan.method == 3   ? now != before
                        : scan.method == 4 ? now == before
                        : scan.method == 5 ? now > before
                        : scan.method == 6 ? now < before
                        : scan.method == 7 ? now == before + scan.amount
                                           : now == before - scan.amount;
        if (!ok) {
            return false;
        }
    }
    return true;
}

} // namespace

void ReferenceScan::run(const std::vector<std::vector<std::uint8_t>>& files)
{
    report.clear();
    ticks.clear();
    matches = 0;
    const std::int64_t scanLength = static_cast<std::int64_t>(files[0].size()) - (byteSize - 1);
    std::int64_t step = 0;
    if (scanLength >= 255) {
        step = scanLength / 255;
    }
    std::int64_t count = 1;
    for (std::int64_t position = 1; position <= scanLength; ++position) {
        if (position == step * count) {
            ticks.push_back({count, matches});
            ++count;
        }
        const std::int64_t offset = position - 1;
        const bool listed = !candidates || std::binary_search(candidates->begin(), candidates->end(), offset);
        if (offset % align != 0 || offset < rangeStart || offset >= rangeEnd || !listed) {
            continue;
        }
        std::vector<std::int64_t> values;
        for (const auto& file : files) {
            values.push_back(valueAt(file, position, *this));
        }
        if (matchesAt(*this, values)) {
            if (matches == 0) {
                report = "\"# Offset";
                for (std::size_t k = 1; k <= files.size(); ++k) {
                    report += " File" + std::to_string(k);
                }
                report += "\"\r\n";
            }
            ++matches;
            report += std::to_string(matches) + "," + std::to_string(offset);
            for (const std::int64_t value : values) {
                report.append(1, ',').append(std::to_string(value));
            }
            report += "\r\n";
        }
    }
}
