/*
 * Declares the Prompter that shows real Qt dialogs. Its fallback parent can be changed later
 * through setParent.
 */
#pragma once

#include "prompter.h"

#include <QPointer>
#include <QWidget>

// The real dialogs, parented to `parent` so they stay above it.
class QtPrompter : public Prompter
{
public:
    explicit QtPrompter(QWidget *parent = nullptr);
    void setParent(QWidget *parent) { m_parent = parent; }

    int message(const QString &text, const QString &caption, Buttons buttons,
                Icon icon = NoIcon, const QString &detail = QString()) override;
    QString input(const QString &prompt, const QString &title, const QString &initial = QString()) override;
    FileChoice chooseFile(FileMode mode, const QString &filters, const QString &title,
                          int filterIndex) override;
    quint32 chooseColour(quint32 current) override;
    QString chooseFolder(const QString &title, const QString &startFolder) override;
    void error(const QString &text, const QString &detail) override;

private:
    // A guarded pointer, so a deleted parent reads as null and the dialog opens with no parent
    // instead of a dangling one.
    QPointer<QWidget> m_parent;
};
