/*
 * Maps action names to handlers that find widgets and actions by object name and click or trigger
 * them only when they exist and are enabled. Otherwise the action does nothing, which lets any
 * sequence of actions run. Before triggering an action that asks for a file or a name, a handler
 * queues the answer in the ScriptedPrompter. Modal dialogs are answered from a polling timer that
 * runs inside the dialog's own loop. Per-driver counters rotate the choices (which file to open,
 * which filter to save with, which language), so the same script always makes the same choices.
 * The handler table is built on the first run.
 */
#pragma once

#include "composerwindow.h"
#include "notepopup.h"
#include "noteswindow.h"
#include "richtextbox.h"
#include "scriptedprompter.h"
#include "spellchecker.h"
#include "spellhighlighter.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>

// Drives the real windows as a user does, one named action at a time, with the
// scripted boxes answering. An action that makes no sense in the state the
// windows are in (a note popup closed with none open) does nothing, so any
// sequence of actions can be replayed.
class UserDriver
{
public:
    // The prompter is not owned. Both files written here contain misspelled words, so loading
    // either one gives the highlighter marks to keep. The lifecycle test recognises them by their
    // first words.
    UserDriver(ComposerWindow *composer, ScriptedPrompter *prompter, const QString &folder)
        : m_composer(composer)
        , m_prompter(prompter)
        , m_folder(folder)
    {
        write(QStringLiteral("open.txt"), "Plain text with teh colour and a mispeled word.\r\nSecond line\r\n");
        write(QStringLiteral("open.rtf"), "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}{\\colortbl;\\red255\\green0"
                                          "\\blue0;}\\f0 {\\b Teh} colour {\\cf1 grey} mispeled\\par\\pard"
                                          "{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt}behaviour\\par}");
    }

    // run accepts these names and the monkey draws from this list, so a new handler is only ever
    // chosen at random once it is added here too.
    static QStringList actions()
    {
        return {QStringLiteral("type"),       QStringLiteral("bold"),        QStringLiteral("italic"),
                QStringLiteral("bullet"),     QStringLiteral("title"),       QStringLiteral("convert"),
                QStringLiteral("undo"),       QStringLiteral("open"),        QStringLiteral("save"),
                QStringLiteral("pasteMarkup"), QStringLiteral("format"),     QStringLiteral("language"),
                QStringLiteral("spelling"),   QStringLiteral("notes"),       QStringLiteral("closeNotes"),
                QStringLiteral("editNote"),   QStringLiteral("saveNote"),    QStringLiteral("selectNote"),
                QStringLiteral("addNote"),    QStringLiteral("deleteNote"),  QStringLiteral("renameNote"),
                QStringLiteral("popup"),      QStringLiteral("closePopup"),  QStringLiteral("pack"),
                QStringLiteral("unpack"),     QStringLiteral("preview"),     QStringLiteral("closePreview"),
                QStringLiteral("history"),    QStringLiteral("picker"),      QStringLiteral("clear"),
                QStringLiteral("redo")};
    }

    // Runs one action and lets the event loop run what it queued (timers of
    // zero, deferred deletes). False for an unknown name.
    bool run(const QString &action)
    {
        // Building the handler table on first use needs the composer's editor, which the
        // constructor does not read.
        const auto found = handlers().find(action);
        if (found == handlers().end())
            return false;
        found->second();
        // Settling inside run means the stale-mark check after a step sees the state after queued
        // work and deletions.
        settle();
        return true;
    }

    // Several rounds are run because events handled in one round can post more, and each
    // processEvents call is capped at 5 ms. Deferred deletions are sent explicitly rather than
    // left to processEvents.
    static void settle()
    {
        for (int k = 0; k < 3; ++k) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    // Marks that belong to another document than the one their editor shows:
    // what a highlighter that outlived its document leaves behind.
    static bool hasStaleMarks(const QTextEdit *editor)
    {
        // An editor with no highlighter cannot hold stale marks.
        const SpellHighlighter *highlighter = SpellHighlighter::of(editor);
        if (!highlighter)
            return false;
        // A mark fits the shown text only if it covers one whole word of it.
        const QString shown = editor->document()->toPlainText();
        for (const SpellChecker::Word &mark : highlighter->marks()) {
            // A mark that runs past the end of the shown text, or starts before it, cannot belong
            // to that text.
            if (mark.start < 0 || mark.start + mark.length > shown.size())
                return true;
            // One character on each side is included, so wordsToCheck sees the word's boundaries.
            // For example, a mark at 4 with length 6 gives from 3 and an 8-character window, and a
            // word must be found at 1 in it with length 6. A mark at 0 gives from 0, so its word
            // must start at 0.
            const int from = qMax(0, mark.start - 1);
            const QString around = shown.mid(from, mark.length + 2);
            const QList<SpellChecker::Word> words = SpellChecker::wordsToCheck(around);
            if (!std::any_of(words.cbegin(), words.cend(), [&](const SpellChecker::Word &w) {
                    return from + w.start == mark.start && w.length == mark.length;
                }))
                return true;
        }
        return false;
    }

    // Every editor of the program, for checks after each step.
    QList<QTextEdit *> editors() const
    {
        // The post's editor and the output are always present. The notes editor and popup boxes
        // are added only while a notes window exists.
        QList<QTextEdit *> all{m_composer->editor(), m_composer->output()};
        if (NotesWindow *notes = m_composer->notesWindow()) {
            all << notes->editor();
            for (NotePopup *popup : notes->popups())
                all << popup->findChild<RichTextBox *>(QStringLiteral("rtbmain"));
        }
        return all;
    }

private:
    using Handlers = std::map<QString, std::function<void()>>;

    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(QDir(m_folder).filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }

    template<typename T>
    T *child(QObject *parent, const char *name) const
    {
        // A null parent gives null, so handlers can pass loadedNotes() directly, and trigger and
        // click then do nothing.
        return parent ? parent->findChild<T *>(QLatin1String(name)) : nullptr;
    }

    void trigger(QObject *parent, const char *name) const
    {
        // A disabled action is skipped instead of triggered, as a user could not choose it.
        if (auto *action = child<QAction>(parent, name); action && action->isEnabled())
            action->trigger();
    }

    void click(QObject *parent, const char *name) const
    {
        if (auto *button = child<QAbstractButton>(parent, name); button && button->isEnabled())
            button->click();
    }

    NotesWindow *loadedNotes() const
    {
        NotesWindow *notes = m_composer->notesWindow();
        // Null unless the notes window exists and has loaded, so note actions do nothing before
        // then.
        return notes && notes->isLoaded() ? notes : nullptr;
    }

    // Opens a modal dialog with `open`; `answer` runs on it inside its own loop.
    static void withModal(const std::function<void()> &open, const std::function<void(QWidget *)> &answer)
    {
        // The timer is started before `open` because a modal dialog blocks in its own loop. The
        // timer fires inside that loop, stops itself and answers the dialog, and the answer
        // closing the dialog lets `open` return. If no dialog appears, the timer dies with this
        // function.
        QTimer poll;
        poll.setInterval(1);
        // The timer is the connection's context, so the lambda's references never outlive it.
        QObject::connect(&poll, &QTimer::timeout, &poll, [&poll, &answer] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                poll.stop();
                answer(modal);
            }
        });
        poll.start();
        open();
    }

    const Handlers &handlers()
    {
        // Built once, so the counters captured through this pointer persist across steps.
        if (!m_handlers.empty())
            return m_handlers;
        RichTextBox *editor = m_composer->editor();
        m_handlers = {
            {QStringLiteral("type"),
             [editor] { QTest::keyClicks(editor, QStringLiteral(" teh colour behavior ok")); }},
            {QStringLiteral("bold"), [this] { click(m_composer, "chkBold"); }},
            {QStringLiteral("italic"), [this] { click(m_composer, "chkItalic"); }},
            {QStringLiteral("bullet"), [this] { click(m_composer, "chkBullet"); }},
            {QStringLiteral("title"),
             [this] {
                 if (auto *title = child<QWidget>(m_composer, "chkTo"))
                     QTest::mouseClick(title, Qt::LeftButton);
             }},
            {QStringLiteral("convert"), [this] { click(m_composer, "cmdConvert"); }},
            {QStringLiteral("undo"), [this] { trigger(m_composer, "mnuUndo"); }},
            {QStringLiteral("clear"), [this] { trigger(m_composer, "mnuClear"); }},
            {QStringLiteral("redo"), [this] { trigger(m_composer, "mnuRedo"); }},
            {QStringLiteral("open"),
             [this] {
                 // The first open loads open.txt, the second open.rtf, and so on in turn.
                 const QString name = (m_opens++ % 2) ? QStringLiteral("open.rtf") : QStringLiteral("open.txt");
                 // The answer must be queued before the menu action asks for a file.
                 m_prompter->files.enqueue({QDir(m_folder).filePath(name), 1});
                 trigger(m_composer, "mnuOpen");
             }},
            {QStringLiteral("save"),
             [this] {
                 // Rich Text (2) and plain text (1) in turn, each to its own file.
                 const int filter = 1 + m_saves++ % 2;
                 // The first save writes saved.txt with filter 1, the second saved.rtf with filter
                 // 2.
                 m_prompter->files.enqueue(
                     {QDir(m_folder).filePath(filter == 2 ? QStringLiteral("saved.rtf") : QStringLiteral("saved.txt")),
                      filter});
                 trigger(m_composer, "mnuSave");
             }},
            {QStringLiteral("pasteMarkup"),
             [this] {
                 // The clipboard text uses CRLF line ends and the markup that Paste Markup is
                 // given.
                 QApplication::clipboard()->setText(QStringLiteral("<B>Teh</B> <I>colour</I>\r\n[*]mispeled"));
                 trigger(m_composer, "mnuPasteMarkup");
             }},
            {QStringLiteral("format"),
             [this] {
                 const QList<QAction *> formats = child<QMenu>(m_composer, "mnuOutputFormat")->actions();
                 // Walks the format menu in order, so with three entries the choices are 0, 1, 2,
                 // 0.
                 if (!formats.isEmpty())
                     formats.at(m_formats++ % formats.size())->trigger();
             }},
            {QStringLiteral("language"),
             [this] {
                 // Starts with en_GB, because init and initTestCase set en_US, so the first switch
                 // changes language.
                 const char *name = (m_languages++ % 2) ? "mnuLanguage_en_US" : "mnuLanguage_en_GB";
                 trigger(m_composer, name);
             }},
            {QStringLiteral("spelling"), [this] { trigger(m_composer, "mnuCheckSpelling"); }},
            {QStringLiteral("notes"), [this] { click(m_composer, "cmdNotes"); }},
            {QStringLiteral("closeNotes"),
             [this] {
                 // Closes the window even if it has not loaded.
                 if (NotesWindow *notes = m_composer->notesWindow())
                     notes->close();
             }},
            {QStringLiteral("editNote"),
             [this] {
                 if (NotesWindow *notes = loadedNotes())
                     QTest::keyClicks(notes->editor(), QStringLiteral(" teh note"));
             }},
            {QStringLiteral("saveNote"), [this] { click(loadedNotes(), "cmdSave"); }},
            {QStringLiteral("selectNote"),
             [this] {
                 if (NotesWindow *notes = loadedNotes()) {
                     auto *list = child<QListWidget>(notes, "lstMain");
                     // Cycles through the rows, wrapping around as the list grows or shrinks.
                     if (list->count() > 0)
                         list->setCurrentRow(m_selects++ % list->count());
                 }
             }},
            {QStringLiteral("addNote"),
             [this] {
                 if (loadedNotes()) {
                     // m_names is shared with rename, so each name given is distinct, such as
                     // "Note 1" and then "Renamed 2".
                     m_prompter->inputs.enqueue(QStringLiteral("Note %1").arg(++m_names));
                     click(loadedNotes(), "cmdAdd");
                     // Clearing the queue drops the name if no box asked for it, so it cannot
                     // answer a later prompt.
                     m_prompter->inputs.clear();
                 }
             }},
            {QStringLiteral("deleteNote"), [this] { trigger(loadedNotes(), "mnuDelete"); }},
            {QStringLiteral("renameNote"),
             [this] {
                 if (loadedNotes()) {
                     m_prompter->inputs.enqueue(QStringLiteral("Renamed %1").arg(++m_names));
                     trigger(loadedNotes(), "mnuRename");
                     m_prompter->inputs.clear();
                 }
             }},
            {QStringLiteral("popup"), [this] { trigger(loadedNotes(), "mnuNew"); }},
            {QStringLiteral("closePopup"),
             [this] {
                 // Closes the first popup in the window's list, if there is one.
                 if (NotesWindow *notes = m_composer->notesWindow(); notes && !notes->popups().isEmpty())
                     notes->popups().constFirst()->close();
             }},
            {QStringLiteral("pack"), [this] { trigger(loadedNotes(), "mnuPack"); }},
            {QStringLiteral("unpack"), [this] { trigger(loadedNotes(), "mnuUnpack"); }},
            {QStringLiteral("preview"), [this] { trigger(m_composer, "mnuPreview"); }},
            {QStringLiteral("closePreview"),
             [this] {
                 if (auto *preview = child<QWidget>(m_composer, "frmPreview"))
                     preview->close();
             }},
            {QStringLiteral("history"),
             [this] {
                 // Every other time the newest post is restored.
                 const bool restore = m_histories++ % 2;
                 // The first call closes the dialog, the second restores the newest post if the
                 // list has any entries, and so on in turn.
                 withModal([this] { trigger(m_composer, "mnuHistory"); }, [restore](QWidget *dialog) {
                     auto *list = dialog->findChild<QListWidget *>(QStringLiteral("lstHistory"));
                     if (restore && list && list->count() > 0)
                         static_cast<QDialog *>(dialog)->accept();
                     else
                         dialog->close();
                 });
             }},
            {QStringLiteral("picker"),
             [this] {
                 // A name added and inserted, or the picker closed.
                 const bool insert = m_pickers++ % 2;
                 // Opened with a right click on the same widget that "title" left-clicks.
                 const auto open = [this] {
                     if (auto *title = child<QWidget>(m_composer, "chkTo"))
                         QTest::mouseClick(title, Qt::RightButton);
                 };
                 withModal(open, [insert](QWidget *dialog) {
                     // The first call only closes the picker. On the second, a name is typed and
                     // entered, then OK is clicked.
                     if (insert) {
                         auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("txtName"));
                         name->setText(QStringLiteral("Teh Knight"));
                         QTest::keyClick(name, Qt::Key_Return);
                         dialog->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
                     }
                     // The picker is closed here if entering the name and clicking OK did not
                     // already close it.
                     if (dialog->isVisible())
                         dialog->close();
                 });
             }},
        };
        return m_handlers;
    }

    // QPointer, so it reads null once the window has been deleted.
    QPointer<ComposerWindow> m_composer;
    ScriptedPrompter *m_prompter;
    QString m_folder;
    Handlers m_handlers;
    // These counters hold the state behind each alternating choice, and they start at zero for
    // each driver, so a replayed script repeats its choices.
    int m_opens = 0;
    int m_saves = 0;
    int m_formats = 0;
    int m_languages = 0;
    int m_selects = 0;
    int m_names = 0;
    int m_histories = 0;
    int m_pickers = 0;
};
