/*
 * Qt Test cases for spell checking in the rich-text editor: splitting text into words, looking
 * words up and suggesting others, naming languages, marking misspelled words in a RichTextBox
 * through a SpellHighlighter, and the spelling menus, composer and notes windows built on them.
 * initTestCase creates one checker, sets it to en_US and enables it, and most slots attach a
 * highlighter to their own boxes using that checker. Slots that change its language set en_US
 * again afterwards. Before reading marks, tests usually wait with QTRY until the highlighter
 * reports nothing pending. markedWords turns the marks back into text, and redPixels checks the
 * drawn underline against the marks' rectangles.
 */
#include "composerwindow.h"
#include "markupconverter.h"
#include "notes/notesfixture.h"
#include "noteswindow.h"
#include "richtextbox.h"
#include "rtfwriter.h"
#include "scriptedprompter.h"
#include "spellchecker.h"
#include "spellhighlighter.h"
#include "spellingmenu.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QMenu>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using namespace Qt::StringLiterals;

// The words the editor marks, in order.
static QStringList markedWords(const RichTextBox &editor)
{
    QStringList words;
    // Returns an empty list when no highlighter is attached, so it can be polled on any editor.
    const SpellHighlighter *highlighter = SpellHighlighter::of(&editor);
    if (!highlighter)
        return words;
    QTextCursor cursor(editor.document());
    // Marks hold document positions for QTextCursor, so each one is selected from start to start
    // plus length to recover its text.
    for (const SpellChecker::Word &mark : highlighter->marks()) {
        cursor.setPosition(mark.start);
        cursor.setPosition(mark.start + mark.length, QTextCursor::KeepAnchor);
        words << cursor.selectedText();
    }
    return words;
}

// Red pixels of the box's view outside the rectangles of the marked words, and the
// marks with no red pixel under them.
static std::pair<int, int> redPixels(RichTextBox &box)
{
    // Expects a highlighter on the box: SpellHighlighter::of is dereferenced without a check.
    const QImage image = box.viewport()->grab().toImage();
    QList<QRect> words;
    for (const SpellChecker::Word &mark : SpellHighlighter::of(&box)->marks()) {
        QTextCursor c(box.document());
        c.setPosition(mark.start);
        const QRect start = box.cursorRect(c);
        c.setPosition(mark.start + mark.length);
        // Spans from the caret rectangle at the word's first character to the one after its last
        // character, widened by one pixel on each side and two pixels downward so an underline
        // drawn just below the letters still falls inside.
        words << QRect(start.topLeft(), box.cursorRect(c).bottomRight()).adjusted(-1, 0, 1, 2);
    }
    // underlined[k] turns true once any red pixel lies in word k's rectangle; a pixel inside
    // overlapping rectangles counts for all of them.
    QList<bool> underlined(words.size(), false);
    int outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // A pixel counts as red when red exceeds green by at least 100: (200,80,80) counts,
            // (200,150,150) does not.
            if (qRed(p) - qGreen(p) < 100)
                continue;
            bool inWord = false;
            for (qsizetype k = 0; k < words.size(); ++k)
                if (words.at(k).contains(x, y))
                    inWord = underlined[k] = true;
            outside += !inWord;
        }
    // (0, 0) means every red pixel sits on a mark and every mark has red under it.
    return {outside, int(underlined.count(false))};
}

// Qt Test runs the private slots in declaration order against the single checker m_checker, so
// personal words added in one slot stay for the slots after it.
class TestSpelling : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wordsToCheck_data();
    void wordsToCheck();
    void checkerLooksUpAndSuggests();
    void programNameIsNeverMarked();
    void languageNames_data();
    void languageNames();
    void eachLanguageListedOnce();
    void marks_data();
    void marks();
    void marksFollowAKeyAtOnce_data();
    void marksFollowAKeyAtOnce();
    void marksAreNotPartOfThePost();
    void marksLookLikeQtsSpellCheckUnderline_data();
    void marksLookLikeQtsSpellCheckUnderline();
    void anotherDocumentWithMarksShown_data();
    void anotherDocumentWithMarksShown();
    void suggestionReplacesWordInItsFormat();
    void menuShowsSuggestionsOnlyOnMarkedWords();
    void noDictionaryOrMissingLanguage();
    void bigDocumentIsCheckedInIdleTime();
    void composerSuggestsAndKeepsItsMarkup();
    void notesChangeTrackingIgnoresMarks();
    void composerMarksWordsTypedAtAPersonsPace();

private:
    // Lives as long as the test object, so the private folder exists for every slot.
    QTemporaryDir m_config;
    // Created in initTestCase with this object as parent, which deletes it.
    SpellChecker *m_checker = nullptr;
};

void TestSpelling::initTestCase()
{
    // Personal word lists (Enchant's and its providers') go to a private
    // folder, not the user's.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    qputenv("HOME", m_config.path().toLocal8Bit());
    // The environment is set before the checker is constructed, so anything it reads at
    // construction already sees the private folder.
    m_checker = new SpellChecker(true, this);
    // A skip in initTestCase skips every slot, and all of them expect the en_US dictionary.
    if (!m_checker->languages().contains(u"en_US"_s))
        QSKIP("The en_US Hunspell dictionary is not installed (hunspell-en-us).");
    QVERIFY(m_checker->setLanguage(u"en_US"_s));
    m_checker->setEnabled(true);
    // Enabled with a language that loaded, the checker must report itself active.
    QVERIFY(m_checker->isActive());
}

// Each row pairs a text with the words wordsToCheck yields, in order; the rows with fewer words
// show what is skipped.
void TestSpelling::wordsToCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    // Punctuation bounds words: "cat," and "sat." give cat and sat.
    QTest::newRow("plain words") << u"teh cat, sat."_s << QStringList{u"teh"_s, u"cat"_s, u"sat"_s};
    // Straight and curly apostrophes inside a word belong to it, while quote marks around a word
    // are stripped.
    QTest::newRow("apostrophes inside words") << u"don't it\u2019s 'quoted'"_s
                                              << QStringList{u"don't"_s, u"it\u2019s"_s, u"quoted"_s};
    // A token with a digit is dropped whole, so of "42 abc123 3rd x" only x remains, even though
    // it is one letter.
    QTest::newRow("numbers and words with digits") << u"42 abc123 3rd x"_s << QStringList{u"x"_s};
    // All-capital words are dropped, including the single letter I, so only "and" is left.
    QTest::newRow("all-capital words") << u"NASA and I"_s << QStringList{u"and"_s};
    // Link and address tokens are dropped as a whole, so the "teh" inside them is never checked.
    QTest::newRow("web and e-mail addresses")
        << u"see https://example.com/teh-page, www.tehh.org and me@mail.teh now"_s
        << QStringList{u"see"_s, u"and"_s, u"now"_s};
    QTest::newRow("underscored names") << u"foo_bar baz"_s << QStringList{u"baz"_s};
    // Seventy letters is too long to look up, so that word is skipped while the short word after
    // it is kept.
    QTest::newRow("a word too long to look up") << QString(70, u'a') + u" ok"_s << QStringList{u"ok"_s};
    QTest::newRow("accented letters") << u"café naïve"_s << QStringList{u"café"_s, u"naïve"_s};
    QTest::newRow("empty") << QString() << QStringList();
}

void TestSpelling::wordsToCheck()
{
    QFETCH(QString, text);
    QStringList words;
    // Words come back as start and length, turned into substrings so rows compare as readable
    // lists.
    for (const SpellChecker::Word &w : SpellChecker::wordsToCheck(text))
        words << text.mid(w.start, w.length);
    QTEST(words, "words");
}

void TestSpelling::checkerLooksUpAndSuggests()
{
    QVERIFY(m_checker->isCorrect(u"the"));
    QVERIFY(m_checker->isCorrect(u"don't"));
    // The curly apostrophe must be accepted as well as the straight one.
    QVERIFY(m_checker->isCorrect(u"don\u2019t"));
    QVERIFY(!m_checker->isCorrect(u"teh"));
    const QStringList suggestions = m_checker->suggestions(u"teh");
    QVERIFY(suggestions.contains(u"the"_s));
    // No more than five suggestions are offered.
    QVERIFY(suggestions.size() <= 5);

    QSignalSpy changed(m_checker, &SpellChecker::changed);
    QVERIFY(!m_checker->isCorrect(u"Quorvanian"));
    // Added to the shared checker, so the word stays correct for the rest of the run.
    m_checker->addToDictionary(u"Quorvanian");
    QVERIFY(m_checker->isCorrect(u"Quorvanian"));
    QVERIFY(!m_checker->isCorrect(u"frobnicatz"));
    m_checker->ignoreAll(u"frobnicatz");
    QVERIFY(m_checker->isCorrect(u"frobnicatz"));
    // One changed signal for each of the two calls.
    QCOMPARE(changed.count(), 2);
}

void TestSpelling::programNameIsNeverMarked()
{
    // The program's own name must be correct under en_US and, in the loop, under every installed
    // language that loads; tags that fail to load are skipped.
    QVERIFY(m_checker->isCorrect(u"Quorvane"));
    for (const QString &tag : m_checker->languages()) {
        if (!m_checker->setLanguage(tag))
            continue;
        QVERIFY2(m_checker->isCorrect(u"Quorvane"), qPrintable(tag));
    }
    // The later slots expect the shared checker to be back on en_US.
    QVERIFY(m_checker->setLanguage(u"en_US"_s));
}

void TestSpelling::languageNames_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("name");
    QTest::newRow("language and country") << u"en_US"_s << u"English (United States)"_s;
    QTest::newRow("another country") << u"en_GB"_s << u"English (United Kingdom)"_s;
    // A hyphen between language and country is read like an underscore.
    QTest::newRow("with a hyphen") << u"de-DE"_s << u"German (Germany)"_s;
    QTest::newRow("language alone") << u"en"_s << u"English"_s;
    // A tag the system cannot name is shown as the tag itself.
    QTest::newRow("unknown to the system") << u"xx_YY"_s << u"xx_YY"_s;
}

void TestSpelling::languageNames()
{
    QFETCH(QString, tag);
    QTEST(SpellingMenu::languageName(tag), "name");
}

void TestSpelling::eachLanguageListedOnce()
{
    const QStringList tags = m_checker->languages();
    // A set drops duplicates, so equal sizes mean no tag is listed twice.
    QCOMPARE(QSet<QString>(tags.cbegin(), tags.cend()).size(), tags.size());
    for (const QString &tag : tags)
        QVERIFY2(!tag.contains(u'-'), qPrintable(tag));
    QWidget owner;
    QMenu *menu = SpellingMenu::createSettingsMenu(&owner, m_checker, {});
    // The language items are read after aboutToShow, the signal a menu sends as it opens; the
    // items named with the mnuLanguage_ prefix are the languages.
    emit menu->aboutToShow();
    QStringList names;
    for (QAction *action : menu->actions())
        if (action->objectName().startsWith(u"mnuLanguage_"_s))
            names << action->text();
    QVERIFY(!names.isEmpty());
    // The displayed names must be distinct too, not only the tags.
    QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), names.size());
    QVERIFY2(names.contains(u"English (United States)"_s), qPrintable(names.join(u'|')));
}

void TestSpelling::marks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("boldFrom");
    QTest::addColumn<int>("boldLength");
    QTest::addColumn<QStringList>("marked");
    QTest::newRow("one misspelled word") << u"I saw teh cat"_s << 0 << 0 << QStringList{u"teh"_s};
    // Bold on offset 6 alone covers just the "t" of "teh"; the format change inside the word must
    // not split it into two marks.
    QTest::newRow("formatting changes inside the word") << u"I saw teh cat"_s << 6 << 1
                                                        << QStringList{u"teh"_s};
    // The line break puts helo and wrld in separate paragraphs, so they are two words, not one.
    QTest::newRow("a word split by a line break is two words") << u"helo\r\nwrld"_s << 0 << 0
                                                               << QStringList{u"helo"_s, u"wrld"_s};
    QTest::newRow("nothing misspelled") << u"All is well, isn\u2019t it?"_s << 0 << 0 << QStringList();
    // A word with a digit, an all-capital word and a link are not marked, even though none of them
    // is in the dictionary.
    QTest::newRow("skipped kinds are never marked") << u"Xyzzq2 NXQZ https://qq.zz/xq"_s << 0 << 0
                                                    << QStringList();
}

void TestSpelling::marks()
{
    QFETCH(QString, text);
    QFETCH(int, boldFrom);
    QFETCH(int, boldLength);
    RichTextBox box;
    box.show();
    box.setText(text);
    if (boldLength > 0) {
        box.select(boldFrom, boldLength);
        box.setSelBold(true);
    }
    // Attached after the text and its formatting are in place, so the whole starting document is
    // checked.
    SpellHighlighter highlighter(&box, m_checker);
    QTRY_VERIFY(!highlighter.hasPending());
    QTEST(markedWords(box), "marked");
}

void TestSpelling::marksFollowAKeyAtOnce_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("keys"); // \b is Backspace, \r is Enter
    QTest::addColumn<QStringList>("marked");
    QTest::newRow("a misspelling typed, the other marks kept")
        << u"Teh cat\r\nsat on teh mat"_s << 23 << u" wrold"_s << QStringList{u"Teh"_s, u"teh"_s, u"wrold"_s};
    QTest::newRow("a word mended")
        << u"I saw teh cat and teh dog"_s << 9 << u"\b\bhe"_s << QStringList{u"teh"_s};
    QTest::newRow("a paragraph split between two misspellings")
        << u"helo wrld"_s << 4 << u"\r"_s << QStringList{u"helo"_s, u"wrld"_s};
    QTest::newRow("two good words joined into a bad one")
        << u"good bad"_s << 5 << u"\b"_s << QStringList{u"goodbad"_s};
    // Three Backspaces after "teh" delete it, leaving nothing marked.
    QTest::newRow("a bad word deleted") << u"a teh b"_s << 5 << u"\b\b\b"_s << QStringList();
    // The words looked at again reach a word's length back from the key;
    // a word that begins just there is whole, not cut.
    const QString before = u"I teh "_s + u"and the cat sat on the mat "_s.repeated(2) + u"and so "_s;
    // "teh" starts at index 2 and the key goes in at 2 + MaxWordLength + 1, which puts that word
    // at the very edge of the span checked again; it must stay marked.
    QTest::newRow("a misspelling just a word's length before the key")
        << before << 2 + SpellChecker::MaxWordLength + 1 << u" so"_s << QStringList{u"teh"_s};
}

// A key that leaves the view where it is changes the marks before the editor
// repaints, with no second pass over the view.
void TestSpelling::marksFollowAKeyAtOnce()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(QString, keys);
    RichTextBox box;
    box.resize(400, 300);
    box.show();
    box.setText(text);
    SpellHighlighter highlighter(&box, m_checker);
    QTRY_VERIFY(!highlighter.hasPending());
    // A selection of length 0 only places the caret.
    box.select(position, 0);
    for (const QChar key : keys) {
        if (key == u'\b')
            QTest::keyClick(&box, Qt::Key_Backspace);
        else if (key == u'\r')
            QTest::keyClick(&box, Qt::Key_Return);
        else
            QTest::keyClick(&box, key.toLatin1());
    }
    // No QTRY here: the marks must already be current once the key clicks return.
    QVERIFY(!highlighter.hasPending());
    QTEST(markedWords(box), "marked");
}

void TestSpelling::anotherDocumentWithMarksShown_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a file loaded") << u"load"_s;
    QTest::newRow("an empty document") << u"empty"_s;
    QTest::newRow("cleared, and back by undo") << u"clear"_s;
}

// The marks of a document the box drops or puts aside go with it: a document
// replaced twice with marks shown once crashed the next update of the marks.
void TestSpelling::anotherDocumentWithMarksShown()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"post.rtf"_s);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A minimal RTF file with the text the box starts with.
        file.write("{\\rtf1\\ansi teh cat and teh dog\\par}");
    }
    RichTextBox box;
    box.resize(400, 300);
    box.show();
    // Attached before any text, so the first document already has marks when the loop replaces it.
    SpellHighlighter highlighter(&box, m_checker);
    box.setText(u"teh cat and teh dog"_s);
    // Three rounds, so the document is replaced more than twice while marks are shown.
    for (int round = 0; round < 3; ++round) {
        if (how == "load"_L1)
            QVERIFY(box.loadFile(path));
        else if (how == "empty"_L1)
            box.startEmpty();
        else
            box.clearText(box.baseFont());
        // Paints the new document at once, before any text is inserted into it.
        box.viewport()->repaint();
        // Inserts at the caret: a loaded file gives four marks (wrld and three teh), an empty or
        // cleared document gives two.
        box.setSelText(u"wrld teh "_s);
        QTRY_VERIFY(!highlighter.hasPending());
        QCOMPARE(markedWords(box).size(), how == "load"_L1 ? 4 : 2);
        // No red off the marks and no mark without red, so nothing of a dropped document is drawn.
        QCOMPARE(redPixels(box), std::make_pair(0, 0));
        if (how == "clear"_L1) {
            // One undo removes the inserted text and the other undoes the clearing; the text
            // compare below requires both.
            box.undo();
            box.undo();
            QCOMPARE(box.text(), u"teh cat and teh dog"_s);
            QTRY_VERIFY(!highlighter.hasPending());
            QCOMPARE(markedWords(box), QStringList({u"teh"_s, u"teh"_s}));
            QCOMPARE(redPixels(box), std::make_pair(0, 0));
        }
    }
}

void TestSpelling::marksAreNotPartOfThePost()
{
    const QString text = u"Teh post\r\nwith errros"_s;
    RichTextBox plain, checked;
    // Both boxes get the same text and formatting, and only checked gets a highlighter, so any
    // difference in their output can only come from the marks.
    for (RichTextBox *box : {&plain, &checked}) {
        box->setText(text);
        box->select(0, 3);
        box->setSelBold(true);
        // "with" is at offset 10: "Teh post" is 8 characters and the line break counts as 2.
        box->select(10, 4);
        box->setSelBullet(true);
    }
    QSignalSpy changed(&checked, &RichTextBox::changed);
    QSignalSpy contents(checked.document(), &QTextDocument::contentsChanged);
    // Taken before the highlighter is attached, for comparison after the marks appear.
    const bool modified = checked.document()->isModified();
    const int undoSteps = checked.document()->availableUndoSteps();
    checked.show();
    SpellHighlighter highlighter(&checked, m_checker);
    QTRY_VERIFY(!highlighter.hasPending());
    // Marks appear, yet no signal, modified flag or undo step follows, so showing them leaves the
    // document as it was.
    QCOMPARE(markedWords(checked), (QStringList{u"Teh"_s, u"errros"_s}));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(contents.count(), 0);
    QCOMPARE(checked.document()->isModified(), modified);
    QCOMPARE(checked.document()->availableUndoSteps(), undoSteps);

    const double title = MarkupConverter::DefaultTitleColour;
    // Markup conversion and RTF output of both documents must be equal, so the marks never reach
    // the post.
    QCOMPARE(MarkupConverter::convert(*checked.document(), title),
             MarkupConverter::convert(*plain.document(), title));
    QByteArray a, b;
    QBuffer bufA(&a), bufB(&b);
    QVERIFY(bufA.open(QIODevice::WriteOnly) && bufB.open(QIODevice::WriteOnly));
    QVERIFY(RtfWriter(*plain.document()).write(&bufA));
    QVERIFY(RtfWriter(*checked.document()).write(&bufB));
    QCOMPARE(b, a);
}

void TestSpelling::marksLookLikeQtsSpellCheckUnderline_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("then"); // a change once the marks were drawn
    // Eight copies of a 28-character sentence, 224 characters, long enough to wrap in a box 300
    // pixels wide.
    const QString wrapped = QString(u"teh wrold is hwere we live, "_s).repeated(8);
    QTest::newRow("words in a line") << u"I saw teh cat and a dgo"_s << QString() << QString();
    // setup takes the form "kind:args" split at colons; "bold:6:1" makes one character from offset
    // 6 bold.
    QTest::newRow("formatting changes inside the word") << u"I saw teh cat"_s << u"bold:6:1"_s << QString();
    QTest::newRow("wrapped lines") << wrapped << QString() << QString();
    // Sixty q's followed by "xyzzyx" form one long word, which WrapAnywhere breaks across lines.
    QTest::newRow("a word split across lines") << u"abc "_s + QString(60, u'q') + u"xyzzyx teh"_s
                                               << u"anywhere"_s << QString();
    QTest::newRow("a bigger base font") << u"Big teh font\r\nand mroe"_s << u"font:20"_s << QString();
    QTest::newRow("a selection over a mark") << u"select teh words wlel"_s << u"select:4:9"_s << QString();
    QTest::newRow("scrolled") << QString(u"line with teh mark\r\n"_s).repeated(40) << u"scroll:120"_s << QString();
    // "type:2:wide " types "wide " at offset 2 after the marks were drawn, moving the marks later
    // in that line; "end" stands for the text's length.
    QTest::newRow("typed before marks in their line") << u"I saw teh cat and a dgo"_s << QString() << u"type:2:wide "_s;
    QTest::newRow("typed at the end of a wrapped paragraph") << wrapped << QString() << u"type:end: and mroe"_s;
    QTest::newRow("typed in the first line of a wrapped paragraph") << wrapped << QString() << u"type:4:WWW "_s;
    QTest::newRow("base font changed") << wrapped << QString() << u"font:13"_s;
    // A narrower box rewraps the paragraph under marks already drawn.
    QTest::newRow("narrower") << wrapped << QString() << u"width:220"_s;
}

// The marks are drawn as Qt draws a spell-check underline of the same words,
// pixel for pixel, wherever the words are, also after the text or its layout
// changed under marks already drawn.
void TestSpelling::marksLookLikeQtsSpellCheckUnderline()
{
    QFETCH(QString, text);
    QFETCH(QString, setup);
    QFETCH(QString, then);
    RichTextBox checked, reference;
    for (RichTextBox *box : {&checked, &reference}) {
        box->resize(300, 200);
        // No caret is drawn, so a blinking cursor can't make the two views differ.
        box->setCursorWidth(0);
        box->show();
        if (setup == "anywhere"_L1)
            box->setWordWrapMode(QTextOption::WrapAnywhere);
        if (setup.startsWith("font:"_L1)) {
            QFont font = box->baseFont();
            // section(u':', 1) takes everything after the first colon, e.g. 20 from "font:20".
            font.setPointSize(setup.section(u':', 1).toInt());
            box->setBaseFont(font);
        }
        box->setText(text);
        if (setup.startsWith("bold:"_L1)) {
            // section(u':', 1, 1) is the field after the kind and section(u':', 2) the rest, so
            // "select:4:9" selects nine characters from offset 4.
            box->select(setup.section(u':', 1, 1).toInt(), setup.section(u':', 2).toInt());
            box->setSelBold(true);
        }
        if (setup.startsWith("select:"_L1))
            box->select(setup.section(u':', 1, 1).toInt(), setup.section(u':', 2).toInt());
        if (setup.startsWith("scroll:"_L1))
            box->verticalScrollBar()->setValue(setup.section(u':', 1).toInt());
    }
    // Only checked is highlighted; reference is later given Qt's own underline on the same ranges.
    SpellHighlighter highlighter(&checked, m_checker);
    QTRY_VERIFY(!highlighter.hasPending());
    // Grabbing paints checked once, so its marks are drawn before the "then" change reaches both
    // boxes.
    checked.viewport()->grab();
    for (RichTextBox *box : {&checked, &reference}) {
        if (then.startsWith("type:"_L1)) {
            const QString where = then.section(u':', 1, 1);
            // section(u':', 2) keeps everything after the second colon, including a leading blank.
            box->select(where == "end"_L1 ? box->textLength() : where.toInt(), 0);
            QTest::keyClicks(box, then.section(u':', 2));
        } else if (then.startsWith("font:"_L1)) {
            QFont font = box->baseFont();
            font.setPointSize(then.section(u':', 1).toInt());
            box->setBaseFont(font);
        } else if (then.startsWith("width:"_L1)) {
            box->resize(then.section(u':', 1).toInt(), box->height());
        }
    }
    QTRY_VERIFY(!highlighter.hasPending());
    // An empty list of marks would let the comparison pass with nothing underlined.
    QVERIFY(!highlighter.marks().isEmpty());
    QList<QTextEdit::ExtraSelection> marks;
    // Mark positions index checked's document and are used on reference's, which has the same text
    // after the same edits.
    for (const SpellChecker::Word &word : highlighter.marks()) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(reference.document());
        mark.cursor.setPosition(word.start);
        mark.cursor.setPosition(word.start + word.length, QTextCursor::KeepAnchor);
        mark.format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        mark.format.setUnderlineColor(Qt::red);
        marks << mark;
    }
    // Taken before the extra selections, so it shows where the letters themselves are drawn.
    const QImage plain = reference.viewport()->grab().toImage();
    reference.setExtraSelections(marks);
    const QImage drawn = checked.viewport()->grab().toImage();
    const QImage expected = reference.viewport()->grab().toImage();
    QCOMPARE(drawn.size(), expected.size());
    // Qt's extra selection draws the word's text a second time, which
    // darkens the edges of its letters: those pixels are left out.
    const auto ink = [](QRgb p) { return p != qRgb(255, 255, 255) && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p); };
    QStringList different;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (!ink(plain.pixel(x, y)) && drawn.pixel(x, y) != expected.pixel(x, y))
                different << u"%1,%2"_s.arg(x).arg(y);
    QVERIFY2(different.isEmpty(), qPrintable(different.join(u' ')));
}

void TestSpelling::suggestionReplacesWordInItsFormat()
{
    RichTextBox box;
    box.show();
    box.setText(u"say teh word"_s);
    // Bold and italic both cover "teh", offsets 4 to 7.
    box.select(4, 3);
    box.setSelBold(true);
    box.select(4, 3);
    box.setSelItalic(true);
    SpellHighlighter highlighter(&box, m_checker);
    QTRY_VERIFY(!highlighter.hasPending());
    // Position 5 lies inside "teh", so the word found there starts at 4 and is 3 long.
    const auto word = highlighter.misspelledWordAt(5);
    QVERIFY(word);
    QCOMPARE(word->start, 4);
    QCOMPARE(word->length, 3);

    QSignalSpy changed(&box, &RichTextBox::changed);
    // The replacement must emit changed exactly once and keep the old word's bold and italic.
    SpellingMenu::replaceWord(&box, word->start, word->length, u"the"_s);
    QCOMPARE(box.text(), u"say the word"_s);
    QCOMPARE(changed.count(), 1);
    box.select(4, 3);
    QCOMPARE(box.selBold(), std::optional<bool>(true));
    QCOMPARE(box.selItalic(), std::optional<bool>(true));
    // "the" is correct, so the mark goes once the highlighter catches up.
    QTRY_COMPARE(markedWords(box), QStringList());
    // A single undo restores the old word, so the replacement is one undo step.
    box.undo();
    QCOMPARE(box.text(), u"say teh word"_s);
}

void TestSpelling::menuShowsSuggestionsOnlyOnMarkedWords()
{
    RichTextBox box;
    box.resize(300, 100);
    box.show();
    box.setText(u"teh good"_s);
    SpellHighlighter highlighter(&box, m_checker);
    QTRY_VERIFY(!highlighter.hasPending());
    QMenu menu;
    menu.addAction(u"Cut"_s);
    menu.addAction(u"Copy"_s);

    QTextCursor onGood(box.document());
    // Position 6 is inside "good", a correct word, so nothing is added and the menu keeps its two
    // items.
    onGood.setPosition(6);
    SpellingMenu::addSuggestions(&menu, &box, box.cursorRect(onGood).center());
    QCOMPARE(menu.actions().size(), 2);

    QTextCursor onTeh(box.document());
    onTeh.setPosition(1);
    SpellingMenu::addSuggestions(&menu, &box, box.cursorRect(onTeh).center());
    const QList<QAction *> items = menu.actions();
    QVERIFY(items.size() > 5);
    QCOMPARE(items.constFirst()->text(), u"the"_s);
    // Counting back from the end: Copy, Cut, separator, Ignore all, Add to dictionary; more than
    // five items means at least one suggestion comes before them, with "the" first.
    QCOMPARE(items.at(items.size() - 5)->text(), u"Add to dictionary"_s);
    QCOMPARE(items.at(items.size() - 4)->text(), u"Ignore all"_s);
    QVERIFY(items.at(items.size() - 3)->isSeparator());
    QCOMPARE(items.at(items.size() - 2)->text(), u"Cut"_s);

    items.constFirst()->trigger();
    QCOMPARE(box.text(), u"the good"_s);
    // The items leave with the menu.
    QMetaObject::invokeMethod(&menu, "aboutToHide");
    // QTRY lets the items go after aboutToHide returns, not only during it.
    QTRY_COMPARE(menu.actions().size(), 2);
}

void TestSpelling::noDictionaryOrMissingLanguage()
{
    // Built with false, this checker lists no languages and reports the problem.
    SpellChecker none(false);
    QVERIFY(none.languages().isEmpty());
    QCOMPARE(none.problem(), u"No dictionary installed"_s);
    none.setEnabled(true);
    QVERIFY(!none.isActive());
    // Enabled but not active, it takes every word as correct, so nothing can be marked.
    QVERIFY(none.isCorrect(u"teh"));
    QWidget parent;
    QMenu *menu = SpellingMenu::createSettingsMenu(&parent, &none, {});
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text() + (a->isEnabled() ? u""_s : u" (disabled)"_s);
    // The settings menu then holds just these two items, both disabled.
    QCOMPARE(texts, (QStringList{u"Check spelling (disabled)"_s, u"No dictionary installed (disabled)"_s}));

    RichTextBox box;
    box.setText(u"teh"_s);
    SpellHighlighter highlighter(&box, &none);
    // One pass of the event loop lets the highlighter run; still nothing is marked.
    QCoreApplication::processEvents();
    QCOMPARE(markedWords(box), QStringList());

    // A language saved earlier whose dictionary has gone since.
    SpellChecker gone(true);
    gone.setEnabled(true);
    // A tag with no dictionary fails to load and the problem text names it, while the menu shows
    // the problem item and still offers en_US.
    QVERIFY(!gone.setLanguage(u"zz_ZZ"_s));
    QVERIFY(!gone.isActive());
    QVERIFY(gone.problem().contains(u"zz_ZZ"_s));
    menu = SpellingMenu::createSettingsMenu(&parent, &gone, {});
    QVERIFY(menu->findChild<QAction *>(u"mnuSpellingProblem"_s));
    QVERIFY(menu->findChild<QAction *>(u"mnuLanguage_en_US"_s));
}

void TestSpelling::bigDocumentIsCheckedInIdleTime()
{
    // Thousands of paragraphs and a megabyte without a blank: what is in view
    // is marked at once, the rest is looked up in idle time.
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += u"Paragraph with a speling mistake\r\n"_s;
    // A million x's with no blank form a single token, followed by " and teh end".
    text += QString(1000000, u'x') + u" and teh end"_s;
    RichTextBox box;
    box.resize(400, 300);
    // Wrapping a megabyte without a blank is the layout's own cost, not the
    // checker's.
    box.setLineWrapMode(QTextEdit::NoWrap);
    box.show();
    box.setText(text);
    SpellHighlighter highlighter(&box, m_checker);
    // Work is pending right after attaching, so the document is not checked in one go.
    QVERIFY(highlighter.hasPending());
    QTRY_VERIFY(!markedWords(box).isEmpty());
    const QStringList inView = markedWords(box);
    // At first only the words in view are marked: fewer than 100, every one "speling".
    QVERIFY(inView.size() < 100);
    QCOMPARE(inView, QStringList(inView.size(), u"speling"_s));
    // Checking the rest is given up to two minutes.
    QTRY_VERIFY_WITH_TIMEOUT(!highlighter.hasPending(), 120000);

    box.moveCursor(QTextCursor::End);
    box.ensureCursorVisible();
    // value returns an empty string while the list is empty, so the QTRY can poll before any mark
    // exists.
    QTRY_COMPARE(markedWords(box).value(markedWords(box).size() - 1), u"teh"_s);
    // Even after every paragraph was looked up, fewer than 100 marks are held, so the marks follow
    // the view rather than every misspelling.
    QVERIFY(markedWords(box).size() < 100);
}

void TestSpelling::composerSuggestsAndKeepsItsMarkup()
{
    QTemporaryDir home;
    // Gives the window a temporary home folder for its settings file; it is unset again at the
    // end.
    qputenv("QUORVANE_HOME", home.path().toLocal8Bit());
    SpellChecker *shared = SpellChecker::shared();
    QVERIFY(shared->setLanguage(u"en_US"_s));
    shared->setEnabled(true);
    ScriptedPrompter prompter;
    ComposerWindow w(&prompter);
    w.load();
    RichTextBox *editor = w.editor();
    // Ctrl+B before typing makes the text bold, which the conversion writes as <B>...</B>.
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(editor, u"I saw teh cat"_s);
    QTRY_COMPARE(markedWords(*editor), QStringList{u"teh"_s});
    auto *convert = w.findChild<QPushButton *>(u"cmdConvert"_s);
    convert->click();
    QCOMPARE(w.output()->text(), u"<B>I saw teh cat</B>"_s);

    // A right click on the word: suggestions first, the editor's items after.
    QTextCursor at(editor->document());
    // Offset 7 lies inside "teh", which spans 6 to 9.
    at.setPosition(7);
    QTest::mouseClick(editor->viewport(), Qt::RightButton, {}, editor->cursorRect(at).center());
    auto *menu = w.findChild<QMenu *>(u"mnuEditor"_s);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->actions().constFirst()->text(), u"the"_s);
    menu->actions().constFirst()->trigger();
    menu->hide();
    QCOMPARE(editor->text(), u"I saw the cat"_s);
    // Once the menu is hidden the suggestions are gone and the editor's own Cut item is first
    // again.
    QTRY_COMPARE(menu->actions().constFirst()->text(), u"Cu&t"_s);
    convert->click();
    QCOMPARE(w.output()->text(), u"<B>I saw the cat</B>"_s);
    editor->undo();
    QCOMPARE(editor->text(), u"I saw teh cat"_s);

    // Prefs > Spelling > Check spelling: off for now and for the next start.
    auto *check = w.findChild<QAction *>(u"mnuCheckSpelling"_s);
    QVERIFY(check);
    QVERIFY(check->isChecked());
    QVERIFY(w.findChild<QAction *>(u"mnuLanguage_en_US"_s)->isChecked());
    // Unchecking disables the shared checker, clears the marks and saves spellCheck=off for the
    // next start.
    check->trigger();
    QVERIFY(!shared->isEnabled());
    QTRY_COMPARE(markedWords(*editor), QStringList());
    QFile conf(home.filePath(u"quorvane.conf"_s));
    QVERIFY(conf.open(QIODevice::ReadOnly));
    QVERIFY(conf.readAll().contains("spellCheck=off\n"));
    // Enabled again so the slots after this one see the shared checker on.
    shared->setEnabled(true);
    qunsetenv("QUORVANE_HOME");
}

void TestSpelling::notesChangeTrackingIgnoresMarks()
{
    NotesFixture f;
    // Two notes; only the second has a misspelling.
    f.seed({u"First"_s, u"Teh second"_s});
    SpellChecker::shared()->setEnabled(true);
    ScriptedPrompter prompter;
    NotesWindow window(&prompter);
    window.open();
    auto *editor = window.findChild<RichTextBox *>(u"rtbMain"_s);
    // The first note has no misspelling, so either outcome passes; this only waits for the window
    // to settle.
    QTRY_VERIFY(markedWords(*editor).contains(u"Teh"_s) || markedWords(*editor).isEmpty());
    auto *list = window.findChild<QListWidget *>(u"lstMain"_s);
    list->setCurrentRow(1);
    // Showing the second note marks "Teh" without counting as an edit: textChanged stays false and
    // Save stays disabled.
    QTRY_VERIFY(markedWords(*editor).contains(u"Teh"_s));
    QVERIFY(!window.textChanged());
    QVERIFY(!window.findChild<QPushButton *>(u"cmdSave"_s)->isEnabled());
    // Back to the first note: no "text has changed" question.
    list->setCurrentRow(0);
    // The prompter recorded no question when leaving the note.
    QVERIFY(prompter.shown.isEmpty());
}

// Typed a key at a time with the composer's timers running in between, as
// a person types: every misspelled word is marked, in the line it began.
void TestSpelling::composerMarksWordsTypedAtAPersonsPace()
{
    QTemporaryDir home;
    qputenv("QUORVANE_HOME", home.path().toLocal8Bit());
    SpellChecker *shared = SpellChecker::shared();
    QVERIFY(shared->setLanguage(u"en_US"_s));
    shared->setEnabled(true);
    ScriptedPrompter prompter;
    ComposerWindow w(&prompter);
    w.load();
    w.show();
    RichTextBox *editor = w.editor();
    // One key click per character, with Return for the line break; the 15 ms wait lets the
    // composer's timers fire between keys.
    for (const QChar c : u"I saw teh cat and a dgo wlaking in the sunn, then wrold tehre was\rSecnd line mistaks"_s) {
        if (c == u'\r')
            QTest::keyClick(editor, Qt::Key_Return);
        else
            QTest::keyClick(editor, c.toLatin1());
        QTest::qWait(15);
    }
    const QStringList all{u"teh"_s,   u"dgo"_s,   u"wlaking"_s, u"sunn"_s,
                          u"wrold"_s, u"tehre"_s, u"Secnd"_s,   u"mistaks"_s};
    QTRY_COMPARE(markedWords(*editor), all);
    // The resize rewraps the lines, and the marks must remain the same words, still underlined
    // where they now are.
    w.resize(w.width() + 100, w.height() + 20);
    QTest::qWait(100);
    QTRY_COMPARE(markedWords(*editor), all);
    QCOMPARE(redPixels(*editor), std::make_pair(0, 0));
    qunsetenv("QUORVANE_HOME");
}

// Creates the application and runs every slot of TestSpelling; the moc include below supplies its
// meta-object code.
QTEST_MAIN(TestSpelling)
#include "tst_spelling.moc"
