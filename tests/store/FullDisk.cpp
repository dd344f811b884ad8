// The full-disk VFS: the default VFS with a file wrapper that refuses growing writes while the disk is full.
#include "FullDisk.h"

#include "sql/SqlCipher.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace fixtures {
namespace {

// Set by the FullDisk constructor and cleared by its destructor. It is atomic because SQLite may
// write from any thread.
std::atomic<bool> diskFull{false};
// Counts refusals over every FullDisk's lifetime and is never reset, so a test compares it before
// and after.
std::atomic<int> refused{0};
// The default VFS found at install time. Every file operation ends up in it.
sqlite3_vfs* realVfs = nullptr;
// A copy of the real VFS with its own name, file size and xOpen. Every other VFS method stays the
// real one's.
sqlite3_vfs fullVfs;

// The wrapper's file: its own header, then the real VFS's file.
struct WrappedFile {
    // Only the wrapper's header. The real VFS's file structure follows it directly, in the space
    // that szOsFile reserves at install.
    sqlite3_file base;
};

// The address one WrappedFile past the start, where wOpen had the real VFS build its file.
sqlite3_file* real(sqlite3_file* file) {
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<WrappedFile*>(file) + 1);
}

int wClose(sqlite3_file* f) {
    return real(f)->pMethods->xClose(real(f));
}
int wRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
}
// While the disk is full, a write ending past the current size is refused. With size 4096, a write
// at offset 4096 of 1024 bytes ends at 5120 and is refused, while one at offset 0 of 1024 bytes
// passes. An error from reading the size is returned as it is.
int wWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    if (diskFull.load()) {
        sqlite3_int64 size = 0;
        const int rc = real(f)->pMethods->xFileSize(real(f), &size);
        if (rc != SQLITE_OK)
            return rc;
        if (offset + amount > size) {
            ++refused;
            return SQLITE_FULL;
        }
    }
    return real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
}
int wTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return real(f)->pMethods->xTruncate(real(f), size);
}
int wSync(sqlite3_file* f, int flags) {
    return real(f)->pMethods->xSync(real(f), flags);
}
int wFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return real(f)->pMethods->xFileSize(real(f), size);
}
int wLock(sqlite3_file* f, int level) {
    return real(f)->pMethods->xLock(real(f), level);
}
int wUnlock(sqlite3_file* f, int level) {
    return real(f)->pMethods->xUnlock(real(f), level);
}
int wCheckReservedLock(sqlite3_file* f, int* out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int wFileControl(sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int wSectorSize(sqlite3_file* f) {
    return real(f)->pMethods->xSectorSize(real(f));
}
int wDeviceCharacteristics(sqlite3_file* f) {
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}

// Version 1 of the methods: no shared memory (the files use a rollback journal) and no memory mapping.
const sqlite3_io_methods kMethods = {.iVersion = 1,
                                     .xClose = wClose,
                                     .xRead = wRead,
                                     .xWrite = wWrite,
                                     .xTruncate = wTruncate,
                                     .xSync = wSync,
                                     .xFileSize = wFileSize,
                                     .xLock = wLock,
                                     .xUnlock = wUnlock,
                                     .xCheckReservedLock = wCheckReservedLock,
                                     .xFileControl = wFileControl,
                                     .xSectorSize = wSectorSize,
                                     .xDeviceCharacteristics = wDeviceCharacteristics,
                                     .xShmMap = nullptr,
                                     .xShmLock = nullptr,
                                     .xShmBarrier = nullptr,
                                     .xShmUnmap = nullptr,
                                     .xFetch = nullptr,
                                     .xUnfetch = nullptr};

// pMethods is cleared first. If the real open leaves its own pMethods null, the wrapper stays null
// too, so SQLite calls no xClose on a file that was never opened. The real VFS's return code is
// passed on unchanged.
int wOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    file->pMethods = nullptr;
    const int rc = realVfs->xOpen(realVfs, name, real(file), flags, outFlags);
    if (real(file)->pMethods != nullptr)
        file->pMethods = &kMethods;
    return rc;
}

} // namespace

// std::call_once runs the setup once. If it throws, the flag stays unset, so a later call tries
// again.
void installFullDiskVfs() {
    static std::once_flag once;
    std::call_once(once, [] {
        realVfs = sqlite3_vfs_find(nullptr);
        if (realVfs == nullptr)
            throw std::runtime_error("no default SQLite VFS");
        // The struct copy keeps pAppData and the real VFS's other methods, such as deleting and
        // checking files.
        fullVfs = *realVfs;
        fullVfs.zName = "mirrel-full-disk";
        fullVfs.szOsFile = int(sizeof(WrappedFile)) + realVfs->szOsFile;
        fullVfs.xOpen = wOpen;
        // The 1 makes this VFS the default for connections opened after this point.
        if (sqlite3_vfs_register(&fullVfs, 1) != SQLITE_OK)
            throw std::runtime_error("the full-disk VFS could not be registered");
    });
}

// Installs before switching on, so the first FullDisk already has the VFS in place.
FullDisk::FullDisk() {
    installFullDiskVfs();
    diskFull = true;
}

FullDisk::~FullDisk() {
    diskFull = false;
}

int FullDisk::refusedWrites() {
    return refused.load();
}

} // namespace fixtures
