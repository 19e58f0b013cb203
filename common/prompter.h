#pragma once

#include <QString>
#include <QtGlobal>

class QWidget;

// Every modal question the program asks goes through this interface, so that
// logic never opens a dialog itself and tests can answer from a script.
class Prompter
{
public:
    // Answers, numbered as the program has always numbered them.
    enum Answer { Ok = 1, Cancel = 2, Yes = 6, No = 7 };
    enum Buttons { OkOnly, OkCancel, YesNo };
    enum Icon { NoIcon, Critical, Warning };
    enum FileMode { OpenFile, SaveFile };

    struct FileChoice {
        QString path;        // empty when cancelled
        int filterIndex = 1; // 1-based position of the chosen filter
    };

    virtual ~Prompter();

    // `detail` goes below the text, in the box's smaller informative line.
    virtual int message(const QString &text, const QString &caption, Buttons buttons,
                        Icon icon = NoIcon, const QString &detail = QString()) = 0;
    // Returns the typed text; Cancel gives an empty string, and a null one
    // (QString::isNull) where an empty answer must differ from Cancel.
    // `initial` is in the box when it opens, selected, so that typing replaces it.
    virtual QString input(const QString &prompt, const QString &title, const QString &initial = QString()) = 0;
    // `filters` is "Description|pattern|Description|pattern"; `filterIndex` is the
    // 1-based filter to preselect.
    virtual FileChoice chooseFile(FileMode mode, const QString &filters, const QString &title,
                                  int filterIndex) = 0;
    // Colours are 0x00BBGGRR; a cancelled dialog returns `current`.
    virtual quint32 chooseColour(quint32 current) = 0;
    // A folder dialog opening at `startFolder`; empty when cancelled.
    virtual QString chooseFolder(const QString &title, const QString &startFolder) = 0;

    // A failed operation: what failed (with the path) and the system's reason.
    void reportError(const QString &what, const QString &reason);
    virtual void error(const QString &text, const QString &detail) = 0;
};
