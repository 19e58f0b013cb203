#include "composerwindow.h"

#include "markupconverter.h"
#include "richtextbox.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QVBoxLayout>

ComposerWindow::ComposerWindow(QWidget *parent)
    : QWidget(parent)
    , m_rtbMain(new RichTextBox(this))
    , m_rtbConvert(new RichTextBox(this))
    , m_cmdConvert(new QPushButton(QStringLiteral("&Convert && Copy"), this))
{
    setObjectName(QStringLiteral("frmQV"));
    setWindowTitle(QStringLiteral("Quorvane text changer"));
    m_rtbMain->setObjectName(QStringLiteral("rtbMain"));
    m_rtbConvert->setObjectName(QStringLiteral("rtbConvert"));
    m_cmdConvert->setObjectName(QStringLiteral("cmdConvert"));
    m_rtbConvert->setText(QStringLiteral("Converted text"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_rtbMain);
    layout->addWidget(m_cmdConvert);
    layout->addWidget(m_rtbConvert);
    connect(m_cmdConvert, &QPushButton::clicked, this, &ComposerWindow::convertAndCopy);
    resize(416, 409);
}

void ComposerWindow::convertAndCopy()
{
    const int n = m_rtbMain->textLength();
    m_rtbMain->setEnabled(false);
    const QString markup = MarkupConverter::convert(*m_rtbMain->document(), m_toCol);
    m_rtbConvert->setText(markup);
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(markup);
    m_rtbMain->setEnabled(true);
    m_rtbMain->select(n, 0);
}
