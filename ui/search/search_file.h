#pragma once

#include "scan/match_rule.h"
#include "search/state_search.h"
#include "scan/value_type.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A search saved to a file so that it can be opened and run again: its
// states' paths, the value type, the offsets it takes part in, where it
// started and its steps. A JSON object whose "format" key holds FormatId and
// whose "version" says which layout follows; other files are refused.
class SearchFile {
public:
    static constexpr const char* FormatId = "marvek-win-search";
    static constexpr int Version = 1;

    struct Step {
        int state = 0;  // places in the list of states, from 0
        int base = 0;
        marvek::MatchRule::Test test = marvek::MatchRule::Test::Differ;
        qint64 operand = 0;
    };

    QStringList states;
    QStringList members;  // per state: the zip member compared, or empty
    QStringList readAs;
    marvek::ValueType type;
    int align = 1;
    qint64 rangeStart = 0;
    qint64 rangeEnd = marvek::StateSearch::NoEnd;
    QString startReport;  // empty: every offset
    std::vector<Step> steps;

    static SearchFile from(const marvek::StateSearch& search);
    QByteArray toJson() const;
    // Writes the whole file or nothing (QSaveFile); returns the message.
    std::optional<QString> save(const QString& path) const;
    // Reads `path` into `out`; on failure returns the message that names the
    // file and what is wrong with it, and `out` is left as it was.
    static std::optional<QString> load(const QString& path, SearchFile& out);
    // The same for the file's bytes.
    static std::optional<QString> parse(const QString& path, const QByteArray& bytes, SearchFile& out);

    static QString testName(marvek::MatchRule::Test test);
    static std::optional<marvek::MatchRule::Test> testNamed(const QString& name);
};
