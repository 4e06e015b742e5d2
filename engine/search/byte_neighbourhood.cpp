/*
 * Gathers, for every state, the bytes in and around one candidate's window and marks where the
 * states disagree. Read makes two passes: the first fills a row of cells per state from its cache,
 * the second compares the states with one another at each byte position. The result stays in the
 * object until the next Read or Clear.
 */
#include "search/byte_neighbourhood.h"

#include <algorithm>

namespace marvek {

void ByteNeighbourhood::Read(std::int64_t offset, int width, const std::vector<PageCache*>& states)
{
    Candidate = offset;
    WindowBytes = width;
    // Rounds down to a row and steps back one more, so offset 100 gives 80, while offsets below 32
    // give 0.
    FirstByte = std::max<std::int64_t>(0, offset / RowBytes * RowBytes - RowBytes);
    States.assign(states.size(), Row{});
    Faults.assign(states.size(), std::string());
    for (std::size_t k = 0; k < states.size(); ++k) {
        std::array<unsigned char, Bytes> bytes{};
        const std::int64_t got = states[k] ? states[k]->Read(FirstByte, bytes.data(), Bytes) : -1;
        if (got < 0) {
            Faults[k] = states[k] ? states[k]->Error() : "the state cannot be read";
        }
        for (int i = 0; i < Bytes; ++i) {
            Cell& cell = States[k][static_cast<std::size_t>(i)];
            cell.Byte = bytes[static_cast<std::size_t>(i)];
            cell.Present = i < got;
            cell.InWindow = FirstByte + i >= offset && FirstByte + i < offset + width;
        }
    }
    for (int i = 0; i < Bytes; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // Among the states that could be read, each against the one before.
        bool differs = false;
        const Cell* previous = nullptr;
        for (std::size_t k = 0; k < States.size(); ++k) {
            if (!Faults[k].empty()) {
                continue;
            }
            Cell& cell = States[k][at];
            if (previous != nullptr) {
                // Two absent cells count as equal; a present one beside an absent one is a change.
                cell.ChangedFromPrevious = previous->Present != cell.Present || (cell.Present && previous->Byte != cell.Byte);
                differs = differs || cell.ChangedFromPrevious;
            }
            // An unreadable state never becomes the previous one, so the states on either side of
            // it are compared directly.
            previous = &cell;
        }
        for (auto& row : States) {
            row[at].Differs = differs;
        }
    }
}

void ByteNeighbourhood::Clear()
{
    States.clear();
    Faults.clear();
}

} // namespace marvek
