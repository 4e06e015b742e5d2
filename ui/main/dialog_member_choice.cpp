/*
 * Builds the question and hands back the member list's answer unchanged.
 */
#include "dialog_member_choice.h"

#include "member_list.h"

#include <QFile>

std::optional<std::string> DialogMemberChoice::ChooseMember(int slot, const std::string& path,
                                                            const std::vector<marvek::ArchiveMember>& members)
{
    // Slot 0 shows as File 1. The path is filled in last, so a "%1" inside it stays literal.
    const QString label = QStringLiteral("File %1 \"%2\" is a zip archive with several members. Compare which one?")
                              .arg(slot + 1)
                              .arg(QFile::decodeName(QByteArray::fromStdString(path)));
    return MemberList::choose(dialogs, parent, label, members);
}
