/*
 * Drives the real composer window through Qt Test to check Paste markup: its place and shortcut in
 * the editor menu, that clipboard markup or HTML goes in formatted and comes back out through
 * Convert & Copy, that one undo removes it, and that oversized pastes are refused with Open's
 * reason. Each test gets a fresh temporary directory from init, exported as QUORVANE_HOME before
 * start() builds the window. cleanup destroys the window before the directory. The
 * ScriptedPrompter member records the messages the window shows, and refusesWhatOpenRefuses reads
 * them back.
 */
#include "composerwindow.h"
#include "richtextbox.h"
#include "scriptedprompter.h"
#include "textformat.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

using namespace Qt::StringLiterals;

// Paste markup (Ctrl+Shift+V) through the real window: the clipboard's markup
// or formatted text comes in formatted, converts back, and undoes in one step.
class TestPasteMarkup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void itemFollowsPaste();
    void pastesFormatted_data();
    void pastesFormatted();
    void plainPasteStaysPlain();
    void webPageKeepsItsLinksQuotesAndCode();
    void refusesWhatOpenRefuses_data();
    void refusesWhatOpenRefuses();

private:
    void start();
    QString convert();

    // Held by pointer so init can make a new directory for every test and cleanup can drop it once
    // the window is gone.
    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedPrompter m_prompter;
    // Built only by start(), after init has set the home variable; reset in cleanup ahead of
    // m_dir.
    std::unique_ptr<ComposerWindow> m_window;
};

void TestPasteMarkup::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Set before start() constructs the window, so each test's window is pointed at its own empty
    // directory.
    qputenv("QUORVANE_HOME", m_dir->path().toLocal8Bit());
    // Clears prompts recorded by an earlier test, so counts such as the single error in
    // refusesWhatOpenRefuses see only this test's messages.
    m_prompter = ScriptedPrompter();
}

void TestPasteMarkup::cleanup()
{
    // Window first, then directory, so nothing the window holds outlives the directory it lives
    // in.
    m_window.reset();
    m_dir.reset();
}

void TestPasteMarkup::start()
{
    m_window = std::make_unique<ComposerWindow>(&m_prompter);
    m_window->load();
    m_window->show();
    // Key clicks sent before the window is exposed may not reach it.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->editor()->setFocus();
}

// Convert & Copy in the chosen format; the clipboard's text.
QString TestPasteMarkup::convert()
{
    // Ctrl+K runs Convert & Copy; the result overwrites the clipboard, including whatever the test
    // pasted from it.
    QTest::keyClick(m_window->editor(), Qt::Key_K, Qt::ControlModifier);
    return QApplication::clipboard()->text();
}

void TestPasteMarkup::itemFollowsPaste()
{
    start();
    auto *menu = m_window->findChild<QMenu *>(u"mnuEditor"_s);
    QVERIFY(menu);
    const QList<QAction *> items = menu->actions();
    qsizetype paste = -1;
    // Keeps the last match; the check below also needs a successor, so items[paste + 1] is a valid
    // index.
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i]->objectName() == u"mnuPaste"_s)
            paste = i;
    QVERIFY(paste >= 0 && paste + 1 < items.size());
    QCOMPARE(items[paste + 1]->objectName(), u"mnuPasteMarkup"_s);
    QCOMPARE(items[paste + 1]->text(), u"Paste &markup"_s);
    QCOMPARE(items[paste + 1]->shortcut(), QKeySequence(u"Ctrl+Shift+V"_s));
}

void TestPasteMarkup::pastesFormatted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html"); // empty: the clipboard holds text only
    QTest::addColumn<QString>("format"); // the Format menu's choice
    QTest::addColumn<QString>("markup");

    // The expected markup is wrapped in << >> because the cursor sits between those markers, and
    // the coloured name comes out inside [b].
    QTest::newRow("a BBCode post back into BBCode")
        << u"[b]Bold[/b] and [i]it[/i]\r\n[list]\r\n[*]one\r\n[*]two\r\n[/list]\r\n[color=#0033FF]Name[/color]"_s
        << QString() << u"bbcode"_s
        << u"<<[b]Bold[/b] and [i]it[/i]\r\n[list]\r\n[*]one\r\n[*]two\r\n[/list]\r\n[b][color=#0033FF]Name[/color][/b]>>"_s;
    QTest::newRow("a BBCode post into the original tags")
        << u"[B]a[/B] [spoiler]x[/spoiler]"_s << QString() << u"original"_s
        << u"<<<B>a</B> [spoiler]x[/spoiler]>>"_s;
    QTest::newRow("a web page's HTML")
        << u"Big bold"_s
        << u"<html><body><h1 style=\"font-size:30pt\">Big</h1><p><b>bold</b> <i>it</i> "
           "<span style=\"color:#0033ff\">title</span> <span style=\"color:#ff0000\">red</span></p>"
           "<ul><li>one</li><li>two</li></ul><table><tr><td>cell</td></tr></table>"
           "<img src=\"file:///etc/passwd\"></body></html>"_s
        << u"original"_s
        << u"<<<B>Big</B><br>\r\n<B>bold</B> <I>it</I> <B><FONT color=\"#0033FF\">title</B></FONT> red<br>\r\n"
           "<UL>\r\n<LI>one</LI>\r\n<LI>two</LI>\r\n</UL>\r\ncell>>"_s;
}

void TestPasteMarkup::pastesFormatted()
{
    QFETCH(QString, text);
    QFETCH(QString, html);
    QFETCH(QString, format);
    QFETCH(QString, markup);
    start();
    m_window->findChild<QAction *>(u"mnuFormat"_s + format)->trigger();
    RichTextBox *editor = m_window->editor();
    // Typing "<<>>" and then pressing Left twice leaves the cursor between the markers.
    QTest::keyClicks(editor, u"<<>>"_s);
    QTest::keyClick(editor, Qt::Key_Left);
    QTest::keyClick(editor, Qt::Key_Left);

    // QClipboard::setMimeData takes ownership, so the raw new is not deleted here.
    auto *data = new QMimeData;
    data->setText(text);
    if (!html.isEmpty())
        data->setHtml(html);
    QApplication::clipboard()->setMimeData(data);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(convert(), markup);

    // A single Ctrl+Z must restore "<<>>", which shows the paste was one undo step.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor->text(), u"<<>>"_s);
}

void TestPasteMarkup::plainPasteStaysPlain()
{
    start();
    QApplication::clipboard()->setText(u"[b]x[/b]"_s);
    QTest::keyClick(m_window->editor(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(convert(), u"[b]x[/b]"_s);
}

// A web page copied with its links pastes them as links (safe addresses
// only), its quotes as quotes and its code as code.
void TestPasteMarkup::webPageKeepsItsLinksQuotesAndCode()
{
    start();
    auto *data = new QMimeData;
    data->setText(u"Read the guide or this. Quoted. x = 1"_s);
    data->setHtml(u"<html><body><!--StartFragment--><p>Read <a href=\"https://example.org/guide\">the guide</a> or "
                  "<a href=\"javascript:alert(1)\">this</a>.</p><blockquote>Quoted.</blockquote>"
                  "<pre><code>x = 1</code></pre><!--EndFragment--></body></html>"_s);
    QApplication::clipboard()->setMimeData(data);
    RichTextBox *editor = m_window->editor();
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QStringList seen;
    // Each fragment becomes text|link|quote|code. In the expected list, the javascript: link has
    // no link and merges into " or this.".
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
        const TextFormat::Paragraph kind = TextFormat::paragraph(block);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            seen << u"%1|%2|%3|%4"_s.arg(it.fragment().text(), TextFormat::link(format))
                        .arg(kind.quote)
                        .arg(kind.code ? u"code"_s : QString());
        }
    }
    QCOMPARE(seen, (QStringList{u"Read ||0|"_s, u"the guide|https://example.org/guide|0|"_s, u" or this.||0|"_s,
                                u"Quoted.||1|"_s, u"x = 1||0|code"_s}));
}

// A paste is held to Open's limits: refused with Open's reason, the post
// left as it was.
void TestPasteMarkup::refusesWhatOpenRefuses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");
    // Every row is expected to hit the 2000000-line limit named in the error detail; for example,
    // 2,097,152 newlines alone exceed it.
    QTest::newRow("empty lines as text") << u"\n"_s.repeated(2'097'152) << QString();
    QTest::newRow("separators as text") << QString(2'000'000, QChar::LineSeparator) << QString();
    QTest::newRow("lines of HTML") << u"x"_s << u"<p>a</p>\n"_s.repeated(2'000'000);
}

void TestPasteMarkup::refusesWhatOpenRefuses()
{
    QFETCH(QString, text);
    QFETCH(QString, html);
    start();
    RichTextBox *editor = m_window->editor();
    QTest::keyClicks(editor, u"kept"_s);
    auto *data = new QMimeData;
    data->setText(text);
    if (!html.isEmpty())
        data->setHtml(html);
    QApplication::clipboard()->setMimeData(data);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    // Exactly one error prompt, and the typed "kept" is still the whole text, so nothing was
    // inserted.
    QCOMPARE(m_prompter.count(u"error"_s), 1);
    QCOMPARE(m_prompter.shown.last().text, u"Could not paste the markup."_s);
    QCOMPARE(m_prompter.shown.last().detail, u"The file has more than 2000000 lines."_s);
    QCOMPARE(editor->text(), u"kept"_s);
}

QTEST_MAIN(TestPasteMarkup)
#include "tst_pastemarkup.moc"
