// Link…, Quote, Code and Numbered list through the real composer window, the
// prompter answered from a script; Ctrl+click on links.
#include "composerwindow.h"
#include "markupconverter.h"
#include "noteswindow.h"
#include "previewwindow.h"
#include "richtextbox.h"
#include "richtextfile.h"
#include "scriptedprompter.h"
#include "textformat.h"

#include <QAction>
#include <QAbstractButton>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextList>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QRegularExpression>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// "see the docs here" / "next line"; CR LF positions: docs 8-11, here 13-16,
// next 19-22.
const QString PostText = u"see the docs here\r\nnext line"_s;

// The post as text with its links as [text|address] and each paragraph's
// kind in front: B bullet, N numbered, Q quote level, C code block; inline
// code in backticks.
QString dump(const QTextDocument &doc)
{
    // One line is built for each paragraph. The prefixes come in a fixed order: list kind, then
    // quote level, then code block. A numbered paragraph quoted once therefore reads "N Q1 ...".
    QStringList lines;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const TextFormat::Paragraph p = TextFormat::paragraph(block);
        QString line;
        if (p.list == TextFormat::ListKind::Bullet)
            line += u"B "_s;
        if (p.list == TextFormat::ListKind::Numbered)
            line += u"N "_s;
        if (p.quote)
            line += u"Q%1 "_s.arg(p.quote);
        if (p.code)
            line += u"C "_s;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat format = f.charFormat();
            QString text = f.text();
            // Backticks mark inline code only outside code blocks. Inside one, the C prefix
            // already says the whole paragraph is code.
            if (TextFormat::isCode(format) && !p.code)
                text = u'`' + text + u'`';
            // The bold stars go outside the backticks, so bold inline code reads *`x`*.
            if (TextFormat::isBold(format))
                text = u'*' + text + u'*';
            const QString href = format.isAnchor() ? format.anchorHref() : QString();
            // Any fragment that carries an anchor is written as [text|href]. Everything else is
            // written as its bare text.
            line += href.isEmpty() ? text : u'[' + text + u'|' + href + u']';
        }
        lines << line;
    }
    // Fragments of one format may be split: join adjacent marks of one link.
    QString all = lines.join(u" / "_s);
    // The pattern matches "|href][text|href]" where both addresses are the same, and the
    // replacement "\2|\1]" folds the two marks into one. For example, "[do|u][cs|u]" becomes
    // "[docs|u]".
    static const QRegularExpression split(u"\\|([^\\]]*)\\]\\[([^|\\]]*)\\|\\1\\]"_s);
    // The replace is repeated until nothing changes, because one pass cannot join overlapping
    // matches. "[a|u][b|u][c|u]" becomes "[ab|u][c|u]" on the first pass and "[abc|u]" on the
    // second.
    for (;;) {
        const QString before = all;
        all.replace(split, u"\\2|\\1]"_s);
        if (all == before)
            break;
    }
    return all;
}

// Registered through QDesktopServices::setUrlHandler, so an address that would be opened is only
// appended to `opened`.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

} // namespace

// Most tests drive a real ComposerWindow through its actions, keys and toggles, and compare the
// document's dump afterwards. The prompter answers input boxes from a queue and records every box
// it was asked to show.
class tst_ForumCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void link_data();
    void link();
    void editAndRemoveALink();
    void typingAtALinksEndsLeavesIt();
    void linksShowInTheLinkColour();
    void ctrlClickOpensOnlyWebAndMail_data();
    void ctrlClickOpensOnlyWebAndMail();

    void commandsByKeys_data();
    void commandsByKeys();
    void eachCommandIsOneUndoStep_data();
    void eachCommandIsOneUndoStep();
    void codeBlockTypesCode();
    void bulletAndNumberedSwap();

    void previewShowsThem_data();
    void previewShowsThem();
    void previewLinksOpenNothing();
    void liveCountCountsTheirMarkup();
    void openKeepsTheFirstLinesKind_data();
    void openKeepsTheFirstLinesKind();
    void notesEditorHasThem();

private:
    // Builds a new window with PostText in its editor and the caret at 0. The window stays in
    // m_window until cleanup.
    RichTextBox *start();
    // Looks an action up by object name and returns null if there is none, so a renamed action
    // crashes at the trigger() call.
    QAction *item(const char *name) const { return m_window->findChild<QAction *>(QLatin1String(name)); }
    QAbstractButton *toggle(const char *name) const
    {
        return m_window->findChild<QAbstractButton *>(QLatin1String(name));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Answers input boxes from `inputs` and keeps what it was asked to show in `shown`. A test
    // queues its answers before the command that asks for them.
    ScriptedPrompter m_prompter;
    std::unique_ptr<ComposerWindow> m_window;
};

void tst_ForumCommands::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("QUORVANE_HOME", m_dir->path().toLocal8Bit());
    // Reset for each test, so queued answers and recorded boxes never carry over from one test to
    // the next.
    m_prompter = ScriptedPrompter();
    // The clipboard is emptied so that the link box has nothing to offer unless a row puts text
    // there.
    QGuiApplication::clipboard()->clear();
}

void tst_ForumCommands::cleanup()
{
    m_window.reset();
    m_dir.reset();
}

RichTextBox *tst_ForumCommands::start()
{
    m_window = std::make_unique<ComposerWindow>(&m_prompter);
    m_window->load();
    RichTextBox *editor = m_window->editor();
    // Positions passed to select count CR LF as two characters. That is why the second line starts
    // at 19, as the PostText comment gives.
    editor->setText(PostText);
    editor->select(0, 0);
    return editor;
}

void tst_ForumCommands::link_data()
{
    // A null `answer` means Cancel. `offered` is the text the input box starts with. `refused`
    // expects one message and a post left plain.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("answer"); // null: Cancel
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("post");

    const QString plain = u"see the docs here / next line"_s;
    QTest::newRow("the selection becomes the link's text")
        << 8 << 4 << QString() << u"https://example.org/docs"_s << QString() << false
        << u"see the [docs|https://example.org/docs] here / next line"_s;
    QTest::newRow("a safe address on the clipboard is offered")
        << 8 << 4 << u" https://qt.io/ "_s << u"https://qt.io/"_s << u"https://qt.io/"_s << false
        << u"see the [docs|https://qt.io/] here / next line"_s;
    QTest::newRow("mailto")
        << 8 << 4 << u"mailto:a@b.example"_s << u"mailto:a@b.example"_s << u"mailto:a@b.example"_s << false
        << u"see the [docs|mailto:a@b.example] here / next line"_s;
    QTest::newRow("an unsafe clipboard is not offered")
        << 8 << 4 << u"javascript:alert(1)"_s << u"http://a.example"_s << QString() << false
        << u"see the [docs|http://a.example] here / next line"_s;
    QTest::newRow("a javascript: address is refused")
        << 8 << 4 << QString() << u"javascript:alert(1)"_s << QString() << true << plain;
    QTest::newRow("a data: address is refused")
        << 8 << 4 << QString() << u"data:text/html,<b>x</b>"_s << QString() << true << plain;
    QTest::newRow("a file: address is refused")
        << 8 << 4 << QString() << u"file:///etc/passwd"_s << QString() << true << plain;
    QTest::newRow("an address without a scheme is refused")
        << 8 << 4 << QString() << u"www.example.org"_s << QString() << true << plain;
    QTest::newRow("an address with a space is refused")
        << 8 << 4 << QString() << u"https://a.example/x y"_s << QString() << true << plain;
    QTest::newRow("a scheme alone is refused") << 8 << 4 << QString() << u"https://"_s << QString() << true << plain;
    // Cancel is answered even though the clipboard address was offered, and the post stays plain.
    QTest::newRow("Cancel makes nothing") << 8 << 4 << u"https://qt.io"_s << QString() << u"https://qt.io"_s << false
                                          << plain;
    // With no selection, the address is inserted at the caret (position 4) as text and becomes the
    // link's own text.
    QTest::newRow("at a caret the address is its own link")
        << 4 << 0 << QString() << u"https://x.example"_s << QString() << false
        << u"see [https://x.example|https://x.example]the docs here / next line"_s;
    // 13 plus 10 covers "here", the CR LF and "next". Each line gets its own link, and the
    // paragraph break is not linked.
    QTest::newRow("two lines: a link on each, no break in one")
        << 13 << 10 << QString() << u"https://x.example"_s << QString() << false
        << u"see the docs [here|https://x.example] / [next|https://x.example] line"_s;
}

void tst_ForumCommands::link()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, clipboard);
    QFETCH(QString, answer);
    QFETCH(QString, offered);
    QFETCH(bool, refused);
    QFETCH(QString, post);

    // `this->` is needed because the `start` fetched above hides the member function.
    RichTextBox *editor = this->start();
    if (!clipboard.isNull())
        QGuiApplication::clipboard()->setText(clipboard);
    editor->select(start, length);
    // Queued before the trigger, because the action asks for the address and reads the answer
    // before trigger() returns.
    m_prompter.inputs.enqueue(answer);
    item("mnuLink")->trigger();

    QCOMPARE(m_prompter.count(u"input"_s), 1);
    // The input box is the first thing shown, because a refusal message only comes after the
    // answer.
    QCOMPARE(m_prompter.shown.first().initial, offered);
    QCOMPARE(m_prompter.count(u"message"_s), refused ? 1 : 0);
    if (refused)
        QVERIFY2(m_prompter.shown.last().text.contains(answer), qPrintable(m_prompter.shown.last().text));
    QCOMPARE(dump(*editor->document()), post);
    // Links change formats only, so the text stays PostText. The exception is the caret row, whose
    // address was inserted into the text itself.
    QCOMPARE(editor->text(), post.contains(u"x.example]the"_s) ? u"see https://x.examplethe docs here\r\nnext line"_s
                                                               : PostText);
}

void tst_ForumCommands::editAndRemoveALink()
{
    RichTextBox *editor = start();
    editor->select(8, 4);
    QVERIFY(editor->setSelLink(u"https://old.example"_s));
    // A caret anywhere on the link, its ends included, edits the whole link,
    // and the box offers its address (not the clipboard's).
    QGuiApplication::clipboard()->setText(u"https://clip.example"_s);
    // Carets 8, 10 and 12 are the link's start, middle and end. Each round is offered the address
    // set by the round before: caret 8 gets old, caret 10 gets new8, caret 12 gets new10.
    for (int caret : {8, 10, 12}) {
        editor->select(caret, 0);
        m_prompter.inputs.enqueue(u"https://new%1.example"_s.arg(caret));
        item("mnuLink")->trigger();
        QCOMPARE(m_prompter.shown.last().initial, caret == 8 ? u"https://old.example"_s : u"https://new%1.example"_s.arg(caret == 10 ? 8 : 10));
        QCOMPARE(dump(*editor->document()), u"see the [docs|https://new%1.example] here / next line"_s.arg(caret));
    }
    // Cancel keeps the link; an empty answer removes it; Ctrl+H asks too.
    m_prompter.inputs.enqueue(QString());
    item("mnuLink")->trigger();
    QCOMPARE(dump(*editor->document()), u"see the [docs|https://new12.example] here / next line"_s);
    editor->select(9, 0);
    // An empty but non-null answer removes the link. This is the distinction from the Cancel
    // above.
    m_prompter.inputs.enqueue(u""_s);
    QTest::keyClick(editor, Qt::Key_H, Qt::ControlModifier);
    // Five input boxes in all: three in the loop, the Cancel, and the one opened by Ctrl+H.
    QCOMPARE(m_prompter.count(u"input"_s), 5);
    QCOMPARE(dump(*editor->document()), u"see the docs here / next line"_s);
    QCOMPARE(m_prompter.count(u"message"_s), 0);
    // No underline is left behind either.
    QTextCursor c(editor->document());
    c.setPosition(editor->toDocumentPosition(10));
    QVERIFY(!c.charFormat().fontUnderline());
}

// X is typed just after the link, Y at its start, and Z inside it. After Y, "docs" sits at 9 to
// 12, so 11 splits it into "do" and "cs".
void tst_ForumCommands::typingAtALinksEndsLeavesIt()
{
    RichTextBox *editor = start();
    m_window->show();
    editor->setFocus();
    editor->select(8, 4);
    QVERIFY(editor->setSelLink(u"https://a.example"_s));
    editor->select(12, 0);
    QTest::keyClicks(editor, u"X"_s);
    editor->select(8, 0);
    QTest::keyClicks(editor, u"Y"_s);
    editor->select(11, 0);
    QTest::keyClicks(editor, u"Z"_s);
    QCOMPARE(dump(*editor->document()), u"see the Y[doZcs|https://a.example]X here / next line"_s);
    // Enter at the end of a link starts a line without it.
    editor->select(14, 0);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, u"W"_s);
    QCOMPARE(dump(*editor->document()), u"see the Y[doZcs|https://a.example] / WX here / next line"_s);
}

void tst_ForumCommands::linksShowInTheLinkColour()
{
    RichTextBox *editor = start();
    m_window->show();
    editor->select(8, 4);
    QVERIFY(editor->setSelLink(u"https://a.example"_s));
    const QColor linkColour = editor->palette().color(QPalette::Link);
    QTRY_VERIFY([&] {
        // Reads the first block's layout overlay formats, not the document's character formats.
        // Exactly one range, 8 to 12, must be drawn in the palette's link colour and underlined.
        const QList<QTextLayout::FormatRange> shown = editor->document()->begin().layout()->formats();
        return shown.size() == 1 && shown.first().start == 8 && shown.first().length == 4
               && shown.first().format.foreground().color() == linkColour && shown.first().format.fontUnderline();
    }());
    // The colour is the display's: the text keeps its own, which the markup uses.
    QTextCursor c(editor->document());
    c.setPosition(9);
    // TextFormat::colour compares equal to 0u here, so the link colour exists only in the overlay
    // and never enters the format that the markup reads.
    QCOMPARE(TextFormat::colour(c.charFormat()), 0u);
    QVERIFY(c.charFormat().fontUnderline());
}

void tst_ForumCommands::ctrlClickOpensOnlyWebAndMail_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("opens");

    // Only http, https and mailto open, in any letter case, and only with Ctrl held.
    QTest::newRow("http") << u"http://a.example/"_s << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("https") << u"https://a.example/x?y=1"_s << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("mailto") << u"mailto:a@b.example"_s << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("upper-case scheme") << u"HTTPS://a.example/"_s << Qt::KeyboardModifiers(Qt::ControlModifier)
                                       << true;
    QTest::newRow("a plain click edits") << u"https://a.example/"_s << Qt::KeyboardModifiers() << false;
    // Anchors with other schemes can only come from outside (an old file):
    // they are text, and nothing opens them.
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("file") << u"file:///etc/passwd"_s << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("data") << u"data:text/html,x"_s << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("ftp") << u"ftp://a.example/"_s << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
}

void tst_ForumCommands::ctrlClickOpensOnlyWebAndMail()
{
    QFETCH(QString, address);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, opens);

    UrlRecorder recorder;
    // A handler is set for every scheme, including the ones that must not open, so any opening at
    // all is recorded.
    const QStringList schemes{u"http"_s, u"https"_s, u"mailto"_s, u"javascript"_s, u"file"_s, u"data"_s, u"ftp"_s};
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &recorder, "open");

    RichTextBox *editor = start();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Made directly on the format: the editor's own command refuses the unsafe ones.
    QTextCursor c(editor->document());
    c.setPosition(8);
    c.setPosition(12, QTextCursor::KeepAnchor);
    QTextCharFormat f;
    TextFormat::setLink(f, address);
    c.mergeCharFormat(f);
    // The caret is moved to 0 so that afterwards selStart shows whether the click moved it.
    editor->select(0, 0);

    QTextCursor on(editor->document());
    on.setPosition(10);
    // Clicks the middle of the caret rectangle at position 10, inside "docs".
    const QPoint at = editor->cursorRect(on).center();
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, modifiers, at);
    QCOMPARE(recorder.opened.size(), opens ? 1 : 0);
    if (opens)
        QCOMPARE(recorder.opened.first(), QUrl(address));
    // A plain click puts the caret there, an opening click leaves it.
    QCOMPARE(editor->selStart(), opens ? 0 : 10);
    // Unset again so that the recorder, a local that dies when this test ends, stays registered
    // for no later test.
    for (const QString &scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void tst_ForumCommands::commandsByKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("post");

    // Start 2 with length 20 reaches position 22, into "next", so the selection touches both
    // lines.
    QTest::newRow("Ctrl+Q quotes the caret's line") << int(Qt::Key_Q) << 2 << 0 << u"Q1 see the docs here / next line"_s;
    QTest::newRow("Ctrl+Q quotes the lines of a selection")
        << int(Qt::Key_Q) << 2 << 20 << u"Q1 see the docs here / Q1 next line"_s;
    // A selection within one line makes inline code. A whole line, or a selection across lines,
    // makes a code block instead.
    QTest::newRow("Ctrl+E: code inside a line") << int(Qt::Key_E) << 8 << 4 << u"see the `docs` here / next line"_s;
    QTest::newRow("Ctrl+E: a code block on the caret's line")
        << int(Qt::Key_E) << 2 << 0 << u"C see the docs here / next line"_s;
    QTest::newRow("Ctrl+E: a whole line is a block") << int(Qt::Key_E) << 0 << 17 << u"C see the docs here / next line"_s;
    QTest::newRow("Ctrl+E: two lines are a block")
        << int(Qt::Key_E) << 13 << 10 << u"C see the docs here / C next line"_s;
    QTest::newRow("Ctrl+J numbers the lines") << int(Qt::Key_J) << 2 << 20 << u"N see the docs here / N next line"_s;
}

void tst_ForumCommands::commandsByKeys()
{
    QFETCH(int, key);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, post);

    RichTextBox *editor = this->start();
    m_window->show();
    editor->setFocus();
    editor->select(start, length);
    QTest::keyClick(editor, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(dump(*editor->document()), post);
    // These commands change formats only, so the text with its CR LF stays PostText.
    QCOMPARE(editor->text(), PostText);
    // The same key again takes it off.
    editor->select(start, length);
    QTest::keyClick(editor, Qt::Key(key), Qt::ControlModifier);
    // Pressed again on the same selection, the key removes what it added.
    QCOMPARE(dump(*editor->document()), u"see the docs here / next line"_s);
}

void tst_ForumCommands::eachCommandIsOneUndoStep_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");

    QTest::newRow("link") << u"mnuLink"_s << u"https://a.example"_s << 8 << 4;
    QTest::newRow("link at a caret") << u"mnuLink"_s << u"https://a.example"_s << 8 << 0;
    QTest::newRow("quote") << u"mnuQuote"_s << QString() << 8 << 12;
    // mnuCode chooses by its selection: 8 to 12 is within a line and gives inline code, while 8 to
    // 20 crosses the break and gives a code block.
    QTest::newRow("inline code") << u"mnuCode"_s << QString() << 8 << 4;
    QTest::newRow("code block") << u"mnuCode"_s << QString() << 8 << 12;
    QTest::newRow("numbered list") << u"mnuNumbered"_s << QString() << 8 << 12;
}

void tst_ForumCommands::eachCommandIsOneUndoStep()
{
    QFETCH(QString, command);
    QFETCH(QString, answer);
    QFETCH(int, start);
    QFETCH(int, length);

    RichTextBox *editor = this->start();
    // Bold "the" so that the code block's plainness shows in the undo too.
    editor->select(4, 3);
    editor->setSelBold(true);
    editor->select(start, length);
    const QString before = dump(*editor->document());
    if (!answer.isNull())
        m_prompter.inputs.enqueue(answer);
    // The column is a QString, but the lookup helper takes a const char*.
    item(command.toLatin1().constData())->trigger();
    const QString after = dump(*editor->document());
    // Required so that the undo and redo checks below cannot pass without the command having done
    // anything.
    QVERIFY(after != before);
    item("mnuUndo")->trigger();
    QTRY_COMPARE(dump(*editor->document()), before);
    item("mnuRedo")->trigger();
    QTRY_COMPARE(dump(*editor->document()), after);
}

void tst_ForumCommands::codeBlockTypesCode()
{
    RichTextBox *editor = start();
    m_window->show();
    editor->setFocus();
    // PostText.size() is 28, the end of "next line", so the code block goes on the second line.
    editor->select(PostText.size(), 0);
    item("mnuCode")->trigger();
    // Bold and Title down: typed text in a code block is code all the same.
    QTest::mouseClick(toggle("chkBold"), Qt::LeftButton);
    QTest::keyClick(editor, Qt::Key_T, Qt::ControlModifier);
    QVERIFY(toggle("chkBold")->isChecked());
    editor->setFocus();
    QTest::keyClicks(editor, u" x"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, u"y"_s);
    QCOMPARE(dump(*editor->document()), u"see the docs here / C next line x / C y"_s);
    // Outside the block the toggles format as ever.
    editor->select(0, 0);
    QTest::keyClicks(editor, u"z"_s);
    QCOMPARE(dump(*editor->document()), u"*z*see the docs here / C next line x / C y"_s);
}

void tst_ForumCommands::bulletAndNumberedSwap()
{
    RichTextBox *editor = start();
    m_window->show();
    editor->setFocus();
    // 2 to 22 spans both lines, so both are numbered.
    editor->select(2, 20);
    item("mnuNumbered")->trigger();
    QCOMPARE(dump(*editor->document()), u"N see the docs here / N next line"_s);
    // On a numbered paragraph the Bullet toggle is up, and typing keeps the number.
    editor->select(3, 0);
    QTest::keyClicks(editor, u"s"_s);
    QVERIFY(!toggle("chkBullet")->isChecked());
    QCOMPARE(dump(*editor->document()), u"N sees the docs here / N next line"_s);
    // The Bullet toggle makes it a bullet, Numbered list a number again.
    QTest::mouseClick(toggle("chkBullet"), Qt::LeftButton);
    QCOMPARE(dump(*editor->document()), u"B sees the docs here / N next line"_s);
    editor->select(3, 0);
    // On a bullet paragraph, Ctrl+J turns it back into a numbered one rather than removing the
    // list.
    QTest::keyClick(editor, Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(dump(*editor->document()), u"N sees the docs here / N next line"_s);
    // A bullet list with one line numbered in it: the Bullet toggle reads mixed
    // and Ctrl+U takes the lines to bullets.
    editor->select(0, 25);
    // 0 to 25 covers both lines, and Ctrl+U makes both of them bullets.
    QTest::keyClick(editor, Qt::Key_U, Qt::ControlModifier);
    QCOMPARE(dump(*editor->document()), u"B sees the docs here / B next line"_s);
}

void tst_ForumCommands::previewShowsThem_data()
{
    // Markdown and HTML spell "bad" without any link. Original and BBCode link it to javascript,
    // and the preview must show that link as plain text.
    QTest::addColumn<MarkupFormat>("format");
    QTest::addColumn<QString>("markup");

    // Each holds: a link "docs" to https://a.example/?x=1&y, a quote by Al
    // with "said", inline code "f(x)", a code block "int <b>;" then "end",
    // a numbered list "one", "two", and "bad" linked to javascript.
    QTest::newRow("original") << MarkupFormat::Original
                              << u"see <A HREF=\"https://a.example/?x=1&amp;y\">docs</A><br>\r\n"
                                 "<BLOCKQUOTE><CITE>Al wrote:</CITE><br>\r\nsaid<br>\r\n</BLOCKQUOTE>"
                                 "call <CODE>f(x)</CODE><br>\r\n<PRE>int &lt;b&gt;;\r\nend</PRE>\r\n"
                                 "<OL>\r\n<LI>one</LI>\r\n<LI>two</LI>\r\n</OL>\r\n"
                                 "<A HREF=\"javascript:alert(1)\">bad</A>"_s;
    QTest::newRow("bbcode") << MarkupFormat::BBCode
                            << u"see [url=https://a.example/?x=1&y]docs[/url]\r\n[quote=\"Al\"]\r\nsaid\r\n[/quote]\r\n"
                               "call [code]f(x)[/code]\r\n[code]\r\nint <b>;\r\nend\r\n[/code]\r\n"
                               "[list=1]\r\n[*]one\r\n[*]two\r\n[/list]\r\n[url=javascript:alert(1)]bad[/url]"_s;
    QTest::newRow("markdown") << MarkupFormat::Markdown
                              << u"see [docs](https://a.example/?x=1&y)\r\n\r\n> **Al wrote:**\r\n> said\r\n\r\n"
                                 "call `f(x)`\r\n\r\n```\r\nint <b>;\r\nend\r\n```\r\n\r\n1. one\r\n2. two\r\n\r\n"
                                 "bad"_s;
    QTest::newRow("html") << MarkupFormat::Html
                          << u"see <a href=\"https://a.example/?x=1&amp;y\">docs</a><br>\r\n"
                             "<blockquote><cite>Al wrote:</cite><br>\r\nsaid</blockquote>"
                             "call <code>f(x)</code><br>\r\n<pre>int &lt;b&gt;;\r\nend</pre>"
                             "<ol><li>one</li><li>two</li></ol>bad"_s;
}

void tst_ForumCommands::previewShowsThem()
{
    QFETCH(MarkupFormat, format);
    QFETCH(QString, markup);

    PreviewWindow preview;
    preview.setMarkup(markup, format);
    QTextDocument *doc = preview.browser()->document();
    // charFormat of a found selection is the format of its last character, so this reads the
    // format on "docs" itself.
    const QTextCursor link = doc->find(u"docs"_s);
    QVERIFY(link.charFormat().isAnchor());
    QCOMPARE(link.charFormat().anchorHref(), u"https://a.example/?x=1&y"_s);
    const QTextCursor bad = doc->find(u"bad"_s);
    QVERIFY(!bad.isNull());
    QVERIFY(!bad.charFormat().isAnchor());

    const QTextCursor said = doc->find(u"said"_s);
    // A quote counts as shown if it has either a left margin or a block quote level.
    QVERIFY(said.blockFormat().leftMargin() > 0 || said.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) > 0);
    QVERIFY(!doc->find(u"Al wrote:"_s).isNull());
    // "see" has no margin, so the quote's indent is its own and not the whole document's.
    QVERIFY(doc->find(u"see"_s).blockFormat().leftMargin() == 0);

    // Counts as monospace if the font is fixed pitch or any family name contains "mono" or
    // "courier", in any letter case.
    auto monospace = [](const QTextCursor &c) {
        const QTextCharFormat f = c.charFormat();
        return f.fontFixedPitch() || f.fontFamilies().toStringList().join(u',').contains(u"mono"_s, Qt::CaseInsensitive)
               || f.fontFamilies().toStringList().join(u',').contains(u"courier"_s, Qt::CaseInsensitive);
    };
    QVERIFY(monospace(doc->find(u"f(x)"_s)));
    QVERIFY(!monospace(doc->find(u"call"_s)));
    const QTextCursor block = doc->find(u"int <b>;"_s);
    QVERIFY(!block.isNull());
    QVERIFY(monospace(block));
    // Each line of the code block is its own paragraph, and "<b>" is shown as literal text.
    QCOMPARE(block.block().text(), u"int <b>;"_s);
    QCOMPARE(doc->find(u"end"_s).block().text(), u"end"_s);

    const QTextCursor two = doc->find(u"two"_s);
    QVERIFY(two.block().textList());
    QCOMPARE(two.block().textList()->format().style(), QTextListFormat::ListDecimal);
    // Both items must share one list object, so "two" continues the list of "one" rather than
    // starting a new one.
    QCOMPARE(two.block().textList(), doc->find(u"one"_s).block().textList());
}

void tst_ForumCommands::previewLinksOpenNothing()
{
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(u"https"_s, &recorder, "open");
    PreviewWindow preview;
    preview.setMarkup(u"<A HREF=\"https://a.example/\">docs</A>"_s);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QTextCursor c = preview.browser()->document()->find(u"docs"_s);
    // One past the start of the match lies inside "docs", where the click must land.
    c.setPosition(c.selectionStart() + 1);
    const QPoint at = preview.browser()->cursorRect(c).center();
    QTest::mouseClick(preview.browser()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseClick(preview.browser()->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    QCOMPARE(recorder.opened.size(), 0);
    // An empty source shows that neither click made the browser follow the link.
    QCOMPARE(preview.browser()->source(), QUrl());
    QDesktopServices::unsetUrlHandler(u"https"_s);
}

void tst_ForumCommands::liveCountCountsTheirMarkup()
{
    RichTextBox *editor = start();
    editor->select(8, 4);
    m_prompter.inputs.enqueue(u"https://a.example/docs"_s);
    item("mnuLink")->trigger();
    // Positions 19 to 22 are "next", so only the second line is numbered.
    editor->select(19, 4);
    item("mnuNumbered")->trigger();
    item("mnuConvert")->trigger();
    const QString markup = m_window->output()->text();
    QVERIFY2(markup.contains(u"https://a.example/docs"_s) || markup.contains(u"docs"_s), qPrintable(markup));
    auto *count = m_window->findChild<QLabel *>(u"lblCount"_s);
    QVERIFY(count);
    // The label must start with ComposerWindow::forumLength of the converted markup, links and
    // list included. QTRY_ retries while the count updates.
    QTRY_VERIFY2(count->text().startsWith(QString::number(ComposerWindow::forumLength(markup))),
                 qPrintable(count->text() + u" / "_s + markup));
}

void tst_ForumCommands::openKeepsTheFirstLinesKind_data()
{
    QTest::addColumn<QString>("post");
    QTest::newRow("quote") << u"Q1 quoted / plain"_s;
    QTest::newRow("code block") << u"C code / plain"_s;
    QTest::newRow("numbered") << u"N one / N two / plain"_s;
    QTest::newRow("plain before a quote") << u"plain / Q1 quoted"_s;
}

// Open replaces the post with a file's, the first paragraph's kind included,
// whatever the post's first paragraph was.
void tst_ForumCommands::openKeepsTheFirstLinesKind()
{
    QFETCH(QString, post);
    RichTextBox *editor = start();
    editor->select(0, 0);
    // The first line is quoted before the open, so that the rows show the file's first paragraph
    // replacing it.
    item("mnuQuote")->trigger(); // the post's first line is a quote before
    QTextDocument document;
    QTextCursor c(&document);
    const QStringList lines = post.split(u" / "_s);
    // Rebuilds a document from the dump notation. mid(indexOf(' ') + 1) drops the prefix: "Q1
    // quoted" gives "quoted", while "plain" has no space, so indexOf gives -1 and the whole word
    // is kept.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (i > 0)
            c.insertBlock();
        QTextBlockFormat bf;
        if (line.startsWith(u"Q1 "_s))
            TextFormat::setQuote(bf, 1);
        if (line.startsWith(u"C "_s))
            TextFormat::setCodeBlock(bf, true);
        c.setBlockFormat(bf);
        if (line.startsWith(u"N "_s)) {
            // A numbered line joins the previous paragraph's list if there is one, and otherwise
            // starts a new decimal list.
            if (i > 0 && c.block().previous().textList())
                c.block().previous().textList()->add(c.block());
            else
                c.createList(QTextListFormat::ListDecimal);
        }
        QTextCharFormat f;
        // Text in a code block is also given the code character format.
        if (line.startsWith(u"C "_s))
            TextFormat::setCode(f, true);
        c.insertText(line.mid(line.indexOf(u' ') + 1), f);
    }
    const QString path = m_dir->filePath(u"post.rtf"_s);
    QVERIFY(RichTextFile::save(path, RichTextFile::Rtf, document).ok);
    QVERIFY(m_window->openFile(path));
    QCOMPARE(dump(*editor->document()), post.contains(u"C code"_s) ? u"C code / plain"_s : post);
}

// The note editor has the same items and keys; formatting alone marks the
// note as changed, so that Save keeps it.
void tst_ForumCommands::notesEditorHasThem()
{
    // Called only to build the window. The composer's editor is not used here.
    start();
    m_window->cmdNotesClick();
    NotesWindow *notes = m_window->notesWindow();
    QVERIFY(notes);
    RichTextBox *editor = notes->editor();
    editor->setText(u"note line\r\nsecond"_s);
    // Saved first, so that the change flag is clear before the formatting is applied.
    notes->findChild<QPushButton *>(u"cmdSave"_s)->click();
    QVERIFY(!notes->textChanged());
    editor->setFocus();
    editor->select(0, 0);
    // Ctrl+Q adds a quote without changing any text, and that alone must set the change flag.
    QTest::keyClick(editor, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(notes->textChanged());
    editor->select(0, 4);
    m_prompter.inputs.enqueue(u"https://n.example"_s);
    notes->findChild<QAction *>(u"mnuLink"_s)->trigger();
    // "note line" is 9 characters and CR LF makes 11, so 12 is the start of "second".
    editor->select(12, 0);
    QTest::keyClick(editor, Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(dump(*editor->document()), u"Q1 [note|https://n.example] line / N second"_s);
    notes->findChild<QPushButton *>(u"cmdSave"_s)->click();
    QVERIFY(!notes->textChanged());
    QTextDocument saved;
    // Reads back the file written by Save in the temporary home and checks that the formatting
    // survived it.
    QVERIFY(RichTextFile::load(m_dir->filePath(u"note0.rtf"_s), RichTextFile::Rtf, &saved).ok);
    QCOMPARE(dump(saved), u"Q1 [note|https://n.example] line / N second"_s);
}

QTEST_MAIN(tst_ForumCommands)
#include "tst_forumcommands.moc"
