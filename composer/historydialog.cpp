/*
 * Lists a history's entries, each labelled with its time in the locale's short format and the
 * first line of its file. Each item holds its file's path for chosenPath to return. The dialog is
 * accepted by Restore, the Return key or a double click.
 */
#include "historydialog.h"

#include "posthistory.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

HistoryDialog::HistoryDialog(const PostHistory &history, QWidget *parent)
    : QDialog(parent)
    , m_list(new QListWidget(this))
    , m_restore(new QPushButton(QStringLiteral("Restore"), this))
{
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(QStringLiteral("History"));
    m_list->setObjectName(QStringLiteral("lstHistory"));
    m_list->setAccessibleName(QStringLiteral("Converted posts"));
    m_restore->setObjectName(QStringLiteral("cmdRestore"));

    for (const PostHistory::Entry &entry : history.entries()) {
        const QString when = QLocale().toString(entry.time, QLocale::ShortFormat);
        auto *item = new QListWidgetItem(when + QStringLiteral("  ") + PostHistory::firstLine(entry.path),
                                         m_list);
        // The item keeps the path itself; the label is only for display.
        item->setData(Qt::UserRole, entry.path);
    }

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(m_restore, QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // Return in the list restores the chosen post.
    m_restore->setDefault(true);
    // Restore starts disabled and then follows whether a row is current. It is connected before
    // the first row is chosen, so choosing that row enables it.
    m_restore->setEnabled(false);
    connect(m_list, &QListWidget::currentRowChanged, this,
            [this](int row) { m_restore->setEnabled(row >= 0); });

    // The newest post is chosen to start with.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(420, 320);
}

QString HistoryDialog::chosenPath() const
{
    const QListWidgetItem *item = m_list->currentItem();
    // Empty when the list has no current item, as with an empty history.
    return item ? item->data(Qt::UserRole).toString() : QString();
}
