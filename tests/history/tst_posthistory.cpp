/*
 * Tests the post history and the windows that use it. PostHistory keeps each recorded document as
 * a file in a folder, newest first, and trims the list to its capacity. A RichTextBox takes a
 * stored post back as one undo step, and HistoryDialog lists the entries for choosing one.
 * ComposerWindow is driven by keystrokes and menu actions against a temporary QUORVANE_HOME, so it
 * and a default-constructed PostHistory share one folder. Failed writes come from a plain file
 * sitting where the folder belongs or from a filled FullDisk tmpfs, and are checked through the
 * messages ScriptedPrompter collects.
 */
#include "composerwindow.h"
#include "docbuilder.h"
#include "fulldisk.h"
#include "historydialog.h"
#include "markupconverter.h"
#include "posthistory.h"
#include "previewwindow.h"
#include "richtextbox.h"
#include "scriptedprompter.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

class TestPostHistory : public QObject
{
    Q_OBJECT

private slots:
    void record_data();
    void record();
    void trimsOnlyItsOwnFiles();
    void failedWriteIsQuiet();
    void restoreIsOneUndoStep();
    void dialogListsNewestFirst();
    void previewRendersAndCounts();
    void composerKeepsPostsAndPreviewFollows();
    void failedWriteInConvertIsTold_data();
    void failedWriteInConvertIsTold();
};

// Each row gives the posts in the order they are recorded, the number of files expected, and the
// first line of the newest entry.
void TestPostHistory::record_data()
{
    QTest::addColumn<QStringList>("posts");
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("newestFirstLine");
    QTest::newRow("new post") << QStringList{u"a"_s} << 1 << u"a"_s;
    QTest::newRow("identical consecutive stored once") << QStringList{u"a"_s, u"a"_s} << 1 << u"a"_s;
    QTest::newRow("different posts") << QStringList{u"a"_s, u"b"_s} << 2 << u"b"_s;
    QTest::newRow("identical but not consecutive") << QStringList{u"a"_s, u"b"_s, u"a"_s} << 3 << u"a"_s;
    // Both posts read "a" as text, yet two files are expected, so a difference in formatting alone
    // makes a new entry.
    QTest::newRow("formatting alone differs") << QStringList{u"a"_s, u"[b]a"_s} << 2 << u"a"_s;
    // With 51 posts and 50 files expected, "post 0" is dropped, and the oldest remaining entry is
    // "post 1", as checked at the end of record().
    QStringList many;
    for (int i = 0; i < 51; ++i)
        many << u"post %1"_s.arg(i);
    QTest::newRow("51st drops the oldest") << many << 50 << u"post 50"_s;
}

void TestPostHistory::record()
{
    QFETCH(QStringList, posts);
    QTemporaryDir dir;
    PostHistory history(dir.filePath(u"history"_s));
    // All in the same millisecond: names must still be distinct and ordered.
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString &post : posts) {
        QTextDocument doc;
        DocBuilder::build(&doc, post);
        QVERIFY(history.record(doc, now));
    }
    const QList<PostHistory::Entry> entries = history.entries();
    QTEST(int(entries.size()), "files");
    QTEST(PostHistory::firstLine(entries.constFirst().path), "newestFirstLine");
    // Entries recorded with one shared timestamp must still come back strictly newest first.
    for (qsizetype i = 1; i < entries.size(); ++i)
        QVERIFY(entries.at(i - 1).time > entries.at(i).time);
    if (posts.size() == 51)
        QCOMPARE(PostHistory::firstLine(entries.constLast().path), u"post 1"_s);
}

// A file in the folder that is named like a post but is not one must survive trimming.
void TestPostHistory::trimsOnlyItsOwnFiles()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"history"_s);
    QVERIFY(QDir().mkpath(folder));
    QFile other(folder + u"/post-notes.rtf"_s);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    PostHistory history(folder);
    // Capacity + 3 records force three trims past the limit.
    for (int i = 0; i < PostHistory::Capacity + 3; ++i) {
        QTextDocument doc;
        doc.setPlainText(QString::number(i));
        QVERIFY(history.record(doc));
    }
    QCOMPARE(history.entries().size(), PostHistory::Capacity);
    QVERIFY(QFile::exists(other.fileName()));
}

void TestPostHistory::failedWriteIsQuiet()
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(u"history"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    // The folder cannot be created over the file, so record() returns false and no entry appears.
    PostHistory history(blocker.fileName());
    QTextDocument doc;
    doc.setPlainText(u"x"_s);
    QVERIFY(!history.record(doc));
    QVERIFY(history.entries().isEmpty());
}

void TestPostHistory::restoreIsOneUndoStep()
{
    QTextDocument stored;
    // The stored post has title colour, bold, italic and a bulleted list, so the comparison below
    // covers block formats as well as character formats.
    DocBuilder::build(&stored, u"[b][t]Name\n[b][t]said [i]so\n[*]one\n[*]two"_s);
    RichTextBox box;
    box.setText(u"current post"_s);
    box.replaceContent(stored);
    // Converted markup is compared rather than plain text, so lost formatting would fail the test.
    QCOMPARE(MarkupConverter::convert(*box.document(), DocBuilder::TitleColour),
             MarkupConverter::convert(stored, DocBuilder::TitleColour));
    // A single undo is enough to bring the earlier text back.
    box.undo();
    QCOMPARE(box.text(), u"current post"_s);
}

void TestPostHistory::dialogListsNewestFirst()
{
    QTemporaryDir dir;
    PostHistory history(dir.filePath(u"history"_s));
    // Fixed times one minute apart make the expected order independent of the clock.
    const QDateTime t0(QDate(2026, 12, 1), QTime(9, 30));
    for (int i = 0; i < 3; ++i) {
        QTextDocument doc;
        doc.setPlainText(u"first line %1\nsecond"_s.arg(i));
        QVERIFY(history.record(doc, t0.addSecs(i * 60)));
    }
    HistoryDialog dialog(history);
    QCOMPARE(dialog.list()->count(), 3);
    // Row 0 shows the last one recorded, and its text ends with that post's first line.
    QVERIFY(dialog.list()->item(0)->text().endsWith(u"first line 2"_s));
    QCOMPARE(dialog.list()->currentRow(), 0);
    QVERIFY(dialog.restoreButton()->isEnabled());
    dialog.list()->setCurrentRow(2);
    QVERIFY(dialog.restoreButton()->isEnabled());
    // chosenPath follows the current row, and row 2 is the oldest of the three.
    QCOMPARE(dialog.chosenPath(), history.entries().at(2).path);
}

void TestPostHistory::previewRendersAndCounts()
{
    PreviewWindow preview;
    // The markup mixes CRLF line ends, a list, a colour and a link, so the rendering checks below
    // each have something to find.
    const QString markup = u"<B>bold</B> <FONT color=\"#0033FF\">blue</FONT><br>\r\n"
                           "<UL>\r\n<LI>item</LI>\r\n</UL>\r\n<a href=\"http://x\">link</a>"_s;
    preview.setMarkup(markup);
    // The title counts every character of the markup as given, tags and CRLF included.
    QCOMPARE(preview.windowTitle(), u"Preview - %1 characters"_s.arg(markup.size()));
    QTextDocument *doc = preview.browser()->document();
    QVERIFY(doc->toPlainText().contains(u"item"_s));
    QTextCursor c = doc->find(u"bold"_s);
    QVERIFY(c.charFormat().fontWeight() >= QFont::Bold);
    c = doc->find(u"blue"_s);
    QCOMPARE(c.charFormat().foreground().color(), QColor(0x00, 0x33, 0xFF));
    c = doc->find(u"item"_s);
    QVERIFY(c.block().textList());
    // Clicking a link in the preview must not open it.
    QVERIFY(!preview.browser()->openLinks());
}

void TestPostHistory::composerKeepsPostsAndPreviewFollows()
{
    QTemporaryDir home;
    // Set before the window and the PostHistory are built, so both resolve their folder under the
    // temporary home.
    qputenv("QUORVANE_HOME", home.path().toLocal8Bit());
    ScriptedPrompter prompter;
    ComposerWindow window(&prompter);
    window.load();
    RichTextBox *editor = window.editor();
    PostHistory history;
    QCOMPARE(history.folder(), home.filePath(u"history"_s));

    QTest::keyClicks(editor, u"first "_s);
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(editor, u"bold"_s);
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    // Two converts of the same content leave one entry, matching "identical consecutive stored
    // once".
    QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier);
    QTRY_COMPARE(history.entries().size(), 1);

    // The preview opens on the output pane's markup and follows the next convert.
    QTest::keyClick(editor, Qt::Key_P, Qt::ControlModifier);
    auto *preview = window.findChild<PreviewWindow *>();
    QVERIFY(preview && preview->isVisible());
    QCOMPARE(preview->windowTitle(), u"Preview - %1 characters"_s.arg(window.output()->text().size()));
    // The extra text changes the post, so the next convert adds a second entry and refreshes the
    // open preview.
    QTest::keyClicks(editor, u" more"_s);
    QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier);
    QTRY_COMPARE(history.entries().size(), 2);
    QCOMPARE(preview->windowTitle(), u"Preview - %1 characters"_s.arg(window.output()->text().size()));
    QVERIFY(preview->browser()->toPlainText().endsWith(u"more"_s));
    const QList<QAction *> lower = window.findChild<QMenu *>(u"mnuLower"_s)->actions();
    // Preview, then the Format submenu, then Length limit last.
    QCOMPARE(lower.at(lower.size() - 3)->objectName(), u"mnuPreview"_s);
    QCOMPARE(lower.at(lower.size() - 2)->objectName(), u"mnuOutputFormat"_s);
    QCOMPARE(lower.constLast()->objectName(), u"mnuLengthLimit"_s);

    // A stray Ctrl+N, then the older post comes back formatted, as one undo step.
    const QString olderMarkup = u"first <B>bold</B>"_s;
    // Ctrl+N empties the editor, which gives the restore below a known state for undo to return
    // to.
    QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(editor->text(), QString());
    // Triggering the history action shows a modal dialog and does not return until it closes. This
    // zero timer runs inside that modal loop, picks row 1, the older post, and clicks Restore.
    QTimer::singleShot(0, this, [] {
        auto *dialog = qobject_cast<HistoryDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->list()->count(), 2);
        dialog->list()->setCurrentRow(1);
        dialog->restoreButton()->click();
    });
    window.findChild<QAction *>(u"mnuHistory"_s)->trigger();
    QCOMPARE(editor->text(), u"first bold"_s);
    // The restored post keeps its bold, not just its text.
    QCOMPARE(MarkupConverter::convert(*editor->document(), DocBuilder::TitleColour), olderMarkup);
    // One undo returns to the empty editor that Ctrl+N left.
    editor->undo();
    QCOMPARE(editor->text(), QString());
    // Unset so tests that run later use the default home again.
    qunsetenv("QUORVANE_HOME");
}

void TestPostHistory::failedWriteInConvertIsTold_data()
{
    // fullDisk selects a filled tmpfs; otherwise a plain file blocks the history folder. clear
    // sets the mnuClear2 action.
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<bool>("clear");
    QTest::newRow("a file where the folder goes") << false << false;
    QTest::newRow("a file where the folder goes, Clear on") << false << true;
    QTest::newRow("a full disk") << true << false;
    QTest::newRow("a full disk, Clear on") << true << true;
}

// The post is on the clipboard and, unless the history holds it, in the
// editor too: a failed write is told once, with the path and the reason.
void TestPostHistory::failedWriteInConvertIsTold()
{
    QFETCH(bool, fullDisk);
    QFETCH(bool, clear);
    QTemporaryDir temporary;
    // Held in a pointer so a tmpfs is mounted only for full-disk rows. It is unmounted when the
    // function returns, after the window's scope has already ended.
    std::unique_ptr<FullDisk> disk;
    QString home = temporary.path();
    if (fullDisk) {
        disk = std::make_unique<FullDisk>();
        if (!disk->isMounted())
            QSKIP(qPrintable(disk->skipReason()));
        home = disk->path();
    }
    qputenv("QUORVANE_HOME", home.toLocal8Bit());
    const QString folder = QDir(home).filePath(u"history"_s);
    {
        ScriptedPrompter prompter;
        ComposerWindow window(&prompter);
        window.load();
        window.findChild<QAction *>(u"mnuClear2"_s)->setChecked(clear);
        RichTextBox *editor = window.editor();
        QTest::keyClicks(editor, u"a post worth keeping"_s);
        if (fullDisk) {
            // Filled after typing and before converting, so only the history write meets the full
            // disk.
            QVERIFY(disk->fill());
        } else {
            // Opening it for writing creates the file at the folder's path, where the history
            // would create its folder.
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        // A draft on the same full disk fails too, with its own message.
        auto toldOfHistory = [&prompter, &folder] {
            // The path is matched in native separators, the form expected in the shown message
            // text.
            QList<ScriptedPrompter::Shown> told;
            for (const ScriptedPrompter::Shown &shown : std::as_const(prompter.shown))
                if (shown.kind == u"error"_s && shown.text.contains(QDir::toNativeSeparators(folder)))
                    told << shown;
            return told;
        };
        QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier);
        // The clipboard gets the post even though the history write failed.
        QCOMPARE(QApplication::clipboard()->text(), u"a post worth keeping"_s);
        QTRY_COMPARE(toldOfHistory().size(), 1);
        QVERIFY(!toldOfHistory().constFirst().detail.isEmpty());
        // The editor keeps the post in every row, Clear on or off, because the history failed to
        // store it.
        QCOMPARE(editor->text(), u"a post worth keeping"_s);
        // Told once: nothing more comes later.
        QTest::qWait(50);
        QCOMPARE(toldOfHistory().size(), 1);
        // Deletes the filler while the window still exists; the tmpfs itself is unmounted later by
        // the FullDisk destructor.
        if (fullDisk)
            disk->empty();
    }
    qunsetenv("QUORVANE_HOME");
}

// Creates the application object and runs every private slot, including each data row, in order.
QTEST_MAIN(TestPostHistory)
#include "tst_posthistory.moc"
