#include "export/PageLayout.h"

#include "export/HtmlEscape.h"

#include <QDir>
#include <QFileInfo>

namespace PageLayout {

int pageCount(int rows, int perPage, bool paging) {
    if (!paging || perPage <= 0 || perPage >= rows)
        return 1;
    return (rows + perPage - 1) / perPage;
}

int firstRow(int page, int perPage) {
    return (page - 1) * perPage;
}

int rowsOnPage(int page, int pages, int rows, int perPage) {
    if (pages == 1)
        return rows;
    if (page < pages)
        return perPage;
    return rows - firstRow(page, perPage);
}

QString baseName(const QString& chosenFile) {
    return QFileInfo(chosenFile).fileName().section(QLatin1Char('.'), 0, 0);
}

QString pageFileName(const QString& base, int page) {
    return base + QStringLiteral("_第") + QString::number(page) + QStringLiteral("页.html");
}

QString folderOf(const QString& chosenFile) {
    QString folder = QFileInfo(chosenFile).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString displayName(const QString& label4, const QString& label3) {
    if (!label4.trimmed().isEmpty())
        return label4;
    QString account = label3;
    return account.remove(QStringLiteral("帐号："));
}

QString pageTitle(const QString& displayName, int page, int pages) {
    if (pages <= 1)
        return displayName + QStringLiteral(" 的记录");
    return displayName + QStringLiteral(" 第") + QString::number(page) + QStringLiteral("页的记录");
}

QString navigationRow(const QString& base, int page, int pages) {
    QString row = QStringLiteral("<tr><td class=\"page\">");
    for (int k = 1; k <= pages; ++k) {
        if (k == page) {
            row +=
                QStringLiteral("<span class=\"current\">") + QString::number(k) + QStringLiteral("</span>");
        } else {
            row += QStringLiteral("<a href=\"");
            appendHtmlEscaped(row, pageFileName(base, k));
            row += QStringLiteral("\">") + QString::number(k) + QStringLiteral("</a>");
        }
    }
    row += QStringLiteral("</td></tr>");
    return row;
}

QString bottomNavigationRow(const QString& topRow) {
    QString row = topRow;
    const QString pageClass = QStringLiteral("class=\"page\"");
    const qsizetype at = row.indexOf(pageClass);
    if (at >= 0)
        row.replace(at, pageClass.size(), QStringLiteral("class=\"page nob\""));
    return row;
}

QString withTitle(const QString& pageTemplate, const QString& title) {
    const QString marker = QString::fromUtf16(kTitleMarker);
    const qsizetype at = pageTemplate.indexOf(marker, 0, Qt::CaseInsensitive);
    if (at < 0)
        return pageTemplate;
    QString page = pageTemplate;
    return page.replace(at, marker.size(), htmlEscaped(title));
}

}  // namespace PageLayout
