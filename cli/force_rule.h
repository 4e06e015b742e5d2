#pragma once

#include "comparer.h"

#include <optional>
#include <string>

// marvek-scan's answer to the question whether REPORT may replace a file
// that is not a report of this program: only with --force.
class ForceRule : public marvek::ReplaceQuestion {
public:
    explicit ForceRule(bool force) : Force(force) {}
    std::optional<marvek::Message> ConfirmReplace(const std::string& path) override
    {
        if (Force) {
            return std::nullopt;
        }
        return marvek::Message::Error("the output file \"" + path +
                                      "\" exists and is not a report of this program; nothing was written "
                                      "(--force replaces it)");
    }

private:
    bool Force;
};
