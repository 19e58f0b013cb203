#include "noteswindow.h"

#include "accessibleroles.h"
#include "appicon.h"
#include "linkprompt.h"
#include "listbox.h"
#include "notepopup.h"
#include "popupkeys.h"
#include "prompter.h"
#include "richtextbox.h"
#include "spellchecker.h"
#include "spellhighlighter.h"
#include "spellingmenu.h"
#include "screenfit.h"
#include "twips.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QTextCursor>
#include <QStyle>

namespace {

// The window was laid out in twips: left, top, width, height.
constexpr QRect DesignClient = Twips::rect(5775, 600, 6480, 6255);
constexpr QRect AddRect = Twips::rect(0, 0, 375, 375);
constexpr QRect SaveRect = Twips::rect(360, 0, 855, 375);
constexpr QRect PackRect = Twips::rect(1200, 0, 495, 375);
constexpr QRect NameRect = Twips::rect(1680, 0, 4695, 375);
constexpr QRect ListRect = Twips::rect(0, 480, 1575, 5715);
constexpr QRect EditorRect = Twips::rect(1680, 480, 4695, 5775);
constexpr QRect TempRect = Twips::rect(3240, 1320, 1935, 1695);

QFont designFont()
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSizeF(9.75);
    return font;
}

QString seedText()
{
    return QStringLiteral("This is the first Note that comes with v") + QStringLiteral(QUORVANE_VERSION)
           + QLatin1Char(' ')
           + QStringLiteral("of the Quorvane text changer.") + QStringLiteral("\r\n")
           + QStringLiteral("You may change it ")
           + QStringLiteral("if you wish.  The note will not be overwritten in future revisions");
}

QString cannotRead(const QString &path)
{
    return QStringLiteral("Could not read the note file %1.").arg(path);
}

QString cannotSave(const QString &path)
{
    return QStringLiteral("Could not save the note file %1.").arg(path);
}

QString cannotWriteIndex(const QString &path)
{
    return QStringLiteral("Could not write the note index %1.").arg(path);
}

} // namespace

NotesWindow::NotesWindow(Prompter *prompter, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_prompter(prompter)
    , m_packAndGo(prompter)
{
    AccessibleRoles::install();
    setObjectName(QStringLiteral("frmNotes"));
    setWindowTitle(QStringLiteral("Notes and Character Tracking"));
    setWindowIcon(AppIcon::icon());
    setupControls();
    setupListActions();
    setupEditActions();
    setupFontActions();
    setupPackActions();
    setGeometry(DesignClient);
    ScreenFit::keepOnScreen(this);

    // The keyboard's way to the popups the right button opens.
    PopupKeys::install(m_lstMain, [this](const QPoint &at) {
        if (listIndex() >= 0)
            m_mnuList->popup(at);
    });
    PopupKeys::install(m_rtbMain, [this](const QPoint &at) { m_mnuFont->popup(at); });
    const struct {
        QWidget *widget;
        const char *name;
    } names[] = {{m_cmdAdd, "Add"},     {m_cmdSave, "Save"},       {m_cmdPack, "Pack"},
                 {m_lblName, "Note name"}, {m_lstMain, "Notes"}, {m_rtbMain, "Note text"}};
    for (const auto &entry : names) {
        entry.widget->setAccessibleName(QLatin1String(entry.name));
        entry.widget->setAccessibleDescription(entry.widget->toolTip());
    }
}

void NotesWindow::setupControls()
{
    m_cmdAdd = new QPushButton(this);
    m_cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    m_cmdAdd->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    m_cmdAdd->setToolTip(QStringLiteral("Add a new Note"));
    m_cmdAdd->setGeometry(AddRect);
    connect(m_cmdAdd, &QPushButton::clicked, this, &NotesWindow::add);
    // Access keys of the picture buttons, which have no caption to mark.
    m_cmdAdd->setShortcut(QKeyCombination(Qt::AltModifier, Qt::Key_A));

    m_cmdSave = new QPushButton(QStringLiteral("&Save"), this);
    m_cmdSave->setObjectName(QStringLiteral("cmdSave"));
    m_cmdSave->setToolTip(QStringLiteral("Save Changes"));
    m_cmdSave->setGeometry(SaveRect);
    connect(m_cmdSave, &QPushButton::clicked, this, &NotesWindow::save);

    m_cmdPack = new QPushButton(this);
    m_cmdPack->setObjectName(QStringLiteral("cmdPack"));
    m_cmdPack->setIcon(style()->standardIcon(QStyle::SP_DriveFDIcon));
    m_cmdPack->setToolTip(QStringLiteral("Pack and Go"));
    m_cmdPack->setGeometry(PackRect);
    m_cmdPack->setShortcut(QKeyCombination(Qt::AltModifier, Qt::Key_P));

    m_lblName = new QLabel(QStringLiteral("Label1"), this);
    m_lblName->setObjectName(QStringLiteral("lblName"));
    m_lblName->setTextFormat(Qt::PlainText); // names are shown as typed, never as markup
    m_lblName->setAlignment(Qt::AlignCenter);
    QFont labelFont(QStringLiteral("Times New Roman"));
    labelFont.setPointSizeF(12);
    m_lblName->setFont(labelFont);
    m_lblName->setGeometry(NameRect);

    m_lstMain = new QListWidget(this);
    m_lstMain->setObjectName(QStringLiteral("lstMain"));
    m_lstMain->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lstMain->setUniformItemSizes(true);
    m_lstMain->setContextMenuPolicy(Qt::PreventContextMenu);
    m_lstMain->setGeometry(ListRect);
    m_lstMain->viewport()->installEventFilter(this);
    m_lstMain->installEventFilter(this);
    // Selection rather than the current row: focus alone makes a row current.
    connect(m_lstMain, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_selecting)
            return;
        // A single-selection list box can't be emptied by the user (a click
        // below the entries, Ctrl+click): the entry of the current note stays.
        if (ListBox::keepSelection(m_lstMain, m_store.currentNote()) || listIndex() < 0)
            return;
        listClicked();
    });

    m_rtbMain = new RichTextBox(this);
    m_rtbMain->setObjectName(QStringLiteral("rtbMain"));
    m_rtbMain->setBaseFont(designFont());
    m_rtbMain->setText(QStringLiteral("Note Text"));
    m_rtbMain->select(0, m_rtbMain->textLength());
    m_rtbMain->setSelFontSize(10);
    m_rtbMain->select(0, 0);
    m_rtbMain->setGeometry(EditorRect);
    connect(m_rtbMain, &RichTextBox::changed, this, &NotesWindow::noteChanged);
    new SpellHighlighter(m_rtbMain, SpellChecker::shared());
    connect(m_rtbMain, &RichTextBox::mouseDown, this, [this](int button, int, int x, int y) {
        if (button == RichTextBox::RightButton) {
            SpellingMenu::addSuggestions(m_mnuFont, m_rtbMain, QPoint(x, y));
            showPopupMenu(m_mnuFont);
        }
    });

    m_rtbtemp = new RichTextBox(this);
    m_rtbtemp->setObjectName(QStringLiteral("rtbtemp"));
    m_rtbtemp->setBaseFont(designFont());
    m_rtbtemp->setGeometry(TempRect);
    m_rtbtemp->hide();
}

void NotesWindow::setupListActions()
{
    m_mnuList = new QMenu(QStringLiteral("List"), this);
    m_mnuList->setObjectName(QStringLiteral("mnuList"));
    m_actionRename = m_mnuList->addAction(QStringLiteral("&Rename"), this, &NotesWindow::renameNote);
    m_actionRename->setObjectName(QStringLiteral("mnuRename"));
    m_actionDelete = m_mnuList->addAction(QStringLiteral("&Delete"), this, &NotesWindow::deleteNote);
    m_actionDelete->setObjectName(QStringLiteral("mnuDelete"));
    m_actionNew = m_mnuList->addAction(QStringLiteral("Open in &new page"), this, &NotesWindow::openPopup);
    m_actionNew->setObjectName(QStringLiteral("mnuNew"));
}

void NotesWindow::setupFontActions()
{
    const struct {
        const char *name;
        QString family;
        QString caption; // T is Cut's access key in the same popup
    } items[] = {{"mnuLuc", QStringLiteral("Lucida Console"), QStringLiteral("&Lucida Console")},
                 {"mnuTimes", QStringLiteral("Times New Roman"), QStringLiteral("Times &New Roman")},
                 {"mnuVerdana", QStringLiteral("Verdana"), QStringLiteral("&Verdana")}};
    for (const auto &item : items) {
        QAction *action = m_mnuFont->addAction(item.caption);
        action->setObjectName(QLatin1String(item.name));
        const QString family = item.family;
        connect(action, &QAction::triggered, this, [this, family] { setEditorFont(family); });
    }
}

void NotesWindow::setupEditActions()
{
    // The editor's own clipboard commands come first in its popup.
    m_mnuFont = new QMenu(QStringLiteral("Font"), this);
    m_mnuFont->setObjectName(QStringLiteral("mnuFont"));
    const auto add = [this](const char *name, const QString &caption, const char *keys, auto handler) {
        QAction *action = m_mnuFont->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(QKeySequence(QLatin1String(keys)));
        // Shown in the popup; the editor itself answers the keys.
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    add("mnuCut", QStringLiteral("Cu&t"), "Ctrl+X", [this] { m_rtbMain->cut(); });
    add("mnuCopy", QStringLiteral("&Copy"), "Ctrl+C", [this] { m_rtbMain->copy(); });
    add("mnuPaste", QStringLiteral("&Paste"), "Ctrl+V", [this] { m_rtbMain->paste(); });
    m_actionPasteMarkup = add("mnuPasteMarkup", QStringLiteral("Paste &markup"), "Ctrl+Shift+V", [this] {
        if (m_pasteMarkup)
            m_pasteMarkup(m_rtbMain);
        m_rtbMain->setFocus();
    });
    m_actionPasteMarkup->setEnabled(false);
    m_mnuFont->addSeparator();
    setupForumActions();
    m_mnuFont->addSeparator();

    auto *pasteMarkup = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+V")), m_rtbMain, nullptr, nullptr,
                                      Qt::WidgetShortcut);
    connect(pasteMarkup, &QShortcut::activated, m_actionPasteMarkup, &QAction::trigger);
    // As the Save button: only when there is something to save.
    auto *saveKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this);
    connect(saveKey, &QShortcut::activated, this, [this] {
        if (m_cmdSave->isEnabled())
            save();
    });
}

// Link…, Quote, Code and Numbered list, on the composer's keys. They change
// the note's formatting alone, which marks it as changed all the same.
void NotesWindow::setupForumActions()
{
    const auto changedBy = [this](auto command) {
        return [this, command] {
            if (command())
                noteChanged();
            m_rtbMain->setFocus();
        };
    };
    const struct {
        const char *name;
        QString caption; // N is Times New Roman's access key here
        Qt::Key key;
        std::function<bool()> command;
    } items[] = {
        {"mnuLink", QStringLiteral("Lin&k\u2026"), Qt::Key_H, [this] { return LinkPrompt::ask(m_rtbMain, m_prompter); }},
        {"mnuQuote", QStringLiteral("&Quote"), Qt::Key_Q,
         [this] {
             m_rtbMain->setSelQuote(m_rtbMain->selQuote() != std::optional<bool>(true));
             return true;
         }},
        {"mnuCode", QStringLiteral("Co&de"), Qt::Key_E,
         [this] {
             m_rtbMain->toggleCode();
             return true;
         }},
        {"mnuNumbered", QStringLiteral("Num&bered list"), Qt::Key_J,
         [this] {
             m_rtbMain->setSelNumbered(m_rtbMain->selNumbered() != std::optional<bool>(true));
             return true;
         }},
    };
    QHash<int, QAction *> byKey;
    for (const auto &item : items) {
        QAction *action = m_mnuFont->addAction(item.caption);
        action->setObjectName(QLatin1String(item.name));
        action->setShortcut(QKeyCombination(Qt::ControlModifier, item.key));
        action->setShortcutContext(Qt::WidgetShortcut); // the editor's key handling runs them
        connect(action, &QAction::triggered, this, changedBy(item.command));
        byKey.insert(item.key, action);
    }
    connect(m_rtbMain, &RichTextBox::keyUp, this, [this, byKey](int key, int shift) {
        if (shift == RichTextBox::CtrlKey && !m_rtbMain->isReadOnly())
            if (QAction *action = byKey.value(key))
                action->trigger();
    });
}

void NotesWindow::setPasteMarkup(std::function<void(RichTextBox *)> paste)
{
    m_pasteMarkup = std::move(paste);
    m_actionPasteMarkup->setEnabled(bool(m_pasteMarkup));
}

void NotesWindow::setupPackActions()
{
    m_mnuPackGo = new QMenu(QStringLiteral("Pack"), this);
    m_mnuPackGo->setObjectName(QStringLiteral("mnuPackGo"));
    m_mnuPackGo->addAction(QStringLiteral("&Pack and Go"), this, &NotesWindow::pack)
        ->setObjectName(QStringLiteral("mnuPack"));
    m_mnuPackGo->addAction(QStringLiteral("&Unpack"), this, &NotesWindow::unpack)
        ->setObjectName(QStringLiteral("mnuUnpack"));
    m_mnuPackGo->addAction(QStringLiteral("&Disk folder\u2026"), this, [this] { m_packAndGo.diskFolder().change(); })
        ->setObjectName(QStringLiteral("mnuDiskFolder"));
    connect(m_cmdPack, &QPushButton::clicked, this, [this] { showPopupMenu(m_mnuPackGo); });
}

// ---- lifecycle ------------------------------------------------------------------

void NotesWindow::open()
{
    if (!m_loaded)
        loadWindow();
    // A window already on screen may be behind others; a new one is on top.
    if (isVisible())
        raise();
    show();
    activateWindow();
}

void NotesWindow::loadWindow()
{
    setGeometry(DesignClient);
    // The previous note's text goes with its document: giving it the font
    // first would touch every character of a note about to be replaced.
    m_rtbMain->startEmpty();
    m_rtbMain->setBaseFont(designFont());
    // An operation a crash interrupted is completed or undone before
    // anything is read, so that no note is shown under another's name.
    finishInterrupted();
    if (!m_store.indexExists())
        createStore();
    m_textChanged = false;

    QString error;
    QString problem;
    if (!m_store.load(&error, &problem))
        m_prompter->reportError(QStringLiteral("Could not read the note index %1.").arg(m_store.indexPath()),
                                error);
    else if (!problem.isEmpty())
        m_prompter->reportError(
            QStringLiteral("The note index %1 is damaged; the notes it names are shown.").arg(m_store.indexPath()),
            problem);
    adoptUnnamedFiles();
    fillList();
    m_loaded = true;
    LoadUp();
}

void NotesWindow::fillList()
{
    {
        QScopedValueRollback guard(m_selecting, true);
        m_lstMain->clear();
        m_lstMain->addItems(m_store.noteNames());
    }
    // A smaller store may have been restored while a later note was current.
    if (m_store.currentNote() > m_store.lastNote() || m_store.currentNote() < 0)
        m_store.setCurrentNote(0);
}

void NotesWindow::finishInterrupted()
{
    const NoteJournal::Recovery recovery = NoteJournal::recover(m_store.folder());
    if (recovery.damaged) {
        // Asked once, with a way forward: it never stands in the way again
        // unless the user keeps it.
        QStringList lines;
        for (const NoteStore::Problem &problem : recovery.problems)
            lines << problem.what + QLatin1Char(' ') + problem.reason;
        if (m_prompter->message(lines.join(QStringLiteral("\r\n"))
                                    + QStringLiteral("\r\nMove it aside? Yes keeps it beside the notes under another "
                                                     "name, where it stops nothing; No keeps it for later."),
                                QStringLiteral("Notes"), Prompter::YesNo, Prompter::Warning)
            == Prompter::Yes) {
            QString keptAs;
            QString error;
            if (!NoteJournal::moveAside(m_store.folder(), &keptAs, &error))
                m_prompter->reportError(QStringLiteral("Could not move the journal %1 aside.")
                                            .arg(NoteJournal::path(m_store.folder())),
                                        error);
        }
        return;
    }
    reportProblems(recovery.problems);
    if (!recovery.notice.isEmpty())
        m_prompter->message(recovery.notice, QStringLiteral("Notes"), Prompter::OkOnly);
}

bool NotesWindow::settlePendingJournal(const QString &operation)
{
    const QString folder = m_store.folder();
    const QString journal = NoteJournal::path(folder);
    if (!NoteJournal::entryExists(journal))
        return true;
    // The disk may be back since the notes were loaded.
    const NoteJournal::Recovery recovery = NoteJournal::recover(folder);
    if (!NoteJournal::entryExists(journal)) {
        reportProblems(recovery.problems);
        if (!recovery.notice.isEmpty())
            m_prompter->message(recovery.notice, QStringLiteral("Notes"), Prompter::OkOnly);
        reloadNames();
        return true;
    }
    QStringList found;
    for (const NoteStore::Problem &problem : recovery.problems)
        found << problem.what;
    const QString text = QStringLiteral("%1 cannot start while an earlier operation is pending.\r\n%2%3\r\n"
                                        "Abandon the earlier operation now?")
                             .arg(operation, NoteJournal::pendingDescription(folder),
                                  found.isEmpty() ? QString() : QStringLiteral("\r\n") + found.join(QStringLiteral("\r\n")));
    if (m_prompter->message(text, QStringLiteral("Notes"), Prompter::YesNo, Prompter::Warning) != Prompter::Yes)
        return false;
    QString keptAs;
    QString error;
    if (!NoteJournal::abandon(folder, &keptAs, &error)) {
        m_prompter->reportError(QStringLiteral("Could not move the journal %1 aside.").arg(journal), error);
        return false;
    }
    m_prompter->message(QStringLiteral("The earlier operation was abandoned; its journal is kept as %1.").arg(keptAs),
                        QStringLiteral("Notes"), Prompter::OkOnly);
    return true;
}

bool NotesWindow::adoptUnnamedFiles()
{
    QString error;
    const QStringList adopted = m_store.adoptUnnamedFiles(&error);
    if (adopted.isEmpty())
        return false;
    if (!error.isEmpty()) {
        m_prompter->reportError(QStringLiteral("The note files %1 are not named by the note index, and the index %2 "
                                               "could not be written to name them. They are left as they are.")
                                    .arg(adopted.join(QStringLiteral(", ")), m_store.indexPath()),
                                error);
        return false;
    }
    m_prompter->message(QStringLiteral("The note index did not name the note files %1. They have been added to "
                                       "the list as recovered notes, so that nothing overwrites them.")
                            .arg(adopted.join(QStringLiteral(", "))),
                        QStringLiteral("Recovered notes"), Prompter::OkOnly);
    return true;
}

void NotesWindow::reloadNames()
{
    // After a failed operation the files are the truth: names held in memory
    // must never be written over an index that was put back.
    // An index that can no longer be read (the failure may be why) leaves
    // the names as they were read last; the user has been told already.
    const NoteStore before = m_store;
    QString error;
    QString problem;
    if (!m_store.load(&error, &problem))
        m_store = before;
    const int current = m_store.currentNote();
    fillList();
    if (m_store.currentNote() != current)
        LoadUp();
    else
        m_lblName->setText(m_store.noteNames().value(current));
}

void NotesWindow::createStore()
{
    QString error;
    const QString note0 = m_store.notePath(0);
    // A note 0 left without its index is kept: it may hold the user's text.
    if (!QFileInfo::exists(note0)) {
        m_rtbtemp->setText(seedText());
        if (!m_rtbtemp->saveFile(note0, 0, &error))
            m_prompter->reportError(cannotSave(note0), error);
    }
    if (!m_store.createIndex(&error))
        m_prompter->reportError(cannotWriteIndex(m_store.indexPath()), error);
}

void NotesWindow::unloadWindow()
{
    m_loaded = false;
    hide();
}

void NotesWindow::closeEvent(QCloseEvent *event)
{
    if (m_loaded) {
        // The user asked to keep the edits and they could not be written:
        // the window stays open with them rather than losing them.
        if (!pendingChangesPrompt()) {
            event->ignore();
            return;
        }
        m_loaded = false;
        emit editsSettled();
    }
    event->accept();
}

void NotesWindow::promptPendingChanges()
{
    if (m_loaded)
        pendingChangesPrompt();
}

void NotesWindow::endRun()
{
    m_loaded = false;
    hide();
}

void NotesWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int h = height() - ListRect.top();
    if (h > 0) {
        m_lstMain->resize(m_lstMain->width(), h);
        m_rtbMain->resize(m_rtbMain->width(), h);
    }
    const int w = width() - EditorRect.left();
    if (w > 0) {
        m_lblName->resize(w, m_lblName->height());
        m_rtbMain->resize(w, m_rtbMain->height());
    }
}

// ---- the store's operations ----------------------------------------------------

void NotesWindow::LoadUp()
{
    const int k = m_store.currentNote();
    const QString path = m_store.notePath(k);
    QString error;
    m_unreadable.clear();
    if (!m_rtbMain->loadFile(path, 0, &error)) {
        m_prompter->reportError(cannotRead(path), error);
        m_rtbMain->setText(QString());
        // A file that is there but could not be read (too large, a read
        // error that may pass) still holds the user's words: the empty editor
        // must never be saved over it.
        if (NoteJournal::entryExists(path))
            m_unreadable = error.isEmpty() ? QStringLiteral("The file could not be read.") : error;
    }
    m_rtbMain->setReadOnly(!m_unreadable.isEmpty());
    m_rtbMain->setPlaceholderText(m_unreadable.isEmpty()
                                      ? QString()
                                      : QStringLiteral("This note could not be read, so it is shown read-only and its "
                                                       "file is kept as it is. %1")
                                            .arg(m_unreadable));
    m_lblName->setText(m_store.noteNames().value(k));
    // After the load: its own change notification must not mark the note.
    m_textChanged = false;
    m_cmdSave->setEnabled(false);
    emit editsSettled();
}

bool NotesWindow::restoreEdits(int note, const QString &name, const QTextDocument &edits, QString *reason)
{
    if (!m_loaded)
        loadWindow();
    if (m_textChanged) {
        *reason = QStringLiteral("The notes window has unsaved edits of its own.");
        return false;
    }
    if (!m_unreadable.isEmpty() && m_store.currentNote() == note) {
        *reason = QStringLiteral("The note file %1 could not be read, so it is left as it is.")
                      .arg(m_store.notePath(note));
        return false;
    }
    if (note < 0 || note > m_store.lastNote() || m_store.noteNames().value(note) != name) {
        *reason = QStringLiteral("The note index %1 has no note \"%2\" at that place any more.")
                      .arg(m_store.indexPath(), name);
        return false;
    }
    m_store.setCurrentNote(note);
    LoadUp();
    if (!m_unreadable.isEmpty()) {
        *reason = QStringLiteral("The note file %1 could not be read, so it is left as it is.")
                      .arg(m_store.notePath(note));
        return false;
    }
    // Its change notification marks the note and enables Save.
    m_rtbMain->replaceContent(edits);
    return true;
}

void NotesWindow::noteChanged()
{
    if (!m_unreadable.isEmpty())
        return;
    m_cmdSave->setEnabled(true);
    m_textChanged = true;
}

bool NotesWindow::save()
{
    const QString path = m_store.notePath(m_store.currentNote());
    QString error;
    if (!m_unreadable.isEmpty()) {
        m_prompter->reportError(cannotSave(path),
                                QStringLiteral("The file could not be read, so it is kept as it is: %1")
                                    .arg(m_unreadable));
        return false;
    }
    // A note file that is a link to elsewhere is not written through.
    if (const QString outside = TextFile::outsideProblem(path, m_store.folder()); !outside.isEmpty()) {
        m_prompter->reportError(cannotSave(path), outside);
        return false;
    }
    if (!m_rtbMain->saveFile(path, 0, &error)) {
        m_prompter->reportError(cannotSave(path), error);
        return false;
    }
    m_prompter->message(QStringLiteral("Saved"), QStringLiteral("Saved"), Prompter::OkOnly);
    m_textChanged = false;
    m_cmdSave->setEnabled(false);
    emit editsSettled();
    return true;
}

bool NotesWindow::pendingChangesPrompt()
{
    if (m_textChanged
        && m_prompter->message(QStringLiteral("Warning text has changed\r\nSave?"), QStringLiteral("Warning"),
                               Prompter::YesNo)
               == Prompter::Yes)
        return save();
    return true;
}

bool NotesWindow::acceptName(const QString &name)
{
    if (NoteStore::checkName(name) == NoteStore::NameCheck::Ok)
        return true;
    m_prompter->message(QStringLiteral("The name \"%1\" cannot be stored: a note name must fit on one line "
                                       "and use only Western European (Windows-1252) characters.")
                            .arg(name),
                        QStringLiteral("Error"), Prompter::OkOnly, Prompter::Critical);
    return false;
}

void NotesWindow::add()
{
    if (m_store.isFull()) {
        m_prompter->message(QStringLiteral("The note store is full: it holds %1 notes, the most it can hold.")
                                .arg(NoteStore::MaxLastNote + 1),
                            QStringLiteral("Error"), Prompter::OkOnly, Prompter::Critical);
        return;
    }
    if (!pendingChangesPrompt())
        return;
    const QString name =
        m_prompter->input(QStringLiteral("Please enter a name for this new note"), QStringLiteral("Name"));
    if (name.isEmpty() || !acceptName(name))
        return;

    // The stand-in for an unreadable index knows nothing of the note files
    // on disk: a new note would overwrite one of them.
    if (!m_store.indexWasRead()) {
        m_prompter->reportError(cannotWriteIndex(m_store.indexPath()),
                                QStringLiteral("The note index could not be read when the notes were loaded."));
        return;
    }
    // A file already under the new note's number holds a note nobody named:
    // it becomes a recovered note instead of being overwritten.
    if (NoteJournal::entryExists(m_store.notePath(m_store.lastNote() + 1))) {
        adoptUnnamedFiles();
        fillList();
        if (NoteJournal::entryExists(m_store.notePath(m_store.lastNote() + 1)) || m_store.isFull()) {
            m_prompter->reportError(cannotSave(m_store.notePath(m_store.lastNote() + 1)),
                                    QStringLiteral("Another file is in the way; it was left as it is."));
            LoadUp();
            return;
        }
    }
    // The body is written before the index names it, so a failure leaves
    // at most a spare file above the last note.
    const int k = m_store.lastNote() + 1;
    m_rtbMain->setText(name + QStringLiteral("\r\nNew Note"));
    QString error;
    if (!m_rtbMain->saveFile(m_store.notePath(k), 0, &error)) {
        m_prompter->reportError(cannotSave(m_store.notePath(k)), error);
        LoadUp();
        return;
    }
    if (!m_store.add(name, &error)) {
        m_prompter->reportError(cannotWriteIndex(m_store.indexPath()), error);
        // The body written for the note nobody names now is removed again.
        QFile::remove(m_store.notePath(k));
        reloadNames();
        LoadUp();
        return;
    }
    m_lstMain->addItem(name);
    m_store.setCurrentNote(k);
    m_textChanged = false;
    selectEntry(k);
    // The template line is selected, so that what the user types replaces it.
    if (m_store.currentNote() == k) {
        QTextCursor template_(m_rtbMain->document());
        template_.movePosition(QTextCursor::End);
        template_.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
        m_rtbMain->setTextCursor(template_);
        m_rtbMain->setFocus();
    }
}

void NotesWindow::renameNote()
{
    const int k = m_store.currentNote();
    const QString old = m_store.noteNames().value(k);
    const QString name = m_prompter->input(QStringLiteral("Please enter a new name for ") + old,
                                           QStringLiteral("Enter a new name"), old);
    if (name.isEmpty() || name == old || !acceptName(name))
        return;
    QString error;
    if (!m_store.rename(k, name, &error)) {
        m_prompter->reportError(cannotWriteIndex(m_store.indexPath()), error);
        reloadNames();
        return;
    }
    if (QListWidgetItem *item = m_lstMain->item(k))
        item->setText(name);
    m_lblName->setText(name);
}

void NotesWindow::deleteNote()
{
    if (m_store.lastNote() <= 0) {
        m_prompter->message(QStringLiteral("Sorry you cannot delete all messages"), QStringLiteral("Error"),
                            Prompter::OkOnly, Prompter::Critical);
        return;
    }
    if (!settlePendingJournal(QStringLiteral("Delete")))
        return;
    const int k = m_store.currentNote();
    if (m_prompter->message(QStringLiteral("Please confirm you wish to permanently\r\nremove ")
                                + m_store.noteNames().value(k),
                            QStringLiteral("Delete note"), Prompter::OkCancel)
        != Prompter::Ok)
        return;

    // An unreadable note's file is kept aside under a new name, not removed.
    const NoteStore::DeleteResult result = m_store.remove(k, !m_unreadable.isEmpty());
    reportProblems(result.problems);
    if (!result.leftOver.isEmpty())
        m_prompter->message(result.leftOver, QStringLiteral("Delete note"), Prompter::OkOnly);
    if (!result.deleted) {
        reloadNames();
        return;
    }
    // The deleted note's edits go with it: they must never reach the file
    // that now carries its number.
    m_textChanged = false;
    {
        QScopedValueRollback guard(m_selecting, true);
        delete m_lstMain->takeItem(k);
    }
    selectEntry(0);
}

void NotesWindow::reportProblems(const QList<NoteStore::Problem> &problems)
{
    for (const NoteStore::Problem &problem : problems)
        m_prompter->reportError(problem.what, problem.reason);
}

// ---- list, menus and popups ----------------------------------------------------

int NotesWindow::listIndex() const
{
    const QModelIndexList selected = m_lstMain->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.constFirst().row();
}

void NotesWindow::listClicked()
{
    const int row = listIndex();
    if (row < 0)
        return;
    if (!pendingChangesPrompt()) {
        // The edits could not be saved: stay on their note.
        QScopedValueRollback guard(m_selecting, true);
        m_lstMain->setCurrentRow(m_store.currentNote());
        return;
    }
    m_store.setCurrentNote(row);
    LoadUp();
}

void NotesWindow::selectEntry(int row)
{
    {
        QScopedValueRollback guard(m_selecting, true);
        m_lstMain->setCurrentRow(row);
    }
    listClicked();
}

bool NotesWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lstMain && event->type() == QEvent::KeyPress) {
        // Ctrl+Tab and Ctrl+Shift+Tab leave the list, as they leave the editor.
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && (key->modifiers() & Qt::ControlModifier)) {
            focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    if (watched == m_lstMain->viewport()) {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
            || type == QEvent::MouseButtonDblClick) {
            // The menu concerns the entry under the pointer: it is selected
            // first, as by a click, and becomes the current note.
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::RightButton) {
                if (type == QEvent::MouseButtonPress)
                    listRightPress(mouse->position().toPoint());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NotesWindow::listRightPress(const QPoint &pos)
{
    const int row = m_lstMain->indexAt(pos).row();
    if (row < 0)
        return;
    if (row == m_store.currentNote()) {
        // The note shown already (unselected after a reopening): its edits
        // stay, nothing is asked.
        QScopedValueRollback guard(m_selecting, true);
        m_lstMain->setCurrentRow(row);
    } else if (row != listIndex()) {
        m_lstMain->setCurrentRow(row); // the click handling, with its pending-changes question
    }
    // Edits that could not be saved keep their note: no menu for another.
    if (listIndex() == row && m_store.currentNote() == row)
        showPopupMenu(m_mnuList);
}

void NotesWindow::showPopupMenu(QMenu *menu)
{
    menu->popup(QCursor::pos());
}

void NotesWindow::openPopup()
{
    const int row = listIndex();
    if (row < 0)
        return;
    auto *popup = new NotePopup(m_store.notePath(row), m_prompter, this);
    m_popups.removeAll(nullptr);
    m_popups.append(popup);
    popup->show();
}

QList<NotePopup *> NotesWindow::popups() const
{
    QList<NotePopup *> open;
    for (const QPointer<NotePopup> &popup : m_popups)
        if (popup)
            open.append(popup);
    return open;
}

void NotesWindow::setEditorFont(const QString &family)
{
    QFont font = m_rtbMain->baseFont();
    font.setFamily(family);
    font.setPointSizeF(10);
    m_rtbMain->setBaseFont(font);
}

// ---- Pack and Go ---------------------------------------------------------------

namespace {

QString notesCount(int count)
{
    return count == 1 ? QStringLiteral("1 note") : QStringLiteral("%1 notes").arg(count);
}

} // namespace

void NotesWindow::pack()
{
    if (!settlePendingJournal(QStringLiteral("Pack and Go")))
        return;
    const int count = m_store.lastNote() + 1;
    const PackAndGo::Outcome outcome = m_packAndGo.pack(m_store.lastNote());
    if (outcome == PackAndGo::Outcome::Failed && m_loaded)
        reloadNames();
    if (outcome == PackAndGo::Outcome::Packed)
        m_prompter->message(QStringLiteral("%1 packed to %2.").arg(notesCount(count), m_packAndGo.lastFolder()),
                            QStringLiteral("Pack and Go"), Prompter::OkOnly);
}

void NotesWindow::unpack()
{
    if (!settlePendingJournal(QStringLiteral("Unpack")))
        return;
    int lastNote = 0;
    const PackAndGo::Outcome outcome = m_packAndGo.unpack(&lastNote);
    if (outcome == PackAndGo::Outcome::Failed && m_loaded)
        reloadNames();
    if (outcome != PackAndGo::Outcome::Unpacked)
        return;
    // The user chose to replace the notes: edits pending in the editor are
    // dropped rather than written over a restored note.
    m_textChanged = false;
    unloadWindow();
    loadWindow();
    // Shown again at once, with the notes it now holds.
    show();
    raise();
    activateWindow();
    m_prompter->message(
        QStringLiteral("%1 unpacked from %2.").arg(notesCount(lastNote + 1), m_packAndGo.lastFolder()),
        QStringLiteral("Unpack"), Prompter::OkOnly);
}
