/*
 * Builds a page head for a style in one of two ways: from the bundled resources, by splicing that
 * style's line from the styles table into the shared page, or by asking the template servers in
 * turn. colours reads the CSS variables back out of the built-in head.
 */
#include "export/PageTemplates.h"

#include "export/PageLayout.h"

#include <QFile>
#include <QRegularExpression>

static void initTemplateResources() {
    Q_INIT_RESOURCE(templates);
}

namespace PageTemplates {

namespace {

QString resourceText(const QString& path) {
    // Registers the templates resource before reading, so the ":/export/" paths resolve; a path
    // that cannot be opened gives empty text.
    initTemplateResources();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

QString compose(const QString& page, const QString& styles, int style) {
    // Out-of-range style numbers fall back to 1, so 0 or 9 compose style 1.
    if (style < 1 || style > kStyleCount)
        style = 1;
    const QString number = QString::number(style);
    for (const QString& line : styles.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // Lines with fewer than three tab fields, or with another style's number, are skipped; if
        // no line matches, the page comes back with its marker untouched.
        if (fields.size() < 3 || fields.at(0) != number)
            continue;
        QString marked = QStringLiteral("<meta name=\"generator\" content=\"Talvik page style %1 (%2)\"/>")
                             .arg(number, fields.at(1));
        if (!fields.at(2).trimmed().isEmpty())
            marked += QStringLiteral("\n<style>") + fields.at(2).trimmed() + QStringLiteral("</style>");
        QString composed = page;
        // replace substitutes every occurrence of the marker, not only the first.
        return composed.replace(QLatin1String(kStyleMarker), marked);
    }
    return page;
}

QString builtin(int style) {
    return compose(resourceText(QStringLiteral(":/export/page.html")),
                   resourceText(QStringLiteral(":/export/styles.txt")), style);
}

QHash<QString, QString> colours(int style) {
    static const QRegularExpression rule(QStringLiteral(":root\\{([^}]*)\\}"));
    QHash<QString, QString> values;
    // Every :root{...} block is read in order, so a later block's value for a variable overwrites
    // an earlier one; declarations with nothing before the colon are skipped.
    for (auto it = rule.globalMatch(builtin(style)); it.hasNext();) {
        for (const QString& declaration : it.next().captured(1).split(QLatin1Char(';'))) {
            const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
            if (colon > 0)
                values.insert(declaration.left(colon).trimmed(), declaration.mid(colon + 1).trimmed());
        }
    }
    return values;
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
        // answer lives outside the loop, so when every server replies with "{@Error}", the last
        // server's reply is what is returned.
        if (!answer.contains(QStringLiteral("{@Error}")))
            break;
    }
    return answer;
}

}  // namespace PageTemplates
