// The routines every part of the program shares: where the program keeps its files, the normalising of a
// record's link before it is opened, the display form of Unix times, the platform code sent to the service,
// the diagnostic hook DebugLog, and MrActionResult, the result that store and cloud operations return
// instead of raising. None of them keeps state or raises an error of its own.
#pragma once

#include <QString>
#include <QtGlobal>

// The user interface switches on these numbers, so they never change. MRR_INVALID_PATH, MRR_EMPTY_PWD and
// MRR_ITEM_EXITED are produced by no operation; they keep their numbers.
enum MrActionResult : int {
    MRR_SUCCESS = 0,
    MRR_UNKNOWN_ERROR = 1,
    MRR_INVALID_PATH = 2,
    MRR_INVALID_PWD = 3,
    MRR_EMPTY_PWD = 4,
    MRR_INVALID_INPUT = 5,
    MRR_INVALID_DB_VERSION = 6,
    MRR_FILE_EXITED = 7,
    MRR_ITEM_EXITED = 8,
    MRR_SHOW_ERROR = 10,
    MRR_NEED_RELOGIN = 11,
    MRR_PROCESS_MESSAGE = 12,
    MRR_SERVER_ERROR = 13,
    MRR_DB_LOCKED = 14,
    MRR_SELECT_NOTEBOOK = 15,
    MRR_OPEN_NOTEBOOK = 16,
};

// The folder "mirrel" in the user's Documents folder. It is created (owner-only, with any missing parents)
// when it does not exist; the path is returned in any case.
QString GetDataFolder();

// The folder of the running program file followed directly by fileName.
QString GetExeFolderFile(const QString& fileName);

// folder and fileName joined by one path separator.
QString CombineDataPath(const QString& folder, const QString& fileName);

// fileName in the data folder.
QString GetDataFilePath(const QString& fileName);

// The settings file in the data folder: the program file's name without its last extension, then "d.ini".
QString GetSettingsFilePath();

// The database opened, and created when missing, when no recent database exists.
QString GetDefaultDatabasePath();

// The address handed to the browser for a record's link: trimmed, and given "http://" unless it already
// starts with "http://" or "https:/" (exact case).
QString NormalizeUrl(const QString& text);

// Unix seconds as local time "yyyy-MM-dd HH:mm:ss", with the daylight-saving offset of that instant.
QString FormatUnixTime(quint32 seconds);

// The platform code that the client report sends to the service.
int GetOsCode();

// The diagnostic hook of the whole program. It writes nothing; it is one function so that a debug build can
// route it somewhere. Callers never pass passwords or keys.
void DebugLog(const QString& line);
