// The start-up benchmark's baseline: a minimal Qt Widgets program (a label, an edit box and a button in a
// window of the main window's size) that starts as mirrel does, on the X11 platform, and ends at its first
// paint. It links Qt Widgets only.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("Input password"));
    column->addWidget(label);
    column->addWidget(new QLineEdit);
    column->addWidget(new QPushButton(QStringLiteral("Ok")));
    window.resize(514, 672);
    ExitAtFirstPaint paint(label);
    window.show();
    return QApplication::exec();
}
