#include "richtextbox.h"

#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

// One word of many thousand characters (a pasted blob, a long address) laid
// out in the rich text box and in a bare QTextEdit of the same size, whose
// default wrapping breaks at word boundaries where it can.
class BenchLongWord : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
};

void BenchLongWord::layout_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("bare");
    for (const int length : {20'000, 50'000, 100'000}) {
        QTest::addRow("%d characters, bare editor", length) << length << true;
        QTest::addRow("%d characters, rich text box", length) << length << false;
    }
}

void BenchLongWord::layout()
{
    QFETCH(int, length);
    QFETCH(bool, bare);
    const QString word(length, u'x');
    QBENCHMARK_ONCE {
        std::unique_ptr<QTextEdit> edit = bare ? std::make_unique<QTextEdit>() : std::make_unique<RichTextBox>();
        edit->resize(400, 300);
        edit->show();
        QVERIFY(QTest::qWaitForWindowExposed(edit.get()));
        edit->setPlainText(word);
        // The whole layout, not only the screenful the widget does at once.
        QVERIFY(edit->document()->documentLayout()->documentSize().height() > 0);
        edit->document()->documentLayout()->blockBoundingRect(edit->document()->lastBlock());
    }
}

QTEST_MAIN(BenchLongWord)
#include "bench_longword.moc"
