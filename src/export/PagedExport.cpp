/*
 * Writes a chat as one or more HTML pages. run writes every page from scratch. runContinued
 * extends an earlier export: it rewrites the last page, or every earlier page when new pages
 * appear and their navigation changes, and then adds the new pages. Each page is a BOM, the
 * template head with its title, a navigation row, message blocks built by appendBlock around
 * appendContent's media or text, and a fixed end. Media are copied through the shared MediaExport
 * as blocks are written, and the faces used are gathered in m_faces and written to face/ after the
 * last page.
 */
#include "export/PagedExport.h"

#include "base/UserError.h"
#include "browse/MessageKindTable.h"
#include "export/FaceCodes.h"
#include "export/FacePictures.h"
#include "export/HtmlEscape.h"
#include "export/KindBlocks.h"
#include "export/MediaExport.h"
#include "export/PageLayout.h"
#include "export/SaveTarget.h"

#include <QDir>
#include <QFile>

namespace {

// Text is buffered up to about this many characters before it is written, so memory holds roughly
// this much plus one block rather than a whole page.
constexpr qsizetype kFlushChars = 128 * 1024;
// Progress hooks and event processing run once every 64 rows and after each call's last row.
constexpr int kRowsBetweenEvents = 64;
// A browser's parser stops at a script and paints what it has; without these stops a page of
// thousands of messages is parsed and laid out in one piece, and the tab freezes meanwhile.
constexpr int kBlocksBetweenParserStops = 200;
constexpr char kParserStop[] = "<script></script>";

// Hooks are optional: an empty std::function is skipped, because calling it would throw
// bad_function_call.
void call(const std::function<void()>& hook) {
    if (hook)
        hook();
}

template <typename T>
void call(const std::function<void(T)>& hook, T value) {
    if (hook)
        hook(value);
}

// Converts the buffered text to UTF-8 and empties the buffer; the BOM written first at each page
// marks the file as UTF-8.
void flush(QString& chunk, SaveTarget& target) {
    target.write(chunk.toUtf8());
    chunk.clear();
}

// What a page's audio element points at: the WAV copied, or the result code the page's script
// shows a reason for.
QString voiceSource(const MediaExport::VoiceLink& voice) {
    switch (voice.outcome) {
        case VoiceOutcome::Converted:
            return voice.link;
        case VoiceOutcome::Missing:
            return QStringLiteral("Faid0.zh");
        case VoiceOutcome::TooLarge:
            return QStringLiteral("Faid1.zh");
        case VoiceOutcome::NoWav:
            return QStringLiteral("Faid2.zh");
        case VoiceOutcome::NoAmrFile:
            return QStringLiteral("Faid3.zh");
        case VoiceOutcome::NoLibrary:
            return QStringLiteral("Faid6.zh");
        case VoiceOutcome::NoLibraryEntry:
            return QStringLiteral("Faid7.zh");
        case VoiceOutcome::NoSilkDecoder:
            return QStringLiteral("Faid8.zh");
        case VoiceOutcome::SilkDamaged:
            return QStringLiteral("Faid9.zh");
    }
    // Reached only for an outcome value outside the listed cases, which gets the same code as
    // Missing.
    return QStringLiteral("Faid0.zh");
}
}  // namespace

PagedExport::PagedExport(Options options, MediaExport& media, Hooks hooks)
    : m_options(std::move(options)), m_media(media), m_hooks(std::move(hooks)) {
    // An empty faceFolderUrl means local face pictures, written to face/ beside the pages at the
    // end; otherwise face images point at the given address.
    m_faceFolder = m_options.faceFolderUrl.isEmpty() ? QStringLiteral("face/") : m_options.faceFolderUrl;
}

void PagedExport::appendText(QString& out, const QString& text, const QString& faceFolder, QSet<int>* used) {
    FaceCodes::appendReplaced(out, htmlEscaped(text), faceFolder, used);
}

void PagedExport::appendBlock(QString& out, const ExportRow& row, const QString& displayName,
                              QStringView content) {
    out += QStringLiteral(
        "<tr onmouseover=\"$(this).addClass('a1')\" onmouseout=\"$(this).removeClass('a1')\" "
        "class=\"t1tr1\"><td class=\"t1td1\">");
    // Only the sender "我", after trimming, marks an own message, and notice types are checked
    // before it and take precedence.
    const bool mine = row.sender.trimmed() == QStringLiteral("我");
    if (isNotice(row.type))
        out += QStringLiteral("<table class=\"t2 cn\"><tr><td class=\"t2td1\">");
    else if (mine)
        out += QStringLiteral("<table class=\"t2 cg\"><tr><td class=\"t2td1\">我");
    else {
        out += QStringLiteral("<table class=\"t2 cr\"><tr><td class=\"t2td1\">");
        // A group member's name stands in the sender column where the other party's mark would.
        const bool member = !row.sender.trimmed().isEmpty() && row.sender != QStringLiteral("对方");
        appendHtmlEscaped(out, member ? row.sender : displayName);
    }
    out += QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;<span class=\"time\">");
    appendHtmlEscaped(out, row.time);
    out += QStringLiteral("</span></td></tr><tr><td class=\"t2td2\">");
    out += content;
    out += QStringLiteral("</td></tr></table></td></tr>");
}

void PagedExport::appendContent(QString& out, const ExportRow& row) {
    const MessageKindTable::Media media = MessageKindTable::media(row.type);
    if (media == MessageKindTable::Media::Picture) {
        if (!m_options.pictures) {
            out += QStringLiteral("<span class=\"noex\">您没有选择导出图片！</a></span>");
            return;
        }
        // ExportPicture may return empty text, which leaves both href and src empty.
        const QString link = htmlEscaped(m_media.ExportPicture(row.localId));
        out += QStringLiteral("<a href=\"") + link +
               QStringLiteral("\" rel=\"gallery\" class=\"pirobox_gall\">");
        // The link and the picture name the same copy: one copy, and one error box if it fails.
        out += QStringLiteral("<img src=\"") + link + QStringLiteral("\" class=\"pic\" /></a>");
        return;
    }
    if (media == MessageKindTable::Media::Voice) {
        if (!m_options.voice) {
            out += QStringLiteral("<span class=\"noex\">您没有选择导出语音！</a></span>");
            return;
        }
        // ExportVoice runs for every voice row, and its outcome picks the source: the WAV link or
        // a result code that the page's script explains.
        out += QStringLiteral("<audio src=\"") +
               htmlEscaped(voiceSource(m_media.ExportVoice(row.localId, row.voiceMs))) +
               QStringLiteral("\" controls=\"audioplayer_") + htmlEscaped(row.localId) +
               QStringLiteral("\">");
        out += QStringLiteral("<span class=\"nojs\">您的浏览器不支持音频播放&nbsp;>>&nbsp;<a href=\"") +
               htmlEscaped(m_options.audioHelpUrl) +
               QStringLiteral("\" target=\"_blank\">解决方法</a></span>");
        out += QStringLiteral("</audio>");
        return;
    }
    // Body kinds copy their files only when the matching option is on, and location maps follow
    // the pictures option.
    if (ExportRow::needsBody(row.type) && !row.body.isEmpty()) {
        const MessageKinds::Parsed parsed = MessageKinds::read(row.type, row.body);
        KindBlocks::Media media;
        switch (parsed.kind) {
            case MessageKinds::Kind::Video:
                media.filesWanted = m_options.videos;
                if (m_options.videos) {
                    const MediaExport::VideoLinks links = m_media.ExportVideo(row.localId);
                    media.film = links.film;
                    media.poster = links.poster;
                }
                break;
            case MessageKinds::Kind::File:
                media.filesWanted = m_options.files;
                if (m_options.files)
                    media.attachment = m_media.ExportAttachment(row.localId, parsed.fileExt);
                break;
            case MessageKinds::Kind::Location:
                if (m_options.pictures)
                    media.mapPicture = m_media.ExportLocationPicture(row.localId);
                break;
            default:
                break;
        }
        KindBlocks::append(out, parsed, media, [this](QString& to, const QString& text) {
            appendText(to, text, m_faceFolder, &m_faces);
        });
        return;
    }
    // Other messages, and body kinds whose body is empty, are written as escaped text with face
    // codes replaced.
    appendText(out, row.content, m_faceFolder, &m_faces);
}

void PagedExport::writeBlocks(QString& chunk, SaveTarget& target, ExportRowSource& rows, int first, int count,
                              int start) {
    for (int i = 0; i < count; ++i) {
        // start lets a continued page keep counting from the rows it already holds, so a parser
        // stop falls every 200 blocks of the page. For example, start 650 puts the first stop at i
        // = 150, before the page's row 800.
        if (start + i > 0 && (start + i) % kBlocksBetweenParserStops == 0)
            chunk += QLatin1String(kParserStop);
        const ExportRow row = rows.row(first + i);
        QString content;
        appendContent(content, row);
        appendBlock(chunk, row, m_options.displayName, content);
        // Flushed only between blocks, so a block is never split across writes.
        if (chunk.size() > kFlushChars)
            flush(chunk, target);
        // rowsDone gets the count within this call, not within the whole export.
        if ((i + 1) % kRowsBetweenEvents == 0 || i + 1 == count) {
            call(m_hooks.rowsDone, i + 1);
            call(m_hooks.processEvents);
        }
    }
}

QString PagedExport::pagePath(int page, int pages) const {
    // A single page keeps the chosen file's own name; several pages are named by pageFileName in
    // the chosen file's folder.
    return pages == 1 ? m_options.chosenFile
                      : PageLayout::folderOf(m_options.chosenFile) +
                            PageLayout::pageFileName(PageLayout::baseName(m_options.chosenFile), page);
}

QStringList PagedExport::runContinued(ExportRowSource& rows, const Earlier& earlier) {
    const int added = rows.rowCount();
    // perPage 0 means no paging, so all added rows go onto the last earlier page.
    const int perPage = m_options.paging && m_options.perPage > 0 ? m_options.perPage : 0;
    const QString base = PageLayout::baseName(m_options.chosenFile);
    const int before = std::max(1, earlier.pages);
    // Rows the last earlier page still takes, then whole new pages.
    const int room = perPage == 0 ? added : std::max(0, perPage - earlier.rowsOnLastPage);
    const int intoLast = std::min(added, room);
    const int rest = added - intoLast;
    const int pages = before + (perPage == 0 ? 0 : (rest + perPage - 1) / perPage);

    const auto head = [&](int page, int count) {
        return PageLayout::withTitle(m_options.pageTemplate,
                                     PageLayout::pageTitle(m_options.displayName, page, count));
    };
    const auto top = [&](int page, int count) {
        return count == 1 ? QString() : PageLayout::navigationRow(base, page, count);
    };
    const auto tail = [&](int page, int count) {
        return (count == 1 ? QString() : PageLayout::bottomNavigationRow(top(page, count))) +
               QLatin1String(PageLayout::kPageEnd);
    };
    // Each earlier page that changes, cut into what it was written as: its blocks between the
    // known head and navigation and the known end.
    const int firstChanged = pages == before ? before : 1;
    QList<QByteArray> blocks;
    for (int page = firstChanged; page <= before; ++page) {
        const QString path = pagePath(page, before);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw UserError(SaveTarget::failureText(path, file.errorString()));
        const QByteArray text = file.readAll();
        // Each earlier page must start with the BOM plus exactly the head and navigation a run
        // with before pages writes, and must end with the matching tail. Anything else stops the
        // update here, before any page is written.
        const QByteArray prefix =
            QByteArrayLiteral("\xEF\xBB\xBF") + (head(page, before) + top(page, before)).toUtf8();
        const QByteArray suffix = tail(page, before).toUtf8();
        // The size check keeps a prefix and suffix that overlap in a short file from passing.
        if (!text.startsWith(prefix) || !text.endsWith(suffix) || text.size() < prefix.size() + suffix.size())
            throw UserError(QStringLiteral("%1 与上次导出时不同（被改动过？），这个聊天没有更新")
                                .arg(QDir::toNativeSeparators(path)));
        // Only the message blocks are kept, so they can be framed again with the new page count.
        blocks.append(text.mid(prefix.size(), text.size() - prefix.size() - suffix.size()));
    }

    QStringList written;
    QString chunk;
    chunk.reserve(kFlushChars + 8192);
    // The rows in order: the room of the last earlier page, then the new pages.
    for (int page = firstChanged; page <= before; ++page) {
        SaveTarget target(pagePath(page, pages));
        target.write(QByteArrayLiteral("\xEF\xBB\xBF"));
        chunk += head(page, pages);
        chunk += top(page, pages);
        flush(chunk, target);
        // The old blocks are copied as bytes, unchanged.
        target.write(blocks.at(page - firstChanged));
        if (page == before) {
            call(m_hooks.pageStarted, intoLast);
            // start is the last page's earlier row count, so parser stops keep that page's
            // spacing.
            writeBlocks(chunk, target, rows, 0, intoLast, earlier.rowsOnLastPage);
        }
        chunk += tail(page, pages);
        flush(chunk, target);
        target.commit();
    }
    for (int page = before + 1; page <= pages; ++page) {
        // Full pages except the last, which takes what is left; for example, rest 150 at 700 per
        // page gives one new page of 150.
        const int count = page < pages ? perPage : rest - (pages - before - 1) * perPage;
        SaveTarget target(pagePath(page, pages));
        target.write(QByteArrayLiteral("\xEF\xBB\xBF"));
        chunk += head(page, pages);
        chunk += top(page, pages);
        call(m_hooks.pageStarted, count);
        // New rows start after the intoLast rows taken by the last earlier page.
        writeBlocks(chunk, target, rows, intoLast + (page - before - 1) * perPage, count, 0);
        chunk += tail(page, pages);
        flush(chunk, target);
        target.commit();
        call(m_hooks.pageDone, page);
    }
    // A single page that became the first of several keeps its content under its new name.
    if (before == 1 && pages > 1)
        QFile::remove(pagePath(1, 1));
    for (int page = 1; page <= pages; ++page)
        written.append(pagePath(page, pages));
    const QString folder = PageLayout::folderOf(m_options.chosenFile);
    // Faces are written only when face pictures are local, and a failure throws after every page
    // has been committed.
    if (m_options.faceFolderUrl.isEmpty() &&
        !FacePictures::writeFaces(folder + QStringLiteral("face/"), m_faces))
        throw UserError(
            SaveTarget::failureText(folder + QStringLiteral("face/"), QStringLiteral("face pictures")));
    return written;
}

QStringList PagedExport::run(ExportRowSource& rows) {
    const int total = rows.rowCount();
    const int pages = PageLayout::pageCount(total, m_options.perPage, m_options.paging);
    const QString folder = PageLayout::folderOf(m_options.chosenFile);
    const QString base = PageLayout::baseName(m_options.chosenFile);
    call(m_hooks.started, pages);
    // A folder typed into the save dialog that does not exist yet is made, as the save dialogs of
    // the other formats lead a user to expect; one that cannot be made fails at the first page.
    QDir().mkpath(folder);

    QStringList written;
    QString chunk;
    chunk.reserve(kFlushChars + 8192);
    for (int page = 1; page <= pages; ++page) {
        const QString path =
            pages == 1 ? m_options.chosenFile : folder + PageLayout::pageFileName(base, page);
        const QString title = PageLayout::pageTitle(m_options.displayName, page, pages);
        const QString topRow = pages == 1 ? QString() : PageLayout::navigationRow(base, page, pages);

        SaveTarget target(path);
        target.write(QByteArrayLiteral("\xEF\xBB\xBF"));
        chunk += PageLayout::withTitle(m_options.pageTemplate, title);
        chunk += topRow;

        // firstRow(1, …) is 0 for any perPage, so a single page with paging off or a perPage of 0
        // still starts at row 0.
        const int first = PageLayout::firstRow(page, m_options.perPage);
        const int count = PageLayout::rowsOnPage(page, pages, total, m_options.perPage);
        call(m_hooks.pageStarted, count);
        writeBlocks(chunk, target, rows, first, count, 0);
        // A single page gets no navigation rows at all.
        if (pages > 1)
            chunk += PageLayout::bottomNavigationRow(topRow);
        chunk += QLatin1String(PageLayout::kPageEnd);
        flush(chunk, target);
        // Each page is committed as soon as it is complete, before the next page is started.
        target.commit();
        written.append(path);
        call(m_hooks.pageDone, page);
    }
    // Faces from all pages are written once, after the last page, and only when face pictures are
    // local; a failure throws after the pages are already committed.
    if (m_options.faceFolderUrl.isEmpty() &&
        !FacePictures::writeFaces(folder + QStringLiteral("face/"), m_faces))
        throw UserError(
            SaveTarget::failureText(folder + QStringLiteral("face/"), QStringLiteral("face pictures")));
    return written;
}
