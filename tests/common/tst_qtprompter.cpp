#include "qtprompter.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

class TestQtPrompter : public QObject
{
    Q_OBJECT

private slots:
    void namesShowAsTyped_data();
    void namesShowAsTyped();
};

void TestQtPrompter::namesShowAsTyped_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("message box") << u"message"_s;
    QTest::newRow("input box") << u"input"_s;
    QTest::newRow("error box") << u"error"_s;
}

void TestQtPrompter::namesShowAsTyped()
{
    // A note named like markup must not be shown as formatting.
    QFETCH(QString, kind);
    const QString name = u"<b>x</b> & <i>y"_s;
    QStringList shown;
    QTimer::singleShot(0, this, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            if (label->text().contains(u"<b>"_s))
                shown << label->text() + u'|' + QString::number(label->textFormat());
        }
        dialog->close();
    });
    QtPrompter prompter;
    if (kind == u"message"_s)
        prompter.message(u"Please enter a new name for "_s + name, u"Name"_s, Prompter::OkOnly);
    else if (kind == u"input"_s)
        prompter.input(u"Please enter a new name for "_s + name, u"Enter a new name"_s);
    else
        prompter.error(u"Could not open \"%1\"."_s.arg(name), name);
    QVERIFY(!shown.isEmpty());
    for (const QString &label : std::as_const(shown))
        QVERIFY2(label.endsWith(u'|' + QString::number(Qt::PlainText)), qPrintable(label));
}

QTEST_MAIN(TestQtPrompter)
#include "tst_qtprompter.moc"
