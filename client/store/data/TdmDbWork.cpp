// The data module's long work: the slot runs it; the needs-sync flag that waited for it is raised after.
#include "data/TdmDb.h"

#include <exception>

void TdmDb::cancelWork() {
    work_.cancel();
}

bool TdmDb::isWorkCancelled() const {
    return work_.isCancelled();
}

void TdmDb::runWork(mirrel::StoreTask task, const std::function<void(mirrel::WorkControl&)>& work) {
    work_.run(task, connection_, work, [this] {
        // The flag that waited for the work, unless the work opened another database or synced this one.
        if (const auto flag = std::exchange(syncFlagAfterWork_, std::nullopt);
            flag && flag->session == DatabaseSession() && flag->syncedAt == synced_at()) {
            try {
                ShowSyncFlag(flag->synced);
            } catch (const std::exception& e) {
                DebugLog(QStringLiteral("Raising the sync flag failed: ") + QString::fromUtf8(e.what()));
            }
        }
    });
}
