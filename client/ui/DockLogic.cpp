// The docking arithmetic and its state.
#include "DockLogic.h"

#include "UiMath.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int kStep = 250;
// Units of the window left on screen when rolled in at the left, top and right edges, and at the bottom.
constexpr int kStrip = 10;
constexpr int kBottomStrip = 5;
constexpr int kEdgeLeft = 1;
constexpr int kEdgeTop = 2;
constexpr int kEdgeRight = 3;
constexpr int kEdgeBottom = 4;
// Of a header wider than this, this much on a display is enough to take hold of it.
constexpr int kHeaderGrip = 100;
// Saved coordinates beyond this lie on no display; held to it, they leave no room for overflow.
constexpr int kFarAway = 1 << 24;

// Left and top edges inclusive, right and bottom exclusive.
bool inside(const QRect& r, const QPoint& p) {
    return p.x() >= r.x() && p.x() < r.x() + r.width() && p.y() >= r.y() && p.y() < r.y() + r.height();
}

int keptOnScreen(int start, int length, int screenLength) {
    if (start < 0)
        return 0;
    if (start + length > screenLength)
        return screenLength - length;
    return start;
}

} // namespace

DockLogic::DockLogic(DockWindow& window, DockScreen& screen, DockTimer& roll, DockTimer& detect, DockTimer& welcome)
    : window_(window), screen_(screen), TimerRoll(roll), TimerDetect(detect), TimerWelcome(welcome) {}

QPoint DockLogic::CenteredTopLeft(const QRect& screen, const QSize& window) {
    return {screen.x() + int(RoundHalfEven((screen.width() - window.width()) / 2.0)),
            screen.y() + int(RoundHalfEven((screen.height() - window.height()) / 2.0))};
}

bool DockLogic::HeaderOnScreen(const QRect& bounds, const std::vector<QRect>& workAreas) {
    const qint64 left = bounds.x(), top = bounds.y(), right = left + bounds.width();
    const qint64 grip = std::min(bounds.width(), kHeaderGrip);
    for (const QRect& a : workAreas) {
        const qint64 shown = std::min<qint64>(right, a.x() + a.width()) - std::max<qint64>(left, a.x());
        if (top >= a.y() && top + kHeaderHeight <= qint64(a.y()) + a.height() && shown >= grip)
            return true;
    }
    return false;
}

QSize DockLogic::FittedClientSize(const QSize& client, const QSize& outer, const QRect& workArea) {
    const int frameWidth = outer.width() - client.width(), frameHeight = outer.height() - client.height();
    return {outer.width() > workArea.width() ? std::max(1, workArea.width() - frameWidth) : client.width(),
            outer.height() > workArea.height() ? std::max(1, workArea.height() - frameHeight) : client.height()};
}

QPoint DockLogic::KeptInArea(const QRect& bounds, const QRect& workArea) {
    // The far side first, then the near one: what does not fit sticks out at the right and the bottom.
    const int x = std::max(std::min(bounds.x(), workArea.x() + workArea.width() - bounds.width()), workArea.x());
    const int y = std::max(std::min(bounds.y(), workArea.y() + workArea.height() - bounds.height()), workArea.y());
    return {x, y};
}

QRect DockLogic::relativeBounds() const {
    return window_.bounds().translated(-screen_.screen().topLeft());
}

void DockLogic::moveRelative(const QPoint& topLeft) {
    window_.moveTo(topLeft + screen_.screen().topLeft());
}

bool DockLogic::fitsScreen(const QRect& b) const {
    const QRect s = screen_.screen();
    return b.width() <= s.width() && b.height() <= s.height() && !window_.isMaximized();
}

int DockLogic::GetDockEdge() const {
    const QRect b = relativeBounds();
    const QRect s = screen_.screen();
    if (b.x() <= kStrip)
        return kEdgeLeft;
    if (b.x() + b.width() >= s.width() - kStrip)
        return kEdgeRight;
    if (b.y() <= kStrip)
        return kEdgeTop;
    if (b.y() + b.height() > s.height())
        return kEdgeBottom;
    return 0;
}

void DockLogic::RollIn() {
    if (TimerRoll.isActive())
        return;
    const QRect b = relativeBounds();
    const QRect s = screen_.screen();
    if (!fitsScreen(b))
        return;
    const int L = b.x(), T = b.y(), W = b.width(), H = b.height();
    if (L > kStrip && L + W < s.width() - kStrip && T > kStrip && T + H < s.height())
        return;
    if (L + W < 0 || T + H < 0 || T > s.height() || L > s.width()) {
        window_.moveTo(CenteredTopLeft(s, b.size()));
        return;
    }
    m_nRollType = GetDockEdge();
    if (m_nRollType > 0) {
        m_bRollIn = true;
        rollStepFrom_.reset();
        TimerRoll.start();
    }
}

void DockLogic::RollOut() {
    if (TimerRoll.isActive())
        return;
    m_bRollIn = false;
    rollStepFrom_.reset();
    TimerRoll.start();
}

void DockLogic::UnrollIfRolled() {
    if (!m_bRolled)
        return;
    m_bRolled = false;
    RollOut();
}

QPoint DockLogic::slideEnd(const QRect& b) const {
    const QRect s = screen_.screen();
    const int L = b.x(), T = b.y(), W = b.width(), H = b.height(), SW = s.width(), SH = s.height();
    if (m_bRollIn) {
        switch (m_nRollType) {
        case kEdgeLeft:
            return {kStrip - W, keptOnScreen(T, H, SH)};
        case kEdgeTop:
            return {L, kStrip - H};
        case kEdgeRight:
            return {SW - kStrip, keptOnScreen(T, H, SH)};
        default:
            return {L, SH - kBottomStrip};
        }
    }
    switch (m_nRollType) {
    case kEdgeLeft:
        return {0, T};
    case kEdgeTop:
        return {L, 0};
    case kEdgeRight:
        return {SW - W + kStrip, T};
    default:
        return {L, SH - H + kBottomStrip};
    }
}

void DockLogic::TimerRollTimer() {
    if (m_nRollType < kEdgeLeft || m_nRollType > kEdgeBottom) {
        finishSlide();
        return;
    }
    const QRect b = relativeBounds();
    const QRect s = screen_.screen();
    const int L = b.x(), T = b.y(), W = b.width(), H = b.height(), SW = s.width(), SH = s.height();
    std::optional<QPoint> step;
    if (m_bRollIn) {
        switch (m_nRollType) {
        case kEdgeLeft:
            if (L + W + kStrip > kStep)
                step = QPoint(L - kStep, T);
            break;
        case kEdgeTop:
            if (T + H + kStrip > kStep)
                step = QPoint(L, T - kStep);
            break;
        case kEdgeRight:
            if (SW - L > kStep)
                step = QPoint(L + kStep, T);
            break;
        default:
            if (SH - T - kStrip > kStep)
                step = QPoint(L, T + kStep);
            break;
        }
    } else {
        switch (m_nRollType) {
        case kEdgeLeft:
            if (-L > kStep)
                step = QPoint(L + kStep, T);
            break;
        case kEdgeTop:
            if (-T > kStep)
                step = QPoint(L, T + kStep);
            break;
        case kEdgeRight:
            if (L + W - SW > kStep)
                step = QPoint(L - kStep, T);
            break;
        default:
            if (T + H - SH > kStep)
                step = QPoint(L, T - kStep);
            break;
        }
    }
    const bool held = rollStepFrom_ && *rollStepFrom_ == b.topLeft();
    if (step && !held) {
        rollStepFrom_ = b.topLeft();
        moveRelative(*step);
        return;
    }
    moveRelative(slideEnd(b));
    finishSlide();
}

void DockLogic::finishSlide() {
    m_bRolled = m_bRollIn;
    TimerRoll.stop();
    rollStepFrom_.reset();
    // A move the window system reported as the user's while the program slid the window (a window manager's
    // late answer to one of the program's moves) moved it no further than the slide did.
    if (sizeMoveFrom_)
        sizeMoveFrom_ = window_.bounds();
    // A window brought back while the pointer is elsewhere stays until the pointer has passed over it.
    if (!m_bRollIn && !pointerNear(2))
        m_bRolled = true;
    TimerDetect.start();
}

bool DockLogic::pointerNear(int margin) const {
    const std::optional<QPoint> p = screen_.pointer();
    return p && inside(window_.bounds().adjusted(-margin, -margin, margin, margin), *p);
}

void DockLogic::TimerDetectTimer() {
    // The pointer is read once a tick: each read is a round trip to the display, four times a second.
    const std::optional<QPoint> p = screen_.pointer();
    if (!p)
        return;
    const bool near = inside(window_.bounds().adjusted(-2, -2, 2, 2), *p);
    if (m_bRolled && near) {
        TimerDetect.stop();
        UnrollIfRolled();
    } else if (!m_bRolled && !near) {
        m_nRollType = 0;
        RollIn();
        TimerDetect.stop();
    }
}

void DockLogic::StartWelcome() {
    m_bShowWelcome = false;
    welcomeStepFrom_.reset();
    TimerWelcome.stop();
    TimerWelcome.setInterval(kWelcomeFirstMs);
    TimerWelcome.start();
}

void DockLogic::TimerWelcomeTimer() {
    const QRect b = relativeBounds();
    if (!m_bShowWelcome) {
        TimerWelcome.stop();
        // A window that does not fit would end the slide off the screen with nothing to bring it back.
        if (!fitsScreen(b)) {
            window_.moveTo(CenteredTopLeft(screen_.screen(), b.size()));
            return;
        }
        TimerWelcome.setInterval(kWelcomeStepMs);
        m_bShowWelcome = true;
        TimerWelcome.start();
        return;
    }
    const bool held = welcomeStepFrom_ && *welcomeStepFrom_ == b.topLeft();
    if (b.y() + b.height() > kStrip && !held) {
        welcomeStepFrom_ = b.topLeft();
        moveRelative({b.x(), b.y() - kStep});
        return;
    }
    TimerWelcome.stop();
    welcomeStepFrom_.reset();
    moveRelative({b.x(), kStrip - b.height()});
    RollIn();
}

void DockLogic::OnEnterSizeMove() {
    TimerDetect.stop();
    sizeMoveFrom_ = window_.bounds();
}

void DockLogic::OnWindowHeld() {
    // A slide moving the window now would tear it from under the pointer.
    slideHeld_ = slideHeld_ || TimerRoll.isActive();
    TimerRoll.stop();
    rollStepFrom_.reset();
}

void DockLogic::OnExitSizeMove() {
    const bool moved = sizeMoveFrom_ && *sizeMoveFrom_ != window_.bounds();
    sizeMoveFrom_.reset();
    const bool held = std::exchange(slideHeld_, false);
    // A click during a slide: the slide goes on to its end.
    if (held && !moved) {
        TimerRoll.start();
        return;
    }
    // The window stands where the user left it, in view, whatever its last slide was.
    if (moved)
        m_bRolled = false;
    // A maximised window fills the screen and touches every edge, but it is no panel to slide away.
    if (window_.isMaximized()) {
        m_nRollType = 0;
        TimerDetect.stop();
        return;
    }
    m_nRollType = GetDockEdge();
    const QRect grown = window_.bounds().adjusted(-2, -3, 2, 3);
    const QRect d = screen_.desktop();
    const bool within = grown.x() >= d.x() && grown.y() >= d.y() && grown.x() + grown.width() <= d.x() + d.width() &&
                        grown.y() + grown.height() <= d.y() + d.height();
    if (within)
        TimerDetect.stop();
    else
        TimerDetect.start();
}

void DockLogic::ShowFromTray() {
    if (m_nRollType > 0)
        RollOut();
    else if (!window_.isMaximized() && !HeaderOnScreen(window_.bounds(), screen_.workAreas()))
        CentreOnScreen();
}

void DockLogic::fitWorkArea() {
    const QSize client = window_.clientSize();
    const QSize fitted = FittedClientSize(client, window_.bounds().size(), screen_.workArea());
    if (fitted != client)
        window_.resizeClient(fitted);
}

void DockLogic::CentreOnScreen() {
    fitWorkArea();
    const QSize size = window_.bounds().size();
    window_.moveTo(KeptInArea(QRect(CenteredTopLeft(screen_.screen(), size), size), screen_.workArea()));
}

void DockLogic::Undock() {
    m_nRollType = 0;
    m_bRolled = false;
    TimerRoll.stop();
    TimerDetect.stop();
}

void DockLogic::StopDockTimers() {
    TimerDetect.stop();
    TimerRoll.stop();
    // A lock during the first run's welcome slide ends it: the window is no longer shown to slide.
    TimerWelcome.stop();
}

DockPosition DockLogic::SavePosition() const {
    const QRect b = window_.bounds();
    const QSize client = window_.clientSize();
    return {b.x(), b.y(), client.width(), client.height(), window_.isMaximized() ? kStateMaximised : m_nRollType};
}

void DockLogic::RestorePosition(const DockPosition& saved) {
    if (saved.State == kStateMaximised) {
        window_.setMaximized(true);
        return;
    }
    window_.setMaximized(false);
    const QRect s = screen_.screen();
    // A saved size that does not fit the screen keeps the design size.
    const QSize design = window_.clientSize();
    window_.resizeClient({saved.Width > 0 && s.width() > saved.Width ? saved.Width : design.width(),
                          saved.Height > 0 && s.height() > saved.Height ? saved.Height : design.height()});
    // The design size itself may be taller than a small screen's work area.
    fitWorkArea();
    // The edges place the window by the size it now has, which is not the size read when that did not fit.
    const QSize size = window_.bounds().size();
    const int W = size.width(), H = size.height();
    const int L = std::clamp(saved.Left, -kFarAway, kFarAway), T = std::clamp(saved.Top, -kFarAway, kFarAway);
    if (saved.State == 0) {
        if (HeaderOnScreen(QRect(QPoint(L, T), size), screen_.workAreas()))
            window_.moveTo({L, T});
        else
            CentreOnScreen();
        return;
    }
    m_bRolled = true;
    m_nRollType = saved.State;
    TimerDetect.start();
    // The saved coordinate along the edge is absolute; only the screen's own edges are relative. Along the edge
    // the window stays clear of the desktop's panels, so that its header can be reached.
    const QRect a = screen_.workArea();
    const int top = a.y() + keptOnScreen(T - a.y(), H, a.height());
    const int left = a.x() + keptOnScreen(L - a.x(), W, a.width());
    switch (saved.State) {
    case kEdgeLeft:
        window_.moveTo({s.x() + kStrip - W, top});
        break;
    case kEdgeTop:
        window_.moveTo({left, s.y() + kStrip - H});
        break;
    case kEdgeRight:
        window_.moveTo({s.x() + s.width() - kStrip, top});
        break;
    case kEdgeBottom:
        window_.moveTo({left, s.y() + s.height() - kBottomStrip});
        break;
    default:
        break;
    }
}
