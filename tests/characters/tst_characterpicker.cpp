/*
 * Drives the character picker dialog through its widgets as a user would, over a RichTextBox
 * editor and a ScriptedPrompter that records each message shown and answers questions from a
 * queue. Each test gets a fresh temporary folder, set as the program's home through an environment
 * variable, where the list file chars.ini is read and written; init and cleanup create and drop it
 * together with the editor. The tests cover layout and focus, how the list's selection fills the
 * name box, the save question asked on closing, what OK inserts into the post and in what
 * formatting, and how file errors are reported while the dialog stays open.
 */
#include "characterpicker.h"
#include "markupconverter.h"
#include "richtextbox.h"
#include "scriptedprompter.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

constexpr quint32 TitleColour = 16724736; // #0033FF
constexpr quint32 TextColour = 0x00008000; // green: tells step 9 apart from the default black

// The save question's text and caption, compared exactly with what the prompter recorded.
const QString SaveText = QStringLiteral("Save New entries?");
const QString SaveCaption = QStringLiteral("Save Entries?");

// The item texts from top to bottom, for comparing the list's order.
QStringList itemTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

} // namespace

class tst_CharacterPicker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowLayout_data();
    void windowLayout();
    void opensWithEmptyFocusedNameBox();
    void listFileStates_data();
    void listFileStates();
    void closingWays_data();
    void closingWays();
    void addedNamesLastUntilTheNextOpening();
    void choosingAnEntryFillsTheNameBox();
    void firstArrowKeySelectsTheFocusedEntry_data();
    void firstArrowKeySelectsTheFocusedEntry();
    void userCannotClearTheSelection_data();
    void userCannotClearTheSelection();
    void enterAddsWithoutPressingAButton();
    void okInsertsNameLine_data();
    void okInsertsNameLine();
    void nameTheFileCannotHoldIsInsertedButNotSaved();
    void fileFailuresKeepTheDialogUsable_data();
    void fileFailuresKeepTheDialogUsable();

private:
    QString listPath() const { return m_dir->filePath(u"chars.ini"_qs); }
    void writeList(const QByteArray &bytes);
    QByteArray readList() const;
    std::unique_ptr<CharacterPicker> open(CharacterPicker::Style style = {});
    // Runs the dialog modally, as the composer does, with `actions` driving it.
    int runModal(CharacterPicker *picker, const std::function<void()> &actions);
    static void addName(CharacterPicker *picker, const QString &name);
    static QLineEdit *nameBox(CharacterPicker *p) { return p->findChild<QLineEdit *>(u"txtName"_qs); }
    static QListWidget *names(CharacterPicker *p) { return p->findChild<QListWidget *>(u"lstNames"_qs); }
    static QPushButton *button(CharacterPicker *p, const QString &name)
    {
        return p->findChild<QPushButton *>(name);
    }

    // Made fresh for each test in init: the temporary folder serving as home, the editor the
    // picker inserts into, and the prompter.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RichTextBox> m_editor;
    ScriptedPrompter m_prompter;
};

void tst_CharacterPicker::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void tst_CharacterPicker::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The picker finds chars.ini through this variable, so each test reads and writes its own
    // file; cleanup unsets it.
    qputenv("QUORVANE_HOME", QFile::encodeName(m_dir->path()));
    m_editor = std::make_unique<RichTextBox>();
    // Resets the prompter to a default-constructed one, so queued answers and records do not carry
    // over from the previous test.
    m_prompter = ScriptedPrompter();
}

void tst_CharacterPicker::cleanup()
{
    m_editor.reset();
    m_dir.reset();
    qunsetenv("QUORVANE_HOME");
}

void tst_CharacterPicker::writeList(const QByteArray &bytes)
{
    QFile file(listPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray tst_CharacterPicker::readList() const
{
    QFile file(listPath());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<no file>");
    return file.readAll();
}

// A Style whose titleColour is 0, as a default one, gets both test colours; a style passed with
// colours keeps them, and its bold and italic flags are used either way.
std::unique_ptr<CharacterPicker> tst_CharacterPicker::open(CharacterPicker::Style style)
{
    if (style.titleColour == 0) {
        style.titleColour = TitleColour;
        style.textColour = TextColour;
    }
    // Shown without exec, so each click acts at once and the test checks the result right after
    // it.
    auto picker = std::make_unique<CharacterPicker>(m_editor.get(), style, &m_prompter);
    picker->show();
    return picker;
}

int tst_CharacterPicker::runModal(CharacterPicker *picker, const std::function<void()> &actions)
{
    QPointer<CharacterPicker> guard(picker);
    bool stuck = false;
    // Queued with a zero delay, the actions run inside exec's event loop, once the dialog has
    // started.
    QTimer::singleShot(0, picker, actions);
    // A dialog that fails to close must fail the test, not hang it.
    QTimer::singleShot(10000, picker, [&] {
        if (guard && guard->isVisible()) {
            stuck = true;
            // done(-1) ends exec with -1, the value the callers take as a stuck dialog.
            guard->done(-1);
        }
    });
    const int result = picker->exec();
    if (stuck)
        qWarning("dialog did not close");
    return stuck ? -1 : result;
}

void tst_CharacterPicker::addName(CharacterPicker *picker, const QString &name)
{
    QLineEdit *box = nameBox(picker);
    box->setText(name);
    // Return in the name box adds the typed name to the list without closing the dialog.
    QTest::keyClick(box, Qt::Key_Return);
}

void tst_CharacterPicker::windowLayout_data()
{
    // Expected geometry of each control and, for the buttons, its caption; the name box and the
    // list have none.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");

    // Twips / 15.
    QTest::newRow("name box") << u"txtName"_qs << QRect(0, 0, 145, 19) << QString();
    QTest::newRow("list") << u"lstNames"_qs << QRect(0, 24, 145, 238) << QString();
    QTest::newRow("OK") << u"cmdOK"_qs << QRect(0, 264, 65, 17) << u"OK"_qs;
    QTest::newRow("Close") << u"cmdClose"_qs << QRect(80, 264, 65, 17) << u"Close"_qs;
}

void tst_CharacterPicker::windowLayout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    const auto picker = open();
    QCOMPARE(picker->objectName(), u"forCharacters"_qs);
    QCOMPARE(picker->windowTitle(), u"Select Character"_qs);
    // The size is fixed: the minimum and maximum sizes agree, and the window is a tool window with
    // a close button but no minimise or maximise button.
    QCOMPARE(picker->size(), QSize(146, 283));
    QCOMPARE(picker->minimumSize(), picker->maximumSize());
    const Qt::WindowFlags flags = picker->windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags & Qt::MSWindowsFixedSizeDialogHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    auto *control = picker->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    if (auto *push = qobject_cast<QPushButton *>(control)) {
        QCOMPARE(push->text(), caption);
        // Neither button is a default, so Return in the name box adds a name instead of pressing
        // OK.
        QVERIFY(!push->isDefault());
        QVERIFY(!push->autoDefault());
    }
}

void tst_CharacterPicker::opensWithEmptyFocusedNameBox()
{
    writeList("Bob\r\nAnn\r\n");
    const auto picker = open();
    QVERIFY(QTest::qWaitForWindowActive(picker.get()));
    QCOMPARE(QApplication::focusWidget(), nameBox(picker.get()));
    QVERIFY(nameBox(picker.get())->text().isEmpty());
    QVERIFY(names(picker.get())->selectedItems().isEmpty());

    // Focus order: name box, list, OK, Close.
    const QStringList order{u"txtName"_qs, u"lstNames"_qs, u"cmdOK"_qs, u"cmdClose"_qs, u"txtName"_qs};
    // Starts at 1 because focus begins on txtName; the last entry checks that Tab wraps from Close
    // back to the name box.
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), order.at(i));
    }
    // Passing through the list chose nothing.
    QVERIFY(nameBox(picker.get())->text().isEmpty());
    QVERIFY(names(picker.get())->selectedItems().isEmpty());
}

void tst_CharacterPicker::listFileStates_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("after");

    const int yes = Prompter::Yes;
    const int no = Prompter::No;
    const QStringList none;

    // answer is the reply queued for the save question; rows that add nothing expect no question,
    // so their 0 is never used.
    QTest::newRow("missing, nothing added: created empty, no question")
        << false << QByteArray() << none << none << 0 << QByteArray();
    QTest::newRow("missing, added, Yes") << false << QByteArray() << none << QStringList{u"Zed"_qs}
                                         << yes << QByteArray("Zed\r\n");
    QTest::newRow("empty, added, No") << true << QByteArray() << none << QStringList{u"Zed"_qs} << no
                                      << QByteArray();
    // Close with Yes rewrites the whole file in sorted order rather than appending the new name;
    // with No, or with nothing added, the file keeps its own order.
    QTest::newRow("out of order, added, Yes: rewritten sorted")
        << true << QByteArray("carol\r\nAlice\r\nbob\r\n")
        << QStringList{u"Alice"_qs, u"bob"_qs, u"carol"_qs} << QStringList{u"Dave"_qs} << yes
        << QByteArray("Alice\r\nbob\r\ncarol\r\nDave\r\n");
    QTest::newRow("out of order, added, No: unchanged")
        << true << QByteArray("carol\r\nAlice\r\nbob\r\n")
        << QStringList{u"Alice"_qs, u"bob"_qs, u"carol"_qs} << QStringList{u"Dave"_qs} << no
        << QByteArray("carol\r\nAlice\r\nbob\r\n");
    QTest::newRow("out of order, nothing added: not rewritten")
        << true << QByteArray("carol\r\nAlice\r\n") << QStringList{u"Alice"_qs, u"carol"_qs} << none
        << 0 << QByteArray("carol\r\nAlice\r\n");
    QTest::newRow("empty line shows first and is written back")
        << true << QByteArray("Bob\r\n\r\nAl\r\n") << QStringList{QString(), u"Al"_qs, u"Bob"_qs}
        << QStringList{u"Cy"_qs} << yes << QByteArray("\r\nAl\r\nBob\r\nCy\r\n");
    // Names differing only in case are separate entries; BOB, added last, goes after the equal bob
    // and Bob.
    QTest::newRow("duplicates differing in case")
        << true << QByteArray("bob\r\nBob\r\nann\r\n") << QStringList{u"ann"_qs, u"bob"_qs, u"Bob"_qs}
        << QStringList{u"BOB"_qs} << yes << QByteArray("ann\r\nbob\r\nBob\r\nBOB\r\n");
    QTest::newRow("Enter on an empty name box adds an empty entry")
        << true << QByteArray("Ann\r\n") << QStringList{u"Ann"_qs} << QStringList{QString()} << yes
        << QByteArray("\r\nAnn\r\n");
    // Entries are not made unique: a name added twice shows and is saved twice.
    QTest::newRow("the same name twice")
        << true << QByteArray("Ann\r\n") << QStringList{u"Ann"_qs} << QStringList{u"Eve"_qs, u"Eve"_qs}
        << yes << QByteArray("Ann\r\nEve\r\nEve\r\n");
    QTest::newRow("last line without its end")
        << true << QByteArray("Zoe\r\nAnn") << QStringList{u"Ann"_qs, u"Zoe"_qs}
        << QStringList{u"Max"_qs} << yes << QByteArray("Ann\r\nMax\r\nZoe\r\n");
}

// What the list shows for a file, and what Close writes back.
void tst_CharacterPicker::listFileStates()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, before);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, added);
    QFETCH(int, answer);
    QFETCH(QByteArray, after);

    if (exists)
        writeList(before);
    const auto picker = open();
    QCOMPARE(readList(), before); // a missing file is created empty
    // The list shows the file's names sorted ignoring case, not in file order.
    QCOMPARE(itemTexts(names(picker.get())), shown);

    QStringList expectedItems = shown;
    for (const QString &name : added) {
        addName(picker.get(), name);
        expectedItems << name;
    }
    // Added names go after existing ones that compare equal ignoring case, so a stable
    // case-insensitive sort of shown plus added gives the expected list.
    std::stable_sort(expectedItems.begin(), expectedItems.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QCOMPARE(itemTexts(names(picker.get())), expectedItems);

    // Queued before the click, since the save question is asked while Close is handled.
    m_prompter.answers.enqueue(answer);
    QTest::mouseClick(button(picker.get(), u"cmdClose"_qs), Qt::LeftButton);
    QVERIFY(!picker->isVisible());
    if (added.isEmpty()) {
        QCOMPARE(m_prompter.shown.size(), 0);
    } else {
        QCOMPARE(m_prompter.shown.size(), 1);
        const ScriptedPrompter::Shown &asked = m_prompter.shown.constFirst();
        QCOMPARE(asked.kind, u"message"_qs);
        QCOMPARE(asked.text, SaveText);
        QCOMPARE(asked.caption, SaveCaption);
        QCOMPARE(asked.buttons, int(Prompter::YesNo));
        QCOMPARE(asked.icon, int(Prompter::NoIcon));
    }
    QCOMPARE(readList(), after);
    // Close never inserts into the post, whatever the answer.
    QVERIFY(m_editor->text().isEmpty());
}

void tst_CharacterPicker::closingWays_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QByteArray>("file");

    const QByteArray old("Old\r\n");
    const QStringList ann{u"Ann"_qs};
    // OK inserts the name box's text and a line break, asking the save question only when names
    // were added; the title bar and Esc close without asking, insert nothing and drop the added
    // names.
    QTest::newRow("OK, added, Yes") << u"OK"_qs << ann << u"Ann"_qs << int(Prompter::Yes) << true
                                    << u"Ann\r\n"_qs << QByteArray("Ann\r\nOld\r\n");
    QTest::newRow("OK, added, No") << u"OK"_qs << ann << u"Ann"_qs << int(Prompter::No) << true
                                   << u"Ann\r\n"_qs << old;
    QTest::newRow("OK, typed without Enter: inserted, not listed, no question")
        << u"OK"_qs << QStringList() << u"Tom"_qs << 0 << false << u"Tom\r\n"_qs << old;
    QTest::newRow("OK, empty name box: bare line break") << u"OK"_qs << QStringList() << QString()
                                                        << 0 << false << u"\r\n"_qs << old;
    QTest::newRow("Close, added, Yes") << u"Close"_qs << ann << u"Ann"_qs << int(Prompter::Yes) << true
                                       << QString() << QByteArray("Ann\r\nOld\r\n");
    QTest::newRow("title bar, added: no question, nothing inserted")
        << u"title bar"_qs << ann << u"Ann"_qs << 0 << false << QString() << old;
    QTest::newRow("Esc, added: like the title bar")
        << u"Esc"_qs << ann << u"Ann"_qs << 0 << false << QString() << old;
}

// Run modally, as the composer runs it: every way of closing ends exec().
void tst_CharacterPicker::closingWays()
{
    QFETCH(QString, how);
    QFETCH(QStringList, added);
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(QString, inserted);
    QFETCH(QByteArray, file);

    writeList("Old\r\n");
    // Built directly instead of through open, since runModal shows it through exec.
    CharacterPicker picker(m_editor.get(), {false, false, TitleColour, TextColour}, &m_prompter);
    // Rows with answer 0 queue nothing, as they expect no question.
    if (answer)
        m_prompter.answers.enqueue(answer);
    const int result = runModal(&picker, [&] {
        for (const QString &name : added)
            addName(&picker, name);
        // Set after the names are added and without Enter, so it reaches OK but never the list.
        nameBox(&picker)->setText(typed);
        if (how == u"OK"_qs)
            QTest::mouseClick(button(&picker, u"cmdOK"_qs), Qt::LeftButton);
        else if (how == u"Close"_qs)
            QTest::mouseClick(button(&picker, u"cmdClose"_qs), Qt::LeftButton);
        else if (how == u"Esc"_qs)
            QTest::keyClick(nameBox(&picker), Qt::Key_Escape);
        else
            picker.close();
    });
    // -1 would mean the watchdog in runModal had to close the dialog.
    QVERIFY(result != -1);
    QVERIFY(!picker.isVisible());
    // The save question is the only message, and only in rows where names were added and OK or
    // Close ended the dialog.
    QCOMPARE(m_prompter.texts(), asked ? QStringList{SaveText} : QStringList());
    QCOMPARE(m_editor->text(), inserted);
    QCOMPARE(readList(), file);
}

// Names added in one opening show in the next only when Close saved them with Yes; No and the
// title bar drop them.
void tst_CharacterPicker::addedNamesLastUntilTheNextOpening()
{
    writeList("Old\r\n");
    {
        const auto picker = open();
        addName(picker.get(), u"Ann"_qs);
        m_prompter.answers.enqueue(Prompter::Yes);
        button(picker.get(), u"cmdClose"_qs)->click();
    }
    {
        // Saved names come back; an opening that adds nothing asks nothing.
        const auto picker = open();
        QCOMPARE(itemTexts(names(picker.get())), (QStringList{u"Ann"_qs, u"Old"_qs}));
        button(picker.get(), u"cmdClose"_qs)->click();
        // Still 1: the first opening's question, none from this one.
        QCOMPARE(m_prompter.shown.size(), 1);
    }
    {
        const auto picker = open();
        addName(picker.get(), u"Bob"_qs);
        m_prompter.answers.enqueue(Prompter::No);
        button(picker.get(), u"cmdClose"_qs)->click();
        QCOMPARE(m_prompter.shown.size(), 2);
    }
    {
        const auto picker = open();
        addName(picker.get(), u"Cy"_qs);
        // close() acts as the title bar: no question, and Cy is dropped.
        picker->close();
    }
    const auto picker = open();
    QCOMPARE(itemTexts(names(picker.get())), (QStringList{u"Ann"_qs, u"Old"_qs}));
    QCOMPARE(readList(), QByteArray("Ann\r\nOld\r\n"));
}

void tst_CharacterPicker::choosingAnEntryFillsTheNameBox()
{
    // The list shows Ann, Bob, Cy, sorted, so item 1 is Bob.
    writeList("Cy\r\nAnn\r\nBob\r\n");
    const auto picker = open();
    QVERIFY(QTest::qWaitForWindowActive(picker.get()));
    QListWidget *list = names(picker.get());
    QLineEdit *box = nameBox(picker.get());

    // A click copies the entry into the name box, and arrow keys copy each entry they move to.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    QCOMPARE(box->text(), u"Bob"_qs);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(box->text(), u"Cy"_qs);
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(box->text(), u"Bob"_qs);

    // A click on the entry already selected copies it again over an edit.
    box->setText(u"Bobby"_qs);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    QCOMPARE(box->text(), u"Bob"_qs);

    // Adding in front of the selected entry keeps the typed text and selects
    // nothing new.
    box->setFocus();
    box->setText(u"Al"_qs);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->text(), u"Al"_qs);
    // Al sorts before Ann, so Bob moves to index 2 yet stays the one selected entry.
    QCOMPARE(itemTexts(list), (QStringList{u"Al"_qs, u"Ann"_qs, u"Bob"_qs, u"Cy"_qs}));
    QCOMPARE(list->selectedItems().size(), 1);
    QCOMPARE(list->selectedItems().constFirst()->text(), u"Bob"_qs);
    QVERIFY(!list->item(0)->isSelected());
}

void tst_CharacterPicker::firstArrowKeySelectsTheFocusedEntry_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("chosen");

    QTest::newRow("one entry, Down") << QByteArray("Ann\r\n") << int(Qt::Key_Down) << u"Ann"_qs;
    QTest::newRow("one entry, Up") << QByteArray("Ann\r\n") << int(Qt::Key_Up) << u"Ann"_qs;
    QTest::newRow("three entries, Down selects the first") << QByteArray("Ann\r\nBob\r\nCy\r\n")
                                                           << int(Qt::Key_Down) << u"Ann"_qs;
}

// Tab into the list, then an arrow key: the entry with the focus is chosen,
// and OK inserts it.
void tst_CharacterPicker::firstArrowKeySelectsTheFocusedEntry()
{
    QFETCH(QByteArray, list);
    QFETCH(int, key);
    QFETCH(QString, chosen);

    writeList(list);
    const auto picker = open();
    QVERIFY(QTest::qWaitForWindowActive(picker.get()));
    QListWidget *lst = names(picker.get());
    QTest::keyClick(nameBox(picker.get()), Qt::Key_Tab);
    QTRY_VERIFY(lst->hasFocus());
    // Tab gives the list focus without selecting anything; the first arrow key then selects the
    // focused entry instead of moving past it, so Down on three entries picks Ann, not Bob.
    QVERIFY(lst->selectedItems().isEmpty());
    QTest::keyClick(lst, Qt::Key(key));
    QCOMPARE(lst->selectedItems().size(), 1);
    QCOMPARE(lst->selectedItems().constFirst()->text(), chosen);
    QCOMPARE(nameBox(picker.get())->text(), chosen);
    // The next arrow key moves on as usual.
    if (lst->count() > 1) {
        QTest::keyClick(lst, Qt::Key_Down);
        QCOMPARE(nameBox(picker.get())->text(), lst->item(1)->text());
    }
    button(picker.get(), u"cmdOK"_qs)->click();
    // The editor was empty, so the post starts with the name box's text and CRLF.
    QVERIFY(m_editor->text().startsWith(nameBox(picker.get())->text() + u"\r\n"_qs));
}

void tst_CharacterPicker::userCannotClearTheSelection_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QString>("nameBox");
    QTest::newRow("click below the entries") << u"below"_qs << u"Bobby"_qs;
    // Still a click on the entry: it is copied again, as any click on it.
    QTest::newRow("Ctrl+click on the selected entry") << u"ctrl-click"_qs << u"Bob"_qs;
    QTest::newRow("Ctrl+Space") << u"ctrl-space"_qs << u"Bobby"_qs;
}

// The chosen entry stays selected; a gesture away from the entries leaves an
// edit of the name box alone.
void tst_CharacterPicker::userCannotClearTheSelection()
{
    QFETCH(QString, gesture);

    writeList("Ann\r\nBob\r\nCy\r\n");
    const auto picker = open();
    QVERIFY(QTest::qWaitForWindowActive(picker.get()));
    QListWidget *list = names(picker.get());
    QLineEdit *box = nameBox(picker.get());
    const QPoint entryBob = list->visualItemRect(list->item(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entryBob);
    QCOMPARE(box->text(), u"Bob"_qs);
    box->setText(u"Bobby"_qs);

    if (gesture == u"below"_qs) {
        // A point 40 pixels under the last entry, checked to hit no entry.
        const QPoint below(entryBob.x(), list->visualItemRect(list->item(2)).bottom() + 40);
        QVERIFY(!list->indexAt(below).isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    } else if (gesture == u"ctrl-click"_qs) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, entryBob);
    } else {
        list->setFocus();
        // Ctrl+Space on the list must not deselect Bob, and leaves the name box's edit.
        QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
    }

    QCOMPARE(list->selectedItems().size(), 1);
    QCOMPARE(list->selectedItems().constFirst()->text(), u"Bob"_qs);
    // QTEST compares with the row's nameBox column: Bobby where no entry was clicked, Bob where
    // the click landed on it.
    QTEST(box->text(), "nameBox");
}

void tst_CharacterPicker::enterAddsWithoutPressingAButton()
{
    const auto picker = open();
    QVERIFY(QTest::qWaitForWindowActive(picker.get()));
    QLineEdit *box = nameBox(picker.get());
    QTest::keyClicks(box, u"Ann"_qs);
    QTest::keyClick(box, Qt::Key_Return);
    // Both presses add Ann, so the list holds it twice and the name box keeps the text.
    QTest::keyClick(box, Qt::Key_Enter); // the keypad's Enter too
    QVERIFY(picker->isVisible());
    QCOMPARE(itemTexts(names(picker.get())), (QStringList{u"Ann"_qs, u"Ann"_qs}));
    QCOMPARE(box->text(), u"Ann"_qs);
    QVERIFY(m_editor->text().isEmpty());
    // Enter in the name box neither asks nor inserts.
    QVERIFY(m_prompter.shown.isEmpty());

    // Enter in the list neither closes nor inserts.
    QTest::keyClick(names(picker.get()), Qt::Key_Return);
    QVERIFY(picker->isVisible());
    QVERIFY(m_editor->text().isEmpty());

    // On a focused button Enter presses that button.
    QPushButton *ok = button(picker.get(), u"cmdOK"_qs);
    ok->setFocus();
    // One added name means OK asks the save question; No leaves the file alone while the name is
    // still inserted.
    m_prompter.answers.enqueue(Prompter::No);
    QTest::keyClick(ok, Qt::Key_Return);
    QVERIFY(!picker->isVisible());
    QCOMPARE(m_editor->text(), u"Ann\r\n"_qs);
    QCOMPARE(m_prompter.texts(), QStringList{SaveText});
}

void tst_CharacterPicker::okInsertsNameLine_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QString>("after");
    // Where the insertion point lands: start plus the name's length plus 2 for CRLF, so 6 + 3 + 2
    // = 11 in the "Hello world" rows.
    QTest::addColumn<int>("caret");
    // After typing "x" at the caret; the converter closes tags in its own
    // order, not nested.
    QTest::addColumn<QString>("markup");

    // Bold and the title colour open around the name line; which tags close after it depends on
    // the toggles.
    const QString title = u"<B><FONT color=\"#0033FF\">"_qs;
    QTest::newRow("empty post, toggles up")
        << QString() << 0 << 0 << u"Ann"_qs << false << false << u"Ann\r\n"_qs << 5
        << title + u"Ann<br>\r\n</B></FONT>x"_qs;
    QTest::newRow("mid-line, Bold down")
        << u"Hello world"_qs << 6 << 0 << u"Ann"_qs << true << false
        << u"Hello Ann\r\nworld"_qs << 11 << u"Hello "_qs + title + u"Ann<br>\r\n</FONT>x</B>world"_qs;
    QTest::newRow("mid-line, Italic down")
        << u"Hello world"_qs << 6 << 0 << u"Ann"_qs << false << true
        << u"Hello Ann\r\nworld"_qs << 11 << u"Hello "_qs + title + u"Ann<br>\r\n</B></FONT><I>x</I>world"_qs;
    QTest::newRow("mid-line, both down")
        << u"Hello world"_qs << 6 << 0 << u"Ann"_qs << true << true
        << u"Hello Ann\r\nworld"_qs << 11 << u"Hello "_qs + title + u"Ann<br>\r\n</FONT><I>x</B></I>world"_qs;
    // The selection is not replaced: the name line goes in at its start, the selected "def" stays
    // and takes the title colour, and the caret ends at 4 + 5 = 9, after the name line.
    QTest::newRow("selection keeps its place and takes the title colour")
        << u"abc def ghi"_qs << 4 << 3 << u"Ann"_qs << false << false
        << u"abc Ann\r\ndef ghi"_qs << 9
        << u"abc "_qs + title + u"Ann<br>\r\n</B></FONT>x<FONT color=\"#0033FF\">def</FONT> ghi"_qs;
    // The selection "b\r\nc" spans the line break; it is kept and recoloured, and the caret ends
    // at 1 + 5 = 6.
    QTest::newRow("selection over a line break, both down")
        << u"ab\r\ncd"_qs << 1 << 4 << u"Ann"_qs << true << true
        << u"aAnn\r\nb\r\ncd"_qs << 6
        << u"a"_qs + title
           + u"Ann<br>\r\n</FONT><I>x</B><FONT color=\"#0033FF\"></I>b<br>\r\nc</FONT>d"_qs;
    QTest::newRow("end of the last line")
        << u"one\r\ntwo"_qs << 8 << 0 << u"Ann"_qs << false << false
        << u"one\r\ntwoAnn\r\n"_qs << 13 << u"one<br>\r\ntwo"_qs + title + u"Ann<br>\r\n</B></FONT>x"_qs;
    // An empty name still inserts a line break in bold and the title colour, leaving the caret at
    // 1 + 2 = 3.
    QTest::newRow("empty name, Italic down")
        << u"ab"_qs << 1 << 0 << QString() << false << true << u"a\r\nb"_qs << 3
        << u"a"_qs + title + u"<br>\r\n</B></FONT><I>x</I>b"_qs;
}

void tst_CharacterPicker::okInsertsNameLine()
{
    QFETCH(QString, before);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, name);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(QString, after);
    QFETCH(int, caret);
    QFETCH(QString, markup);

    m_editor->setText(before);
    // The selection the picker inserts at, as the user leaves it before opening the dialog.
    m_editor->select(start, length);
    const auto picker = open({bold, italic, TitleColour, TextColour});
    nameBox(picker.get())->setText(name);
    QTest::mouseClick(button(picker.get(), u"cmdOK"_qs), Qt::LeftButton);
    QVERIFY(!picker->isVisible());
    // OK with no names added asks nothing.
    QVERIFY(m_prompter.shown.isEmpty());

    QCOMPARE(m_editor->text(), after);
    QCOMPARE(m_editor->selStart(), caret);
    QCOMPARE(m_editor->selLength(), 0);
    // The insertion point carries the toggles and the text colour.
    QCOMPARE(m_editor->selBold(), std::optional<bool>(bold));
    QCOMPARE(m_editor->selItalic(), std::optional<bool>(italic));
    QCOMPARE(m_editor->selColor(), std::optional<quint32>(TextColour));

    // Typing x shows, through the converted markup, which formatting the insertion point carries
    // into new text.
    m_editor->setSelText(u"x"_qs);
    QCOMPARE(MarkupConverter::convert(*m_editor->document(), TitleColour), markup);

    // The name line: bold, never italic, title colour, whatever the toggles.
    if (!name.isEmpty()) {
        // The name line without its CRLF, starting at the old selection's start.
        m_editor->select(start, int(name.size()));
        QCOMPARE(m_editor->selText(), name);
        QCOMPARE(m_editor->selBold(), std::optional<bool>(true));
        QCOMPARE(m_editor->selItalic(), std::optional<bool>(false));
        QCOMPARE(m_editor->selColor(), std::optional<quint32>(TitleColour));
    }

    // One undo step takes back the name line and the selection's colour.
    m_editor->undo(); // the typed "x"
    m_editor->undo();
    // A fresh editor given the same text supplies the markup to compare with, so the undo must
    // restore formatting as well as text.
    RichTextBox untouched;
    untouched.setText(before);
    QCOMPARE(m_editor->text(), before);
    QCOMPARE(MarkupConverter::convert(*m_editor->document(), TitleColour),
             MarkupConverter::convert(*untouched.document(), TitleColour));
}

void tst_CharacterPicker::nameTheFileCannotHoldIsInsertedButNotSaved()
{
    writeList("Old\r\n");
    const auto picker = open();
    const QString omega = u"\u03A9mega"_qs;
    addName(picker.get(), omega);
    addName(picker.get(), u"Ann"_qs);
    // Omega is both added to the list and typed, so OK inserts it and the save question covers it.
    nameBox(picker.get())->setText(omega);
    m_prompter.answers.enqueue(Prompter::Yes);
    QTest::mouseClick(button(picker.get(), u"cmdOK"_qs), Qt::LeftButton);

    QVERIFY(!picker->isVisible());
    // Inserted although the file cannot hold the name.
    QCOMPARE(m_editor->text(), omega + u"\r\n"_qs);
    QCOMPARE(readList(), QByteArray("Ann\r\nOld\r\n"));
    // Two messages: the save question, answered Yes, then a notice naming only the name that could
    // not be saved.
    QCOMPARE(m_prompter.shown.size(), 2);
    const ScriptedPrompter::Shown &told = m_prompter.shown.at(1);
    QCOMPARE(told.kind, u"message"_qs);
    QVERIFY2(told.text.contains(omega), qPrintable(told.text));
    QVERIFY(!told.text.contains(u"Ann"_qs));
    QCOMPARE(told.buttons, int(Prompter::OkOnly));
}

void tst_CharacterPicker::fileFailuresKeepTheDialogUsable_data()
{
    QTest::addColumn<bool>("folderInTheWay");
    QTest::addColumn<QString>("retry"); // the button pressed once the way is clear
    QTest::newRow("a folder named chars.ini") << true << u"cmdClose"_qs;
    QTest::newRow("the application folder is gone") << false << u"cmdClose"_qs;
    // OK again saves and closes; the name is in the post once.
    QTest::newRow("a folder named chars.ini, OK again") << true << u"cmdOK"_qs;
    QTest::newRow("the application folder is gone, OK again") << false << u"cmdOK"_qs;
}

void tst_CharacterPicker::fileFailuresKeepTheDialogUsable()
{
    QFETCH(bool, folderInTheWay);
    QFETCH(QString, retry);

    QDir home(m_dir->path());
    if (folderInTheWay) {
        // A folder named chars.ini makes reading and writing the file fail; in the other row the
        // home variable points at a folder that does not exist.
        QVERIFY(home.mkpath(u"chars.ini/inside"_qs));
    } else {
        home.setPath(m_dir->filePath(u"gone"_qs));
        qputenv("QUORVANE_HOME", QFile::encodeName(home.path()));
    }
    const QString path = home.filePath(u"chars.ini"_qs);

    const auto picker = open();
    // Opening reports one error naming the file's path, with detail text, and shows an empty list.
    QCOMPARE(m_prompter.count(u"error"_qs), 1);
    QVERIFY2(m_prompter.shown.at(0).text.contains(path), qPrintable(m_prompter.shown.at(0).text));
    QVERIFY(!m_prompter.shown.at(0).detail.isEmpty());
    QCOMPARE(names(picker.get())->count(), 0);

    addName(picker.get(), u"Ann"_qs);
    m_prompter.answers.enqueue(Prompter::Yes);
    QTest::mouseClick(button(picker.get(), u"cmdOK"_qs), Qt::LeftButton);
    // OK inserts the name even though the save then fails.
    QCOMPARE(m_editor->text(), u"Ann\r\n"_qs);
    QCOMPARE(m_prompter.count(u"error"_qs), 2);
    QVERIFY(m_prompter.shown.last().text.contains(path));
    QVERIFY(picker->isVisible()); // the added names are not lost
    QCOMPARE(itemTexts(names(picker.get())), QStringList{u"Ann"_qs});

    // Once the way is clear, Close or OK saves them.
    if (folderInTheWay)
        QVERIFY(QDir(path).removeRecursively());
    else
        QVERIFY(home.mkpath(u"."_qs));
    m_prompter.answers.enqueue(Prompter::Yes);
    QTest::mouseClick(button(picker.get(), retry), Qt::LeftButton);
    QVERIFY(!picker->isVisible());
    // The retry saves with no new error.
    QCOMPARE(m_prompter.count(u"error"_qs), 2);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("Ann\r\n"));
    QCOMPARE(m_editor->text(), u"Ann\r\n"_qs);
}

QTEST_MAIN(tst_CharacterPicker)
#include "tst_characterpicker.moc"
