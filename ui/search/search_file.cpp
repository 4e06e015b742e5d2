/*
 * Turns a state search into indented JSON and back. Going out, from() copies a live search into a
 * SearchFile, toJson() writes it in the layout layoutNeeded() picks, and save() puts the bytes on
 * disk. Coming in, load() reads the bytes and parse() checks the header, then lets the Read
 * helpers fill one fresh SearchFile in turn. Their order matters: the version is set before them
 * all, and the states come before the steps, whose places are checked against the number of
 * states. A helper gives only the reason of a failure; parse() puts the file's name around it and
 * assigns the caller's object only after every check has passed.
 */
#include "search_file.h"

#include "io/output_file.h"
#include "io/whole_file.h"
#include "scan/step_table.h"
#include "search/snapshot_packing.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <iterator>

using Test = marvek::StepRequest::Test;

namespace {

// The names a saved search gives the kinds of layers, so that a reordered
// list of kinds reads the same files.
struct KindName {
    marvek::ContainerKind kind;
    const char* name;
};
// KindText and KindNamed both look here, so what is written and what is understood cannot drift
// apart. The names are part of the file format: after a change to one, files already saved would
// load with no kind for that layer.
constexpr KindName KindNames[] = {
    {marvek::ContainerKind::Gzip, "gzip"},       {marvek::ContainerKind::Zstd, "zstd"},
    {marvek::ContainerKind::Xz, "xz"},           {marvek::ContainerKind::Bzip2, "bzip2"},
    {marvek::ContainerKind::Lz4, "lz4"},         {marvek::ContainerKind::Zip, "zip"},
    {marvek::ContainerKind::Rzip, "rzip"},       {marvek::ContainerKind::Rastate, "rastate"},
    {marvek::ContainerKind::Ducc, "ducc"},       {marvek::ContainerKind::Fcsx, "fcsx"},
    {marvek::ContainerKind::PngState, "png"},    {marvek::ContainerKind::Zlib, "zlib"},
};

// A kind without a row gives an empty text, which KindNamed matches to no row when the file is
// read back.
QString KindText(marvek::ContainerKind kind)
{
    const auto row = std::find_if(std::begin(KindNames), std::end(KindNames), [kind](const KindName& r) { return r.kind == kind; });
    return row == std::end(KindNames) ? QString() : QString::fromLatin1(row->name);
}

// An unknown name gives nothing, and ReadStates takes that without an error: the state loads with
// no innermost kind.
std::optional<marvek::ContainerKind> KindNamed(const QString& name)
{
    const auto row = std::find_if(std::begin(KindNames), std::end(KindNames),
                                  [&name](const KindName& r) { return name == QLatin1String(r.name); });
    return row == std::end(KindNames) ? std::nullopt : std::optional<marvek::ContainerKind>(row->kind);
}

// Searches saved before the kind was written name the layers only in the
// text they were shown with, whose wording stays as those files hold it
// ("PNG gbAs chunk (zlib)", "RZIP → RASTATE MEM block"): the kinds a layout
// was found in then.
std::optional<marvek::ContainerKind> InnermostOfEarlierFile(const QString& readAs)
{
    // Takes the text after the last arrow: "RZIP → RASTATE MEM block" leaves "RASTATE MEM block".
    // A text without an arrow comes back whole, so a single layer goes through the same tests.
    const QString inner = readAs.section(QStringLiteral(" → "), -1);
    // Only the start is compared, since more may follow it, as the "(zlib)" in "PNG gbAs chunk
    // (zlib)".
    if (inner.startsWith(QLatin1String("PNG gbAs chunk"))) {
        return marvek::ContainerKind::PngState;
    }
    if (inner == QLatin1String("RASTATE MEM block")) {
        return marvek::ContainerKind::Rastate;
    }
    if (inner.startsWith(QLatin1String("FCEUX state"))) {
        return marvek::ContainerKind::Fcsx;
    }
    return std::nullopt;
}

// The tests layout 2 knows.
bool InLayout2(Test test) { return marvek::StepOf(test).InFirstLayout; }

// A typed number that a JSON number keeps exactly: plain decimal digits of
// an integer within 2^53.
std::optional<double> PlainNumber(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // Writing the number out again must give the very text that was typed. "007" and "+5" both
    // parse, but come back as "7" and "5", so they do not count as plain and are kept as text.
    if (!ok || text != QString::number(value) || value < -9007199254740992LL || value > 9007199254740992LL) {
        return std::nullopt;
    }
    return static_cast<double>(value);
}

// The JSON type records which way was taken: "12" becomes the number 12, "1.5" and "007" stay
// strings. ReadStep accepts both, and turns the number 12 back into "12", so the typed text
// survives either way.
QJsonValue NumberValue(const QString& text)
{
    if (const auto plain = PlainNumber(text)) {
        return *plain;
    }
    return text;
}

// The names a saved search gives the kinds of value.
struct ValueKindName {
    marvek::ValueType::Kind kind;
    const char* name;
};
constexpr ValueKindName ValueKindNames[] = {
    {marvek::ValueType::Kind::Integer, "integer"},
    {marvek::ValueType::Kind::Float, "float"},
    {marvek::ValueType::Kind::Bcd, "bcd"},
};

// toJson calls this only for kinds other than integer. A kind added to the enum needs a row in the
// table, because one without a row is written as "integer".
const char* KindName(marvek::ValueType::Kind kind)
{
    const auto row = std::find_if(std::begin(ValueKindNames), std::end(ValueKindNames),
                                  [kind](const ValueKindName& r) { return r.kind == kind; });
    return row == std::end(ValueKindNames) ? "integer" : row->name;
}

// Unlike an unknown layer name, an unknown name here ends the load: ReadValueType reports it,
// since the search's values cannot be read without it.
std::optional<marvek::ValueType::Kind> ValueKindNamed(const QString& name)
{
    const auto row = std::find_if(std::begin(ValueKindNames), std::end(ValueKindNames),
                                  [&name](const ValueKindName& r) { return name == QLatin1String(r.name); });
    return row == std::end(ValueKindNames) ? std::nullopt : std::optional<marvek::ValueType::Kind>(row->kind);
}

// A whole number kept exactly: JSON numbers are doubles, so offsets and
// values beyond 2^53 would not survive; they are written as numbers while
// they fit and read back only when whole.
std::optional<qint64> WholeNumber(const QJsonValue& value)
{
    // A key that is absent gives an undefined value, which is no double either, so callers handle
    // an absent key and one of the wrong type with a single check.
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double d = value.toDouble();
    // The bounds come first because casting a double outside the range of qint64 is undefined
    // behaviour, and || stops before the cast. The cast drops any fraction: 3.5 becomes 3, which
    // differs from 3.5, and is refused.
    if (d < -9007199254740992.0 || d > 9007199254740992.0 || d != static_cast<double>(static_cast<qint64>(d))) {
        return std::nullopt;
    }
    return static_cast<qint64>(d);
}

} // namespace

QString SearchFile::testName(const Step& step)
{
    // The test and the exact flag together pick the row, so the saved name stands for both. The
    // length is passed along because a string_view need not end in a null character.
    const std::string_view name = marvek::StepOf(step.test, step.exact).SavedName;
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

bool SearchFile::setTest(const QString& name, Step& step)
{
    // Sets `exact` along with the test, as the file has no key of its own for it. An unknown name
    // leaves `step` untouched.
    for (const marvek::StepRow& row : marvek::StepRows()) {
        if (name == QLatin1String(row.SavedName.data(), static_cast<qsizetype>(row.SavedName.size()))) {
            step.test = row.Test;
            step.exact = row.Exact;
            return true;
        }
    }
    return false;
}

QString SearchFile::statePath(const QString& searchPath, const QString& saved)
{
    if (QDir::isAbsolutePath(saved)) {
        return saved;
    }
    // With the search at /a/b/s.marvek-search, "slots/1" becomes /a/b/slots/1. The paths are only
    // joined, so the state's file need not exist. A relative `searchPath` is itself resolved
    // against the working directory.
    return QDir(QFileInfo(searchPath).absolutePath()).filePath(saved);
}

std::optional<QString> SearchFile::from(const marvek::StateSearch& search, SearchFile& out)
{
    // Built aside and moved into `out` at the end, so a state that fails to pack leaves `out` as
    // it was. `regions` is not filled from the search, so a caller that limits the search to
    // regions has to set them on `out` after this call.
    SearchFile file;
    for (std::size_t k = 0; k < search.StateCount(); ++k) {
        const marvek::SearchState& state = search.State(k);
        State saved;
        saved.path = QString::fromStdString(state.Path());
        saved.member = QString::fromStdString(state.Member());
        saved.readAs = QString::fromStdString(state.ReadAs());
        saved.innermost = state.Innermost();
        saved.size = state.Size();
        saved.checksum = state.Content().Sum();
        if (!state.FileStillHoldsIt()) {
            std::string packed;
            if (auto failure = marvek::SnapshotPacking::Pack(state.Content(), packed)) {
                // States are counted from 1 in messages but from 0 in the file: k = 0 is reported
                // as state 1. One failure ends the whole copy, so no search is saved with a
                // state's bytes left out.
                return QObject::tr("State %1 \"%2\" %3").arg(k + 1).arg(saved.path, QString::fromStdString(*failure));
            }
            saved.packed = QByteArray(packed.data(), static_cast<qsizetype>(packed.size()));
        }
        file.states.push_back(saved);
    }
    file.settings = search.Settings();
    file.startReport = search.StartOffsets() ? QString::fromStdString(search.StartReport()) : QString();
    for (const auto& step : search.Steps()) {
        Step saved;
        // The request's State and Base are turned into places through IndexOf, because a saved
        // step refers to the list of states by position. ReadStep checks the places against that
        // list.
        saved.state = static_cast<int>(search.IndexOf(step.Request.State).value_or(0));
        saved.base = static_cast<int>(search.IndexOf(step.Request.Base).value_or(0));
        saved.test = step.Request.Kind;
        saved.operand = QString::fromStdString(step.Request.Operand);
        saved.before = QString::fromStdString(step.Request.Before);
        saved.exact = step.Request.Exact;
        file.steps.push_back(saved);
    }
    out = std::move(file);
    return std::nullopt;
}

bool SearchFile::usesLayout3() const
{
    // The earlier layouts know integers of up to 4 bytes compared without a tolerance; anything
    // beyond that settles the answer before the steps are looked at.
    if (!settings.Type.IsInteger() || settings.Type.Width > 4 || settings.Tolerance != 0) {
        return true;
    }
    for (const Step& step : steps) {
        // A step is plain when each number its test takes can be written as a JSON number: an
        // operand of "12" is plain, "1.5" or "007" is not. Text left in a field the test does not
        // take is ignored.
        const bool plain = (!marvek::StepRequest::TakesOperand(step.test) || PlainNumber(step.operand)) &&
                           (!marvek::StepRequest::TakesBefore(step.test, step.exact) || PlainNumber(step.before));
        if (!InLayout2(step.test) || !plain) {
            return true;
        }
    }
    return false;
}

int SearchFile::layoutNeeded() const
{
    // The newest layout is asked about first, because a search over several types may use floats
    // or long values as well. Labelled as layout 3 it would lose its types, which ReadTypes skips
    // below version 4.
    if (usesLayout4()) {
        return 4;
    }
    if (usesLayout3()) {
        return 3;
    }
    // States named by their paths alone, as layout 1 kept them.
    const bool named = std::any_of(states.begin(), states.end(), [](const State& state) { return !state.checksum; });
    // One state without a checksum is enough for layout 1, since ReadStates demands a size and a
    // checksum of each state from layout 2 on. A search with no states at all gets 2.
    return named ? 1 : 2;
}

QByteArray SearchFile::toJson() const
{
    QJsonObject root;
    root[QStringLiteral("format")] = QString::fromLatin1(FormatId);
    // Worked out from the content rather than taken from `version`, which keeps the layout a file
    // was read in. A search read from layout 2 and then given a tolerance is written as layout 3.
    root[QStringLiteral("version")] = layoutNeeded();
    QJsonArray stateArray;
    for (const State& state : states) {
        QJsonObject entry;
        entry[QStringLiteral("path")] = state.path;
        entry[QStringLiteral("readAs")] = state.readAs;
        if (state.innermost) {
            entry[QStringLiteral("innermost")] = KindText(*state.innermost);
        }
        if (!state.member.isEmpty()) {
            entry[QStringLiteral("member")] = state.member;
        }
        // A size goes through a double and is exact up to 2^53. In a layout 1 file the -1 of an
        // unsaved size is written here, and ReadStates does not look at it.
        entry[QStringLiteral("size")] = static_cast<double>(state.size);
        if (state.checksum) {
            entry[QStringLiteral("checksum")] = QString::fromStdString(state.checksum->Text());
        }
        if (!state.packed.isEmpty()) {
            entry[QStringLiteral("zstd")] = QString::fromLatin1(state.packed.toBase64());
        }
        stateArray.append(entry);
    }
    root[QStringLiteral("states")] = stateArray;
    QJsonObject value;
    value[QStringLiteral("width")] = settings.Type.Width;
    value[QStringLiteral("signed")] = settings.Type.Signed;
    value[QStringLiteral("bigEndian")] = settings.Type.BigEndian;
    // Left out for integers, which keeps the output the same as in layouts that had no kinds;
    // ReadValueType takes an absent kind as "integer". The tolerance below is likewise written
    // only when it is not 0.
    if (!settings.Type.IsInteger()) {
        value[QStringLiteral("kind")] = QString::fromLatin1(KindName(settings.Type.Number));
    }
    if (settings.Tolerance != 0) {
        value[QStringLiteral("tolerance")] = settings.Tolerance;
    }
    root[QStringLiteral("valueType")] = value;
    root[QStringLiteral("align")] = settings.Align;
    if (settings.NaturalAlign) {
        root[QStringLiteral("naturalAlign")] = true;
    }
    if (settings.Typed()) {
        QJsonArray types;
        for (const marvek::ValueType& type : settings.Lanes) {
            types.append(QString::fromStdString(type.ShortName()));
        }
        root[QStringLiteral("types")] = types;
    }
    if (settings.HasRange()) {
        QJsonObject range;
        range[QStringLiteral("start")] = static_cast<double>(settings.RangeStart);
        range[QStringLiteral("end")] = static_cast<double>(settings.RangeEnd);
        root[QStringLiteral("range")] = range;
    }
    if (!startReport.isEmpty()) {
        root[QStringLiteral("startReport")] = startReport;
    }
    if (!regions.isEmpty()) {
        root[QStringLiteral("regions")] = QJsonArray::fromStringList(regions);
    }
    QJsonArray stepArray;
    for (const Step& step : steps) {
        QJsonObject saved;
        saved[QStringLiteral("state")] = step.state;
        saved[QStringLiteral("against")] = step.base;
        saved[QStringLiteral("test")] = testName(step);
        // An amount is written only for a test that takes one, so leftover text in the step does
        // not reach the file. ReadStep uses the same two calls to decide which keys it requires.
        if (marvek::StepRequest::TakesOperand(step.test)) {
            saved[QStringLiteral("operand")] = NumberValue(step.operand);
        }
        if (marvek::StepRequest::TakesBefore(step.test, step.exact)) {
            saved[QStringLiteral("before")] = NumberValue(step.before);
        }
        stepArray.append(saved);
    }
    root[QStringLiteral("steps")] = stepArray;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<QString> SearchFile::save(const QString& path) const
{
    // Written beside the path and put in its place only when complete: a
    // failed save leaves an earlier file as it was, and is never written in
    // place of it.
    marvek::OutputFile out;
    out.SetCheckedCopy(true);
    const QByteArray bytes = toJson();
    // Each part runs only if the one before it succeeded, so Commit is never reached after a short
    // or failed write.
    if (out.Open(path.toStdString(), {}) != marvek::OutputFile::Opened::Yes ||
        !marvek::WriteAll(out.Descriptor(), bytes.constData(), static_cast<std::size_t>(bytes.size())) ||
        !out.Commit()) {
        // Taken before Discard, whose own system calls may overwrite errno and so change the
        // reason shown to the user.
        const int error = errno;
        out.Discard();
        return QObject::tr("Cannot save the search to \"%1\": %2")
            .arg(path, QString::fromStdString(marvek::SystemReason(error)));
    }
    return std::nullopt;
}

bool SearchFile::isSearchFile(const QString& path)
{
    // Looks at the first 4096 bytes without parsing. That is enough because Qt writes an object's
    // keys in sorted order, which puts only "align" before "format". The text searched for has the
    // single space after the colon of the Indented style, so toJson must keep that style for its
    // files to be recognised.
    const auto start = marvek::ReadFilePrefix(path.toStdString(), 4096);
    return start && start->find(std::string("\"format\": \"") + FormatId + "\"") != std::string::npos;
}

std::optional<QString> SearchFile::load(const QString& path, SearchFile& out)
{
    std::string bytes;
    bool tooLarge = false;
    // Going over the limit gets its own message, as such a file is taken for something else and
    // not for a search that could not be opened.
    if (auto failure = marvek::ReadRegularFile(path.toStdString(), static_cast<std::size_t>(Largest), bytes, &tooLarge)) {
        if (tooLarge) {
            return QObject::tr("\"%1\" is not a search saved by this program: it is far too large").arg(path);
        }
        return QObject::tr("Cannot open the search \"%1\": %2").arg(path, QString::fromStdString(*failure));
    }
    return parse(path, QByteArray::fromStdString(bytes), out);
}

namespace {

// What is wrong with the file's states, read into `file`, if anything.
std::optional<QString> ReadStates(const QJsonObject& root, SearchFile& file)
{
    const QJsonValue stateList = root.value(QStringLiteral("states"));
    if (!stateList.isArray()) {
        return QObject::tr("it has no list of states");
    }
    for (const QJsonValue& entry : stateList.toArray()) {
        const QJsonObject object = entry.toObject();
        // The place of this state counted from 1, for the messages: with two states already read,
        // this one is state 3.
        const int number = static_cast<int>(file.states.size()) + 1;
        SearchFile::State state;
        state.path = object.value(QStringLiteral("path")).toString();
        if (!entry.isObject() || state.path.isEmpty()) {
            return QObject::tr("state %1 has no path").arg(number);
        }
        state.readAs = object.value(QStringLiteral("readAs")).toString();
        // The presence of the key decides, not its value. A file that has the key with an unknown
        // name gets no kind, and the shown text is consulted only when the key is absent.
        state.innermost = object.contains(QStringLiteral("innermost"))
                              ? KindNamed(object.value(QStringLiteral("innermost")).toString())
                              : InnermostOfEarlierFile(state.readAs);
        state.member = object.value(QStringLiteral("member")).toString();
        // A layout 1 state keeps the defaults, a size of -1 and no checksum, which is also what
        // makes layoutNeeded recognise it later.
        if (file.version >= 2) {
            const auto size = WholeNumber(object.value(QStringLiteral("size")));
            state.checksum = marvek::ContentChecksum::FromText(object.value(QStringLiteral("checksum")).toString().toStdString());
            if (!size || *size < 0 || !state.checksum) {
                return QObject::tr("state %1 has no size and checksum").arg(number);
            }
            state.size = *size;
            if (object.contains(QStringLiteral("zstd"))) {
                const auto decoded = QByteArray::fromBase64Encoding(object.value(QStringLiteral("zstd")).toString().toLatin1(),
                                                                    QByteArray::AbortOnBase64DecodingErrors);
                // Bytes that decode to nothing are refused, because an empty `packed` means that
                // no bytes were kept. The bytes stay packed here; nothing is unpacked or compared
                // with the checksum while loading.
                if (!decoded || decoded.decoded.isEmpty()) {
                    return QObject::tr("the bytes of state %1 are not base64").arg(number);
                }
                state.packed = decoded.decoded;
            }
        }
        file.states.push_back(state);
    }
    return std::nullopt;
}

// What is wrong with the file's value type and tolerance, if anything.
std::optional<QString> ReadValueType(const QJsonObject& root, SearchFile& file)
{
    const QJsonObject value = root.value(QStringLiteral("valueType")).toObject();
    const auto width = WholeNumber(value.value(QStringLiteral("width")));
    // Compares with the smallest and largest width only, which also makes the cast to int
    // lossless. Valid() below judges the width again, together with the kind. An absent
    // "valueType" ends here too, as its empty object has no width.
    if (!width || *width < marvek::ValueType::Widths.front() || *width > marvek::ValueType::Widths.back()) {
        return QObject::tr("the value width must be 1 to 4 or 8 bytes");
    }
    file.settings.Type.Width = static_cast<int>(*width);
    file.settings.Type.Signed = value.value(QStringLiteral("signed")).toBool();
    file.settings.Type.BigEndian = value.value(QStringLiteral("bigEndian")).toBool();
    const QString kind = value.value(QStringLiteral("kind")).toString(QStringLiteral("integer"));
    const auto number = ValueKindNamed(kind);
    if (!number) {
        return QObject::tr("its value kind \"%1\" is not integer, float or bcd").arg(kind);
    }
    file.settings.Type.Number = *number;
    if (!file.settings.Type.Valid()) {
        return QObject::tr("its value type is no type this program reads");
    }
    const double tolerance = value.value(QStringLiteral("tolerance")).toDouble(0);
    // An absent tolerance, or one that is no number, has already become 0, so this refuses
    // negative ones. Written as a negation, it would also refuse a NaN, for which every comparison
    // is false.
    if (!(tolerance >= 0)) {
        return QObject::tr("its tolerance is not a number of 0 or more");
    }
    file.settings.Tolerance = tolerance;
    return std::nullopt;
}

// What is wrong with the types of a search over several types, if anything.
std::optional<QString> ReadTypes(const QJsonObject& root, SearchFile& file)
{
    // Below layout 4 both keys are ignored even when present, so `Lanes` stays as it was and the
    // single value type applies.
    if (file.version < 4) {
        return std::nullopt;
    }
    file.settings.NaturalAlign = root.value(QStringLiteral("naturalAlign")).toBool(false);
    if (!root.contains(QStringLiteral("types"))) {
        return std::nullopt;
    }
    const QJsonValue list = root.value(QStringLiteral("types"));
    std::vector<marvek::ValueType> named;
    for (const QJsonValue& name : list.toArray()) {
        const auto type = marvek::ValueType::FromShortName(name.toString().toStdString());
        if (!type) {
            return QObject::tr("its type \"%1\" is no type this program reads").arg(name.toString());
        }
        named.push_back(*type);
    }
    // A value that is no array turns into an empty one, so the loop above does not run for it and
    // this check gives the reason.
    if (!list.isArray() || named.empty()) {
        return QObject::tr("its types are not a list of type names");
    }
    // In the order of every type, each once.
    for (const marvek::ValueType& type : marvek::ValueType::Every()) {
        if (std::find(named.begin(), named.end(), type) != named.end()) {
            file.settings.Lanes.push_back(type);
        }
    }
    // `Lanes` gets each type once however often it was named: "u16le" given twice makes two names
    // but one lane, and the sizes differ.
    if (file.settings.Lanes.size() != named.size()) {
        return QObject::tr("its types name one type twice");
    }
    return std::nullopt;
}

// What is wrong with the offsets the file's search takes part in (the
// alignment, the range, the start, the regions), if anything.
std::optional<QString> ReadOffsets(const QJsonObject& root, SearchFile& file)
{
    const auto align = WholeNumber(root.value(QStringLiteral("align")));
    if (!align || (*align != 1 && *align != 2 && *align != 4 && *align != 8)) {
        return QObject::tr("the alignment must be 1, 2, 4 or 8");
    }
    file.settings.Align = static_cast<int>(*align);
    if (root.contains(QStringLiteral("range"))) {
        // Without the key the settings keep their own range. A range that is no object becomes an
        // empty one and fails below for want of a start.
        const QJsonObject range = root.value(QStringLiteral("range")).toObject();
        const auto start = WholeNumber(range.value(QStringLiteral("start")));
        const auto end = WholeNumber(range.value(QStringLiteral("end")));
        // The end must lie beyond the start: 16 to 17 is accepted, 16 to 16 is not.
        if (!start || !end || *start < 0 || *end <= *start) {
            return QObject::tr("its offset range is not a start and a greater end");
        }
        file.settings.RangeStart = *start;
        file.settings.RangeEnd = *end;
    }
    file.startReport = root.value(QStringLiteral("startReport")).toString();
    if (root.contains(QStringLiteral("regions"))) {
        const QJsonValue regionList = root.value(QStringLiteral("regions"));
        const QJsonArray names = regionList.toArray();
        // An empty list passes, since all_of is true of nothing; the separate isArray check is
        // needed because a value of another type also arrives as an empty array. Trimming serves
        // this check only: the names are stored as written, and are not matched against the
        // state's layout here.
        const bool allNames = std::all_of(names.begin(), names.end(), [](const QJsonValue& name) {
            return name.isString() && !name.toString().trimmed().isEmpty();
        });
        if (!regionList.isArray() || !allNames) {
            return QObject::tr("its regions are not a list of names");
        }
        for (const QJsonValue& name : names) {
            file.regions << name.toString();
        }
    }
    return std::nullopt;
}

// What is wrong with the saved step `saved`, the `number`th, over
// `stateCount` states, read into `step`, if anything.
std::optional<QString> ReadStep(const QJsonObject& saved, int number, qint64 stateCount, SearchFile::Step& step)
{
    const auto state = WholeNumber(saved.value(QStringLiteral("state")));
    const auto base = WholeNumber(saved.value(QStringLiteral("against")));
    // A step compares two different states of the list. With two states, 0 against 1 is accepted,
    // while 0 against 0 or 2 against 0 is refused. The bounds are checked before the places are
    // cast to int and stored.
    if (!state || !base || *state < 0 || *base < 0 || *state >= stateCount || *base >= stateCount || *state == *base) {
        return QObject::tr("step %1 does not name two of its states").arg(number);
    }
    // Has to come before the amounts are read, because the test and the exact flag it sets decide
    // which of them are required.
    if (!SearchFile::setTest(saved.value(QStringLiteral("test")).toString(), step)) {
        return QObject::tr("step %1 has no known test").arg(number);
    }
    step.state = static_cast<int>(*state);
    step.base = static_cast<int>(*base);
    if (marvek::StepRequest::TakesOperand(step.test)) {
        // A number as layout 2 wrote it, or the text as typed.
        const auto typed = [&saved](const char* key) -> std::optional<QString> {
            const QJsonValue v = saved.value(QLatin1String(key));
            // A string is taken as typed, without a check that it is a number. A JSON number must
            // be whole: 12 gives "12", while 1.5 is accepted only as the string "1.5".
            if (v.isString() && !v.toString().isEmpty()) {
                return v.toString();
            }
            if (const auto whole = WholeNumber(v)) {
                return QString::number(*whole);
            }
            return std::nullopt;
        };
        const auto operand = typed("operand");
        const auto before = typed("before");
        if (!operand || (marvek::StepRequest::TakesBefore(step.test, step.exact) && !before)) {
            return QObject::tr("step %1 has no whole number for its amount or value").arg(number);
        }
        step.operand = *operand;
        // Empty when the file has none, which the check above allows only for a test that does not
        // need it.
        step.before = before.value_or(QString());
    }
    return std::nullopt;
}

// What is wrong with the file's steps, if anything.
std::optional<QString> ReadSteps(const QJsonObject& root, SearchFile& file)
{
    const QJsonValue stepList = root.value(QStringLiteral("steps"));
    if (!stepList.isArray()) {
        return QObject::tr("it has no list of steps");
    }
    const auto stateCount = static_cast<qint64>(file.states.size());
    // An empty list is a valid search with no steps yet. An entry that is no object becomes an
    // empty one, which ReadStep refuses because it names no states.
    for (const QJsonValue& entry : stepList.toArray()) {
        SearchFile::Step step;
        if (auto why = ReadStep(entry.toObject(), static_cast<int>(file.steps.size()) + 1, stateCount, step)) {
            return why;
        }
        file.steps.push_back(step);
    }
    return std::nullopt;
}

} // namespace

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
    // Valid JSON is not enough: an array, or an object with another format, belongs to some other
    // program and is called foreign, not damaged.
    if (!document.isObject() || root.value(QStringLiteral("format")).toString() != QLatin1String(FormatId)) {
        return foreign;
    }
    // Checked before the rest of the content, because the helpers read by version and a newer
    // layout may mean something they would misread as damage.
    const auto version = WholeNumber(root.value(QStringLiteral("version")));
    if (!version || *version < 1) {
        return QObject::tr("The search \"%1\" is damaged: its version is missing").arg(path);
    }
    if (*version > Version) {
        return QObject::tr("The search \"%1\" was saved by a newer version of this program (layout %2); this one reads "
                           "layouts 1 to %3")
            .arg(path)
            .arg(*version)
            .arg(Version);
    }
    SearchFile file;
    file.version = static_cast<int>(*version);
    auto why = ReadStates(root, file);
    // The first reason found is kept and the remaining helpers are skipped, so none of them works
    // on a half-read file. ReadSteps stays after ReadStates, whose count it needs.
    for (auto* read : {&ReadValueType, &ReadTypes, &ReadOffsets, &ReadSteps}) {
        if (!why) {
            why = read(root, file);
        }
    }
    // ReadValueType and ReadStep accept layout 3 content under any version, so the label is
    // checked once everything is read. A layout 2 file with a float type or an operand of "1.5" is
    // refused here.
    if (!why && file.version < 3 && file.usesLayout3()) {
        why = QObject::tr("it holds value types or steps that only layout 3 has");
    }
    if (why) {
        return QObject::tr("The search \"%1\" is damaged: %2").arg(path, *why);
    }
    out = std::move(file);
    return std::nullopt;
}
