#pragma once

#include "draftkeeper.h"
#include "markupformat.h"
#include "postfile.h"
#include "posthistory.h"
#include "preferences.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class NotesWindow;
class PictureButton;
class PreviewWindow;
class Prompter;
class QAbstractButton;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QTextDocument;
class RichTextBox;

// The startup window frmQV: the editor pane, the formatting toggles and
// commands, the output pane, and the strip with Collapse, Notes, Preferences
// and About. Controls sit at fixed positions given in twips (15 to a pixel);
// the resize layout keeps the panes, the button row and the right-hand
// controls in place. Closing it ends the program.
class ComposerWindow : public QWidget
{
    Q_OBJECT

public:
    // Sizes in twips.
    static constexpr int MinWidth = 5430;
    static constexpr int MinHeight = 2295;
    static constexpr int CollapsedHeight = 540;
    static constexpr int ExpandedHeight = 6360;
    // Outer size at start, in pixels.
    static constexpr int StartWidth = 416;
    static constexpr int StartHeight = 409;

    explicit ComposerWindow(Prompter *prompter, QWidget *parent = nullptr);
    ~ComposerWindow() override;

    // The load sequence: place and show the window at the top-left corner
    // without activating it, measure the layout, LoadPrefs, then Clear.
    void load();
    // Opens an RTF or text file in the editor, as Open does; false, after a
    // message naming it, when it cannot be read.
    bool openFile(const QString &path);

    RichTextBox *editor() const { return m_rtbMain; }
    RichTextBox *output() const { return m_rtbConvert; }
    const Preferences &preferences() const { return m_prefs; }
    double titleColour() const { return m_prefs.titleColour(); }
    NotesWindow *notesWindow() const { return m_notes.get(); }
    DraftKeeper &drafts() { return m_drafts; }
    // The file Save writes to without asking; no path when the post has none.
    const PostFile::Origin &file() const { return m_file.origin(); }
    QString settingsPath() const;
    // The live count: the markup's length as forums count it, and the words.
    static int forumLength(const QString &markup);
    static int wordCount(const QString &text);
    // The markup Convert & Copy writes, from the output pane's Format menu.
    MarkupFormat outputFormat() const { return m_format; }

    int rightMargin() const { return m_rightMargin; }
    int bottomMargin() const { return m_bottomMargin; }
    int buttonGap() const { return m_buttonGap; }
    int buttonBand() const { return m_buttonBand; }

    // A toggle value as a Boolean: true exactly when it is 1.
    static bool CheckTrue(int value) { return quint8(value) == 1; }
    static QString Reverse(qint64 colour);

public slots:
    void LoadPrefs();

    // Top strip.
    void chkCollapseClick();
    void cmdNotesClick();
    void cmdPrefsClick();
    void lblAboutClick();

    // Formatting toggles.
    void chkBoldClick();
    void chkItalicClick();
    void chkBulletClick();
    void chkToMouseUp(int button, int shift);

    // Editor commands.
    void cmdResetClick();
    void cmdOpenClick();
    void cmdSaveClick();
    void mnuSaveAsClick();
    void cmdConvertClick();
    void mnuSelectAllClick();
    void mnuUndoClick();
    void mnuRedoClick();
    void mnuCutClick();
    void mnuCopyClick();
    void mnuPasteClick();
    void mnuPasteMarkupClick();
    // Link… (the address asked through the prompter), Quote, Code, Numbered list.
    void mnuLinkClick();
    void mnuQuoteClick();
    void mnuCodeClick();
    void mnuNumberedClick();
    // The clipboard's markup (or formatted text) into `editor`, in the title colour.
    void pasteMarkupInto(RichTextBox *editor) const;
    // Output pane commands.
    void mnuCopy2Click();
    void mnuClear3Click();
    void mnuPreviewClick();
    void mnuHistoryClick();
    // Preferences.
    void mnuSetColClick();
    void mnuTitleColClick();
    void mnuSavePrefsClick();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupControls();
    void setupEditorMenu();
    void setupConvertMenu();
    void setupLowerMenu();
    void setupPrefsMenu();
    void setupFormatMenu();
    void chooseFormat(MarkupFormat format);
    void copyMarkup(const QString &markup, MarkupFormat format);
    void setOutput(const QString &markup, MarkupFormat format);
    void showFormat();
    void setupCounter();
    void updateCount();
    void mnuLengthLimitClick();
    void setupKeyboardReach();
    void setupAccessibleNames();
    QAction *addItem(QMenu *menu, const char *name, const QString &text,
                     const QKeySequence &shortcut = QKeySequence());
    QAction *addOption(QMenu *menu, const char *name, const QString &text, bool *flag);

    void placeOuter();
    void checkFrame(int triesLeft);
    void measureLayout();
    void layoutControls();
    void setWindowWidth(int twips);
    void setWindowHeight(int twips);

    void reapplyToggles();
    void followCaret();
    void rtbMainKeyUp(int keyCode, int shift);
    void rtbConvertKeyUp(int keyCode, int shift);
    void applyTitle();
    void openCharacterPicker();
    void setCollapsed(bool collapsed);
    void applyPrefs(const QStringList &lines);
    void showPopup(QMenu *menu);
    void setStayOnTop(bool on);
    NotesWindow *notes();
    void restoreDrafts();
    bool saveTo(PostFile::Origin origin);
    void watchDocument();
    void updateTitle();
    void declineDrafts(const DraftKeeper::Found &found);

    Prompter *m_prompter;
    Preferences m_prefs;
    // QV.ini was there but could not be read: it is never written over.
    bool m_prefsUnread = false;
    std::unique_ptr<NotesWindow> m_notes;
    PostHistory m_history;
    DraftKeeper m_drafts;
    PreviewWindow *m_preview = nullptr;
    PostFile m_file;
    QPointer<QTextDocument> m_watchedDocument;
    QMetaObject::Connection m_watchingModified;
    MarkupFormat m_format = MarkupFormat::Original;
    MarkupFormat m_outputFormat = MarkupFormat::Original; // of the markup in the output pane
    // While the output pane holds a conversion, a change of format converts
    // the post again: the editor's, or the copy kept when "Clear ?" emptied it.
    bool m_outputIsConversion = false;
    std::unique_ptr<QTextDocument> m_converted;
    bool m_settingOutput = false;
    QLabel *m_lblFormat = nullptr;
    // The live count under the output pane, brought up to date at idle.
    QLabel *m_lblCount = nullptr;
    QTimer *m_countTimer = nullptr;
    int m_lengthLimit = 0; // none

    QPushButton *m_chkCollapse = nullptr;
    QPushButton *m_cmdNotes = nullptr;
    QPushButton *m_cmdPrefs = nullptr;
    QLabel *m_lblAbout = nullptr;
    RichTextBox *m_rtbMain = nullptr;
    PictureButton *m_chkBold = nullptr;
    PictureButton *m_chkTo = nullptr;
    PictureButton *m_chkItalic = nullptr;
    PictureButton *m_chkBullet = nullptr;
    PictureButton *m_cmdReset = nullptr;
    PictureButton *m_cmdSave = nullptr;
    PictureButton *m_cmdOpen = nullptr;
    QPushButton *m_cmdConvert = nullptr;
    RichTextBox *m_rtbConvert = nullptr;

    QMenu *m_mnuEditor = nullptr;
    QMenu *m_mnuCplusC = nullptr;
    QMenu *m_mnuLower = nullptr;
    QMenu *m_mnuPrefs = nullptr;
    QAction *m_mnuCollapse = nullptr;
    QAction *m_mnuClear2 = nullptr;
    QAction *m_mnuAutosave = nullptr;

    bool m_framePending = false;

    // The common dialog's state shared by Open, Save and Set colour.
    int m_filterIndex = 1;
    quint32 m_dialogColour = 0;

    // Layout values in twips, measured once by the load sequence.
    qint16 m_rightMargin = 0;
    qint16 m_bottomMargin = 0;
    qint16 m_buttonGap = 0;
    qint16 m_buttonBand = 0;
};
