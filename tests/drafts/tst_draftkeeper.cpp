/*
 * Exercises DraftKeeper on a fresh temporary folder in each test function. Each test builds
 * documents from notation, hands them to a keeper whose delay is cut to 50 ms, and waits on its
 * written or writeFailed signals. Results are checked by reading the RTF back and converting both
 * sides to markup, so lost formatting shows as a text difference. A second keeper() call on the
 * same folder plays the next start of the program: collect() reads what the last one left.
 * finish() marks a normal end, while plain destruction acts as a run that never ended.
 */
#include "docbuilder.h"
#include "draftkeeper.h"
#include "markupconverter.h"
#include "richtextfile.h"
#include "rtfreader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Bold, two consecutive bulleted paragraphs and the title colour, so one comparison checks all
// three.
const QString FormattedPost = QStringLiteral("Hello [b]world[b]\n[*]one\n[*][t]two");

// Uses the same title colour as DocBuilder, so both sides of each comparison are converted alike.
QString markup(const QTextDocument &document)
{
    return MarkupConverter::convert(document, DocBuilder::TitleColour);
}

QString markupOf(const QString &notation)
{
    QTextDocument document;
    DocBuilder::build(&document, notation);
    return markup(document);
}

// What a file holds, as the program reads an RTF file.
QString markupOfFile(const QString &path)
{
    QTextDocument document;
    // A failed load gives a sentinel string, so the comparison fails showing it instead of
    // comparing an empty document.
    if (!RichTextFile::load(path, RichTextFile::Rtf, &document).ok)
        return QStringLiteral("<unreadable>");
    return markup(document);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A missing file reads as "<missing>", so a comparison shows the absence rather than an empty
    // array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// QVERIFY and QCOMPARE return only from this helper, so the calling test keeps running after a
// recorded failure here.
void writeAll(const QString &path, const QByteArray &data)
{
    // Creates the drafts folder itself, so files can be planted before any keeper exists.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

} // namespace

class tst_DraftKeeper : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keptShortlyAfterAChange();
    void steadyChangesAreCoalesced();
    void aPauseKeepsThePostBeforeTheDelay();
    void draftFollowsAReplacedPost();
    void emptyPostLeavesNoDraft();
    void endings_data();
    void endings();
    void noteDraftNamesItsNote();
    void declinedDraftsGo();
    void unreadableDraftIsKeptAside_data();
    void unreadableDraftIsKeptAside();
    void noteKeptAsideWithItsIdentity();
    void failedWriteIsReportedOnce();
    void linksNeverLeadOutside_data();
    void linksNeverLeadOutside();

private:
    // Each call makes a new keeper on the same folder; a keeper gone without finish() leaves its
    // files as a crashed run would.
    std::unique_ptr<DraftKeeper> keeper();
    QString draftsFolder() const { return m_dir->filePath(QStringLiteral("drafts")); }

    // Created in init and deleted in cleanup, so no draft carries from one test function to the
    // next.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_DraftKeeper::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_DraftKeeper::cleanup()
{
    m_dir.reset();
}

std::unique_ptr<DraftKeeper> tst_DraftKeeper::keeper()
{
    auto k = std::make_unique<DraftKeeper>(draftsFolder());
    // A short delay keeps the timed waits well inside the QTRY default timeout.
    k->setDelay(50);
    return k;
}

void tst_DraftKeeper::keptShortlyAfterAChange()
{
    QTextDocument post;
    DocBuilder::build(&post, FormattedPost);
    auto k = keeper();
    QSignalSpy written(k.get(), &DraftKeeper::written);

    // Before start() (the start-up's own Clear and restore) nothing is kept.
    k->postChanged(&post);
    // Three delays give any timer armed by this early change time to fire, so the missing file
    // shows that nothing was kept.
    QTest::qWait(3 * k->delay());
    QVERIFY(!QFileInfo::exists(k->postPath()));

    k->start();
    k->postChanged(&post);
    // Not at the change itself: the write waits for the timer.
    QVERIFY(!QFileInfo::exists(k->postPath()));
    QTRY_COMPARE(written.size(), 1);
    // The signal's first argument is the path that was written.
    QCOMPARE(written.at(0).at(0).toString(), k->postPath());
    // Formatting, bullets and the title colour survive.
    QCOMPARE(markupOfFile(k->postPath()), markupOf(FormattedPost));

    // The draft follows later changes.
    QTextCursor(&post).insertText(QStringLiteral("Oh. "));
    k->postChanged(&post);
    QTRY_COMPARE(written.size(), 2);
    // Text inserted at position 0 goes into the first paragraph ahead of "Hello", in plain format.
    QCOMPARE(markupOfFile(k->postPath()), markupOf(QStringLiteral("Oh. ") + FormattedPost));
}

void tst_DraftKeeper::steadyChangesAreCoalesced()
{
    QTextDocument post;
    auto k = keeper();
    // Overrides the 50 ms set by keeper(), before start().
    k->setDelay(100);
    k->start();
    QSignalSpy written(k.get(), &DraftKeeper::written);

    // Typing that never pauses is still kept while it goes on, with at most
    // one write per delay however many keys.
    QTextCursor cursor(&post);
    int keys = 0;
    QElapsedTimer clock;
    clock.start();
    // About a second of keys 10 ms apart, so the typing never stops for a whole delay.
    while (clock.elapsed() < 1000) {
        cursor.insertText(QStringLiteral("x"));
        k->postChanged(&post);
        ++keys;
        QTest::qWait(10);
    }
    const qint64 elapsed = clock.elapsed();
    const QString counts = QStringLiteral("%1 writes for %2 keys in %3 ms").arg(written.size()).arg(keys).arg(elapsed);
    // At least two writes shows that keeping does not wait for the typing to stop.
    QVERIFY2(written.size() >= 2, qPrintable(counts));
    // Integer bound of one write per delay plus one: 1005 ms at 100 ms allows 11 writes, whether
    // the keys numbered 50 or 100.
    QVERIFY2(written.size() <= elapsed / k->delay() + 1, qPrintable(counts));

    // At most one delay behind the last key.
    QTRY_COMPARE_WITH_TIMEOUT(readAll(k->postPath()).count('x'), keys, 5 * k->delay());
}

void tst_DraftKeeper::aPauseKeepsThePostBeforeTheDelay()
{
    QTextDocument post;
    DocBuilder::build(&post, FormattedPost);
    auto k = keeper();
    // With a minute's delay, the write within the wait below can only come from the pause rule.
    k->setDelay(60'000);
    k->start();
    QSignalSpy written(k.get(), &DraftKeeper::written);
    k->postChanged(&post);
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 20 * DraftKeeper::PauseDelay);
    QCOMPARE(markupOfFile(k->postPath()), markupOf(FormattedPost));
}

void tst_DraftKeeper::draftFollowsAReplacedPost()
{
    // The editor puts another document in place on Open and on a fresh start,
    // and the draft of one must never show the other.
    auto first = std::make_unique<QTextDocument>();
    DocBuilder::build(first.get(), FormattedPost);
    auto k = keeper();
    k->start();
    QSignalSpy written(k.get(), &DraftKeeper::written);
    // The first document is kept, giving the second change something to replace.
    k->postChanged(first.get());
    QTRY_COMPARE(written.size(), 1);

    QTextDocument second;
    DocBuilder::build(&second, QStringLiteral("[b]Another[b] post\n[*]with a bullet"));
    k->postChanged(&second);
    QTRY_COMPARE(written.size(), 2);
    QCOMPARE(markupOfFile(k->postPath()), markupOf(QStringLiteral("[b]Another[b] post\n[*]with a bullet")));

    // The first one changes and goes; the second one's edits are kept.
    QTextCursor(first.get()).insertText(QStringLiteral("Not this. "));
    // The first document is edited and then destroyed without a postChanged, so the third write
    // must come from the second document alone.
    first.reset();
    QTextCursor end(&second);
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral(" and more"));
    k->postChanged(&second);
    QTRY_COMPARE(written.size(), 3);
    QCOMPARE(markupOfFile(k->postPath()),
             markupOf(QStringLiteral("[b]Another[b] post\n[*]with a bullet and more")));
}

void tst_DraftKeeper::emptyPostLeavesNoDraft()
{
    QTextDocument post;
    DocBuilder::build(&post, FormattedPost);
    auto k = keeper();
    k->start();
    k->postChanged(&post);
    QTRY_VERIFY(QFileInfo::exists(k->postPath()));

    // Cleared: nothing worth offering after a crash.
    post.clear();
    // Clearing is announced like any other change; the resulting write must delete the draft
    // rather than keep an empty one.
    k->postChanged(&post);
    QTRY_VERIFY(!QFileInfo::exists(k->postPath()));
    // A new keeper on the same folder finds nothing to offer.
    QVERIFY(keeper()->collect().isEmpty());
}

// The four pairings of a normal finish() with whether a flush is still running when the keeper
// goes.
void tst_DraftKeeper::endings_data()
{
    QTest::addColumn<bool>("normalEnd");
    QTest::addColumn<bool>("duringWrite");
    QTest::newRow("a normal end removes the drafts") << true << false;
    QTest::newRow("a normal end during a write removes them too") << true << true;
    QTest::newRow("a run that never ended leaves them to offer") << false << false;
    QTest::newRow("a keeper gone during a write leaves them whole") << false << true;
}

void tst_DraftKeeper::endings()
{
    QFETCH(bool, normalEnd);
    QFETCH(bool, duringWrite);
    QTextDocument post;
    DocBuilder::build(&post, FormattedPost);
    QTextDocument note;
    DocBuilder::build(&note, QStringLiteral("Plot\nNew Note [i]twists[i]"));
    {
        auto k = keeper();
        QVERIFY(k->collect().isEmpty());
        k->start();
        k->postChanged(&post);
        k->noteChanged(&note, 1, QStringLiteral("Plot"));
        // flush() starts the write at once instead of waiting for the timer, so the keeper can end
        // while it runs.
        if (duringWrite)
            k->flush(); // the files are written on another thread meanwhile
        else
            QTRY_VERIFY(QFileInfo::exists(k->notePath()) && QFileInfo::exists(k->postPath()));
        // Without finish() the keeper is only destroyed at the closing brace, as a killed run
        // leaves things.
        if (normalEnd)
            k->finish();
    }

    auto next = keeper();
    const DraftKeeper::Found found = next->collect();
    QVERIFY(found.problems.isEmpty());
    if (normalEnd) {
        QVERIFY(found.isEmpty());
        // A normal end removes the folder itself, not only the files in it.
        QVERIFY(!QFileInfo::exists(draftsFolder()));
        return;
    }
    QVERIFY(found.post);
    QCOMPARE(markup(*found.post), markupOf(FormattedPost));
    QVERIFY(found.note);
    QCOMPARE(markup(*found.note), markupOf(QStringLiteral("Plot\nNew Note [i]twists[i]")));
    // The note's number and name come back beside its edits, read from the identity file.
    QCOMPARE(found.noteNumber, 1);
    QCOMPARE(found.noteName, QStringLiteral("Plot"));
    // Found drafts stay until the user has answered.
    QVERIFY(QFileInfo::exists(next->postPath()));
    QVERIFY(QFileInfo::exists(next->notePath()));
}

void tst_DraftKeeper::noteDraftNamesItsNote()
{
    QTextDocument note;
    DocBuilder::build(&note, QStringLiteral("edits of note two"));
    auto k = keeper();
    k->start();
    k->noteChanged(&note, 2, QStringLiteral("Caf\u00e9 plans"));
    QTRY_VERIFY(QFileInfo::exists(k->notePath()));
    // Number and name on lines ending in CR LF, the é stored as the single byte 0xE9.
    QCOMPARE(readAll(k->noteIdentityPath()), QByteArray("2\r\nCaf\xe9 plans\r\n"));

    // Saved or dropped: the draft goes at once, the edits first.
    k->noteSettled();
    // Checked without waiting: noteSettled() removes both files before it returns.
    QVERIFY(!QFileInfo::exists(k->notePath()));
    QVERIFY(!QFileInfo::exists(k->noteIdentityPath()));

    // Edits of another note never stand under the number of the one before.
    k->noteChanged(&note, 2, QStringLiteral("Caf\u00e9 plans"));
    QTRY_VERIFY(QFileInfo::exists(k->notePath()));
    DocBuilder::build(&note, QStringLiteral("edits of note zero"));
    // Another number replaces both files, so the earlier number never labels these edits.
    k->noteChanged(&note, 0, QStringLiteral("First Note"));
    QTRY_COMPARE(readAll(k->noteIdentityPath()), QByteArray("0\r\nFirst Note\r\n"));
    // The notation has no tags, so the expected markup is the bare text.
    QTRY_COMPARE(markupOfFile(k->notePath()), QStringLiteral("edits of note zero"));

    // A run that ended between the number and the edits left no edits.
    k.reset();
    QFile::remove(draftsFolder() + QStringLiteral("/note.rtf"));
    auto next = keeper();
    const DraftKeeper::Found found = next->collect();
    QVERIFY(found.isEmpty());
    QVERIFY(found.problems.isEmpty());
    // collect() drops the identity file left on its own and reports no problem for it.
    QVERIFY(!QFileInfo::exists(next->noteIdentityPath()));
}

void tst_DraftKeeper::declinedDraftsGo()
{
    QTextDocument post;
    DocBuilder::build(&post, FormattedPost);
    {
        auto k = keeper();
        k->start();
        k->postChanged(&post);
        // The post document is passed as the note's edits too; only the presence of both files
        // matters here.
        k->noteChanged(&post, 0, QStringLiteral("First Note"));
        QTRY_VERIFY(QFileInfo::exists(k->notePath()) && QFileInfo::exists(k->postPath()));
    }
    auto k = keeper();
    QVERIFY(!k->collect().isEmpty());
    // Declining removes the whole drafts folder, so the next start offers nothing.
    k->discard();
    QVERIFY(!QFileInfo::exists(draftsFolder()));
    QVERIFY(keeper()->collect().isEmpty());
}

// Each row plants one unreadable draft, with note.ini when the identity column is not null, and a
// fragment expected in the reason.
void tst_DraftKeeper::unreadableDraftIsKeptAside_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("identity"); // note.ini, when not null
    QTest::addColumn<QString>("reason");

    QTest::newRow("robustness: a post that is not RTF")
        << "post.rtf" << QByteArray("Hello, not RTF at all") << QByteArray() << "not an RTF file";
    QTest::newRow("robustness: an empty post file")
        << "post.rtf" << QByteArray("") << QByteArray() << "not an RTF file";
    // An empty fragment matches any reason; the check below still requires the reason to be
    // non-empty.
    QTest::newRow("robustness: a post nested past the reader's limit")
        << "post.rtf" << QByteArray("{\\rtf1 ") + QByteArray(RtfReader::MaxDepth + 10, '{') << QByteArray() << "";
    QTest::newRow("robustness: note edits without their note's number")
        << "note.rtf" << QByteArray("{\\rtf1 edits}") << QByteArray() << "not known";
    QTest::newRow("robustness: note edits with a damaged number")
        << "note.rtf" << QByteArray("{\\rtf1 edits}") << QByteArray("two\r\nPlot\r\n") << "damaged";
    QTest::newRow("robustness: note edits that are not RTF")
        << "note.rtf" << QByteArray("edits") << QByteArray("1\r\nPlot\r\n") << "not an RTF file";
}

void tst_DraftKeeper::unreadableDraftIsKeptAside()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, identity);
    QFETCH(QString, reason);
    const QString path = draftsFolder() + QLatin1Char('/') + file;
    writeAll(path, bytes);
    if (!identity.isNull())
        writeAll(draftsFolder() + QStringLiteral("/note.ini"), identity);

    auto k = keeper();
    const DraftKeeper::Found found = k->collect();
    QVERIFY(found.isEmpty());
    QCOMPARE(found.problems.size(), 1);
    const DraftKeeper::Problem problem = found.problems.constFirst();
    // The message names the file by its native path and says where it was moved.
    QVERIFY2(problem.what.contains(QDir::toNativeSeparators(path)), qPrintable(problem.what));
    QVERIFY2(problem.what.contains(QStringLiteral("kept as")), qPrintable(problem.what));
    QVERIFY2(problem.reason.contains(reason) && !problem.reason.isEmpty(), qPrintable(problem.reason));

    // Not deleted: moved aside with its bytes, where no later start offers it again.
    QVERIFY(!QFileInfo::exists(path));
    // The aside name is the base name plus "-unreadable-", for post.rtf a file matching
    // post-unreadable-*.rtf, and exactly one such file must exist.
    const QStringList aside = QDir(draftsFolder()).entryList({QFileInfo(file).completeBaseName()
                                                              + QStringLiteral("-unreadable-*.rtf")});
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readAll(draftsFolder() + QLatin1Char('/') + aside.constFirst()), bytes);
    QVERIFY2(problem.what.contains(aside.constFirst()), qPrintable(problem.what));
    // The identity moves with the edits, under the same base name with .ini.
    if (!identity.isNull())
        QCOMPARE(readAll(draftsFolder() + QLatin1Char('/') + QFileInfo(aside.constFirst()).completeBaseName()
                         + QStringLiteral(".ini")),
                 identity);

    // Files set aside are neither offered nor reported by later starts.
    const DraftKeeper::Found again = keeper()->collect();
    QVERIFY(again.isEmpty());
    QVERIFY(again.problems.isEmpty());
    // A normal end leaves what was kept aside, and so its folder.
    keeper()->finish();
    QVERIFY(QFileInfo::exists(draftsFolder() + QLatin1Char('/') + aside.constFirst()));
}

void tst_DraftKeeper::noteKeptAsideWithItsIdentity()
{
    QTextDocument note;
    DocBuilder::build(&note, QStringLiteral("edits"));
    {
        auto k = keeper();
        k->start();
        k->noteChanged(&note, 4, QStringLiteral("Gone"));
        QTRY_VERIFY(QFileInfo::exists(k->notePath()));
    }
    auto k = keeper();
    // The draft is found first; keepNoteAside is the step taken after collect() when the note
    // cannot be restored.
    QVERIFY(k->collect().note);
    const QByteArray edits = readAll(k->notePath());
    const DraftKeeper::Problem problem = k->keepNoteAside(QStringLiteral("Gone"), QStringLiteral("no such note"));
    QCOMPARE(problem.reason, QStringLiteral("no such note"));
    // The note's name appears in quotes in the message.
    QVERIFY2(problem.what.contains(QStringLiteral("\"Gone\"")), qPrintable(problem.what));
    QVERIFY(!QFileInfo::exists(k->notePath()));
    // Sorted by name, so the .ini file comes before the .rtf.
    const QStringList aside = QDir(draftsFolder()).entryList({QStringLiteral("note-unrestored-*")}, QDir::Files,
                                                             QDir::Name);
    QCOMPARE(aside.size(), 2); // the edits and their number and name
    QVERIFY(aside.at(0).endsWith(QStringLiteral(".ini")) && aside.at(1).endsWith(QStringLiteral(".rtf")));
    QCOMPARE(readAll(draftsFolder() + QLatin1Char('/') + aside.at(1)), edits);
    // The identity file keeps the number and name it was written with.
    QCOMPARE(readAll(draftsFolder() + QLatin1Char('/') + aside.at(0)), QByteArray("4\r\nGone\r\n"));
    // Moved aside, the note's draft is not offered again.
    QVERIFY(keeper()->collect().isEmpty());
}

void tst_DraftKeeper::failedWriteIsReportedOnce()
{
    QTextDocument post;
    DocBuilder::build(&post, FormattedPost);
    auto k = keeper();
    k->start();
    QSignalSpy failed(k.get(), &DraftKeeper::writeFailed);
    QSignalSpy written(k.get(), &DraftKeeper::written);

    // A folder in the draft's place: the replacing rename fails.
    QVERIFY(QDir().mkpath(k->postPath() + QStringLiteral("/inside")));
    // Writing fails because a folder occupies the draft's path.
    k->postChanged(&post);
    QTRY_COMPARE(failed.size(), 1);
    // The first argument names the draft by native path and the second gives a non-empty reason.
    QVERIFY2(failed.at(0).at(0).toString().contains(QDir::toNativeSeparators(k->postPath())),
             qPrintable(failed.at(0).at(0).toString()));
    QVERIFY(!failed.at(0).at(1).toString().isEmpty());

    // Every later change fails the same way: one message, not one per write.
    k->postChanged(&post);
    // flush() and waitForWrites() let the repeated failure finish before the count is read, so a
    // count of one is not merely early.
    k->flush();
    k->waitForWrites();
    QCOMPARE(failed.size(), 1);

    // Once a write succeeds, a new failure is news again.
    QVERIFY(QDir(k->postPath()).removeRecursively());
    // The successful write resets the report state; the good file is removed before the folder is
    // planted again.
    k->postChanged(&post);
    QTRY_COMPARE(written.size(), 1);
    QFile::remove(k->postPath());
    QVERIFY(QDir().mkpath(k->postPath() + QStringLiteral("/inside")));
    k->postChanged(&post);
    // After a success the same kind of failure is reported again.
    QTRY_COMPARE(failed.size(), 2);
}

void tst_DraftKeeper::linksNeverLeadOutside_data()
{
    QTest::addColumn<bool>("folderIsLink"); // else drafts/post.rtf is a link

    QTest::newRow("post.rtf links to a file elsewhere") << false;
    QTest::newRow("drafts links to another folder") << true;
}

// A link planted in the drafts can't make a draft write, or the end of the
// run remove, anything outside the application folder.
void tst_DraftKeeper::linksNeverLeadOutside()
{
    // Either the drafts folder itself or only post.rtf inside it leads to another folder.
    QFETCH(bool, folderIsLink);

    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("post.rtf"));
    const QByteArray kept("{\\rtf1 someone else's file}");
    writeAll(victim, kept);
    if (folderIsLink) {
        // The drafts folder is a link to the other temporary folder, so a write through it would
        // land beside the victim.
        QVERIFY(QFile::link(elsewhere.path(), draftsFolder()));
    } else {
        QVERIFY(QDir().mkpath(draftsFolder()));
        QVERIFY(QFile::link(victim, QDir(draftsFolder()).filePath(QStringLiteral("post.rtf"))));
    }

    QTextDocument post;
    DocBuilder::build(&post, FormattedPost);
    {
        auto k = keeper();
        QSignalSpy failed(k.get(), &DraftKeeper::writeFailed);
        // Through the linked folder, collect() reports exactly one problem.
        if (folderIsLink)
            QCOMPARE(k->collect().problems.size(), 1);
        k->start();
        k->postChanged(&post);
        k->noteChanged(&post, 0, QStringLiteral("First Note"));
        // The post and note writes are both attempted, yet one failure is reported, its reason
        // mentioning "outside".
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(failed.at(0).at(1).toString().contains(QLatin1String("outside")));
        k->finish();
    }
    // The victim keeps its bytes, and the other folder gains no files, not even aside copies.
    QCOMPARE(readAll(victim), kept);
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{QStringLiteral("post.rtf")});
}

QTEST_MAIN(tst_DraftKeeper)
#include "tst_draftkeeper.moc"
