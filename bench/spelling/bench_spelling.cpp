#include "postgenerator.h"
#include "richtextbox.h"
#include "rtfreader.h"
#include "spellchecker.h"
#include "spellhighlighter.h"

#include <QTest>
#include <QTextDocument>

// Typing in a long post with spell checking on and off: one key at the start,
// in the middle or at the end of the post, and the events it causes (the marks
// of the text in view). Rows with checking on and off follow each other.
class BenchSpelling : public QObject
{
    Q_OBJECT

private slots:
    void typing_data();
    void typing();
};

void BenchSpelling::typing_data()
{
    QTest::addColumn<qsizetype>("bytes");
    QTest::addColumn<bool>("checking");
    QTest::addColumn<QString>("where");
    for (const auto &[name, bytes] : {std::pair{"100 KB", qsizetype(100 * 1024)},
                                      std::pair{"1 MB", qsizetype(1024 * 1024)}}) {
        for (const char *where : {"start", "middle", "end"}) {
            QTest::addRow("%s, %s, checking off", name, where) << bytes << false << QString::fromLatin1(where);
            QTest::addRow("%s, %s, checking on", name, where) << bytes << true << QString::fromLatin1(where);
        }
    }
}

void BenchSpelling::typing()
{
    QFETCH(qsizetype, bytes);
    QFETCH(bool, checking);
    QFETCH(QString, where);
    SpellChecker checker;
    if (checking && !checker.setLanguage(QStringLiteral("en_US")))
        QSKIP("The en_US dictionary is not installed.");
    checker.setEnabled(checking);

    QTextDocument source;
    RtfReader reader;
    QVERIFY(reader.read(PostGenerator::rtf(bytes), &source).ok);
    RichTextBox box;
    box.resize(400, 300);
    box.show();
    box.replaceContent(source);
    SpellHighlighter highlighter(&box, &checker);
    const int position = where == QLatin1String("start") ? 0
                         : where == QLatin1String("end")   ? box.textLength()
                                                           : box.textLength() / 2;
    box.select(position, 0);
    box.ensureCursorVisible();
    // Warm up: the idle lookups and the first layout out of the measurement.
    QTRY_VERIFY_WITH_TIMEOUT(!highlighter.hasPending(), 600000);
    QTest::keyClick(box.viewport(), Qt::Key_A);
    QCoreApplication::processEvents();

    QBENCHMARK {
        QTest::keyClick(box.viewport(), Qt::Key_A);
        QCoreApplication::processEvents();
    }
}

QTEST_MAIN(BenchSpelling)
#include "bench_spelling.moc"
