#pragma once

#include "io/input_file.h"

#include <functional>
#include <optional>
#include <string>

// OUT of --patch and --cheat: never the state it was made from, a file that
// exists only with --force, written to a temporary file beside it, read back
// and checked, and put in its place only when it holds what was meant and
// the state did not change meanwhile. A failure leaves every file as it was.
class OutputWriter {
public:
    // Writes the whole output to a descriptor; false with `error` set.
    using Write = std::function<bool(int fd, std::string& error)>;
    // Whether the descriptor, read from its start, holds exactly the output;
    // false with `error` saying what differs.
    using Check = std::function<bool(int fd, std::string& error)>;

    // What the state was before anything of it was read: its open file's
    // stamp and that of the file its path names.
    struct Watch {
        std::optional<marvek::InputFile::Stamp> File;
        std::optional<marvek::InputFile::Stamp> Path;
        // The line to print when `state` or `statePath` is no longer what
        // was seen, as when the emulator saved into it meanwhile.
        std::optional<std::string> Changed(const marvek::InputFile& state, const std::string& statePath) const;
    };
    static Watch Watching(const marvek::InputFile& state, const std::string& statePath);

    // `option` ("--patch") for the refusals; `toOutput`: whether OUT may be
    // "-", standard output, which is written as it is.
    OutputWriter(std::string option, std::string path, bool force, bool toOutput)
        : Option(std::move(option)), Path(std::move(path)), Force(force), ToOutput(toOutput)
    {
    }

    // Status.
    bool IsStandardOutput() const;

    // Actions.
    // The refusal to print before anything is made: OUT is `state`'s file,
    // exists without --force, or is standard output where that is not taken.
    std::optional<std::string> Refusal(const marvek::InputFile& state) const;
    // Writes, checks and puts OUT in place; nothing on success, else the
    // line to print. Nothing is put in place when `state` or `statePath`
    // differs from what `before` saw.
    std::optional<std::string> Put(const marvek::InputFile& state, const std::string& statePath, const Watch& before,
                                   const Write& write, const Check& check) const;

private:
    std::string Option;
    std::string Path;
    bool Force;
    bool ToOutput;
};
