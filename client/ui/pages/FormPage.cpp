// The common base of the pages.
#include "pages/FormPage.h"

FormPage::FormPage(const char* name, const PageContext& context, QWidget* parent)
    : QWidget(parent), host_(context.host), text_(context.text), dmDb(context.db), dmNet(context.net) {
    setObjectName(QString::fromLatin1(name));
}
