#include "dialog_replace_question.h"

#include "user_dialogs.h"

#include <QObject>

std::optional<marvek::Message> DialogReplaceQuestion::ConfirmReplace(const std::string& path)
{
    const QString text = QObject::tr("The output file \"%1\" already exists and is not a report of this program; "
                                     "it may be a save state. Replace it with the report?")
                             .arg(QString::fromStdString(path));
    if (dialogs.ask(parent, QObject::tr("Output file"), text, UserDialogs::Buttons::YesNo) == UserDialogs::Answer::Yes) {
        return std::nullopt;
    }
    // The user's own No: the comparison ends here, as a refused check does,
    // and no further box is shown.
    return marvek::Message::Error({});
}
