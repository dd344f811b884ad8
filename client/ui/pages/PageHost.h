// What a page asks the window and must have the answer to at once: the window's state (locked, closing, a lock
// waiting, a database open, the first run, which password the password pages ask for, the current page and
// database), and the questions that wait for the user (a Yes/No question, the offer to save a database whose
// file is gone, the folder a file dialog starts in). Everything a page wants done it emits as a signal instead
// (FormPage), so that a page knows neither the window's class nor another page.
#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// Which password the password pages ask for or change.
enum MrPasswordType : int { mrpDatabase = 0, mrpLock = 1, mrpRecord = 2 };

class PageHost {
  public:
    virtual ~PageHost() = default;

    // The window: the parent of a page's dialogs and of the box that shows an error of its handlers.
    virtual QWidget* hostWindow() = 0;

    virtual bool isLocked() const = 0;
    // Whether a lock waits for work to end; the window has left the screen already.
    virtual bool isLockPending() const = 0;
    // Whether the window is closing: what a dialog asked about is gone with it.
    virtual bool isClosing() const = 0;
    virtual bool isDatabaseOpen() const = 0;
    virtual bool isFirstRun() const = 0;
    virtual MrPasswordType passwordType() const = 0;
    virtual QString currentDatabasePath() const = 0;
    // Whether page is the one the window shows now.
    virtual bool isCurrentPage(const QWidget* page) const = 0;

    // A Yes/No question (default No); false also when the window was locked or closed meanwhile.
    virtual bool askYesNo(const QString& text) = 0;
    // The open database's file is gone (why says how): offers to save the database at its path again or
    // elsewhere; true once the database is in a file at its (new) path.
    virtual bool offerFileBack(const QString& why) = 0;
    // Starts a file dialog in the current database's folder, or in the data folder when that is gone.
    virtual void setDialogInitialDir(QFileDialog& dialog) const = 0;
};
