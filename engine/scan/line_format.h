#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace marvek {

// How a sink that writes each match as a numbered line of text wants the
// line, so that the threads of a scan can write it where they find the
// match. Matches are numbered from 1 in offset order; a threaded scan
// counts each chunk's matches first, so that every thread knows the
// numbers of its own.
class LineFormat {
public:
    virtual ~LineFormat() = default;
    // The most bytes the line of a match with `fileCount` values takes.
    virtual std::size_t MaxBytes(std::size_t fileCount) const = 0;
    // Writes the line of match `number` at `out` (MaxBytes of room) and
    // returns its end.
    virtual char* Put(char* out, std::int64_t number, std::int64_t offset, std::span<const std::uint64_t> values) const = 0;
    // The line of a match of a scan over several types, whose type is
    // that of lane `lane`; a format without types writes it as Put does.
    virtual char* PutTyped(char* out, std::int64_t number, std::int64_t offset, std::size_t lane,
                           std::span<const std::uint64_t> values) const
    {
        (void)lane;
        return Put(out, number, offset, values);
    }
    // The same lines without their number: PutNumber writes it, and what
    // comes between it and the rest, in front of what PutRest wrote. A
    // thread that does not know its matches' numbers yet writes the rests
    // and puts the numbers in front once it does.
    virtual char* PutNumber(char* out, std::int64_t number) const = 0;
    virtual char* PutRest(char* out, std::int64_t offset, std::size_t lane, std::span<const std::uint64_t> values,
                          bool typed) const = 0;
};

} // namespace marvek
