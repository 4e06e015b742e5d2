/*
 * Builds a fixed-size dialog whose content is complete when the constructor returns: a header
 * label and a surface that keeps the printed instructions as an image. The native window is
 * created before layOut(), which centres both children on the width including the borders;
 * printText() then feeds a fixed table to the surface piece by piece. Size, font and colours have
 * to be set before that, because clearing or resizing the surface loses what was printed.
 * Afterwards only key and show events are handled here.
 */
#include "form2.h"

#include "legacy_font.h"
#include "print_surface.h"
#include "twips.h"
#include "window_frame.h"

#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>
#include <QWindow>

#include <array>

// One print of the instructions: its style, its text (blanks included) and
// whether the position stays on the line after it.
struct Form2::Print {
    // printText() turns a style into the surface's two font switches; Regular leaves both off, and
    // bold with underline cannot be expressed.
    enum class Style { Regular, Bold, Underlined };
    using After = PrintSurface::After;

    Style style;
    // Read as Latin-1. No space is added between two pieces on one line, so a gap there has to be
    // part of the text.
    const char* text;
    After after;
};

Form2::Form2(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("How to Tips "));
    setFont(LegacyFont::standard());
    setFixedSize(twips::toPixels(7440), twips::toPixels(6135));

    lblheader = new QLabel(QStringLiteral("How to Use"), this);
    lblheader->setObjectName(QStringLiteral("lblheader"));
    lblheader->setFont(LegacyFont::make(13.5, true));
    QPalette headerPalette = lblheader->palette();
    headerPalette.setColor(QPalette::WindowText, Qt::black);
    lblheader->setPalette(headerPalette);
    lblheader->setGeometry(twips::rect(600, 240, 1620, 360));
    // Fits the label to its text, which needs the final font, so that layOut() centres the words
    // and not the 1620 twips given above.
    lblheader->resize(lblheader->sizeHint());

    pic1 = new PrintSurface(this);
    pic1->setObjectName(QStringLiteral("pic1"));
    pic1->setGeometry(twips::rect(240, 840, 6615, 4935));
    // This clears the surface's image, so it has to come before printText().
    pic1->setBackColor(QColor(192, 192, 192));
    pic1->setForeColor(Qt::black);

    // The native window is made now so that the platform can tell its frame
    // for the outer width.
    winId();
    layOut();
    printText();
}

void Form2::layOut()
{
    outerWidth = twips::fromPixels(width() + windowFrame::horizontalBordersPx(*this));
    // Centred on the outer width; the tops stay as designed.
    const double headerLeft = (outerWidth - twips::fromPixels(lblheader->width())) / 2.0;
    lblheader->move(twips::toPixels(headerLeft), lblheader->y());
    const double surfaceLeft = (outerWidth - twips::fromPixels(pic1->width())) / 2.0;
    pic1->move(twips::toPixels(surfaceLeft), pic1->y());
}

// An entry that stays on the line shares it with the next one: 32 entries less the 8 that stay
// give the 24 lines. The array's size has to follow the table when entries are added, or it does
// not compile.
void Form2::printText()
{
    using Style = Print::Style;
    using After = Print::After;
    // The instructions, one print per entry: 24 lines, the first of them empty.
    static const std::array<Print, 32> instructions{{
        {Style::Regular, "", After::EndLine},
        {Style::Bold, "Step 1 Choose Files -", After::StayOnLine},
        {Style::Regular, "Click 'File 1...' and then choose the first file to compare.", After::EndLine},
        {Style::Regular, "  Repeat for File 2", After::EndLine},
        {Style::Bold, "Step 2 Choose Output File -", After::StayOnLine},
        {Style::Regular, "Click'Output File...' and make a text file to output to.", After::EndLine},
        {Style::Regular, "  This will overwrite previous data", After::EndLine},
        {Style::Bold, "Step 3 Byte Size -", After::StayOnLine},
        {Style::Regular, "This will select which byte size to search for.  More bytes =", After::EndLine},
        {Style::Regular, "  higher numbers. The max number is 256^b where b = how many bytes. If you are", After::EndLine},
        {Style::Regular, "  searching for Strength stats in a savestate the highest they go to is usually 255", After::EndLine},
        {Style::Regular, "  so you should choose 1 byte. If you are looking for HP they usually max at 999 or", After::EndLine},
        {Style::Regular, "  9999 so you choose 2 bytes. Finally Experience is a high number so choose 3 bytes.", After::EndLine},
        {Style::Bold, "Step 4 Search Method -", After::StayOnLine},
        {Style::Regular, "There are 3 methods to search by. Zero, Exact and Difference.", After::EndLine},
        {Style::Underlined, "  The Zero method ", After::StayOnLine},
        {Style::Regular, "searches the file you chose as Zero for the value you chose as zero", After::EndLine},
        {Style::Regular, "  and when it finds a match it will check the other file and if the value is different", After::EndLine},
        {Style::Regular, "  it records to the output file. Useful for finding new items. If an empty slot has a", After::EndLine},
        {Style::Regular, "  value of 0 then you get a new item it will have a value other then 0. Sometimes ", After::EndLine},
        {Style::Regular, "  an empty slot will have a value of FF or 255.(Dragon Warrior 3)", After::EndLine},
        {Style::Underlined, "  The Exact method ", After::StayOnLine},
        {Style::Regular, "searches file 1 and if it matches the value you chose for file 1", After::EndLine},
        {Style::Regular, "  and file 2 has the value you chose for it, it will record that to the output file", After::EndLine},
        {Style::Regular, "  This is usefull for finding locations of stats. Make 1 save before a level-up then", After::EndLine},
        {Style::Regular, "  another after a level-up. If Strength=23 before and 26 after then search file 1 for", After::EndLine},
        {Style::Regular, "  23 and file 2 for 26 and it will give the location of those matches in the output file", After::EndLine},
        {Style::Underlined, "  The Difference method ", After::StayOnLine},
        {Style::Regular, "is just a basic record any difference in the 2 files. ", After::EndLine},
        {Style::Bold, "Step 5 Comparing -", After::StayOnLine},
        {Style::Regular, "Just fill in the criteria for the method you chose and click 'Compare'.", After::EndLine},
        {Style::Regular, "   This will compare your query and a bar will go across the bottom to show its working.", After::EndLine},
    }};

    pic1->setFontBold(false);
    pic1->setFontUnderline(false);
    for (const Print& print : instructions) {
        pic1->setFontBold(print.style == Style::Bold);
        pic1->setFontUnderline(print.style == Style::Underlined);
        // The bold "Step 1 Choose Files -" leaves the position at its right end, the regular
        // sentence continues from there, and its EndLine moves down by the regular font's height.
        // The empty first entry draws nothing and only moves down.
        pic1->print(QString::fromLatin1(print.text), print.after);
        pic1->setFontBold(false);
        pic1->setFontUnderline(false);
    }
}

void Form2::keyPressEvent(QKeyEvent* event)
{
    // The window has no cancel button: Escape leaves it open.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        // Returning before the base class is what keeps the window open, since QDialog answers
        // Escape with reject().
        return;
    }
    QDialog::keyPressEvent(event);
}

void Form2::showEvent(QShowEvent* event)
{
    // Without a transient parent the window is a top-level of its own, which
    // gives it its own entry in the task bar. It stays modal all the same.
    if (QWindow* handle = windowHandle()) {
        // Only the link between the native windows is cut; the QObject parent, and with it the
        // ownership, stays. Qt sends this event just before the program's own show takes effect,
        // so the window already appears without the link.
        handle->setTransientParent(nullptr);
    }
    QDialog::showEvent(event);
}
