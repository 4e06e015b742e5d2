#pragma once

#include <string>
#include <vector>

namespace marvek {

// A text to show in an OK-only message box. Its kind decides the title: a
// failure, a warning about a value or a partial result, or a confirmation.
struct Message {
    enum class Kind { Error, Warning, Confirmation };
    // What a line of a warning says, where a front end treats it apart from
    // the others: a file shorter than File 1, whose missing bytes the
    // comparison read as 0.
    enum class About { Other, MissingBytesReadAsZero };
    struct Line {
        std::string Text;
        About Subject = About::Other;
        bool operator==(const Line&) const = default;
    };

    std::string Text;
    Kind Type = Kind::Error;
    // The things Text says, one a line, where they were given apart (a
    // warning of several things, Text then their lines joined by newlines);
    // empty where Text is one thing.
    std::vector<Line> Lines{};

    static Message Error(std::string text) { return {std::move(text), Kind::Error}; }
    static Message Warning(std::string text) { return {std::move(text), Kind::Warning}; }
    static Message Confirmation(std::string text) { return {std::move(text), Kind::Confirmation}; }
    // A warning of several things, each its line.
    static Message Warning(std::vector<Line> lines)
    {
        Message message{{}, Kind::Warning, std::move(lines)};
        for (const Line& line : message.Lines) {
            message.Text.append(message.Text.empty() ? "" : "\n").append(line.Text);
        }
        return message;
    }

    // The things the message says, each with what it is about: its Lines,
    // or its Text as one thing.
    std::vector<Line> Said() const { return Lines.empty() ? std::vector<Line>{{Text}} : Lines; }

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
