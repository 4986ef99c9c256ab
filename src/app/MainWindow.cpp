#include "app/MainWindow.h"

#include "app/AppPaths.h"
#include "app/IniSettings.h"
#include "store/StoreLayout.h"

#include <QDir>

TForm1::TForm1(AppContext& context, QWidget* parent) : QMainWindow(parent), m_context(context) {
    setWindowTitle(QStringLiteral("iosTalvik 130608"));
    const QString recd = m_context.settings.readString(QStringLiteral("Global"), QStringLiteral("RecD"),
                                                       AppPaths::documentsFolder() + QDir::separator());
    m_context.transferStore = StoreLayout::transferStorePath(recd);
}
