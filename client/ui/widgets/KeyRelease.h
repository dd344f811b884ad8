// Acting on a key when it is released in a control, as the sign-in's boxes do with Enter and Escape: the
// action runs on the release of a key whose press the control has seen, and auto-repeat is ignored. A press
// that began elsewhere (Enter on a button that moved the focus here) does nothing when released here.
#pragma once

#include <QList>

#include <functional>

class QWidget;

// Runs action, inside Guarded over control's window, when one of keys is released in control.
void OnKeyReleased(QWidget* control, const QList<int>& keys, std::function<void()> action);
