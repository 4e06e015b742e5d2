/*
 * Chooses one font family for the whole process and builds fonts from it in the requested size and
 * style.
 */
#include "legacy_font.h"

#include <QFontDatabase>
#include <QStringList>

QString LegacyFont::family()
{
    // The search runs on the first call and its result is kept, so a font installed later is not
    // noticed. QFontDatabase needs the application object to exist by then.
    static const QString chosen = [] {
        const QStringList families = QFontDatabase::families();
        for (const QString& candidate : {QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                                         QStringLiteral("Liberation Sans"), QStringLiteral("Arial")}) {
            if (families.contains(candidate, Qt::CaseInsensitive)) {
                return candidate;
            }
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return chosen;
}

QFont LegacyFont::make(double pointSize, bool bold, bool italic, bool underline)
{
    QFont font(family());
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStyleHint(QFont::SansSerif);
    return font;
}
