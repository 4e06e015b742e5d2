#include "search_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

using Test = marvek::MatchRule::Test;

namespace {

const struct {
    Test test;
    const char* name;
} TestNames[] = {
    {Test::Differ, "changed"},          {Test::Unchanged, "unchanged"},       {Test::Increased, "increased"},
    {Test::Decreased, "decreased"},     {Test::IncreasedBy, "increased-by"}, {Test::DecreasedBy, "decreased-by"},
    {Test::Values, "equals"},
};

// A whole number kept exactly: JSON numbers are doubles, so offsets and
// values beyond 2^53 would not survive; they are written as numbers while
// they fit and read back only when whole.
std::optional<qint64> WholeNumber(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double d = value.toDouble();
    if (d < -9007199254740992.0 || d > 9007199254740992.0 || d != static_cast<double>(static_cast<qint64>(d))) {
        return std::nullopt;
    }
    return static_cast<qint64>(d);
}

} // namespace

QString SearchFile::testName(Test test)
{
    for (const auto& entry : TestNames) {
        if (entry.test == test) {
            return QString::fromLatin1(entry.name);
        }
    }
    return QString();
}

std::optional<Test> SearchFile::testNamed(const QString& name)
{
    for (const auto& entry : TestNames) {
        if (name == QLatin1String(entry.name)) {
            return entry.test;
        }
    }
    return std::nullopt;
}

SearchFile SearchFile::from(const marvek::StateSearch& search)
{
    SearchFile file;
    for (std::size_t k = 0; k < search.StateCount(); ++k) {
        file.states << QString::fromStdString(search.State(k).Path());
        file.readAs << QString::fromStdString(search.State(k).ReadAs());
        file.members << QString::fromStdString(search.State(k).Member());
    }
    file.type = search.Type();
    file.align = search.Align();
    file.rangeStart = search.RangeFirst();
    file.rangeEnd = search.RangeLast();
    file.startReport = search.StartOffsets() ? QString::fromStdString(search.StartReport()) : QString();
    for (const auto& step : search.Steps()) {
        Step saved;
        saved.state = static_cast<int>(search.IndexOf(step.Request.State).value_or(0));
        saved.base = static_cast<int>(search.IndexOf(step.Request.Base).value_or(0));
        saved.test = step.Request.Test;
        saved.operand = step.Request.Operand;
        file.steps.push_back(saved);
    }
    return file;
}

QByteArray SearchFile::toJson() const
{
    QJsonObject root;
    root[QStringLiteral("format")] = QString::fromLatin1(FormatId);
    root[QStringLiteral("version")] = Version;
    QJsonArray stateArray;
    for (int k = 0; k < states.size(); ++k) {
        QJsonObject state;
        state[QStringLiteral("path")] = states[k];
        state[QStringLiteral("readAs")] = k < readAs.size() ? readAs[k] : QString();
        if (k < members.size() && !members[k].isEmpty()) {
            state[QStringLiteral("member")] = members[k];
        }
        stateArray.append(state);
    }
    root[QStringLiteral("states")] = stateArray;
    QJsonObject value;
    value[QStringLiteral("width")] = type.Width;
    value[QStringLiteral("signed")] = type.Signed;
    value[QStringLiteral("bigEndian")] = type.BigEndian;
    root[QStringLiteral("valueType")] = value;
    root[QStringLiteral("align")] = align;
    if (rangeStart != 0 || rangeEnd != marvek::StateSearch::NoEnd) {
        QJsonObject range;
        range[QStringLiteral("start")] = static_cast<double>(rangeStart);
        range[QStringLiteral("end")] = static_cast<double>(rangeEnd);
        root[QStringLiteral("range")] = range;
    }
    if (!startReport.isEmpty()) {
        root[QStringLiteral("startReport")] = startReport;
    }
    QJsonArray stepArray;
    for (const Step& step : steps) {
        QJsonObject saved;
        saved[QStringLiteral("state")] = step.state;
        saved[QStringLiteral("against")] = step.base;
        saved[QStringLiteral("test")] = testName(step.test);
        if (step.test == Test::IncreasedBy || step.test == Test::DecreasedBy || step.test == Test::Values) {
            saved[QStringLiteral("operand")] = static_cast<double>(step.operand);
        }
        stepArray.append(saved);
    }
    root[QStringLiteral("steps")] = stepArray;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<QString> SearchFile::save(const QString& path) const
{
    QSaveFile file(path);
    const QByteArray bytes = toJson();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return QObject::tr("Cannot save the search to \"%1\": %2").arg(path, file.errorString());
    }
    return std::nullopt;
}

std::optional<QString> SearchFile::load(const QString& path, SearchFile& out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QObject::tr("Cannot open the search \"%1\": %2").arg(path, file.errorString());
    }
    // A saved search is small; anything far larger is not one.
    constexpr qint64 Largest = 64 << 20;
    if (file.size() > Largest) {
        return QObject::tr("\"%1\" is not a search saved by this program: it is far too large").arg(path);
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return QObject::tr("Cannot read the search \"%1\": %2").arg(path, file.errorString());
    }
    return parse(path, bytes, out);
}

std::optional<QString> SearchFile::parse(const QString& path, const QByteArray& bytes, SearchFile& out)
{
    const QString foreign = QObject::tr("\"%1\" is not a search saved by this program").arg(path);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        return QObject::tr("\"%1\" is not a search saved by this program, or it is damaged: %2 at byte %3")
            .arg(path, error.errorString())
            .arg(error.offset);
    }
    const QJsonObject root = document.object();
    if (!document.isObject() || root.value(QStringLiteral("format")).toString() != QLatin1String(FormatId)) {
        return foreign;
    }
    const auto version = WholeNumber(root.value(QStringLiteral("version")));
    if (!version || *version < 1) {
        return QObject::tr("The search \"%1\" is damaged: its version is missing").arg(path);
    }
    if (*version > Version) {
        return QObject::tr("The search \"%1\" was saved by a newer version of this program (layout %2); this one reads layout %3")
            .arg(path)
            .arg(*version)
            .arg(Version);
    }
    auto damaged = [&path](const QString& why) { return QObject::tr("The search \"%1\" is damaged: %2").arg(path, why); };

    SearchFile file;
    const QJsonValue stateList = root.value(QStringLiteral("states"));
    if (!stateList.isArray()) {
        return damaged(QObject::tr("it has no list of states"));
    }
    for (const QJsonValue& entry : stateList.toArray()) {
        const QString statePath = entry.toObject().value(QStringLiteral("path")).toString();
        if (!entry.isObject() || statePath.isEmpty()) {
            return damaged(QObject::tr("state %1 has no path").arg(file.states.size() + 1));
        }
        file.states << statePath;
        file.readAs << entry.toObject().value(QStringLiteral("readAs")).toString();
        file.members << entry.toObject().value(QStringLiteral("member")).toString();
    }
    const QJsonObject value = root.value(QStringLiteral("valueType")).toObject();
    const auto width = WholeNumber(value.value(QStringLiteral("width")));
    if (!width || *width < 1 || *width > 4) {
        return damaged(QObject::tr("the value width must be 1 to 4 bytes"));
    }
    file.type.Width = static_cast<int>(*width);
    file.type.Signed = value.value(QStringLiteral("signed")).toBool();
    file.type.BigEndian = value.value(QStringLiteral("bigEndian")).toBool();
    const auto align = WholeNumber(root.value(QStringLiteral("align")));
    if (!align || (*align != 1 && *align != 2 && *align != 4 && *align != 8)) {
        return damaged(QObject::tr("the alignment must be 1, 2, 4 or 8"));
    }
    file.align = static_cast<int>(*align);
    if (root.contains(QStringLiteral("range"))) {
        const QJsonObject range = root.value(QStringLiteral("range")).toObject();
        const auto start = WholeNumber(range.value(QStringLiteral("start")));
        const auto end = WholeNumber(range.value(QStringLiteral("end")));
        if (!start || !end || *start < 0 || *end <= *start) {
            return damaged(QObject::tr("its offset range is not a start and a greater end"));
        }
        file.rangeStart = *start;
        file.rangeEnd = *end;
    }
    file.startReport = root.value(QStringLiteral("startReport")).toString();
    const QJsonValue stepList = root.value(QStringLiteral("steps"));
    if (!stepList.isArray()) {
        return damaged(QObject::tr("it has no list of steps"));
    }
    for (const QJsonValue& entry : stepList.toArray()) {
        const QJsonObject saved = entry.toObject();
        const int number = static_cast<int>(file.steps.size()) + 1;
        Step step;
        const auto state = WholeNumber(saved.value(QStringLiteral("state")));
        const auto base = WholeNumber(saved.value(QStringLiteral("against")));
        const auto test = testNamed(saved.value(QStringLiteral("test")).toString());
        if (!state || !base || *state < 0 || *base < 0 || *state >= file.states.size() || *base >= file.states.size() ||
            *state == *base) {
            return damaged(QObject::tr("step %1 does not name two of its states").arg(number));
        }
        if (!test) {
            return damaged(QObject::tr("step %1 has no known test").arg(number));
        }
        step.state = static_cast<int>(*state);
        step.base = static_cast<int>(*base);
        step.test = *test;
        if (*test == Test::IncreasedBy || *test == Test::DecreasedBy || *test == Test::Values) {
            const auto operand = WholeNumber(saved.value(QStringLiteral("operand")));
            if (!operand) {
                return damaged(QObject::tr("step %1 has no whole number for its amount or value").arg(number));
            }
            step.operand = *operand;
        }
        file.steps.push_back(step);
    }
    out = file;
    return std::nullopt;
}
