// Tests compare against many literal texts: let them convert implicitly.
#undef QT_NO_CAST_FROM_ASCII

#include "documentdump.h"
#include "fulldisk.h"
#include "notesfixture.h"
#include "notepopup.h"
#include "noteswindow.h"
#include "rtfreader.h"
#include "scriptedprompter.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The pending-changes question, CR LF included, as prompter.texts() must show it.
const QString Warning = QStringLiteral("Warning text has changed\r\nSave?");
// The question Add asks for the new note's name.
const QString AddPrompt = QStringLiteral("Please enter a name for this new note");
// The version About names, from the one place both take it.
const QString SeedText = QStringLiteral("This is the first Note that comes with v" QUORVANE_VERSION
                                        " of the Quorvane text changer.\r\n"
                                        "You may change it if you wish.  The note will not be overwritten in "
                                        "future revisions");

// The window with its controls found by their names.
struct Notes {
    // Declared before the window, so the prompter is built first and destroyed last while the
    // window holds a pointer to it.
    ScriptedPrompter prompter;
    NotesWindow window{&prompter};

    // Each accessor finds its control by object name on every call, and none checks for null.
    QListWidget *list() const { return window.findChild<QListWidget *>(QStringLiteral("lstMain")); }
    RichTextBox *editor() const { return window.findChild<RichTextBox *>(QStringLiteral("rtbMain")); }
    QLabel *label() const { return window.findChild<QLabel *>(QStringLiteral("lblName")); }
    QPushButton *button(const char *name) const { return window.findChild<QPushButton *>(QLatin1String(name)); }
    QAction *action(const char *name) const { return window.findChild<QAction *>(QLatin1String(name)); }
    QMenu *menu(const char *name) const { return window.findChild<QMenu *>(QLatin1String(name)); }

    // setCurrentRow goes through the window's selection handling, so it asks about pending changes
    // just as a click does.
    void select(int row) { list()->setCurrentRow(row); }
    // Focus comes first so the key events on the viewport reach the editor. keyClicks sends one
    // key event per character, so the window sees a user edit and enables Save.
    void type(const QString &text)
    {
        editor()->setFocus();
        QTest::keyClicks(editor()->viewport(), text);
    }
    QStringList listNames() const
    {
        QStringList names;
        for (int i = 0; i < list()->count(); ++i)
            names << list()->item(i)->text();
        return names;
    }
    // Sends both the press and the release to one widget at one point. Callers pass the list's
    // viewport with an entry's centre or empty space, or the editor's viewport.
    void rightClick(QWidget *widget, QPoint at = QPoint(10, 10))
    {
        QTest::mousePress(widget, Qt::RightButton, {}, at);
        QTest::mouseRelease(widget, Qt::RightButton, {}, at);
    }
    // The row's centre in viewport coordinates, the form rightClick needs when it is given the
    // list's viewport.
    QPoint entry(int row) const { return list()->visualItemRect(list()->item(row)).center(); }
};

// A note file as RTF, read by the RTF reader itself: the rich text box's
// loader would take a plain text file just as well, formatting lost.
QString rtfDump(const QString &path, QTextDocument *document = nullptr)
{
    // The header is checked on the raw bytes, because a plain-text save would otherwise load
    // without error and hide that the note was not written as RTF.
    const QByteArray bytes = NotesFixture::readAll(path);
    if (!bytes.startsWith("{\\rtf1"))
        return QStringLiteral("<not RTF> ") + QString::fromLatin1(bytes.left(60));
    // Callers that pass a document can read its character formats after the dump; the others use a
    // local one.
    QTextDocument own;
    if (!document)
        document = &own;
    RtfReader reader;
    const RtfReader::Result result = reader.read(bytes, document);
    if (!result.ok)
        return QStringLiteral("<unreadable> ") + result.error;
    // The dump is compact text with formatting marks such as [b|bold], compared literally by the
    // tests.
    return DocumentDump::dump(*document);
}

// notes.ini plus note0.rtf up to note(N-1).rtf. For 2 notes, sorting gives note0.rtf, note1.rtf,
// notes.ini, since '0' and '1' sort before 's'.
QStringList expectedFiles(int notes)
{
    QStringList files{QStringLiteral("notes.ini")};
    for (int k = 0; k < notes; ++k)
        files << NotesFixture::noteName(k);
    files.sort();
    return files;
}

} // namespace

// Tests the notes window through its real widgets and menu actions. A ScriptedPrompter answers
// every question and records each message, and the checks read the store's files byte for byte.
class tst_NotesWindow : public QObject
{
    Q_OBJECT

private slots:
    void storeOperations_data();
    void storeOperations();
    void firstOpening();
    void seedNoteIsTimesNewRoman();
    void savedNotesAreRtfWithTheirFormatting_data();
    void savedNotesAreRtfWithTheirFormatting();
    void typingEnablesSaveAndSaveWrites();
    void fontItemsWriteNothing();
    void fontItemShowsTheWholeNote_data();
    void fontItemShowsTheWholeNote();
    void pendingChangesPrompt_data();
    void pendingChangesPrompt();
    void keyboardSelectsLikeAClick();
    void userCannotClearTheSelection_data();
    void userCannotClearTheSelection();
    void reopenShowsEarlierNoteUnselected();
    void layoutFollowsResize();
    void popupsAreSnapshots();
    void rightClickActsOnTheEntryUnderThePointer();
    void newNoteTemplateIsReplacedByTyping();
    void renameStartsWithTheName();
    void editorPopupClipboardItemsAndCtrlS();
    void deleteDropsTheDeletedNotesEdits();
    void missingNoteFileShowsEmptyNote();
    void damagedIndexLoadsWhatIsThere_data();
    void damagedIndexLoadsWhatIsThere();
    void nameLinesEndAtCrLf_data();
    void nameLinesEndAtCrLf();
    void unreadableIndexIsNeverReplaced();
    void addRefusedWhenStoreIsFull();
    void namesOutsideWindows1252Refused_data();
    void namesOutsideWindows1252Refused();
    void deleteWithALaterFileMissingCompletes();
    void deleteUndoneWhenRenumberingFails();
    void failedWritesChangeNothing_data();
    void failedWritesChangeNothing();
    void unnamedNoteFilesAreKept_data();
    void unnamedNoteFilesAreKept();
    void addNeverOverwritesAFileThatAppeared();
    void fullDiskChangesNothing_data();
    void fullDiskChangesNothing();
    void failedSaveAtThePromptKeepsEdits_data();
    void failedSaveAtThePromptKeepsEdits();
    void unreadableNoteIsNeverWrittenOver_data();
    void unreadableNoteIsNeverWrittenOver();
    void linksNeverCarryWritesOutside_data();
    void linksNeverCarryWritesOutside();
    void damagedJournalIsAskedAboutOnce_data();
    void damagedJournalIsAskedAboutOnce();
};

// Each row starts from a seeded store (or none: first use), runs the steps
// ("select N", "add", "rename", "delete", "reopen") and checks the files byte
// for byte.
void tst_NotesWindow::storeOperations_data()
{
    // The columns are the seeded names (empty means no store at all), the steps, queued name
    // inputs and button answers, the expected index bytes, the note bodies by number, the label
    // text and every question shown, in order.
    QTest::addColumn<QStringList>("seed");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QByteArray>("index");
    QTest::addColumn<QStringList>("bodies");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("asked");

    const QStringList abc{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    const QString a = NotesFixture::bodyOf(QStringLiteral("A"));
    const QString b = NotesFixture::bodyOf(QStringLiteral("B"));
    const QString c = NotesFixture::bodyOf(QStringLiteral("C"));
    const QString confirmA = QStringLiteral("Please confirm you wish to permanently\r\nremove A");

    // With nothing seeded, opening writes the first-use index "0" without blanks around it. Later
    // rewrites pad the count, as in " 1 ".
    QTest::newRow("first use creates the store") << QStringList() << QStringList() << QStringList() << QList<int>()
                                                 << QByteArray("0\r\nFirst Note\r\n") << QStringList{SeedText}
                                                 << "First Note" << QStringList();
    // An added note's body is its name, CR LF, then the "New Note" line.
    QTest::newRow("first Add on a new store")
        << QStringList() << QStringList{"add"} << QStringList{"Shopping, list"} << QList<int>()
        << QByteArray(" 1 \r\nFirst Note\r\nShopping, list\r\n")
        << QStringList{SeedText, "Shopping, list\r\nNew Note"} << "Shopping, list" << QStringList{AddPrompt};
    QTest::newRow("Add keeps quotes, commas and blanks")
        << QStringList{"A", "B"} << QStringList{"add"} << QStringList{"  \"Quoted\", and spaced  "} << QList<int>()
        << QByteArray(" 2 \r\nA\r\nB\r\n  \"Quoted\", and spaced  \r\n")
        << QStringList{a, b, "  \"Quoted\", and spaced  \r\nNew Note"} << "  \"Quoted\", and spaced  "
        << QStringList{AddPrompt};
    // U+20AC is written as the single Windows-1252 byte 0x80.
    QTest::newRow("Add with a euro sign writes its Windows-1252 byte")
        << QStringList{"A"} << QStringList{"add"} << QStringList{QStringLiteral("5 \u20ac")} << QList<int>()
        << QByteArray(" 1 \r\nA\r\n5 \x80\r\n") << QStringList{a, QStringLiteral("5 \u20ac\r\nNew Note")}
        << QStringLiteral("5 \u20ac") << QStringList{AddPrompt};
    // No input is queued, which this row takes as a cancelled name box: no question beyond
    // AddPrompt and no file written.
    QTest::newRow("Add cancelled changes nothing")
        << QStringList{"A", "B"} << QStringList{"add"} << QStringList() << QList<int>()
        << QByteArray(" 1 \r\nA\r\nB\r\n") << QStringList{a, b} << "A" << QStringList{AddPrompt};
    // Only the index line changes; the body and every file name stay as they were.
    QTest::newRow("Rename keeps the body and the file names")
        << abc << QStringList{"select 1", "rename"} << QStringList{" B, \"two\" "} << QList<int>()
        << QByteArray(" 2 \r\nA\r\n B, \"two\" \r\nC\r\n") << QStringList{a, b, c} << " B, \"two\" "
        << QStringList{"Please enter a new name for B"};
    QTest::newRow("Rename cancelled changes nothing")
        << abc << QStringList{"select 1", "rename"} << QStringList() << QList<int>()
        << QByteArray(" 2 \r\nA\r\nB\r\nC\r\n") << QStringList{a, b, c} << "B"
        << QStringList{"Please enter a new name for B"};
    // After the delete, B's file is note0.rtf and C's is note1.rtf. In each delete row the label
    // then shows note 0.
    QTest::newRow("Delete the first note renumbers the rest")
        << abc << QStringList{"select 0", "delete"} << QStringList() << QList<int>()
        << QByteArray(" 1 \r\nB\r\nC\r\n") << QStringList{b, c} << "B" << QStringList{confirmA};
    QTest::newRow("Delete a middle note")
        << abc << QStringList{"select 1", "delete"} << QStringList() << QList<int>()
        << QByteArray(" 1 \r\nA\r\nC\r\n") << QStringList{a, c} << "A"
        << QStringList{"Please confirm you wish to permanently\r\nremove B"};
    QTest::newRow("Delete the last note")
        << abc << QStringList{"select 2", "delete"} << QStringList() << QList<int>()
        << QByteArray(" 1 \r\nA\r\nB\r\n") << QStringList{a, b} << "A"
        << QStringList{"Please confirm you wish to permanently\r\nremove C"};
    // Cancel at the confirmation leaves the index, files and label as they were.
    QTest::newRow("Delete answered Cancel changes nothing")
        << abc << QStringList{"select 0", "delete"} << QStringList() << QList<int>{Prompter::Cancel}
        << QByteArray(" 2 \r\nA\r\nB\r\nC\r\n") << QStringList{a, b, c} << "A" << QStringList{confirmA};
    // The only note cannot be deleted: the refusal is the only question and no confirmation is
    // asked.
    QTest::newRow("Delete of the only note is refused")
        << QStringList{"A"} << QStringList{"select 0", "delete"} << QStringList() << QList<int>()
        << QByteArray(" 0 \r\nA\r\n") << QStringList{a} << "A"
        << QStringList{"Sorry you cannot delete all messages"};
    // Names with quotes, commas and blanks are written raw, one per line, so deleting note 0 moves
    // them down unchanged. The confirmation still names A.
    QTest::newRow("names after a quoted one keep their numbers")
        << QStringList{"A", "\"x\", y ", " C"} << QStringList{"select 0", "delete"} << QStringList()
        << QList<int>() << QByteArray(" 1 \r\n\"x\", y \r\n C\r\n")
        << QStringList{NotesFixture::bodyOf("\"x\", y "), NotesFixture::bodyOf(" C")} << "\"x\", y "
        << QStringList{confirmA};
    // The second open reads the index the first Add wrote. The second Add must then see three
    // notes and write " 2 " with three names.
    QTest::newRow("the index RefreshINI writes reads back")
        << QStringList() << QStringList{"add", "reopen", "add"} << QStringList{"Two", "Three"} << QList<int>()
        << QByteArray(" 2 \r\nFirst Note\r\nTwo\r\nThree\r\n")
        << QStringList{SeedText, "Two\r\nNew Note", "Three\r\nNew Note"} << "Three"
        << QStringList{AddPrompt, AddPrompt};
}

void tst_NotesWindow::storeOperations()
{
    QFETCH(QStringList, seed);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, inputs);
    QFETCH(QList<int>, answers);
    QFETCH(QByteArray, index);
    QFETCH(QStringList, bodies);
    QFETCH(QString, shown);
    QFETCH(QStringList, asked);

    NotesFixture f;
    if (!seed.isEmpty())
        f.seed(seed);
    Notes n;
    // Inputs and answers are queued before anything runs; each question takes the next one from
    // the front.
    for (const QString &input : std::as_const(inputs))
        n.prompter.inputs.enqueue(input);
    for (int answer : std::as_const(answers))
        n.prompter.answers.enqueue(answer);
    n.window.open();

    for (const QString &step : std::as_const(steps)) {
        // The row number follows the seven characters of "select ".
        if (step.startsWith(QLatin1String("select ")))
            n.select(step.mid(7).toInt());
        else if (step == QLatin1String("add"))
            n.button("cmdAdd")->click();
        else if (step == QLatin1String("rename"))
            n.action("mnuRename")->trigger();
        else if (step == QLatin1String("delete"))
            n.action("mnuDelete")->trigger();
        else if (step == QLatin1String("reopen")) {
            // close must succeed, with nothing pending, before open reads the index again.
            QVERIFY(n.window.close());
            n.window.open();
        }
    }

    // Every question, in order: one extra or missing prompt fails the row.
    QCOMPARE(n.prompter.texts(), asked);
    QCOMPARE(f.bytes(QStringLiteral("notes.ini")), index);
    // Exactly the expected files exist, so an operation may leave no extra file behind.
    QCOMPARE(f.files(), expectedFiles(int(bodies.size())));
    for (int k = 0; k < bodies.size(); ++k)
        QCOMPARE(f.body(k), bodies.at(k));
    // The list, the state and the index agree.
    QStringList names = TextFile::decode(index).split(QStringLiteral("\r\n"));
    names = names.mid(1, names.size() - 2);
    QCOMPARE(n.listNames(), names);
    QCOMPARE(n.window.store().noteNames(), names);
    QCOMPARE(n.window.store().lastNote(), names.size() - 1);
    QCOMPARE(n.label()->text(), shown);
    // The editor shows the store's current note, which need not be the row selected in the list.
    QCOMPARE(n.editor()->text(), bodies.at(n.window.store().currentNote()));
    // After each row nothing is pending, whether or not a note was written.
    QVERIFY(!n.button("cmdSave")->isEnabled());
    QVERIFY(!n.window.textChanged());
}

void tst_NotesWindow::firstOpening()
{
    NotesFixture f;
    Notes n;
    // Before open() nothing is loaded, and the label still has its initial text.
    QCOMPARE(n.label()->text(), QStringLiteral("Label1"));
    QVERIFY(n.button("cmdSave")->isEnabled()); // until the load's LoadUp
    n.window.open();

    QCOMPARE(n.window.windowTitle(), QStringLiteral("Notes and Character Tracking"));
    QCOMPARE(n.label()->text(), QStringLiteral("First Note"));
    QCOMPARE(n.editor()->text(), SeedText);
    QVERIFY(!n.button("cmdSave")->isEnabled());
    // listIndex -1 means a note is shown while no list entry is selected.
    QCOMPARE(n.window.listIndex(), -1);
    QVERIFY(n.list()->selectedItems().isEmpty());

    // The right button on empty list space does nothing; on an entry it
    // selects the entry, then opens the menu.
    n.rightClick(n.list()->viewport(), QPoint(10, n.list()->viewport()->height() - 5));
    // A right click on empty list space selects nothing and opens no menu.
    QVERIFY(!n.menu("mnuList")->isVisible());
    QCOMPARE(n.window.listIndex(), -1);
    n.rightClick(n.list()->viewport(), n.entry(0));
    // QTRY_VERIFY keeps processing events until the menu shows.
    QTRY_VERIFY(n.menu("mnuList")->isVisible());
    QCOMPARE(n.window.listIndex(), 0);
    // The menu is hidden again so it does not take the clicks that follow.
    n.menu("mnuList")->hide();

    // The right button on the editor shows the Font menu.
    n.rightClick(n.editor()->viewport());
    QTRY_VERIFY(n.menu("mnuFont")->isVisible());
    n.menu("mnuFont")->hide();
    // Neither the opening nor the right clicks asked a question.
    QVERIFY(n.prompter.shown.isEmpty());
}

void tst_NotesWindow::seedNoteIsTimesNewRoman()
{
    NotesFixture f;
    Notes n;
    n.window.open();
    QTextDocument document;
    // The dump separates paragraphs with LF alone, so the CRs are removed from the expected text.
    QCOMPARE(rtfDump(f.path(QStringLiteral("note0.rtf")), &document), QString(SeedText).remove(u'\r'));
    QTextCursor cursor(&document);
    // At position 0 the cursor reports the block's format; one character on, it reports the first
    // character's own format.
    cursor.movePosition(QTextCursor::NextCharacter);
    const QTextCharFormat format = cursor.charFormat();
    const QFont font = format.font();
    QCOMPARE(font.family(), QStringLiteral("Times New Roman"));
    // The size may be a quarter point off, since RTF writes font sizes in half points.
    QVERIFY2(qAbs(font.pointSizeF() - 9.75) <= 0.25, qPrintable(QString::number(font.pointSizeF())));
}

// Every way a note is written keeps it RTF, with the formatting it had: bold,
// italic, colour and bullets of a note the user made elsewhere (a WordPad-style
// file) come back from the RTF reader after an edit and a save.
void tst_NotesWindow::savedNotesAreRtfWithTheirFormatting_data()
{
    QTest::addColumn<QString>("trigger");

    QTest::newRow("the Save button") << "save";
    QTest::newRow("Yes at the pending-changes prompt") << "prompt";
    QTest::newRow("Add, after Yes at the prompt") << "add";
}

void tst_NotesWindow::savedNotesAreRtfWithTheirFormatting()
{
    QFETCH(QString, trigger);

    NotesFixture f;
    f.seed({QStringLiteral("Formatted"), QStringLiteral("B")});
    // note0.rtf is replaced by a formatted RTF file from the test data, so the save must carry
    // formatting the window did not create.
    QVERIFY(QFile::remove(f.path(QStringLiteral("note0.rtf"))));
    QVERIFY(QFile::copy(QStringLiteral(QUORVANE_TEST_DATA "/notes/formatted-note.rtf"), f.path(QStringLiteral("note0.rtf"))));
    Notes n;
    n.window.open();
    n.type(QStringLiteral("New "));
    // Yes answers the pending-changes question for the prompt and Add rows; the Save button row
    // asks nothing. Plot is the name for the note Add creates.
    n.prompter.answers.enqueue(Prompter::Yes);
    n.prompter.inputs.enqueue(QStringLiteral("Plot"));

    // Selecting note 1 with an edit pending asks the Warning question, and Yes saves note 0 first.
    if (trigger == QLatin1String("save"))
        n.button("cmdSave")->click();
    else if (trigger == QLatin1String("prompt"))
        n.select(1);
    else
        n.button("cmdAdd")->click();

    QCOMPARE(n.prompter.count(QStringLiteral("error")), 0);
    // "New " is typed at the start, and every formatting mark of the original must survive the
    // save: bold, italic, the coloured bold title, the typographic apostrophe and both bullets.
    QCOMPARE(rtfDump(f.path(QStringLiteral("note0.rtf"))),
             QString::fromUtf8("New Plain [b|bold] [i|italic] [b#0033FF|Title] it\u2019s\n"
                               "* first bullet\n"
                               "* second [i|bullet]\n"
                               "last line"));
    // The note Add creates is written as RTF too: its name, then the "New Note" line.
    if (trigger == QLatin1String("add"))
        QCOMPARE(rtfDump(f.path(QStringLiteral("note2.rtf"))), QStringLiteral("Plot\nNew Note"));
}

void tst_NotesWindow::typingEnablesSaveAndSaveWrites()
{
    NotesFixture f;
    f.seed({QStringLiteral("A"), QStringLiteral("B")});
    Notes n;
    n.window.open();
    QVERIFY(!n.window.textChanged());

    n.type(QStringLiteral("Typed "));
    QVERIFY(n.button("cmdSave")->isEnabled());
    QVERIFY(n.window.textChanged());
    // Typing alone writes nothing.
    QCOMPARE(f.body(0), NotesFixture::bodyOf(QStringLiteral("A")));

    n.button("cmdSave")->click();
    // One OK-only message, "Saved" as both text and caption, confirms the write.
    QCOMPARE(n.prompter.shown.size(), 1);
    QCOMPARE(n.prompter.shown.at(0).text, QStringLiteral("Saved"));
    QCOMPARE(n.prompter.shown.at(0).caption, QStringLiteral("Saved"));
    QCOMPARE(n.prompter.shown.at(0).buttons, int(Prompter::OkOnly));
    // The cursor sits at the start after loading, so the typed text comes before the old body.
    QCOMPARE(f.body(0), QStringLiteral("Typed ") + NotesFixture::bodyOf(QStringLiteral("A")));
    QVERIFY(!n.button("cmdSave")->isEnabled());
    QVERIFY(!n.window.textChanged());
    // Saving a note never rewrites the index.
    QCOMPARE(f.bytes(QStringLiteral("notes.ini")), NotesFixture::indexBytes({"A", "B"}));
}

void tst_NotesWindow::fontItemsWriteNothing()
{
    NotesFixture f;
    f.seed({QStringLiteral("A")});
    Notes n;
    n.window.open();
    const QByteArray before = f.bytes(QStringLiteral("note0.rtf"));

    // Each font item's action name and the family it must set.
    const struct {
        const char *item;
        const char *family;
    } items[] = {{"mnuVerdana", "Verdana"}, {"mnuLuc", "Lucida Console"}, {"mnuTimes", "Times New Roman"}};
    for (const auto &item : items) {
        n.action(item.item)->trigger();
        // The base font changes to the item's family at 10 points. This is not an edit: Save stays
        // off and the file keeps its bytes.
        QCOMPARE(n.editor()->baseFont().family(), QLatin1String(item.family));
        QCOMPARE(n.editor()->baseFont().pointSizeF(), 10.0);
        QVERIFY(!n.button("cmdSave")->isEnabled());
        QVERIFY(!n.window.textChanged());
    }
    QCOMPARE(f.bytes(QStringLiteral("note0.rtf")), before);
    QVERIFY(n.prompter.shown.isEmpty());
}

void tst_NotesWindow::fontItemShowsTheWholeNote_data()
{
    QTest::addColumn<QString>("item");
    // When false, a note is first added with the name Plot, giving the added-note template.
    QTest::addColumn<bool>("seedNote"); // else a note as Add makes it

    QTest::newRow("Lucida Console on the seed note") << "mnuLuc" << true;
    QTest::newRow("Times New Roman on the seed note") << "mnuTimes" << true;
    QTest::newRow("Verdana on the seed note") << "mnuVerdana" << true;
    QTest::newRow("Verdana on an added note") << "mnuVerdana" << false;
}

// Every paragraph is laid out at once, and Ctrl+Z on the font alone leaves
// the note unchanged.
void tst_NotesWindow::fontItemShowsTheWholeNote()
{
    QFETCH(QString, item);
    QFETCH(bool, seedNote);

    NotesFixture f;
    Notes n;
    n.window.open();
    if (!seedNote) {
        n.prompter.inputs.enqueue("Plot");
        n.button("cmdAdd")->click();
    }
    // Layout is checked only once the window is exposed on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&n.window));
    const QString text = n.editor()->text();
    n.action(item.toLatin1().constData())->trigger();
    // processEvents lets the layout that follows the font change run.
    QCoreApplication::processEvents();

    QTextDocument *doc = n.editor()->document();
    // Every paragraph must have at least one laid-out line and a height above zero; a paragraph
    // left out of layout would show nothing.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QVERIFY2(b.layout()->lineCount() > 0, qPrintable(b.text()));
        QVERIFY(doc->documentLayout()->blockBoundingRect(b).height() > 0);
    }
    // Select All reaches the first paragraph.
    n.editor()->setFocus();
    // Ctrl+A must select from 0 to characterCount() - 1, since characterCount counts the final
    // paragraph separator.
    QTest::keyClick(n.editor(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(n.editor()->textCursor().selectionStart(), 0);
    QCOMPARE(n.editor()->textCursor().selectionEnd(), doc->characterCount() - 1);
    // A cursor at the very start has a height only if the first paragraph is laid out.
    QVERIFY(n.editor()->cursorRect(QTextCursor(doc)).height() > 0);

    // Ctrl+Z after the font change alone must leave the text as it was and nothing pending.
    QTest::keyClick(n.editor(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(n.editor()->text(), text);
    QVERIFY(!n.window.textChanged());
    QVERIFY(!n.button("cmdSave")->isEnabled());
    // Earlier messages are cleared so close is seen to ask nothing, as nothing is pending.
    n.prompter.shown.clear();
    QVERIFY(n.window.close());
    QVERIFY(n.prompter.shown.isEmpty());
}

void tst_NotesWindow::pendingChangesPrompt_data()
{
    QTest::addColumn<QString>("trigger");
    // The answer to the Warning question. Yes adds the "Saved" message after it, and Add then also
    // asks for the name.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("shown");

    const QStringList yes{Warning, QStringLiteral("Saved")};
    const QStringList no{Warning};
    QTest::newRow("list click, Yes") << "list" << int(Prompter::Yes) << yes << "B";
    QTest::newRow("list click, No") << "list" << int(Prompter::No) << no << "B";
    QTest::newRow("right click on another note, Yes") << "right" << int(Prompter::Yes) << yes << "B";
    QTest::newRow("right click on another note, No") << "right" << int(Prompter::No) << no << "B";
    QTest::newRow("close, Yes") << "close" << int(Prompter::Yes) << yes << "A";
    QTest::newRow("close, No") << "close" << int(Prompter::No) << no << "A";
    // Add asks before creating, then creates the note from the queued input "New" whichever answer
    // was given.
    QTest::newRow("Add, Yes") << "add" << int(Prompter::Yes) << (yes + QStringList{AddPrompt}) << "New";
    QTest::newRow("Add, No") << "add" << int(Prompter::No) << (no + QStringList{AddPrompt}) << "New";
    // Calls promptPendingChanges() directly, as the program does when it ends.
    QTest::newRow("program end, Yes") << "end" << int(Prompter::Yes) << yes << "A";
    QTest::newRow("program end, No") << "end" << int(Prompter::No) << no << "A";
}

void tst_NotesWindow::pendingChangesPrompt()
{
    QFETCH(QString, trigger);
    QFETCH(int, answer);
    QFETCH(QStringList, asked);
    QFETCH(QString, shown);

    NotesFixture f;
    f.seed({QStringLiteral("A"), QStringLiteral("B")});
    Notes n;
    n.window.open();
    // Note A is selected and then edited, so each trigger meets a pending change.
    n.select(0);
    n.type(QStringLiteral("Edited "));
    // One answer and one input are queued; only Add uses the input.
    n.prompter.answers.enqueue(answer);
    n.prompter.inputs.enqueue(QStringLiteral("New"));

    if (trigger == QLatin1String("list"))
        n.select(1);
    else if (trigger == QLatin1String("right"))
        n.rightClick(n.list()->viewport(), n.entry(1));
    else if (trigger == QLatin1String("close"))
        QVERIFY(n.window.close());
    else if (trigger == QLatin1String("add"))
        n.button("cmdAdd")->click();
    else
        n.window.promptPendingChanges();

    QCOMPARE(n.prompter.texts(), asked);
    // The first question is always the Warning with Yes and No.
    QCOMPARE(n.prompter.shown.at(0).caption, QStringLiteral("Warning"));
    QCOMPARE(n.prompter.shown.at(0).buttons, int(Prompter::YesNo));
    const QString original = NotesFixture::bodyOf(QStringLiteral("A"));
    // The file holds the edit only after Yes; after No the original body stays.
    QCOMPARE(f.body(0), answer == Prompter::Yes ? QStringLiteral("Edited ") + original : original);
    // Close and program end leave A shown; the list click and the right click move to B.
    QCOMPARE(n.label()->text(), shown);
    if (trigger == QLatin1String("close")) {
        // close succeeds after No as well, hiding and unloading the window, since the question
        // offers no cancel.
        QVERIFY(!n.window.isVisible());
        QVERIFY(!n.window.isLoaded());
    }
    // The right click on B selects it after the question, then opens the List menu.
    if (trigger == QLatin1String("right")) {
        QCOMPARE(n.window.listIndex(), 1);
        QTRY_VERIFY(n.menu("mnuList")->isVisible());
        n.menu("mnuList")->hide();
    }
}

void tst_NotesWindow::keyboardSelectsLikeAClick()
{
    NotesFixture f;
    f.seed({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    Notes n;
    n.window.open();
    // B is selected and the window closed and reopened, so B is shown with no entry selected.
    n.select(1);
    QVERIFY(n.window.close());
    n.window.open();
    // The window is made active so setFocus and the key events reach the list.
    QApplication::setActiveWindow(&n.window);
    // Focus alone makes a row current without selecting it: nothing loads.
    n.list()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(n.list()->hasFocus());
    QVERIFY(n.list()->currentRow() >= 0);
    QCOMPARE(n.window.listIndex(), -1);
    QCOMPARE(n.label()->text(), QStringLiteral("B"));

    // setText counts as an edit, so moving to another note asks the Warning question.
    n.editor()->setText(QStringLiteral("Edited"));
    n.prompter.answers.enqueue(Prompter::No);
    // End makes C current and selected like a click: the window asks, and after No it drops the
    // edit and loads C.
    QTest::keyClick(n.list(), Qt::Key_End);
    QCOMPARE(n.window.listIndex(), 2);
    QCOMPARE(n.prompter.texts(), QStringList{Warning});
    QCOMPARE(n.label()->text(), QStringLiteral("C"));
    QCOMPARE(n.editor()->text(), NotesFixture::bodyOf(QStringLiteral("C")));
}

void tst_NotesWindow::userCannotClearTheSelection_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::newRow("click below the entries") << "below";
    QTest::newRow("Ctrl+click on the selected entry") << "ctrl-click";
    QTest::newRow("Ctrl+Space") << "ctrl-space";
}

// A single-selection list keeps its entry: the List menu stays reachable.
void tst_NotesWindow::userCannotClearTheSelection()
{
    QFETCH(QString, gesture);

    NotesFixture f;
    f.seed({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    Notes n;
    n.window.open();
    QApplication::setActiveWindow(&n.window);
    QListWidget *list = n.list();
    const QPoint entryB = list->visualItemRect(list->item(1)).center();
    // A real left click selects B, so listIndex becomes 1.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entryB);
    QCOMPARE(n.window.listIndex(), 1);
    // An edit is pending, so any reselection would show the Warning question.
    n.type(QStringLiteral("Kept "));

    if (gesture == QLatin1String("below")) {
        // A point 40 pixels below C's entry, checked to hit no row.
        const QPoint below(entryB.x(), list->visualItemRect(list->item(2)).bottom() + 40);
        QVERIFY(!list->indexAt(below).isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    } else if (gesture == QLatin1String("ctrl-click")) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, entryB);
    } else {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
    }

    // Whatever the gesture, B stays selected, nothing is asked and the edit is kept.
    QCOMPARE(n.window.listIndex(), 1);
    QVERIFY(n.prompter.shown.isEmpty());
    QCOMPARE(n.label()->text(), QStringLiteral("B"));
    QVERIFY(n.editor()->text().startsWith(QLatin1String("Kept ")));
    QVERIFY(n.window.textChanged());
    // A right click on B still opens the List menu without a question.
    n.rightClick(list->viewport(), entryB);
    QTRY_VERIFY(n.menu("mnuList")->isVisible());
    QVERIFY(n.prompter.shown.isEmpty());
    n.menu("mnuList")->hide();
}

void tst_NotesWindow::reopenShowsEarlierNoteUnselected()
{
    NotesFixture f;
    f.seed({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    Notes n;
    n.window.open();
    // The shown note, the font and the size are all changed before closing.
    n.select(2);
    n.action("mnuVerdana")->trigger();
    n.window.resize(600, 500);
    QVERIFY(n.window.close());
    QVERIFY(n.prompter.shown.isEmpty());

    // The index is read anew on reopening.
    f.seed({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Third")});
    n.window.open();
    // The note number survives the close, while its name is read from the new index.
    QCOMPARE(n.window.store().currentNote(), 2);
    QCOMPARE(n.label()->text(), QStringLiteral("Third"));
    QCOMPARE(n.editor()->text(), NotesFixture::bodyOf(QStringLiteral("Third")));
    QCOMPARE(n.window.listIndex(), -1);
    QCOMPARE(n.listNames(), QStringList({"A", "B", "Third"}));
    // The font item and the resize don't survive a reopen: both return to their opening values.
    QCOMPARE(n.editor()->baseFont().family(), QStringLiteral("Times New Roman"));
    QCOMPARE(n.editor()->baseFont().pointSizeF(), 9.75);
    QCOMPARE(n.window.geometry(), QRect(385, 40, 432, 417));
    QVERIFY(!n.button("cmdSave")->isEnabled());
}

void tst_NotesWindow::layoutFollowsResize()
{
    NotesFixture f;
    Notes n;
    n.window.open();
    QCOMPARE(n.window.geometry(), QRect(385, 40, 432, 417));
    // Add spans x 0 to 24 and Save starts at 24; Save ends at 80, where Pack starts. Neighbouring
    // buttons share one pixel column.
    QCOMPARE(n.button("cmdAdd")->geometry(), QRect(0, 0, 25, 25));
    QCOMPARE(n.button("cmdSave")->geometry(), QRect(24, 0, 57, 25));
    QCOMPARE(n.button("cmdPack")->geometry(), QRect(80, 0, 33, 25));
    // The first resize, when the window opens, already applies the rule.
    QCOMPARE(n.label()->geometry(), QRect(112, 0, 320, 25));
    // The editor starts at x 112 and y 32, so at 432 by 417 it is 432 - 112 = 320 wide and 417 -
    // 32 = 385 high. The list keeps width 105 and the same height.
    QCOMPARE(n.editor()->geometry(), QRect(112, 32, 320, 385));
    QCOMPARE(n.list()->geometry(), QRect(0, 32, 105, 385));
    QCOMPARE(n.button("cmdAdd")->toolTip(), QStringLiteral("Add a new Note"));
    QCOMPARE(n.button("cmdSave")->toolTip(), QStringLiteral("Save Changes"));
    QCOMPARE(n.button("cmdSave")->text(), QStringLiteral("&Save"));
    QCOMPARE(n.button("cmdPack")->toolTip(), QStringLiteral("Pack and Go"));
    // The second rich text box, rtbtemp, stays hidden.
    QVERIFY(!n.window.findChild<RichTextBox *>(QStringLiteral("rtbtemp"))->isVisible());

    n.window.resize(700, 520);
    // At 700 by 520 the heights become 520 - 32 = 488, and the editor and label widths 700 - 112 =
    // 588. Pack stays where it was.
    QCOMPARE(n.list()->geometry(), QRect(0, 32, 105, 488));
    QCOMPARE(n.editor()->geometry(), QRect(112, 32, 588, 488));
    QCOMPARE(n.label()->geometry(), QRect(112, 0, 588, 25));
    QCOMPARE(n.button("cmdPack")->geometry(), QRect(80, 0, 33, 25));

    // Below the thresholds the sizes stay as they were.
    n.window.resize(100, 20);
    // At 100 by 20 the widths would be 100 - 112 = -12 and the heights 20 - 32 = -12, so the
    // previous geometry stays.
    QCOMPARE(n.list()->geometry(), QRect(0, 32, 105, 488));
    QCOMPARE(n.editor()->geometry(), QRect(112, 32, 588, 488));
}

void tst_NotesWindow::popupsAreSnapshots()
{
    NotesFixture f;
    f.seed({QStringLiteral("A"), QStringLiteral("B")});
    Notes n;
    n.window.open();
    n.select(1);
    // Each trigger opens its own popup of the selected note, B.
    n.action("mnuNew")->trigger();
    n.action("mnuNew")->trigger();
    QList<NotePopup *> popups = n.window.popups();
    QCOMPARE(popups.size(), 2);
    QVERIFY(popups.at(0) != popups.at(1));
    const QString b = NotesFixture::bodyOf(QStringLiteral("B"));
    for (NotePopup *popup : std::as_const(popups)) {
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->windowTitle(), QStringLiteral("Note Popup (snapshot, read-only)"));
        QVERIFY(popup->editor()->isReadOnly());
        QCOMPARE(popup->editor()->text(), b);
        // The popup's editor fills the whole popup.
        QCOMPARE(popup->editor()->geometry(), QRect(QPoint(0, 0), popup->size()));
    }
    QCOMPARE(popups.at(0)->size(), QSize(312, 213));

    // Later edits, saves and renumbering in the notes window don't reach them.
    n.type(QStringLiteral("Changed "));
    n.button("cmdSave")->click();
    n.action("mnuDelete")->trigger();
    QCOMPARE(f.body(0), NotesFixture::bodyOf(QStringLiteral("A")));
    QCOMPARE(popups.at(0)->editor()->text(), b);

    // Resizing a popup resizes its editor to match.
    popups.at(1)->resize(500, 300);
    QCOMPARE(popups.at(1)->editor()->geometry(), QRect(0, 0, 500, 300));

    // Nothing can be typed into a popup; closing one leaves the other open.
    QTest::keyClicks(popups.at(0)->editor()->viewport(), QStringLiteral("xyz"));
    QCOMPARE(popups.at(0)->editor()->text(), b);
    const QStringList filesBefore = f.files();
    // Closing a popup writes nothing. popups() shrinks only once the closed popup is gone, hence
    // QTRY_COMPARE.
    QVERIFY(popups.at(0)->close());
    QTRY_COMPARE(n.window.popups().size(), 1);
    QCOMPARE(f.files(), filesBefore);
    QVERIFY(n.window.close());
    // Popups are separate windows and stay open after the main window closes.
    QVERIFY(popups.at(1)->isVisible());
}

void tst_NotesWindow::rightClickActsOnTheEntryUnderThePointer()
{
    NotesFixture f;
    f.seed({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    Notes n;
    n.window.open();
    n.select(0);
    // The right click selects C, replacing A, so Rename and New that follow act on C.
    n.rightClick(n.list()->viewport(), n.entry(2));
    QTRY_VERIFY(n.menu("mnuList")->isVisible());
    n.menu("mnuList")->hide();
    QCOMPARE(n.label()->text(), QStringLiteral("C"));
    n.prompter.inputs.enqueue(QStringLiteral("C2"));
    n.action("mnuRename")->trigger();
    QCOMPARE(n.listNames(), QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C2")}));
    n.action("mnuNew")->trigger();
    QCOMPARE(n.window.popups().size(), 1);
    // The popup shows C's body, which the rename left untouched.
    QCOMPARE(n.window.popups().at(0)->editor()->text(), NotesFixture::bodyOf(QStringLiteral("C")));

    // Reopened, the note shown has no entry selected: a right click on its
    // entry selects it and keeps its edits, without a question.
    QVERIFY(n.window.close());
    n.window.open();
    QCOMPARE(n.window.listIndex(), -1);
    n.type(QStringLiteral("Kept "));
    n.prompter.shown.clear();
    // The right click on C's entry, the note already shown, selects it without asking and keeps
    // the pending edit.
    n.rightClick(n.list()->viewport(), n.entry(2));
    QTRY_VERIFY(n.menu("mnuList")->isVisible());
    n.menu("mnuList")->hide();
    QCOMPARE(n.window.listIndex(), 2);
    QVERIFY(n.prompter.shown.isEmpty());
    QVERIFY(n.window.textChanged());
    QVERIFY(n.editor()->text().startsWith(QLatin1String("Kept ")));
}

void tst_NotesWindow::newNoteTemplateIsReplacedByTyping()
{
    NotesFixture f;
    Notes n;
    n.window.open();
    n.prompter.inputs.enqueue(QStringLiteral("Shopping"));
    n.button("cmdAdd")->click();
    // Add shows the name, CR LF, then the "New Note" line.
    QCOMPARE(n.editor()->text(), QStringLiteral("Shopping\r\nNew Note"));
    // The template line is left selected, so the first key typed replaces it.
    QCOMPARE(n.editor()->textCursor().selectedText(), QStringLiteral("New Note"));
    n.type(QStringLiteral("Milk"));
    QCOMPARE(n.editor()->text(), QStringLiteral("Shopping\r\nMilk"));
    // The file holds the template until the user saves.
    QCOMPARE(f.body(1), QStringLiteral("Shopping\r\nNew Note"));
}

void tst_NotesWindow::renameStartsWithTheName()
{
    NotesFixture f;
    f.seed({QStringLiteral("Shopping list"), QStringLiteral("B")});
    Notes n;
    n.window.open();
    n.select(0);
    n.prompter.inputs.enqueue(QStringLiteral("Shopping lists"));
    n.action("mnuRename")->trigger();
    // The input box opens with the current name as its initial text, for the user to edit.
    QCOMPARE(n.prompter.shown.constLast().kind, QStringLiteral("input"));
    QCOMPARE(n.prompter.shown.constLast().initial, QStringLiteral("Shopping list"));
    QCOMPARE(n.listNames(), QStringList({QStringLiteral("Shopping lists"), QStringLiteral("B")}));
    QCOMPARE(n.label()->text(), QStringLiteral("Shopping lists"));
    QCOMPARE(NotesFixture::readAll(f.path(QStringLiteral("notes.ini"))),
             NotesFixture::indexBytes({QStringLiteral("Shopping lists"), QStringLiteral("B")}));
}

void tst_NotesWindow::editorPopupClipboardItemsAndCtrlS()
{
    NotesFixture f;
    f.seed({QStringLiteral("A")});
    Notes n;
    n.window.open();
    QStringList items;
    // Each item is listed as text|shortcut, and each separator as "-".
    for (QAction *action : n.menu("mnuFont")->actions())
        items << (action->isSeparator() ? QStringLiteral("-")
                                        : action->text() + QLatin1Char('|') + action->shortcut().toString());
    QCOMPARE(items, QStringList({"Cu&t|Ctrl+X", "&Copy|Ctrl+C", "&Paste|Ctrl+V", "Paste &markup|Ctrl+Shift+V", "-",
                                 "Lin&k\u2026|Ctrl+H", "&Quote|Ctrl+Q", "Co&de|Ctrl+E", "Num&bered list|Ctrl+J", "-",
                                 "&Lucida Console|", "Times &New Roman|", "&Verdana|"}));

    const QString body = NotesFixture::bodyOf(QStringLiteral("A"));
    // select(start, length): here the first four characters. Further down, select(textLength(), 0)
    // puts an empty selection at the end.
    n.editor()->select(0, 4);
    const QString first4 = n.editor()->selText();
    n.action("mnuCopy")->trigger();
    QCOMPARE(QApplication::clipboard()->text(), first4);
    // Cut removes the four characters just copied, so the text becomes body.mid(4).
    n.action("mnuCut")->trigger();
    QCOMPARE(n.editor()->text(), body.mid(4));
    n.editor()->select(n.editor()->textLength(), 0);
    // Paste at the end restores the four characters there.
    n.action("mnuPaste")->trigger();
    QCOMPARE(n.editor()->text(), body.mid(4) + first4);

    // Paste markup is the composer's reading of the clipboard; without it, disabled.
    QVERIFY(!n.action("mnuPasteMarkup")->isEnabled());
    RichTextBox *pastedInto = nullptr;
    // The callback receives the editor it acts on; installing it enables the item.
    n.window.setPasteMarkup([&](RichTextBox *editor) {
        pastedInto = editor;
        editor->setSelText(QStringLiteral("<read>"));
    });
    QVERIFY(n.action("mnuPasteMarkup")->isEnabled());
    n.action("mnuPasteMarkup")->trigger();
    QCOMPARE(pastedInto, n.editor());
    QVERIFY(n.editor()->text().endsWith(QLatin1String("<read>")));

    // Ctrl+S saves as the Save button does, and only when there is something to save.
    QApplication::setActiveWindow(&n.window);
    n.editor()->setFocus();
    n.prompter.shown.clear();
    QTest::keyClick(n.editor(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(n.prompter.texts(), QStringList{QStringLiteral("Saved")});
    QCOMPARE(f.body(0), n.editor()->text());
    QVERIFY(!n.button("cmdSave")->isEnabled());
    // A second Ctrl+S with nothing pending saves nothing and adds no second "Saved".
    QTest::keyClick(n.editor(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(n.prompter.texts(), QStringList{QStringLiteral("Saved")});
}

void tst_NotesWindow::deleteDropsTheDeletedNotesEdits()
{
    NotesFixture f;
    f.seed({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    Notes n;
    n.window.open();
    n.select(1);
    n.type(QStringLiteral("Unsaved "));
    // Deleting B while it has unsaved edits: only the confirmation is asked, and no Warning
    // question.
    n.action("mnuDelete")->trigger();

    QCOMPARE(n.prompter.texts(), QStringList{"Please confirm you wish to permanently\r\nremove B"});
    // C's file moved down to note1.rtf, and the window shows A with nothing pending: B's edits
    // were dropped with B.
    QCOMPARE(f.body(1), NotesFixture::bodyOf(QStringLiteral("C")));
    QCOMPARE(f.body(0), NotesFixture::bodyOf(QStringLiteral("A")));
    QCOMPARE(n.label()->text(), QStringLiteral("A"));
    QVERIFY(!n.window.textChanged());
}

void tst_NotesWindow::missingNoteFileShowsEmptyNote()
{
    NotesFixture f;
    f.seed({QStringLiteral("A"), QStringLiteral("B")});
    QVERIFY(QFile::remove(f.path(QStringLiteral("note1.rtf"))));
    Notes n;
    n.window.open();
    n.select(1);

    // The missing file is one error that names its path and carries detail text. The note opens
    // empty with Save off.
    QCOMPARE(n.prompter.count(QStringLiteral("error")), 1);
    QVERIFY(n.prompter.shown.at(0).text.contains(f.path(QStringLiteral("note1.rtf"))));
    QVERIFY(!n.prompter.shown.at(0).detail.isEmpty());
    QCOMPARE(n.editor()->text(), QString());
    QCOMPARE(n.label()->text(), QStringLiteral("B"));
    QVERIFY(!n.button("cmdSave")->isEnabled());

    // A popup of the missing note says so too and opens empty.
    n.action("mnuNew")->trigger();
    // Opening a popup of the same note reports the missing file a second time.
    QCOMPARE(n.prompter.count(QStringLiteral("error")), 2);
    QCOMPARE(n.window.popups().constFirst()->editor()->text(), QString());

    // Save writes the file again.
    n.type(QStringLiteral("Back"));
    n.button("cmdSave")->click();
    QCOMPARE(f.body(1), QStringLiteral("Back"));
}

void tst_NotesWindow::damagedIndexLoadsWhatIsThere_data()
{
    QTest::addColumn<QByteArray>("index");
    QTest::addColumn<QStringList>("names");

    // The fixture seeds these names with their files, then the index bytes are replaced by the
    // damaged ones.
    QTest::newRow("fewer names than announced") << QByteArray(" 4 \r\nA\r\nB\r\n") << QStringList{"A", "B"};
    QTest::newRow("count line not a number") << QByteArray("two\r\nA\r\nB\r\n") << QStringList{"A", "B"};
    QTest::newRow("negative count") << QByteArray("-3\r\nA\r\n") << QStringList{"A"};
    // " 2 " with no name lines, and an empty index, both fall back to the default name, shown with
    // note 0's body.
    QTest::newRow("count line only") << QByteArray(" 2 \r\n") << QStringList{"First Note"};
    QTest::newRow("empty index") << QByteArray() << QStringList{"First Note"};
}

void tst_NotesWindow::damagedIndexLoadsWhatIsThere()
{
    QFETCH(QByteArray, index);
    QFETCH(QStringList, names);

    NotesFixture f;
    f.seed(names);
    NotesFixture::writeFile(f.path(QStringLiteral("notes.ini")), index);
    Notes n;
    n.window.open();

    QCOMPARE(n.listNames(), names);
    QCOMPARE(n.window.store().lastNote(), names.size() - 1);
    // The damage is the only question, it names notes.ini, and the file keeps its damaged bytes.
    QCOMPARE(n.prompter.count(QStringLiteral("error")), 1);
    QCOMPARE(n.prompter.shown.size(), 1);
    QVERIFY(n.prompter.shown.at(0).text.contains(f.path(QStringLiteral("notes.ini"))));
    QCOMPARE(f.bytes(QStringLiteral("notes.ini")), index);
    QCOMPARE(n.editor()->text(), NotesFixture::bodyOf(names.at(0)));

    // The next rewrite of the index makes it consistent.
    n.prompter.inputs.enqueue(QStringLiteral("New"));
    n.button("cmdAdd")->click();
    // Add writes an index whose count matches the names loaded plus the new one.
    QCOMPARE(f.bytes(QStringLiteral("notes.ini")), NotesFixture::indexBytes(names + QStringList{"New"}));
}

void tst_NotesWindow::nameLinesEndAtCrLf_data()
{
    QTest::addColumn<QByteArray>("index");
    QTest::addColumn<QString>("first");

    QTest::newRow("lone LF in a name") << QByteArray(" 1 \r\nA\nB\r\nC\r\n") << "A\nB";
    QTest::newRow("lone CR in a name") << QByteArray(" 1 \r\nA\rB\r\nC\r\n") << "A\rB";
}

// A lone CR or LF is part of the name: the notes keep their names and numbers,
// and a rewrite of the index keeps the name as it was.
void tst_NotesWindow::nameLinesEndAtCrLf()
{
    QFETCH(QByteArray, index);
    QFETCH(QString, first);

    NotesFixture f;
    // Files exist for A and C, and the damaged index then names note 0 with a lone CR or LF
    // inside.
    f.seed({"A", "C"});
    NotesFixture::writeFile(f.path("notes.ini"), index);
    Notes n;
    n.window.open();
    QCOMPARE(n.listNames(), (QStringList{first, "C"}));
    QCOMPARE(n.window.store().lastNote(), 1);
    // A lone CR or LF is not damage: nothing is asked.
    QVERIFY(n.prompter.shown.isEmpty());

    n.select(1);
    QCOMPARE(n.label()->text(), QStringLiteral("C"));
    QCOMPARE(n.editor()->text(), NotesFixture::bodyOf("C"));
    n.prompter.inputs.enqueue("D");
    n.action("mnuRename")->trigger();
    // Renaming note 1 rewrites the index with only C's line changed; note 0's name keeps its lone
    // CR or LF. replace() changes index in place and returns it.
    QCOMPARE(f.bytes("notes.ini"), index.replace("C\r\n", "D\r\n"));
    QCOMPARE(n.listNames(), (QStringList{first, "D"}));
}

void tst_NotesWindow::unreadableIndexIsNeverReplaced()
{
    NotesFixture f;
    f.seed({QStringLiteral("A"), QStringLiteral("B")});
    // Larger than any index the program reads: it is refused unread.
    QFile index(f.path(QStringLiteral("notes.ini")));
    QVERIFY(index.open(QIODevice::ReadWrite));
    // One byte over TextFile::MaxSize.
    QVERIFY(index.resize(qint64(TextFile::MaxSize) + 1));
    index.close();

    Notes n;
    n.window.open();
    QCOMPARE(n.prompter.count(QStringLiteral("error")), 1);
    // The list falls back to the default name, while the editor shows note0.rtf's body, A.
    QCOMPARE(n.listNames(), QStringList{"First Note"});
    QCOMPARE(n.editor()->text(), NotesFixture::bodyOf(QStringLiteral("A")));

    n.prompter.inputs.enqueue(QStringLiteral("New"));
    n.button("cmdAdd")->click();
    n.select(0);
    n.prompter.inputs.enqueue(QStringLiteral("Renamed"));
    n.action("mnuRename")->trigger();
    // Add and Rename each report an error rather than write an index built from the fallback: 1 at
    // load + 1 + 1 = 3. The file keeps its size, and B's file is not overwritten.
    QCOMPARE(n.prompter.count(QStringLiteral("error")), 3);
    QCOMPARE(QFileInfo(f.path(QStringLiteral("notes.ini"))).size(), qint64(TextFile::MaxSize) + 1);
    QCOMPARE(n.listNames(), QStringList{"First Note"});
    QCOMPARE(f.body(1), NotesFixture::bodyOf(QStringLiteral("B")));
}

void tst_NotesWindow::addRefusedWhenStoreIsFull()
{
    NotesFixture f;
    QStringList names;
    // k runs from 0 to MaxLastNote, one name more than MaxLastNote, which the next checks expect
    // to be 32768.
    for (int k = 0; k <= NoteStore::MaxLastNote; ++k)
        names << QStringLiteral("N%1").arg(k);
    NotesFixture::writeFile(f.path(QStringLiteral("notes.ini")), NotesFixture::indexBytes(names));
    NotesFixture::writeFile(f.path(QStringLiteral("note0.rtf")), "zero");
    Notes n;
    n.window.open();
    QCOMPARE(n.window.store().lastNote(), 32767);
    QCOMPARE(n.list()->count(), 32768);
    // The edit is pending, yet Add is refused before any Warning question: the full-store message
    // is the only one, and the edit stays.
    n.type(QStringLiteral("x"));

    n.button("cmdAdd")->click();
    QCOMPARE(n.prompter.texts(),
             QStringList{QStringLiteral("The note store is full: it holds 32768 notes, the most it can hold.")});
    // The refusal carries the Critical icon.
    QCOMPARE(n.prompter.shown.at(0).icon, int(Prompter::Critical));
    QCOMPARE(f.bytes(QStringLiteral("notes.ini")), NotesFixture::indexBytes(names));
    QCOMPARE(f.files(), QStringList({"note0.rtf", "notes.ini"}));
    QVERIFY(n.window.textChanged());
}

void tst_NotesWindow::namesOutsideWindows1252Refused_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("name");

    QTest::newRow("Add, Greek") << "add" << QStringLiteral("\u03a9mega");
    QTest::newRow("Add, Japanese") << "add" << QStringLiteral("\u65e5\u672c");
    QTest::newRow("Rename, Cyrillic") << "rename" << QStringLiteral("\u0416uk");
    // A name holding an LF is refused too, though the index reader keeps a lone LF inside a name.
    QTest::newRow("Rename, line break") << "rename" << QStringLiteral("one\ntwo");
}

void tst_NotesWindow::namesOutsideWindows1252Refused()
{
    QFETCH(QString, step);
    QFETCH(QString, name);

    NotesFixture f;
    f.seed({QStringLiteral("A")});
    Notes n;
    n.window.open();
    n.select(0);
    n.prompter.inputs.enqueue(name);
    if (step == QLatin1String("add"))
        n.button("cmdAdd")->click();
    else
        n.action("mnuRename")->trigger();

    // Exactly one message is shown besides the name box: the refusal, captioned Error and quoting
    // the name. Nothing is written.
    QCOMPARE(n.prompter.count(QStringLiteral("message")), 1);
    const ScriptedPrompter::Shown &refusal = n.prompter.shown.constLast();
    QVERIFY(refusal.text.contains(name));
    QCOMPARE(refusal.caption, QStringLiteral("Error"));
    QCOMPARE(f.bytes(QStringLiteral("notes.ini")), NotesFixture::indexBytes({"A"}));
    QCOMPARE(f.files(), expectedFiles(1));
    QCOMPARE(n.listNames(), QStringList{"A"});
    QCOMPARE(n.label()->text(), QStringLiteral("A"));
}

void tst_NotesWindow::deleteWithALaterFileMissingCompletes()
{
    NotesFixture f;
    f.seed({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    // Note 2's file is gone: C stays without a file, one number lower.
    QVERIFY(QFile::remove(f.path(QStringLiteral("note2.rtf"))));
    Notes n;
    n.window.open();
    n.select(0);
    // A is note0, B note1, C had note2 and D note3. After deleting A, B takes 0, C takes 1 with no
    // file, and D takes 2, leaving note0.rtf and note2.rtf.
    n.action("mnuDelete")->trigger();

    QCOMPARE(n.prompter.count(QStringLiteral("error")), 0);
    QCOMPARE(f.bytes(QStringLiteral("notes.ini")), NotesFixture::indexBytes({"B", "C", "D"}));
    QCOMPARE(f.body(0), NotesFixture::bodyOf(QStringLiteral("B")));
    QCOMPARE(f.body(2), NotesFixture::bodyOf(QStringLiteral("D")));
    QCOMPARE(f.files(), QStringList({"note0.rtf", "note2.rtf", "notes.ini"}));
    QCOMPARE(n.listNames(), QStringList({"B", "C", "D"}));
    QCOMPARE(n.label()->text(), QStringLiteral("B"));
}

// A rename that really fails half-way (an immutable note file) undoes the
// renumbering already done: every note is back under its own name, and the
// window's names are those of the files, so a later Rename writes no stale ones.
void tst_NotesWindow::deleteUndoneWhenRenumberingFails()
{
    NotesFixture f;
    const QStringList names{"A", "B", "C", "D", "E"};
    f.seed(names);
    // The test is skipped when set stays false.
    Immutable stuck(f.path(QStringLiteral("note3.rtf")));
    if (!stuck.set)
        QSKIP("this file system cannot make a file immutable (needs root and ext4 or tmpfs)");
    Notes n;
    n.window.open();
    n.select(1);
    n.type(QStringLiteral("Pending "));
    n.action("mnuDelete")->trigger();

    // One error, naming note3.rtf, the file that could not be moved.
    QCOMPARE(n.prompter.count(QStringLiteral("error")), 1);
    QVERIFY(n.prompter.shown.constLast().text.contains(f.path(QStringLiteral("note3.rtf"))));
    // The index and every body match the seed, so the renumbering done before the failure was
    // reversed.
    QCOMPARE(f.bytes(QStringLiteral("notes.ini")), NotesFixture::indexBytes(names));
    for (int k = 0; k < names.size(); ++k)
        QCOMPARE(f.body(k), NotesFixture::bodyOf(names.at(k)));
    QCOMPARE(f.files(), expectedFiles(5));
    QCOMPARE(n.listNames(), names);
    QCOMPARE(n.label()->text(), QStringLiteral("B"));
    // The edits of the note that was not deleted are still there.
    QVERIFY(n.window.textChanged());
    QVERIFY(n.editor()->text().startsWith(QLatin1String("Pending ")));

    // A later Rename writes the index from the names the window now holds; only B's line changes.
    n.prompter.inputs.enqueue(QStringLiteral("Bee"));
    n.action("mnuRename")->trigger();
    QCOMPARE(f.bytes(QStringLiteral("notes.ini")), NotesFixture::indexBytes({"A", "Bee", "C", "D", "E"}));
}

void tst_NotesWindow::failedWritesChangeNothing_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("blocked");

    QTest::newRow("Save, note file") << "save" << "note1.rtf";
    QTest::newRow("Add, new note file") << "add" << "note2.rtf";
    QTest::newRow("Add, index") << "add" << "notes.ini";
    QTest::newRow("Rename, index") << "rename" << "notes.ini";
    QTest::newRow("Delete, index") << "delete" << "notes.ini";
}

void tst_NotesWindow::failedWritesChangeNothing()
{
    QFETCH(QString, step);
    QFETCH(QString, blocked);

    NotesFixture f;
    const QStringList names{QStringLiteral("A"), QStringLiteral("B")};
    f.seed(names);
    Notes n;
    n.window.open();
    n.select(1);
    // The blocked file is chosen per row and blocked once the window is open and B selected.
    NotesFixture::blockWrites(f.path(blocked));
    n.prompter.inputs.enqueue(QStringLiteral("New"));
    // Ok answers the delete's confirmation; the input New serves Add and Rename.
    n.prompter.answers.enqueue(Prompter::Ok);

    if (step == QLatin1String("save")) {
        n.type(QStringLiteral("Kept "));
        n.button("cmdSave")->click();
        // The edits stay pending: nothing said they were saved.
        QVERIFY(n.button("cmdSave")->isEnabled());
        QVERIFY(n.window.textChanged());
        QVERIFY(!n.prompter.texts().contains(QStringLiteral("Saved")));
    } else if (step == QLatin1String("add")) {
        n.button("cmdAdd")->click();
    } else if (step == QLatin1String("rename")) {
        n.action("mnuRename")->trigger();
    } else {
        n.action("mnuDelete")->trigger();
    }

    // Each failed step shows one error naming the blocked file, and the list and store keep both
    // names.
    QCOMPARE(n.prompter.count(QStringLiteral("error")), 1);
    const ScriptedPrompter::Shown &report = n.prompter.shown.constLast();
    QCOMPARE(report.kind, QStringLiteral("error"));
    QVERIFY(report.text.contains(f.path(blocked)));
    QCOMPARE(n.listNames(), names);
    QCOMPARE(n.window.store().noteNames(), names);
    QCOMPARE(n.label()->text(), QStringLiteral("B"));
    QCOMPARE(f.body(0), NotesFixture::bodyOf(QStringLiteral("A")));
    // When B's file is blocked the edit stays in the editor, so its body and editor text are
    // compared only in the other rows.
    if (blocked != QLatin1String("note1.rtf")) {
        QCOMPARE(f.body(1), NotesFixture::bodyOf(QStringLiteral("B")));
        QCOMPARE(n.editor()->text(), NotesFixture::bodyOf(QStringLiteral("B")));
    }
    if (blocked != QLatin1String("notes.ini"))
        QCOMPARE(f.bytes(QStringLiteral("notes.ini")), NotesFixture::indexBytes(names));
    // No file set aside for deletion is left behind.
    QVERIFY(!f.files().join(QLatin1Char(' ')).contains(QLatin1String(".deleted")));
}

// Note files the index does not name (no index, an empty one, one naming
// fewer notes, a gap) are kept as recovered notes; Add writes after them.
void tst_NotesWindow::unnamedNoteFilesAreKept_data()
{
    // "none" stands for no index file at all.
    QTest::addColumn<QByteArray>("index"); // "none": no index at all
    QTest::addColumn<QStringList>("files"); // note files on disk, by number
    QTest::addColumn<QStringList>("names"); // what the list shows afterwards

    // With no index, note0.rtf is shown under the default name and each further file is kept as a
    // recovered note.
    QTest::newRow("no index") << QByteArray("none") << QStringList{"note0.rtf", "note1.rtf", "note2.rtf"}
                              << QStringList{"First Note", "Recovered from note1.rtf", "Recovered from note2.rtf"};
    QTest::newRow("empty index") << QByteArray() << QStringList{"note0.rtf", "note1.rtf"}
                                 << QStringList{"First Note", "Recovered from note1.rtf"};
    QTest::newRow("index naming fewer notes") << QByteArray(" 0 \r\nA\r\n")
                                              << QStringList{"note0.rtf", "note1.rtf", "note2.rtf"}
                                              << QStringList{"A", "Recovered from note1.rtf", "Recovered from note2.rtf"};
    // note5.rtf is above the last note, with a gap: it becomes note 2 and its file moves down to
    // note2.rtf.
    QTest::newRow("a gap above the last note")
        << QByteArray(" 1 \r\nA\r\nB\r\n") << QStringList{"note0.rtf", "note1.rtf", "note5.rtf"}
        << QStringList{"A", "B", "Recovered from note5.rtf"};
}

void tst_NotesWindow::unnamedNoteFilesAreKept()
{
    QFETCH(QByteArray, index);
    QFETCH(QStringList, files);
    QFETCH(QStringList, names);

    NotesFixture f;
    QStringList bodies;
    for (const QString &file : files) {
        // Each file gets its own text, encoded by TextFile::encode, so a moved or overwritten file
        // shows.
        bodies << QStringLiteral("Only copy of ") + file;
        NotesFixture::writeFile(f.path(file), TextFile::encode(bodies.constLast()));
    }
    if (index != "none")
        NotesFixture::writeFile(f.path(QStringLiteral("notes.ini")), index);

    Notes n;
    n.window.open();
    QCOMPARE(n.listNames(), names);
    const QStringList messages = n.prompter.texts(QStringLiteral("message"));
    // One message, captioned Recovered notes, names the last recovered file.
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.at(0).contains(files.constLast()));
    QCOMPARE(n.prompter.shown.constLast().caption, QStringLiteral("Recovered notes"));
    // Every file kept its text; a gap closed by moving the file down.
    for (int k = 0; k < files.size(); ++k)
        QCOMPARE(f.body(k), bodies.at(k));
    // The index is rewritten at once to name the recovered notes.
    QCOMPARE(f.bytes(QStringLiteral("notes.ini")), NotesFixture::indexBytes(names));

    n.prompter.inputs.enqueue(QStringLiteral("New"));
    n.button("cmdAdd")->click();
    QCOMPARE(n.listNames(), names + QStringList{"New"});
    for (int k = 0; k < files.size(); ++k)
        QCOMPARE(f.body(k), bodies.at(k));
    // The new note takes the first number after every kept file: 3 in each row.
    QCOMPARE(f.body(files.size()), QStringLiteral("New\r\nNew Note"));
}

void tst_NotesWindow::addNeverOverwritesAFileThatAppeared()
{
    NotesFixture f;
    f.seed({QStringLiteral("A"), QStringLiteral("B")});
    Notes n;
    n.window.open();
    // Appears while the window is open (a copy put back by hand, say).
    NotesFixture::writeFile(f.path(QStringLiteral("note2.rtf")), "Only copy");
    n.prompter.inputs.enqueue(QStringLiteral("New"));
    n.button("cmdAdd")->click();

    // The file that appeared after opening is kept as note 2 when Add runs, and the new note takes
    // number 3.
    QCOMPARE(n.listNames(), QStringList({"A", "B", "Recovered from note2.rtf", "New"}));
    QCOMPARE(f.body(2), QStringLiteral("Only copy"));
    QCOMPARE(f.body(3), QStringLiteral("New\r\nNew Note"));
    QCOMPARE(n.label()->text(), QStringLiteral("New"));
    QCOMPARE(f.bytes(QStringLiteral("notes.ini")),
             NotesFixture::indexBytes({"A", "B", "Recovered from note2.rtf", "New"}));
}

// The application folder on a real full file system: every write fails by
// size. Nothing may claim success, and every file keeps its bytes.
void tst_NotesWindow::fullDiskChangesNothing_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("Save") << "save";
    QTest::newRow("Add") << "add";
    QTest::newRow("Rename") << "rename";
    QTest::newRow("Delete") << "delete";
}

void tst_NotesWindow::fullDiskChangesNothing()
{
    QFETCH(QString, step);
    FullDisk disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    NotesFixture f;
    // QUORVANE_HOME points the window at the full file system.
    qputenv("QUORVANE_HOME", QFile::encodeName(disk.path()));
    const QStringList names{QStringLiteral("A"), QStringLiteral("B")};
    NotesFixture::seedIn(disk.path(), names);
    // .filler is left out of the snapshot: it is not one of the store's files.
    auto snapshot = [&] {
        QMap<QString, QByteArray> files;
        for (const QString &name : NotesFixture::filesIn(disk.path()))
            if (name != QLatin1String(".filler"))
                files.insert(name, NotesFixture::readAll(disk.filePath(name)));
        return files;
    };
    const QMap<QString, QByteArray> before = snapshot();

    Notes n;
    n.window.open();
    n.select(0);
    // The disk is filled only after open, so loading itself succeeds.
    QVERIFY(disk.fill());
    // A longer name makes the rename need more space than the old index used.
    n.prompter.inputs.enqueue(QStringLiteral("A much longer name than the one it had before"));
    if (step == QLatin1String("save")) {
        // 3000 characters make the saved note larger than the one on disk.
        n.type(QString(3000, QLatin1Char('w')));
        n.button("cmdSave")->click();
        QVERIFY(n.window.textChanged());
        QVERIFY(n.button("cmdSave")->isEnabled());
    } else if (step == QLatin1String("add")) {
        n.button("cmdAdd")->click();
    } else if (step == QLatin1String("rename")) {
        n.action("mnuRename")->trigger();
    } else {
        n.action("mnuDelete")->trigger();
    }

    // A failed write must never be followed by the "Saved" message.
    QVERIFY2(!n.prompter.texts().contains(QStringLiteral("Saved")), "a failed save said Saved");
    QCOMPARE(n.prompter.count(QStringLiteral("error")), 1);
    QVERIFY(!n.prompter.shown.constLast().detail.isEmpty());
    disk.empty();
    // Every store file keeps its bytes, and the list and label still show the state from before.
    QCOMPARE(snapshot(), before);
    QCOMPARE(n.listNames(), names);
    QCOMPARE(n.label()->text(), QStringLiteral("A"));
}

void tst_NotesWindow::failedSaveAtThePromptKeepsEdits_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::newRow("list click") << "list";
    QTest::newRow("close") << "close";
    QTest::newRow("Add") << "add";
}

void tst_NotesWindow::failedSaveAtThePromptKeepsEdits()
{
    QFETCH(QString, trigger);

    NotesFixture f;
    f.seed({QStringLiteral("A"), QStringLiteral("B")});
    Notes n;
    n.window.open();
    n.select(0);
    n.type(QStringLiteral("Precious "));
    // The note's file is blocked after the edit, so the save that Yes starts will fail.
    NotesFixture::blockWrites(f.path(QStringLiteral("note0.rtf")));
    // Yes answers the Warning question; New would answer a name box that must never open.
    n.prompter.answers.enqueue(Prompter::Yes);
    n.prompter.inputs.enqueue(QStringLiteral("New"));

    if (trigger == QLatin1String("list"))
        n.select(1);
    else if (trigger == QLatin1String("close"))
        QVERIFY(!n.window.close());
    else
        n.button("cmdAdd")->click();

    // The Warning is the only message shown, followed by one error. The failed save stops the
    // switch, the close or the Add: no name is asked and nothing changes.
    QCOMPARE(n.prompter.texts("message"), QStringList{Warning});
    QCOMPARE(n.prompter.count(QStringLiteral("error")), 1);
    QCOMPARE(n.prompter.count(QStringLiteral("input")), 0);
    QVERIFY(n.editor()->text().startsWith(QLatin1String("Precious ")));
    QVERIFY(n.window.textChanged());
    QCOMPARE(n.label()->text(), QStringLiteral("A"));
    QCOMPARE(n.window.store().currentNote(), 0);
    QCOMPARE(n.window.listIndex(), 0);
    QVERIFY(n.window.isVisible());
    QCOMPARE(f.bytes(QStringLiteral("notes.ini")), NotesFixture::indexBytes({"A", "B"}));
}

void tst_NotesWindow::unreadableNoteIsNeverWrittenOver_data()
{
    QTest::addColumn<bool>("transient");

    QTest::newRow("too large to read") << false;
    QTest::newRow("a read error that passes") << true;
}

// A note whose file is there but could not be read is shown read-only, and
// Save, Rename and Delete leave its bytes as they are.
void tst_NotesWindow::unreadableNoteIsNeverWrittenOver()
{
    QFETCH(bool, transient);

    NotesFixture f;
    f.seed({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    const QString file = f.path(QStringLiteral("note1.rtf"));
    const QByteArray original = f.bytes(QStringLiteral("note1.rtf"));
    // 300 * 1024 * 1024 bytes after resize, past what the note loader reads.
    const qint64 large = 300LL * 1024 * 1024;
    if (transient) {
        // Unreadable while the note is loaded, readable again right after.
        NotesFixture::blockWrites(file);
    } else {
        QFile big(file);
        QVERIFY(big.open(QIODevice::WriteOnly | QIODevice::Append));
        QVERIFY(big.resize(large));
    }
    // For the large file, its size and first bytes must be unchanged, since resize filled the
    // rest. For the transient case the whole file must match.
    auto intact = [&](const QString &path) {
        if (!transient) {
            QFile kept(path);
            return kept.size() == large && kept.open(QIODevice::ReadOnly) && kept.read(original.size()) == original;
        }
        return NotesFixture::readAll(path) == original;
    };

    Notes n;
    n.window.open();
    n.select(1);
    QCOMPARE(n.prompter.count(QStringLiteral("error")), 1);
    QVERIFY(n.prompter.shown.constLast().text.contains(file));
    // The unreadable note is shown read-only, with a placeholder text instead of its body.
    QVERIFY(n.editor()->isReadOnly());
    QVERIFY(!n.editor()->placeholderText().isEmpty());
    if (transient) {
        // The file becomes readable again right after the load, so only the window's own record
        // keeps it from being written.
        QVERIFY(QDir(file).removeRecursively());
        NotesFixture::writeFile(file, original);
    }

    // The typing, the font item and Save must neither write the file nor show "Saved".
    n.type(QStringLiteral("Typed over"));
    n.action("mnuLuc")->trigger();
    n.button("cmdSave")->click();
    QVERIFY(!n.prompter.texts().contains(QStringLiteral("Saved")));
    QVERIFY(intact(file));

    n.prompter.inputs.enqueue(QStringLiteral("Renamed"));
    // Rename changes only the index line; the note's file is left alone.
    n.action("mnuRename")->trigger();
    QCOMPARE(f.bytes(QStringLiteral("notes.ini")), NotesFixture::indexBytes({"A", "Renamed", "C"}));
    QVERIFY(intact(file));

    // Delete keeps the file aside under a new name and says where.
    n.prompter.answers.enqueue(Prompter::Ok);
    n.action("mnuDelete")->trigger();
    QCOMPARE(n.listNames(), QStringList({"A", "C"}));
    QCOMPARE(f.body(1), NotesFixture::bodyOf(QStringLiteral("C")));
    // The file is kept aside as note1.rtf.kept, C's file moves down to note1.rtf, and the last
    // message names the kept path.
    QVERIFY(intact(f.path(QStringLiteral("note1.rtf.kept"))));
    QVERIFY(n.prompter.texts().constLast().contains(f.path(QStringLiteral("note1.rtf.kept"))));
    QCOMPARE(f.files(), QStringList({"note0.rtf", "note1.rtf", "note1.rtf.kept", "notes.ini"}));
}

void tst_NotesWindow::linksNeverCarryWritesOutside_data()
{
    QTest::addColumn<QString>("link"); // the store's file that is a link elsewhere
    QTest::addColumn<QString>("step");

    QTest::newRow("Save through a note file") << "note1.rtf" << "save";
    QTest::newRow("Rename through the index") << "notes.ini" << "rename";
}

// A store file planted as a link to a file outside the data folder is read,
// but never written through.
void tst_NotesWindow::linksNeverCarryWritesOutside()
{
    QFETCH(QString, link);
    QFETCH(QString, step);

    NotesFixture f;
    f.seed({QStringLiteral("A"), QStringLiteral("B")});
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(link);
    // The store's file is moved out of the data folder and a symlink to it is put in its place.
    QVERIFY(QFile::rename(f.path(link), victim));
    QVERIFY(QFile::link(victim, f.path(link)));
    const QByteArray theirs = NotesFixture::readAll(victim);

    Notes n;
    n.window.open();
    n.select(1);
    if (step == QLatin1String("save")) {
        n.type(QStringLiteral("Typed "));
        n.button("cmdSave")->click();
    } else {
        n.prompter.inputs.enqueue(QStringLiteral("Renamed"));
        n.action("mnuRename")->trigger();
    }
    // One error whose detail says "outside". The target keeps its bytes, and the link is still a
    // link, not replaced by a regular file.
    QCOMPARE(n.prompter.count(QStringLiteral("error")), 1);
    QVERIFY(n.prompter.shown.constLast().detail.contains(QLatin1String("outside")));
    QCOMPARE(NotesFixture::readAll(victim), theirs);
    QVERIFY(QFileInfo(f.path(link)).isSymLink());
}

void tst_NotesWindow::damagedJournalIsAskedAboutOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("moveAside");

    QTest::newRow("cut short, moved aside") << "cut" << true;
    QTest::newRow("garbage, kept") << "garbage" << false;
    QTest::newRow("over 1 MB, moved aside") << "large" << true;
    QTest::newRow("a FIFO, moved aside") << "fifo" << true;
    QTest::newRow("a folder, moved aside") << "folder" << true;
}

// A journal that can't be read is asked about once, with a choice, and the
// notes load either way.
void tst_NotesWindow::damagedJournalIsAskedAboutOnce()
{
    QFETCH(QString, kind);
    QFETCH(bool, moveAside);

    NotesFixture f;
    f.seed({QStringLiteral("A"), QStringLiteral("B")});
    const QString journal = f.path(QStringLiteral("notes.journal"));
    if (kind == QLatin1String("cut"))
        NotesFixture::writeFile(journal, "operation=pack\r\nphase=sw");
    else if (kind == QLatin1String("garbage"))
        NotesFixture::writeFile(journal, QByteArray("\x01\xff\x00 no lines here"));
    else if (kind == QLatin1String("large"))
        NotesFixture::writeFile(journal, QByteArray(1024 * 1024 + 1, '='));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkpath(journal + QStringLiteral("/inside")));

    {
        Notes n;
        // Yes moves the journal aside to notes.journal.damaged; No keeps it where it is.
        n.prompter.answers.enqueue(moveAside ? Prompter::Yes : Prompter::No);
        n.window.open();
        QCOMPARE(n.prompter.shown.size(), 1);
        QCOMPARE(n.prompter.shown.at(0).buttons, int(Prompter::YesNo));
        QVERIFY(n.prompter.shown.at(0).text.contains(journal));
        // Whatever the answer, the notes load.
        QCOMPARE(n.listNames(), QStringList({"A", "B"}));
    }
    QCOMPARE(NoteJournal::entryExists(journal), !moveAside);
    QCOMPARE(NoteJournal::entryExists(journal + QStringLiteral(".damaged")), moveAside);
    Notes again;
    again.window.open();
    // A reopen asks again only when the damaged journal was kept.
    QCOMPARE(again.prompter.shown.size(), moveAside ? 0 : 1);
}

QTEST_MAIN(tst_NotesWindow)
#include "tst_noteswindow.moc"
