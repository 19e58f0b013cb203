/*
 * Implements Prompter with modal Qt dialogs. Each call builds its dialog on the stack and parents
 * it to the window active when asked, falling back to m_parent. It forces label text to plain,
 * then runs exec(). A FocusReturn guard, declared before the dialog, is destroyed after it and
 * hands the keyboard back to the asking window. Dialog results are mapped back to Prompter's
 * numbered answers and formats.
 */
#include "qtprompter.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace {

// Texts carry names and paths the user chose: a name like "<b>x</b>" is shown
// as typed, never as formatting.
void showPlain(QWidget *dialog)
{
    // The labels are changed after every text is set, so it covers every label the dialog made.
    for (QLabel *label : dialog->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
}

// The window that asked gets the keyboard back when the box closes: without
// a window manager nothing else would give it back, and with one it could
// go to whichever window the manager picks.
class FocusReturn
{
public:
    FocusReturn()
        : m_window(QApplication::activeWindow())
        , m_focus(QApplication::focusWidget())
    {
    }
    ~FocusReturn()
    {
        // A window closed or deleted while the box was open gets nothing back.
        if (!m_window || !m_window->isVisible())
            return;
        m_window->activateWindow();
        if (m_focus && m_focus->window() == m_window)
            m_focus->setFocus(Qt::ActiveWindowFocusReason);
    }
    // The box stands over the window that asked.
    QWidget *parentOr(QWidget *fallback) const { return m_window ? m_window.data() : fallback; }

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;
};

} // namespace

QtPrompter::QtPrompter(QWidget *parent)
    : m_parent(parent)
{
}

int QtPrompter::message(const QString &text, const QString &caption, Buttons buttons, Icon icon,
                        const QString &detail)
{
    const FocusReturn focusReturn;
    // Declared after focusReturn, so the box is destroyed first and focus is restored once it is
    // gone.
    QMessageBox box(focusReturn.parentOr(m_parent));
    box.setWindowTitle(caption);
    box.setText(text);
    box.setInformativeText(detail);
    box.setIcon(icon == Critical ? QMessageBox::Critical
                : icon == Warning ? QMessageBox::Warning
                                  : QMessageBox::NoIcon);
    switch (buttons) {
    case OkOnly:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    }
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    showPlain(&box);
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Ok;
    case QMessageBox::Yes:
        return Yes;
    case QMessageBox::No:
        return No;
    default:
        // Escape or closing the box counts as No for YesNo, and as Cancel otherwise.
        return buttons == YesNo ? No : Cancel;
    }
}

QString QtPrompter::input(const QString &prompt, const QString &title, const QString &initial)
{
    const FocusReturn focusReturn;
    QInputDialog dialog(focusReturn.parentOr(m_parent));
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(initial);
    showPlain(&dialog);
    // Selected, so that typing replaces the whole of it.
    if (auto *edit = dialog.findChild<QLineEdit *>())
        QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QString answer = dialog.textValue();
    // A null result is only possible on Cancel; an accepted empty answer becomes non-null empty.
    return answer.isNull() ? QStringLiteral("") : answer;
}

Prompter::FileChoice QtPrompter::chooseFile(FileMode mode, const QString &filters,
                                            const QString &title, int filterIndex)
{
    // "Rich Text|*.rtf|Text|*.txt" -> "Rich Text (*.rtf)", "Text (*.txt)"
    const QStringList parts = filters.split(QLatin1Char('|'));
    QStringList nameFilters;
    // Pairs are read two at a time, and an unpaired trailing description is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        nameFilters << parts.at(i) + QLatin1String(" (") + parts.at(i + 1) + QLatin1Char(')');

    const FocusReturn focusReturn;
    QFileDialog dialog(focusReturn.parentOr(m_parent), title);
    dialog.setAcceptMode(mode == OpenFile ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(mode == OpenFile ? QFileDialog::AnyFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(nameFilters);
    // An out-of-range index leaves the dialog's own default filter.
    if (filterIndex >= 1 && filterIndex <= nameFilters.size())
        dialog.selectNameFilter(nameFilters.at(filterIndex - 1));

    FileChoice choice;
    // A cancelled choice keeps the caller's index with an empty path.
    choice.filterIndex = filterIndex;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return choice;
    choice.path = dialog.selectedFiles().constFirst();
    // Maps the chosen filter text back to its 1-based position, e.g. "Text (*.txt)" in the example
    // above gives 2.
    const qsizetype chosen = nameFilters.indexOf(dialog.selectedNameFilter());
    if (chosen >= 0)
        choice.filterIndex = int(chosen) + 1;
    return choice;
}

quint32 QtPrompter::chooseColour(quint32 current)
{
    // 0x00BBGGRR unpacked: 0x000000FF gives red 255, green 0, blue 0.
    const QColor initial(int(current & 0xFF), int((current >> 8) & 0xFF), int((current >> 16) & 0xFF));
    const FocusReturn focusReturn;
    const QColor chosen = QColorDialog::getColor(initial, focusReturn.parentOr(m_parent));
    if (!chosen.isValid())
        return current;
    // Packed back the same way: red in the low byte, blue in the third.
    return quint32(chosen.red()) | (quint32(chosen.green()) << 8) | (quint32(chosen.blue()) << 16);
}

QString QtPrompter::chooseFolder(const QString &title, const QString &startFolder)
{
    const FocusReturn focusReturn;
    QFileDialog dialog(focusReturn.parentOr(m_parent), title, startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void QtPrompter::error(const QString &text, const QString &detail)
{
    const FocusReturn focusReturn;
    QMessageBox box(focusReturn.parentOr(m_parent));
    box.setWindowTitle(QStringLiteral("Quorvane"));
    box.setIcon(QMessageBox::Warning);
    box.setText(text);
    box.setInformativeText(detail);
    box.setStandardButtons(QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    showPlain(&box);
    box.exec();
}
