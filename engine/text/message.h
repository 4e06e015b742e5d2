#pragma once

#include <string>

namespace marvek {

// A text to show in an OK-only message box. Its kind decides the title: a
// failure, a warning about a value or a partial result, or a confirmation.
struct Message {
    enum class Kind { Error, Warning, Confirmation };

    std::string Text;
    Kind Type = Kind::Error;

    static Message Error(std::string text) { return {std::move(text), Kind::Error}; }
    static Message Warning(std::string text) { return {std::move(text), Kind::Warning}; }
    static Message Confirmation(std::string text) { return {std::move(text), Kind::Confirmation}; }

    bool IsError() const { return Type == Kind::Error; }
    std::string Title() const
    {
        switch (Type) {
        case Kind::Warning: return "Warning";
        case Kind::Confirmation: return "Confirmation";
        case Kind::Error: break;
        }
        return "Error";
    }

    bool operator==(const Message&) const = default;
};

} // namespace marvek
