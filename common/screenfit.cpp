#include "screenfit.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

QMargins frameMargins(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

bool frameKnown(const QWidget *window)
{
    return window->frameGeometry() != window->geometry();
}

// Platforms with a window manager report the frame some time after the window
// is mapped; the offscreen and minimal ones never have one.
bool frameMayCome()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// Taller than the caption of any frame a window manager gives a window.
constexpr int CaptionGuess = 40;

int clampStart(int start, int length, int areaStart, int areaLength)
{
    // Too large: the start edge wins, so the caption and close button stay reachable.
    return qMax(areaStart, qMin(start, areaStart + areaLength - length));
}

// The caption (and with it the close button and the way to move the window)
// is out of reach: no user puts a window there on purpose.
bool captionUnreachable(const QWidget *window)
{
    const QRect area = ScreenFit::availableArea(window);
    const QRect outer = window->frameGeometry();
    return !area.isEmpty() && (outer.top() < area.top() || !area.intersects(outer));
}

class Keeper : public QObject
{
public:
    explicit Keeper(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        setObjectName(QStringLiteral("screenFitKeeper"));
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::Show) {
            m_framed.invalidate();
            // The show event comes before the widget hands its geometry to
            // the native window: fit once that is done.
            QTimer::singleShot(0, this, [this] {
                if (!m_window || !m_window->isVisible())
                    return;
                ScreenFit::fit(m_window);
                if (frameMayCome() && !frameKnown(m_window))
                    waitForFrame(100);
                else
                    m_framed.start();
            });
        } else if (event->type() == QEvent::Move && m_window->isVisible()) {
            QTimer::singleShot(0, this, [this] { refitAfterMove(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // A window manager places a new window (a dialog centred on its owner)
    // when it gets round to it, which on a busy machine is after our fit and
    // may be seconds after the window showed: moves are fitted again until a
    // while after the frame became known. Later moves are the user's own,
    // except one that puts the caption out of reach.
    void refitAfterMove()
    {
        if (!m_window || !m_window->isVisible() || !frameKnown(m_window))
            return;
        if (!m_framed.isValid())
            m_framed.start();
        if (m_framed.elapsed() < SettleMilliseconds || captionUnreachable(m_window))
            ScreenFit::fit(m_window);
    }

    void waitForFrame(int triesLeft)
    {
        QTimer::singleShot(100, this, [this, triesLeft] {
            if (!m_window || !m_window->isVisible())
                return;
            if (frameKnown(m_window) || triesLeft == 0) {
                if (!m_framed.isValid())
                    m_framed.start();
                ScreenFit::fit(m_window);
            } else {
                waitForFrame(triesLeft - 1);
            }
        });
    }

    static constexpr qint64 SettleMilliseconds = 3000;
    QPointer<QWidget> m_window;
    // Since the window manager's frame was first seen on this showing.
    QElapsedTimer m_framed;
};

} // namespace

namespace ScreenFit {

QRect availableArea(const QWidget *window)
{
    QScreen *screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void moveFrameTo(QWidget *window, const QPoint &topLeft)
{
    // A QWindow placed by its frame asks the window manager for north-west
    // gravity; a QWidget moved after creation would place its client area
    // there and leave the caption above the screen.
    if (QWindow *handle = window->windowHandle())
        handle->setFramePosition(topLeft);
    else
        window->move(topLeft);
}

void fit(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    const QRect area = availableArea(window);
    if (area.isEmpty())
        return;
    const QMargins frame = frameMargins(window);
    const QSize room = area.size().shrunkBy(frame);
    const QSize size = window->size();
    if (size.width() > room.width() || size.height() > room.height())
        window->resize(size.boundedTo(room));

    const QRect outer = window->frameGeometry();
    const QPoint inside(clampStart(outer.x(), outer.width(), area.x(), area.width()),
                        clampStart(outer.y(), outer.height(), area.y(), area.height()));
    // A window placed by its client area (as a dialog centred on its owner
    // is) and too near the top for a caption. Qt reads the frame's size again
    // only when the window is next configured: a frame the window manager
    // adds after Qt last read it stays unknown, and no later fit would see
    // the caption above the screen. Asking for the frame's position instead
    // lets the window manager put the frame there, whenever it comes.
    const bool captionMayNotFit = frameMayCome() && !frameKnown(window) && outer.top() < area.top() + CaptionGuess;
    if (inside != outer.topLeft() || captionMayNotFit)
        moveFrameTo(window, inside);
}

void keepOnScreen(QWidget *window)
{
    if (window && !window->findChild<Keeper *>(QStringLiteral("screenFitKeeper"), Qt::FindDirectChildrenOnly))
        new Keeper(window);
}

void placeAtCorner(QWidget *window, const QSize &outer)
{
    const QRect area = availableArea(window);
    const QMargins frame = frameMargins(window);
    QSize size = outer.boundedTo(area.size()).shrunkBy(frame);
    window->resize(size.expandedTo(QSize(1, 1)));
    moveFrameTo(window, area.topLeft());
}

} // namespace ScreenFit
