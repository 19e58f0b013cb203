/*
 * Drives a real ComposerWindow with simulated keys and menu triggers to check the output pane's
 * markup format choice. It covers how the choice is read from and written back to the settings
 * file in a per-row temporary home, and how Ctrl+K converts one fixed sample post into each
 * format. It also covers which clipboard flavours each format puts out, and how the preview window
 * renders, takes and returns focus, and wraps. init points QUORVANE_HOME at a fresh temporary
 * folder and resets the prompter before start builds and loads the window. So each row that calls
 * start begins with no settings file unless it writes one first.
 */
#include "composerwindow.h"
#include "previewwindow.h"
#include "richtextbox.h"
#include "scriptedprompter.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextList>

using namespace Qt::StringLiterals;

// The output pane's Format menu, the clipboard and the preview, through the
// real window.
class TestOutputFormat : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void formatIsReadFromTheSettingsFile_data();
    void formatIsReadFromTheSettingsFile();
    void choosingAFormatKeepsItAndConverts();
    void clipboardFlavours_data();
    void clipboardFlavours();
    void previewFollowsTheFormat_data();
    void previewFollowsTheFormat();
    void previewTakesFocusAndGivesItBack();
    void previewRendersCrossingTagsWhole();
    void previewWrapsALongWordAnywhere();
    void savingTheChoiceCanFail();

private:
    ComposerWindow *start();
    // Menu actions are found by object name, "mnuFormat" followed by the lower-case format name,
    // e.g. formatItem("html") looks for "mnuFormathtml"; an unmatched name gives null.
    QAction *formatItem(const QString &name) const
    {
        return m_window->findChild<QAction *>(u"mnuFormat"_s + name);
    }
    // The settings file sits directly in the temporary home that init exports, which is where the
    // window reads and writes it.
    QString confPath() const { return m_dir->filePath(u"quorvane.conf"_s); }
    void typePost();

    // Recreated by init before every row of every test function, so settings written by one row
    // never reach the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Records each prompt the window shows; tests count them by kind ("error", "file", "message")
    // and read their texts.
    ScriptedPrompter m_prompter;
    std::unique_ptr<ComposerWindow> m_window;
};

void TestOutputFormat::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Must be set before any window is built, since the window finds its settings file under this
    // folder.
    qputenv("QUORVANE_HOME", m_dir->path().toLocal8Bit());
    // A fresh prompter drops any queued answers and the record of prompts left by the previous
    // row.
    m_prompter = ScriptedPrompter();
}

void TestOutputFormat::cleanup()
{
    // The window goes first, so nothing of it outlives the temporary folder that m_dir removes on
    // reset.
    m_window.reset();
    m_dir.reset();
}

ComposerWindow *TestOutputFormat::start()
{
    m_window = std::make_unique<ComposerWindow>(&m_prompter);
    // load is where the settings file is read; rows that prepare the file do so before calling
    // start.
    m_window->load();
    return m_window.get();
}

// "x " bold "1*2", a break, then a bulleted item "it".
void TestOutputFormat::typePost()
{
    RichTextBox *editor = m_window->editor();
    QTest::keyClicks(editor, u"x "_s);
    // The first Ctrl+B turns bold on for "1*2" and the second turns it off, so the break that
    // follows is plain.
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(editor, u"1*2"_s);
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    // Ctrl+U on the new line makes it a bulleted item; the asterisk in "1*2" checks each format's
    // escaping, e.g. Markdown must write 1\*2.
    QTest::keyClick(editor, Qt::Key_U, Qt::ControlModifier);
    QTest::keyClicks(editor, u"it"_s);
}

void TestOutputFormat::formatIsReadFromTheSettingsFile_data()
{
    QTest::addColumn<QByteArray>("conf"); // null: no file; "DIR": a folder in its place
    QTest::addColumn<QString>("checked");
    QTest::newRow("no settings file") << QByteArray() << u"original"_s;
    // Another key before the format must not disturb the read.
    QTest::newRow("markdown") << QByteArray("spellCheck=1\noutputFormat=markdown\n") << u"markdown"_s;
    QTest::newRow("html") << QByteArray("outputFormat=html\n") << u"html"_s;
    // An unknown name falls back to the original tags.
    QTest::newRow("unknown value") << QByteArray("outputFormat=textile\n") << u"original"_s;
    // Names are matched case-sensitively: "BBCode" is not "bbcode", so this row also falls back.
    QTest::newRow("wrong case") << QByteArray("outputFormat=BBCode\n") << u"original"_s;
    QTest::newRow("unreadable file") << QByteArray("DIR") << u"original"_s;
}

void TestOutputFormat::formatIsReadFromTheSettingsFile()
{
    QFETCH(QByteArray, conf);
    QFETCH(QString, checked);
    if (conf == "DIR") {
        // mkpath creates quorvane.conf as a folder with x inside it, so there is no file to read;
        // the window must still start with the original format.
        QVERIFY(QDir(m_dir->path()).mkpath(u"quorvane.conf/x"_s));
    } else if (!conf.isNull()) {
        QFile file(confPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(conf);
    }
    start();
    // Every item is checkable and only the row's item is checked.
    for (const QString &name : {u"original"_s, u"bbcode"_s, u"markdown"_s, u"html"_s}) {
        QAction *item = formatItem(name);
        QVERIFY(item);
        QVERIFY(item->isCheckable());
        QCOMPARE(item->isChecked(), name == checked);
    }
    // The window's own state agrees with the menu; MarkupFormats::name maps the enum back to the
    // same lower-case name.
    QCOMPARE(MarkupFormats::name(m_window->outputFormat()), checked);
    // A missing, unreadable or unknown setting falls back silently, with no error prompt.
    QCOMPARE(m_prompter.count(u"error"_s), 0);
}

void TestOutputFormat::choosingAFormatKeepsItAndConverts()
{
    {
        QFile file(confPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // An unrelated key written beforehand must survive the window's rewrite of the file, in
        // its place.
        file.write("futureKey=kept\n");
    }
    start();
    auto *menu = m_window->findChild<QMenu *>(u"mnuOutputFormat"_s);
    QVERIFY(menu);
    QCOMPARE(menu->title(), u"&Format"_s);
    QStringList captions;
    for (QAction *a : menu->actions())
        captions << a->text();
    // Four items in this order; & marks each mnemonic letter.
    QCOMPARE(captions, QStringList({u"&Original tags"_s, u"&BBCode"_s, u"&Markdown"_s, u"&HTML"_s}));

    // Triggering writes the settings file at once: the expected bytes show the new key appended
    // after the kept one, each line ending in a newline.
    formatItem(u"markdown"_s)->trigger();
    QVERIFY(formatItem(u"markdown"_s)->isChecked());
    QVERIFY(!formatItem(u"original"_s)->isChecked());
    QFile conf(confPath());
    QVERIFY(conf.open(QIODevice::ReadOnly));
    QCOMPARE(conf.readAll(), QByteArray("futureKey=kept\noutputFormat=markdown\n"));
    conf.close();

    typePost();
    // Ctrl+K converts the post into the output pane and copies it to the clipboard, as the two
    // comparisons below require.
    QTest::keyClick(m_window->editor(), Qt::Key_K, Qt::ControlModifier);
    // In the C++ literal "1\\*2" is the text 1\*2, the escaped asterisk; lines end in CRLF and the
    // list item follows a blank line.
    const QString markdown = u"x **1\\*2**\r\n\r\n- it"_s;
    QCOMPARE(m_window->output()->text(), markdown);
    QCOMPARE(QApplication::clipboard()->text(), markdown);

    // The next start finds the choice; back to the original tags, byte for byte.
    m_window.reset();
    // The old window was reset first, so this one loads the file the old one wrote.
    start();
    QVERIFY(formatItem(u"markdown"_s)->isChecked());
    // Switching back rewrites the same key rather than adding a second outputFormat line.
    formatItem(u"original"_s)->trigger();
    typePost();
    QTest::keyClick(m_window->editor(), Qt::Key_K, Qt::ControlModifier);
    // Original tags are upper case, with <br> before the CRLF and a trailing CRLF after </UL>.
    QCOMPARE(m_window->output()->text(), u"x <B>1*2</B><br>\r\n<UL>\r\n<LI>it</LI>\r\n</UL>\r\n"_s);
    // conf was closed above, so reopening reads the bytes as they are now.
    QVERIFY(conf.open(QIODevice::ReadOnly));
    QCOMPARE(conf.readAll(), QByteArray("futureKey=kept\noutputFormat=original\n"));
}

void TestOutputFormat::clipboardFlavours_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("markup");
    // Whether the clipboard must also carry a text/html part.
    QTest::addColumn<bool>("html");
    QTest::newRow("original: plain text only")
        << u"original"_s << u"x <B>1*2</B><br>\r\n<UL>\r\n<LI>it</LI>\r\n</UL>\r\n"_s << false;
    QTest::newRow("bbcode: plain text only")
        << u"bbcode"_s << u"x [b]1*2[/b]\r\n[list]\r\n[*]it\r\n[/list]"_s << false;
    // HTML output has no CRLFs and no <br>; the list follows the bold text directly.
    QTest::newRow("html: the text and text/html")
        << u"html"_s << u"x <strong>1*2</strong><ul><li>it</li></ul>"_s << true;
}

void TestOutputFormat::clipboardFlavours()
{
    QFETCH(QString, format);
    QFETCH(QString, markup);
    QFETCH(bool, html);
    start();
    formatItem(format)->trigger();
    typePost();
    QTest::keyClick(m_window->editor(), Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(m_window->output()->text(), markup);
    // Read after Ctrl+K: text() must equal the markup in every format, and only HTML adds an html
    // part holding the very same string.
    const QMimeData *data = QApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->text(), markup);
    QCOMPARE(data->hasHtml(), html);
    if (html)
        QCOMPARE(data->html(), markup);
    // Copy from the output pane (Ctrl+M) gives the same flavours.
    QApplication::clipboard()->clear();
    // The clipboard was cleared just before, so these checks pass only if Ctrl+M wrote it again.
    QTest::keyClick(m_window->editor(), Qt::Key_M, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->mimeData()->text(), markup);
    QCOMPARE(QApplication::clipboard()->mimeData()->hasHtml(), html);
}

void TestOutputFormat::previewFollowsTheFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("original") << u"original"_s;
    QTest::newRow("bbcode") << u"bbcode"_s;
    QTest::newRow("markdown") << u"markdown"_s;
    QTest::newRow("html") << u"html"_s;
}

void TestOutputFormat::previewFollowsTheFormat()
{
    QFETCH(QString, format);
    start();
    formatItem(format)->trigger();
    typePost();
    QTest::keyClick(m_window->editor(), Qt::Key_K, Qt::ControlModifier);
    // Ctrl+P opens the preview as a child of the window, so findChild locates it without a handle.
    QTest::keyClick(m_window->editor(), Qt::Key_P, Qt::ControlModifier);
    auto *preview = m_window->findChild<PreviewWindow *>();
    QVERIFY(preview && preview->isVisible());
    // The title counts the converted markup, not the post; in the original format that includes
    // every CR and LF.
    QCOMPARE(preview->windowTitle(), u"Preview - %1 characters"_s.arg(m_window->output()->text().size()));

    // Rendered, not shown as source: the bold stretch, then one item.
    QTextDocument *doc = preview->browser()->document();
    QTextBlock first = doc->begin();
    // trimmed lets formats that add spacing around the first block still match.
    QCOMPARE(first.text().trimmed(), u"x 1*2"_s);
    QTextCursor bold = doc->find(u"1*2"_s);
    // A weight of at least Bold accepts both strong and b.
    QVERIFY(bold.charFormat().fontWeight() >= QFont::Bold);
    QTextCursor item = doc->find(u"it"_s);
    QVERIFY(item.block().textList());
    QCOMPARE(item.block().text(), u"it"_s);
    // Counting list blocks over the whole document proves the bullet was rendered as exactly one
    // item in every format.
    int items = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        items += b.textList() ? 1 : 0;
    QCOMPARE(items, 1);
}

void TestOutputFormat::previewTakesFocusAndGivesItBack()
{
    start();
    // Making the window active lets focus be checked without a real click; the QTRY_ macros wait
    // for the event loop to deliver it.
    QApplication::setActiveWindow(m_window.get());
    QTRY_COMPARE(QApplication::focusWidget(), m_window->editor());
    QTest::keyClicks(m_window->editor(), u"tea"_s);
    QTest::keyClick(m_window->editor(), Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(m_window->editor(), Qt::Key_P, Qt::ControlModifier);
    auto *preview = m_window->findChild<PreviewWindow *>();
    QVERIFY(preview && preview->isVisible());
    // Esc and the keys reach it at once, with no click first.
    QTRY_COMPARE(QApplication::activeWindow(), preview);
    QTRY_COMPARE(QApplication::focusWidget(), preview->browser());
    QTest::keyClick(preview->browser(), Qt::Key_Escape);
    // Escape hides the preview without destroying it; the same object is shown again at the end.
    QVERIFY(!preview->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
    QTRY_COMPARE(QApplication::focusWidget(), m_window->editor());
    QTest::keyClicks(m_window->editor(), u" cake"_s);
    // " cake" lands after "tea", so the editor kept its cursor while the preview had focus.
    QCOMPARE(m_window->editor()->text(), u"tea cake"_s);
    // The next Ctrl+P opens it again.
    QTest::keyClick(m_window->editor(), Qt::Key_P, Qt::ControlModifier);
    QVERIFY(preview->isVisible());
}

// A word of many thousand characters would freeze the layout for seconds
// under Qt's default wrapping; each new markup decides afresh.
void TestOutputFormat::previewWrapsALongWordAnywhere()
{
    PreviewWindow preview;
    // The wrap mode before any markup is the baseline that markup of short words must restore.
    const QTextOption::WrapMode normal = preview.browser()->wordWrapMode();
    QVERIFY(normal != QTextOption::WrapAnywhere);
    for (const MarkupFormat format : {MarkupFormat::Original, MarkupFormat::BBCode, MarkupFormat::Markdown,
                                      MarkupFormat::Html}) {
        // One word of 5000 characters must switch to WrapAnywhere in every format.
        preview.setMarkup(u"a "_s + QString(5000, u'x') + u" b"_s, format);
        QCOMPARE(preview.browser()->wordWrapMode(), QTextOption::WrapAnywhere);
        // 2000 repeats of "abcd " make 10000 characters of short words, so length alone does not
        // choose WrapAnywhere; the mode returns to the baseline.
        preview.setMarkup(QString(u"abcd "_s).repeated(2000), format);
        QCOMPARE(preview.browser()->wordWrapMode(), normal);
    }
}

void TestOutputFormat::previewRendersCrossingTagsWhole()
{
    PreviewWindow preview;
    // </I> closes inside the first item, before </LI>; the preview must still give one list with
    // only "tea" in italic.
    preview.setMarkup(u"<I><UL>\r\n<LI>tea</I></LI>\r\n<LI>cake</LI>\r\n</UL>\r\nafter"_s);
    QTextDocument *doc = preview.browser()->document();
    QStringList blocks;
    QTextList *list = nullptr;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        // Each block's trimmed text gets a * when it is a list item, e.g. "tea*".
        blocks << b.text().trimmed() + (b.textList() ? u"*"_s : QString());
        if (b.textList()) {
            // Every list block must belong to the same QTextList; a second list would mean the
            // crossing tags split it.
            QVERIFY(!list || list == b.textList());
            list = b.textList();
        }
    }
    QCOMPARE(blocks, QStringList({u"tea*"_s, u"cake*"_s, u"after"_s}));
    QVERIFY(doc->find(u"tea"_s).charFormat().fontItalic());
    QVERIFY(!doc->find(u"cake"_s).charFormat().fontItalic());

    // The picker's crossing </B></FONT> keeps the name bold and blue, and only it.
    preview.setMarkup(u"<B><FONT color=\"#0033FF\">Name<br>\r\n</B></FONT>text"_s);
    QTextCursor name = doc->find(u"Name"_s);
    QVERIFY(name.charFormat().fontWeight() >= QFont::Bold);
    QCOMPARE(name.charFormat().foreground().color(), QColor(0x00, 0x33, 0xFF));
    QVERIFY(doc->find(u"text"_s).charFormat().fontWeight() < QFont::Bold);

    // BBCode likewise: one list, its items whole, text escaped.
    preview.setMarkup(u"[b]a<b>[/b]\r\n\r\n[list]\r\n[*][i]x[/i]\r\n[*]\r\n[/list]\r\nz"_s, MarkupFormat::BBCode);
    blocks.clear();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        blocks << b.text().replace(QChar::LineSeparator, u'|') + (b.textList() ? u"*"_s : QString());
    QCOMPARE(blocks, QStringList({u"a<b>||"_s, u"x*"_s, u"|*"_s, u"z"_s}));
}

void TestOutputFormat::savingTheChoiceCanFail()
{
    start();
    // A folder where the settings file belongs: the choice holds for this run
    // and the user hears why it was not kept.
    QVERIFY(QDir(m_dir->path()).mkpath(u"quorvane.conf/x"_s));
    formatItem(u"bbcode"_s)->trigger();
    // The format in use still changes even though writing it failed.
    QCOMPARE(m_window->outputFormat(), MarkupFormat::BBCode);
    QCOMPARE(m_prompter.count(u"error"_s), 1);
    // The error text names the settings path.
    QVERIFY(m_prompter.texts(u"error"_s).constFirst().contains(confPath()));
}

// Creates the QApplication that the clipboard, focus and widget checks need.
QTEST_MAIN(TestOutputFormat)
#include "tst_outputformat.moc"
