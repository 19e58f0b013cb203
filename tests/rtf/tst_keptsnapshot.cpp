/*
 * Checks that a KeptSnapshot following a QTextDocument always gives, on take, what
 * RtfWriter::snapshot gives from a fresh whole read. same compares text, paragraphs, runs and
 * finally the RTF each writes, and CHECK_KEPT turns a difference into a failure that names the
 * edits since the last check. Named steps from act and random steps from edit change the document
 * between checks. Further tests require a long document to be updated without a whole reread, and
 * require that switching to another document drops the first.
 */
#include "docbuilder.h"
#include "rtfwriter.h"
#include "textformat.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>

#include <memory>

// A kept snapshot must always be the snapshot a whole read gives, whatever
// happened to the document since the last take.
class TestKeptSnapshot : public QObject
{
    Q_OBJECT

private slots:
    void followsEdits_data();
    void followsEdits();
    void followsRandomEdits_data();
    void followsRandomEdits();
    void rereadsOnlyTheChangedParagraphs();
    void followsAnotherDocument();
};

namespace {

// Start is DocBuilder notation. act finds its paragraphs by number and relies on blocks 2 and 3
// being list items, which unbullet and number-list reach through textList().
const QString Start = QStringLiteral(
    "[t][b]A title[b][t]\n"
    "Some [b]bold[b] and [i]italic[i] words, then [c]colour[c].\n"
    "[*]first bullet\n"
    "[*]second [b]bullet[b]\n"
    "A plain paragraph\nwith a line after it.\n"
    "\n"
    "Last words.");

// Writes a snapshot as RTF in memory. same uses it as its last check, so differences the field
// comparisons miss still show up in the output.
QByteArray rtf(RtfWriter::Snapshot shot)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    RtfWriter writer(std::move(shot));
    writer.write(&buffer);
    return buffer.data();
}

// Compares a kept snapshot with a whole read; on a difference, says where.
bool same(const RtfWriter::Snapshot &kept, const RtfWriter::Snapshot &whole, QString *why)
{
    // Text, then paragraph count, then each paragraph, so the message names the first kind of
    // difference found.
    if (kept.text != whole.text) {
        *why = QStringLiteral("text: %1 | %2").arg(kept.text, whole.text);
        return false;
    }
    if (kept.paragraphs.size() != whole.paragraphs.size()) {
        *why = QStringLiteral("%1 paragraphs, not %2").arg(kept.paragraphs.size()).arg(whole.paragraphs.size());
        return false;
    }
    for (qsizetype i = 0; i < whole.paragraphs.size(); ++i)
        if (!(kept.paragraphs.at(i) == whole.paragraphs.at(i))) {
            *why = QStringLiteral("paragraph %1").arg(i);
            return false;
        }
    // Runs are compared pair by pair over the shorter list before the counts, so a missing or
    // extra run is reported at the first run that differs.
    for (qsizetype i = 0; i < whole.runs.size() && i < kept.runs.size(); ++i) {
        const RtfWriter::Snapshot::Run &a = kept.runs.at(i);
        const RtfWriter::Snapshot::Run &b = whole.runs.at(i);
        if (a.format != b.format || a.position != b.position || a.length != b.length) {
            *why = QStringLiteral("run %1").arg(i);
            return false;
        }
    }
    if (kept.runs.size() != whole.runs.size()) {
        *why = QStringLiteral("%1 runs, not %2").arg(kept.runs.size()).arg(whole.runs.size());
        return false;
    }
    if (rtf(kept) != rtf(whole)) {
        *why = QStringLiteral("the RTF written");
        return false;
    }
    return true;
}

// A macro so that QFAIL returns from the calling test function. Each check calls take(), which is
// what brings the kept snapshot up to date.
#define CHECK_KEPT(kept, doc, step) \
    do { \
        QString why; \
        if (!same((kept).take(), RtfWriter::snapshot(doc), &why)) \
            QFAIL(qPrintable(QStringLiteral("after %1: %2").arg(step, why))); \
    } while (false)

// Sets just one property, so mergeCharFormat changes only that one. Choices are bold or normal
// weight, either of two colours, one of three link addresses, or code on or off.
QTextCharFormat randomFormat(QRandomGenerator &random)
{
    QTextCharFormat f;
    switch (random.bounded(5)) {
    case 0: f.setFontWeight(random.bounded(2) ? QFont::Bold : QFont::Normal); break;
    case 1: f.setFontItalic(random.bounded(2)); break;
    case 2: TextFormat::setColour(f, random.bounded(2) ? DocBuilder::TitleColour : DocBuilder::OtherColour); break;
    case 3: TextFormat::setLink(f, QStringLiteral("https://example.org/%1").arg(random.bounded(3))); break;
    default: TextFormat::setCode(f, random.bounded(2)); break;
    }
    return f;
}

// A cursor over a random stretch of the document, at most `most` long.
QTextCursor randomRange(QTextDocument &doc, QRandomGenerator &random, int most)
{
    // characterCount counts the final paragraph separator, so end is the last position a cursor
    // may take. from lies in 0..end and the range is clipped to end: with end 50, from 45 and most
    // 40, the cursor stops at 50.
    const int end = doc.characterCount() - 1;
    QTextCursor c(&doc);
    const int from = random.bounded(end + 1);
    c.setPosition(from);
    c.setPosition(qMin(end, from + random.bounded(most + 1)), QTextCursor::KeepAnchor);
    return c;
}

void toggleList(QTextCursor c, QRandomGenerator &random)
{
    // Inside a list, one case in three takes the block out of it and one in three switches the
    // whole list between decimal and disc. The rest, like a block outside a list, create a new
    // list over the selection.
    if (QTextList *list = c.currentList()) {
        switch (random.bounded(3)) {
        case 0: list->remove(c.block()); return;
        case 1: {
            // Bullets to numbers and back: the list's own format changes.
            QTextListFormat f = list->format();
            f.setStyle(f.style() == QTextListFormat::ListDecimal ? QTextListFormat::ListDisc
                                                                  : QTextListFormat::ListDecimal);
            list->setFormat(f);
            return;
        }
        default: break;
        }
    }
    QTextListFormat f;
    f.setStyle(random.bounded(2) ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
    c.createList(f);
}

// Either sets a quote level from 0 to 2, with or without an author, or flips the code-block state.
// setBlockFormat then replaces the whole format of every block the cursor covers.
void changeBlock(QTextCursor c, QRandomGenerator &random)
{
    QTextBlockFormat f = c.blockFormat();
    if (random.bounded(2))
        TextFormat::setQuote(f, random.bounded(3), random.bounded(2) ? QStringLiteral("Ann") : QString());
    else
        TextFormat::setCodeBlock(f, !TextFormat::isCodeBlock(f));
    c.setBlockFormat(f);
}

// Paragraphs with lists and formats of their own, to paste.
QTextDocumentFragment pasted()
{
    // Built in its own document, so a paste brings in lists and formats that doc did not have.
    QTextDocument source;
    DocBuilder::build(&source, QStringLiteral("pasted [b]one[b]\n[*]pasted two\n[*][i]three[i]\nfour"));
    QTextCursor c(&source);
    c.select(QTextCursor::Document);
    return c.selection();
}

// One random edit, named for the failure message.
QString edit(QTextDocument &doc, QRandomGenerator &random)
{
    // Up to 40 characters, for the cases that act on a selection; the typing cases drop it first.
    QTextCursor c = randomRange(doc, random, 40);
    // Repeated cases weight the draw, so typing and undo each come up twice as often as any other
    // edit.
    switch (random.bounded(14)) {
    case 0:
    case 1:
        c.clearSelection();
        c.insertText(QStringLiteral("word "));
        return QStringLiteral("typing");
    case 2:
        c.clearSelection();
        c.insertBlock();
        return QStringLiteral("Enter");
    case 3:
        c.clearSelection();
        // A LineSeparator stays inside the paragraph, unlike insertBlock.
        c.insertText(QString(QChar::LineSeparator));
        return QStringLiteral("a line break");
    case 4:
        // Deletions take a fresh range of up to 120 characters, which can span several paragraphs.
        c = randomRange(doc, random, 120);
        c.removeSelectedText();
        return QStringLiteral("a deletion");
    case 5:
        c.insertFragment(pasted());
        return QStringLiteral("a paste");
    case 6:
        c.mergeCharFormat(randomFormat(random));
        return QStringLiteral("a format change");
    case 7:
        toggleList(c, random);
        return QStringLiteral("a list change");
    case 8:
        changeBlock(c, random);
        return QStringLiteral("a quote or code block change");
    case 9:
    case 10:
        doc.undo();
        return QStringLiteral("undo");
    case 11:
        doc.redo();
        return QStringLiteral("redo");
    case 12:
        if (random.bounded(4) == 0) {
            c.select(QTextCursor::Document);
            c.removeSelectedText();
            return QStringLiteral("select all, delete");
        }
        // U+2029 is the paragraph separator, so this typing also splits a paragraph and applies a
        // random format to the new text.
        c.insertText(QStringLiteral("replaced\x2029text"), randomFormat(random));
        return QStringLiteral("typing over a selection");
    default: {
        // The document's default font changes with no cursor and no text edit, and the kept
        // snapshot still has to match.
        QFont font = doc.defaultFont();
        font.setPointSize(8 + random.bounded(10));
        doc.setDefaultFont(font);
        return QStringLiteral("a default font change");
    }
    }
}

// The tricky cases by name; each acts on the start document.
void act(QTextDocument &doc, const QString &step)
{
    // block(n) gives a cursor at the start of paragraph n. Numbers refer to the Start layout, so a
    // step is meant to come first in a row or follow steps that keep that paragraph.
    const auto block = [&](int number) { return QTextCursor(doc.findBlockByNumber(number)); };
    QTextCursor c(&doc);
    if (step == QLatin1String("type-end")) {
        c.movePosition(QTextCursor::End);
        c.insertText(QStringLiteral("x"));
    } else if (step == QLatin1String("type-start")) {
        c.insertText(QStringLiteral("x"));
    } else if (step == QLatin1String("enter-at-start")) {
        // Enter at the start of the second bullet, inside the list.
        block(3).insertBlock();
    } else if (step == QLatin1String("enter-at-end")) {
        c.movePosition(QTextCursor::End);
        c.insertBlock();
    } else if (step == QLatin1String("join")) {
        // Deleting at the end of block 1 removes its separator and merges the first bullet into
        // it.
        c = block(1);
        c.movePosition(QTextCursor::EndOfBlock);
        c.deleteChar();
    } else if (step == QLatin1String("delete-across")) {
        // From five characters into block 1 to three into block 4, taking both bullets with it.
        c = block(1);
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 5);
        c.setPosition(doc.findBlockByNumber(4).position() + 3, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    } else if (step == QLatin1String("bold-break")) {
        // Only the break between two paragraphs changes its format.
        c = block(1);
        c.movePosition(QTextCursor::EndOfBlock);
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        QTextCharFormat f;
        f.setFontWeight(QFont::Bold);
        c.mergeCharFormat(f);
    } else if (step == QLatin1String("bullet")) {
        QTextListFormat f;
        f.setStyle(QTextListFormat::ListDisc);
        block(4).createList(f);
    } else if (step == QLatin1String("unbullet")) {
        // textList() is not checked for null: block 3 of Start is the second bullet.
        const QTextBlock b = doc.findBlockByNumber(3);
        b.textList()->remove(b);
    } else if (step == QLatin1String("number-list")) {
        // Changing the list's format restyles every item at once without touching any item's text
        // or block format.
        QTextList *list = doc.findBlockByNumber(2).textList();
        QTextListFormat f = list->format();
        f.setStyle(QTextListFormat::ListDecimal);
        list->setFormat(f);
    } else if (step == QLatin1String("quote")) {
        QTextBlockFormat f;
        TextFormat::setQuote(f, 2, QStringLiteral("Ann"));
        // mergeBlockFormat keeps block 5's other properties, whereas the code step below reads the
        // format first and replaces it whole.
        block(5).mergeBlockFormat(f);
    } else if (step == QLatin1String("code")) {
        QTextBlockFormat f = doc.findBlockByNumber(6).blockFormat();
        TextFormat::setCodeBlock(f, true);
        block(6).setBlockFormat(f);
    } else if (step == QLatin1String("paste")) {
        c = block(2);
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 3);
        c.insertFragment(pasted());
    } else if (step == QLatin1String("select-all-delete")) {
        c.select(QTextCursor::Document);
        c.removeSelectedText();
    } else if (step == QLatin1String("clear")) {
        // clear and setHtml replace all the content in one go rather than through small edits.
        doc.clear();
    } else if (step == QLatin1String("set-html")) {
        doc.setHtml(QStringLiteral("<p><b>new</b></p><ul><li>one</li></ul>"));
    } else if (step == QLatin1String("undo")) {
        // undo and redo use the document's own stack, so they replay whatever earlier steps in the
        // row did.
        doc.undo();
    } else if (step == QLatin1String("redo")) {
        doc.redo();
    } else if (step == QLatin1String("font")) {
        QFont font = doc.defaultFont();
        font.setPointSize(font.pointSize() + 3);
        doc.setDefaultFont(font);
    } else {
        // QFAIL here returns only from act; followsEdits checks currentTestFailed after each call.
        QFAIL(qPrintable(QStringLiteral("no step %1").arg(step)));
    }
}

} // namespace

void TestKeptSnapshot::followsEdits_data()
{
    QTest::addColumn<QString>("steps");
    // Each row is a space-separated list of act steps, run in order on a fresh Start document.
    QTest::newRow("typing at the end") << "type-end type-end";
    QTest::newRow("typing at the start") << "type-start type-end";
    QTest::newRow("Enter at a paragraph's start") << "enter-at-start";
    QTest::newRow("Enter at the end") << "enter-at-end type-end";
    QTest::newRow("two paragraphs joined") << "join";
    QTest::newRow("a deletion across paragraphs") << "delete-across";
    QTest::newRow("a format on the break alone") << "bold-break";
    QTest::newRow("a paragraph bulleted") << "bullet";
    QTest::newRow("a bullet taken off") << "unbullet";
    QTest::newRow("bullets made numbers") << "number-list";
    QTest::newRow("a quote") << "quote";
    QTest::newRow("a code block") << "code";
    QTest::newRow("paragraphs pasted") << "paste type-end";
    QTest::newRow("select all, delete, undo") << "select-all-delete undo";
    QTest::newRow("undo and redo of a deletion") << "delete-across undo redo undo";
    QTest::newRow("undo of a list change") << "number-list undo";
    QTest::newRow("cleared") << "clear type-end";
    QTest::newRow("new HTML") << "set-html type-start";
    QTest::newRow("the default font") << "font";
}

void TestKeptSnapshot::followsEdits()
{
    QFETCH(QString, steps);
    QTextDocument doc;
    DocBuilder::build(&doc, Start);
    // One takes after each step, one only at the end: changes pile up.
    KeptSnapshot eachStep;
    KeptSnapshot atEnd;
    eachStep.follow(&doc);
    atEnd.follow(&doc);
    // Before any edit, both first takes are compared with a whole read.
    CHECK_KEPT(eachStep, doc, QStringLiteral("nothing"));
    CHECK_KEPT(atEnd, doc, QStringLiteral("nothing"));
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        act(doc, step);
        // act's QFAIL leaves only act, so the row stops here instead of checking a document in an
        // unexpected state.
        if (QTest::currentTestFailed())
            return;
        CHECK_KEPT(eachStep, doc, step);
    }
    // atEnd is taken only after all steps, so one update has to cover every change together.
    CHECK_KEPT(atEnd, doc, steps);
}

void TestKeptSnapshot::followsRandomEdits_data()
{
    QTest::addColumn<quint32>("seed");
    // Fixed seeds make each failing sequence repeatable.
    for (quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void TestKeptSnapshot::followsRandomEdits()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    QTextDocument doc;
    // Start twice gives two lists and more paragraphs to edit.
    DocBuilder::build(&doc, Start + QLatin1Char('\n') + Start);
    KeptSnapshot kept;
    kept.follow(&doc);
    // The first take reads the document whole; the loop then tests the updates.
    kept.take();
    QStringList since;
    // since collects the edits made since the last check, so a failure lists exactly what the kept
    // snapshot had to absorb.
    for (int i = 0; i < 400; ++i) {
        since << edit(doc, random);
        // Between takes, one change or several.
        if (random.bounded(3) == 0) {
            CHECK_KEPT(kept, doc, QStringLiteral("step %1 (%2)").arg(i).arg(since.join(QStringLiteral(", "))));
            since.clear();
        }
    }
    // A final check covers the edits after the last random check.
    CHECK_KEPT(kept, doc, since.join(QStringLiteral(", ")));
}

void TestKeptSnapshot::rereadsOnlyTheChangedParagraphs()
{
    QTextDocument doc;
    QString notation;
    // Two hundred copies of Start make one long document; with nothing to build on, the first take
    // must be whole.
    for (int i = 0; i < 200; ++i)
        notation += Start + QLatin1Char('\n');
    DocBuilder::build(&doc, notation);
    KeptSnapshot kept;
    kept.follow(&doc);
    kept.take();
    QVERIFY(kept.lastTakeWasWhole());
    // Edits at the last position, the middle and the start; each adds text and a paragraph, and
    // the take after each must be partial yet still match.
    for (int position : {doc.characterCount() - 1, doc.characterCount() / 2, 0}) {
        QTextCursor c(&doc);
        c.setPosition(position);
        c.insertText(QStringLiteral("typed"));
        c.insertBlock();
        CHECK_KEPT(kept, doc, QStringLiteral("typing at %1").arg(position));
        QVERIFY(!kept.lastTakeWasWhole());
    }
}

void TestKeptSnapshot::followsAnotherDocument()
{
    // Held by unique_ptr so it can be destroyed in the middle of the test while the kept snapshot
    // lives on.
    auto first = std::make_unique<QTextDocument>();
    DocBuilder::build(first.get(), Start);
    KeptSnapshot kept;
    kept.follow(first.get());
    kept.take();

    QTextDocument second;
    DocBuilder::build(&second, QStringLiteral("[b]other[b]"));
    // follow switches documents with no take in between, and the next take must describe only the
    // second one.
    kept.follow(&second);
    CHECK_KEPT(kept, second, QStringLiteral("following another document"));
    // The first one's changes, and its end, are nothing to the kept snapshot.
    QTextCursor(first.get()).insertText(QStringLiteral("x"));
    // Edits to the first document and its destruction come after the switch and must not reach the
    // snapshot.
    first.reset();
    QTextCursor(&second).insertText(QStringLiteral("y"));
    CHECK_KEPT(kept, second, QStringLiteral("the first document gone"));

    // A document that ends while followed leaves an empty snapshot.
    auto third = std::make_unique<QTextDocument>();
    // third is destroyed while followed, and the take after that has no paragraphs.
    kept.follow(third.get());
    third.reset();
    QVERIFY(kept.take().paragraphs.isEmpty());
}

QTEST_MAIN(TestKeptSnapshot)
#include "tst_keptsnapshot.moc"
