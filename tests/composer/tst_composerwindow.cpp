/*
 * Drives the composer window through its controls, menus and keys, checking the settings file,
 * layout, editing toggles, Clear with undo and redo, opening and saving files, colours, conversion
 * to markup and the clipboard. Each test gets a fresh temporary folder named in QUORVANE_HOME by
 * init, and a ScriptedPrompter that stands in for dialogs: tests queue file choices, colours and
 * answers on it beforehand and read back what it recorded as shown. start writes an optional
 * settings file before creating the window and running its load sequence, so anything that must be
 * on disk at start has to go into that argument. cleanup destroys the window before the folder it
 * reads and writes.
 */
#include "composerwindow.h"
#include "markupconverter.h"
#include "noteswindow.h"
#include "richtextbox.h"
#include "scriptedprompter.h"
#include "spellchecker.h"
#include "spellhighlighter.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The settings file as written for the defaults: a section line, then the five keys in a fixed
// order, each ending CR LF; starting without a file must produce exactly these bytes.
const QByteArray DefaultFile("[QV Prefs]\r\ntoCol=16724736\r\nmyCol=0\r\nCollapse=False\r\n"
                             "Clear=False\r\nAutosave=False\r\n");
// The default title colour as stored in toCol; the markup expectations below show it as #0033FF.
constexpr quint32 DefaultTitle = 16724736;

// Returns a marker instead of an empty array when the file cannot be opened, so a missing file
// never compares equal to an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// QVERIFY inside a void helper returns from the helper only; a failed open is recorded as a
// failure while the calling test goes on.
void writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// Converts pixels to twips at 15 twips per pixel; the window's layout rules are stated in twips,
// so 362 pixels are 5430 twips.
int twips(int pixels)
{
    return pixels * 15;
}

} // namespace

class tst_ComposerWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startPlacesWindowAndCreatesSettings();
    void settingsReader_data();
    void settingsReader();
    void settingsFileProblemsAreReportedOnce();
    void unreadableSettingsAreNeverWrittenOver();
    void savePrefsWritesMemoryValues();

    void layout_data();
    void layout();
    void resizeBeforeMeasuringChangesNoHeight();
    void collapseAndExpand();

    void ctrlShortcuts_data();
    void ctrlShortcuts();
    void titleAndBoldInterplay();
    void reapplyBeforeEveryKey();
    void typingAcrossLineBreaks_data();
    void typingAcrossLineBreaks();
    void clearKeepsTogglesAndResetsFont();
    void clearIsOneUndoStep_data();
    void clearIsOneUndoStep();
    void clearUndoRedoSequences_data();
    void clearUndoRedoSequences();
    void clearKeepsTheLastParagraphsKind_data();
    void clearKeepsTheLastParagraphsKind();
    void commandKeysRunTheirCommands();

    void openAndSave_data();
    void openAndSave();
    void filterPositionSharedByBothDialogs();
    void openAndSaveFailuresKeepTheText_data();
    void openAndSaveFailuresKeepTheText();

    void setColour_data();
    void setColour();

    void convertAndCopy();
    void convertOptions();
    void clipboardCommands();
    void undoRunsAfterTheHandler();

    void popupTriggers();
    void notesAboutAndPicker();
    void closingSavesOnlyWithAutosave();
    void closingEndsTheRunWithSideWindowsOpen();

private:
    // A window after its load sequence, in a fresh application folder.
    ComposerWindow *start(const QByteArray &settings = QByteArray());
    // Finds a named child anywhere under the window; a missing name stops the whole run with
    // qFatal, since every later step would use the null pointer.
    template<typename T = QAbstractButton>
    T *control(const char *name) const
    {
        T *w = m_window->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    QAction *item(const char *name) const { return control<QAction>(name); }
    void leftClick(const char *name) { QTest::mouseClick(control<QWidget>(name), Qt::LeftButton); }
    void resizeOuter(int widthPx, int heightPx);
    QString iniPath() const { return m_dir->filePath(QStringLiteral("QV.ini")); }

    // Members are destroyed in reverse order, so the window also goes before the prompter it
    // points to and before the folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedPrompter m_prompter;
    std::unique_ptr<ComposerWindow> m_window;
};

// Runs before each test function and each data row: a new folder, the environment pointing
// AppFolder at it, and a freshly constructed prompter so nothing queued or recorded carries over.
void tst_ComposerWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("QUORVANE_HOME", m_dir->path().toLocal8Bit());
    m_prompter = ScriptedPrompter();
}

void tst_ComposerWindow::cleanup()
{
    m_window.reset();
    m_dir.reset();
}

ComposerWindow *tst_ComposerWindow::start(const QByteArray &settings)
{
    // A null array means no file, so the window starts without settings and creates them; an empty
    // but non-null array writes an empty file, which the empty-file row needs.
    if (!settings.isNull())
        writeAll(iniPath(), settings);
    m_window = std::make_unique<ComposerWindow>(&m_prompter);
    m_window->load();
    return m_window.get();
}

void tst_ComposerWindow::resizeOuter(int widthPx, int heightPx)
{
    // The frame adds title bar and borders; subtracting it lets callers give the outer size, which
    // is what the layout rules and frameGeometry are about.
    const QSize frame = m_window->frameGeometry().size() - m_window->size();
    m_window->resize(widthPx - frame.width(), heightPx - frame.height());
    // Lets the resize and the layout it triggers run before the caller measures.
    QCoreApplication::processEvents();
}

// ---- start and settings -------------------------------------------------------------

void tst_ComposerWindow::startPlacesWindowAndCreatesSettings()
{
    ComposerWindow *w = start();
    // The window opens at the top-left corner at its start size, as an always-on-top tool window
    // that does not take focus when shown.
    QCOMPARE(w->frameGeometry(), QRect(0, 0, ComposerWindow::StartWidth, ComposerWindow::StartHeight));
    QVERIFY(w->isVisible());
    QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(w->windowType(), Qt::Tool);
    QVERIFY(w->testAttribute(Qt::WA_ShowWithoutActivating));
    QCOMPARE(w->windowTitle(), QStringLiteral("Quorvane text changer"));

    // No file existed, so load wrote the defaults, and no message was shown for creating it.
    QCOMPARE(readAll(iniPath()), DefaultFile);
    QCOMPARE(w->preferences().toCol, std::optional<double>(DefaultTitle));
    QCOMPARE(m_prompter.shown.size(), 0);

    // Clear ran: empty editor in its font and the text colour; toggles up.
    RichTextBox *editor = w->editor();
    QCOMPARE(editor->text(), QString());
    QCOMPARE(editor->baseFont().family(), QStringLiteral("Times New Roman"));
    QCOMPARE(editor->baseFont().pointSizeF(), 10.0);
    // The text colour comes from myCol, 0 in the defaults.
    QCOMPARE(editor->selColor(), std::optional<quint32>(0));
    for (const char *name : {"chkBold", "chkTo", "chkItalic", "chkBullet", "chkCollapse"})
        QVERIFY2(!control(name)->isChecked(), name);
    QCOMPARE(w->output()->text(), QStringLiteral("Converted text"));
    QCOMPARE(control("chkTo")->toolTip(), QStringLiteral("Title (Ctrl + t)"));
    QCOMPARE(control("cmdConvert")->text(), QStringLiteral("&Convert && Copy"));
    QCOMPARE(control<QLabel>("lblAbout")->text(), QStringLiteral("About  "));

    // The editor keeps a white page with black text whatever the theme.
    QCOMPARE(editor->palette().color(QPalette::Base), QColor(Qt::white));
    QCOMPARE(editor->palette().color(QPalette::Text), QColor(Qt::black));

    // The Title picture: a bold B in #0033FF on the button's own ground, which
    // shows whether the toggle is down.
    const QImage title = control("chkTo")->icon().pixmap(16, 16).toImage();
    QCOMPARE(title.size(), QSize(16, 16));
    QCOMPARE(title.pixelColor(0, 0).alpha(), 0);
    bool blueInk = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            blueInk |= title.pixelColor(x, y).blue() > 200 && title.pixelColor(x, y).red() < 80;
    QVERIFY(blueInk);
}

void tst_ComposerWindow::settingsReader_data()
{
    QTest::addColumn<QByteArray>("file");
    // -1 stands for an unset toCol, since every toCol these rows read is 0 or more.
    QTest::addColumn<double>("toCol"); // -1: unset
    QTest::addColumn<int>("myCol");
    QTest::addColumn<bool>("collapse");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<bool>("autosave");

    QTest::newRow("defaults") << DefaultFile << 16724736.0 << 0 << false << false << false;
    // Keys match without regard to case and values are trimmed, so " TRUE " counts as true.
    QTest::newRow("key in capitals, value TRUE with blanks")
        << QByteArray("COLLAPSE= TRUE \r\n") << -1.0 << 0 << true << false << false;
    // "Collapse " with its blank is a different key and is ignored, while the next line still
    // applies.
    QTest::newRow("blank before = is another key")
        << QByteArray("Collapse =True\r\nAutosave=true\r\n") << -1.0 << 0 << false << false << true;
    // Each True line flips the flag and a False line leaves it alone, so two True lines cancel out
    // while True then False leaves it on.
    QTest::newRow("two true lines switch back off")
        << QByteArray("Clear=True\r\nClear=True\r\n") << -1.0 << 0 << false << false << false;
    QTest::newRow("false after true leaves it on")
        << QByteArray("Clear=True\r\nClear=False\r\n") << -1.0 << 0 << false << true << false;
    // An empty value reads as 0, while a missing line leaves toCol unset; Save writes the two
    // differently.
    QTest::newRow("empty toCol is 0") << QByteArray("toCol=\r\n") << 0.0 << 0 << false << false << false;
    QTest::newRow("no toCol line leaves it unset")
        << QByteArray("[QV Prefs]\r\nmyCol=5\r\n") << -1.0 << 5 << false << false << false;
    // Rounding goes half to even: 255.5 becomes 256 and 254.5 becomes 254.
    QTest::newRow("myCol 255.5 rounds to even 256") << QByteArray("myCol=255.5\r\n") << -1.0 << 256 << false << false << false;
    QTest::newRow("myCol 254.5 rounds to even 254") << QByteArray("myCol=254.5\r\n") << -1.0 << 254 << false << false << false;
    // A value that is not a number reads as 0 and, being the later line, replaces the 7.
    QTest::newRow("myCol abc reads 0") << QByteArray("myCol=7\r\nmyCol=abc\r\n") << -1.0 << 0 << false << false << false;
    // &H or &h introduces hexadecimal: FF is 255 and 00FF00 is 65280.
    QTest::newRow("hex values") << QByteArray("toCol=&HFF\r\nmyCol=&h00FF00\r\n") << 255.0 << 65280 << false << false << false;
    // myCol must fit in a signed 32-bit value: 4294967296 does not, nor does 2147483647.5 once it
    // rounds up to 2147483648, and both read 0; -2147483648 itself fits.
    QTest::newRow("myCol outside 32 bits reads 0")
        << QByteArray("myCol=4294967296\r\n") << -1.0 << 0 << false << false << false;
    QTest::newRow("myCol lowest 32-bit value")
        << QByteArray("myCol=-2147483648\r\n") << -1.0 << int(-2147483647 - 1) << false << false << false;
    QTest::newRow("myCol rounding past the range reads 0")
        << QByteArray("myCol=2147483647.5\r\n") << -1.0 << 0 << false << false << false;
    // The value is everything after the first =, here "12=34", and it reads as 12.
    QTest::newRow("value keeps later =") << QByteArray("toCol=12=34\r\n") << 12.0 << 0 << false << false << false;
    // toCol is kept as a double, unrounded, unlike myCol.
    QTest::newRow("non-whole toCol kept as read") << QByteArray("toCol=1.25\r\n") << 1.25 << 0 << false << false << false;
    // Lines may end in a lone LF, the section line may come anywhere, and of two toCol lines the
    // later one wins.
    QTest::newRow("last toCol wins, any order, lone LF")
        << QByteArray("Autosave=True\ntoCol=1\n[QV Prefs]\ntoCol=2\n") << 2.0 << 0 << false << false << true;
    QTest::newRow("only the section line") << QByteArray("[QV Prefs]\r\n") << -1.0 << 0 << false << false << false;
    QTest::newRow("empty file changes nothing") << QByteArray("") << -1.0 << 0 << false << false << false;
}

void tst_ComposerWindow::settingsReader()
{
    QFETCH(QByteArray, file);
    QFETCH(double, toCol);
    QFETCH(int, myCol);
    QFETCH(bool, collapse);
    QFETCH(bool, clear);
    QFETCH(bool, autosave);

    ComposerWindow *w = start(file);
    const Preferences &prefs = w->preferences();
    // An unset expectation compares against an empty optional.
    QCOMPARE(prefs.toCol, toCol < 0 ? std::optional<double>() : std::optional<double>(toCol));
    QCOMPARE(prefs.myCol, myCol);
    // Flags and check marks never differ.
    QCOMPARE(prefs.collapse, collapse);
    QCOMPARE(item("mnuCollapse")->isChecked(), collapse);
    QCOMPARE(prefs.clear, clear);
    QCOMPARE(item("mnuClear2")->isChecked(), clear);
    QCOMPARE(prefs.autosave, autosave);
    QCOMPARE(item("mnuAutosave")->isChecked(), autosave);
    // Reading never rewrites the file, and Clear gave the editor the text colour.
    QCOMPARE(readAll(iniPath()), file);
    // Clear gives the editor the text colour cut to its low 24 bits; myCol 65280 stays 65280, and
    // a negative value such as -3 would show as 0xFFFFFD.
    QCOMPARE(w->editor()->selColor(), std::optional<quint32>(quint32(myCol) & 0xFFFFFF));
    QCOMPARE(m_prompter.shown.size(), 0);
}

void tst_ComposerWindow::settingsFileProblemsAreReportedOnce()
{
    // A folder in the file's place: it can be neither created nor read.
    QVERIFY(QDir().mkpath(iniPath() + QStringLiteral("/inside")));
    ComposerWindow *w = start();
    // One error for the whole load, naming the file and with a detail, although both creating and
    // reading it fail.
    QCOMPARE(m_prompter.count(QStringLiteral("error")), 1);
    QVERIFY(m_prompter.shown.constFirst().text.contains(iniPath()));
    QVERIFY(!m_prompter.shown.constFirst().detail.isEmpty());
    // The program goes on with the default values.
    QCOMPARE(w->preferences().toCol, std::optional<double>(DefaultTitle));
    QVERIFY(w->isVisible());

    // Saving fails with one message too, and the values stay in memory.
    item("mnuCollapse")->trigger();
    // The toggle stays in memory even though the save fails.
    item("mnuSavePrefs")->trigger();
    QCOMPARE(m_prompter.count(QStringLiteral("error")), 2);
    QVERIFY(w->preferences().collapse);
}

// A settings file that is there but could not be read is never replaced by
// the defaults shown instead, neither by Save prefs nor by Autosave at the end.
void tst_ComposerWindow::unreadableSettingsAreNeverWrittenOver()
{
    // A 300 MiB settings file, too large for the program to read; its first line is a valid
    // setting so any rewrite would show.
    const qint64 large = 300LL * 1024 * 1024;
    {
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("toCol=255\r\n") > 0);
        // resize extends the file past its first line; only those 11 bytes and the size are
        // checked at the end.
        QVERIFY(file.resize(large));
    }
    start();
    QCOMPARE(m_prompter.count(QStringLiteral("error")), 1);
    // Autosave is switched on so closing would save, and Save prefs is tried directly; both must
    // leave the file alone, and the direct save reports a second error naming the file.
    item("mnuAutosave")->trigger();
    item("mnuSavePrefs")->trigger();
    QCOMPARE(m_prompter.count(QStringLiteral("error")), 2);
    QVERIFY(m_prompter.shown.constLast().text.contains(iniPath()));
    m_window->close();
    // The size and the first line are unchanged after close, so neither the menu nor the close
    // overwrote the file.
    QCOMPARE(QFileInfo(iniPath()).size(), large);
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(11), QByteArray("toCol=255\r\n"));
}

void tst_ComposerWindow::savePrefsWritesMemoryValues()
{
    // toCol 255.5 and myCol -3 are saved back exactly as read: Save writes the values held in
    // memory.
    start(QByteArray("toCol=255.5\r\nmyCol=-3\r\n"));
    item("mnuCollapse")->trigger();
    QVERIFY(item("mnuCollapse")->isChecked());
    // The toggle itself writes nothing.
    QCOMPARE(readAll(iniPath()), QByteArray("toCol=255.5\r\nmyCol=-3\r\n"));
    item("mnuSavePrefs")->trigger();
    // Save writes the full file, section line first and keys in fixed order, whatever the old file
    // held.
    QCOMPARE(readAll(iniPath()), QByteArray("[QV Prefs]\r\ntoCol=255.5\r\nmyCol=-3\r\nCollapse=True\r\n"
                                            "Clear=False\r\nAutosave=False\r\n"));

    // An unset title colour is saved as the bare key.
    m_window.reset();
    // Clear=true switches Clear on; with no toCol line toCol stays unset and is saved as "toCol="
    // with nothing after it.
    writeAll(iniPath(), QByteArray("Clear=true\r\n"));
    start();
    item("mnuSavePrefs")->trigger();
    QCOMPARE(readAll(iniPath()), QByteArray("[QV Prefs]\r\ntoCol=\r\nmyCol=0\r\nCollapse=False\r\n"
                                            "Clear=True\r\nAutosave=False\r\n"));
}

// ---- layout -------------------------------------------------------------------------

void tst_ComposerWindow::layout_data()
{
    // Sizes are outer sizes in pixels, frame included.
    QTest::addColumn<QSize>("request"); // outer size in pixels
    QTest::addColumn<QSize>("expected");

    QTest::newRow("larger") << QSize(600, 500) << QSize(600, 500);
    // An odd height must still come out exactly as asked, with the two panes equal in height.
    QTest::newRow("odd height splits with rounding") << QSize(420, 411) << QSize(420, 411);
    // Minimums are in twips: 5430 / 15 = 362 pixels wide and 2295 / 15 = 153 pixels high; smaller
    // requests snap up to them while the other dimension is kept.
    QTest::newRow("narrower than minimum snaps to 5430 twips") << QSize(200, 450) << QSize(362, 450);
    QTest::newRow("lower than minimum snaps to 2295 twips") << QSize(500, 60) << QSize(500, 153);
    QTest::newRow("exactly the minimum") << QSize(362, 153) << QSize(362, 153);
}

void tst_ComposerWindow::layout()
{
    QFETCH(QSize, request);
    QFETCH(QSize, expected);

    ComposerWindow *w = start();
    QWidget *editor = w->editor();
    QWidget *output = w->output();
    QWidget *bold = control<QWidget>("chkBold");
    const int rightMargin = w->rightMargin();
    const int bottomMargin = w->bottomMargin();
    const int gap = w->buttonGap();
    // The button row's band is two gaps plus 375 twips: 2 * 30 + 375 = 435 twips, 29 pixels.
    QCOMPARE(w->buttonBand(), 2 * gap + 375);
    QCOMPARE(gap, 30);

    resizeOuter(request.width(), request.height());
    // QTRY_ waits, since the window system may apply the size only after further events.
    QTRY_COMPARE(w->frameGeometry().size(), expected);

    const int scaleWidth = twips(w->width());
    const int scaleHeight = twips(w->height());
    // Equal panes; the row sits buttonGap below the editor and the output pane
    // buttonGap below the row; everything within a pixel of the twips rules.
    QCOMPARE(editor->height(), output->height());
    QCOMPARE(editor->y(), 16);
    // One pixel (15 twips) of rounding is allowed: the output pane ends bottomMargin twips above
    // the window's bottom.
    QVERIFY(qAbs(twips(output->y() + output->height()) - (scaleHeight - bottomMargin)) <= 15);
    QVERIFY(qAbs(twips(bold->y()) - (twips(editor->y() + editor->height()) + gap)) <= 15);
    QVERIFY(qAbs(twips(output->y()) - (twips(bold->y() + bold->height()) + gap)) <= 15);
    for (const char *name : {"chkTo", "chkItalic", "chkBullet", "cmdReset", "cmdSave", "cmdOpen", "cmdConvert"})
        QCOMPARE(control<QWidget>(name)->y(), bold->y());
    // The editor spans the window width less rightMargin, exactly in twips: at 600 pixels that is
    // 9000 twips minus the margin.
    QCOMPARE(twips(editor->width()), scaleWidth - rightMargin);
    QCOMPARE(output->width(), editor->width());
    // geometry().right() is the last pixel column, so a control flush with the right edge has
    // right() equal to width - 1.
    QCOMPARE(control<QWidget>("lblAbout")->geometry().right(), w->width() - 1);
    QCOMPARE(control<QWidget>("cmdConvert")->geometry().right(), w->width() - 1);
    // Left positions stay.
    QCOMPARE(control<QWidget>("chkBullet")->x(), 96);
    QCOMPARE(control<QWidget>("cmdPrefs")->pos(), QPoint(168, 0));
}

void tst_ComposerWindow::resizeBeforeMeasuringChangesNoHeight()
{
    // Without the load sequence the layout values are all 0.
    m_window = std::make_unique<ComposerWindow>(&m_prompter);
    ComposerWindow *w = m_window.get();
    w->show();
    // Resizing before load has measured anything: buttonBand is 0, the widths follow the window,
    // and the pane heights and row position below are the fixed values this test pins.
    w->resize(500, 300);
    QTRY_COMPARE(w->size(), QSize(500, 300));
    QCOMPARE(w->buttonBand(), 0);
    QCOMPARE(w->editor()->width(), 500);
    QCOMPARE(w->output()->width(), 500);
    QCOMPARE(w->editor()->height(), 170);
    QCOMPARE(w->output()->geometry(), QRect(0, 216, 500, 170));
    QCOMPARE(control<QWidget>("chkBold")->y(), 188);
    // lblAbout and cmdConvert stay tied to the right edge, 49 and 97 pixels in from 500.
    QCOMPARE(control<QWidget>("lblAbout")->x(), 500 - 49);
    QCOMPARE(control<QWidget>("cmdConvert")->x(), 500 - 97);
}

void tst_ComposerWindow::collapseAndExpand()
{
    ComposerWindow *w = start();
    QAbstractButton *collapse = control("chkCollapse");
    // Collapsing leaves a 36-pixel frame and hands focus to the editor.
    QTest::mouseClick(collapse, Qt::LeftButton);
    QVERIFY(collapse->isChecked());
    QTRY_COMPARE(w->frameGeometry().height(), 36);
    QCOMPARE(w->focusWidget(), w->editor());

    // Dragging taller snaps back; wider is allowed.
    resizeOuter(500, 300);
    QTRY_COMPARE(w->frameGeometry().size(), QSize(500, 36));

    // Expanding gives a 424-pixel frame with equal panes and the bottom margin holding again.
    QTest::mouseClick(collapse, Qt::LeftButton);
    QVERIFY(!collapse->isChecked());
    QTRY_COMPARE(w->frameGeometry().height(), 424);
    QCOMPARE(w->editor()->height(), w->output()->height());
    QVERIFY(qAbs(twips(w->output()->y() + w->output()->height()) - (twips(w->height()) - w->bottomMargin())) <= 15);
}

// ---- toggles and keys ---------------------------------------------------------------

void tst_ComposerWindow::ctrlShortcuts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("toggled"); // the toggle that went down, or empty

    QTest::newRow("Ctrl+B") << int(Qt::Key_B) << int(Qt::ControlModifier) << "chkBold";
    QTest::newRow("Ctrl+I") << int(Qt::Key_I) << int(Qt::ControlModifier) << "chkItalic";
    QTest::newRow("Ctrl+U") << int(Qt::Key_U) << int(Qt::ControlModifier) << "chkBullet";
    QTest::newRow("Ctrl+T") << int(Qt::Key_T) << int(Qt::ControlModifier) << "chkTo";
    // Only Ctrl alone with B, I, U or T toggles; an extra Shift, Alt instead, no modifier or
    // another letter leaves all four toggles up.
    QTest::newRow("Ctrl+Shift+B") << int(Qt::Key_B) << int(Qt::ControlModifier | Qt::ShiftModifier) << "";
    QTest::newRow("Alt+B") << int(Qt::Key_B) << int(Qt::AltModifier) << "";
    QTest::newRow("bare B") << int(Qt::Key_B) << int(Qt::NoModifier) << "";
    QTest::newRow("Ctrl+Q does nothing") << int(Qt::Key_Q) << int(Qt::ControlModifier) << "";
}

void tst_ComposerWindow::ctrlShortcuts()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, toggled);

    ComposerWindow *w = start();
    RichTextBox *editor = w->editor();
    QTest::keyClick(editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    for (const char *name : {"chkBold", "chkItalic", "chkBullet", "chkTo"})
        QCOMPARE(control(name)->isChecked(), toggled == QLatin1String(name));

    // Title sets bold as well as the title colour, so chkTo and chkBold both expect bold.
    if (toggled == QLatin1String("chkBold") || toggled == QLatin1String("chkTo")) {
        QCOMPARE(editor->selBold(), std::optional<bool>(true));
    } else if (toggled == QLatin1String("chkItalic")) {
        QCOMPARE(editor->selItalic(), std::optional<bool>(true));
    } else if (toggled == QLatin1String("chkBullet")) {
        QCOMPARE(editor->selBullet(), std::optional<bool>(true));
    }
    if (toggled == QLatin1String("chkTo"))
        QCOMPARE(editor->selColor(), std::optional<quint32>(DefaultTitle));

    // A second press puts toggle and editor back.
    if (!toggled.isEmpty()) {
        QTest::keyClick(editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(!control(qPrintable(toggled))->isChecked());
        // Releasing a toggle returns all four editor states to their values after Clear: not bold,
        // not italic, no bullet, text colour 0.
        QCOMPARE(editor->selBold(), std::optional<bool>(false));
        QCOMPARE(editor->selItalic(), std::optional<bool>(false));
        QCOMPARE(editor->selBullet(), std::optional<bool>(false));
        QCOMPARE(editor->selColor(), std::optional<quint32>(0));
    }
}

void tst_ComposerWindow::titleAndBoldInterplay()
{
    // toCol 255 and myCol 32768 differ from each other and from 0, so every colour change is
    // visible.
    ComposerWindow *w = start(QByteArray("toCol=255\r\nmyCol=32768\r\n"));
    RichTextBox *editor = w->editor();
    QAbstractButton *title = control("chkTo");

    QTest::mouseClick(title, Qt::LeftButton);
    QVERIFY(title->isChecked());
    QTest::keyClicks(editor, QStringLiteral("Name"));
    editor->select(0, 4);
    QCOMPARE(editor->selBold(), std::optional<bool>(true));
    QCOMPARE(editor->selColor(), std::optional<quint32>(255));
    // The caret goes to the end with no selection, so the next toggles act where typing continues.
    editor->select(4, 0);

    // Bold down, then Title up with the left button: bold goes off at once.
    QTest::mouseClick(control("chkBold"), Qt::LeftButton);
    QTest::mouseClick(title, Qt::LeftButton);
    QVERIFY(!title->isChecked());
    QCOMPARE(editor->selBold(), std::optional<bool>(false));
    // Raising Title removes bold at once although chkBold is down, and puts back the text colour.
    QCOMPARE(editor->selColor(), std::optional<quint32>(32768));
    // The next key press re-applies Bold.
    QTest::keyClicks(editor, QStringLiteral("x"));
    editor->select(4, 1);
    // The typed x at position 4 is bold again and in the text colour.
    QCOMPARE(editor->selBold(), std::optional<bool>(true));
    QCOMPARE(editor->selColor(), std::optional<quint32>(32768));

    // A right click opens the picker and leaves the toggle alone (see
    // notesAboutAndPicker); a right click never applies the Title.
    editor->select(5, 0);
    // Queued before the click so it runs inside the picker's modal loop and rejects it; without it
    // the right click would not return.
    QTimer::singleShot(0, this, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            static_cast<QDialog *>(modal)->reject();
    });
    QTest::mouseClick(title, Qt::RightButton);
    QVERIFY(!title->isChecked());
    QCOMPARE(editor->selColor(), std::optional<quint32>(32768));
}

void tst_ComposerWindow::reapplyBeforeEveryKey()
{
    ComposerWindow *w = start();
    RichTextBox *editor = w->editor();
    QTest::keyClicks(editor, QStringLiteral("ab cd"));

    // A typed key over a selection that mixes italic and upright: what it
    // types is in the toggles' bold.
    editor->select(0, 1);
    // Makes the first of the two selected characters italic so the selection mixes styles.
    editor->setSelItalic(true);
    editor->select(0, 2);
    QTest::mouseClick(control("chkBold"), Qt::LeftButton);
    editor->select(0, 2);
    // Typing over the mixed selection replaces "ab" with x, formatted by the toggles, which give
    // it bold.
    QTest::keyClicks(editor, QStringLiteral("x"));
    QCOMPARE(editor->text(), QStringLiteral("x cd"));
    editor->select(0, 1);
    QCOMPARE(editor->selBold(), std::optional<bool>(true));

    // Typed text after the caret moved into other-coloured text takes that colour.
    editor->setText(QStringLiteral("ab cd"));
    // All the text takes colour 255 and the caret goes to the end before Title goes down.
    editor->select(0, 5);
    editor->setSelColor(255);
    editor->select(5, 0);
    QTest::mouseClick(control("chkTo"), Qt::LeftButton);
    // The caret moves back into the coloured text: the typed z takes that text's colour 255 while
    // still getting bold from the toggle.
    editor->select(4, 0);
    QTest::keyClicks(editor, QStringLiteral("z"));
    QCOMPARE(editor->text(), QStringLiteral("ab czd"));
    editor->select(4, 1);
    QCOMPARE(editor->selColor(), std::optional<quint32>(255));
    QCOMPARE(editor->selBold(), std::optional<bool>(true));
}

void tst_ComposerWindow::typingAcrossLineBreaks_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("steps"); // split at |: title, ctrl+U, enter, home, backspace, else typed
    QTest::addColumn<QString>("markup");
    QTest::addColumn<quint32>("lastColour");

    const QByteArray defaults = DefaultFile;
    // Title stays down across two Enters, so bold and colour run unbroken through both breaks and
    // the empty line, and the last character has the title colour.
    QTest::newRow("Title: a name, Enter twice, text")
        << defaults << QStringLiteral("title|Name|enter|enter|text")
        << QStringLiteral("<B><FONT color=\"#0033FF\">Name<br>\r\n<br>\r\ntext</B></FONT>") << DefaultTitle;
    QTest::newRow("Title: Enter first in an empty post")
        << defaults << QStringLiteral("title|enter|Name")
        << QStringLiteral("<B><FONT color=\"#0033FF\"><br>\r\nName</B></FONT>") << DefaultTitle;
    // A text colour equal to the title colour comes out as a FONT tag with no bold; this row and
    // the next check that an empty line keeps the colour.
    QTest::newRow("text colour equal to the title colour survives an empty line")
        << QByteArray("toCol=16724736\r\nmyCol=16724736\r\n") << QStringLiteral("a|enter|enter|b")
        << QStringLiteral("<FONT color=\"#0033FF\">a<br>\r\n<br>\r\nb</FONT>") << DefaultTitle;
    // A text colour of 255 brings no FONT tag into the markup, yet the last character still has
    // colour 255.
    QTest::newRow("any text colour survives an empty line")
        << QByteArray("myCol=255\r\n") << QStringLiteral("a|enter|enter|b")
        << QStringLiteral("a<br>\r\n<br>\r\nb") << quint32(255);
    // Enter on an empty item stays in the list and makes another empty item.
    QTest::newRow("Bullet: Enter on an empty item makes an empty item")
        << defaults << QStringLiteral("ctrl+U|A|enter|enter|B")
        << QStringLiteral("<UL>\r\n<LI>A</LI>\r\n<LI></LI>\r\n<LI>B</LI>\r\n</UL>\r\n") << quint32(0);
    QTest::newRow("Bullet and Title: Enter on an empty item keeps both")
        << defaults << QStringLiteral("title|ctrl+U|A|enter|enter|B")
        << QStringLiteral("<B><FONT color=\"#0033FF\"><UL>\r\n<LI>A</LI>\r\n<LI></LI>\r\n<LI>B</B></FONT></LI>\r\n"
                          "</UL>\r\n")
        << DefaultTitle;
    // Home then Backspace at the start of the second item merges it into the first, leaving one
    // item AB.
    QTest::newRow("Bullet: Backspace at the start of an item joins the lines")
        << defaults << QStringLiteral("ctrl+U|A|enter|B|home|backspace")
        << QStringLiteral("<UL>\r\n<LI>AB</LI>\r\n</UL>\r\n") << quint32(0);
}

// What the user types comes out as the toggles say, empty lines and items included.
void tst_ComposerWindow::typingAcrossLineBreaks()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, steps);

    ComposerWindow *w = start(settings);
    RichTextBox *editor = w->editor();
    // Steps are separated by |; a step that is not one of the command words is typed as text.
    const QStringList split = steps.split(QLatin1Char('|'));
    for (const QString &step : split) {
        if (step == QLatin1String("title"))
            QTest::mouseClick(control("chkTo"), Qt::LeftButton);
        else if (step == QLatin1String("ctrl+U"))
            QTest::keyClick(editor, Qt::Key_U, Qt::ControlModifier);
        else if (step == QLatin1String("enter"))
            QTest::keyClick(editor, Qt::Key_Return);
        else if (step == QLatin1String("home"))
            QTest::keyClick(editor, Qt::Key_Home);
        else if (step == QLatin1String("backspace"))
            QTest::keyClick(editor, Qt::Key_Backspace);
        else
            QTest::keyClicks(editor, step);
    }
    const int end = editor->textLength();
    // Reads the colour of the last character; an unset colour becomes quint32(-1), which no row
    // expects.
    editor->select(end - 1, 1);
    QTEST(editor->selColor().value_or(quint32(-1)), "lastColour");
    QTest::mouseClick(control("cmdConvert"), Qt::LeftButton);
    QTEST(w->output()->text(), "markup");
}

void tst_ComposerWindow::clearKeepsTogglesAndResetsFont()
{
    // Text colour 128, so the colour Clear gives is distinguishable from 0.
    ComposerWindow *w = start(QByteArray("myCol=128\r\n"));
    RichTextBox *editor = w->editor();
    QTest::keyClicks(editor, QStringLiteral("old text"));
    QTest::mouseClick(control("chkBold"), Qt::LeftButton);

    // cmdReset clears the post but leaves chkBold down; the empty editor shows bold off until a
    // key re-applies the toggles.
    QTest::mouseClick(control("cmdReset"), Qt::LeftButton);
    QCOMPARE(editor->text(), QString());
    QVERIFY(control("chkBold")->isChecked());
    QCOMPARE(editor->baseFont().family(), QStringLiteral("Times New Roman"));
    QCOMPARE(editor->baseFont().pointSizeF(), 10.0);
    QCOMPARE(editor->selColor(), std::optional<quint32>(128));
    QCOMPARE(editor->selBold(), std::optional<bool>(false));
    QTest::keyClicks(editor, QStringLiteral("n"));
    editor->select(0, 1);
    QCOMPARE(editor->selBold(), std::optional<bool>(true));
    QCOMPARE(editor->selColor(), std::optional<quint32>(128));
}

void tst_ComposerWindow::clearIsOneUndoStep_data()
{
    QTest::addColumn<QString>("undoBy"); // key: Ctrl+Z in the editor; menu: "Undo"; call: the editor's undo()
    QTest::addColumn<bool>("typeAfter"); // typing after Clear, undone first

    QTest::newRow("Ctrl+Z") << u"key"_s << false;
    QTest::newRow("menu") << u"menu"_s << false;
    QTest::newRow("editor's undo") << u"call"_s << false;
    QTest::newRow("Ctrl+Z after typing") << u"key"_s << true;
    QTest::newRow("menu after typing") << u"menu"_s << true;
}

void tst_ComposerWindow::clearIsOneUndoStep()
{
    QFETCH(QString, undoBy);
    QFETCH(bool, typeAfter);

    ComposerWindow *w = start();
    RichTextBox *editor = w->editor();
    // Markup of the current document with the default title colour: the check that a post came
    // back as it was.
    auto markup = [editor] { return MarkupConverter::convert(*editor->document(), DefaultTitle); };
    // The menu's Undo runs after its handler returns (see undoRunsAfterTheHandler), so events are
    // processed before anything is checked.
    auto undo = [&] {
        if (undoBy == "key"_L1) {
            QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        } else if (undoBy == "menu"_L1) {
            item("mnuUndo")->trigger();
            QCoreApplication::processEvents();
        } else {
            editor->undo();
        }
    };
    QTest::keyClicks(editor, u"plain "_s);
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    // \r is typed as Return, so bold ends after the line break and the bullet item follows on its
    // own line.
    QTest::keyClicks(editor, u"bold\r"_s);
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_U, Qt::ControlModifier);
    QTest::keyClicks(editor, u"item"_s);
    const QString post = markup();
    // The reference markup each undo of a Clear must bring back exactly, formatting and list
    // included.
    QCOMPARE(post, u"plain <B>bold<br>\r\n</B><UL>\r\n<LI>item</LI>\r\n</UL>\r\n"_s);

    // Two rounds: the second clears the post the first round's undo brought back, so undo still
    // works on a restored post.
    for (int round = 0; round < 2; ++round) {
        QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(editor->text(), QString());
        QCOMPARE(editor->baseFont().family(), u"Times New Roman"_s);
        // Clear keeps the last paragraph's bullet, as clearKeepsTheLastParagraphsKind checks for
        // each kind.
        QCOMPARE(editor->selBullet(), std::optional<bool>(true));
        // Typing after Clear is a step of its own: one undo removes it and the next brings back
        // the post.
        if (typeAfter) {
            QTest::keyClicks(editor, u"new"_s);
            undo();
            QCOMPARE(editor->text(), QString());
        }
        undo();
        QCOMPARE(markup(), post);
        // Redo clears again; the next round clears from the restored post.
        QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(editor->text(), QString());
        undo();
        QCOMPARE(markup(), post);
    }

    // Clears in turn come back in turn, each with the typing around it.
    QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClicks(editor, u"second"_s);
    // Two clears with typing between: undo gives "second", then the empty post between the clears,
    // then the original.
    QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier);
    undo();
    QCOMPARE(editor->text(), u"second"_s);
    undo();
    QCOMPARE(editor->text(), QString());
    undo();
    QCOMPARE(markup(), post);
    // Typing in the post brought back leaves nothing to redo.
    editor->select(0, 0);
    QTest::keyClicks(editor, u"x"_s);
    QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(editor->text().left(6), u"xplain"_s);
}

void tst_ComposerWindow::clearUndoRedoSequences_data()
{
    // Steps: "type:TEXT"; "clear" (Ctrl+N); "undo" (Ctrl+Z), "menu-undo", "call-undo"
    // (the editor's undo()); "redo" (Ctrl+Y), "redo-z" (Ctrl+Shift+Z), "call-redo";
    // "bold" (Select All, then Bold as one step); "link" (a link at the caret);
    // "convert" (Ctrl+K); "clear-option" (Convert & Copy clears); "open" (a text
    // file of "opened teh text"); "=MARKUP" (the post converts to it); "marks:N"
    // (N words marked misspelt); "title:file" or "title:none" (the file named or not);
    // "kept:N" (N posts kept out of view for Undo and Redo).
    QTest::addColumn<QStringList>("steps");

    QTest::newRow("clear, undo, clear again, marks shown")
        << QStringList{u"type:teh cat"_s, u"marks:1"_s, u"clear"_s, u"="_s, u"undo"_s, u"=teh cat"_s, u"marks:1"_s,
                       u"clear"_s, u"="_s, u"marks:0"_s, u"type:teh"_s, u"marks:1"_s, u"undo"_s, u"undo"_s,
                       u"=teh cat"_s, u"marks:1"_s};
    QTest::newRow("undo and redo by every way")
        << QStringList{u"type:one"_s, u"clear"_s, u"type:two"_s, u"menu-undo"_s, u"="_s, u"call-undo"_s,
                       u"=one"_s, u"redo-z"_s, u"="_s, u"call-redo"_s, u"=two"_s, u"redo"_s, u"=two"_s,
                       u"undo"_s, u"="_s, u"undo"_s, u"=one"_s, u"undo"_s, u"="_s, u"undo"_s, u"="_s,
                       u"redo"_s, u"=one"_s, u"redo"_s, u"="_s, u"redo"_s, u"=two"_s};
    // Typing that goes on where the post brought back ends joins its last
    // typing, as typing does in any editor.
    QTest::newRow("typing in a post brought back drops the redo")
        << QStringList{u"type:one"_s, u"clear"_s, u"type:two"_s, u"undo"_s, u"undo"_s, u"=one"_s,
                       u"kept:1"_s, u"type: more"_s, u"redo"_s, u"=one more"_s, u"kept:0"_s, u"undo"_s, u"="_s,
                       u"redo"_s, u"=one more"_s};
    QTest::newRow("a format change in a post brought back drops the redo")
        << QStringList{u"type:one"_s, u"clear"_s, u"undo"_s, u"bold"_s, u"redo"_s, u"=<B>one</B>"_s,
                       u"undo"_s, u"=one"_s, u"redo"_s, u"=<B>one</B>"_s};
    QTest::newRow("a step undone before a clear stays undone")
        << QStringList{u"type:one"_s, u"bold"_s, u"undo"_s, u"clear"_s, u"undo"_s, u"=one"_s, u"redo"_s, u"="_s,
                       u"undo"_s, u"redo-z"_s, u"="_s, u"undo"_s, u"=one"_s};
    QTest::newRow("format changes around a clear")
        << QStringList{u"type:one two"_s, u"bold"_s, u"clear"_s, u"type:new"_s, u"bold"_s, u"=<B>new</B>"_s,
                       u"undo"_s, u"=new"_s, u"undo"_s, u"undo"_s, u"=<B>one two</B>"_s, u"undo"_s, u"=one two"_s,
                       u"redo"_s, u"redo"_s, u"="_s, u"redo"_s, u"redo"_s, u"=<B>new</B>"_s};
    QTest::newRow("links, marks and paint")
        << QStringList{u"type:teh "_s, u"link"_s, u"marks:1"_s, u"clear"_s, u"link"_s, u"clear"_s, u"undo"_s,
                       u"undo"_s, u"="_s, u"undo"_s, u"=teh <A HREF=\"https://example.com/\">https://example.com/</A>"_s,
                       u"marks:1"_s, u"clear"_s, u"undo"_s, u"type: teh"_s, u"marks:2"_s};
    QTest::newRow("convert and its clear")
        << QStringList{u"clear-option"_s, u"type:teh one"_s, u"convert"_s, u"="_s, u"marks:0"_s, u"type:two"_s,
                       u"convert"_s, u"="_s, u"undo"_s, u"=two"_s, u"undo"_s, u"undo"_s, u"=teh one"_s,
                       u"marks:1"_s, u"redo"_s, u"redo"_s, u"=two"_s};
    QTest::newRow("open after clear, clear after open")
        << QStringList{u"type:one"_s, u"clear"_s, u"open"_s, u"=opened teh text"_s, u"title:file"_s,
                       u"marks:1"_s, u"clear"_s, u"title:none"_s, u"undo"_s, u"=opened teh text"_s,
                       u"title:none"_s, u"undo"_s, u"="_s, u"undo"_s, u"=one"_s, u"redo"_s, u"redo"_s,
                       u"=opened teh text"_s, u"title:file"_s};
    QTest::newRow("clears in turn")
        << QStringList{u"type:a"_s, u"clear"_s, u"type:b"_s, u"clear"_s, u"type:c"_s, u"clear"_s, u"clear"_s,
                       u"kept:3"_s, u"undo"_s, u"=c"_s, u"undo"_s, u"="_s, u"undo"_s, u"=b"_s, u"undo"_s,
                       u"undo"_s, u"=a"_s, u"kept:3"_s, u"redo"_s, u"redo"_s, u"redo"_s, u"redo"_s, u"=c"_s,
                       u"type:!"_s, u"=c!"_s, u"redo"_s, u"=c!"_s, u"kept:2"_s};
}

// Clear, undo and redo in any order with spelling marks and links shown: the
// post, its marks and its file follow, and painting in between is safe.
void tst_ComposerWindow::clearUndoRedoSequences()
{
    QFETCH(QStringList, steps);
    SpellChecker *spelling = SpellChecker::shared();
    // Spelling marks need an en_US dictionary; without one the test is skipped rather than failed.
    if (!spelling->setLanguage(u"en_US"_s))
        QSKIP("no en_US dictionary");
    spelling->setEnabled(true);
    const QString opened = m_dir->filePath(u"opened.txt"_s);
    writeAll(opened, "opened teh text");
    // Answers the one file dialog of the "open" step: this file, first filter.
    m_prompter.files.enqueue({opened, 1});

    ComposerWindow *w = start();
    RichTextBox *editor = w->editor();
    // The highlighter attached to the editor; its marks are the words it shows as misspelt.
    const SpellHighlighter *highlighter = SpellHighlighter::of(editor);
    QVERIFY(highlighter);
    auto marked = [highlighter] { return int(highlighter->marks().size()); };
    for (const QString &step : steps) {
        // The text after the first colon, as "teh cat" from "type:teh cat"; steps without such a
        // prefix do not use it.
        const QString arg = step.section(u':', 1);
        if (step.startsWith(u"type:"_s)) {
            QTest::keyClicks(editor, arg);
        } else if (step == u"clear"_s) {
            QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier);
        } else if (step == u"undo"_s) {
            QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        } else if (step == u"menu-undo"_s) {
            item("mnuUndo")->trigger();
        } else if (step == u"call-undo"_s) {
            editor->undo();
        } else if (step == u"redo"_s) {
            QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
        } else if (step == u"redo-z"_s) {
            QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        } else if (step == u"call-redo"_s) {
            editor->redo();
        } else if (step == u"bold"_s) {
            // Bold over the whole text as one change, then the caret back to the end so typing
            // continues after it.
            editor->select(0, editor->textLength());
            editor->setSelBold(true);
            editor->select(editor->textLength(), 0);
        } else if (step == u"link"_s) {
            // With no selection the link goes in at the caret, its address shown as its own text,
            // as the markup in the "links" row expects.
            QVERIFY(editor->setSelLink(u"https://example.com/"_s));
        } else if (step == u"convert"_s) {
            QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier);
        } else if (step == u"clear-option"_s) {
            item("mnuClear2")->setChecked(true);
        } else if (step == u"open"_s) {
            QTest::keyClick(editor, Qt::Key_O, Qt::ControlModifier);
        } else if (step.startsWith(u'=')) {
            QCOMPARE(MarkupConverter::convert(*editor->document(), DefaultTitle), step.mid(1));
        } else if (step.startsWith(u"marks:"_s)) {
            // QTRY_ waits, since the marks update only after events run.
            QTRY_COMPARE(marked(), arg.toInt());
        } else if (step.startsWith(u"kept:"_s)) {
            // Posts set aside by Clear are QTextDocuments owned directly by the editor; the
            // current document is subtracted when it is one of them, leaving only the kept posts.
            const QList<QTextDocument *> documents = editor->findChildren<QTextDocument *>(Qt::FindDirectChildrenOnly);
            QCOMPARE(documents.size() - documents.count(editor->document()), arg.toInt());
        } else if (step.startsWith(u"title:"_s)) {
            QCOMPARE(w->windowTitle().contains(u"opened.txt"_s), arg == u"file"_s);
        } else {
            QFAIL(qPrintable(u"unknown step "_s + step));
        }
        // Lets deferred work such as the menu's Undo and the highlighting run before the checks.
        QCoreApplication::processEvents();
        // The marks shown are always the shown post's misspelled words, and painting them is safe.
        const QString shown = editor->document()->toPlainText();
        for (const SpellChecker::Word &mark : highlighter->marks()) {
            QVERIFY(mark.start + mark.length <= shown.size());
            QVERIFY(!spelling->isCorrect(shown.mid(mark.start, mark.length)));
        }
        // Paints at once after each step, so the marks are drawn over the post now shown.
        editor->viewport()->repaint();
    }
}

void tst_ComposerWindow::clearKeepsTheLastParagraphsKind_data()
{
    // What removing the whole text leaves: the last paragraph's kind, for what is typed next.
    QTest::addColumn<QString>("kind");
    // An empty kind means a plain paragraph; typed is the markup expected after typing x into the
    // cleared editor.
    QTest::addColumn<QString>("typed");
    // (A key re-applies the Bullet toggle, which is up.)
    QTest::newRow("plain") << QString() << u"x"_s;
    QTest::newRow("bullet") << u"bullet"_s << u"x"_s;
    QTest::newRow("numbered") << u"numbered"_s << u"<OL>\r\n<LI>x</LI>\r\n</OL>\r\n"_s;
    QTest::newRow("quote") << u"quote"_s << u"<BLOCKQUOTE>x</BLOCKQUOTE>"_s;
    QTest::newRow("code block") << u"code"_s << u"<PRE>x</PRE>"_s;
}

void tst_ComposerWindow::clearKeepsTheLastParagraphsKind()
{
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    ComposerWindow *w = start();
    RichTextBox *editor = w->editor();
    // \r is typed as Return, so the kind set next applies to the paragraph "last" where the caret
    // is.
    QTest::keyClicks(editor, u"first\rlast"_s);
    if (kind == u"bullet"_s)
        editor->setSelBullet(true);
    else if (kind == u"numbered"_s)
        editor->setSelNumbered(true);
    else if (kind == u"quote"_s)
        editor->setSelQuote(true);
    else if (kind == u"code"_s)
        editor->setSelCodeBlock(true);
    // Ctrl+N removes all text but keeps the last paragraph's kind, and the base font, for what is
    // typed next.
    QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(editor->text(), QString());
    QCOMPARE(editor->selBullet(), std::optional<bool>(kind == u"bullet"_s));
    QCOMPARE(editor->selNumbered(), std::optional<bool>(kind == u"numbered"_s));
    QCOMPARE(editor->selQuote(), std::optional<bool>(kind == u"quote"_s));
    QCOMPARE(editor->selCodeBlock(), std::optional<bool>(kind == u"code"_s));
    QCOMPARE(editor->baseFont().family(), u"Times New Roman"_s);
    QTest::keyClicks(editor, u"x"_s);
    QCOMPARE(MarkupConverter::convert(*editor->document(), DefaultTitle), typed);
}

void tst_ComposerWindow::commandKeysRunTheirCommands()
{
    ComposerWindow *w = start();
    RichTextBox *editor = w->editor();
    QTest::keyClicks(editor, QStringLiteral("one"));

    // Ctrl+A selects all three characters.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(editor->selStart(), 0);
    QCOMPARE(editor->selLength(), 3);

    editor->select(3, 0);
    // Ctrl+K converts and copies: output pane and clipboard get the markup and the editor keeps
    // its text.
    QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(w->output()->text(), QStringLiteral("one"));
    QCOMPARE(editor->text(), QStringLiteral("one"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("one"));

    QApplication::clipboard()->setText(QStringLiteral("other"));
    // Ctrl+M copies the output pane, putting "one" back over "other".
    QTest::keyClick(editor, Qt::Key_M, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("one"));

    // Open and Save with no queued answer: both dialogs are still recorded, Open listing Rich Text
    // first and Save, for this plain post, Text first.
    QTest::keyClick(editor, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(m_prompter.texts(QStringLiteral("file")),
             QStringList({QStringLiteral("Rich Text|*.rtf|Text|*.txt"), QStringLiteral("Text|*.txt|Rich Text|*.rtf")}));

    QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(editor->text(), QString());
}

// ---- files --------------------------------------------------------------------------

void tst_ComposerWindow::openAndSave_data()
{
    QTest::addColumn<bool>("formatted");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("rtf");

    // A plain post is offered Text first, as always; one with formatting
    // Rich Text first, which keeps it.
    QTest::newRow("plain post: Text filter writes plain text") << false << 1 << "post.txt" << false;
    QTest::newRow("plain post: Rich Text filter writes RTF") << false << 2 << "post.rtf" << true;
    QTest::newRow("formatted post: Rich Text filter writes RTF") << true << 1 << "post.rtf" << true;
    QTest::newRow("formatted post: Text filter writes plain text") << true << 2 << "post.txt" << false;
    // A name without an extension stays as chosen; the filter alone decides that RTF is written.
    QTest::newRow("no extension is added") << true << 1 << "post" << true;
}

void tst_ComposerWindow::openAndSave()
{
    QFETCH(bool, formatted);
    QFETCH(int, filter);
    QFETCH(QString, name);
    QFETCH(bool, rtf);

    ComposerWindow *w = start();
    RichTextBox *editor = w->editor();
    QTest::keyClicks(editor, QStringLiteral("plain "));
    if (formatted)
        QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("bold"));

    const QString path = m_dir->filePath(name);
    // An existing file is replaced without a question, so no message is recorded.
    writeAll(path, QByteArray("replaced without a question"));
    m_prompter.files.enqueue({path, filter});
    QTest::mouseClick(control("cmdSave"), Qt::LeftButton);
    QCOMPARE(m_prompter.shown.constLast().caption, QStringLiteral("Select file to save"));
    QCOMPARE(m_prompter.shown.constLast().text, formatted ? QStringLiteral("Rich Text|*.rtf|Text|*.txt")
                                                          : QStringLiteral("Text|*.txt|Rich Text|*.rtf"));
    QCOMPARE(m_prompter.count(QStringLiteral("error")), 0);
    // The filter chose the type: the file holds what the editor writes as
    // RTF (type 0) or as plain text (type 1).
    const QByteArray saved = readAll(path);
    const QString direct = m_dir->filePath(QStringLiteral("direct"));
    // Writing the same editor directly with saveFile gives the reference bytes for the chosen
    // type.
    QVERIFY(editor->saveFile(direct, rtf ? 0 : 1));
    QCOMPARE(saved, readAll(direct));
    if (!rtf)
        QCOMPARE(saved, QByteArray("plain bold"));

    // Open takes either kind without a type.
    QTest::mouseClick(control("cmdReset"), Qt::LeftButton);
    // Open lists Rich Text first, and the first filter reads a plain text file just as well.
    m_prompter.files.enqueue({path, 1});
    QTest::mouseClick(control("cmdOpen"), Qt::LeftButton);
    QCOMPARE(m_prompter.shown.constLast().caption, QStringLiteral("Select file to open"));
    QCOMPARE(m_prompter.shown.constLast().text, QStringLiteral("Rich Text|*.rtf|Text|*.txt"));
    QCOMPARE(editor->text(), QStringLiteral("plain bold"));
    QCOMPARE(w->focusWidget(), editor);
}

void tst_ComposerWindow::filterPositionSharedByBothDialogs()
{
    ComposerWindow *w = start();
    QTest::keyClicks(w->editor(), QStringLiteral("post"));
    QTest::mouseClick(control("cmdOpen"), Qt::LeftButton);
    // Open starts on the first filter.
    QCOMPARE(m_prompter.shown.constLast().filterIndex, 1);
    // Cancelled after moving to the second filter ("Text"): the dialog keeps
    // the position it opened with.
    m_prompter.files.enqueue({QString(), 2});
    QTest::mouseClick(control("cmdOpen"), Qt::LeftButton);
    QTest::mouseClick(control("cmdSave"), Qt::LeftButton);
    // Save also opens at 1, since the cancelled Open did not move the shared position.
    QCOMPARE(m_prompter.shown.constLast().filterIndex, 1);

    // Chosen and confirmed, the position carries over, though the lists are
    // in opposite orders: "Rich Text" on Save opens Open on "Text".
    const QString path = m_dir->filePath(QStringLiteral("post.rtf"));
    // For this plain post Save lists Text then Rich Text, so position 2 writes an RTF file.
    m_prompter.files.enqueue({path, 2});
    QTest::mouseClick(control("cmdSave"), Qt::LeftButton);
    QVERIFY(readAll(path).startsWith("{\\rtf1"));
    QTest::mouseClick(control("cmdOpen"), Qt::LeftButton);
    // The shared value is the position, 2, not the filter: Open therefore starts on the other
    // type.
    QCOMPARE(m_prompter.shown.constLast().filterIndex, 2);
    QCOMPARE(m_prompter.count(QStringLiteral("error")), 0);
}

void tst_ComposerWindow::openAndSaveFailuresKeepTheText_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("name");

    QTest::newRow("open a missing file") << false << "missing.rtf";
    QTest::newRow("open a folder") << false << "folder";
    QTest::newRow("save into a missing folder") << true << "nowhere/post.txt";
    QTest::newRow("save onto a folder") << true << "folder";
}

void tst_ComposerWindow::openAndSaveFailuresKeepTheText()
{
    QFETCH(bool, save);
    QFETCH(QString, name);

    ComposerWindow *w = start();
    // A non-empty folder for the rows named "folder".
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("folder/inside"))));
    QTest::keyClicks(w->editor(), QStringLiteral("keep me"));
    const QString path = m_dir->filePath(name);
    m_prompter.files.enqueue({path, 1});
    QTest::mouseClick(control(save ? "cmdSave" : "cmdOpen"), Qt::LeftButton);

    // Each failure gives exactly one error naming the full path with a detail, and the post stays
    // as typed.
    QCOMPARE(m_prompter.count(QStringLiteral("error")), 1);
    const ScriptedPrompter::Shown &error = m_prompter.shown.constLast();
    QVERIFY2(error.text.contains(path), qPrintable(error.text));
    QVERIFY(!error.detail.isEmpty());
    QCOMPARE(w->editor()->text(), QStringLiteral("keep me"));
    QVERIFY(w->isVisible());
}

// ---- set colour ---------------------------------------------------------------------

void tst_ComposerWindow::setColour_data()
{
    QTest::addColumn<quint32>("chosen");
    QTest::addColumn<int>("answer");
    QTest::addColumn<quint32>("expected");
    QTest::addColumn<bool>("asked");

    // The text colour starts at 128: choosing 0x00FF00 and confirming recolours, Cancel keeps 128,
    // and choosing 128 again skips the question.
    QTest::newRow("OK recolours everything") << quint32(0x00FF00) << int(Prompter::Ok) << quint32(0x00FF00) << true;
    QTest::newRow("Cancel changes nothing") << quint32(0x00FF00) << int(Prompter::Cancel) << quint32(128) << true;
    QTest::newRow("same colour asks nothing") << quint32(128) << int(Prompter::Ok) << quint32(128) << false;
}

void tst_ComposerWindow::setColour()
{
    QFETCH(quint32, chosen);
    QFETCH(int, answer);
    QFETCH(quint32, expected);
    QFETCH(bool, asked);

    ComposerWindow *w = start(QByteArray("toCol=16724736\r\nmyCol=128\r\n"));
    RichTextBox *editor = w->editor();
    // "Title" in the title colour, then a new line "text" in the text colour; the caret then goes
    // to 3 to check the command puts it back.
    QTest::mouseClick(control("chkTo"), Qt::LeftButton);
    QTest::keyClicks(editor, QStringLiteral("Title"));
    QTest::mouseClick(control("chkTo"), Qt::LeftButton);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("text"));
    editor->select(3, 0);

    m_prompter.colours.enqueue(chosen);
    m_prompter.answers.enqueue(answer);
    item("mnuSetCol")->trigger();

    QCOMPARE(m_prompter.count(QStringLiteral("message")), asked ? 1 : 0);
    if (asked) {
        const ScriptedPrompter::Shown &box = m_prompter.shown.constLast();
        QCOMPARE(box.text, QStringLiteral("This will reset all colours"));
        QCOMPARE(box.caption, QStringLiteral("Reset Colours?"));
        QCOMPARE(box.buttons, int(Prompter::OkCancel));
    }
    QCOMPARE(w->preferences().myCol, qint32(expected));
    QCOMPARE(editor->selStart(), 3);
    QCOMPARE(editor->selLength(), 0);
    editor->select(0, 5);
    // After OK all text, the title included, takes the new colour; when nothing changed the title
    // keeps the default title colour.
    QCOMPARE(editor->selColor(), std::optional<quint32>(expected == 128 ? DefaultTitle : expected));
    editor->select(7, 4);
    QCOMPARE(editor->selColor(), std::optional<quint32>(expected));

    // The dialog opens next time on the text colour, so cancelling it asks nothing.
    item("mnuSetCol")->trigger();
    QCOMPARE(m_prompter.shown.constLast().kind, QStringLiteral("colour"));
    // The next colour dialog starts on the current text colour, recorded as its decimal number.
    QCOMPARE(m_prompter.shown.constLast().text, QString::number(expected));
}

// ---- convert and clipboard ----------------------------------------------------------

void tst_ComposerWindow::convertAndCopy()
{
    ComposerWindow *w = start();
    RichTextBox *editor = w->editor();
    QTest::mouseClick(control("chkTo"), Qt::LeftButton);
    QTest::keyClicks(editor, QStringLiteral("Ann"));
    QTest::mouseClick(control("chkTo"), Qt::LeftButton);
    // Characters special in markup, < > and &, pass through unescaped into the output.
    QTest::keyClicks(editor, QStringLiteral(" said <hi> & "));
    QTest::keyClick(editor, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("bye"));
    QTest::keyClick(editor, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_U, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("one"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("two"));
    // Caret in the middle of the post; after conversion it must be at the end.
    editor->select(2, 0);

    // Stale clipboard text shows the conversion replaced it.
    QApplication::clipboard()->setText(QStringLiteral("stale"));
    QTest::mouseClick(control("cmdConvert"), Qt::LeftButton);

    // The title run opens B then FONT and closes in the same order; the Return before the list
    // becomes <br> and CR LF, and each item is an LI.
    const QString expected = QStringLiteral("<B><FONT color=\"#0033FF\">Ann</B></FONT> said <hi> & <I>bye</I><br>\r\n"
                                            "<UL>\r\n<LI>one</LI>\r\n<LI>two</LI>\r\n</UL>\r\n");
    QCOMPARE(w->output()->text(), expected);
    QCOMPARE(QApplication::clipboard()->text(), expected);
    QVERIFY(editor->isEnabled());
    QCOMPARE(editor->selStart(), editor->textLength());
    QCOMPARE(editor->selLength(), 0);
    QCOMPARE(w->focusWidget(), editor);
    // No option set: the window stays expanded and the post stays.
    QVERIFY(!control("chkCollapse")->isChecked());
    QVERIFY(!editor->text().isEmpty());

    // An empty editor gives empty markup on the clipboard.
    QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(w->output()->text(), QString());
    QCOMPARE(QApplication::clipboard()->text(), QString());
}

void tst_ComposerWindow::convertOptions()
{
    // Collapse and Clear options on, and title colour 255, which the markup shows as #FF0000.
    ComposerWindow *w = start(QByteArray("Collapse=True\r\nClear=True\r\ntoCol=255\r\n"));
    RichTextBox *editor = w->editor();
    QTest::keyClick(editor, Qt::Key_T, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("red"));
    QTest::mouseClick(control("cmdConvert"), Qt::LeftButton);

    const QString expected = QStringLiteral("<B><FONT color=\"#FF0000\">red</B></FONT>");
    QCOMPARE(QApplication::clipboard()->text(), expected);
    QCOMPARE(w->output()->text(), expected);
    // With Collapse on, converting collapses the window to 36 pixels; with Clear on, it empties
    // the editor.
    QVERIFY(control("chkCollapse")->isChecked());
    QTRY_COMPARE(w->frameGeometry().height(), 36);
    QCOMPARE(editor->text(), QString());
    // Clear leaves the toggles alone.
    QVERIFY(control("chkTo")->isChecked());
}

void tst_ComposerWindow::clipboardCommands()
{
    ComposerWindow *w = start();
    RichTextBox *editor = w->editor();
    QClipboard *clipboard = QApplication::clipboard();
    QTest::keyClicks(editor, QStringLiteral("cut copy"));

    // Positions 4 to 7 hold "copy", after "cut ".
    editor->select(4, 4);
    item("mnuCopy")->trigger();
    QCOMPARE(clipboard->text(), QStringLiteral("copy"));
    editor->select(0, 4);
    item("mnuCut")->trigger();
    QCOMPARE(clipboard->text(), QStringLiteral("cut "));
    QCOMPARE(editor->text(), QStringLiteral("copy"));
    // Pasting at the end appends "cut ".
    editor->select(4, 0);
    item("mnuPaste")->trigger();
    QCOMPARE(editor->text(), QStringLiteral("copycut "));

    // A picture alone on the clipboard: the selection goes, nothing comes in.
    auto *picture = new QMimeData;
    picture->setImageData(QImage(4, 4, QImage::Format_RGB32));
    clipboard->setMimeData(picture);
    editor->select(0, 4);
    item("mnuPaste")->trigger();
    // Pasting a picture over the selected "copy" removes the selection and inserts nothing,
    // leaving "cut ".
    QCOMPARE(editor->text(), QStringLiteral("cut "));

    // The output pane: Copy takes all of it whatever is selected; Clear empties it.
    w->output()->setText(QStringLiteral("<B>x</B>"));
    w->output()->select(1, 1);
    item("mnuCopy2")->trigger();
    QCOMPARE(clipboard->text(), QStringLiteral("<B>x</B>"));
    item("mnuClear3")->trigger();
    QCOMPARE(w->output()->text(), QString());
}

void tst_ComposerWindow::undoRunsAfterTheHandler()
{
    ComposerWindow *w = start();
    RichTextBox *editor = w->editor();
    QTest::keyClicks(editor, QStringLiteral("typed"));
    // The menu's Undo is deferred: right after the trigger the text is still there, and it empties
    // once events run.
    item("mnuUndo")->trigger();
    QCOMPARE(editor->text(), QStringLiteral("typed"));
    QTRY_COMPARE(editor->text(), QString());
}

// ---- popups, side windows, closing --------------------------------------------------

void tst_ComposerWindow::popupTriggers()
{
    ComposerWindow *w = start();
    // Runs the trigger, then returns the object name of the popup that opened, closing it, or an
    // empty name when none opened.
    auto popupAfter = [](auto &&trigger) {
        trigger();
        QWidget *popup = QApplication::activePopupWidget();
        const QString name = popup ? popup->objectName() : QString();
        if (popup)
            popup->close();
        return name;
    };

    // A right press on Convert opens its options menu without converting.
    QCOMPARE(popupAfter([&] { QTest::mousePress(control("cmdConvert"), Qt::RightButton); }),
             QStringLiteral("mnuCplusC"));
    QCOMPARE(w->output()->text(), QStringLiteral("Converted text")); // nothing converted
    QCOMPARE(popupAfter([&] { QTest::mousePress(w->output()->viewport(), Qt::RightButton); }),
             QStringLiteral("mnuLower"));
    // The editor's menu opens on the right button's release, the output pane's on its press.
    QCOMPARE(popupAfter([&] { QTest::mouseRelease(w->editor()->viewport(), Qt::RightButton); }),
             QStringLiteral("mnuEditor"));
    QCOMPARE(popupAfter([&] { QTest::mouseClick(control("cmdPrefs"), Qt::LeftButton); }),
             QStringLiteral("mnuPrefs"));
    // After the Preferences menu, focus returns to the editor.
    QTRY_COMPARE(w->focusWidget(), w->editor());
    // Left presses open nothing.
    QCOMPARE(popupAfter([&] { QTest::mouseRelease(w->editor()->viewport(), Qt::LeftButton); }), QString());

    // The menus hold what they always held, in order, as shown (access keys
    // aside); the editor's has Paste markup, Redo, History and the forum
    // items besides, the
    // output pane's ends in two (Preview, then Format).
    auto texts = [](QMenu *menu) {
        QStringList result;
        for (QAction *a : menu->actions()) {
            QString shown = a->text();
            // Access-key ampersands are stripped for comparison, while a literal "&&" and an "& "
            // shown as is each stay as one &; \x01 holds their place meanwhile.
            shown.replace(QLatin1String("&&"), QLatin1String("\x01"));
            shown.replace(QLatin1String("& "), QLatin1String("\x01 ")); // shown as is in this menu
            shown.remove(QLatin1Char('&'));
            shown.replace(QLatin1Char('\x01'), QLatin1Char('&'));
            // Each item as "text|shortcut", joined with ";"; an item without a shortcut ends at
            // the bar.
            result << shown + QLatin1Char('|') + a->shortcut().toString();
        }
        return result.join(QLatin1Char(';'));
    };
    QCOMPARE(texts(control<QMenu>("mnuEditor")),
             QStringLiteral("Cut|Ctrl+X;Copy|Ctrl+C;Paste|Ctrl+V;Paste markup|Ctrl+Shift+V;Undo|Ctrl+Z;Redo|Ctrl+Y;Text|;"
                            "Format|;Link\u2026|Ctrl+H;Quote|Ctrl+Q;Code|Ctrl+E;Numbered list|Ctrl+J;"
                            "Clear|Ctrl+N;Convert & Copy|Ctrl+K;Select All|Ctrl+A;History\u2026|"));
    QCOMPARE(texts(control<QMenu>("mnuCplusC")), QStringLiteral("Collapse ?|;Clear ?|"));
    QCOMPARE(texts(control<QMenu>("mnuLower")), QStringLiteral("Copy|Ctrl+M;Clear|Ctrl+L;Preview|Ctrl+P;Format|;Length limit\u2026|"));
    QCOMPARE(texts(control<QMenu>("mnuPrefs")), QStringLiteral("Set colour|;Save prefs|;Autosave prefs|;Title colour\u2026|;Stay on top|;Spelling|"));
    QCOMPARE(texts(control<QMenu>("mnuText")), QStringLiteral("Open|Ctrl+O;Save|Ctrl+S;Save as\u2026|Ctrl+Shift+S"));
    // The mnuFormat menu's own item is present but disabled.
    QVERIFY(!control<QMenu>("mnuFormat")->menuAction()->isEnabled());
}

void tst_ComposerWindow::notesAboutAndPicker()
{
    ComposerWindow *w = start();
    // No notes window exists until the first click.
    QVERIFY(!w->notesWindow());
    QTest::mouseClick(control("cmdNotes"), Qt::LeftButton);
    NotesWindow *notes = w->notesWindow();
    QVERIFY(notes);
    QVERIFY(notes->isVisible());
    QVERIFY(notes->isWindow());
    // Opening the notes window also collapses the composer.
    QVERIFY(control("chkCollapse")->isChecked());
    QTRY_COMPARE(w->frameGeometry().height(), 36);
    // One notes window for the whole run.
    notes->close();
    QTest::mouseClick(control("cmdNotes"), Qt::LeftButton);
    // A second click after closing shows the same window object again.
    QCOMPARE(w->notesWindow(), notes);
    QVERIFY(notes->isVisible());

    QTest::mouseClick(control<QWidget>("lblAbout"), Qt::LeftButton);
    QCOMPARE(m_prompter.count(QStringLiteral("message")), 1);
    const ScriptedPrompter::Shown &about = m_prompter.shown.constLast();
    QCOMPARE(about.caption, QStringLiteral("About"));
    QCOMPARE(about.buttons, int(Prompter::OkOnly));
    // The About text holds "0.5" and no line break.
    QVERIFY(about.text.contains(QStringLiteral("0.5")));
    QVERIFY(!about.text.contains(QLatin1Char('\n')));

    // The picker: collapsed while open, owned and modal, expanded afterwards.
    int heightWhileOpen = 0;
    QString pickerName;
    // Runs inside the picker's modal loop: records its name, its parent and the frame height at
    // that moment, then rejects it.
    QTimer::singleShot(0, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        pickerName = modal->objectName();
        QCOMPARE(modal->parentWidget(), w);
        heightWhileOpen = w->frameGeometry().height();
        static_cast<QDialog *>(modal)->reject();
    });
    // Expanded before the right click, so both the collapse while the picker is open and the
    // return to 424 afterwards can be seen.
    control("chkCollapse")->setChecked(false);
    QTest::mouseClick(control("chkTo"), Qt::RightButton);
    QCOMPARE(pickerName, QStringLiteral("forCharacters"));
    QCOMPARE(heightWhileOpen, 36);
    QVERIFY(!control("chkCollapse")->isChecked());
    QTRY_COMPARE(w->frameGeometry().height(), 424);
    QCOMPARE(w->focusWidget(), w->editor());
}

void tst_ComposerWindow::closingSavesOnlyWithAutosave()
{
    // Without Autosave, toggling Clear and closing write nothing: the file keeps its one line.
    const QByteArray outside("toCol=1\r\n");
    ComposerWindow *w = start(outside);
    item("mnuClear2")->trigger();
    w->close();
    QCOMPARE(readAll(iniPath()), outside);

    m_window.reset();
    // With Autosave on, closing writes every value; toCol was never set and is saved bare.
    w = start(QByteArray("Autosave=True\r\n"));
    item("mnuCollapse")->trigger();
    w->close();
    QCOMPARE(readAll(iniPath()), QByteArray("[QV Prefs]\r\ntoCol=\r\nmyCol=0\r\nCollapse=True\r\n"
                                            "Clear=False\r\nAutosave=True\r\n"));
}

void tst_ComposerWindow::closingEndsTheRunWithSideWindowsOpen()
{
    ComposerWindow *w = start();
    QTest::mouseClick(control("cmdNotes"), Qt::LeftButton);
    QVERIFY(w->notesWindow()->isVisible());
    QTest::mousePress(control("cmdConvert"), Qt::RightButton);
    QVERIFY(QApplication::activePopupWidget());
    QApplication::activePopupWidget()->close();

    // Closes from inside the event loop with the notes window still open; exec returning 0 shows
    // that closing the composer ended the run.
    QTimer::singleShot(0, w, &QWidget::close);
    // Should the run go on, this ends it with a code the test rejects.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!w->isVisible());
}

QTEST_MAIN(tst_ComposerWindow)
#include "tst_composerwindow.moc"
