// A disk that fills up on demand, as a failing fixture for writes of the database layer. SQLite reaches
// files only through its VFS, so the fixture puts a VFS of its own in front of the default one: while a
// FullDisk lives, every write that would make a file grow fails with SQLITE_FULL, as on a full file system;
// writes within a file's size still succeed. Root is as bound by it as anyone, unlike file permissions.
//
// A connection keeps the VFS it was opened with: open the database after installFullDiskVfs().
#pragma once

namespace fixtures {

// Makes the full-disk VFS the default for every connection opened from now on; it writes normally while no
// FullDisk lives. Safe to call more than once.
void installFullDiskVfs();

class FullDisk {
  public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Writes refused so far.
    static int refusedWrites();
};

} // namespace fixtures
