// The program on a desktop: keyboard reach, accessible names, toggles and
// Tests compare against many literal texts: let them convert implicitly.
#undef QT_NO_CAST_FROM_ASCII
// pictures in light and dark palettes, windows kept on screen.
#include "captionbutton.h"
#include "composerwindow.h"
#include "notepopup.h"
#include "noteswindow.h"
#include "picturebutton.h"
#include "popupkeys.h"
#include "richtextbox.h"
#include "screenfit.h"
#include "scriptedprompter.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// A dark palette for the rows that need one. togglesLookDown sets it on the composer window so its
// controls inherit it, then reads the palette back from a control instead of using this value
// directly.
QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    dark.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Shadow, Qt::black);
    return dark;
}

// The widgets a keyboard user can reach that have no accessible name.
QStringList unnamed(QWidget *window)
{
    QStringList result;
    // The window itself is prepended, so its own accessible name is checked along with every
    // descendant that findChildren returns.
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *w : std::as_const(widgets)) {
        // Skipped: controls that take no focus, controls hidden within this window (this works
        // before the window is shown, because visibility is judged relative to it), and any QMenu.
        if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(window) || qobject_cast<QMenu *>(w))
            continue;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
        // A missing interface counts as unnamed, and so does a name made only of whitespace. Each
        // entry reads window/object(Class), for example composer/cmdSave(QPushButton), so a
        // failure names the control directly.
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            result << window->objectName() + QLatin1Char('/') + w->objectName() + QLatin1Char('(')
                          + QLatin1String(w->metaObject()->className()) + QLatin1Char(')');
    }
    // The result is empty when every reachable control has a name, so callers can add up results
    // from several windows and assert once.
    return result;
}

// What a screen reader is told of a window: its role (AT-SPI "frame" for a
// window, "dialog" for a dialog), and its children, none of them hidden.
QStringList exposureProblems(QWidget *window, QAccessible::Role role)
{
    QStringList problems;
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(window);
    // With no interface there is neither a role nor any children to inspect, so one problem is
    // returned at once.
    if (!face)
        return {window->objectName() + QLatin1String(" is not exposed")};
    if (face->role() != role)
        problems << QStringLiteral("%1 has role %2, not %3").arg(window->objectName()).arg(face->role()).arg(role);
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface *child = face->child(i);
        auto *widget = child ? qobject_cast<QWidget *>(child->object()) : nullptr;
        // Only children that are widgets are checked for visibility. Children with no object, or
        // whose object is not a widget, skip this check.
        if (widget && !widget->isVisibleTo(window))
            problems << window->objectName() + QLatin1Char('/') + widget->objectName() + QLatin1String(" is hidden");
        // The parent must map each child back to the same index i. Otherwise a screen reader
        // moving between siblings would land on the wrong one.
        if (child && face->indexOfChild(child) != i)
            problems << window->objectName() + QLatin1String(" does not find its child ") + QString::number(i);
    }
    return problems;
}

// Renders the button off screen and samples pixel (3, 3), just inside its top-left corner. The
// test takes that pixel as the ground colour rather than part of the picture.
QColor groundOf(QWidget *button)
{
    return button->grab().toImage().pixelColor(3, 3);
}

// The absolute difference of HSL lightness, from 0 to 255. For greys, lightness equals the channel
// value, so #353535 against #505050 gives 53 against 80, a gap of 27.
int lightnessGap(const QColor &a, const QColor &b)
{
    return qAbs(a.lightness() - b.lightness());
}

// How many pixels of a picture are close to `colour`.
int inkOf(const QIcon &icon, int size, const QColor &colour)
{
    // The icon is rendered at the requested square size and scanned pixel by pixel.
    const QImage image = icon.pixmap(size, size).toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts when it is more than half opaque (alpha above 128) and each channel
            // lies within 59 of the target. Against white ink, (230,230,230) counts and
            // (180,180,180) does not, because 255 − 180 = 75.
            n += c.alpha() > 128 && qAbs(c.red() - colour.red()) < 60 && qAbs(c.green() - colour.green()) < 60
                 && qAbs(c.blue() - colour.blue()) < 60;
        }
    return n;
}

} // namespace

// init gives every test function a fresh temporary home and a fresh prompter, and start builds the
// composer on them. cleanup destroys the window before the directory it was given as its home.
class tst_Desktop : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyControlHasAnAccessibleName();
    void popupKeys_data();
    void popupKeys();
    void popupKeysOnTheTitleToggleOpenThePicker();
    void popupKeysInTheNotesWindow();
    void menuShortcutsWork();
    void togglesLookDown_data();
    void togglesLookDown();
    void convertCaptionFits_data();
    void convertCaptionFits();
    void composerFrameAtTheCorner();
    void windowsAreKeptOnScreen();

private:
    ComposerWindow *start();
    template<typename T = QWidget>
    T *control(const char *name) const
    {
        // Aborts the whole run with qFatal when the name is missing, so a renamed control fails
        // loudly instead of being used as a null pointer.
        T *w = m_window->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    // The object name of the popup menu `trigger` opens, closed again.
    static QString popupAfter(const std::function<void()> &trigger);

    // This becomes QUORVANE_HOME for the test function, so nothing the composer reads or writes
    // survives into the next one.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Handed to each window by pointer and records the prompts it shows. It is declared before
    // m_window, so it is destroyed after the window in any case.
    ScriptedPrompter m_prompter;
    std::unique_ptr<ComposerWindow> m_window;
};

void tst_Desktop::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The variable must be set before start() constructs the window, so the window finds the fresh
    // directory. QFile::encodeName turns the path into local 8-bit bytes.
    qputenv("QUORVANE_HOME", QFile::encodeName(m_dir->path()));
    // A fresh prompter, so prompts recorded and answers queued by an earlier test do not carry
    // over.
    m_prompter = ScriptedPrompter();
}

void tst_Desktop::cleanup()
{
    // The window goes first, while the directory it uses still exists.
    m_window.reset();
    m_dir.reset();
}

ComposerWindow *tst_Desktop::start()
{
    m_window = std::make_unique<ComposerWindow>(&m_prompter);
    // Loaded before any control lookup, so tests see the window as the program starts it.
    m_window->load();
    return m_window.get();
}

QString tst_Desktop::popupAfter(const std::function<void()> &trigger)
{
    // trigger must open the popup synchronously. If nothing opens, the empty name that results
    // matches the rows that expect no menu.
    trigger();
    QWidget *popup = QApplication::activePopupWidget();
    const QString name = popup ? popup->objectName() : QString();
    if (popup)
        popup->close();
    return name;
}

void tst_Desktop::everyControlHasAnAccessibleName()
{
    ComposerWindow *w = start();
    QStringList missing = unnamed(w);
    QStringList exposure = exposureProblems(w, QAccessible::Window);

    // Clicking cmdNotes creates the notes window, which notesWindow() then returns.
    QTest::mouseClick(control("cmdNotes"), Qt::LeftButton);
    NotesWindow *notes = w->notesWindow();
    missing += unnamed(notes);
    exposure += exposureProblems(notes, QAccessible::Window);
    // With row 0 current, mnuNew is triggered, and whatever notes->popups() then lists is checked
    // like a window.
    notes->findChild<QListWidget *>("lstMain")->setCurrentRow(0);
    notes->findChild<QAction *>("mnuNew")->trigger();
    for (QWidget *popup : notes->popups()) {
        missing += unnamed(popup);
        exposure += exposureProblems(popup, QAccessible::Window);
    }

    // The test has no pointer to the preview, so it is found among the top-level widgets by object
    // name.
    control<QAction>("mnuPreview")->trigger();
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("frmPreview")) {
            missing += unnamed(top);
            exposure += exposureProblems(top, QAccessible::Window);
        }

    // The modal ones, walked while they are open.
    QStringList dialogs;
    // Each call queues a zero-delay timer before the action that opens a modal dialog. The
    // dialog's own event loop runs the timer, which checks the dialog and rejects it so the
    // blocking call returns. Without the timer the test would wait forever.
    auto walkModal = [&] {
        // Capturing by reference is fine here, because the dialog is closed before the enclosing
        // function continues.
        QTimer::singleShot(0, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            QVERIFY(modal);
            dialogs << modal->objectName();
            missing += unnamed(modal);
            exposure += exposureProblems(modal, QAccessible::Dialog);
            static_cast<QDialog *>(modal)->reject();
        });
    };
    walkModal();
    // A right click on the Title toggle opens the first modal dialog, and mnuHistory opens the
    // second.
    QTest::mouseClick(control("chkTo"), Qt::RightButton);
    walkModal();
    control<QAction>("mnuHistory")->trigger();
    // The names, in order, show that each action opened exactly one dialog and that the timers ran
    // in the order they were queued.
    QCOMPARE(dialogs, QStringList({QStringLiteral("forCharacters"), QStringLiteral("frmHistory")}));

    // All problems from every window are reported together, so a single run lists every unnamed
    // control.
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    QVERIFY2(exposure.isEmpty(), qPrintable(exposure.join(QStringLiteral(", "))));

    // About is a button, and pressing it through the screen reader opens About.
    QAccessibleInterface *about = QAccessible::queryAccessibleInterface(control("lblAbout"));
    // lblAbout must be exposed as a button with exactly one action, press.
    QCOMPARE(about->role(), QAccessible::Button);
    QCOMPARE(about->text(QAccessible::Name), QStringLiteral("About"));
    QCOMPARE(about->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    // The count is taken before the press, so the check looks at growth rather than at an absolute
    // number of prompts.
    const qsizetype shownBefore = m_prompter.shown.size();
    about->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // QTRY because the press may be handled through a later event rather than inside doAction.
    QTRY_COMPARE(m_prompter.shown.size(), shownBefore + 1);
    QCOMPARE(m_prompter.shown.constLast().caption, QStringLiteral("About"));

    // The tooltips are the descriptions.
    for (const char *name : {"chkBold", "chkItalic", "chkBullet", "cmdReset", "cmdSave", "cmdOpen"})
        QCOMPARE(control(name)->accessibleDescription(), control(name)->toolTip());
    // chkTo's description must begin with its tooltip and may go on beyond it.
    QVERIFY(control("chkTo")->accessibleDescription().startsWith(control("chkTo")->toolTip()));
    QCOMPARE(notes->findChild<QWidget *>("cmdAdd")->accessibleDescription(), QStringLiteral("Add a new Note"));
}

void tst_Desktop::popupKeys_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("menu");

    // The modifiers are stored as int in the data table and cast back to Qt::KeyboardModifiers in
    // popupKeys.
    const int shift = int(Qt::ShiftModifier);
    QTest::newRow("Menu key in the editor") << "rtbMain" << int(Qt::Key_Menu) << 0 << "mnuEditor";
    QTest::newRow("Shift+F10 in the editor") << "rtbMain" << int(Qt::Key_F10) << shift << "mnuEditor";
    QTest::newRow("Menu key in the output pane") << "rtbConvert" << int(Qt::Key_Menu) << 0 << "mnuLower";
    QTest::newRow("Shift+F10 in the output pane") << "rtbConvert" << int(Qt::Key_F10) << shift << "mnuLower";
    QTest::newRow("Menu key on Convert & Copy") << "cmdConvert" << int(Qt::Key_Menu) << 0 << "mnuCplusC";
    QTest::newRow("Shift+F10 on Preferences") << "cmdPrefs" << int(Qt::Key_F10) << shift << "mnuPrefs";
    // With an empty menu column the row expects no popup. These two rows show that F10 opens a
    // menu only together with Shift.
    QTest::newRow("F10 alone opens nothing") << "rtbMain" << int(Qt::Key_F10) << 0 << "";
    QTest::newRow("Ctrl+F10 opens nothing") << "rtbMain" << int(Qt::Key_F10) << int(Qt::ControlModifier) << "";
}

void tst_Desktop::popupKeys()
{
    QFETCH(QString, widget);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, menu);

    ComposerWindow *w = start();
    // Two lines are typed so that the caret is away from the editor's origin, which makes the
    // anchor position meaningful. The last compare shows the key typed nothing.
    QTest::keyClicks(w->editor(), QStringLiteral("first line"));
    QTest::keyClick(w->editor(), Qt::Key_Return);
    QTest::keyClicks(w->editor(), QStringLiteral("second"));
    QWidget *target = control(qPrintable(widget));
    target->setFocus();
    QPoint at;
    // The position must be read inside the trigger, because popupAfter closes the popup before it
    // returns.
    const QString opened = popupAfter([&] {
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (QWidget *popup = QApplication::activePopupWidget())
            at = popup->pos();
    });
    QCOMPARE(opened, menu);
    if (!menu.isEmpty()) {
        // At the caret or below the button, not wherever the mouse is.
        QCOMPARE(at, PopupKeys::anchor(target));
    }
    // The editor's text joins its lines with CR LF.
    QCOMPARE(w->editor()->text(), QStringLiteral("first line\r\nsecond"));
}

void tst_Desktop::popupKeysOnTheTitleToggleOpenThePicker()
{
    ComposerWindow *w = start();
    QString opened;
    // Queued before the key, because the picker is modal and blocks inside keyClick until this
    // timer rejects it.
    QTimer::singleShot(0, this, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            opened = modal->objectName();
            static_cast<QDialog *>(modal)->reject();
        }
    });
    control("chkTo")->setFocus();
    QTest::keyClick(control("chkTo"), Qt::Key_F10, Qt::ShiftModifier);
    // If no modal dialog opened, opened stays empty and this compare fails.
    QCOMPARE(opened, QStringLiteral("forCharacters"));
    // The Title toggle's own state is untouched, as by a right click.
    QVERIFY(!control<QAbstractButton>("chkTo")->isChecked());
    // Once the picker closes, focus goes back to the editor, not to the toggle.
    QCOMPARE(w->focusWidget(), w->editor());
}

void tst_Desktop::popupKeysInTheNotesWindow()
{
    ComposerWindow *w = start();
    QTest::mouseClick(control("cmdNotes"), Qt::LeftButton);
    NotesWindow *notes = w->notesWindow();
    auto *list = notes->findChild<QListWidget *>("lstMain");
    auto *editor = notes->findChild<RichTextBox *>("rtbMain");

    // As with the right button, the list's menu needs a selected entry.
    list->setFocus();
    // With no current row, the Menu key opens nothing.
    QCOMPARE(popupAfter([&] { QTest::keyClick(list, Qt::Key_Menu); }), QString());
    list->setCurrentRow(0);
    QCOMPARE(popupAfter([&] { QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier); }), QStringLiteral("mnuList"));
    editor->setFocus();
    QCOMPARE(popupAfter([&] { QTest::keyClick(editor, Qt::Key_Menu); }), QStringLiteral("mnuFont"));
    // Opening the menus does not count as a change to the notes.
    QVERIFY(!notes->textChanged());
}

void tst_Desktop::menuShortcutsWork()
{
    ComposerWindow *w = start();
    RichTextBox *editor = w->editor();
    QTest::keyClicks(editor, QStringLiteral("post"));
    // Ctrl+K converts the editor's post into the output pane, which this test then clears in
    // several ways.
    QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(w->output()->text(), QStringLiteral("post"));

    // Ctrl+L, shown by the output pane's Clear, from the editor and from the pane.
    QTest::keyClick(editor, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(w->output()->text(), QString());
    QCOMPARE(editor->text(), QStringLiteral("post"));
    QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(w->output(), Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(w->output()->text(), QString());
    // Ctrl+Shift+L is not Ctrl+L.
    QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier);
    // Ctrl+Shift+L leaves the output pane alone, so the shortcut match needs exactly Ctrl.
    QTest::keyClick(editor, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w->output()->text(), QStringLiteral("post"));

    // F1 opens About.
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTest::keyClick(editor, Qt::Key_F1);
    QCOMPARE(m_prompter.count(QStringLiteral("message")), 1);
    QCOMPARE(m_prompter.shown.constLast().caption, QStringLiteral("About"));

    // Every shortcut the menus show is one the window answers (Ctrl+Shift+V,
    // Paste markup, is driven in the paste-markup test, Ctrl+Y in the editing test,
    // Ctrl+Shift+S, Save as, in the post-file test, Ctrl+H, Ctrl+Q, Ctrl+E and
    // Ctrl+J in the forum commands test).
    QStringList shown;
    // Shortcuts are gathered from every menu of the window. Duplicates are removed because the
    // same key can appear in more than one menu, and the list is sorted so the compare does not
    // depend on menu order.
    for (QMenu *menu : w->findChildren<QMenu *>())
        for (QAction *action : menu->actions())
            if (!action->shortcut().isEmpty())
                shown << action->shortcut().toString();
    shown.removeDuplicates();
    shown.sort();
    QCOMPARE(shown, QStringList({"Ctrl+A", "Ctrl+C", "Ctrl+E", "Ctrl+H", "Ctrl+J", "Ctrl+K", "Ctrl+L", "Ctrl+M",
                                 "Ctrl+N", "Ctrl+O", "Ctrl+P", "Ctrl+Q", "Ctrl+S", "Ctrl+Shift+S", "Ctrl+Shift+V",
                                 "Ctrl+V", "Ctrl+X", "Ctrl+Y", "Ctrl+Z"}));
}

void tst_Desktop::togglesLookDown_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light palette") << false;
    QTest::newRow("dark palette") << true;
}

void tst_Desktop::togglesLookDown()
{
    QFETCH(bool, dark);
    ComposerWindow *w = start();
    // A palette set on the window reaches its child controls, which is why the palette is read
    // back from chkBold below.
    if (dark)
        w->setPalette(darkPalette());
    const QPalette palette = control("chkBold")->palette();
    auto *bold = control<PictureButton>("chkBold");
    auto *title = control<PictureButton>("chkTo");

    const QColor up = groundOf(bold);
    bold->setChecked(true);
    const QColor down = groundOf(bold);
    // The up and down grounds must differ by at least 30 in lightness or in hue. Greys report a
    // hue of -1, so two greys can only pass through lightness.
    QVERIFY2(lightnessGap(up, down) >= 30 || qAbs(up.hue() - down.hue()) >= 30,
             qPrintable(up.name() + QLatin1String(" vs ") + down.name()));
    // The down ground is exactly the colour that PictureButton::downGround derives from the
    // control's palette.
    QCOMPARE(down, PictureButton::downGround(palette));

    // The Title toggle's ground is the one of any other toggle in its state.
    QCOMPARE(groundOf(title), up);
    title->setChecked(true);
    QCOMPARE(groundOf(title), down);

    // Pictures in the button-text colour; the Title's B stays blue.
    const QColor ink = palette.color(QPalette::ButtonText);
    // At least 8 pixels close to ButtonText show that the picture follows the palette, in the dark
    // palette as well.
    for (const char *name : {"chkBold", "chkItalic", "cmdReset"})
        QVERIFY2(inkOf(control<PictureButton>(name)->icon(), 16, ink) >= 8, name);
    // The bullet picture is checked at 21 pixels rather than 16.
    QVERIFY(inkOf(control<PictureButton>("chkBullet")->icon(), 21, ink) >= 8);
    // The Title picture is checked against a fixed colour, whichever palette is active.
    QVERIFY(inkOf(title->icon(), 16, QColor(0x00, 0x33, 0xFF)) >= 8);
}

void tst_Desktop::convertCaptionFits_data()
{
    QTest::addColumn<QString>("style");
    QTest::newRow("the default style") << QString();
    QTest::newRow("Fusion") << "Fusion";
    QTest::newRow("Windows") << "Windows";
}

void tst_Desktop::convertCaptionFits()
{
    QFETCH(QString, style);
    start();
    // The style is owned here. QStyleFactory::create returns null for a style this platform lacks,
    // and that row is skipped.
    std::unique_ptr<QStyle> own(style.isEmpty() ? nullptr : QStyleFactory::create(style));
    if (!style.isEmpty() && !own)
        QSKIP("style not available");
    auto *button = control<CaptionButton>("cmdConvert");
    // The default-style row keeps the application's style.
    if (own)
        button->setStyle(own.get());
    // neededSize is the size CaptionButton computes for its caption in this font, and it must fit
    // the button's current size.
    const QSize needed = button->neededSize(button->font());
    QVERIFY2(needed.width() <= button->width() && needed.height() <= button->height(),
             qPrintable(QStringLiteral("%1x%2 in %3x%4")
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(button->width())
                            .arg(button->height())));
    // "&&" is a literal ampersand and "&C" marks the access key.
    QCOMPARE(button->text(), QStringLiteral("&Convert && Copy"));
    if (own)
        button->setStyle(nullptr);
}

void tst_Desktop::windowsAreKeptOnScreen()
{
    // probe exists only to find the available area of the screen a widget is placed on.
    QWidget probe;
    const QRect area = ScreenFit::availableArea(&probe);
    QVERIFY(!area.isEmpty());

    // Off the screen's corner: moved in, size kept.
    QWidget astray;
    // The keeper is installed before the geometry is set and the window shown, so the adjustment
    // happens when the window is shown.
    ScreenFit::keepOnScreen(&astray);
    astray.setGeometry(area.x() - 300, area.y() - 200, 300, 200);
    astray.show();
    // QTRY because the window system may place the window asynchronously. The frame geometry
    // includes decorations, so it is the frame's corner that meets the area's corner.
    QTRY_COMPARE(astray.frameGeometry().topLeft(), area.topLeft());
    QCOMPARE(astray.size(), QSize(300, 200));

    // Past the bottom right: moved in.
    QWidget low;
    ScreenFit::keepOnScreen(&low);
    // The window starts 50 pixels inside the right and bottom edges, so at 200x100 it overhangs by
    // 150 and 50.
    low.setGeometry(area.right() - 50, area.bottom() - 50, 200, 100);
    low.show();
    QTRY_VERIFY(area.contains(low.frameGeometry()));
    QCOMPARE(low.size(), QSize(200, 100));

    // Larger than the screen: shrunk to it, at its corner.
    QWidget huge;
    ScreenFit::keepOnScreen(&huge);
    // Twice the width and 40 pixels more height, so both directions must shrink to exactly the
    // area.
    huge.resize(area.width() * 2, area.height() + 40);
    huge.show();
    QTRY_COMPARE(huge.frameGeometry(), area);

    // Cannot shrink to the screen: its top-left corner stays on screen, so
    // the caption and close button are reachable.
    QWidget rigid;
    ScreenFit::keepOnScreen(&rigid);
    // The minimum exceeds the area, so the size stays at the minimum and only the top-left is
    // pinned.
    rigid.setMinimumSize(area.width() + 200, area.height() + 100);
    rigid.move(area.x() + 40, area.y() + 30);
    rigid.show();
    QTRY_COMPARE(rigid.frameGeometry().topLeft(), area.topLeft());
    QCOMPARE(rigid.size(), rigid.minimumSize());

    // Inside already: left where it is, and shown again it stays.
    QWidget inside;
    ScreenFit::keepOnScreen(&inside);
    // Installing twice still leaves a single child named screenFitKeeper, as the last compare
    // checks.
    ScreenFit::keepOnScreen(&inside);
    inside.setGeometry(area.x() + 10, area.y() + 20, 100, 80);
    inside.show();
    // Compared with geometry rather than frameGeometry, because this is exactly the geometry that
    // was set.
    QCOMPARE(inside.geometry(), QRect(area.x() + 10, area.y() + 20, 100, 80));
    QCOMPARE(inside.findChildren<QObject *>(QStringLiteral("screenFitKeeper")).size(), 1);
}

void tst_Desktop::composerFrameAtTheCorner()
{
    // The composer's outer window at the corner, with its outer size.
    ComposerWindow *w = start();
    const QRect area = ScreenFit::availableArea(w);
    // The frame, decorations included, has the StartWidth by StartHeight size at the area's
    // top-left.
    QTRY_COMPARE(w->frameGeometry(), QRect(area.topLeft(), QSize(ComposerWindow::StartWidth, ComposerWindow::StartHeight)));
}

// QTEST_MAIN supplies the application and main(). The moc include is needed because the test class
// is declared in this .cpp file.
QTEST_MAIN(tst_Desktop)
#include "tst_desktop.moc"
