#include "dialog_member_choice.h"

#include "user_dialogs.h"

#include <QFile>
#include <QLocale>

std::optional<std::string> DialogMemberChoice::ChooseMember(int slot, const std::string& path,
                                                            const std::vector<marvek::ArchiveMember>& members)
{
    QStringList items;
    for (const auto& member : members) {
        items.append(QStringLiteral("%1 (%2 bytes)")
                         .arg(QString::fromStdString(member.Name), QLocale::c().toString(static_cast<qulonglong>(member.Size))));
    }
    const QString label = QStringLiteral("File %1 \"%2\" is a zip archive with several members. Compare which one?")
                              .arg(slot + 1)
                              .arg(QFile::decodeName(QByteArray::fromStdString(path)));
    const std::optional<int> chosen = dialogs.chooseItem(parent, QStringLiteral("Choose a member"), label, items);
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(members.size())) {
        return std::nullopt;
    }
    return members[static_cast<std::size_t>(*chosen)].Name;
}
