/*
 * Turns one candidate row of a search into something to take away: its address as text, a patched
 * copy of a state's file, or a cheat file. The two choose methods put their questions through the
 * dialogs and end at the first one cancelled; their answers go to writeCopy and exportCheat, which
 * check the value and the target again before anything is written. Both writers pass mayWrite,
 * which looks at the target and may ask about it, and then put, which writes the file and compares
 * it with what was meant. The session is only read here, through a const reference, and a running
 * job blocks both writers. Outcomes reach the user through statusChanged or, for errors, also
 * through a dialog.
 */
#include "candidate_actions.h"

#include "layout/layout_table.h"

#include <cstdio>

#include "report/value_text.h"

#include "candidate_table_model.h"
#include "cheat/cheat_maker.h"
#include "decode/decode_options.h"
#include "io/input_file.h"
#include "io/checked_put.h"
#include "io/posix_io.h"
#include "patch/state_patcher.h"
#include "search_session.h"
#include "text/message.h"
#include "text/whole_number.h"
#include "user_dialogs.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

using marvek::CheatFormat;

namespace {

// The patched copy is offered under the suffix of its state's file, whatever that is, so its
// dialog filters for none.
const QString AnyFileFilter = QStringLiteral("All Files (*)");

// Needs an offset that is not negative, as the cast would turn one into a huge number; writeCopy
// and exportCheat refuse those before they come here.
QString offsetText(std::int64_t offset)
{
    return QString::fromStdString(marvek::MemoryLayout::OffsetText(static_cast<std::uint64_t>(offset)));
}

// "an unsigned 2-byte value", "a 4-byte float"; in a search over several
// types with its short name, which says its byte order: "… value (s16be)".
QString typeText(const marvek::ValueType& type, bool named = false)
{
    const QString text = QString::fromStdString(type.Name());
    return named ? QStringLiteral("%1 (%2)").arg(text, QString::fromStdString(type.ShortName())) : text;
}

// The value typed for the patch and cheat layers: an integer as typed, a
// float or BCD value as the hex of its bits; nothing, with the reason in
// `why`, when it is no value of the type. `shown`, where given, gets a float
// or BCD value as the table shows it, for a cheat's name.
std::optional<std::string> editValue(const marvek::ValueType& type, const QString& typed, std::string& why,
                                     std::vector<std::string>* shown = nullptr)
{
    // Blanks around the typed value are dropped first, so they neither spoil the reading nor show
    // up in the quoted error.
    const std::string text = typed.trimmed().toStdString();
    if (type.IsInteger()) {
        // An integer goes on unread, even when it is no number: the patch list judges it in
        // writeCopy, while exportCheat reads its integers itself and does not come here for them.
        return text;
    }
    const auto raw = marvek::ValueText::Read(type, text, why);
    if (!raw) {
        // The reason from Read continues the sentence that the quoted text begins, so the two only
        // make sense together.
        why = "\"" + text + "\" " + why;
        return std::nullopt;
    }
    if (shown != nullptr) {
        shown->push_back(marvek::ValueText::Text(type, *raw));
    }
    // Room for "0x", the 16 digits of a 64-bit value and the closing null, 19 characters in all. A
    // raw value of 255 becomes "0xFF".
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(*raw));
    return std::string(hex);
}

} // namespace

CandidateActions::CandidateActions(UserDialogs& dialogs, const SearchSession& session, QObject* parent)
    : QObject(parent), dialogs(dialogs), session(session)
{
}

// The export takes the first word of a title, up to the first blank, for its file filter and its
// closing status. A new title therefore has to begin with the emulator's name and a blank:
// "RetroArch memory cheats (.cht)" gives "RetroArch".
QString CandidateActions::formatTitle(CheatFormat format)
{
    switch (format) {
    case CheatFormat::Mgba: return tr("mGBA (.cheats)");
    case CheatFormat::RetroArch: return tr("RetroArch (.cht)");
    case CheatFormat::Fceux: return tr("FCEUX (.cht)");
    case CheatFormat::RetroArchMemory: return tr("RetroArch memory cheats (.cht)");
    case CheatFormat::RetroArchDesmume: return tr("RetroArch DeSmuME Action Replay (.cht)");
    }
    // Reached only by a value that is none of the enumerators. Without a default case above, a
    // compiler can warn when a new format has no title yet.
    return {};
}

// The extension without its dot; callers add the dot for the file name and "*." for the filter.
QString CandidateActions::formatExtension(CheatFormat format)
{
    return format == CheatFormat::Mgba ? QStringLiteral("cheats") : QStringLiteral("cht");
}

// ---------------------------------------------------------------- what can be done

bool CandidateActions::rowShown(int row) const
{
    // Turns away -1 as well as a row past the end of the table. The model is asked for a row's
    // offset or types only after this test, here or in a caller.
    return row >= 0 && row < session.candidateModel()->rowCount();
}

bool CandidateActions::canCopyAddress(int row) const { return rowShown(row); }

// Unlike a cheat, a patched copy needs no memory layout: a row, an idle session and at least one
// state are enough. chooseWriteCopy relies on the last of these when it picks the newest state.
bool CandidateActions::canWriteCopy(int row) const
{
    return rowShown(row) && !session.busy() && session.search().StateCount() > 0;
}

bool CandidateActions::canExportCheat(int row) const { return whyNoCheat(row).isEmpty(); }

// An empty text means that a cheat can be made, which is how canExportCheat reads it. The general
// obstacles come first, since the model is asked for the row's types only once the row is known to
// be shown.
QString CandidateActions::whyNoCheat(int row) const
{
    if (!rowShown(row) || session.search().StateCount() == 0) {
        return tr("Select a candidate first.");
    }
    if (session.busy()) {
        return tr("Wait for the running job to end first.");
    }
    // Over several types: a cheat when one of the row's types can be one.
    const std::vector<marvek::ValueType> types = session.candidateModel()->rowTypes(row);
    for (const marvek::ValueType& type : types) {
        if (whyNoCheatAs(row, type).isEmpty()) {
            return {};
        }
    }
    // No type fits, so the reason given is that of the row's first type alone. This needs rowTypes
    // to hold at least one type for a shown row.
    return whyNoCheatAs(row, types.front());
}

// The answer for a single type, empty when it can be a cheat. The byte order is looked at first,
// because the user can change it with the Big-endian setting, whereas the other reasons come from
// the offset and the layout.
QString CandidateActions::whyNoCheatAs(int row, const marvek::ValueType& type) const
{
    if (const QString order = byteOrderReason(type); !order.isEmpty()) {
        return order;
    }
    const auto& layout = session.layout();
    const auto offset = static_cast<std::uint64_t>(session.candidateModel()->offsetAt(row));
    // The layout is optional; where there is none, null is passed on and the answer is left to
    // CheatMaker.
    const auto reason = marvek::CheatMaker::WhyNoCheat(layout ? &*layout : nullptr, offset, type.Width);
    return reason ? QString::fromStdString(*reason) : QString();
}

// The row's types that whyNoCheatAs has nothing against, in the order of the model; empty when
// there are none. The caller must have checked the row.
std::vector<marvek::ValueType> CandidateActions::cheatTypes(int row) const
{
    std::vector<marvek::ValueType> out;
    for (const marvek::ValueType& type : session.candidateModel()->rowTypes(row)) {
        if (whyNoCheatAs(row, type).isEmpty()) {
            out.push_back(type);
        }
    }
    return out;
}

// Takes the list by value because it is sorted here. Nothing comes back for an empty list or a
// cancelled question, and a single type is returned without asking.
std::optional<marvek::ValueType> CandidateActions::chooseType(UserDialogs& dialogs, std::vector<marvek::ValueType> types,
                                                              const QString& title, const QString& question)
{
    if (types.empty()) {
        return std::nullopt;
    }
    if (types.size() == 1) {
        return types.front();
    }
    // The narrowest first: a wider type writes over its neighbours too.
    std::stable_sort(types.begin(), types.end(),
                     [](const marvek::ValueType& a, const marvek::ValueType& b) { return a.Width < b.Width; });
    // Built after the sort, so that the index the dialog returns fits the sorted list. Widths 4,
    // 2, 2 become 2, 2, 4, the two equal ones keep their order, and index 0, a 2-byte type, is
    // preselected.
    QStringList items;
    for (const marvek::ValueType& type : types) {
        items << tr("%1 — %2").arg(QString::fromStdString(type.ShortName()), QString::fromStdString(type.Name()));
    }
    const auto chosen = dialogs.chooseItem(nullptr, title, question, items, 0);
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(types.size())) {
        return std::nullopt;
    }
    return types[static_cast<std::size_t>(*chosen)];
}

QString CandidateActions::byteOrderReason(const marvek::ValueType& type) const
{
    const auto& layout = session.layout();
    // Without a layout the console counts as low byte first, so a big-endian type is then refused
    // with the advice to clear Big-endian.
    const bool big = layout && layout->Order() == marvek::MemoryRegion::ByteOrder::Big;
    if (type.BigEndian == big) {
        return {};
    }
    // The advice follows the console's order, not the type's: on a big-endian console only a
    // little-endian type gets this far, and the other way round.
    return big ? tr("a cheat writes its value in the console's own byte order, high byte first; check Big-endian to "
                    "make one")
               : tr("a cheat writes its value in the console's own byte order, low byte first; clear Big-endian to "
                    "make one");
}

std::vector<CheatFormat> CandidateActions::cheatFormats(int row) const
{
    const auto& layout = session.layout();
    if (!layout || !rowShown(row)) {
        return {};
    }
    const auto offset = static_cast<std::uint64_t>(session.candidateModel()->offsetAt(row));
    const std::vector<marvek::ValueType> types = cheatTypes(row);
    // When none of the row's types can be a cheat, the width of the search's own type stands in.
    // Otherwise the first fitting type counts; the export asks again with the width of the type
    // the user picks, so its list can differ from this one.
    const int width = types.empty() ? session.search().Type().Width : types.front().Width;
    return marvek::CheatMaker::FormatsFor(*layout, offset, width);
}

QString CandidateActions::placeText(std::int64_t offset) const
{
    const auto& layout = session.layout();
    // An empty address covers two cases, no layout and a layout that has no address for the
    // offset; both leave the bare offset as the text.
    const std::string address = layout ? layout->AddressText(static_cast<std::uint64_t>(offset)) : std::string();
    return address.empty() ? offsetText(offset) : tr("%1 (%2)").arg(offsetText(offset), QString::fromStdString(address));
}

// Empty when the layout has no objection, but also when there is no layout to judge by; writeCopy
// then writes without asking.
QString CandidateActions::outsideRegions(std::int64_t offset, int width) const
{
    const auto& layout = session.layout();
    return layout ? QString::fromStdString(
                        layout->OutsideRegions(static_cast<std::uint64_t>(offset), static_cast<std::uint64_t>(width)))
                  : QString();
}

// ---------------------------------------------------------------- copy

std::optional<QString> CandidateActions::copyAddress(int row)
{
    // Only the text is made and returned here; putting it on the clipboard is up to the caller.
    if (!canCopyAddress(row)) {
        emit statusChanged(tr("Select a candidate first."));
        return std::nullopt;
    }
    const std::int64_t offset = session.candidateModel()->offsetAt(row);
    // The offset is the fallback: it is replaced only when the layout knows an address for it.
    QString text = offsetText(offset);
    if (const auto& layout = session.layout()) {
        const std::string address = layout->AddressAlone(static_cast<std::uint64_t>(offset));
        if (!address.empty()) {
            text = QString::fromStdString(address);
        }
    }
    emit statusChanged(tr("Copied %1").arg(text));
    return text;
}

// ---------------------------------------------------------------- messages and files

void CandidateActions::showError(const QString& text)
{
    const marvek::Message message = marvek::Message::Error(text.toStdString());
    // The status gets the first line only, the dialog below the whole text.
    emit statusChanged(text.section(QLatin1Char('\n'), 0, 0));
    dialogs.message(nullptr, QString::fromStdString(message.Title()), text, UserDialogs::Icon::Error);
}

// Decides by the path alone, before the file is opened for writing, and shows its own error, so a
// caller just stops on false. The files of the search's states are refused outright, without a
// question, since writing over one would destroy what the search was taken from.
bool CandidateActions::mayWrite(const QString& path, const QString& what)
{
    const marvek::StateSearch& search = session.search();
    for (std::size_t k = 0; k < search.StateCount(); ++k) {
        if (search.State(k).IsFileAt(path.toStdString())) {
            showError(tr("\"%1\" is the file of state %2 of the search; choose another name for %3")
                          .arg(path)
                          .arg(k + 1)
                          .arg(what));
            return false;
        }
    }
    switch (marvek::KindOfPath(path.toStdString())) {
    // A new name needs no question; only an existing regular file leads to the one below.
    case marvek::PathKind::Missing: return true;
    case marvek::PathKind::Regular: break;
    case marvek::PathKind::Other:
        showError(tr("\"%1\" is not a regular file; choose another name for %2").arg(path, what));
        return false;
    case marvek::PathKind::Unknown:
        showError(tr("\"%1\" cannot be looked at: %2").arg(path, QString::fromStdString(marvek::SystemReason(errno))));
        return false;
    }
    // Both texts go into one arg call, so that a "%2" within the path is kept as it is and not
    // filled in.
    return dialogs.ask(nullptr, tr("Replace a File"),
                       tr("\"%1\" exists and is not a file of this program. Replace it with %2?").arg(path, what),
                       UserDialogs::Buttons::YesNo) == UserDialogs::Answer::Yes;
}

// Returns nothing on success, otherwise a complete sentence that names the path, so callers show
// it without their own prefix. The two functions differ in their task: write fills the file, check
// compares what it then holds.
std::optional<QString> CandidateActions::put(const QString& path, const Write& write, const Write& check)
{
    const marvek::StateSearch& search = session.search();
    // mayWrite went by the path some time earlier; this looks at the file that a descriptor really
    // refers to, so a name that has come to lead to a state's file meanwhile is still recognized.
    const auto isState = [&search](int fd) {
        for (std::size_t k = 0; k < search.StateCount(); ++k) {
            if (marvek::IsSameFile(fd, search.State(k).Path())) {
                return true;
            }
        }
        return false;
    };
    using Step = marvek::CheckedPut::Step;
    const auto failure = marvek::CheckedPut::Put(path.toStdString(), isState, write, check);
    if (!failure) {
        return std::nullopt;
    }
    const QString reason = QString::fromStdString(failure->Reason);
    const QString nothing = tr("; nothing was written");
    switch (failure->At) {
    case Step::Refused: return tr("\"%1\" is the file of a state of the search; choose another name").arg(path);
    case Step::Open:
    case Step::Write:
    case Step::LastLook: return tr("Cannot write \"%1\": %2").arg(path, reason) + nothing;
    case Step::Check: return tr("\"%1\" was not put in place: %2").arg(path, reason) + nothing;
    // Leaves the switch for the return below, which also gives the function a result after its
    // last case.
    case Step::Commit: break;
    }
    return tr("Cannot put \"%1\" in place: %2").arg(path, reason) + nothing;
}

// ---------------------------------------------------------------- a patched copy

void CandidateActions::chooseWriteCopy(int row)
{
    if (!canWriteCopy(row)) {
        // A running job is named before a missing selection, as no choice of row would help until
        // it ends.
        emit statusChanged(session.busy() ? tr("Wait for the running job to end first.") : tr("Select a candidate first."));
        return;
    }
    const marvek::StateSearch& search = session.search();
    const std::int64_t offset = session.candidateModel()->offsetAt(row);
    const QString title = tr("Write Value Into a Copy");
    const auto type = chooseType(dialogs, session.candidateModel()->rowTypes(row), title,
                                 tr("Write the value as which of its types?"));
    if (!type) {
        return;
    }
    // The newest state is the last one and the default: with three states this is index 2.
    // canWriteCopy has made sure of at least one, so the subtraction cannot wrap.
    std::size_t state = search.StateCount() - 1;
    if (search.StateCount() > 1) {
        const auto chosen = dialogs.chooseItem(nullptr, title, tr("Write into a copy of which state?"),
                                               session.stateTitles(), static_cast<int>(state));
        if (!chosen) {
            return;
        }
        state = static_cast<std::size_t>(*chosen);
    }
    // The box starts with the value that the chosen state holds at this place, read as the chosen
    // type, which is why state and type are settled first.
    const auto value = dialogs.askText(
        nullptr, title,
        tr("The value to write at %1, %2:")
            .arg(placeText(offset), typeText(*type, search.Settings().Typed())),
        QString::fromStdString(marvek::ValueText::Text(*type, session.candidateModel()->valueAt(row, state, *type))));
    if (!value) {
        return;
    }
    const QFileInfo from(QString::fromStdString(search.State(state).Path()));
    // The whole suffix is kept, so "game.sav.gz" is offered as "game-patched.sav.gz" and "game" as
    // "game-patched", in the folder of the original.
    const QString suffix = from.completeSuffix();
    const QString name = from.baseName() + tr("-patched") + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    const auto path = dialogs.chooseFileName(nullptr, {tr("Write the Patched Copy"), AnyFileFilter,
                                                       FileRequest::Mode::SaveFile, {}, from.dir().filePath(name)});
    if (path) {
        // The type is passed on only in a search over several types; otherwise writeCopy falls
        // back to the search's own.
        writeCopy(state, offset, *value, *path, search.Settings().Typed() ? type : std::nullopt);
    }
}

// True only once the copy is in place. The checks that need no answer come before the questions,
// and the state's file is read after them, so a refusal at any point before put leaves the target
// untouched.
bool CandidateActions::writeCopy(std::size_t index, std::int64_t offset, const QString& value, const QString& path,
                                 const std::optional<marvek::ValueType>& as)
{
    const marvek::StateSearch& search = session.search();
    // Checked again because the dialogs of chooseWriteCopy take time and a caller may come here
    // directly. No message is shown for these.
    if (session.busy() || index >= search.StateCount() || offset < 0) {
        return false;
    }
    const marvek::SearchState& state = search.State(index);
    const QString named = tr("state %1 \"%2\"").arg(index + 1).arg(QString::fromStdString(state.Path()));
    const QString cannot = tr("Cannot write a copy of %1: ").arg(named);
    // The copy is made from the state's file: it must still hold what the
    // search took, or the copy would be of another state.
    if (!state.FileStillHoldsIt()) {
        showError(cannot + tr("its file was written since the search took it, so a copy would not hold that state"));
        return false;
    }
    const marvek::ValueType& type = as ? *as : search.Type();
    marvek::PatchList patch(type);
    std::string why;
    const auto edit = editValue(type, value, why);
    if (!edit) {
        showError(cannot + QString::fromStdString(why));
        return false;
    }
    if (!patch.Add(static_cast<std::uint64_t>(offset), *edit)) {
        showError(cannot + QString::fromStdString(patch.Error()));
        return false;
    }
    // Kept for two uses: the question here, and the warning in the closing status when the user
    // goes ahead.
    const QString outside = outsideRegions(offset, type.Width);
    if (!outside.isEmpty() && dialogs.ask(nullptr, tr("Write Outside the Memory"),
                                          tr("%1. The emulator may refuse a copy patched there. Write it all the "
                                             "same?")
                                              .arg(outside),
                                          UserDialogs::Buttons::YesNo) != UserDialogs::Answer::Yes) {
        emit statusChanged(tr("Nothing was written."));
        return false;
    }
    if (!mayWrite(path, tr("the patched copy"))) {
        return false;
    }
    marvek::InputFile input;
    if (!input.Open(state.Path(), false)) {
        showError(cannot + QString::fromStdString(input.Error()));
        return false;
    }
    const marvek::PatchOutcome patched = marvek::StatePatcher::Patch(
        input.Descriptor(), patch, {marvek::DefaultDecodeLimit, state.Member(), nullptr});
    // Two ways to end without a patch, each with its own text: a failure has a reason, any other
    // kind a choice reason.
    if (patched.GetKind() != marvek::PatchOutcome::Kind::Patched) {
        showError(cannot + QString::fromStdString(patched.GetKind() == marvek::PatchOutcome::Kind::Failed
                                                      ? patched.Reason()
                                                      : patched.ChoiceReason()));
        return false;
    }
    // The earlier look at the file came before the questions and the reading. This one follows the
    // reading, so a write in between is noticed before a mixed copy is put anywhere.
    if (input.CurrentStamp() != state.Taken()) {
        showError(cannot + tr("its file was written while it was read; nothing was written"));
        return false;
    }
    if (const auto failure = put(
            path, [&patched](int fd, std::string& error) { return patched.WriteTo(fd, error); },
            [&patched](int fd, std::string& error) { return patched.MatchesFile(fd, error); })) {
        showError(*failure);
        return false;
    }
    const QString packed = patched.Description().empty()
                               ? QString()
                               : tr(", packed as %1").arg(QString::fromStdString(patched.Description()));
    const QString warning =
        outside.isEmpty() ? QString() : tr("; %1, so the emulator may refuse the copy").arg(outside);
    emit statusChanged(tr("Wrote %1: a copy of state %2 with %3 at %4%5%6")
                           .arg(path)
                           .arg(index + 1)
                           .arg(value.trimmed(), placeText(offset), packed, warning));
    return true;
}

// ---------------------------------------------------------------- a cheat

void CandidateActions::chooseCheatExport(int row)
{
    if (const QString why = whyNoCheat(row); !why.isEmpty()) {
        // A row's own reason names its offset; the others stand alone.
        const bool ofTheRow = rowShown(row) && !session.busy() && session.search().StateCount() > 0;
        emit statusChanged(ofTheRow ? tr("No cheat for %1: %2").arg(offsetText(session.candidateModel()->offsetAt(row)), why)
                                    : why);
        return;
    }
    const marvek::StateSearch& search = session.search();
    const std::int64_t offset = session.candidateModel()->offsetAt(row);
    const QString title = tr("Export a Cheat");
    // Only types that can be a cheat are offered, so the user cannot pick one that would be
    // refused afterwards. The test above has made sure that there is at least one.
    const auto type = chooseType(dialogs, cheatTypes(row), title, tr("The cheat keeps the value as which type?"));
    if (!type) {
        return;
    }
    const auto& layout = session.layout();
    // The layout is used without a test, and the first format below is taken as present: both rest
    // on whyNoCheat having found no obstacle for this row.
    const std::vector<CheatFormat> formats =
        marvek::CheatMaker::FormatsFor(*layout, static_cast<std::uint64_t>(offset), type->Width);
    CheatFormat format = formats.front();
    if (formats.size() > 1) {
        QStringList items;
        for (const CheatFormat f : formats) {
            items << formatTitle(f);
        }
        const auto chosen = dialogs.chooseItem(nullptr, title, tr("The cheat file's format:"), items, 0);
        if (!chosen) {
            return;
        }
        format = formats.at(static_cast<std::size_t>(*chosen));
    }
    const std::size_t newest = search.StateCount() - 1;
    const auto value = dialogs.askText(
        nullptr, title,
        tr("The value the cheat keeps at %1, %2:")
            .arg(placeText(offset), typeText(*type, search.Settings().Typed())),
        QString::fromStdString(marvek::ValueText::Text(*type, session.candidateModel()->valueAt(row, newest, *type))));
    if (!value) {
        return;
    }
    const auto name = dialogs.askText(nullptr, title, tr("The cheat's name (empty: its address and value):"), QString());
    // Only a cancelled question ends the export. An empty name is a valid answer and goes on to
    // CheatMaker.
    if (!name) {
        return;
    }
    const QString extension = formatExtension(format);
    const QFileInfo from(QString::fromStdString(search.State(newest).Path()));
    // For the RetroArch memory format this gives "RetroArch cheats (*.cht);;All Files (*)".
    const QString filter = tr("%1 cheats (*.%2);;All Files (*)")
                               .arg(formatTitle(format).section(QLatin1Char(' '), 0, 0), extension);
    const auto path =
        dialogs.chooseFileName(nullptr, {tr("Export the Cheat"), filter, FileRequest::Mode::SaveFile, {},
                                         from.dir().filePath(from.baseName() + QLatin1Char('.') + extension)});
    if (path) {
        exportCheat(offset, format, *value, *name, *path, search.Settings().Typed() ? type : std::nullopt);
    }
}

// True only once the cheat file is in place. The cheat is made before mayWrite, so nobody is asked
// to replace a file for a cheat that cannot be made.
bool CandidateActions::exportCheat(std::int64_t offset, CheatFormat format, const QString& value, const QString& name,
                                   const QString& path, const std::optional<marvek::ValueType>& as)
{
    const marvek::StateSearch& search = session.search();
    const auto& layout = session.layout();
    if (session.busy() || offset < 0) {
        return false;
    }
    const QString cannot = tr("No cheat for %1: ").arg(offsetText(offset));
    const marvek::ValueType& type = as ? *as : search.Type();
    if (const QString order = byteOrderReason(type); !order.isEmpty()) {
        showError(cannot + order);
        return false;
    }
    std::string edit;
    // Stays empty for an integer; a float or BCD value adds its text as the table shows it, since
    // its hex bits would say little in a cheat's name.
    std::vector<std::string> shown;
    if (type.IsInteger()) {
        const marvek::WholeNumber number = marvek::WholeNumber::Read(value.trimmed().toStdString());
        if (!number.Valid()) {
            showError(cannot + tr("\"%1\" is not a number: type it in decimal or with 0x in hex").arg(value.trimmed()));
            return false;
        }
        // The edit has the form offset=value with the number already read: offset 256 and a typed
        // "0x63" give "256=99". Other types put the hex of their bits after the sign instead.
        edit = std::to_string(offset) + "=" + std::to_string(number.Value());
    } else {
        std::string why;
        const auto bits = editValue(type, value, why, &shown);
        if (!bits) {
            showError(cannot + QString::fromStdString(why));
            return false;
        }
        edit = std::to_string(offset) + "=" + *bits;
    }
    const marvek::CheatOutcome cheat =
        marvek::CheatMaker::Make(layout ? &*layout : nullptr, edit, type,
                                 std::string(marvek::CheatFormatName(format)), name.toStdString(), shown);
    if (!cheat.Ok()) {
        showError(cannot + QString::fromStdString(cheat.Error));
        return false;
    }
    if (!mayWrite(path, tr("the cheat"))) {
        return false;
    }
    if (const auto failure = put(
            path, [&cheat](int fd, std::string& error) { return cheat.WriteTo(fd, error); },
            [&cheat](int fd, std::string& error) { return cheat.MatchesFile(fd, error); })) {
        showError(*failure);
        return false;
    }
    emit statusChanged(tr("Wrote the %1 cheat file %2: %3 at %4")
                           .arg(formatTitle(format).section(QLatin1Char(' '), 0, 0), path, value.trimmed(),
                                placeText(offset)));
    return true;
}
