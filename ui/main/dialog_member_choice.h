#pragma once

#include "comparer.h"

class QWidget;
class UserDialogs;

// Asks through the window's dialogs which member of a zip archive with
// several to compare: a list of the members with their sizes.
class DialogMemberChoice : public marvek::MemberChoice {
public:
    DialogMemberChoice(UserDialogs& dialogs, QWidget* parent) : dialogs(dialogs), parent(parent) {}

    std::optional<std::string> ChooseMember(int slot, const std::string& path,
                                            const std::vector<marvek::ArchiveMember>& members) override;

private:
    UserDialogs& dialogs;
    QWidget* parent;
};
