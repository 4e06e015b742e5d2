#pragma once

#include "decode/archive_member.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QWidget;
class UserDialogs;

// What the windows show when a zip archive holds several members: a list of
// them to choose from, each entry "name (N bytes)".
class MemberList {
public:
    static QString entry(const marvek::ArchiveMember& member);

    // Asks through `dialogs`, under `label`, which member to take. Returns
    // the chosen member's name, or nothing when the user declined.
    static std::optional<std::string> choose(UserDialogs& dialogs, QWidget* parent, const QString& label,
                                             const std::vector<marvek::ArchiveMember>& members);
};
