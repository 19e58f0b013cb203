#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;
class PostHistory;

// The kept posts, newest first; "Restore" accepts with the chosen one.
class HistoryDialog : public QDialog
{
    Q_OBJECT

public:
    explicit HistoryDialog(const PostHistory &history, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    QPushButton *restoreButton() const { return m_restore; }
    // The chosen post's file, empty when none.
    QString chosenPath() const;

private:
    QListWidget *m_list;
    QPushButton *m_restore;
};
