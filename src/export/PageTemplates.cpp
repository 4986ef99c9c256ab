#include "export/PageTemplates.h"

#include "export/PageLayout.h"

#include <QFile>

static void initTemplateResources() {
    Q_INIT_RESOURCE(templates);
}

namespace PageTemplates {

QString builtin(int style) {
    initTemplateResources();
    if (style < 1 || style > kStyleCount)
        style = 1;
    QFile file(QStringLiteral(":/export/style/%1.html").arg(style));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString requestUrl(const QString& base, int style) {
    return base + QStringLiteral("ExportHtml/header.php?vcode=") + QLatin1String(kVersionCode) +
           QStringLiteral("&style=") + QString::number(style);
}

QString tipBeforeTry(int j) {
    if (j <= 1)
        return QStringLiteral("正在与服务器 1 对接，请稍候...");
    return QStringLiteral("服务器 %1 对接失败，正在尝试与服务器 %2 对接...").arg(j - 1).arg(j);
}

bool isUsable(const QString& answer) {
    return answer.contains(QString::fromUtf16(PageLayout::kTitleMarker), Qt::CaseInsensitive);
}

QString obtain(const QStringList& servers, int style, const Fetch& fetch,
               const std::function<void(int)>& tip) {
    if (servers.isEmpty())
        return builtin(style);
    QString answer;
    for (int j = 1; j <= servers.size(); ++j) {
        if (tip)
            tip(j);
        answer = fetch(requestUrl(servers.at(j - 1), style), QString::fromUtf16(PageLayout::kTitleMarker));
        if (!answer.contains(QStringLiteral("{@Error}")))
            break;
    }
    return answer;
}

}  // namespace PageTemplates
