#pragma once

#include <QString>

// How the paged HTML export cuts a chat into pages and names and links them.
namespace PageLayout {

// Rows per page offered by the window, the first being the default.
inline constexpr int kPerPageChoices[] = {700, 1000, 1500, 3000, 5000, 10000};

// ceil(rows / perPage) when paging is on and the rows do not fit one page; otherwise 1.
int pageCount(int rows, int perPage, bool paging);
// First row (from 0) and number of rows of page n (from 1).
int firstRow(int page, int perPage);
int rowsOnPage(int page, int pages, int rows, int perPage);

// The chosen file's name without its folder, up to its first dot.
QString baseName(const QString& chosenFile);
// B + "_第" + n + "页.html"
QString pageFileName(const QString& base, int page);
// The folder of the chosen file, ending with a separator.
QString folderOf(const QString& chosenFile);

// The display name of the chat: Label4's text, or when that is blank Label3's without "帐号：".
QString displayName(const QString& label4, const QString& label3);
// " 的记录" for a single page, " 第n页的记录" for page n of several.
QString pageTitle(const QString& displayName, int page, int pages);

// Up to this many pages every page links every page; beyond, a page links the first and last
// pages, the previous and next, kNeighbourPages either side of itself, and has a "go to" box.
inline constexpr int kAllPageLinks = 20;
inline constexpr int kNeighbourPages = 10;

// The top navigation row of page n of N, and the bottom row made from it.
QString navigationRow(const QString& base, int page, int pages);
QString bottomNavigationRow(const QString& topRow);

// Replaces the first "{@title}" (any case) of the template by the title, escaped for the page.
QString withTitle(const QString& pageTemplate, const QString& title);

inline constexpr char16_t kTitleMarker[] = u"{@title}";
inline constexpr char kPageEnd[] = "</table></div></body></html>";

}  // namespace PageLayout
