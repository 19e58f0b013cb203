#include "characterpicker.h"

#include "listbox.h"
#include "prompter.h"
#include "richtextbox.h"
#include "screenfit.h"
#include "twips.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTextCursor>

namespace {

// The dialog was laid out in twips.
using Twips::toPixels;

} // namespace

CharacterPicker::CharacterPicker(RichTextBox *editor, const Style &style, Prompter *prompter,
                                 QWidget *owner)
    : QDialog(owner)
    , m_editor(editor)
    , m_style(style)
    , m_prompter(prompter)
{
    setObjectName(QStringLiteral("forCharacters"));
    setWindowTitle(QStringLiteral("Select Character"));
    // A small fixed tool window: close button only, not resizable, no taskbar entry.
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                   | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(toPixels(2190), toPixels(4245));

    setupControls();
    loadList();
    txtName->setFocus();
    // Centred over a collapsed composer it would start above the screen.
    ScreenFit::keepOnScreen(this);
}

void CharacterPicker::setupControls()
{
    txtName = new QLineEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setGeometry(toPixels(0), toPixels(0), toPixels(2175), toPixels(285));

    lstNames = new QListWidget(this);
    lstNames->setObjectName(QStringLiteral("lstNames"));
    lstNames->setGeometry(toPixels(0), toPixels(360), toPixels(2175), toPixels(3570));
    lstNames->setSelectionMode(QAbstractItemView::SingleSelection);
    lstNames->installEventFilter(this);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(toPixels(0), toPixels(3960), toPixels(975), toPixels(255));

    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setGeometry(toPixels(1200), toPixels(3960), toPixels(975), toPixels(255));

    // Enter belongs to the name box: no button may take it as the default.
    for (QPushButton *button : {cmdOK, cmdClose}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    txtName->setAccessibleName(QStringLiteral("Name"));
    txtName->setAccessibleDescription(QStringLiteral("Enter adds the name to the list."));
    lstNames->setAccessibleName(QStringLiteral("Characters"));

    setTabOrder(txtName, lstNames);
    setTabOrder(lstNames, cmdOK);
    setTabOrder(cmdOK, cmdClose);

    // Keyboard moves select too; a click on the entry already selected copies
    // it again after the name box was edited.
    connect(lstNames, &QListWidget::itemSelectionChanged, this, &CharacterPicker::lstNamesClick);
    connect(lstNames, &QListWidget::itemClicked, this, &CharacterPicker::lstNamesClick);
    connect(txtName, &QLineEdit::returnPressed, this, &CharacterPicker::txtNameEnter);
    connect(cmdOK, &QPushButton::clicked, this, &CharacterPicker::cmdOKClick);
    connect(cmdClose, &QPushButton::clicked, this, &CharacterPicker::cmdCloseClick);
}

void CharacterPicker::loadList()
{
    const CharacterList::LoadResult result = m_list.load();
    if (!result.ok) {
        const QString what = result.created
                                 ? QStringLiteral("Could not create the character list %1.")
                                 : QStringLiteral("Could not read the character list %1.");
        m_prompter->error(what.arg(m_list.path()), result.error);
    }
    QScopedValueRollback guard(m_adding, true);
    lstNames->addItems(m_list.names());
}

void CharacterPicker::lstNamesClick()
{
    if (m_adding)
        return;
    // A click below the entries leaves the name box and the entry as they were.
    if (ListBox::keepSelection(lstNames, m_selectedItem ? lstNames->row(m_selectedItem) : -1))
        return;
    const QList<QListWidgetItem *> selected = lstNames->selectedItems();
    if (!selected.isEmpty()) {
        m_selectedItem = selected.constFirst();
        txtName->setText(m_selectedItem->text());
    }
}

bool CharacterPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lstNames && event->type() == QEvent::KeyPress
        && ListBox::selectCurrentOnArrow(lstNames, static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void CharacterPicker::txtNameEnter()
{
    const QString name = txtName->text();
    QScopedValueRollback guard(m_adding, true);
    lstNames->insertItem(m_list.add(name), name);
    listChanged = true;
}

void CharacterPicker::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter presses the button that has the focus, as on any dialog, and
        // nothing else: the name box has already handled it.
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        event->accept();
        return;
    }
    // Esc closes like the title bar's close button.
    QDialog::keyPressEvent(event);
}

void CharacterPicker::insertName()
{
    if (!m_editor)
        return;
    const bool bold = m_style.bold;
    const bool italic = m_style.italic;
    // Undo takes the name line back in one step, the selection's colour
    // included.
    QTextCursor undoStep(m_editor->document());
    undoStep.beginEditBlock();
    m_editor->setSelColor(m_style.titleColour);
    m_editor->setSelLength(0);
    m_editor->setSelBold(true);
    m_editor->setSelItalic(false);
    m_editor->setSelText(txtName->text() + QLatin1String("\r\n"));
    undoStep.endEditBlock();
    m_editor->setSelBold(bold);
    m_editor->setSelItalic(italic);
    m_editor->setSelColor(m_style.textColour);
}

void CharacterPicker::cmdOKClick()
{
    // After a failed save the dialog stays open for the list's sake only: the
    // name went in with the first OK, so trying OK again must not repeat it.
    if (!m_inserted) {
        insertName();
        m_inserted = true;
    }
    if (offerToSave())
        accept();
}

void CharacterPicker::cmdCloseClick()
{
    if (offerToSave())
        reject();
}

bool CharacterPicker::offerToSave()
{
    if (!listChanged || m_list.names().isEmpty())
        return true;
    const int answer = m_prompter->message(QStringLiteral("Save New entries?"),
                                           QStringLiteral("Save Entries?"), Prompter::YesNo);
    if (answer != Prompter::Yes)
        return true;
    return SaveCharacterList();
}

bool CharacterPicker::SaveCharacterList()
{
    const CharacterList::SaveResult result = m_list.save();
    if (!result.ok) {
        m_prompter->error(QStringLiteral("Could not save the character list %1. "
                                         "The new names are still in the list.")
                              .arg(m_list.path()),
                          result.error);
        return false;
    }
    if (!result.skipped.isEmpty()) {
        QStringList quoted;
        for (const QString &name : result.skipped)
            quoted << QLatin1Char('"') + name + QLatin1Char('"');
        m_prompter->message(QStringLiteral("These names were not saved, because the character "
                                           "list cannot hold some of their characters:\n%1")
                                .arg(quoted.join(QLatin1Char('\n'))),
                            QStringLiteral("Select Character"), Prompter::OkOnly,
                            Prompter::Warning);
    }
    return true;
}
