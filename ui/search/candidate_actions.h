#pragma once

#include "cheat/cheat_format.h"
#include "text/value_type.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class SearchSession;
class UserDialogs;

// What the player does with one candidate of the table besides looking at
// it: copies where it lies, writes a value there into a copy of a state (as
// marvek-scan --patch does), or writes a cheat file that holds a value there
// (as marvek-scan --cheat does). No widgets: it asks through UserDialogs,
// reads the session's search and layout, and never writes a state; a file
// that exists is replaced only after the user's yes, and only once the new
// one is complete and read back.
class CandidateActions : public QObject {
    Q_OBJECT
public:
    // `dialogs` and `session` must outlive this object.
    CandidateActions(UserDialogs& dialogs, const SearchSession& session, QObject* parent = nullptr);

    // Whether each can be done on a row of the table now: a row is shown and
    // no job runs; the cheat needs no reason against it (whyNoCheat).
    bool canCopyAddress(int row) const;
    bool canWriteCopy(int row) const;
    bool canExportCheat(int row) const;
    // Why a row cannot be a cheat now: no candidate chosen, a job running,
    // big-endian values, or the engine's reason (no layout, an address no
    // format that fits the state reaches, a width no code writes); empty when
    // it can.
    QString whyNoCheat(int row) const;
    // The cheat formats that fit the states' layout and hold the row's
    // value (RetroArch's memory cheats reach only the RAM a core exposes);
    // none without a layout.
    std::vector<marvek::CheatFormat> cheatFormats(int row) const;

    // The text for the clipboard: the bus address ("0x02000A4C"), or the
    // offset in hex ("0x21A4C") without a layout or outside its regions.
    std::optional<QString> copyAddress(int row);

    // Asks for the state (the newest first), the value and the file, then
    // writes the copy.
    void chooseWriteCopy(int row);
    // A copy of state `state` (a place in the list) with `value` at
    // `offset`, in the search's value type, packed as the state is, written
    // to `path`, after the user's yes when `offset` lies outside the
    // layout's memory regions. False when nothing was written; the message
    // was shown.
    // `as`: the type to write, for a search over several types; the
    // search's type otherwise.
    bool writeCopy(std::size_t state, std::int64_t offset, const QString& value, const QString& path,
                   const std::optional<marvek::ValueType>& as = std::nullopt);

    // Asks for the format (when more than one fits), the value, the name
    // and the file, then writes the cheat.
    void chooseCheatExport(int row);
    // The cheat file of `format` that holds `value` at the address of
    // `offset`, named `name` (empty: after its address and value), written
    // to `path`. False when nothing was written; the message was shown.
    bool exportCheat(std::int64_t offset, marvek::CheatFormat format, const QString& value, const QString& name,
                     const QString& path, const std::optional<marvek::ValueType>& as = std::nullopt);

    // One of `types` (a row's, in the ranking's order), asked for through
    // `dialogs` when there are several, the narrowest first; nothing on
    // cancel.
    static std::optional<marvek::ValueType> chooseType(UserDialogs& dialogs, std::vector<marvek::ValueType> types,
                                                       const QString& title, const QString& question);

    // "mGBA (.cheats)".
    static QString formatTitle(marvek::CheatFormat format);
    // The file extension of the format's files, without the dot: "cheats".
    static QString formatExtension(marvek::CheatFormat format);

signals:
    void statusChanged(const QString& text);

private:
    using Write = std::function<bool(int fd, std::string& error)>;

    bool rowShown(int row) const;
    // Why the value type's byte order is not the console's, which a cheat
    // writes; empty when it is.
    QString byteOrderReason(const marvek::ValueType& type) const;
    // Why a cheat cannot hold `type` at the row's offset; empty when it can.
    QString whyNoCheatAs(int row, const marvek::ValueType& type) const;
    // The row's types a cheat can hold (the search's one type otherwise).
    std::vector<marvek::ValueType> cheatTypes(int row) const;
    // "0x21A4C (EWRAM 0x02000A4C)", or the offset alone.
    QString placeText(std::int64_t offset) const;
    // Where the `width` bytes at `offset` leave the layout's memory regions
    // (MemoryLayout::OutsideRegions); empty within them or without a layout.
    QString outsideRegions(std::int64_t offset, int width) const;
    void showError(const QString& text);
    // Whether `path` may be written: not a state of the search, a regular
    // file or none, and when one is there, the user said yes.
    bool mayWrite(const QString& path, const QString& what);
    // Writes `path` beside itself, reads it back with `check` and puts it in
    // place; the reason when it failed, every file then as it was.
    std::optional<QString> put(const QString& path, const Write& write, const Write& check);

    UserDialogs& dialogs;
    const SearchSession& session;
};
