// The post's file, through the real window: Save to the file the post came
// from or went to, Save as, the title, Undo over an Open, failed saves.
#include "composerwindow.h"
#include "fulldisk.h"
#include "historydialog.h"
#include "postfile.h"
#include "richtextbox.h"
#include "scriptedprompter.h"
#include "textformat.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Returns the file's bytes, or the marker "<missing>" when it cannot be opened, so a comparison
// fails visibly rather than matching an empty result.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// True only when the file opened, truncated, and every byte was written.
bool writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Expected title for a post with a file: the name, a * when changed, then the program name, e.g.
// "post.rtf* - Quorvane text changer".
QString title(const QString &name, bool modified)
{
    return name + (modified ? u"*"_s : QString()) + u" - Quorvane text changer"_s;
}

} // namespace

// Each row drives a fresh window through keys and scripted prompts inside its own temporary home,
// then checks the files on disk, the title and the prompts shown.
class tst_PostFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveWritesTheKnownFile_data();
    void saveWritesTheKnownFile();
    void plainTextFileAsksBeforeDroppingFormatting_data();
    void plainTextFileAsksBeforeDroppingFormatting();
    void titleNamesTheFileAndMarksChanges();
    void undoOverOpenAndRestoreGivesBackPostAndFile();
    void failedSaveKeepsNameMarkAndFile_data();
    void failedSaveKeepsNameMarkAndFile();
    void formattingIsTold_data();
    void formattingIsTold();

private:
    ComposerWindow *start();
    RichTextBox *editor() const { return m_window->editor(); }
    // Sends Ctrl plus the key to the editor, with any extra modifier such as Shift for Save as.
    void ctrl(Qt::Key key, Qt::KeyboardModifiers more = {})
    {
        QTest::keyClick(editor(), key, Qt::ControlModifier | more);
    }
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Recreated per row by init, so files from one row never meet the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Tests queue file choices and answers on it and count what it was asked.
    ScriptedPrompter m_prompter;
    std::unique_ptr<ComposerWindow> m_window;
};

void tst_PostFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Set before the window is built, so its settings go to the temporary folder.
    qputenv("QUORVANE_HOME", m_dir->path().toLocal8Bit());
    // Drops queued answers and recorded prompts from the previous row.
    m_prompter = ScriptedPrompter();
}

void tst_PostFile::cleanup()
{
    // The window is destroyed before the folder it may write into.
    m_window.reset();
    m_dir.reset();
}

ComposerWindow *tst_PostFile::start()
{
    m_window = std::make_unique<ComposerWindow>(&m_prompter);
    m_window->load();
    return m_window.get();
}

void tst_PostFile::saveWritesTheKnownFile_data()
{
    QTest::addColumn<QString>("how"); // how the post got its file
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("rtf"); // what Save writes to it afterwards

    // "open" writes the file and opens it; "save" types the post and lets the first Save ask,
    // since the post has no file yet.
    QTest::newRow("opened RTF") << "open" << "post.rtf" << true;
    QTest::newRow("opened text") << "open" << "post.txt" << false;
    QTest::newRow("saved as RTF") << "save" << "post.rtf" << true;
    QTest::newRow("saved as text") << "save" << "post.txt" << false;
}

void tst_PostFile::saveWritesTheKnownFile()
{
    QFETCH(QString, how);
    QFETCH(QString, name);
    QFETCH(bool, rtf);
    start();
    const QString file = path(name);
    if (how == "open"_L1) {
        // An RTF file gets a minimal RTF document so "first" comes back through the RTF reader.
        QVERIFY(writeAll(file, rtf ? "{\\rtf1\\ansi first}" : "first"));
        // Queues the path and filter number that the next file prompt hands back.
        m_prompter.files.enqueue({file, 1});
        ctrl(Qt::Key_O);
    } else {
        QTest::keyClicks(editor(), u"first"_s);
        // The typed post is plain, so Text is filter 1 and Rich Text filter 2.
        m_prompter.files.enqueue({file, rtf ? 2 : 1});
        ctrl(Qt::Key_S);
    }
    QCOMPARE(m_window->file().path, file);
    // The prompts so far are the baseline; the Saves below must not raise it.
    const int dialogs = m_prompter.count(u"file"_s);

    // Ctrl+S, the button and the menu item write the same file without asking.
    editor()->select(editor()->textLength(), 0);
    QTest::keyClicks(editor(), u" second"_s);
    ctrl(Qt::Key_S);
    QCOMPARE(m_prompter.count(u"file"_s), dialogs);
    // The file keeps its kind: RTF starts with {\rtf1 and a text file does not.
    QVERIFY(readAll(file).startsWith("{\\rtf1") == rtf);
    QVERIFY2(readAll(file).contains("first second"), readAll(file).constData());
    QTest::keyClicks(editor(), u" third"_s);
    // The cmdSave button is a further route that must also write silently.
    QTest::mouseClick(m_window->findChild<QWidget *>(u"cmdSave"_s), Qt::LeftButton);
    QVERIFY(readAll(file).contains("first second third"));
    QCOMPARE(m_prompter.count(u"file"_s), dialogs);
    QCOMPARE(m_prompter.count(u"error"_s), 0);

    // Save as asks, by Ctrl+Shift+S and by its item, and the post follows the new file.
    const QString other = path(u"other.rtf"_s);
    // Filter 2 picks Rich Text for this plain post.
    m_prompter.files.enqueue({other, 2});
    ctrl(Qt::Key_S, Qt::ShiftModifier);
    QCOMPARE(m_prompter.count(u"file"_s), dialogs + 1);
    QCOMPARE(m_prompter.shown.constLast().caption, u"Select file to save"_s);
    QCOMPARE(m_window->file().path, other);
    QVERIFY(readAll(other).startsWith("{\\rtf1"));
    // Nothing is queued for this prompt; the count still rises by one while the post's file stays
    // other.
    m_window->findChild<QAction *>(u"mnuSaveAs"_s)->trigger(); // cancelled
    QCOMPARE(m_prompter.count(u"file"_s), dialogs + 2);
    QCOMPARE(m_window->file().path, other);
    // Focus is back in the editor after the prompt.
    QCOMPARE(m_window->focusWidget(), editor());
}

void tst_PostFile::plainTextFileAsksBeforeDroppingFormatting_data()
{
    QTest::addColumn<QString>("how"); // how the post got its text file
    QTest::addColumn<int>("answer");  // 0: no question expected

    QTest::newRow("opened, Yes writes plain text and is not asked again") << "open" << int(Prompter::Yes);
    QTest::newRow("opened, No chooses another file") << "open" << int(Prompter::No);
    QTest::newRow("saved as Text while plain, then formatted") << "plain" << int(Prompter::Yes);
    // A post formatted before it was saved as Text was written as text by choice, so Save must not
    // ask.
    QTest::newRow("formatted and saved as Text by choice") << "formatted" << 0;
}

void tst_PostFile::plainTextFileAsksBeforeDroppingFormatting()
{
    QFETCH(QString, how);
    QFETCH(int, answer);
    start();
    const QString file = path(u"post.txt"_s);
    if (how == "open"_L1) {
        QVERIFY(writeAll(file, "plain"));
        // openFile opens directly, without a file prompt.
        QVERIFY(m_window->openFile(file));
        editor()->select(editor()->textLength(), 0);
    } else {
        QTest::keyClicks(editor(), u"plain"_s);
        if (how == "formatted"_L1) {
            ctrl(Qt::Key_B);
            QTest::keyClicks(editor(), u" bold"_s);
        }
        // Text is the first filter of a plain post, the second of a formatted one.
        m_prompter.files.enqueue({file, how == "plain"_L1 ? 1 : 2});
        ctrl(Qt::Key_S);
        // Saved as Text, the formatted row holds only the words "plain bold".
        QCOMPARE(readAll(file), how == "plain"_L1 ? QByteArray("plain") : QByteArray("plain bold"));
    }
    // Formatting added after the text file became the post's file is what raises the question.
    if (how != "formatted"_L1) {
        ctrl(Qt::Key_B);
        QTest::keyClicks(editor(), u" bold"_s);
    }
    const int dialogs = m_prompter.count(u"file"_s);

    // The answer goes to the question about dropping formatting; the rtf path is queued for the
    // file prompt that only No leads to.
    if (answer)
        m_prompter.answers.enqueue(answer);
    const QString rtf = path(u"post.rtf"_s);
    m_prompter.files.enqueue({rtf, 1});
    ctrl(Qt::Key_S);
    // At most one message: a Yes is kept, so the second Save below does not ask again.
    QCOMPARE(m_prompter.count(u"message"_s), answer ? 1 : 0);
    if (answer)
        QVERIFY(m_prompter.texts(u"message"_s).constFirst().contains(file));
    if (answer != Prompter::No) {
        // Yes writes the words without formatting into the same file, with no file prompt.
        QCOMPARE(readAll(file), QByteArray("plain bold"));
        QCOMPARE(m_prompter.count(u"file"_s), dialogs);
        QTest::keyClicks(editor(), u"er"_s);
        ctrl(Qt::Key_S);
        QCOMPARE(m_prompter.count(u"message"_s), answer ? 1 : 0);
        // "plain bold" plus the typed "er".
        QCOMPARE(readAll(file), QByteArray("plain bolder"));
    } else {
        // The text file is left alone; Rich Text is offered first and chosen.
        QCOMPARE(readAll(file), QByteArray("plain"));
        // No brings up Save as; with formatting in the post Rich Text is offered first, so the
        // queued filter 1 writes RTF.
        QCOMPARE(m_prompter.count(u"file"_s), dialogs + 1);
        QCOMPARE(m_prompter.shown.constLast().text, u"Rich Text|*.rtf|Text|*.txt"_s);
        QVERIFY(readAll(rtf).startsWith("{\\rtf1"));
        // The post now belongs to the new RTF file.
        QCOMPARE(m_window->file().path, rtf);
    }
}

void tst_PostFile::titleNamesTheFileAndMarksChanges()
{
    start();
    QCOMPARE(m_window->windowTitle(), u"Quorvane text changer"_s);
    // A post without a file has nothing to name, changed or not.
    QTest::keyClicks(editor(), u"post"_s);
    QCOMPARE(m_window->windowTitle(), u"Quorvane text changer"_s);

    const QString file = path(u"post.rtf"_s);
    // Filter 2 is Rich Text for this plain post.
    m_prompter.files.enqueue({file, 2});
    ctrl(Qt::Key_S);
    QCOMPARE(m_window->windowTitle(), title(u"post.rtf"_s, false));
    QTest::keyClicks(editor(), u"!"_s);
    QCOMPARE(m_window->windowTitle(), title(u"post.rtf"_s, true));
    // A change of formatting alone is a change too; undone, the post is as saved.
    editor()->select(0, 4);
    ctrl(Qt::Key_B);
    QCOMPARE(m_window->windowTitle(), title(u"post.rtf"_s, true));
    // The first Undo removes the bold and the second the "!", leaving the text as saved, so the
    // mark goes.
    ctrl(Qt::Key_Z);
    ctrl(Qt::Key_Z);
    QCOMPARE(editor()->text(), u"post"_s);
    QCOMPARE(m_window->windowTitle(), title(u"post.rtf"_s, false));
    // Redo brings back the "!", so the post differs from the file again.
    ctrl(Qt::Key_Y);
    QCOMPARE(m_window->windowTitle(), title(u"post.rtf"_s, true));
    ctrl(Qt::Key_S);
    QCOMPARE(m_window->windowTitle(), title(u"post.rtf"_s, false));

    // Open names the opened file, unchanged; Clear drops the name.
    const QString other = path(u"other.txt"_s);
    QVERIFY(writeAll(other, "other"));
    QVERIFY(m_window->openFile(other));
    QCOMPARE(m_window->windowTitle(), title(u"other.txt"_s, false));
    // Ctrl+N clears the post together with its file.
    ctrl(Qt::Key_N);
    QCOMPARE(m_window->windowTitle(), u"Quorvane text changer"_s);
    QCOMPARE(m_window->file().path, QString());
    m_prompter.files.enqueue({}); // cancelled
    // With no file Save asks; 2 counts the first Save plus this one, since openFile asked nothing.
    ctrl(Qt::Key_S);
    QCOMPARE(m_prompter.count(u"file"_s), 2);
}

// Open and History's Restore replace a changed post as one undo step: Undo
// gives back the post and the file it belongs to, so that Save never writes
// it over the file that was opened.
void tst_PostFile::undoOverOpenAndRestoreGivesBackPostAndFile()
{
    start();
    const QString mine = path(u"mine.rtf"_s);
    const QString theirs = path(u"theirs.rtf"_s);
    QVERIFY(writeAll(theirs, "{\\rtf1\\ansi theirs}"));
    QTest::keyClicks(editor(), u"mine"_s);
    m_prompter.files.enqueue({mine, 2});
    ctrl(Qt::Key_S);
    // The post is changed and unsaved when the other file is opened over it.
    QTest::keyClicks(editor(), u" changed"_s);

    QVERIFY(m_window->openFile(theirs));
    QCOMPARE(editor()->text(), u"theirs"_s);
    QCOMPARE(m_window->windowTitle(), title(u"theirs.rtf"_s, false));
    // One Undo takes back the whole Open: text, file and changed mark return together.
    ctrl(Qt::Key_Z);
    QCOMPARE(editor()->text(), u"mine changed"_s);
    QCOMPARE(m_window->file().path, mine);
    QCOMPARE(m_window->windowTitle(), title(u"mine.rtf"_s, true));
    // Save writes mine.rtf and leaves theirs.rtf as it was.
    ctrl(Qt::Key_S);
    QCOMPARE(readAll(theirs), QByteArray("{\\rtf1\\ansi theirs}"));
    QVERIFY(readAll(mine).contains("mine changed"));
    // Redo applies the Open again, file included.
    ctrl(Qt::Key_Y);
    QCOMPARE(editor()->text(), u"theirs"_s);
    QCOMPARE(m_window->file().path, theirs);

    // A post from the history is not the file's: Save asks, until Undo brings
    // the file's post back.
    ctrl(Qt::Key_Z);
    ctrl(Qt::Key_K); // kept in the history
    ctrl(Qt::Key_N);
    QTest::keyClicks(editor(), u"new"_s);
    // Ctrl+N left no file, so Save asks; the answer reuses mine.rtf.
    m_prompter.files.enqueue({mine, 2});
    ctrl(Qt::Key_S);
    QTest::keyClicks(editor(), u" words"_s);
    // The History dialog is modal; a zero-delay timer queued before the call fires inside its
    // event loop to pick a row and restore.
    QTimer::singleShot(0, this, [] {
        auto *dialog = qobject_cast<HistoryDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // Row 0 is expected to hold the post kept by Ctrl+K, "mine changed".
        dialog->list()->setCurrentRow(0);
        dialog->restoreButton()->click();
    });
    m_window->mnuHistoryClick();
    QCOMPARE(editor()->text(), u"mine changed"_s);
    // A restored post has no file, so the title drops the name.
    QCOMPARE(m_window->file().path, QString());
    QCOMPARE(m_window->windowTitle(), u"Quorvane text changer"_s);
    // Undoing the restore gives back "new words" with mine.rtf and its mark.
    ctrl(Qt::Key_Z);
    QCOMPARE(editor()->text(), u"new words"_s);
    QCOMPARE(m_window->file().path, mine);
    QCOMPARE(m_window->windowTitle(), title(u"mine.rtf"_s, true));
}

void tst_PostFile::failedSaveKeepsNameMarkAndFile_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("Save onto a full disk") << "full";
    QTest::newRow("Save where a folder took the file's place") << "folder";
    QTest::newRow("Save as into a missing folder") << "missing";
}

void tst_PostFile::failedSaveKeepsNameMarkAndFile()
{
    QFETCH(QString, how);
    // Where FullDisk reports no mount, the full-disk row is skipped with its reason.
    FullDisk disk;
    if (how == "full"_L1 && !disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    start();
    const QString file = how == "full"_L1 ? disk.filePath(u"post.rtf"_s) : path(u"post.rtf"_s);
    QTest::keyClicks(editor(), u"saved"_s);
    m_prompter.files.enqueue({file, 2});
    ctrl(Qt::Key_S);
    QCOMPARE(m_prompter.count(u"error"_s), 0);
    // The bytes of the good save, which the failing Save must leave untouched.
    const QByteArray saved = readAll(file);
    QVERIFY(saved.contains("saved"));
    QTest::keyClicks(editor(), u" more"_s);

    QString failing = file;
    if (how == "full"_L1) {
        // The disk is filled only after the first save succeeded.
        QVERIFY(disk.fill());
        ctrl(Qt::Key_S);
    } else if (how == "folder"_L1) {
        // The file is replaced by a non-empty folder of the same name, so writing there fails.
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file + u"/inside"_s));
        ctrl(Qt::Key_S);
    } else {
        // A path under a folder that does not exist.
        failing = path(u"nowhere/post.rtf"_s);
        m_prompter.files.enqueue({failing, 2});
        ctrl(Qt::Key_S, Qt::ShiftModifier);
    }

    // Exactly one error for the failure.
    QCOMPARE(m_prompter.count(u"error"_s), 1);
    const ScriptedPrompter::Shown &error = m_prompter.shown.constLast();
    // The error text names the path that failed.
    QVERIFY2(error.text.contains(failing), qPrintable(error.text));
    QVERIFY(!error.detail.isEmpty());
    if (how == "full"_L1)
        QVERIFY2(error.detail.contains(u"No space left on device"_s), qPrintable(error.detail));
    // Nothing lost, nothing pretended: the post, its file, its mark.
    QCOMPARE(editor()->text(), u"saved more"_s);
    // After a failed Save as the post still belongs to the old file, not the failing one.
    QCOMPARE(m_window->file().path, file);
    QCOMPARE(m_window->windowTitle(), title(u"post.rtf"_s, true));
    // In the folder row there is no file left to read back.
    if (how != "folder"_L1)
        QCOMPARE(readAll(file), saved);
    QCOMPARE(m_window->focusWidget(), editor());
}

void tst_PostFile::formattingIsTold_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("mark"); // set on "text" by the document model instead
    QTest::addColumn<bool>("formatted");

    // Paragraph breaks alone are not formatting.
    QTest::newRow("plain") << QByteArray("{\\rtf1\\ansi just words\\par two lines}") << "" << false;
    // Colour 1 is the text colour here, so colouring with it is not formatting.
    QTest::newRow("in the text colour")
        << QByteArray("{\\rtf1\\ansi{\\colortbl;\\red0\\green0\\blue0;}\\cf1 black}") << "" << false;
    QTest::newRow("bold") << QByteArray("{\\rtf1\\ansi a {\\b bold} word}") << "" << true;
    QTest::newRow("italic") << QByteArray("{\\rtf1\\ansi {\\i it}}") << "" << true;
    // A colour other than the text colour counts.
    QTest::newRow("title colour")
        << QByteArray("{\\rtf1\\ansi{\\colortbl;\\red0\\green51\\blue255;}\\cf1 title}") << "" << true;
    QTest::newRow("bullet") << QByteArray("{\\rtf1\\ansi{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt}item\\par}") << ""
                            << true;
    // Rows with no RTF build their mark directly in the editor's document.
    QTest::newRow("numbered list") << QByteArray() << "numbered" << true;
    QTest::newRow("quote") << QByteArray() << "quote" << true;
    QTest::newRow("code block") << QByteArray() << "codeblock" << true;
    QTest::newRow("inline code") << QByteArray() << "code" << true;
    QTest::newRow("link") << QByteArray() << "link" << true;
}

void tst_PostFile::formattingIsTold()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, mark);
    start();
    if (!rtf.isEmpty()) {
        const QString file = path(u"in.rtf"_s);
        QVERIFY(writeAll(file, rtf));
        QVERIFY(m_window->openFile(file));
    } else {
        QTextDocument *document = editor()->document();
        QTextCursor c(document);
        c.insertText(u"text"_s);
        // Selecting the whole document makes each mark cover all of "text".
        c.select(QTextCursor::Document);
        // The block format is read once, changed by the TextFormat helpers, and set back only for
        // block-level marks.
        QTextBlockFormat block = c.blockFormat();
        QTextCharFormat chars;
        if (mark == "numbered"_L1)
            c.createList(QTextListFormat::ListDecimal);
        else if (mark == "quote"_L1)
            TextFormat::setQuote(block, 1);
        else if (mark == "codeblock"_L1)
            TextFormat::setCodeBlock(block, true);
        else if (mark == "code"_L1)
            TextFormat::setCode(chars, true);
        else
            TextFormat::setLink(chars, u"https://example.org/"_s);
        if (mark == "quote"_L1 || mark == "codeblock"_L1)
            c.setBlockFormat(block);
        // Merged only when a character mark was set.
        if (chars.propertyCount())
            c.mergeCharFormat(chars);
    }
    // hasFormatting also gets the window's colour preference myCol as a 32-bit value; QTEST
    // compares its result with the row's formatted column.
    QTEST(PostFile::hasFormatting(*editor()->document(), quint32(m_window->preferences().myCol)), "formatted");
}

// Creates the QApplication the window and its key events need.
QTEST_MAIN(tst_PostFile)
#include "tst_postfile.moc"
