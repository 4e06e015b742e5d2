#pragma once

#include "comparer.h"
#include "reference_scan.h"

// Gives a Comparer the settings of a ReferenceScan: its value type, method
// and operands, and the offsets it tests; files and report stay the
// caller's. Integer values that fit 64 signed bits go in as numbers, as the
// main window gives them, so that a value no window holds matches nothing;
// others, and every value of the other types, as the raw bits of the type.
void ApplyReferenceSettings(const ReferenceScan& reference, marvek::Comparer& comparer);

// The type a ReferenceScan reads.
marvek::ValueType ReferenceType(const ReferenceScan& reference);
// The raw bits of a value of the reference's type; bits above the width
// for an integer outside its range, which no window holds.
std::uint64_t ReferenceBits(const ReferenceScan& reference, const ReferenceScan::Number& value);
// The number that raw bits of the reference's type stand for, as an
// operand: the inverse of ReferenceBits.
ReferenceScan::Number ReferenceNumber(const ReferenceScan& reference, std::uint64_t raw);
