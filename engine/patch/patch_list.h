#pragma once

#include "patch/byte_fields.h"
#include "text/value_type.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marvek {

// The values to write into a decoded state: each at its decoded offset, all
// of one type, written as its bits (ValueType::Bits). Values that do not fit
// the type, and values whose
// bytes overlap, are refused when they are added; a value past the end of
// the state when it is applied.
class PatchList {
public:
    static constexpr int MaxWidth = 8;

    struct Write {
        std::uint64_t Offset = 0;
        std::array<unsigned char, MaxWidth> Bytes{};
        int Width = 0;
    };

    explicit PatchList(const ValueType& type) : Type(type.Bits()) {}

    // Status.
    // The integer type the values are written as.
    const ValueType& GetType() const { return Type; }
    const std::vector<Write>& Writes() const { return List; }
    // Why the last Add or Parse failed.
    const std::string& Error() const { return Problem; }

    // Actions.
    // Adds the value typed as `value` (decimal, or hex with 0x; a minus sign
    // for signed values) at `offset`. False with Error() when the width is
    // not 1 to 8, the value is not a number, does not fit the type or
    // overlaps a value already added; the list is then left as it was.
    bool Add(std::uint64_t offset, std::string_view value);
    // Adds every pair of "OFFSET=VALUE[,OFFSET=VALUE...]", offsets and
    // values in decimal or hex with 0x. False with Error() on the first
    // pair that is refused, and then nothing of `list` is added.
    bool Parse(std::string_view list);
    // Writes every value, those added and those to come, in this byte order
    // (high byte first when `bigEndian`): a layout found once the state is
    // decoded may decide it before the list is applied.
    void SetBigEndian(bool bigEndian);

    // Writes the values into `content`. False with `error` (and `content`
    // as it was) when one of them lies past its end.
    bool Apply(StateBytes& content, std::string& error) const;

    // An offset as messages show it: "0x21A4C".
    static std::string OffsetText(std::uint64_t offset);

private:
    bool Fail(std::string reason);

    ValueType Type;
    std::vector<Write> List;
    std::string Problem;
};

} // namespace marvek
