// The building blocks of the main window's design, shared by its pages and overlays: named controls made the
// same way everywhere (tool buttons 48 by 48, header bars 48 high, password boxes with their show button,
// labels for outside text that are never translated), and the wiring of a handler through Guarded.
#pragma once

#include "app/EventGuard.h"

#include <QObject>
#include <QString>

class QAction;
class QFileDialog;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace design {

template <class W> W* make(const char* name, QWidget* parent) {
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QToolButton* tool(const char* name, const QString& hint, const QString& glyph, QWidget* parent);
QLabel* label(const char* name, const QString& text, QWidget* parent);
// A label that shows outside text: never rich text, never translated.
QLabel* plainLabel(const char* name, QWidget* parent);
// A tooltip that shows outside text as it stands: a tooltip that looks like HTML is shown as rich text, whose
// images are read from wherever they point. Long texts are cut.
QString plainToolTip(const QString& text);
QLineEdit* edit(const char* name, const QString& prompt, bool password, QWidget* parent);
// Has Qt's file dialog show its files' dates in the window's language: its model formats them in the system's.
void showDatesInWindowLanguage(QFileDialog& dialog);
// Empties a password box, its undo history too, and wipes the text it held unless someone else still holds it
// (that holder's copy is wiped where its use ends).
void clearPasswordBox(QLineEdit* box);
QPushButton* button(const char* name, const QString& text, QWidget* parent);
// A tool bar 48 high with its controls in a row.
QFrame* header(const char* name, QWidget* parent);
QHBoxLayout* rowOf(QWidget* w);
QVBoxLayout* column(QWidget* w);
// The column of a form's boxes: 24 from the edges, 12 between them.
QVBoxLayout* formColumn(QWidget* w);
QLabel* title(const char* name, const QString& text, QWidget* parent);
QAction* action(const char* name, const QString& text, QObject* parent);
// A menu item that runs an action: the item has its own text (with a key hint), the action the behaviour.
QAction* menuItemOf(QMenu* menu, const char* name, QAction* runs);

// Runs handler on signal inside Guarded, so that an error it raises is shown over window.
template <class Sender, class Signal, class Handler>
void connectGuarded(QWidget* window, Sender* sender, Signal signal, Handler handler) {
    QObject::connect(sender, signal, window, [window, handler] { Guarded(handler, window); });
}

} // namespace design
