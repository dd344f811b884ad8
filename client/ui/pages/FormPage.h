// The common base of the main window's pages. A page is one widget of the form's page control TabMain, named
// after the page; it builds its own design, owns its named controls and holds their handlers. It knows neither
// the window's class nor another page: what it wants done (show a message, switch to a page, run a cloud
// operation, open the drawer) it emits as a signal, and the window, which connects a page's signals when it
// builds the page, does it at once, as a call would (the connections are direct). What it must have an answer
// to at once it asks the PageHost it is given; its texts come from the UiText it is given, the store is the
// TdmDb it is given.
#pragma once

#include "MrGlobal.h"
#include "cloud/NetWork.h"
#include "pages/PageHost.h"

#include <QWidget>

class TdmDb;
class TdmNet;
class UiText;

// The pages in the order of TabMain.
enum class PageKind : int { InputPwd, Home, Detail, Option, Comment, Sync, NotebooksSel, OpenedDb, ModifyPwd, Count };

// What a page is given at its build.
struct PageContext {
    PageHost& host;
    const UiText& text;
    TdmDb& db;
    TdmNet* net;
};

class FormPage : public QWidget {
    Q_OBJECT

  public:
    FormPage(const char* name, const PageContext& context, QWidget* parent);

    // The page's texts that the translation of the whole window cannot give (details, key hints); runs after it.
    virtual void InitUiText() {}
    // Empties what the page shows of the open database and every secret it holds; runs at every lock.
    virtual void clearOnLock() {}

  signals:
    // A toast: a success's or a failure's.
    void promptWanted(const QString& text, bool success);
    // The message of a store or cloud result.
    void actionResultWanted(MrActionResult result);
    // A switch of TabMain to a page; while locked, the lock page shows instead of a page the lock does not allow.
    void pageWanted(PageKind page);
    // The back buttons: to the record list, or to the page before this one in TabMain.
    void homeWanted();
    void backWanted();
    void drawerWanted(bool shown);
    // The password change page, to create (or change) the password of a database or of a record.
    void modifyPasswordWanted(bool create, MrPasswordType kind, const QString& tip);
    // One cloud operation, run behind the busy overlay with its result shown.
    void netWorkWanted(const NetWork& work);

  protected:
    void requestNetWork(const NetWork& work) { emit netWorkWanted(work); }

    PageHost& host_;
    const UiText& text_;
    TdmDb& dmDb;
    TdmNet* dmNet;
};
