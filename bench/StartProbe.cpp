// The program's run as mirrel makes it (RunProgram), ended at the first paint of the page its start shows,
// which must be the password page. The start-up benchmark starts it under the name mirrel, so that it reads
// the program's own settings file.
#include "app/ProgramMain.h"
#include "mainform/TFormMain.h"
#include "pages/database/PageInputPwd.h"

#include <QEvent>
#include <QStackedWidget>

#include <cstdlib>

namespace {

// Ends the process at the first paint of the watched widget: the start is over.
class ExitAtFirstPaint : public QObject {
  public:
    explicit ExitAtFirstPaint(QWidget* watched) { watched->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            std::_Exit(0);
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    return RunProgram(argc, argv, [](TFormMain& form) {
        if (form.TabMain->currentWidget() != form.pageInputPwd())
            std::_Exit(2);
        new ExitAtFirstPaint(form.pageInputPwd());
    });
}
