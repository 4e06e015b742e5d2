#pragma once

#include "comparer.h"

class QWidget;
class UserDialogs;

// Asks through the window's dialogs whether the report may replace an
// existing file that is not a report of this program (a save state chosen
// as the output file by mistake). No, the default, ends the comparison
// before anything is written, with nothing more to say.
class DialogReplaceQuestion : public marvek::ReplaceQuestion {
public:
    DialogReplaceQuestion(UserDialogs& dialogs, QWidget* parent) : dialogs(dialogs), parent(parent) {}

    std::optional<marvek::Message> ConfirmReplace(const std::string& path) override;

private:
    UserDialogs& dialogs;
    QWidget* parent;
};
