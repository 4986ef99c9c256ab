#include "uikit/Theme.h"

#include "uikit/AppResources.h"

#include <QApplication>
#include <QFile>
#include <QFont>

namespace Theme {

bool apply(QApplication& app) {
    // The window texts are Chinese: prefer the classic UI font and fall back to Noto CJK.
    QFont::insertSubstitutions(QStringLiteral("微软雅黑"),
                               {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK JP")});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(9);
    app.setFont(font);

    loadAppResources();
    QFile sheet(QStringLiteral(":/talvik/style.qss"));
    if (!sheet.open(QIODevice::ReadOnly))
        return false;
    app.setStyle(QStringLiteral("Fusion"));
    app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    return true;
}

}  // namespace Theme
