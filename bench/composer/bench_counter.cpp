// The live count under the output pane at 100 KB and 1 MB of post: what a
// pause in typing costs once the count's timer fires (the markup in the chosen
// format, its length as forums count it, the words), beside one key typed at
// the end of the post. A key pressed while the count runs waits for it.
//
//   bench_counter [Qt Test options]

#include "composerwindow.h"
#include "postgenerator.h"
#include "richtextbox.h"
#include "scriptedprompter.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

class bench_Counter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void work_data();
    void work();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedPrompter m_prompter;
};

void bench_Counter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("QUORVANE_HOME", m_dir->path().toLocal8Bit());
}

void bench_Counter::cleanup()
{
    m_dir.reset();
}

void bench_Counter::work_data()
{
    QTest::addColumn<qsizetype>("bytes");
    QTest::addColumn<bool>("count"); // the idle count, or a key alone

    QTest::newRow("100k key") << qsizetype(100 * 1024) << false;
    QTest::newRow("100k count") << qsizetype(100 * 1024) << true;
    QTest::newRow("1m key") << qsizetype(1024 * 1024) << false;
    QTest::newRow("1m count") << qsizetype(1024 * 1024) << true;
}

void bench_Counter::work()
{
    QFETCH(qsizetype, bytes);
    QFETCH(bool, count);
    const QString path = m_dir->filePath(QStringLiteral("post.rtf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(PostGenerator::rtf(bytes));
    file.close();

    ComposerWindow window(&m_prompter);
    window.load();
    QVERIFY(window.openFile(path));
    RichTextBox *editor = window.editor();
    editor->select(editor->textLength(), 0);
    auto *label = window.findChild<QLabel *>(QStringLiteral("lblCount"));
    QTimer *timer = nullptr;
    for (QTimer *t : window.findChildren<QTimer *>(Qt::FindDirectChildrenOnly))
        if (t->isSingleShot() && t->interval() == 300)
            timer = t;
    QVERIFY(label && timer);
    QTest::qWait(400); // the layout and the count after the open settle
    QCoreApplication::processEvents();

    if (count) {
        label->clear();
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QVERIFY(label->text().contains(QLatin1String("characters")));
        QBENCHMARK {
            QMetaObject::invokeMethod(timer, "timeout");
        }
    } else {
        QBENCHMARK {
            QTest::keyClick(editor, Qt::Key_X);
            timer->stop();
        }
    }
}

QTEST_MAIN(bench_Counter)
#include "bench_counter.moc"
