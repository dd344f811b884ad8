// The docking arithmetic and its state.
#include "window/DockLogic.h"

#include "widgets/UiMath.h"

#include <algorithm>
#include <cstddef>
#include <optional>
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
// A roll-in step answered by a move of more than this many units back against the slide (more than a window
// manager's border) is the manager keeping the window where it is.
constexpr int kManagerSlack = 2;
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

std::vector<QRect> workAreas(const std::vector<DockMonitor>& monitors) {
    std::vector<QRect> areas;
    for (const DockMonitor& m : monitors)
        areas.push_back(m.workArea);
    return areas;
}

// The monitor that holds the most of the bounds (the first of a tie), or nothing when none holds any of it.
std::optional<std::size_t> monitorHolding(const QRect& bounds, const std::vector<DockMonitor>& monitors) {
    std::optional<std::size_t> best;
    qint64 most = 0;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const QRect shared = monitors[i].geometry.intersected(bounds);
        const qint64 area = shared.isEmpty() ? 0 : qint64(shared.width()) * shared.height();
        if (area > most) {
            most = area;
            best = i;
        }
    }
    return best;
}

// The monitor a window with these bounds stands on: the one that holds the most of it, else the nearest.
std::size_t monitorOf(const QRect& bounds, const std::vector<DockMonitor>& monitors) {
    if (const std::optional<std::size_t> holding = monitorHolding(bounds, monitors))
        return *holding;
    // Of a window on none, the nearest: the gaps between the two rectangles across and down, added up.
    std::size_t nearest = 0;
    qint64 least = -1;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const QRect& m = monitors[i].geometry;
        const qint64 left = bounds.x(), top = bounds.y(), right = left + bounds.width(), bottom = top + bounds.height();
        const qint64 mRight = qint64(m.x()) + m.width(), mBottom = qint64(m.y()) + m.height();
        const qint64 gap =
            std::max<qint64>({0, m.x() - right, left - mRight}) + std::max<qint64>({0, m.y() - bottom, top - mBottom});
        if (least < 0 || gap < least) {
            least = gap;
            nearest = i;
        }
    }
    return nearest;
}

// The monitor a window docked at the edge with these bounds belongs to: the one that holds its strip on the inner
// side, which stays in view rolled in; nothing when none holds it.
std::optional<std::size_t> dockedMonitor(const QRect& bounds, int edge, const std::vector<DockMonitor>& monitors) {
    const int L = bounds.x(), T = bounds.y(), W = bounds.width(), H = bounds.height();
    switch (edge) {
    case kEdgeLeft:
        return monitorHolding(QRect(L + W - kStrip, T, kStrip, H), monitors);
    case kEdgeTop:
        return monitorHolding(QRect(L, T + H - kStrip, W, kStrip), monitors);
    case kEdgeRight:
        return monitorHolding(QRect(L, T, kStrip, H), monitors);
    case kEdgeBottom:
        return monitorHolding(QRect(L, T, W, kBottomStrip), monitors);
    default:
        return std::nullopt;
    }
}

// Whether the edge of monitor on is a docking edge for a window with these bounds: rolled in there, the window
// would lie on no other monitor.
bool isDockingEdge(const std::vector<DockMonitor>& monitors, std::size_t on, int edge, const QRect& bounds) {
    const QRect m = monitors[on].geometry;
    const int W = bounds.width(), H = bounds.height();
    // Where the window would lie beyond the edge once rolled in: at the sides it is kept on the monitor
    // vertically first.
    const int sideTop = m.y() + keptOnScreen(bounds.y() - m.y(), H, m.height());
    QRect beyond;
    switch (edge) {
    case kEdgeLeft:
        beyond = QRect(m.x() - W, sideTop, W, H);
        break;
    case kEdgeTop:
        beyond = QRect(bounds.x(), m.y() - H, W, H);
        break;
    case kEdgeRight:
        beyond = QRect(m.x() + m.width(), sideTop, W, H);
        break;
    case kEdgeBottom:
        beyond = QRect(bounds.x(), m.y() + m.height(), W, H);
        break;
    default:
        return false;
    }
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        if (i != on && monitors[i].geometry.intersects(beyond))
            return false;
    }
    return true;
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

std::vector<DockMonitor> DockLogic::monitors() const {
    std::vector<DockMonitor> ms = screen_.monitors();
    if (ms.empty())
        ms.push_back({});
    return ms;
}

QRect DockLogic::monitorRect() const {
    const std::vector<DockMonitor> ms = monitors();
    return ms[monitorOf(window_.bounds(), ms)].geometry;
}

bool DockLogic::fitsScreen(const QRect& b, const QRect& s) const {
    return b.width() <= s.width() && b.height() <= s.height() && !window_.isMaximized();
}

int DockLogic::dockEdge(const std::vector<DockMonitor>& ms, const QRect& bounds) const {
    const std::size_t on = monitorOf(bounds, ms);
    const QRect s = ms[on].geometry;
    const QRect b = bounds.translated(-s.topLeft());
    const auto docking = [&](int edge) { return isDockingEdge(ms, on, edge, bounds); };
    if (b.x() <= kStrip && docking(kEdgeLeft))
        return kEdgeLeft;
    if (b.x() + b.width() >= s.width() - kStrip && docking(kEdgeRight))
        return kEdgeRight;
    if (b.y() <= kStrip && docking(kEdgeTop))
        return kEdgeTop;
    if (b.y() + b.height() > s.height() && docking(kEdgeBottom))
        return kEdgeBottom;
    return 0;
}

int DockLogic::GetDockEdge() const {
    return dockEdge(monitors(), window_.bounds());
}

void DockLogic::RollIn() {
    if (TimerRoll.isActive())
        return;
    const std::vector<DockMonitor> ms = monitors();
    const QRect bounds = window_.bounds();
    const QRect s = ms[monitorOf(bounds, ms)].geometry;
    const QRect b = bounds.translated(-s.topLeft());
    if (!fitsScreen(b, s))
        return;
    const int L = b.x(), T = b.y(), W = b.width(), H = b.height();
    if (L > kStrip && L + W < s.width() - kStrip && T > kStrip && T + H < s.height())
        return;
    // Wholly off the monitor nearest to it, the window is on none.
    if (L + W < 0 || T + H < 0 || T > s.height() || L > s.width()) {
        window_.moveTo(CenteredTopLeft(ms.front().geometry, b.size()));
        return;
    }
    m_nRollType = dockEdge(ms, bounds);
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

QPoint DockLogic::slideEnd(const QRect& b, const QRect& s) const {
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
    const QRect bounds = window_.bounds();
    // A roll-in step the window manager answered by putting the window back against the slide: it keeps the
    // window where it is, and the slide ends there.
    if (rollStepFrom_ && m_bRollIn) {
        const QPoint asked = rollStepTo_ - *rollStepFrom_, went = bounds.topLeft() - *rollStepFrom_;
        const qint64 along = qint64(asked.x()) * went.x() + qint64(asked.y()) * went.y();
        if (along < -qint64(kStep) * kManagerSlack) {
            finishSlide();
            return;
        }
    }
    const QRect s = monitorRect();
    const QRect b = bounds.translated(-s.topLeft());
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
    const bool held = rollStepFrom_ && *rollStepFrom_ == bounds.topLeft();
    if (step && !held) {
        rollStepFrom_ = bounds.topLeft();
        rollStepTo_ = *step + s.topLeft();
        window_.moveTo(rollStepTo_);
        return;
    }
    window_.moveTo(slideEnd(b, s) + s.topLeft());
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
    noteNormal();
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
    const QRect s = monitorRect();
    const QRect b = window_.bounds().translated(-s.topLeft());
    if (!m_bShowWelcome) {
        TimerWelcome.stop();
        // A window that does not fit would end the slide off the screen with nothing to bring it back.
        if (!fitsScreen(b, s)) {
            window_.moveTo(CenteredTopLeft(monitors().front().geometry, b.size()));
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
        window_.moveTo(QPoint(b.x(), b.y() - kStep) + s.topLeft());
        return;
    }
    TimerWelcome.stop();
    welcomeStepFrom_.reset();
    window_.moveTo(QPoint(b.x(), kStrip - b.height()) + s.topLeft());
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
    noteNormal();
    const std::vector<DockMonitor> ms = monitors();
    const QRect bounds = window_.bounds();
    m_nRollType = dockEdge(ms, bounds);
    // Only a window at or beyond a docking edge of its monitor watches the pointer.
    const std::size_t on = monitorOf(bounds, ms);
    const QRect s = ms[on].geometry;
    const QRect grown = bounds.adjusted(-2, -3, 2, 3);
    const auto docking = [&](int edge) { return isDockingEdge(ms, on, edge, bounds); };
    const bool crosses = (grown.x() < s.x() && docking(kEdgeLeft)) ||
                         (grown.x() + grown.width() > s.x() + s.width() && docking(kEdgeRight)) ||
                         (grown.y() < s.y() && docking(kEdgeTop)) ||
                         (grown.y() + grown.height() > s.y() + s.height() && docking(kEdgeBottom));
    if (crosses)
        TimerDetect.start();
    else
        TimerDetect.stop();
}

bool DockLogic::dockedPlaceGone(const std::vector<DockMonitor>& ms) const {
    if (m_nRollType < kEdgeLeft || m_nRollType > kEdgeBottom)
        return false;
    const QRect bounds = window_.bounds();
    const std::optional<std::size_t> on = dockedMonitor(bounds, m_nRollType, ms);
    return !on || !isDockingEdge(ms, *on, m_nRollType, bounds);
}

void DockLogic::ShowFromTray() {
    // The monitor it was docked to went while the window was away.
    if (dockedPlaceGone(monitors())) {
        Undock();
        CentreOnScreen();
    } else if (m_nRollType > 0) {
        RollOut();
    } else if (!window_.isMaximized() && !HeaderOnScreen(window_.bounds(), workAreas(monitors()))) {
        CentreOnScreen();
    }
}

void DockLogic::fitWorkArea(const QRect& workArea) {
    const QSize client = window_.clientSize();
    const QSize fitted = FittedClientSize(client, window_.bounds().size(), workArea);
    if (fitted != client)
        window_.resizeClient(fitted);
}

void DockLogic::noteNormal() {
    if (!window_.isMaximized())
        normal_ = QRect(window_.bounds().topLeft(), window_.clientSize());
}

void DockLogic::CentreOnScreen() {
    const DockMonitor primary = monitors().front();
    fitWorkArea(primary.workArea);
    const QSize size = window_.bounds().size();
    window_.moveTo(KeptInArea(QRect(CenteredTopLeft(primary.geometry, size), size), primary.workArea));
    noteNormal();
}

void DockLogic::Undock() {
    m_nRollType = 0;
    m_bRolled = false;
    TimerRoll.stop();
    TimerDetect.stop();
}

void DockLogic::ScreensChanged() {
    if (window_.isMaximized())
        return;
    const std::vector<DockMonitor> ms = monitors();
    const QRect bounds = window_.bounds();
    if (dockedPlaceGone(ms)) {
        Undock();
        CentreOnScreen();
        return;
    }
    if (m_nRollType != 0)
        return;
    if (!HeaderOnScreen(bounds, workAreas(ms))) {
        CentreOnScreen();
        return;
    }
    // A panel that came after the window was placed: the window and its frame fit the work area again.
    const QRect area = ms[monitorOf(bounds, ms)].workArea;
    if (bounds.width() > area.width() || bounds.height() > area.height()) {
        fitWorkArea(area);
        window_.moveTo(KeptInArea(QRect(bounds.topLeft(), window_.bounds().size()), area));
        noteNormal();
    }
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
    if (window_.isMaximized())
        return {b.x(), b.y(), client.width(), client.height(), kStateMaximised, normal_};
    return {b.x(), b.y(), client.width(), client.height(), m_nRollType, QRect(b.topLeft(), client)};
}

void DockLogic::RestorePosition(const DockPosition& saved, bool framed) {
    if (saved.State == kStateMaximised) {
        if (saved.Normal && !window_.isMaximized()) {
            const QRect n = *saved.Normal;
            RestorePosition({n.x(), n.y(), n.width(), n.height(), 0, std::nullopt});
            if (!framed)
                return;
        }
        window_.setMaximized(true);
        return;
    }
    window_.setMaximized(false);
    const std::vector<DockMonitor> ms = monitors();
    const int L = std::clamp(saved.Left, -kFarAway, kFarAway), T = std::clamp(saved.Top, -kFarAway, kFarAway);
    // A saved size that does not fit the monitor the saved place is on (the primary, when on none) keeps the
    // design size.
    const QSize design = window_.clientSize();
    const QSize savedSize(saved.Width > 0 ? saved.Width : design.width(),
                          saved.Height > 0 ? saved.Height : design.height());
    const DockMonitor& m = ms[monitorHolding(QRect(QPoint(L, T), savedSize), ms).value_or(0)];
    window_.resizeClient({saved.Width > 0 && m.geometry.width() > saved.Width ? saved.Width : design.width(),
                          saved.Height > 0 && m.geometry.height() > saved.Height ? saved.Height : design.height()});
    // The design size itself may be taller than a small monitor's work area.
    fitWorkArea(m.workArea);
    // The edges place the window by the size it now has, which is not the size read when that did not fit.
    const QSize size = window_.bounds().size();
    const int W = size.width(), H = size.height();
    const QRect place(QPoint(L, T), size);
    if (saved.State == 0) {
        if (HeaderOnScreen(place, workAreas(ms)))
            window_.moveTo({L, T});
        else
            CentreOnScreen();
        noteNormal();
        return;
    }
    // A docked place on a monitor that is gone, or at an edge another monitor now lies beyond.
    const std::optional<std::size_t> on = dockedMonitor(place, saved.State, ms);
    const bool knownEdge = saved.State >= kEdgeLeft && saved.State <= kEdgeBottom;
    if (knownEdge && (!on || !isDockingEdge(ms, *on, saved.State, place))) {
        Undock();
        CentreOnScreen();
        return;
    }
    m_bRolled = true;
    m_nRollType = saved.State;
    TimerDetect.start();
    if (!knownEdge)
        return;
    // The saved coordinate along the edge is absolute; only the monitor's own edges are relative. Along the
    // edge the window stays clear of the desktop's panels, so that its header can be reached.
    const QRect s = ms[*on].geometry;
    const QRect a = ms[*on].workArea;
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
    default:
        window_.moveTo({left, s.y() + s.height() - kBottomStrip});
        break;
    }
    noteNormal();
}
