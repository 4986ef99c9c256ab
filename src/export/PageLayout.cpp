/*
 * Pure helpers for the paged HTML export: page counts and row ranges, each page's file name and
 * folder, its title, and the navigation rows between pages. Every page name comes from
 * pageFileName, so the links, the in-browser go-to box and the files written all agree.
 */
#include "export/PageLayout.h"

#include "export/HtmlEscape.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace PageLayout {

int pageCount(int rows, int perPage, bool paging) {
    // There is also one page when perPage covers all rows or is not positive. For example, 1500
    // rows at 700 per page give (1500+699)/700 = 3 pages.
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
    // The last page takes the remainder: with 1500 rows at 700 per page, page 3 starts at row 1400
    // and holds 100.
    return rows - firstRow(page, perPage);
}

QString baseName(const QString& chosenFile) {
    // Cut before the first dot, so "chat.v2.html" gives "chat", and a name that starts with a dot
    // gives empty text.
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

namespace {
void appendPageLink(QString& row, const QString& base, int target, const QString& text) {
    row += QStringLiteral("<a href=\"");
    appendHtmlEscaped(row, pageFileName(base, target));
    row += QStringLiteral("\">") + text + QStringLiteral("</a>");
}

void appendPageNumber(QString& row, const QString& base, int k, int page) {
    if (k == page)
        row += QStringLiteral("<span class=\"current\">") + QString::number(k) + QStringLiteral("</span>");
    else
        appendPageLink(row, base, k, QString::number(k));
}
}  // namespace

QString navigationRow(const QString& base, int page, int pages) {
    QString row = QStringLiteral("<tr><td class=\"page\">");
    // Up to kAllPageLinks pages, every page number is written, the current one as a span instead
    // of a link.
    if (pages <= kAllPageLinks) {
        for (int k = 1; k <= pages; ++k)
            appendPageNumber(row, base, k, page);
        row += QStringLiteral("</td></tr>");
        return row;
    }
    // A long chat would start every page with a screen full of links: the neighbourhood of the
    // current page, the ends, and a box for any other page.
    if (page > 1)
        appendPageLink(row, base, page - 1, QStringLiteral("上一页"));
    // The window is kNeighbourPages either side, clipped to 1..pages. For example, page 15 of 40
    // shows 1, a gap, 5 to 25, a gap and 40.
    const int from = std::max(1, page - kNeighbourPages);
    const int to = std::min(pages, page + kNeighbourPages);
    if (from > 1)
        appendPageNumber(row, base, 1, page);
    // A gap mark appears only when at least one page lies between page 1 and the window; with from
    // == 2 they simply join.
    if (from > 2)
        row += QStringLiteral("<span class=\"gap\">…</span>");
    for (int k = from; k <= to; ++k)
        appendPageNumber(row, base, k, page);
    if (to < pages - 1)
        row += QStringLiteral("<span class=\"gap\">…</span>");
    if (to < pages)
        appendPageNumber(row, base, pages, page);
    if (page < pages)
        appendPageLink(row, base, page + 1, QStringLiteral("下一页"));
    // The page names are built in the browser from the base, which stays data (an attribute).
    row += QStringLiteral("<form class=\"goto\" style=\"display:inline;margin-left:1em\" data-base=\"");
    // The base is escaped as an attribute value and read back through getAttribute, so it never
    // becomes script text; the typed number is checked against 1..pages before the page changes.
    appendHtmlEscaped(row, base);
    row += QStringLiteral("\" onsubmit=\"var n=parseInt(this.elements[0].value,10);if(n>=1&&n<=") +
           QString::number(pages) +
           QStringLiteral(
               ")location.href=encodeURIComponent(this.getAttribute('data-base')+'_第'+n+'页.html');"
               "return false;\">跳到第<input type=\"number\" min=\"1\" max=\"") +
           QString::number(pages) +
           QStringLiteral(
               "\" style=\"width:5em\" title=\"页码\"/>页<button type=\"submit\">转到</button></form>");
    row += QStringLiteral("</td></tr>");
    return row;
}

QString bottomNavigationRow(const QString& topRow) {
    QString row = topRow;
    const QString pageClass = QStringLiteral("class=\"page\"");
    const qsizetype at = row.indexOf(pageClass);
    // Only the first class="page" is changed, and navigationRow writes it once at the row's start;
    // a row without it is returned unchanged.
    if (at >= 0)
        row.replace(at, pageClass.size(), QStringLiteral("class=\"page nob\""));
    return row;
}

QString withTitle(const QString& pageTemplate, const QString& title) {
    const QString marker = QString::fromUtf16(kTitleMarker);
    // The marker is matched in any case; a template without it comes back as it is, with no title.
    const qsizetype at = pageTemplate.indexOf(marker, 0, Qt::CaseInsensitive);
    if (at < 0)
        return pageTemplate;
    QString page = pageTemplate;
    return page.replace(at, marker.size(), htmlEscaped(title));
}

}  // namespace PageLayout
