#pragma once

#include "text/message.h"

#include <optional>
#include <string>

namespace marvek {

// Asked before a comparison whose report would replace an existing file
// that is not a report of this program (MayReplaceWithoutAsking), such as a
// save state chosen as the output by mistake: after every other check and
// before the progress begins. Returns nothing to go on and replace it, or
// the message that ends the comparison before anything is written.
class ReplaceQuestion {
public:
    virtual ~ReplaceQuestion() = default;
    virtual std::optional<Message> ConfirmReplace(const std::string& path) = 0;
};

} // namespace marvek
