// The event filter behind OnKeyReleased.
#include "widgets/KeyRelease.h"

#include "app/EventGuard.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {

class KeyReleaseFilter : public QObject {
  public:
    KeyReleaseFilter(QWidget* control, QList<int> keys, std::function<void()> action)
        : QObject(control), control_(control), keys_(std::move(keys)), action_(std::move(action)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only events for the control this filter was made for are handled; anything else passes
        // through untouched.
        if (watched != control_)
            return false;
        if (event->type() == QEvent::FocusOut) {
            // Losing the focus forgets a pending press, so a key held while the focus left does
            // nothing when it is later released here.
            pressed_ = -1;
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Only listed keys are recorded, and auto-repeat presses are skipped; a newer listed
            // press replaces the older one.
            if (keys_.contains(key->key()) && !key->isAutoRepeat())
                pressed_ = key->key();
        } else if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The release must match the recorded key exactly, so a release whose press this
            // control never saw is ignored.
            if (!key->isAutoRepeat() && key->key() == pressed_) {
                // The press is cleared before the action runs, so each action needs a fresh press.
                pressed_ = -1;
                Guarded(action_, control_->window());
                // Returning true consumes the release, so the control itself never receives it.
                return true;
            }
        }
        return false;
    }

  private:
    QWidget* control_;
    QList<int> keys_;
    std::function<void()> action_;
    // Holds -1 while no listed press is pending.
    int pressed_ = -1;
};

} // namespace

void OnKeyReleased(QWidget* control, const QList<int>& keys, std::function<void()> action) {
    control->installEventFilter(new KeyReleaseFilter(control, keys, std::move(action)));
}
