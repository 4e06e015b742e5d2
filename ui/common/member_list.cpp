/*
 * Turns archive members into list entries, lets the user pick one and maps the picked index back
 * to a member name. Entries and members must stay in the same order for that.
 */
#include "member_list.h"

#include "user_dialogs.h"

#include <QLocale>
#include <QStringList>

QString MemberList::entry(const marvek::ArchiveMember& member)
{
    // Both values are filled in by one arg call, so a "%2" inside a member name is not replaced.
    return QStringLiteral("%1 (%2 bytes)")
        .arg(QString::fromStdString(member.Name), QLocale::c().toString(static_cast<qulonglong>(member.Size)));
}

std::optional<std::string> MemberList::choose(UserDialogs& dialogs, QWidget* parent, const QString& label,
                                              const std::vector<marvek::ArchiveMember>& members)
{
    QStringList items;
    for (const auto& member : members) {
        items.append(entry(member));
    }
    const std::optional<int> chosen = dialogs.chooseItem(parent, QStringLiteral("Choose a member"), label, items, 0);
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(members.size())) {
        return std::nullopt;
    }
    return members[static_cast<std::size_t>(*chosen)].Name;
}
