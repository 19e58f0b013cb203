#include "composerwindow.h"

#include "appfolder.h"
#include "appsettings.h"
#include "captionbutton.h"
#include "accessibleroles.h"
#include "characterpicker.h"
#include "composericons.h"
#include "historydialog.h"
#include "linkprompt.h"
#include "markupconverter.h"
#include "markupreader.h"
#include "menustyle.h"
#include "noteswindow.h"
#include "picturebutton.h"
#include "popupkeys.h"
#include "previewwindow.h"
#include "prompter.h"
#include "richtextbox.h"
#include "richtextfile.h"
#include "screenfit.h"
#include "spellchecker.h"
#include "spellhighlighter.h"
#include "spellingmenu.h"
#include "textfile.h"
#include "textformat.h"
#include "twips.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTimer>

#include <cmath>

namespace {

const QString OpenFilters = QStringLiteral("Rich Text|*.rtf|Text|*.txt");
const QString SaveFilters = QStringLiteral("Text|*.txt|Rich Text|*.rtf");
// For a post with formatting, which plain text would lose.
const QString RichSaveFilters = QStringLiteral("Rich Text|*.rtf|Text|*.txt");
const QString Caption = QStringLiteral("Quorvane text changer");

using Twips::fromPixels;
using Twips::toPixels;

int roundHalfEven(double twips)
{
    return int(std::nearbyint(twips));
}

// Control positions in twips.
int leftOf(const QWidget *w) { return fromPixels(w->x()); }
int topOf(const QWidget *w) { return fromPixels(w->y()); }
int widthOf(const QWidget *w) { return fromPixels(w->width()); }
int heightOf(const QWidget *w) { return fromPixels(w->height()); }

void place(QWidget *w, int leftTwips, int topTwips, int widthTwips, int heightTwips)
{
    w->setGeometry(toPixels(leftTwips), toPixels(topTwips), toPixels(qMax(0, widthTwips)),
                   toPixels(qMax(0, heightTwips)));
}
void setLeft(QWidget *w, int twips) { place(w, twips, topOf(w), widthOf(w), heightOf(w)); }
void setTop(QWidget *w, int twips) { place(w, leftOf(w), twips, widthOf(w), heightOf(w)); }
void setWidth(QWidget *w, int twips) { place(w, leftOf(w), topOf(w), twips, heightOf(w)); }
void setHeight(QWidget *w, int twips) { place(w, leftOf(w), topOf(w), widthOf(w), twips); }

} // namespace

ComposerWindow::ComposerWindow(Prompter *prompter, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint
                          | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_prompter(prompter)
{
    AccessibleRoles::install();
    setObjectName(QStringLiteral("frmQV"));
    setWindowTitle(Caption);
    setWindowIcon(ComposerIcons::window());
    setAttribute(Qt::WA_ShowWithoutActivating);

    setupControls();
    setupEditorMenu();
    setupConvertMenu();
    setupLowerMenu();
    setupPrefsMenu();
    setupFormatMenu();
    setupCounter();

    // The post is kept as a draft a short time after each change, formatting included.
    connect(m_rtbMain, &QTextEdit::textChanged, this, [this] { m_drafts.postChanged(m_rtbMain->document()); });
    connect(&m_drafts, &DraftKeeper::writeFailed, this,
            [this](const QString &what, const QString &reason) { m_prompter->reportError(what, reason); });
    connect(&m_history, &PostHistory::writeFailed, this,
            [this](const QString &what, const QString &reason) { m_prompter->reportError(what, reason); });
    // The title names the post's file and marks unsaved changes.
    connect(&m_file, &PostFile::changed, this, &ComposerWindow::updateTitle);
    connect(m_rtbMain, &RichTextBox::changed, this, &ComposerWindow::watchDocument);
    watchDocument();

    // The designed client area; the load sequence replaces it.
    resize(toPixels(7065), toPixels(5775));
}

ComposerWindow::~ComposerWindow()
{
    // The editor and its document go after this window's members.
    disconnect(m_watchingModified);
}

QString ComposerWindow::Reverse(qint64 colour)
{
    return MarkupConverter::reverse(colour);
}

QString ComposerWindow::settingsPath() const
{
    return AppFolder::filePath(Preferences::FileName);
}

// ---- controls and menus ----------------------------------------------------------

void ComposerWindow::setupControls()
{
    auto textButton = [this](const char *name, const QString &caption, bool toggle) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setCheckable(toggle);
        return b;
    };
    auto picture = [this](const char *name, QIcon (*draw)(const QPalette &), int size, const QString &tip,
                          bool toggle) {
        auto *b = new PictureButton(this);
        b->setObjectName(QLatin1String(name));
        b->setPicture(draw);
        b->setIconSize(QSize(size, size));
        b->setToolTip(tip);
        b->setCheckable(toggle);
        return b;
    };

    // The top strip is only 13 pixels high: a small font keeps its captions whole.
    QFont stripFont = font();
    stripFont.setPixelSize(10);

    m_chkCollapse = textButton("chkCollapse", QStringLiteral("Co&llapse"), true);
    m_cmdNotes = textButton("cmdNotes", QStringLiteral("&Notes"), false);
    m_cmdPrefs = textButton("cmdPrefs", QStringLiteral("&Preferences"), false);
    // It acts as a button (click, Enter, Space, F1): a screen reader says so.
    m_lblAbout = new ButtonLabel(QStringLiteral("About  "), this);
    m_lblAbout->setObjectName(QStringLiteral("lblAbout"));
    m_lblAbout->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_lblAbout->installEventFilter(this);
    for (QWidget *w : {static_cast<QWidget *>(m_chkCollapse), static_cast<QWidget *>(m_cmdNotes),
                       static_cast<QWidget *>(m_cmdPrefs), static_cast<QWidget *>(m_lblAbout)})
        w->setFont(stripFont);

    m_rtbMain = new RichTextBox(this);
    m_rtbMain->setObjectName(QStringLiteral("rtbMain"));
    // The colours are chosen for the forum page, so the editor keeps a white
    // ground and black text whatever the desktop theme.
    QPalette paper = m_rtbMain->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        paper.setColor(group, QPalette::Base, Qt::white);
        paper.setColor(group, QPalette::Text, Qt::black);
    }
    m_rtbMain->setPalette(paper);
    QFont designFont(QStringLiteral("Times New Roman"));
    designFont.setPointSizeF(8.25);
    m_rtbMain->setBaseFont(designFont);
    new SpellHighlighter(m_rtbMain, SpellChecker::shared());

    m_chkBold = picture("chkBold", ComposerIcons::bold, 16, QStringLiteral("Bold (Ctrl + b)"), true);
    m_chkTo = picture("chkTo", ComposerIcons::title, 16, QStringLiteral("Title (Ctrl + t)"), true);
    m_chkItalic = picture("chkItalic", ComposerIcons::italic, 16, QStringLiteral("Italic (Ctrl + i)"), true);
    m_chkBullet = picture("chkBullet", ComposerIcons::bullet, 21, QStringLiteral("Bullet (Ctrl + u)"), true);
    m_cmdReset = picture("cmdReset", ComposerIcons::clear, 16, QStringLiteral("Clear (Ctrl + n)"), false);
    m_cmdSave = picture("cmdSave", ComposerIcons::save, 16, QStringLiteral("Save (Ctrl + s)"), false);
    m_cmdOpen = picture("cmdOpen", ComposerIcons::open, 16, QStringLiteral("Open (Ctrl + o)"), false);
    m_cmdConvert = new CaptionButton(QStringLiteral("&Convert && Copy"), this);
    m_cmdConvert->setObjectName(QStringLiteral("cmdConvert"));
    m_cmdConvert->installEventFilter(this);

    m_rtbConvert = new RichTextBox(this);
    m_rtbConvert->setObjectName(QStringLiteral("rtbConvert"));
    QFont fixed(QStringLiteral("Lucida Console"));
    if (!QFontDatabase::families().contains(fixed.family()))
        fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(8.25);
    m_rtbConvert->setBaseFont(fixed);
    m_rtbConvert->setText(QStringLiteral("Converted text"));
    m_rtbConvert->select(0, m_rtbConvert->textLength());
    m_rtbConvert->setSelFontSize(8.5);
    m_rtbConvert->select(0, 0);

    // The markup Convert & Copy writes, named in the button row at all times.
    m_lblFormat = new QLabel(this);
    m_lblFormat->setObjectName(QStringLiteral("lblFormat"));
    m_lblFormat->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_lblFormat->setFont(stripFont);

    // Design positions: left, top, width, height.
    place(m_chkCollapse, 0, 0, 1095, 195);
    place(m_cmdNotes, 1200, 0, 1215, 195);
    place(m_cmdPrefs, 2520, 0, 1215, 195);
    place(m_lblAbout, 5400, 0, 735, 255);
    place(m_rtbMain, 0, 240, 6135, 2550);
    place(m_chkBold, 0, 2820, 375, 375);
    place(m_chkTo, 480, 2820, 375, 375);
    place(m_chkItalic, 960, 2820, 375, 375);
    place(m_chkBullet, 1440, 2820, 375, 375);
    place(m_cmdReset, 1920, 2820, 375, 375);
    place(m_cmdSave, 2400, 2820, 375, 375);
    place(m_cmdOpen, 2880, 2820, 375, 375);
    place(m_cmdConvert, 3480, 2820, 1455, 375);
    place(m_rtbConvert, 0, 3240, 6135, 2550);
    place(m_lblFormat, 3300, 2820, 120, 375);

    connect(m_chkCollapse, &QPushButton::clicked, this, &ComposerWindow::chkCollapseClick);
    connect(m_cmdNotes, &QPushButton::clicked, this, &ComposerWindow::cmdNotesClick);
    connect(m_cmdPrefs, &QPushButton::clicked, this, &ComposerWindow::cmdPrefsClick);
    connect(m_chkBold, &QToolButton::clicked, this, &ComposerWindow::chkBoldClick);
    connect(m_chkItalic, &QToolButton::clicked, this, &ComposerWindow::chkItalicClick);
    connect(m_chkBullet, &QToolButton::clicked, this, &ComposerWindow::chkBulletClick);
    connect(m_chkTo, &PictureButton::mouseUp, this, &ComposerWindow::chkToMouseUp);
    connect(m_cmdReset, &QToolButton::clicked, this, &ComposerWindow::cmdResetClick);
    connect(m_cmdSave, &QToolButton::clicked, this, &ComposerWindow::cmdSaveClick);
    connect(m_cmdOpen, &QToolButton::clicked, this, &ComposerWindow::cmdOpenClick);
    connect(m_cmdConvert, &QPushButton::clicked, this, &ComposerWindow::cmdConvertClick);
    // Keys that type nothing never format; the toggles show the format at the caret.
    connect(m_rtbMain, &RichTextBox::typingKey, this, &ComposerWindow::reapplyToggles);
    connect(m_rtbMain, &RichTextBox::caretMoved, this, &ComposerWindow::followCaret);
    connect(m_rtbMain, &RichTextBox::keyUp, this, &ComposerWindow::rtbMainKeyUp);
    connect(m_rtbMain, &RichTextBox::mouseUp, this, [this](int mouseButton, int, int x, int y) {
        if (mouseButton == RichTextBox::RightButton) {
            SpellingMenu::addSuggestions(m_mnuEditor, m_rtbMain, QPoint(x, y));
            showPopup(m_mnuEditor);
        }
    });
    connect(m_rtbConvert, &RichTextBox::mouseDown, this, [this](int mouseButton) {
        if (mouseButton == RichTextBox::RightButton)
            showPopup(m_mnuLower);
    });
    connect(m_rtbConvert, &RichTextBox::keyUp, this, &ComposerWindow::rtbConvertKeyUp);
    setupKeyboardReach();
    setupAccessibleNames();
}

void ComposerWindow::setupKeyboardReach()
{
    // The Menu key and Shift+F10 open what the right button opens.
    PopupKeys::install(m_rtbMain, [this](const QPoint &at) { m_mnuEditor->popup(at); });
    PopupKeys::install(m_rtbConvert, [this](const QPoint &at) { m_mnuLower->popup(at); });
    PopupKeys::install(m_cmdConvert, [this](const QPoint &at) { m_mnuCplusC->popup(at); });
    PopupKeys::install(m_cmdPrefs, [this](const QPoint &at) { m_mnuPrefs->popup(at); });
    PopupKeys::install(m_chkTo, [this](const QPoint &) { openCharacterPicker(); });
    // Access keys for the picture buttons, which have no caption to mark.
    const struct {
        QAbstractButton *button;
        Qt::Key key;
    } accessKeys[] = {{m_chkBold, Qt::Key_B},  {m_chkItalic, Qt::Key_I}, {m_chkBullet, Qt::Key_U},
                      {m_cmdReset, Qt::Key_E}, {m_cmdSave, Qt::Key_S},   {m_cmdOpen, Qt::Key_O}};
    for (const auto &access : accessKeys)
        access.button->setShortcut(QKeyCombination(Qt::AltModifier, access.key));
    // The Title toggle applies on a left click only: Alt+T does what Ctrl+T does.
    auto *title = new QShortcut(QKeyCombination(Qt::AltModifier, Qt::Key_T), this);
    title->setObjectName(m_chkTo->objectName()); // the toggle's access key
    connect(title, &QShortcut::activated, this, [this] {
        m_chkTo->setChecked(!m_chkTo->isChecked());
        applyTitle();
    });
    auto *about = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(about, &QShortcut::activated, this, &ComposerWindow::lblAboutClick);
    m_lblAbout->setFocusPolicy(Qt::TabFocus);
}

void ComposerWindow::setupAccessibleNames()
{
    const struct {
        QWidget *widget;
        const char *name;
    } names[] = {{m_chkCollapse, "Collapse"},     {m_cmdNotes, "Notes"},       {m_cmdPrefs, "Preferences"},
                 {m_lblAbout, "About"},           {m_rtbMain, "Post"},         {m_chkBold, "Bold"},
                 {m_chkTo, "Title"},              {m_chkItalic, "Italic"},     {m_chkBullet, "Bullet"},
                 {m_cmdReset, "Clear"},           {m_cmdSave, "Save"},         {m_cmdOpen, "Open"},
                 {m_cmdConvert, "Convert & Copy"}, {m_rtbConvert, "Converted text"}};
    for (const auto &entry : names) {
        entry.widget->setAccessibleName(QLatin1String(entry.name));
        entry.widget->setAccessibleDescription(entry.widget->toolTip());
    }
    m_chkTo->setAccessibleDescription(m_chkTo->toolTip()
                                      + QStringLiteral(". The Menu key opens the character picker."));
    m_cmdConvert->setAccessibleDescription(QStringLiteral("Ctrl + k. The Menu key opens its options."));
    m_cmdPrefs->setAccessibleDescription(QStringLiteral("Opens the preferences menu."));
    m_lblAbout->setAccessibleDescription(QStringLiteral("F1"));
}

QAction *ComposerWindow::addItem(QMenu *menu, const char *name, const QString &text,
                                 const QKeySequence &shortcut)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    // The label only: the editor pane's key handling runs these shortcuts.
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WidgetShortcut);
    return action;
}

QAction *ComposerWindow::addOption(QMenu *menu, const char *name, const QString &text, bool *flag)
{
    QAction *action = addItem(menu, name, text);
    action->setCheckable(true);
    // The check mark switches before triggered(); the flag follows it.
    connect(action, &QAction::triggered, this, [flag](bool checked) { *flag = checked; });
    return action;
}

void ComposerWindow::setupEditorMenu()
{
    m_mnuEditor = new QMenu(QStringLiteral("Editor"), this);
    m_mnuEditor->setObjectName(QStringLiteral("mnuEditor"));
    // "Convert & Copy" shows its ampersand.
    auto *style = new MenuStyle;
    style->setParent(m_mnuEditor);
    m_mnuEditor->setStyle(style);
    connect(addItem(m_mnuEditor, "mnuCut", QStringLiteral("Cu&t"), QKeySequence(QStringLiteral("Ctrl+X"))),
            &QAction::triggered, this, &ComposerWindow::mnuCutClick);
    connect(addItem(m_mnuEditor, "mnuCopy", QStringLiteral("&Copy"), QKeySequence(QStringLiteral("Ctrl+C"))),
            &QAction::triggered, this, &ComposerWindow::mnuCopyClick);
    connect(addItem(m_mnuEditor, "mnuPaste", QStringLiteral("&Paste"), QKeySequence(QStringLiteral("Ctrl+V"))),
            &QAction::triggered, this, &ComposerWindow::mnuPasteClick);
    connect(addItem(m_mnuEditor, "mnuPasteMarkup", QStringLiteral("Paste &markup"),
                    QKeySequence(QStringLiteral("Ctrl+Shift+V"))),
            &QAction::triggered, this, &ComposerWindow::mnuPasteMarkupClick);
    connect(addItem(m_mnuEditor, "mnuUndo", QStringLiteral("&Undo"), QKeySequence(QStringLiteral("Ctrl+Z"))),
            &QAction::triggered, this, &ComposerWindow::mnuUndoClick);
    QAction *redo = addItem(m_mnuEditor, "mnuRedo", QStringLiteral("&Redo"), QKeySequence(QStringLiteral("Ctrl+Y")));
    redo->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))});
    connect(redo, &QAction::triggered, this, &ComposerWindow::mnuRedoClick);

    QMenu *text = m_mnuEditor->addMenu(QStringLiteral("Te&xt"));
    text->setObjectName(QStringLiteral("mnuText"));
    text->menuAction()->setObjectName(QStringLiteral("mnuText"));
    connect(addItem(text, "mnuOpen", QStringLiteral("&Open"), QKeySequence(QStringLiteral("Ctrl+O"))),
            &QAction::triggered, this, &ComposerWindow::cmdOpenClick);
    connect(addItem(text, "mnuSave", QStringLiteral("&Save"), QKeySequence(QStringLiteral("Ctrl+S"))),
            &QAction::triggered, this, &ComposerWindow::cmdSaveClick);
    connect(addItem(text, "mnuSaveAs", QStringLiteral("Save &as\u2026"), QKeySequence(QStringLiteral("Ctrl+Shift+S"))),
            &QAction::triggered, this, &ComposerWindow::mnuSaveAsClick);

    QMenu *format = m_mnuEditor->addMenu(QStringLiteral("&Format"));
    format->setObjectName(QStringLiteral("mnuFormat"));
    format->menuAction()->setObjectName(QStringLiteral("mnuFormat"));
    addItem(format, "mnuBold", QStringLiteral("&Bold"));
    addItem(format, "mnuItalic", QStringLiteral("&Italic"));
    addItem(format, "mnuBullet", QStringLiteral("B&ullet"));
    format->setEnabled(false);
    format->menuAction()->setEnabled(false);

    // Forum essentials, on keys no other command and no Qt editing key uses.
    connect(addItem(m_mnuEditor, "mnuLink", QStringLiteral("Lin&k\u2026"), QKeySequence(QStringLiteral("Ctrl+H"))),
            &QAction::triggered, this, &ComposerWindow::mnuLinkClick);
    connect(addItem(m_mnuEditor, "mnuQuote", QStringLiteral("&Quote"), QKeySequence(QStringLiteral("Ctrl+Q"))),
            &QAction::triggered, this, &ComposerWindow::mnuQuoteClick);
    connect(addItem(m_mnuEditor, "mnuCode", QStringLiteral("Co&de"), QKeySequence(QStringLiteral("Ctrl+E"))),
            &QAction::triggered, this, &ComposerWindow::mnuCodeClick);
    connect(addItem(m_mnuEditor, "mnuNumbered", QStringLiteral("&Numbered list"),
                    QKeySequence(QStringLiteral("Ctrl+J"))),
            &QAction::triggered, this, &ComposerWindow::mnuNumberedClick);

    connect(addItem(m_mnuEditor, "mnuClear", QStringLiteral("C&lear"), QKeySequence(QStringLiteral("Ctrl+N"))),
            &QAction::triggered, this, &ComposerWindow::cmdResetClick);
    connect(addItem(m_mnuEditor, "mnuConvert", QStringLiteral("Con&vert & Copy"),
                    QKeySequence(QStringLiteral("Ctrl+K"))),
            &QAction::triggered, this, &ComposerWindow::cmdConvertClick);
    connect(addItem(m_mnuEditor, "mnuSelectAll", QStringLiteral("Select &All"),
                    QKeySequence(QStringLiteral("Ctrl+A"))),
            &QAction::triggered, this, &ComposerWindow::mnuSelectAllClick);
    connect(addItem(m_mnuEditor, "mnuHistory", QStringLiteral("&History\u2026")), &QAction::triggered, this,
            &ComposerWindow::mnuHistoryClick);
}

void ComposerWindow::setupConvertMenu()
{
    m_mnuCplusC = new QMenu(QStringLiteral("C+C"), this);
    m_mnuCplusC->setObjectName(QStringLiteral("mnuCplusC"));
    m_mnuCollapse = addOption(m_mnuCplusC, "mnuCollapse", QStringLiteral("&Collapse ?"), &m_prefs.collapse);
    m_mnuClear2 = addOption(m_mnuCplusC, "mnuClear2", QStringLiteral("C&lear ?"), &m_prefs.clear);
}

void ComposerWindow::setupLowerMenu()
{
    m_mnuLower = new QMenu(QStringLiteral("Lower"), this);
    m_mnuLower->setObjectName(QStringLiteral("mnuLower"));
    connect(addItem(m_mnuLower, "mnuCopy2", QStringLiteral("&Copy"), QKeySequence(QStringLiteral("Ctrl+M"))),
            &QAction::triggered, this, &ComposerWindow::mnuCopy2Click);
    connect(addItem(m_mnuLower, "mnuClear3", QStringLiteral("C&lear"), QKeySequence(QStringLiteral("Ctrl+L"))),
            &QAction::triggered, this, &ComposerWindow::mnuClear3Click);
    connect(addItem(m_mnuLower, "mnuPreview", QStringLiteral("&Preview"), QKeySequence(QStringLiteral("Ctrl+P"))),
            &QAction::triggered, this, &ComposerWindow::mnuPreviewClick);
    // An open preview follows every change of the output pane.
    connect(m_rtbConvert, &QTextEdit::textChanged, this, [this] {
        if (!m_settingOutput) {
            // Edited or cleared: not a conversion any more.
            m_outputIsConversion = false;
            m_converted.reset();
        }
        if (m_preview && m_preview->isVisible())
            m_preview->setMarkup(m_rtbConvert->text(), m_outputFormat);
    });
}

void ComposerWindow::setupPrefsMenu()
{
    m_mnuPrefs = new QMenu(QStringLiteral("Prefs"), this);
    m_mnuPrefs->setObjectName(QStringLiteral("mnuPrefs"));
    connect(addItem(m_mnuPrefs, "mnuSetCol", QStringLiteral("Set &colour")), &QAction::triggered, this,
            &ComposerWindow::mnuSetColClick);
    connect(addItem(m_mnuPrefs, "mnuSavePrefs", QStringLiteral("&Save prefs")), &QAction::triggered, this,
            &ComposerWindow::mnuSavePrefsClick);
    m_mnuAutosave = addOption(m_mnuPrefs, "mnuAutosave", QStringLiteral("&Autosave prefs"), &m_prefs.autosave);
    connect(addItem(m_mnuPrefs, "mnuTitleCol", QStringLiteral("T&itle colour\u2026")), &QAction::triggered, this,
            &ComposerWindow::mnuTitleColClick);
    // On top of other windows as it has always been, unless the user says otherwise.
    QAction *onTop = addItem(m_mnuPrefs, "mnuStayOnTop", QStringLiteral("Stay on &top"));
    onTop->setCheckable(true);
    AppSettings settings;
    settings.load();
    onTop->setChecked(settings.value(SettingsKey::StayOnTop) != QLatin1String("off"));
    setStayOnTop(onTop->isChecked());
    connect(onTop, &QAction::triggered, this, [this](bool on) {
        setStayOnTop(on);
        AppSettings changed;
        QString error;
        if (!changed.setValue(SettingsKey::StayOnTop, on ? QStringLiteral("on") : QStringLiteral("off"), &error))
            m_prompter->error(QStringLiteral("Could not save the settings file \"%1\".").arg(changed.path()), error);
    });
    QMenu *spelling = SpellingMenu::createSettingsMenu(
        m_mnuPrefs, SpellChecker::shared(),
        [this](const QString &what, const QString &reason) { m_prompter->reportError(what, reason); });
    spelling->setTitle(QStringLiteral("S&pelling"));
    m_mnuPrefs->addMenu(spelling);
    // Whether an item was chosen or the menu dismissed, typing goes on in the editor.
    connect(m_mnuPrefs, &QMenu::aboutToHide, this, [this] { m_rtbMain->setFocus(); }, Qt::QueuedConnection);
}

// The output pane's Format submenu, last in its menu: the markup Convert &
// Copy writes, kept in the program's own settings file.
void ComposerWindow::setupFormatMenu()
{
    QMenu *menu = m_mnuLower->addMenu(QStringLiteral("&Format"));
    menu->setObjectName(QStringLiteral("mnuOutputFormat"));
    menu->menuAction()->setObjectName(QStringLiteral("mnuOutputFormat"));
    auto *group = new QActionGroup(menu);
    AppSettings settings;
    settings.load(); // unreadable: the original tags, as with no file
    m_format = MarkupFormats::fromName(settings.value(SettingsKey::OutputFormat)).value_or(MarkupFormat::Original);
    for (MarkupFormat format : MarkupFormats::all()) {
        // The captions start with different letters: each is its access key.
        QAction *item = menu->addAction(QLatin1Char('&') + MarkupFormats::caption(format));
        item->setObjectName(QLatin1String("mnuFormat") + MarkupFormats::name(format));
        item->setCheckable(true);
        item->setChecked(format == m_format);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, format] { chooseFormat(format); });
    }
    showFormat();
}

void ComposerWindow::setOutput(const QString &markup, MarkupFormat format)
{
    QScopedValueRollback setting(m_settingOutput, true);
    m_outputFormat = format;
    m_rtbConvert->setText(markup);
}

void ComposerWindow::showFormat()
{
    const QString name = MarkupFormats::caption(m_format);
    m_lblFormat->setText(name);
    m_lblFormat->setToolTip(QStringLiteral("Convert & Copy writes %1 (output pane menu, Format)").arg(name));
    m_lblFormat->setAccessibleName(QStringLiteral("Format: %1").arg(name));
}

int ComposerWindow::forumLength(const QString &markup)
{
    // Code points, with a CR LF line break as one, as a web form counts.
    int n = 0;
    for (qsizetype i = 0; i < markup.size(); ++i) {
        const QChar c = markup.at(i);
        if (c.isLowSurrogate() && i > 0 && markup.at(i - 1).isHighSurrogate())
            continue;
        if (c == QLatin1Char('\n') && i > 0 && markup.at(i - 1) == QLatin1Char('\r'))
            continue;
        ++n;
    }
    return n;
}

int ComposerWindow::wordCount(const QString &text)
{
    int words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

void ComposerWindow::setupCounter()
{
    m_lblCount = new QLabel(m_rtbConvert);
    m_lblCount->setObjectName(QStringLiteral("lblCount"));
    QFont small = font();
    small.setPixelSize(10);
    m_lblCount->setFont(small);
    m_lblCount->setAutoFillBackground(true);
    m_lblCount->setIndent(2);
    const int h = QFontMetrics(small).height() + 2;
    m_rtbConvert->reserveBottom(h);
    m_rtbConvert->installEventFilter(this);
    m_countTimer = new QTimer(this);
    m_countTimer->setSingleShot(true);
    m_countTimer->setInterval(300);
    connect(m_countTimer, &QTimer::timeout, this, &ComposerWindow::updateCount);
    // Restarted by each change: counted once typing pauses, never per key.
    connect(m_rtbMain, &QTextEdit::textChanged, m_countTimer, qOverload<>(&QTimer::start));
    AppSettings settings;
    settings.load();
    m_lengthLimit = qMax(0, settings.value(SettingsKey::LengthLimit).toInt());
    connect(addItem(m_mnuLower, "mnuLengthLimit", QStringLiteral("Length li&mit\u2026")), &QAction::triggered, this,
            &ComposerWindow::mnuLengthLimitClick);
    updateCount();
}

void ComposerWindow::updateCount()
{
    const QString markup = MarkupConverter::convert(*m_rtbMain->document(), m_prefs.titleColour(), m_format);
    const int length = forumLength(markup);
    const int words = wordCount(m_rtbMain->toPlainText());
    QString text = QStringLiteral("%1 characters, %2 words").arg(length).arg(words);
    if (m_lengthLimit > 0)
        text += QStringLiteral(" (limit %1)").arg(m_lengthLimit);
    m_lblCount->setText(text);
    QPalette palette = m_lblCount->palette();
    palette.setColor(QPalette::WindowText, m_lengthLimit > 0 && length > m_lengthLimit ? QColor(Qt::red)
                                                                                         : m_rtbConvert->palette().color(QPalette::Text));
    m_lblCount->setPalette(palette);
}

void ComposerWindow::mnuLengthLimitClick()
{
    const QString answer =
        m_prompter->input(QStringLiteral("Length limit in characters (empty or 0 for none):"), QStringLiteral("Length limit"));
    bool ok = false;
    const int limit = answer.trimmed().isEmpty() ? 0 : answer.trimmed().toInt(&ok);
    if (!answer.trimmed().isEmpty() && (!ok || limit < 0))
        return;
    m_lengthLimit = limit;
    AppSettings settings;
    QString error;
    if (!settings.setValue(SettingsKey::LengthLimit, QString::number(limit), &error))
        m_prompter->error(QStringLiteral("Could not save the settings file \"%1\".").arg(settings.path()), error);
    updateCount();
}

void ComposerWindow::chooseFormat(MarkupFormat format)
{
    m_format = format;
    showFormat();
    updateCount();
    // The output pane's conversion follows at once, on the clipboard too; an
    // open preview follows the output pane.
    if (m_outputIsConversion && format != m_outputFormat) {
        const QTextDocument *post = m_converted ? m_converted.get() : m_rtbMain->document();
        const QString markup = MarkupConverter::convert(*post, m_prefs.titleColour(), format);
        setOutput(markup, format);
        copyMarkup(markup, format);
    }
    AppSettings settings;
    QString error;
    if (!settings.setValue(SettingsKey::OutputFormat, MarkupFormats::name(format), &error))
        m_prompter->error(QStringLiteral("Could not save the settings file \"%1\".").arg(settings.path()), error);
}

// Plain text always; HTML also as text/html, so rich editors and mail paste it
// formatted while text fields get the source.
void ComposerWindow::copyMarkup(const QString &markup, MarkupFormat format)
{
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    if (format != MarkupFormat::Html) {
        clipboard->setText(markup);
        return;
    }
    auto *mime = new QMimeData;
    mime->setText(markup);
    mime->setHtml(markup);
    clipboard->setMimeData(mime);
}

void ComposerWindow::setStayOnTop(bool on)
{
    if (testAttribute(Qt::WA_WState_Created) && bool(windowFlags() & Qt::WindowStaysOnTopHint) == on)
        return;
    // A new flag re-creates the native window, hidden: show it where it was.
    const bool shown = isVisible();
    const QPoint at = pos();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) {
        move(at);
        show();
        activateWindow();
    }
}

void ComposerWindow::showPopup(QMenu *menu)
{
    menu->popup(QCursor::pos());
}

// ---- load, layout, close -----------------------------------------------------------

void ComposerWindow::load()
{
    // Topmost at the screen's top-left corner with an outer size of 416 x 409
    // pixels, shown without activation. Placed before the native window
    // exists, the position is the frame's: the window manager is asked to put
    // the frame's corner there.
    placeOuter();
    winId();
    // Some platforms know the frame as soon as the native window exists.
    placeOuter();
    // A window manager adds its frame some time after the window is mapped;
    // once it shows, the size is corrected to the outer size, once.
    m_framePending = frameGeometry().size() == size();
    show();
    checkFrame(100);
    measureLayout();
    LoadPrefs();
    cmdResetClick();
    restoreDrafts();
    // Typing goes to the post from the first key.
    activateWindow();
    m_rtbMain->setFocus();
}

void ComposerWindow::placeOuter()
{
    // The frame's corner, not the client area's, goes to the corner of the
    // usable screen, so the caption and close button are on screen.
    ScreenFit::placeAtCorner(this, QSize(StartWidth, StartHeight));
}

void ComposerWindow::checkFrame(int triesLeft)
{
    if (!m_framePending)
        return;
    if (frameGeometry().size() != size()) {
        m_framePending = false;
        placeOuter();
    } else if (triesLeft > 0) {
        QTimer::singleShot(100, this, [this, triesLeft] { checkFrame(triesLeft - 1); });
    }
}

void ComposerWindow::measureLayout()
{
    m_rightMargin = qint16(roundHalfEven(fromPixels(width()) - widthOf(m_rtbMain)));
    m_bottomMargin = qint16(roundHalfEven(fromPixels(height()) - (topOf(m_rtbConvert) + heightOf(m_rtbConvert))));
    m_buttonGap = qint16(roundHalfEven(topOf(m_chkBold) - (topOf(m_rtbMain) + heightOf(m_rtbMain))));
    m_buttonBand = qint16(roundHalfEven(2 * m_buttonGap + heightOf(m_chkBold)));
}

void ComposerWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void ComposerWindow::setWindowWidth(int twips)
{
    const int frame = frameGeometry().width() - width();
    const int client = qMax(1, toPixels(twips) - frame);
    if (client != width())
        resize(client, height());
}

void ComposerWindow::setWindowHeight(int twips)
{
    const int frame = frameGeometry().height() - height();
    // Never taller than the usable screen (a small screen, a large scale).
    const QRect area = ScreenFit::availableArea(this);
    const int outer = area.isEmpty() ? toPixels(twips) : qMin(toPixels(twips), area.height());
    const int client = qMax(1, outer - frame);
    if (client != height())
        resize(width(), client);
}

void ComposerWindow::layoutControls()
{
    const int scaleWidth = fromPixels(width());
    const int scaleHeight = fromPixels(height());

    if (fromPixels(frameGeometry().width()) >= MinWidth) {
        setWidth(m_rtbMain, scaleWidth - m_rightMargin);
        setWidth(m_rtbConvert, scaleWidth - m_rightMargin);
        setLeft(m_lblAbout, scaleWidth - widthOf(m_lblAbout));
        setLeft(m_cmdConvert, scaleWidth - widthOf(m_cmdConvert));
        setWidth(m_lblFormat, leftOf(m_cmdConvert) - 60 - leftOf(m_lblFormat));
    } else {
        setWindowWidth(MinWidth);
    }

    if (CheckTrue(m_chkCollapse->isChecked())) {
        setWindowHeight(CollapsedHeight);
        return;
    }
    const int h = roundHalfEven((scaleHeight - topOf(m_rtbMain) - m_buttonBand - m_bottomMargin) / 2.0);
    if (m_buttonBand == 0)
        return; // not measured yet
    if (fromPixels(frameGeometry().height()) >= MinHeight) {
        setHeight(m_rtbMain, h);
        setHeight(m_rtbConvert, h);
        setTop(m_rtbConvert, topOf(m_rtbMain) + h + m_buttonBand);
        const int rowTop = roundHalfEven(h + topOf(m_rtbMain) + m_buttonGap);
        for (QWidget *w : {static_cast<QWidget *>(m_chkBold), static_cast<QWidget *>(m_chkTo),
                           static_cast<QWidget *>(m_chkItalic), static_cast<QWidget *>(m_cmdReset),
                           static_cast<QWidget *>(m_chkBullet), static_cast<QWidget *>(m_cmdOpen),
                           static_cast<QWidget *>(m_cmdSave), static_cast<QWidget *>(m_cmdConvert),
                           static_cast<QWidget *>(m_lblFormat)})
            setTop(w, rowTop);
    } else {
        setWindowHeight(MinHeight);
    }
}

void ComposerWindow::closeEvent(QCloseEvent *event)
{
    // The notes window's question comes first, and only here: its edits, saved
    // or not, are kept below, so a failed save loses nothing either.
    if (m_notes)
        m_notes->promptPendingChanges();
    // The post and the note's unsaved edits are back at the next start.
    DraftKeeper::Problem problem;
    if (!m_drafts.keepAtEnd(&problem)
        && m_prompter->message(problem.what + QStringLiteral("\r\nClose anyway and lose what is not kept?"),
                               QStringLiteral("Close"), Prompter::YesNo, Prompter::Critical, problem.reason)
               != Prompter::Yes) {
        event->ignore();
        return;
    }
    if (m_notes)
        m_notes->endRun();
    if (m_mnuAutosave->isChecked())
        mnuSavePrefsClick();
    // A post the history could not keep is told before the end.
    m_history.waitForRecords();
    event->accept();
    // The composer owns the process: popups and side windows go with it.
    QCoreApplication::quit();
}

bool ComposerWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_rtbConvert && event->type() == QEvent::Resize) {
        // The count's line sits in the strip the output pane keeps below its text.
        const int h = m_lblCount->fontMetrics().height() + 2;
        const int frame = m_rtbConvert->frameWidth();
        m_lblCount->setGeometry(frame, m_rtbConvert->height() - frame - h, m_rtbConvert->width() - 2 * frame, h);
    }
    if (watched == m_preview && event->type() == QEvent::Hide) {
        activateWindow();
        m_rtbMain->setFocus();
    }
    if (watched == m_cmdConvert && event->type() == QEvent::MouseButtonPress) {
        // A right press offers the options and converts nothing.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            showPopup(m_mnuCplusC);
            return true;
        }
    } else if (watched == m_lblAbout && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && m_lblAbout->rect().contains(mouse->position().toPoint()))
            lblAboutClick();
    } else if (watched == m_lblAbout && event->type() == QEvent::KeyPress) {
        // Reached with Tab, the label answers Space and Enter as a button would.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            lblAboutClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- top strip ----------------------------------------------------------------------

void ComposerWindow::setCollapsed(bool collapsed)
{
    m_chkCollapse->setChecked(collapsed);
    chkCollapseClick();
}

void ComposerWindow::chkCollapseClick()
{
    setWindowHeight(CheckTrue(m_chkCollapse->isChecked()) ? CollapsedHeight : ExpandedHeight);
    m_rtbMain->setFocus();
}

void ComposerWindow::cmdNotesClick()
{
    notes()->open();
    setCollapsed(true);
}

NotesWindow *ComposerWindow::notes()
{
    if (!m_notes) {
        m_notes = std::make_unique<NotesWindow>(m_prompter, nullptr);
        NotesWindow *notes = m_notes.get();
        notes->setPasteMarkup([this](RichTextBox *editor) { pasteMarkupInto(editor); });
        // Unsaved edits of the current note are kept as a draft too.
        connect(notes->editor(), &QTextEdit::textChanged, this, [this, notes] {
            if (!notes->textChanged())
                return;
            const int k = notes->store().currentNote();
            m_drafts.noteChanged(notes->editor()->document(), k, notes->store().noteNames().value(k));
        });
        connect(notes, &NotesWindow::editsSettled, &m_drafts, &DraftKeeper::noteSettled);
    }
    return m_notes.get();
}

void ComposerWindow::cmdPrefsClick()
{
    showPopup(m_mnuPrefs);
}

void ComposerWindow::lblAboutClick()
{
    m_prompter->message(QStringLiteral("Quorvane text changer, version %1").arg(QStringLiteral(QUORVANE_VERSION)),
                        QStringLiteral("About"), Prompter::OkOnly);
}

// ---- formatting ---------------------------------------------------------------------

void ComposerWindow::chkBoldClick()
{
    m_rtbMain->setSelBold(CheckTrue(m_chkBold->isChecked()));
    m_rtbMain->setFocus();
}

void ComposerWindow::chkItalicClick()
{
    m_rtbMain->setSelItalic(CheckTrue(m_chkItalic->isChecked()));
    m_rtbMain->setFocus();
}

void ComposerWindow::chkBulletClick()
{
    m_rtbMain->setSelBullet(CheckTrue(m_chkBullet->isChecked()));
    m_rtbMain->setFocus();
}

void ComposerWindow::chkToMouseUp(int button, int)
{
    if (button == 1)
        applyTitle();
    else if (button == 2)
        openCharacterPicker();
}

void ComposerWindow::applyTitle()
{
    const bool title = CheckTrue(m_chkTo->isChecked());
    m_rtbMain->setSelBold(title);
    m_rtbMain->setSelColor(title ? m_prefs.titleColourValue() : quint32(m_prefs.myCol));
    m_rtbMain->setFocus();
}

void ComposerWindow::openCharacterPicker()
{
    setCollapsed(true);
    CharacterPicker::Style style;
    style.bold = CheckTrue(m_chkBold->isChecked());
    style.italic = CheckTrue(m_chkItalic->isChecked());
    style.titleColour = m_prefs.titleColourValue();
    style.textColour = quint32(m_prefs.myCol);
    {
        CharacterPicker picker(m_rtbMain, style, m_prompter, this);
        picker.exec();
    }
    setCollapsed(false);
}

void ComposerWindow::reapplyToggles()
{
    // Before a key that types: what it types takes the toggles' format. A
    // mixed reading is left as it is.
    const bool italic = CheckTrue(m_chkItalic->isChecked());
    if (const auto current = m_rtbMain->selItalic(); current && *current != italic)
        m_rtbMain->setSelItalic(italic);
    const bool bullet = CheckTrue(m_chkBullet->isChecked());
    if (const auto current = m_rtbMain->selBullet(); current && *current != bullet)
        m_rtbMain->setSelBullet(bullet);
    m_rtbMain->setSelBold(CheckTrue(m_chkBold->isChecked()) || CheckTrue(m_chkTo->isChecked()));
}

void ComposerWindow::followCaret()
{
    // The format of the character before the caret, or of a uniform selection;
    // a mixed property leaves its toggle as it is. Bold in the title colour is
    // the Title toggle's.
    const auto bold = m_rtbMain->selBold();
    const auto colour = m_rtbMain->selColor();
    if (bold && colour) {
        const bool title = *bold && *colour == m_prefs.titleColourValue();
        m_chkTo->setChecked(title);
        m_chkBold->setChecked(*bold && !title);
    } else if (bold) {
        m_chkBold->setChecked(*bold && !m_chkTo->isChecked());
    }
    if (const auto italic = m_rtbMain->selItalic())
        m_chkItalic->setChecked(*italic);
    if (const auto bullet = m_rtbMain->selBullet())
        m_chkBullet->setChecked(*bullet);
}

void ComposerWindow::rtbMainKeyUp(int keyCode, int shift)
{
    if (shift == (RichTextBox::CtrlKey | RichTextBox::ShiftKey) && keyCode == Qt::Key_V) {
        mnuPasteMarkupClick();
        return;
    }
    if (shift == (RichTextBox::CtrlKey | RichTextBox::ShiftKey) && keyCode == Qt::Key_S) {
        mnuSaveAsClick();
        return;
    }
    if (shift != RichTextBox::CtrlKey || keyCode <= 0 || keyCode > 0x7F)
        return;
    auto flip = [](QAbstractButton *toggle) { toggle->setChecked(!toggle->isChecked()); };
    switch (QChar(keyCode).toLower().unicode()) {
    case 'b':
        flip(m_chkBold);
        chkBoldClick();
        break;
    case 'i':
        flip(m_chkItalic);
        chkItalicClick();
        break;
    case 'u':
        flip(m_chkBullet);
        chkBulletClick();
        break;
    case 't':
        // The tooltip has always promised Ctrl+T: the same as a left click.
        flip(m_chkTo);
        applyTitle();
        break;
    case 'n':
        cmdResetClick();
        break;
    case 's':
        cmdSaveClick();
        break;
    case 'o':
        cmdOpenClick();
        break;
    case 'a':
        mnuSelectAllClick();
        break;
    case 'k':
        cmdConvertClick();
        break;
    case 'm':
        mnuCopy2Click();
        break;
    case 'l':
        mnuClear3Click();
        break;
    case 'p':
        mnuPreviewClick();
        break;
    case 'h':
        mnuLinkClick();
        break;
    case 'q':
        mnuQuoteClick();
        break;
    case 'e':
        mnuCodeClick();
        break;
    case 'j':
        mnuNumberedClick();
        break;
    default:
        break;
    }
}

void ComposerWindow::rtbConvertKeyUp(int keyCode, int shift)
{
    // The output pane's own menu items, by the keys that menu shows.
    if (shift != RichTextBox::CtrlKey)
        return;
    switch (keyCode) {
    case Qt::Key_M:
        mnuCopy2Click();
        break;
    case Qt::Key_L:
        mnuClear3Click();
        break;
    case Qt::Key_P:
        mnuPreviewClick();
        break;
    default:
        break;
    }
}

// ---- editor commands ----------------------------------------------------------------

void ComposerWindow::mnuLinkClick()
{
    LinkPrompt::ask(m_rtbMain, m_prompter);
    m_rtbMain->setFocus();
    followCaret();
}

void ComposerWindow::mnuQuoteClick()
{
    m_rtbMain->setSelQuote(m_rtbMain->selQuote() != std::optional<bool>(true));
    m_rtbMain->setFocus();
}

void ComposerWindow::mnuCodeClick()
{
    m_rtbMain->toggleCode();
    m_rtbMain->setFocus();
    followCaret();
}

void ComposerWindow::mnuNumberedClick()
{
    m_rtbMain->setSelNumbered(m_rtbMain->selNumbered() != std::optional<bool>(true));
    m_rtbMain->setFocus();
    followCaret();
}

void ComposerWindow::cmdResetClick()
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSize(10);
    font.setBold(false);
    font.setItalic(false);
    // Emptied and given its base font as one undo step, at once for any length of post.
    m_rtbMain->clearText(font);
    // A new post: Save asks for a name again, also after an Undo of the Clear.
    m_file.set({});
    m_rtbMain->setFocus();
    const QFont base = m_rtbMain->baseFont();
    m_rtbMain->setSelFontName(base.family());
    m_rtbMain->setSelFontSize(base.pointSizeF());
    m_rtbMain->setSelBold(base.bold());
    m_rtbMain->setSelItalic(base.italic());
    m_rtbMain->setSelColor(quint32(m_prefs.myCol));
}

void ComposerWindow::cmdOpenClick()
{
    const Prompter::FileChoice choice =
        m_prompter->chooseFile(Prompter::OpenFile, OpenFilters, QStringLiteral("Select file to open"), m_filterIndex);
    m_filterIndex = choice.filterIndex;
    // The dialog gave the focus to whichever window the system chose.
    activateWindow();
    if (!choice.path.isEmpty())
        openFile(choice.path);
    m_rtbMain->setFocus();
}

bool ComposerWindow::openFile(const QString &path)
{
    // The default type: an RTF file loads formatted, any other as plain text.
    // Through the editor's undo, so that the post it replaces, and that
    // post's file, are one Undo away.
    QTextDocument loaded;
    loaded.setDefaultFont(m_rtbMain->document()->defaultFont());
    const RichTextFile::Result result = RichTextFile::load(path, 0, &loaded);
    if (!result.ok) {
        m_prompter->error(QStringLiteral("Could not open \"%1\".").arg(QDir::toNativeSeparators(path)), result.error);
        return false;
    }
    m_file.changeWith(m_rtbMain->document(), {path, result.type},
                      [this, &loaded] { m_rtbMain->replaceContent(loaded); });
    m_rtbMain->document()->setModified(false);
    m_rtbMain->setFocus();
    return true;
}

void ComposerWindow::cmdSaveClick()
{
    if (!m_file.hasFile()) {
        mnuSaveAsClick();
        return;
    }
    // After an Open or a Save, the same file again without a question, unless
    // a plain text file would drop formatting the user has not agreed to lose.
    PostFile::Origin origin = m_file.origin();
    if (origin.type == RichTextFile::PlainText && !origin.plainAgreed
        && PostFile::hasFormatting(*m_rtbMain->document(), quint32(m_prefs.myCol))) {
        const int answer = m_prompter->message(
            QStringLiteral("\"%1\" is a plain text file: the post's formatting is not kept in it.\r\n"
                           "Save it as plain text anyway? No chooses another file.")
                .arg(QDir::toNativeSeparators(origin.path)),
            QStringLiteral("Save"), Prompter::YesNo, Prompter::Warning);
        if (answer != Prompter::Yes) {
            mnuSaveAsClick();
            return;
        }
        origin.plainAgreed = true;
    }
    saveTo(origin);
    m_rtbMain->setFocus();
}

void ComposerWindow::mnuSaveAsClick()
{
    // A post with formatting offers Rich Text first, a plain one Text first;
    // the position chosen last in either dialog is preselected as always.
    const bool rich = PostFile::hasFormatting(*m_rtbMain->document(), quint32(m_prefs.myCol));
    const Prompter::FileChoice choice = m_prompter->chooseFile(
        Prompter::SaveFile, rich ? RichSaveFilters : SaveFilters, QStringLiteral("Select file to save"), m_filterIndex);
    m_filterIndex = choice.filterIndex;
    activateWindow();
    if (!choice.path.isEmpty()) {
        const bool rtf = choice.filterIndex == (rich ? 1 : 2); // the "Rich Text" position writes RTF
        // Text chosen for a formatted post is the user's own choice: not asked again.
        saveTo({choice.path, rtf ? RichTextFile::Rtf : RichTextFile::PlainText, rich && !rtf});
    }
    m_rtbMain->setFocus();
}

bool ComposerWindow::saveTo(PostFile::Origin origin)
{
    QString error;
    if (!m_rtbMain->saveFile(origin.path, origin.type, &error)) {
        // Nothing changes: the post keeps its file, its changes and their mark.
        m_prompter->error(QStringLiteral("Could not save \"%1\".").arg(QDir::toNativeSeparators(origin.path)), error);
        activateWindow();
        return false;
    }
    m_rtbMain->document()->setModified(false);
    m_file.set(origin);
    return true;
}

void ComposerWindow::watchDocument()
{
    // The editor can be given a new document (a file loaded into it, a new start).
    QTextDocument *document = m_rtbMain->document();
    if (document == m_watchedDocument)
        return;
    disconnect(m_watchingModified);
    m_watchedDocument = document;
    m_watchingModified = connect(document, &QTextDocument::modificationChanged, this, &ComposerWindow::updateTitle);
    updateTitle();
}

void ComposerWindow::updateTitle()
{
    setWindowTitle(PostFile::title(Caption, m_file.origin().path, m_rtbMain->document()->isModified()));
}

void ComposerWindow::cmdConvertClick()
{
    const int n = m_rtbMain->textLength();
    m_rtbMain->setEnabled(false);
    // Kept before the Clear option can empty the editor; the file is written
    // on another thread while the conversion runs, and a failure to keep it
    // never stands in the way of the conversion.
    m_history.recordInBackground(*m_rtbMain->document());
    const QString markup = MarkupConverter::convert(*m_rtbMain->document(), m_prefs.titleColour(), m_format);
    setOutput(markup, m_format);
    m_outputIsConversion = true;
    m_converted.reset();
    copyMarkup(markup, m_format);
    // A post the history could not keep is not cleared away.
    const bool clear = m_mnuClear2->isChecked() && m_history.waitForRecords();
    m_rtbMain->setEnabled(true);
    m_rtbMain->select(n, 0);
    // Disabling the pane moved the focus away; writing goes on in the editor.
    m_rtbMain->setFocus();
    if (m_mnuCollapse->isChecked())
        setCollapsed(true);
    if (clear) {
        // What a change of format converts again, once the editor is empty.
        m_converted = std::make_unique<QTextDocument>();
        QTextCursor(m_converted.get()).insertFragment(QTextDocumentFragment(m_rtbMain->document()));
        cmdResetClick();
    }
}

void ComposerWindow::mnuSelectAllClick()
{
    m_rtbMain->select(0, m_rtbMain->textLength());
    m_rtbMain->setFocus();
}

void ComposerWindow::mnuUndoClick()
{
    m_rtbMain->setFocus();
    // The editor's own undo, once this handler has returned.
    RichTextBox *editor = m_rtbMain;
    QMetaObject::invokeMethod(editor, [editor] { editor->undoByUser(); }, Qt::QueuedConnection);
}

void ComposerWindow::mnuRedoClick()
{
    m_rtbMain->setFocus();
    m_rtbMain->redoByUser();
}

void ComposerWindow::mnuCopyClick()
{
    QApplication::clipboard()->setText(m_rtbMain->selText());
    m_rtbMain->setFocus();
}

void ComposerWindow::mnuCutClick()
{
    QApplication::clipboard()->setText(m_rtbMain->selText());
    m_rtbMain->setSelText(QString());
    m_rtbMain->setFocus();
}

void ComposerWindow::mnuPasteClick()
{
    m_rtbMain->setSelText(QApplication::clipboard()->text());
    m_rtbMain->setFocus();
}

// Formatted text copied from a web page or a word processor comes as HTML;
// otherwise the text is read as the markup it holds.
void ComposerWindow::mnuPasteMarkupClick()
{
    pasteMarkupInto(m_rtbMain);
    m_rtbMain->setFocus();
}

void ComposerWindow::pasteMarkupInto(RichTextBox *editor) const
{
    const QMimeData *clip = QApplication::clipboard()->mimeData();
    QTextDocument post;
    MarkupReader::Result read;
    if (clip && clip->hasHtml()) {
        read = MarkupReader::read(clip->html(), MarkupFormat::Html, m_prefs.titleColour(), &post);
    } else {
        const QString text = clip ? clip->text() : QString();
        read = MarkupReader::read(text, MarkupReader::detect(text), m_prefs.titleColour(), &post);
    }
    // Open's limits hold for a paste too: the post stays as it was.
    if (!read.ok)
        m_prompter->error(QStringLiteral("Could not paste the markup."), read.error);
    else
        editor->insertDocument(post);
}

void ComposerWindow::mnuCopy2Click()
{
    copyMarkup(m_rtbConvert->text(), m_outputFormat);
}

void ComposerWindow::mnuClear3Click()
{
    m_rtbConvert->setText(QString());
}

void ComposerWindow::mnuPreviewClick()
{
    if (!m_preview) {
        m_preview = new PreviewWindow(this);
        ScreenFit::keepOnScreen(m_preview);
        // It takes the focus, so Esc closes it at once; closed, it gives the focus back.
        m_preview->setAttribute(Qt::WA_ShowWithoutActivating, false);
        m_preview->installEventFilter(this);
    }
    m_preview->setMarkup(m_rtbConvert->text(), m_outputFormat);
    m_preview->show();
    m_preview->raise();
    m_preview->activateWindow();
    m_preview->browser()->setFocus();
}

void ComposerWindow::mnuHistoryClick()
{
    m_history.waitForRecords(); // the post just converted is listed
    HistoryDialog dialog(m_history, this);
    ScreenFit::keepOnScreen(&dialog);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Without a window manager nothing gives the keyboard back by itself.
    activateWindow();
    if (accepted && !dialog.chosenPath().isEmpty()) {
        QTextDocument post;
        const RichTextFile::Result result = RichTextFile::load(dialog.chosenPath(), RichTextFile::Rtf, &post);
        if (result.ok)
            // Not the file's post: Save asks for a name, until an Undo brings the file's back.
            m_file.changeWith(m_rtbMain->document(), {}, [this, &post] { m_rtbMain->replaceContent(post); });
        else
            m_prompter->error(QStringLiteral("Could not open \"%1\".").arg(dialog.chosenPath()), result.error);
    }
    m_rtbMain->setFocus();
}

// ---- drafts -------------------------------------------------------------------------

void ComposerWindow::restoreDrafts()
{
    DraftKeeper::Found found = m_drafts.collect();
    for (const DraftKeeper::Problem &problem : found.problems)
        m_prompter->reportError(problem.what, problem.reason);
    bool postRestored = false;
    bool noteRestored = false;
    if (!found.isEmpty()) {
        // What a normal end kept comes back as it was left; after a crash the
        // user decides, and what is declined goes into the post history.
        if (!found.endedNormally
            && m_prompter->message(DraftKeeper::offerText(found), QStringLiteral("Restore drafts"),
                                   Prompter::YesNo)
                   != Prompter::Yes) {
            declineDrafts(found);
        } else {
            if (found.post) {
                m_rtbMain->replaceContent(*found.post);
                postRestored = true;
            }
            if (found.note) {
                // Into the note with its Save enabled; the note file changes only by Save.
                QString reason;
                noteRestored = notes()->restoreEdits(found.noteNumber, found.noteName, *found.note, &reason);
                if (noteRestored) {
                    notes()->open();
                } else {
                    const DraftKeeper::Problem kept = m_drafts.keepNoteAside(found.noteName, reason);
                    m_prompter->reportError(kept.what, kept.reason);
                }
            }
            activateWindow();
            m_rtbMain->setFocus();
        }
    }
    // From here on every change is kept; what was restored is kept again.
    m_drafts.start();
    if (postRestored)
        m_drafts.postChanged(m_rtbMain->document());
    if (noteRestored) {
        const int k = m_notes->store().currentNote();
        m_drafts.noteChanged(m_notes->editor()->document(), k, m_notes->store().noteNames().value(k));
    }
}

void ComposerWindow::declineDrafts(const DraftKeeper::Found &found)
{
    bool kept = true;
    for (const QTextDocument *draft : {found.post.get(), found.note.get()})
        if (draft && !m_history.record(*draft))
            kept = false;
    if (kept) {
        m_drafts.discard();
        return;
    }
    m_prompter->reportError(QStringLiteral("Could not put the drafts into the post history \"%1\".")
                                .arg(QDir::toNativeSeparators(m_history.folder())),
                            QStringLiteral("They are kept aside in \"%1\".")
                                .arg(QDir::toNativeSeparators(m_drafts.folder())));
    for (const DraftKeeper::Problem &problem : m_drafts.keepAside())
        m_prompter->reportError(problem.what, problem.reason);
}

// ---- preferences --------------------------------------------------------------------

void ComposerWindow::LoadPrefs()
{
    const QString path = settingsPath();
    QString error;
    if (!Preferences::ensureFile(path, &error)) {
        // Nothing to read: go on with the values the file would have held.
        m_prompter->error(QStringLiteral("Could not create the settings file \"%1\".").arg(path), error);
        applyPrefs(Preferences::defaultLines());
    } else if (const TextFile::ReadResult read = TextFile::readLines(path); !read.ok) {
        m_prompter->error(QStringLiteral("Could not read the settings file \"%1\".").arg(path), read.error);
        m_prefsUnread = true;
        applyPrefs(Preferences::defaultLines());
    } else {
        applyPrefs(read.lines);
    }
    // The colour dialog opens on the text colour, so a cancelled dialog changes nothing.
    m_dialogColour = quint32(m_prefs.myCol);
}

void ComposerWindow::applyPrefs(const QStringList &lines)
{
    m_prefs.apply(lines, [this](Preferences::Key key) {
        switch (key) {
        case Preferences::Key::MyCol:
            m_rtbMain->setSelColor(quint32(m_prefs.myCol));
            break;
        case Preferences::Key::Collapse:
            m_mnuCollapse->setChecked(m_prefs.collapse);
            break;
        case Preferences::Key::Clear:
            m_mnuClear2->setChecked(m_prefs.clear);
            break;
        case Preferences::Key::Autosave:
            m_mnuAutosave->setChecked(m_prefs.autosave);
            break;
        default:
            break;
        }
    });
}

void ComposerWindow::mnuSavePrefsClick()
{
    const QString path = settingsPath();
    QString error;
    if (m_prefsUnread) {
        m_prompter->error(QStringLiteral("Could not save the settings file \"%1\".").arg(path),
                          QStringLiteral("It could not be read when the program started, so it is left as it is."));
        return;
    }
    if (!m_prefs.save(path, &error))
        m_prompter->error(QStringLiteral("Could not save the settings file \"%1\".").arg(path), error);
}

// The title colour: chosen in the colour dialog, given to the text that has
// the old one, and written to QV.ini's toCol line (its other lines as they are).
void ComposerWindow::mnuTitleColClick()
{
    const quint32 old = m_prefs.titleColourValue();
    const quint32 chosen = m_prompter->chooseColour(old);
    activateWindow();
    m_rtbMain->setFocus();
    if (chosen == old && m_prefs.toCol)
        return;

    const QString path = settingsPath();
    const TextFile::ReadResult read = TextFile::readLines(path);
    if (!read.ok) {
        m_prompter->error(QStringLiteral("Could not read the settings file \"%1\".").arg(path), read.error);
        return;
    }
    const QString line = QStringLiteral("toCol=") + Preferences::formatNumber(chosen);
    QStringList lines = read.lines;
    bool found = false;
    for (QString &l : lines) {
        if (Preferences::parseLine(l).key == Preferences::Key::ToCol) {
            l = line;
            found = true;
        }
    }
    if (!found)
        lines.insert(qMin<qsizetype>(1, lines.size()), line);
    QString error;
    if (!TextFile::writeLines(path, lines, &error)) {
        m_prompter->error(QStringLiteral("Could not save the settings file \"%1\".").arg(path), error);
        return;
    }
    m_prefs.toCol = chosen;

    // Characters and line breaks in the old title colour take the new one, as one undo step.
    QTextDocument *doc = m_rtbMain->document();
    QTextCharFormat recolour;
    TextFormat::setColour(recolour, chosen);
    QTextCursor c(doc);
    c.beginEditBlock();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QList<QPair<int, int>> ranges;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (TextFormat::colour(it.fragment().charFormat()) == old)
                ranges.append({it.fragment().position(), it.fragment().length()});
        if (block.next().isValid() && TextFormat::colour(TextFormat::separatorFormat(block)) == old)
            ranges.append({block.position() + block.length() - 1, 1});
        for (const auto &[from, length] : ranges) {
            c.setPosition(from);
            c.setPosition(from + length, QTextCursor::KeepAnchor);
            c.mergeCharFormat(recolour);
        }
    }
    c.endEditBlock();
}

void ComposerWindow::mnuSetColClick()
{
    const quint32 result = m_prompter->chooseColour(m_dialogColour);
    m_dialogColour = result;
    if (qint32(result) == m_prefs.myCol)
        return;
    if (m_prompter->message(QStringLiteral("This will reset all colours"), QStringLiteral("Reset Colours?"),
                            Prompter::OkCancel)
        == Prompter::Ok) {
        m_prefs.myCol = qint32(result);
        const int caret = m_rtbMain->selStart();
        m_rtbMain->select(0, m_rtbMain->textLength());
        m_rtbMain->setSelColor(quint32(m_prefs.myCol));
        m_rtbMain->select(caret, 0);
    }
    m_dialogColour = quint32(m_prefs.myCol);
}
