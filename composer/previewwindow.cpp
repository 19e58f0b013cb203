#include "previewwindow.h"

#include <QPalette>
#include <QVBoxLayout>

namespace {

// The markup is the user's own text: nothing it names is fetched or opened,
// not even a local file behind an <img>.
class InertBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int, const QUrl &) override { return QVariant(); }
};

} // namespace

PreviewWindow::PreviewWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
    , m_browser(new InertBrowser(this))
{
    setObjectName(QStringLiteral("frmPreview"));
    m_browser->setObjectName(QStringLiteral("rtbPreview"));
    m_browser->setAccessibleName(QStringLiteral("Preview"));
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    QPalette page = m_browser->palette();
    page.setColor(QPalette::Base, Qt::white);
    page.setColor(QPalette::Text, Qt::black);
    m_browser->setPalette(page);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(480, 360);
    setMarkup(QString());
}

void PreviewWindow::setMarkup(const QString &markup)
{
    m_browser->setHtml(markup);
    setWindowTitle(QStringLiteral("Preview - %1 characters").arg(markup.size()));
}
