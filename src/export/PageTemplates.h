#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// The head of an exported page for each of the eight page styles: built in, or fetched from the
// template servers when the settings name any.
namespace PageTemplates {

inline constexpr int kStyleCount = 8;
inline constexpr char kVersionCode[] = "20130608";

// The page head is one page shared by all styles, with the colours and font of style 1; a style
// replaces kStyleMarker with its name and its own colours, read from a table of lines
// "number<TAB>name<TAB>CSS". The server's header.php composes the same way.
inline constexpr char kStyleMarker[] = "<!--{@style}-->";
QString compose(const QString& page, const QString& styles, int style);

// The built-in head of style 1 to 8 (others give style 1).
QString builtin(int style);

// The CSS variables ("--bg", "--accent", …) a built-in style ends with: the page's defaults, then
// the style's own values over them.
QHash<QString, QString> colours(int style);

// The request path for a base address: base + "ExportHtml/header.php?vcode=20130608&style=N".
QString requestUrl(const QString& base, int style);

// Fetches with the marker "{@title}" from the servers in order, stopping at the first answer
// without "{@Error}"; the last answer stands. tip(j) runs before try j (from 1). With no server
// the built-in head is the answer. fetch is the HTTP fetch (FetchMarkedText in the program).
using Fetch = std::function<QString(const QString& url, const QString& marker)>;
QString obtain(const QStringList& servers, int style, const Fetch& fetch,
               const std::function<void(int)>& tip);

// The busy window's tip before try j.
QString tipBeforeTry(int j);
// A usable head holds the title marker.
bool isUsable(const QString& answer);

}  // namespace PageTemplates
