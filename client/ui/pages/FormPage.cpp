// The common base of the pages.
#include "pages/FormPage.h"

FormPage::FormPage(const char* name, TFormMain& form, TdmDb& db, TdmNet* net, QWidget* parent)
    : QWidget(parent), form_(form), dmDb(db), dmNet(net) {
    setObjectName(QString::fromLatin1(name));
}
