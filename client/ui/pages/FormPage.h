// The common base of the main window's pages. A page is one widget of the form's page control TabMain, named
// after the page; it builds its own design, owns its named controls and holds their handlers. It reaches the
// rest of the window only through the form's public operations (page switching, messages, the database
// opening sequence, the lock state, the drawer) and through the data modules, never through another page's
// controls: where it needs another page to act, it calls a named operation of that page or of the form.
#pragma once

#include <QWidget>

class TFormMain;
class TdmDb;
class TdmNet;

class FormPage : public QWidget {
    Q_OBJECT

  public:
    FormPage(const char* name, TFormMain& form, TdmDb& db, TdmNet* net, QWidget* parent);

    // The page's texts that the translation of the whole window cannot give (details, key hints); runs after it.
    virtual void InitUiText() {}
    // Empties what the page shows of the open database and every secret it holds; runs at every lock.
    virtual void clearOnLock() {}

  protected:
    TFormMain& form_;
    TdmDb& dmDb;
    TdmNet* dmNet;
};
