#include "qtprompter.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

class TestQtPrompter : public QObject
{
    Q_OBJECT

private slots:
    void namesShowAsTyped_data();
    void namesShowAsTyped();
    void chooseFile_data();
    void chooseFile();
    void chooseColour_data();
    void chooseColour();
    void inputStartsWithItsTextSelected();
};

namespace {

// Answers the next modal dialog from inside its own event loop, as a user
// would, once it is shown. Should the dialog never come or `act` not close it,
// a watchdog rejects it so that the test fails instead of hanging.
template <typename Dialog>
void answerNext(QObject *context, std::function<void(Dialog *)> act)
{
    QTimer::singleShot(0, context, [context, act] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            qWarning("no dialog of the expected kind is open");
            return;
        }
        auto *watchdog = new QTimer(context);
        QObject::connect(watchdog, &QTimer::timeout, watchdog, [watchdog] {
            QWidget *open = QApplication::activeModalWidget();
            if (!open) {
                watchdog->deleteLater();
                return;
            }
            qWarning("a dialog was left open: %s", open->metaObject()->className());
            open->close();
            watchdog->setInterval(200);
        });
        watchdog->start(10000);
        act(dialog);
    });
}

} // namespace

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

// The real file dialog (Qt's own widgets, as under the offscreen platform):
// the program's "Description|pattern" list as the dialog's filters, the filter
// position given to it preselected, and the position the user ends on
// returned, 1-based. Cancel returns no path and the position it was given,
// whatever filter the user had moved to.
void TestQtPrompter::chooseFile_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("filters");
    QTest::addColumn<int>("given");
    QTest::addColumn<QStringList>("shown"); // the dialog's filter list
    QTest::addColumn<int>("pick");          // the filter the user moves to, 1-based; 0 for none
    QTest::addColumn<QString>("name");      // typed and confirmed; empty for Cancel
    QTest::addColumn<int>("filterIndex");

    const QString save = u"Text|*.txt|Rich Text|*.rtf"_s;
    const QStringList saveShown{u"Text (*.txt)"_s, u"Rich Text (*.rtf)"_s};
    const QString open = u"Rich Text|*.rtf|Text|*.txt"_s;
    const QStringList openShown{u"Rich Text (*.rtf)"_s, u"Text (*.txt)"_s};

    QTest::newRow("Save on the first filter") << int(Prompter::SaveFile) << save << 1 << saveShown << 0
                                              << u"post.txt"_s << 1;
    QTest::newRow("Save after moving to Rich Text") << int(Prompter::SaveFile) << save << 1 << saveShown << 2
                                                    << u"post.rtf"_s << 2;
    QTest::newRow("Save opens on the position given") << int(Prompter::SaveFile) << save << 2 << saveShown << 0
                                                      << u"post"_s << 2;
    QTest::newRow("Save over an existing file asks nothing")
        << int(Prompter::SaveFile) << save << 1 << saveShown << 0 << u"existing.txt"_s << 1;
    QTest::newRow("Open after moving to Text") << int(Prompter::OpenFile) << open << 1 << openShown << 2
                                               << u"notes.txt"_s << 2;
    QTest::newRow("Open a file that does not exist") << int(Prompter::OpenFile) << open << 2 << openShown << 1
                                                     << u"missing.rtf"_s << 1;
    QTest::newRow("Cancel keeps the first position") << int(Prompter::SaveFile) << save << 1 << saveShown << 2
                                                     << QString() << 1;
    QTest::newRow("Cancel keeps the second position") << int(Prompter::OpenFile) << open << 2 << openShown << 1
                                                      << QString() << 2;
}

void TestQtPrompter::chooseFile()
{
    QFETCH(int, mode);
    QFETCH(QString, filters);
    QFETCH(int, given);
    QFETCH(QStringList, shown);
    QFETCH(int, pick);
    QFETCH(QString, name);
    QFETCH(int, filterIndex);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        QFile existing(dir.filePath(u"existing.txt"_s));
        QVERIFY(existing.open(QIODevice::WriteOnly));
    }
    const QString title = mode == Prompter::OpenFile ? u"Select file to open"_s : u"Select file to save"_s;

    QStringList listed;
    QString preselected;
    QString seenTitle;
    bool saving = false;
    answerNext<QFileDialog>(this, [&](QFileDialog *dialog) {
        seenTitle = dialog->windowTitle();
        saving = dialog->acceptMode() == QFileDialog::AcceptSave;
        auto *types = dialog->findChild<QComboBox *>(u"fileTypeCombo"_s);
        auto *edit = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
        if (!types || !edit) {
            qWarning("not Qt's own file dialog");
            dialog->reject();
            return;
        }
        for (int i = 0; i < types->count(); ++i)
            listed << types->itemText(i);
        preselected = types->currentText();
        dialog->setDirectory(dir.path());
        if (pick > 0) {
            // The user's way: the keyboard on the list of types.
            types->setFocus();
            QTest::keyClick(types, pick == 1 ? Qt::Key_Home : Qt::Key_End);
        }
        if (name.isEmpty()) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
    });

    QtPrompter prompter;
    const Prompter::FileChoice choice =
        prompter.chooseFile(Prompter::FileMode(mode), filters, title, given);

    QCOMPARE(seenTitle, title);
    QCOMPARE(saving, mode == Prompter::SaveFile);
    QCOMPARE(listed, shown);
    QCOMPARE(preselected, shown.at(given - 1));
    QCOMPARE(choice.filterIndex, filterIndex);
    QCOMPARE(choice.path, name.isEmpty() ? QString() : dir.filePath(name));
    QVERIFY(!QApplication::activeModalWidget());
}

// Colours are 0x00BBGGRR: red in the low byte, as the dialog must see them.
void TestQtPrompter::chooseColour_data()
{
    QTest::addColumn<quint32>("current");
    QTest::addColumn<QColor>("shown");
    QTest::addColumn<QColor>("chosen"); // invalid for Cancel
    QTest::addColumn<quint32>("result");

    QTest::newRow("OK returns red in the low byte")
        << quint32(0x00123456) << QColor(0x56, 0x34, 0x12) << QColor(0x11, 0x22, 0x33) << quint32(0x00332211);
    QTest::newRow("the default title colour opens as #0033FF")
        << quint32(16724736) << QColor(0x00, 0x33, 0xFF) << QColor(0xFF, 0x00, 0x00) << quint32(0x000000FF);
    QTest::newRow("Cancel returns the current colour")
        << quint32(0x00123456) << QColor(0x56, 0x34, 0x12) << QColor() << quint32(0x00123456);
}

void TestQtPrompter::chooseColour()
{
    QFETCH(quint32, current);
    QFETCH(QColor, shown);
    QFETCH(QColor, chosen);
    QFETCH(quint32, result);

    QColor opened;
    answerNext<QColorDialog>(this, [&](QColorDialog *dialog) {
        opened = dialog->currentColor();
        if (!chosen.isValid()) {
            // Moved to another colour, then cancelled.
            dialog->setCurrentColor(Qt::green);
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        dialog->setCurrentColor(chosen);
        dialog->accept();
    });

    QtPrompter prompter;
    QCOMPARE(prompter.chooseColour(current), result);
    QCOMPARE(opened, shown);
    QVERIFY(!QApplication::activeModalWidget());
}

// Rename's box opens with the name in it, selected: typing replaces it, and
// OK on its own keeps it.
void TestQtPrompter::inputStartsWithItsTextSelected()
{
    QtPrompter prompter;
    QString selected;
    answerNext<QDialog>(this, [&](QDialog *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>();
        QTRY_VERIFY(edit->hasSelectedText());
        selected = edit->selectedText();
        QTest::keyClicks(edit, u"Lists"_s);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QCOMPARE(prompter.input(u"Please enter a new name for Shopping list"_s, u"Enter a new name"_s,
                            u"Shopping list"_s),
             u"Lists"_s);
    QCOMPARE(selected, u"Shopping list"_s);

    answerNext<QDialog>(this, [](QDialog *dialog) {
        QTest::keyClick(dialog->findChild<QLineEdit *>(), Qt::Key_Return);
    });
    QCOMPARE(prompter.input(u"Prompt"_s, u"Title"_s, u"Kept"_s), u"Kept"_s);
}

int main(int argc, char *argv[])
{
    // Qt's own dialogs, whatever platform theme the machine has: the test
    // drives their widgets.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    TestQtPrompter test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_qtprompter.moc"
