#pragma once

#include "search/content_checksum.h"
#include "search/state_search.h"
#include "search/step_request.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A search saved to a file so that it can be opened and run again: its
// states, the value type, the offsets it takes part in, where it started and
// its steps. A JSON object whose "format" key holds FormatId and whose
// "version" says which layout follows; other files are refused, and so are
// layouts newer than this build's.
//
// Layout 1 named the states by their paths only. Layout 2 adds each state's
// size and checksum, and for a state whose file no longer holds it (a
// quick-save slot written again) its bytes, packed with zstd: the search can
// go on after a restart, and a file changed since is told from the state it
// held.
//
// Layout 3 adds floats, BCD and 8-byte values ("kind", "tolerance"), the
// relations below, above, between, not increased, not decreased and changed
// by at least N, and numbers kept as the player typed them (a string where
// a JSON number would not say it exactly). A search that uses none of them
// is written in layout 2, as before.
//
// Layout 4 adds hunts over several types at once ("types": their short
// names, "u16le"; each candidate an (offset, type) pair, found again by
// running the steps) and the natural alignment ("naturalAlign"). A search
// without them is written in an earlier layout, as before.
class SearchFile {
public:
    static constexpr const char* FormatId = "marvek-win-search";
    static constexpr int Version = 4;
    static constexpr const char* Extension = "marvek-search";
    // A saved search holding its states' bytes may be large; anything far
    // larger is not one.
    static constexpr qint64 Largest = qint64{1} << 30;

    struct State {
        QString path;  // as saved; relative paths are taken from the file's folder
        QString member;
        QString readAs;
        // The kind of the innermost layer the state was decoded from, which
        // its layout is found by; nothing for a file read as it is.
        std::optional<marvek::ContainerKind> innermost;
        qint64 size = -1;  // -1: not saved (layout 1)
        std::optional<marvek::ContentChecksum> checksum;
        QByteArray packed;  // the bytes packed with zstd, or empty
    };
    struct Step {
        int state = 0;  // places in the list of states, from 0
        int base = 0;
        marvek::StepRequest::Test test = marvek::StepRequest::Test::Differ;
        QString operand;  // as typed
        QString before;
        bool exact = false;
    };

    int version = Version;
    std::vector<State> states;
    marvek::SearchSettings settings;
    QString startReport;  // empty: every offset
    // The regions of the first state's layout the search is limited to;
    // empty: every offset (and what files saved before regions hold).
    QStringList regions;
    std::vector<Step> steps;

    // The search as it is now; the states whose files no longer hold them
    // are packed. The reason on failure.
    static std::optional<QString> from(const marvek::StateSearch& search, SearchFile& out);
    QByteArray toJson() const;
    // The layout toJson writes: the oldest that holds the search.
    int layoutNeeded() const;
    // Whether the search has what only layout 3 holds.
    bool usesLayout3() const;
    // Whether it has what only layout 4 holds: several types, the natural
    // alignment.
    bool usesLayout4() const { return settings.Typed() || settings.NaturalAlign; }
    // Writes the whole file beside `path` and puts it in place; the message
    // on failure, the old file then as it was.
    std::optional<QString> save(const QString& path) const;
    // Reads `path` into `out`; on failure returns the message that names the
    // file and what is wrong with it, and `out` is left as it was. Only a
    // regular file is read, and no more than Largest bytes of it.
    static std::optional<QString> load(const QString& path, SearchFile& out);
    // The same for the file's bytes.
    static std::optional<QString> parse(const QString& path, const QByteArray& bytes, SearchFile& out);
    // True when `path` holds a search saved by this program (any layout).
    static bool isSearchFile(const QString& path);
    // The path of a saved state, taken from the folder of the search file
    // when it is relative.
    static QString statePath(const QString& searchPath, const QString& saved);

    static QString testName(const Step& step);
    static bool setTest(const QString& name, Step& step);
};
