// The program's desktop services.
#include "desktop/DesktopPlatform.h"

#include "MrGlobal.h"
#include "desktop/QtTrayHost.h"
#include "desktop/X11IdleSource.h"
#include "desktop/X11InputMonitor.h"
#include "desktop/XdgAutostart.h"

#include <QCoreApplication>
#include <QFileInfo>

// The autostart entry is named after the executable's base name without its last suffix, so
// "/opt/mirrel/mirrel" gives "mirrel".
DesktopPlatform::DesktopPlatform()
    : input_(std::make_unique<X11InputMonitor>()), idle_(std::make_unique<X11IdleSource>()),
      tray_(std::make_unique<QtTrayHost>()),
      autostart_(std::make_unique<XdgAutostart>(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(),
                                                QStringLiteral("Mirrel"))) {
    // A failed start only logs: every other service still works.
    if (!input_->start())
        DebugLog(QStringLiteral("No raw input from the X server: the global keys are off"));
}

// Defaulted here, where the member types are complete, as each unique_ptr's deleter needs them.
DesktopPlatform::~DesktopPlatform() = default;

WinPlatform DesktopPlatform::view() const {
    // The pointers are borrowed and stay valid only while this object lives.
    return WinPlatform{input_.get(), idle_.get(), tray_.get(), autostart_.get()};
}
