/*
 * Settles the byte order once, in the constructor; Note later words the result from the flag and
 * the name kept there, so the layout need not outlive the constructor.
 */
#include "layout/byte_order_choice.h"

namespace marvek {

ByteOrderChoice::ByteOrderChoice(const MemoryLayout* layout, Asked asked)
{
    switch (asked) {
    case Asked::LowFirst: break;
    case Asked::HighFirst: Big = true; break;
    case Asked::Nothing:
        // Set only here, so an order the user asked for gives no note even when the layout has the
        // same one.
        FromLayout = layout != nullptr && layout->Order() == MemoryRegion::ByteOrder::Big;
        Big = FromLayout;
        break;
    }
    if (FromLayout) {
        LayoutName = layout->Name();
    }
}

std::string ByteOrderChoice::Note(std::string_view done) const
{
    if (!FromLayout) {
        return {};
    }
    return "is a " + LayoutName + ": its values are " + std::string(done) + " " +
           OrderText(MemoryRegion::ByteOrder::Big);
}

std::string ByteOrderChoice::OrderText(MemoryRegion::ByteOrder order)
{
    return order == MemoryRegion::ByteOrder::Big ? "high byte first" : "low byte first";
}

} // namespace marvek
