/*
 * Builds a top-level window that shows one note file read-only, loaded once when the window is
 * built. If the file cannot be read, the error goes to the prompter and the editor is left empty.
 * The editor fills the whole window.
 */
#include "notepopup.h"

#include "accessibleroles.h"
#include "appicon.h"
#include "prompter.h"
#include "richtextbox.h"
#include "screenfit.h"
#include "twips.h"

#include <QResizeEvent>

NotePopup::NotePopup(const QString &notePath, Prompter *prompter, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_rtbmain(new RichTextBox(this))
{
    AccessibleRoles::install();
    setObjectName(QStringLiteral("frmNote"));
    // The window frees itself on close, so holders must keep a guarded pointer, as the notes
    // window does.
    setAttribute(Qt::WA_DeleteOnClose);
    // A snapshot: nothing typed here could be kept, so nothing can be typed.
    setWindowTitle(QStringLiteral("Note Popup (snapshot, read-only)"));
    setWindowIcon(AppIcon::icon());
    m_rtbmain->setObjectName(QStringLiteral("rtbmain"));
    m_rtbmain->setAccessibleName(QStringLiteral("Note text"));
    m_rtbmain->setGeometry(Twips::rect(0, 0, 735, 735));
    m_rtbmain->setText(QStringLiteral("RichTextBox1"));
    m_rtbmain->setReadOnly(true);
    resize(Twips::toPixels(4680), Twips::toPixels(3195));
    ScreenFit::keepOnScreen(this);

    QString error;
    if (!m_rtbmain->loadFile(notePath, 0, &error)) {
        prompter->reportError(QStringLiteral("Could not read the note file %1.").arg(notePath), error);
        // Clears the initial "RichTextBox1" text so it is not shown as the note's content.
        m_rtbmain->setText(QString());
    }
}

void NotePopup::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the editor covering the window after every resize.
    m_rtbmain->setGeometry(0, 0, width(), height());
}
