// Text files that become records when dropped onto the window, and the help document: which files count as
// text, and reading one as UTF-8. A file is read whole into the editor, so a reading stops at a size cap
// rather than taking whatever a path yields (a huge log, a device that never ends).
#pragma once

#include <QString>

#include <stdexcept>

// A file above the size cap was not read.
class TextFileTooLarge : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class TextFiles {
  public:
    // The largest file read as text: 8 MiB.
    static constexpr qint64 kMaxBytes = qint64(8) * 1024 * 1024;
    // Below this size a file without an extension counts as text.
    static constexpr qint64 kNoExtensionLimit = 30720;

    // Whether a dropped file is taken as text: one of the known extensions in any letter case, or no extension
    // and a size below kNoExtensionLimit (a folder or a missing path counts as size -1, so as text; reading it
    // then fails).
    static bool IsTextFile(const QString& path);
    // The file's content decoded as UTF-8, a byte-order mark skipped. Only a regular file is read. Throws
    // TextFileTooLarge above kMaxBytes and std::runtime_error when the path names no regular file or the file
    // cannot be read.
    static QString LoadTextFile(const QString& path);
};
