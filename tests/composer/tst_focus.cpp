// The real boxes and dialogs take the keyboard when they open and give it
// back to the window that opened them when they close.
#include "composerwindow.h"
#include "historydialog.h"
#include "noteswindow.h"
#include "qtprompter.h"
#include "richtextbox.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

// Each row builds a fresh window on the temporary home set up by init, opens one box over it, and
// checks where activation and focus go while the box is up and after it closes.
class tst_Focus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void boxesTakeAndGiveBackTheFocus_data();
    void boxesTakeAndGiveBackTheFocus();

private:
    // Created anew for every row, and its path is put in QUORVANE_HOME so that the window's load
    // reads from and writes to an empty directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QtPrompter> m_prompter;
    std::unique_ptr<ComposerWindow> m_window;
};

void tst_Focus::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Set before any window exists, so the load in the test function already sees this directory.
    qputenv("QUORVANE_HOME", m_dir->path().toLocal8Bit());
    m_prompter = std::make_unique<QtPrompter>();
}

void tst_Focus::cleanup()
{
    m_window.reset();
    m_prompter.reset();
    m_dir.reset();
}

// Four kinds of box are opened over each of the two windows, and the history dialog over the
// composer only. Each row names the key that should close the box.
void tst_Focus::boxesTakeAndGiveBackTheFocus_data()
{
    QTest::addColumn<QString>("opener"); // "composer" or "notes"
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("key"); // closes it

    for (const QString &opener : {u"composer"_s, u"notes"_s}) {
        const QByteArray o = opener.toUtf8();
        QTest::addRow("%s: OK box", o.constData()) << opener << "ok" << int(Qt::Key_Return);
        QTest::addRow("%s: Yes/No box", o.constData()) << opener << "yesno" << int(Qt::Key_Escape);
        QTest::addRow("%s: error", o.constData()) << opener << "error" << int(Qt::Key_Escape);
        QTest::addRow("%s: input box", o.constData()) << opener << "input" << int(Qt::Key_Return);
    }
    QTest::newRow("composer: history") << "composer" << "history" << int(Qt::Key_Escape);
}

void tst_Focus::boxesTakeAndGiveBackTheFocus()
{
    QFETCH(QString, opener);
    QFETCH(QString, what);
    QFETCH(int, key);

    m_window = std::make_unique<ComposerWindow>(m_prompter.get());
    m_prompter->setParent(m_window.get());
    m_window->load();
    QWidget *window = m_window.get();
    QWidget *focus = m_window->editor();
    // For the notes rows, the window and widget that must get the keyboard back become the notes
    // window and its own editor.
    if (opener == "notes"_L1) {
        m_window->cmdNotesClick();
        window = m_window->notesWindow();
        focus = m_window->notesWindow()->editor();
        focus->setFocus();
    }
    // QTRY_ macros retry until the condition holds or a timeout passes, because window activation
    // and focus arrive later through the event loop.
    QTRY_COMPARE(QApplication::activeWindow(), window);
    QTRY_COMPARE(QApplication::focusWidget(), focus);

    // Checked while the box is up, then closed by a key, as a user would.
    bool checked = false;
    QPointer<QWidget> box;
    // The box calls below do not return until the box closes, so this check has to run from a
    // timer inside the box's own event loop. It reschedules itself every 10 ms until a modal
    // widget is visible.
    std::function<void()> check = [&] {
        box = QApplication::activeModalWidget();
        if (!box || !box->isVisible()) {
            QTimer::singleShot(10, this, check);
            return;
        }
        // Failures are only warned about and recorded in `checked`, not asserted. A QVERIFY here
        // would return from the lambda alone and leave the box open, and the blocking call would
        // then never return.
        if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == box; }, 5000))
            qWarning("the box is not the active window");
        else if (!QApplication::focusWidget() || !box->isAncestorOf(QApplication::focusWidget()))
            qWarning("the focus is not in the box");
        else
            checked = true;
        // Sent to whichever widget has the focus, falling back to the box itself, so the row's key
        // closes it as a user's key press would.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box.data(), Qt::Key(key));
        // The box is closed by hand if the key left it open, so the blocking call always returns.
        if (box && box->isVisible())
            box->close();
    };
    // A zero delay runs `check` only once the call below has entered the box's event loop.
    QTimer::singleShot(0, this, check);

    if (what == "ok"_L1)
        m_prompter->message(u"Text"_s, u"Caption"_s, Prompter::OkOnly);
    else if (what == "yesno"_L1)
        m_prompter->message(u"Text"_s, u"Caption"_s, Prompter::YesNo, Prompter::Warning);
    else if (what == "error"_L1)
        m_prompter->error(u"Could not"_s, u"Reason"_s);
    else if (what == "input"_L1)
        m_prompter->input(u"Name"_s, u"Title"_s, u"initial"_s);
    else
        m_window->mnuHistoryClick();

    // Asserted only after the box has closed, using the result the lambda stored.
    QVERIFY(checked);
    // `box` is a QPointer, so it reads null if the box was deleted when it closed, and both cases
    // count as closed.
    QTRY_VERIFY(!box || !box->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), window);
    QCOMPARE(QApplication::focusWidget(), focus);
}

QTEST_MAIN(tst_Focus)
#include "tst_focus.moc"
