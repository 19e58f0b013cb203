#include "docbuilder.h"
#include "richtextbox.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

class TestRichTextBox : public QObject
{
    Q_OBJECT

private slots:
    void positions_data();
    void positions();
    void breakReportsSeparatorFormatAndEndedParagraph();
    void mixedSelectionReadsUndetermined();
    void insertionFormatSurvivesCollapse();
    void typedTextTakesInsertionFormat();
    void enterAndBackspaceAreLineBreaks_data();
    void enterAndBackspaceAreLineBreaks();
    void changeSignalIgnoresFormatting();
    void changeSignalFollowsEditsAnywhere();
    void changeCountsThatDoNotAddUp_data();
    void changeCountsThatDoNotAddUp();
    void loadFailureKeepsContent();
    void keysReachSignalsAndCtrlKDeletesNothing();
    void programSelectionFollowsTypedText();
    void caretAfterJoiningLinesAndTyping();
    void bulletCoversTheSelectedParagraphs_data();
    void bulletCoversTheSelectedParagraphs();
    void replaceContentTakesTheSourceBullets_data();
    void replaceContentTakesTheSourceBullets();
    void undoTakesBackTypingAlone_data();
    void undoTakesBackTypingAlone();
    void longTextReadsBackBeforeItIsLaidOut();
    void longWordsWrapAnywhere_data();
    void longWordsWrapAnywhere();
    void formattingLeavesAloneTextThatAlreadyHasIt_data();
    void formattingLeavesAloneTextThatAlreadyHasIt();
};

void TestRichTextBox::positions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("selText");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");

    const QString two = u"ab\r\ncd"_s;
    QTest::newRow("character") << two << 1 << 1 << u"b"_s << 1 << 1;
    QTest::newRow("CR of a break reads empty") << two << 2 << 1 << QString() << 2 << 1;
    QTest::newRow("LF of a break reads empty") << two << 3 << 1 << QString() << 3 << 1;
    QTest::newRow("whole break") << two << 2 << 2 << u"\r\n"_s << 2 << 2;
    QTest::newRow("across a break") << two << 1 << 4 << u"b\r\nc"_s << 1 << 4;
    QTest::newRow("from the LF on") << two << 3 << 2 << u"c"_s << 3 << 2;
    QTest::newRow("up to the CR") << two << 0 << 3 << u"ab"_s << 0 << 3;
    QTest::newRow("length past the end clamps") << two << 4 << 100 << u"cd"_s << 4 << 2;
    QTest::newRow("start past the end clamps") << two << 100 << 1 << QString() << 6 << 0;
    QTest::newRow("at the end, length 1") << two << 6 << 1 << QString() << 6 << 0;
    QTest::newRow("negative start clamps") << two << -5 << 2 << u"ab"_s << 0 << 2;
    QTest::newRow("empty line") << u"a\r\n\r\nb"_s << 3 << 2 << u"\r\n"_s << 3 << 2;
    QTest::newRow("LF alone and CR alone become breaks") << u"a\nb\rc"_s << 0 << 7 << u"a\r\nb\r\nc"_s << 0 << 7;
    QTest::newRow("empty text") << QString() << 0 << 1 << QString() << 0 << 0;
}

void TestRichTextBox::positions()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    RichTextBox box;
    box.setText(text);
    QString expectedText = text;
    expectedText.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').replace(u"\n"_s, u"\r\n"_s);
    QCOMPARE(box.text(), expectedText);
    QCOMPARE(box.textLength(), expectedText.size());
    box.select(start, length);
    QTEST(box.selText(), "selText");
    QTEST(box.selStart(), "selStart");
    QTEST(box.selLength(), "selLength");
}

void TestRichTextBox::breakReportsSeparatorFormatAndEndedParagraph()
{
    RichTextBox box;
    // "A" bulleted and bold, its break bold, "B" plain: A CR LF B
    DocBuilder::build(box.document(), u"[*][b]A\n[b]B"_s);
    struct Expect { int pos; bool bold; bool bullet; };
    const Expect rows[] = {{0, true, true}, {1, true, true}, {2, true, true}, {3, false, false}, {4, false, false}};
    for (const Expect &e : rows) {
        box.select(e.pos, 1);
        QCOMPARE(box.selBold(), std::optional<bool>(e.bold));
        QCOMPARE(box.selBullet(), std::optional<bool>(e.bullet));
    }
    box.select(1, 1);
    QCOMPARE(box.selColor(), std::optional<quint32>(0));
}

void TestRichTextBox::mixedSelectionReadsUndetermined()
{
    RichTextBox box;
    DocBuilder::build(box.document(), u"a[i]b[i]c\n[*]d"_s);
    box.select(0, 3);
    QCOMPARE(box.selItalic(), std::nullopt);
    QCOMPARE(box.selBold(), std::optional<bool>(false));
    box.select(1, 1);
    QCOMPARE(box.selItalic(), std::optional<bool>(true));
    box.select(0, 6);
    QCOMPARE(box.selBullet(), std::nullopt);

    // Setting over the mixed selection makes it uniform.
    box.select(0, 3);
    box.setSelItalic(true);
    QCOMPARE(box.selItalic(), std::optional<bool>(true));
}

void TestRichTextBox::insertionFormatSurvivesCollapse()
{
    // Colour a selection, collapse it, then insert a bold line in front of it:
    // the inserted line takes the colour too.
    RichTextBox box;
    box.setText(u"xy"_s);
    box.select(0, 2);
    box.setSelColor(0xFF3300);
    box.setSelLength(0);
    box.setSelBold(true);
    box.setSelItalic(false);
    box.setSelText(u"Name\r\n"_s);
    QCOMPARE(box.text(), u"Name\r\nxy"_s);
    QCOMPARE(box.selStart(), 6);
    box.select(0, 6);
    QCOMPARE(box.selColor(), std::optional<quint32>(0xFF3300));
    QCOMPARE(box.selBold(), std::optional<bool>(true));
    box.select(6, 2);
    QCOMPARE(box.selColor(), std::optional<quint32>(0xFF3300));
    QCOMPARE(box.selBold(), std::optional<bool>(false));

    // Moving the caret elsewhere drops it, also inside a caller's edit block.
    box.setText(u"ab"_s);
    QTextCursor block(box.document());
    block.beginEditBlock();
    box.setSelStart(2);
    box.setSelItalic(true);
    box.setSelText(u"c"_s);
    box.setSelItalic(true);
    block.endEditBlock();
    QCOMPARE(box.selItalic(), std::optional<bool>(true));
    box.setSelStart(0);
    box.setSelStart(3);
    QCOMPARE(box.selItalic(), std::optional<bool>(true)); // the italic "c" before the caret
    box.setSelStart(1);
    QCOMPARE(box.selItalic(), std::optional<bool>(false));
}

void TestRichTextBox::typedTextTakesInsertionFormat()
{
    RichTextBox box;
    box.setText(u"ab"_s);
    box.setSelStart(2);
    box.setSelBold(true);
    box.setSelColor(0x123456);
    QTest::keyClicks(&box, u"cd"_s);
    QCOMPARE(box.text(), u"abcd"_s);
    box.select(2, 2);
    QCOMPARE(box.selBold(), std::optional<bool>(true));
    QCOMPARE(box.selColor(), std::optional<quint32>(0x123456));
    box.select(0, 2);
    QCOMPARE(box.selBold(), std::optional<bool>(false));

    // A soft line break (Shift+Enter) still ends the paragraph.
    box.setSelStart(4);
    QTest::keyClick(&box, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&box, u"e"_s);
    QCOMPARE(box.text(), u"abcd\r\ne"_s);
}

void TestRichTextBox::enterAndBackspaceAreLineBreaks_data()
{
    QTest::addColumn<QString>("before"); // DocBuilder notation
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("keys");   // '\n' Enter, '\b' Backspace, '^' Home, other characters typed
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("bulleted"); // one flag per paragraph
    QTest::addColumn<bool>("allTitle"); // every position bold and title-coloured, else neither

    QTest::newRow("Enter twice after a title-coloured word keeps its format")
        << u"[b][t]Name"_s << 4 << u"\n\ntext"_s << u"Name\r\n\r\ntext"_s << u"---"_s << true;
    QTest::newRow("Enter in an empty title-coloured post keeps its format")
        << u"[b][t]"_s << 0 << u"\nName"_s << u"\r\nName"_s << u"--"_s << true;
    QTest::newRow("Enter on an empty item makes another item")
        << u"[*]A"_s << 1 << u"\n\nB"_s << u"A\r\n\r\nB"_s << u"***"_s << false;
    QTest::newRow("Enter on an empty title-coloured item keeps item and format")
        << u"[*][b][t]A"_s << 1 << u"\n\nB"_s << u"A\r\n\r\nB"_s << u"***"_s << true;
    QTest::newRow("Backspace at the start of an item joins the lines")
        << u"[*]A\n[*]B"_s << 3 << u"\b"_s << u"AB"_s << u"*"_s << false;
    QTest::newRow("Backspace at the start of the first item after plain text joins too")
        << u"A\n[*]B"_s << 3 << u"\b"_s << u"AB"_s << u"-"_s << false;
    QTest::newRow("Enter, Home, Backspace in a list gives the item back")
        << u"[*]A"_s << 1 << u"\nB^\b"_s << u"AB"_s << u"*"_s << false;
}

void TestRichTextBox::enterAndBackspaceAreLineBreaks()
{
    QFETCH(QString, before);
    QFETCH(int, caret);
    QFETCH(QString, keys);

    RichTextBox box;
    DocBuilder::build(box.document(), before);
    // The insertion format at the caret, as the toggles set it.
    box.select(caret, 0);
    if (before.contains(u"[t]"_s)) {
        box.setSelBold(true);
        box.setSelColor(DocBuilder::TitleColour);
    }
    for (const QChar key : std::as_const(keys)) {
        if (key == u'\n')
            QTest::keyClick(&box, Qt::Key_Return);
        else if (key == u'\b')
            QTest::keyClick(&box, Qt::Key_Backspace);
        else if (key == u'^')
            QTest::keyClick(&box, Qt::Key_Home);
        else
            QTest::keyClicks(&box, QString(key));
    }
    QTEST(box.text(), "text");
    QString flags;
    for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next())
        flags += b.textList() ? u'*' : u'-';
    QTEST(flags, "bulleted");
    // Every position reads the format it was typed with, the breaks included.
    QFETCH(bool, allTitle);
    box.select(0, box.textLength());
    QCOMPARE(box.selBold(), std::optional<bool>(allTitle));
    QCOMPARE(box.selColor(), std::optional<quint32>(allTitle ? DocBuilder::TitleColour : 0));
}

void TestRichTextBox::changeSignalIgnoresFormatting()
{
    RichTextBox box;
    QSignalSpy changed(&box, &RichTextBox::changed);
    box.setText(u"hello"_s);
    QCOMPARE(changed.count(), 1);
    const int textSteps = box.document()->availableUndoSteps();
    box.select(0, 5);
    box.setSelBold(true);
    box.setSelColor(255);
    box.setSelBullet(true);
    box.setBaseFont(QFont(u"Times New Roman"_s, 10));
    QCOMPARE(changed.count(), 1);
    // Undoing and redoing formatting alone is no change of the text either.
    const int formatSteps = box.document()->availableUndoSteps() - textSteps;
    QVERIFY(formatSteps > 0);
    for (int i = 0; i < formatSteps; ++i)
        box.undo();
    QCOMPARE(box.text(), u"hello"_s);
    for (int i = 0; i < formatSteps; ++i)
        box.redo();
    QCOMPARE(changed.count(), 1);
    box.setSelStart(5);
    QTest::keyClicks(&box, u"!"_s);
    QCOMPARE(changed.count(), 2);
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(box.text(), u"hello"_s);
    QCOMPARE(changed.count(), 3);
}

void TestRichTextBox::changeSignalFollowsEditsAnywhere()
{
    // The box keeps its own copy of the text up to date from each change's
    // counts; a copy gone wrong shows as a formatting change taken for an
    // edit, or an edit missed. Every step is checked against the text itself.
    RichTextBox box;
    box.setText(u"first line\r\nsecond line\r\nthird"_s);
    QSignalSpy changed(&box, &RichTextBox::changed);
    auto typeAt = [&box](int at, const QString &keys) {
        box.select(at, 0);
        QTest::keyClicks(&box, keys);
    };
    auto boldAll = [&box](bool on) {
        box.select(0, box.textLength());
        box.setSelBold(on);
    };
    const QList<std::pair<const char *, std::function<void()>>> steps = {
        {"type at the end", [&] { typeAt(box.textLength(), u"xyz"_s); }},
        {"bold over the typed end", [&] { box.select(box.textLength() - 4, 4); box.setSelBold(true); }},
        {"type at the start", [&] { typeAt(0, u"ab"_s); }},
        {"colour over the start", [&] { box.select(0, 3); box.setSelColor(255); }},
        {"Enter at the end", [&] { typeAt(box.textLength(), u"\r"_s); }},
        {"type on the new line", [&] { typeAt(box.textLength(), u"new"_s); }},
        {"bold over everything", [&] { boldAll(true); }},
        {"type in the middle", [&] { typeAt(14, u"mid"_s); }},
        {"italic across a break", [&] { box.select(8, 10); box.setSelItalic(true); }},
        {"selection replaced by a key", [&] { box.select(2, 5); QTest::keyClicks(&box, u"Q"_s); }},
        {"Backspace joins two lines", [&] {
             const int secondLine = box.fromDocumentPosition(box.document()->begin().next().position());
             box.select(secondLine, 0);
             QTest::keyClick(&box, Qt::Key_Backspace);
         }},
        {"bullet on the first line", [&] { box.select(1, 0); box.setSelBullet(true); }},
        {"pasted lines", [&] { box.select(4, 0); box.setSelText(u"one\r\ntwo\r\nthree"_s); }},
        {"not bold over everything", [&] { boldAll(false); }},
        {"undo", [&] { box.undo(); }},
        {"undo again", [&] { box.undo(); }},
        {"redo", [&] { box.redo(); }},
        {"Delete at the start", [&] { box.select(0, 0); QTest::keyClick(&box, Qt::Key_Delete); }},
        {"colour over the end", [&] { box.select(box.textLength() - 2, 2); box.setSelColor(0xff00); }},
        {"type at the end again", [&] { typeAt(box.textLength(), u"!"_s); }},
    };
    for (const auto &[name, step] : steps) {
        const QString before = box.document()->toPlainText();
        changed.clear();
        step();
        const bool edited = box.document()->toPlainText() != before;
        if (changed.isEmpty() == edited)
            QFAIL(qPrintable(u"%1: text %2, changed() %3"_s.arg(QLatin1String(name),
                                                                 QLatin1String(edited ? "edited" : "kept"),
                                                                 QString::number(changed.count()))));
    }
}

void TestRichTextBox::changeCountsThatDoNotAddUp_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("added");
    // Qt's undo of a Clear followed by a format change has reported negative
    // counts whose sum still matched the length.
    QTest::newRow("negative, equal") << 0 << -2 << -2;
    QTest::newRow("negative inside") << 3 << -1 << -1;
    QTest::newRow("past the end") << 40 << 1 << 1;
    QTest::newRow("negative position") << -1 << 0 << 0;
}

// Counts that cannot be right are never applied to the box's copy of the
// text: it stays exact, so the next edit is still told.
void TestRichTextBox::changeCountsThatDoNotAddUp()
{
    QFETCH(int, from);
    QFETCH(int, removed);
    QFETCH(int, added);
    RichTextBox box;
    box.setText(u"first line\r\nsecond"_s);
    QSignalSpy changed(&box, &RichTextBox::changed);
    emit box.document()->contentsChange(from, removed, added);
    QCOMPARE(changed.count(), 0);
    box.select(box.textLength(), 0);
    QTest::keyClicks(&box, u"x"_s);
    QCOMPARE(changed.count(), 1);
    box.select(0, 0);
    QTest::keyClicks(&box, u"y"_s);
    QCOMPARE(changed.count(), 2);
}

void TestRichTextBox::loadFailureKeepsContent()
{
    QTemporaryDir dir;
    RichTextBox box;
    box.setText(u"keep me"_s);
    QSignalSpy changed(&box, &RichTextBox::changed);
    QString error;
    QVERIFY(!box.loadFile(dir.filePath(u"missing.rtf"_s), 0, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!box.loadFile(dir.path(), 0, &error));
    QCOMPARE(box.text(), u"keep me"_s);
    QCOMPARE(changed.count(), 0);

    QVERIFY(box.saveFile(dir.filePath(u"plain.txt"_s), 1, &error));
    box.setText(QString());
    QVERIFY(box.loadFile(dir.filePath(u"plain.txt"_s), 1, &error));
    QCOMPARE(box.text(), u"keep me"_s);
    QCOMPARE(changed.count(), 2);
}

void TestRichTextBox::keysReachSignalsAndCtrlKDeletesNothing()
{
    RichTextBox box;
    box.setText(u"line one"_s);
    box.setSelStart(0);
    QSignalSpy down(&box, &RichTextBox::keyDown);
    QSignalSpy up(&box, &RichTextBox::keyUp);
    QTest::keyClick(&box, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_U, Qt::ControlModifier);
    QCOMPARE(box.text(), u"line one"_s);
    // Modifier keys report too, as every key does; the letters carry the mask.
    auto letters = [](const QSignalSpy &spy) {
        QList<QPair<int, int>> result;
        for (const QList<QVariant> &args : spy)
            if (args.at(0).toInt() >= 'A' && args.at(0).toInt() <= 'Z')
                result.append({args.at(0).toInt(), args.at(1).toInt()});
        return result;
    };
    const QList<QPair<int, int>> ctrlKU{{'K', RichTextBox::CtrlKey}, {'U', RichTextBox::CtrlKey}};
    QCOMPARE(letters(down), ctrlKU);
    QCOMPARE(letters(up), ctrlKU);
    up.clear();
    QTest::keyClick(&box, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(letters(up).constFirst().second, int(RichTextBox::CtrlKey | RichTextBox::ShiftKey));
}

void TestRichTextBox::programSelectionFollowsTypedText()
{
    // After the user typed, a selection set by the program moves the widget's
    // cursor, and formatting at the caret applies where the caret now is.
    RichTextBox box;
    QTest::keyClicks(&box, u"cut copy"_s);
    box.select(4, 4);
    QCOMPARE(box.textCursor().selectionStart(), 4);
    QCOMPARE(box.textCursor().selectionEnd(), 8);
    QCOMPARE(box.selText(), u"copy"_s);

    box.setText(QString());
    box.select(0, 0);
    QTest::keyClicks(&box, u"ab"_s);
    QTest::keyClick(&box, Qt::Key_Return);
    box.setSelBold(true);
    box.setSelBullet(true);
    QCOMPARE(box.selStart(), 4);
    box.select(0, 1);
    QCOMPARE(box.selBullet(), std::optional<bool>(false));
    box.select(4, 0);
    QCOMPARE(box.selBullet(), std::optional<bool>(true));
}

void TestRichTextBox::caretAfterJoiningLinesAndTyping()
{
    // The program leaves the caret at a line start, as after inserting a name
    // line. Backspace joins the lines and a letter brings the caret back to the
    // same place in the document, with one break fewer in front of it.
    RichTextBox box;
    box.setText(u"ab\r\ncd"_s);
    box.select(4, 0);
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClicks(&box, u"x"_s);
    QCOMPARE(box.text(), u"abxcd"_s);
    QCOMPARE(box.selStart(), 3);
    QCOMPARE(box.selLength(), 0);
    box.setSelText(u"N"_s);
    QCOMPARE(box.text(), u"abxNcd"_s);
    QCOMPARE(box.selStart(), 4);
}

void TestRichTextBox::bulletCoversTheSelectedParagraphs_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("bulleted"); // one letter per paragraph of "A", "B", "C"

    // A CR LF B CR LF C: A 0, its break 1 and 2, B 3, its break 4 and 5, C 6.
    QTest::newRow("caret in A") << 0 << 0 << u"A"_s;
    QTest::newRow("caret at the start of B") << 3 << 0 << u"B"_s;
    QTest::newRow("CR of A's break") << 1 << 1 << u"A"_s;
    QTest::newRow("LF of A's break") << 2 << 1 << u"A"_s;
    QTest::newRow("A and its CR") << 0 << 2 << u"A"_s;
    QTest::newRow("A and its whole break") << 0 << 3 << u"A"_s;
    QTest::newRow("A up to B's first letter") << 0 << 4 << u"AB"_s;
    QTest::newRow("LF of A's break and B") << 2 << 2 << u"AB"_s;
    QTest::newRow("everything") << 0 << 7 << u"ABC"_s;
}

void TestRichTextBox::bulletCoversTheSelectedParagraphs()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, bulleted);

    RichTextBox box;
    box.setText(u"A\r\nB\r\nC"_s);
    box.select(start, length);
    box.setSelBullet(true);
    QCOMPARE(box.selBullet(), std::optional<bool>(true));
    QString on;
    for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next())
        if (b.textList())
            on += b.text();
    QCOMPARE(on, bulleted);

    // Off again over the same selection: nothing stays bulleted.
    box.select(start, length);
    box.setSelBullet(false);
    for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next())
        QVERIFY2(!b.textList(), qPrintable(b.text()));
}

void TestRichTextBox::replaceContentTakesTheSourceBullets_data()
{
    QTest::addColumn<QString>("before"); // DocBuilder notation
    QTest::addColumn<QString>("source");

    QTest::newRow("empty bulleted first line into plain text") << u"old"_s << u"[*]\n[*]B\nC"_s;
    QTest::newRow("empty bulleted document into an empty one") << QString() << u"[*]"_s;
    QTest::newRow("empty plain first line into a list") << u"[*]old\n[*]x"_s << u"\n[*]B"_s;
    QTest::newRow("empty document into a bulleted line") << u"[*]old"_s << QString();
    QTest::newRow("empty bulleted first line, then another list") << u"old"_s << u"[*]\nB\n[*]C"_s;
    QTest::newRow("bulleted first line with text") << u"old"_s << u"[*]A\nB"_s;
}

void TestRichTextBox::replaceContentTakesTheSourceBullets()
{
    QFETCH(QString, before);
    QFETCH(QString, source);

    const auto bullets = [](const QTextDocument &doc) {
        QString flags;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            flags += b.textList() ? u'*' : u'-';
        return flags;
    };
    RichTextBox box;
    DocBuilder::build(box.document(), before);
    box.document()->clearUndoRedoStacks();
    const QString textBefore = box.document()->toPlainText();
    const QString flagsBefore = bullets(*box.document());
    QTextDocument post;
    DocBuilder::build(&post, source);
    box.replaceContent(post);
    QCOMPARE(box.document()->toPlainText(), post.toPlainText());
    QCOMPARE(bullets(*box.document()), bullets(post));

    // One undo step brings the old content back, bullets and all.
    box.undo();
    QCOMPARE(box.document()->toPlainText(), textBefore);
    QCOMPARE(bullets(*box.document()), flagsBefore);
}

void TestRichTextBox::undoTakesBackTypingAlone_data()
{
    QTest::addColumn<bool>("useSetText"); // else setSelText at the caret
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("inserted");

    QTest::newRow("setText into an empty box") << true << QString() << u"New Note"_s;
    QTest::newRow("setText over text") << true << u"old"_s << u"Bob\r\nNew Note"_s;
    QTest::newRow("setSelText at the end") << false << u"post "_s << u"pasted"_s;
    QTest::newRow("setSelText into an empty box") << false << QString() << u"pasted"_s;
}

void TestRichTextBox::undoTakesBackTypingAlone()
{
    // Text the program put in and text typed right after it are two steps.
    QFETCH(bool, useSetText);
    QFETCH(QString, before);
    QFETCH(QString, inserted);

    RichTextBox box;
    box.setText(before);
    QString expected = inserted;
    if (useSetText) {
        box.setText(inserted);
    } else {
        box.setSelStart(box.textLength());
        box.setSelText(inserted);
        expected = before + inserted;
    }
    box.setSelStart(box.textLength());
    QTest::keyClicks(&box, u"xy"_s);
    QCOMPARE(box.text(), expected + u"xy"_s);
    box.undo();
    QCOMPARE(box.text(), expected);
    box.undo();
    QCOMPARE(box.text(), before);
    box.redo();
    QCOMPARE(box.text(), expected);
}

void TestRichTextBox::longWordsWrapAnywhere_data()
{
    QTest::addColumn<QString>("before"); // set first; empty: nothing
    QTest::addColumn<QString>("typed"); // then typed at the end
    QTest::addColumn<QString>("pasted"); // then pasted at the end
    QTest::addColumn<bool>("anywhere");

    const QString word(5000, u'x');
    const QString words = QString(u"abcd "_s).repeated(2000);
    QTest::newRow("set: many short words") << words << QString() << QString() << false;
    QTest::newRow("set: one long word") << u"a "_s + word + u" b"_s << QString() << QString() << true;
    QTest::newRow("pasted: one long word") << words << QString() << word << true;
    QTest::newRow("typed onto a word until it is long") << QString(2040, u'y') << u"yyyyyyyyyyyy"_s << QString() << true;
    QTest::newRow("typed, short of long") << QString(2000, u'y') << u"yyyy"_s << QString() << false;
    QTest::newRow("set again after a long word") << u"a "_s + word << QString() << QString() << true;
}

// Qt lays out a word wider than the line in quadratic time when it breaks at
// word boundaries where it can: seconds for a pasted blob of a few hundred
// thousand characters. Such words wrap anywhere instead; other text wraps at words.
void TestRichTextBox::longWordsWrapAnywhere()
{
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(bool, anywhere);

    RichTextBox box;
    const QTextOption::WrapMode normal = box.wordWrapMode();
    QVERIFY(normal != QTextOption::WrapAnywhere);
    box.setText(before);
    box.select(box.textLength(), 0);
    if (!typed.isEmpty())
        QTest::keyClicks(&box, typed);
    if (!pasted.isEmpty())
        box.setSelText(pasted);
    QCOMPARE(box.wordWrapMode(), anywhere ? QTextOption::WrapAnywhere : normal);
    // A new text without long words wraps at words again.
    box.setText(u"short words only"_s);
    QCOMPARE(box.wordWrapMode(), normal);
}

void TestRichTextBox::longTextReadsBackBeforeItIsLaidOut()
{
    // A long text is laid out from the event loop; everything read through
    // the box holds as soon as setText returns.
    RichTextBox box;
    box.resize(400, 150);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setText(u"old text"_s);
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += u"line %1 with <B>markup</B> long enough to wrap in a narrow pane, once or twice<br>\r\n"_s.arg(i);
    box.setText(text);
    QCOMPARE(box.text(), text);
    QCOMPARE(box.textLength(), text.size());
    QCOMPARE(box.selStart(), 0);
    QCOMPARE(box.selLength(), 0);
    QVERIFY(!box.textCursor().hasSelection());
    QCOMPARE(box.textCursor().position(), 0);
    box.select(box.textLength(), 0);
    QTest::keyClicks(&box, u"xy"_s);
    QCOMPARE(box.text(), text + u"xy"_s);
    box.undo();
    box.undo();
    QCOMPARE(box.text(), u"old text"_s);
}

void TestRichTextBox::formattingLeavesAloneTextThatAlreadyHasIt_data()
{
    QTest::addColumn<QString>("boldRuns"); // per character of "abcd": 1 bold, 0 not
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("changes");

    QTest::newRow("all bold, set bold") << u"1111"_s << true << false;
    QTest::newRow("none bold, set not bold") << u"0000"_s << false << false;
    QTest::newRow("mixed, set bold") << u"0110"_s << true << true;
    QTest::newRow("mixed, set not bold") << u"1001"_s << false << true;
    QTest::newRow("all bold, set not bold") << u"1111"_s << false << true;
}

void TestRichTextBox::formattingLeavesAloneTextThatAlreadyHasIt()
{
    // Text that already looks right takes no merge, so no undo step either;
    // anything else ends up uniformly formatted.
    QFETCH(QString, boldRuns);
    QFETCH(bool, bold);
    QFETCH(bool, changes);

    RichTextBox box;
    box.setText(u"abcd\r\nef"_s);
    for (int i = 0; i < boldRuns.size(); ++i) {
        box.select(i, 1);
        box.setSelBold(boldRuns.at(i) == u'1');
    }
    box.select(4, 4); // the break and "ef" take the last character's bold
    box.setSelBold(boldRuns.back() == u'1');
    const int steps = box.document()->availableUndoSteps();

    box.select(0, box.textLength());
    box.setSelBold(bold);
    QCOMPARE(box.selBold(), std::optional<bool>(bold));
    QCOMPARE(box.document()->availableUndoSteps() > steps, changes);
    QCOMPARE(box.text(), u"abcd\r\nef"_s);

    // At a caret the insertion format takes it either way.
    box.select(2, 0);
    box.setSelBold(bold);
    QTest::keyClicks(&box, u"z"_s);
    box.select(2, 1);
    QCOMPARE(box.selBold(), std::optional<bool>(bold));
}

QTEST_MAIN(TestRichTextBox)
#include "tst_richtextbox.moc"
