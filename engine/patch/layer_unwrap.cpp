/*
 * Words the reason for content past the limit, with a readable count.
 */
#include "patch/layer_unwrap.h"

#include "text/byte_count_text.h"

namespace marvek {

std::string LayerUnwrap::OverLimit(std::uint64_t limit)
{
    return "decodes to more than the limit of " + ByteCountText(limit);
}

} // namespace marvek
