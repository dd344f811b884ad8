// The program's application object. An exception that reaches the event loop from any handler the window did
// not guard itself is caught here and shown in the error box; nothing ever crosses Qt's event loop.
#pragma once

#include <QApplication>

class MrApplication : public QApplication {
    Q_OBJECT

  public:
    MrApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
