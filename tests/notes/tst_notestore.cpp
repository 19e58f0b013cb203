// Tests compare against many literal texts: let them convert implicitly.
#undef QT_NO_CAST_FROM_ASCII

#include "notesfixture.h"
#include "notestore.h"

#include <QtTest>

// Tests NoteStore without a window: index lines are parsed and written back, the index file is
// read at the byte level, a damaged index is loaded, and a note whose file is missing is deleted,
// each against a fresh NotesFixture folder.
class tst_NoteStore : public QObject
{
    Q_OBJECT

private slots:
    void parseIndex_data();
    void parseIndex();
    void indexLinesEndAtCrLf_data();
    void indexLinesEndAtCrLf();
    void loadNeverWrites();
    void deleteWithoutItsFileRenumbers();
};

// Each row holds the raw index lines, the expected last note number, the names kept and whether a
// problem must be reported. The count line holds the number of the last note, not the count, so "
// 1 " announces two names.
void tst_NoteStore::parseIndex_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("lastNote");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("damaged");

    QTest::newRow("first-use form") << QStringList{"0", "First Note"} << 0 << QStringList{"First Note"} << false;
    QTest::newRow("printed form") << QStringList{" 1 ", "A", "B"} << 1 << QStringList{"A", "B"} << false;
    QTest::newRow("blanks and a tab around the number")
        << QStringList{"\t 1   ", "A", "B"} << 1 << QStringList{"A", "B"} << false;
    QTest::newRow("names kept exactly") << QStringList{" 1 ", " \"a\", b ", ""} << 1
                                        << QStringList{" \"a\", b ", ""} << false;
    QTest::newRow("lines after the last name are not names")
        << QStringList{" 0 ", "A", "stray"} << 0 << QStringList{"A"} << false;
    // " 3 " announces four names but only two follow, so lastNote drops to 1, the number of the
    // last name actually present, and the row counts as damaged.
    QTest::newRow("fewer names") << QStringList{" 3 ", "A", "B"} << 1 << QStringList{"A", "B"} << true;
    // At the boundary: the count line names the last note, so " 2 " announces three.
    QTest::newRow("as many names as announced") << QStringList{" 2 ", "A", "B", "C"} << 2
                                                << QStringList{"A", "B", "C"} << false;
    QTest::newRow("one name more than announced") << QStringList{" 1 ", "A", "B", "C"} << 1
                                                  << QStringList{"A", "B"} << false;
    QTest::newRow("one name fewer than announced") << QStringList{" 3 ", "A", "B", "C"} << 2
                                                   << QStringList{"A", "B", "C"} << true;
    // With no name to load, parsing falls back to the single default name even though one note was
    // announced, and reports the gap.
    QTest::newRow("one note announced, none named") << QStringList{"0"} << 0 << QStringList{"First Note"} << true;
    // A count line with letters after the digits is not read as 2: the two names present set
    // lastNote to 1, and a problem is reported.
    QTest::newRow("digits and letters") << QStringList{"2x", "A", "B"} << 1 << QStringList{"A", "B"} << true;
    QTest::newRow("negative") << QStringList{"-1", "A"} << 0 << QStringList{"A"} << true;
    QTest::newRow("no lines") << QStringList() << 0 << QStringList{"First Note"} << true;
    // " 40000 " announces 40001 names, k = 0 to 40000. Parsing stops at 32768 names (lastNote
    // 32767), keeps many[1] to many[32768] and flags the overflow.
    QStringList many{" 40000 "};
    for (int k = 0; k <= 40000; ++k)
        many << QString::number(k);
    QTest::newRow("more than 32768 notes") << many << 32767 << many.mid(1, 32768) << true;
}

void tst_NoteStore::parseIndex()
{
    QFETCH(QStringList, lines);
    QFETCH(int, lastNote);
    QFETCH(QStringList, names);
    QFETCH(bool, damaged);

    // parseIndex is static and works on lines alone, so no file or fixture is involved here.
    const NoteStore::Index index = NoteStore::parseIndex(lines);
    QCOMPARE(index.lastNote, lastNote);
    QCOMPARE(index.names, names);
    // A row is damaged exactly when the parser fills in its problem text.
    QCOMPARE(!index.problem.isEmpty(), damaged);
    // What RefreshINI writes reads back the same, undamaged.
    const NoteStore::Index again = NoteStore::parseIndex(NoteStore::indexLines(index.lastNote, index.names));
    QCOMPARE(again.names, names);
    QVERIFY(again.problem.isEmpty());
}

// bytes is the raw file and lines is what readIndexLines must return: only a CR LF pair ends a
// line.
void tst_NoteStore::indexLinesEndAtCrLf_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("lone LF inside a name") << QByteArray(" 1 \r\nA\nB\r\nC\r\n") << QStringList{" 1 ", "A\nB", "C"};
    QTest::newRow("lone CR inside a name") << QByteArray(" 1 \r\nA\rB\r\nC\r\n") << QStringList{" 1 ", "A\rB", "C"};
    // LF followed by CR is two characters of the name, not a line end.
    QTest::newRow("LF CR is no line end") << QByteArray("0\r\nA\n\rB\r\n") << QStringList{"0", "A\n\rB"};
    // A last line with no CR LF after it is still returned as a line.
    QTest::newRow("last line without its CR LF") << QByteArray("0\r\nA") << QStringList{"0", "A"};
    QTest::newRow("empty name line") << QByteArray(" 1 \r\n\r\nB\r\n") << QStringList{" 1 ", "", "B"};
    QTest::newRow("empty file") << QByteArray() << QStringList();
}

void tst_NoteStore::indexLinesEndAtCrLf()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);

    NotesFixture f;
    NotesFixture::writeFile(f.path("notes.ini"), bytes);
    // The reader must return ok and split only at CR LF, so a lone CR or LF stays inside the name
    // it belongs to.
    const TextFile::ReadResult read = NoteStore::readIndexLines(f.path("notes.ini"));
    QVERIFY(read.ok);
    QCOMPARE(read.lines, lines);
    // writeLines reproduces these exact bytes, so it ends every line, the last one included, with
    // CR LF. A file without a final CR LF could not match and is skipped.
    if (bytes.endsWith("\r\n")) {
        // Written back, an index read this way is the same bytes.
        QString error;
        QVERIFY(TextFile::writeLines(f.path("again.ini"), read.lines, &error));
        QCOMPARE(f.bytes("again.ini"), bytes);
    }
}

// " 5 " announces six names, but only A follows. Loading must succeed, report the damage through
// problem, and leave the folder as it was.
void tst_NoteStore::loadNeverWrites()
{
    NotesFixture f;
    NotesFixture::writeFile(f.path("notes.ini"), " 5 \r\nA\r\n");
    NoteStore store;
    QString error;
    QString problem;
    // load returns true for a damaged index: error is for a failed load, problem for damage it
    // loaded past.
    QVERIFY(store.load(&error, &problem));
    QVERIFY(!problem.isEmpty());
    QCOMPARE(store.noteNames(), QStringList{"A"});
    QCOMPARE(f.bytes("notes.ini"), QByteArray(" 5 \r\nA\r\n"));
    // No note file is created for the announced names that are missing, and notes.ini is not
    // rewritten.
    QCOMPARE(f.files(), QStringList{"notes.ini"});
}

// B's file is gone before the delete, so the delete only has to renumber C's file and rewrite the
// index.
void tst_NoteStore::deleteWithoutItsFileRenumbers()
{
    NotesFixture f;
    f.seed({"A", "B", "C"});
    QVERIFY(QFile::remove(f.path("note1.rtf")));
    NoteStore store;
    QString error, problem;
    QVERIFY(store.load(&error, &problem));
    // Removing note 1 deletes B; the missing file is no reason to refuse or to report a problem.
    const NoteStore::DeleteResult result = store.remove(1);
    QVERIFY(result.deleted);
    QVERIFY(result.problems.isEmpty());
    QCOMPARE(f.bytes("notes.ini"), NotesFixture::indexBytes({"A", "C"}));
    // note1.rtf now holds C's body, so note2.rtf was moved down one number.
    QCOMPARE(f.body(1), NotesFixture::bodyOf("C"));
    QCOMPARE(f.files(), QStringList({"note0.rtf", "note1.rtf", "notes.ini"}));
}

QTEST_MAIN(tst_NoteStore)
#include "tst_notestore.moc"
