/*
 * Drives the composer and its notes windows through fixed sequences of user actions with
 * UserDriver, and after every step checks that no editor's spell highlighter keeps marks that do
 * not fit its shown text. Each data row is a space-separated list of action names, and "open" is
 * appended to every row, so each run ends by loading open.txt or open.rtf into the post. Rows that
 * neither save nor replace notes also check that both seeded note files are byte-for-byte
 * unchanged. A generated block covers all 24 orderings of four windows.
 */
#include "notes/notesfixture.h"
#include "userdriver.h"

#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

// Windows opened, closed and opened again with spelling on, in the orders a
// user goes through them; every row ends by opening a file into the post.
class tst_Lifecycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void windowsOpenedAndClosed_data();
    void windowsOpenedAndClosed();

private:
    QTemporaryDir m_config;
};

// Redirecting HOME and XDG_CONFIG_HOME happens before the shared checker is asked for its
// languages. A QSKIP here skips every row.
void tst_Lifecycle::initTestCase()
{
    // Personal word lists go to a private folder, not the user's.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    qputenv("HOME", m_config.path().toLocal8Bit());
    const QStringList languages = SpellChecker::shared()->languages();
    if (!languages.contains(u"en_US"_s) || !languages.contains(u"en_GB"_s))
        QSKIP("The en_US and en_GB Hunspell dictionaries are not installed (hunspell-en-us, hunspell-en-gb).");
}

void tst_Lifecycle::init()
{
    // The checker is shared across rows and rows switch language and checking, so each row starts
    // again from en_US with checking on and active, which gives hasStaleMarks marks to examine.
    SpellChecker *checker = SpellChecker::shared();
    QVERIFY(checker->setLanguage(u"en_US"_s));
    checker->setEnabled(true);
    QVERIFY(checker->isActive());
}

void tst_Lifecycle::windowsOpenedAndClosed_data()
{
    QTest::addColumn<QString>("steps");
    // False when the steps save or replace notes on purpose.
    QTest::addColumn<bool>("notesKept");

    QTest::newRow("notes reopened three times")
        << u"notes closeNotes notes closeNotes notes closeNotes notes"_s << true;
    QTest::newRow("notes edited, kept and reopened")
        << u"notes editNote closeNotes notes editNote saveNote closeNotes notes selectNote closeNotes notes"_s << false;
    QTest::newRow("notes added to, renamed and deleted between reopenings")
        << u"notes addNote closeNotes notes renameNote closeNotes notes deleteNote closeNotes notes"_s << false;
    QTest::newRow("unpack reloads the notes window")
        << u"notes pack unpack editNote unpack closeNotes notes unpack"_s << false;
    QTest::newRow("language switched, then a file opened") << u"type language"_s << true;
    QTest::newRow("language switched back and forth between loads and saves")
        << u"type open language save open language open save language"_s << true;
    QTest::newRow("checking off and on between loads and saves")
        << u"spelling open spelling save open spelling type spelling language open"_s << true;
    QTest::newRow("language and checking switched with the notes window open")
        << u"notes language closeNotes spelling notes spelling closeNotes language notes"_s << true;
    QTest::newRow("post restored from history, then reopened")
        << u"type convert history history type convert history open"_s << true;
    QTest::newRow("typing, paste markup and undo around a load")
        << u"type pasteMarkup open undo undo type language pasteMarkup undo"_s << true;

    // Note popups, the preview, the history dialog and the picker, opened in
    // every order with the notes window closed and reopened among them.
    QStringList windows{u"popup"_s, u"preview"_s, u"history"_s, u"picker"_s};
    // next_permutation stops once it reaches the largest ordering, so it yields every ordering
    // only when it starts from the smallest. Starting from history, picker, popup, preview, it
    // gives all 24.
    std::sort(windows.begin(), windows.end());
    do {
        QStringList steps{u"notes"_s};
        for (const QString &w : windows) {
            steps << w;
            // Right after a popup is opened, the notes window is closed and reopened while that
            // popup may still be up.
            if (w == u"popup"_s)
                steps << u"closeNotes"_s << u"notes"_s;
        }
        // Switches language while popups and the preview may be open, closes them, then closes and
        // reopens the notes window.
        steps << u"language"_s << u"closePopup"_s << u"closePreview"_s << u"closeNotes"_s << u"notes"_s;
        // A row is named by its ordering, such as "history, picker, popup, preview".
        QTest::addRow("%s", qPrintable(windows.join(u", "_s))) << steps.join(u' ') << true;
    } while (std::next_permutation(windows.begin(), windows.end()));
}

void tst_Lifecycle::windowsOpenedAndClosed()
{
    QFETCH(QString, steps);
    QFETCH(bool, notesKept);

    NotesFixture f;
    // The note bytes are taken before the composer exists, so any rewrite of the notes during the
    // steps shows up in the final comparison.
    f.seed({u"Teh first"_s, u"Second mispeled"_s});
    const QByteArray firstNote = f.bytes(u"note0.rtf"_s);
    const QByteArray secondNote = f.bytes(u"note1.rtf"_s);
    ScriptedPrompter prompter;
    auto composer = std::make_unique<ComposerWindow>(&prompter);
    composer->load();
    // The driver writes open.txt and open.rtf into the fixture's home, next to the seeded notes.
    UserDriver driver(composer.get(), &prompter, f.home.path());

    // For example, "type language" becomes type, language, open.
    const QStringList script = steps.split(u' ') << u"open"_s;
    for (const QString &step : script) {
        // run is false only for a name with no handler, and the message names that step.
        QVERIFY2(driver.run(step), qPrintable(step));
        for (QTextEdit *editor : driver.editors())
            QVERIFY2(!UserDriver::hasStaleMarks(editor), qPrintable(step + u" left marks of a document gone"_s));
    }
    // The last step opened a file: it is the post now.
    QTRY_VERIFY(composer->editor()->text().startsWith(u"Plain text with teh colour"_s)
                || composer->editor()->text().startsWith(u"Teh colour grey"_s));
    // Rows flagged false save, add, rename, delete or unpack notes on purpose, so their files are
    // expected to differ.
    if (notesKept) {
        QCOMPARE(f.bytes(u"note0.rtf"_s), firstNote);
        QCOMPARE(f.bytes(u"note1.rtf"_s), secondNote);
    }
    // The window is destroyed, and its deferred deletions are run, while the prompter and the
    // fixture's folders still exist.
    composer.reset();
    UserDriver::settle();
}

QTEST_MAIN(tst_Lifecycle)
#include "tst_lifecycle.moc"
